// The "TEMP" database: one object for the whole process, made at start-up
// and shared by every session whose database name is "TEMP". Its tables
// are temporary tables (TVOZTemporaryTableData) and live until they are
// deleted or the database goes. It has no page manager of its own: each
// table keeps its pages.
//
// Object ids count from 1 per process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/core/VOZDatabaseData.h"

namespace voz {

class TVOZTemporaryDatabaseData : public TVOZDatabaseData {
public:
    // Named "TEMP"; no object id handed out yet.
    TVOZTemporaryDatabaseData();
    // Frees every table (the base destructor), and with them their files.
    ~TVOZTemporaryDatabaseData() override;

    // A new temporary table named after the cursor's table, kept here: its
    // cache grows by 1000 records, its spill file is written 10 records at
    // a time.
    TVOZTableData* CreateTableData(TVOZCursor* Cursor) override;
    // Under the lock: whether an open table bears TableName, ignoring case
    // (the list GetTablesList gives), looked at in place. A plan asks it
    // for every temporary table it makes, while this database holds the
    // kept results of every prepared query of the process: a copy of each
    // name per question made every open of a query pay for all of them.
    // A table set aside (TVOZTemporaryTableData::SetAside) is in neither.
    bool TableExists(const std::string& TableName) override;
    void GetTablesList(std::vector<std::string>& List) override;
    // Under the lock: the last id + 1 (the first is 1).
    int32_t GetNewObjectId() override;
    // The tables' changes are made in place at once and cannot be taken
    // back at a roll-back: no transactions.
    bool SupportsTransactions() const override { return false; }

    int32_t LastObjectID() const { return FLastObjectID; }

    static constexpr int32_t AllocRecordsBy = 1000;
    static constexpr int32_t RecordsPerPage = 10;

private:
    int32_t FLastObjectID = 0;
};

}  // namespace voz
