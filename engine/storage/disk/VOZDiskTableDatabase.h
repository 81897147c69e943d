// What a disk table needs of the database it belongs to, beyond the common
// database data: the tables byte, the table list, the number of session
// slots and the table lock manager.
//
// The disk database implements it; a disk table reaches its database
// through this interface only, so that the table can be built and tested
// with a small stand-in for the database. The operations keep the meaning
// and the errors the disk database gives them.
#pragma once

#include <cstdint>
#include <string>

namespace voz {

class TVOZDatabaseTableLockManager;

class TVOZDiskTableDatabase {
public:
    virtual ~TVOZDiskTableDatabase() = default;

    // The file's tables byte, held while a table is created, opened,
    // deleted or renamed: 20210 when it cannot be had in time, 20211 when
    // it cannot be released.
    virtual void LockTables() = 0;
    virtual void UnlockTables() = 0;
    // The table list: add an entry (and save the list), look one up, remove
    // or rename one (and save).
    virtual void AddTable(int32_t TableID, const std::string& TableName, int32_t MetadataFilePageNo,
                          int32_t MostUpdatedFilePageNo, int32_t LocksFilePageNo) = 0;
    virtual void OpenTable(const std::string& TableName, int32_t& TableID, int32_t& MetadataFilePageNo,
                           int32_t& MostUpdatedFilePageNo, int32_t& LocksFilePageNo) = 0;
    virtual void RemoveTable(const std::string& TableName) = 0;
    virtual void RenameTable(const std::string& TableName, const std::string& NewTableName) = 0;
    // Session slots of the file: the size of every table's locks file.
    virtual int32_t MaxSessionCount() const = 0;
    // The table and record locks of the open database (multi-user mode).
    virtual TVOZDatabaseTableLockManager* TableLockManager() const = 0;
};

}  // namespace voz
