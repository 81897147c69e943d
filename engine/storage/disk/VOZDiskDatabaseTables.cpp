// TVOZDiskDatabaseData: the table list, the tables byte, object numbers and
// the table data objects of the open tables.
//
// Other processes add, drop and rename tables of a shared file: the list is
// read from the file before every look-up and change, under the tables byte
// that the disk table holds around them, so that a change never overwrites
// another process's and a table made elsewhere is found.
#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/disk/VOZDiskDatabaseData.h"
#include "engine/storage/VOZDiskTable.h"

namespace voz {

TVOZTableListFile& TVOZDiskDatabaseData::OpenedTableList(const TVOZNativeError& Error) {
    if (!FTableListFile) throw EVOZException(Error);
    return *FTableListFile;
}

void TVOZDiskDatabaseData::GetTablesList(std::vector<std::string>& List) {
    TVOZDatabaseDataLock lock(*this);
    if (!FTableListFile) return;
    FTableListFile->Load();
    for (const TVOZTableListItem& item : FTableListFile->TableList()) List.push_back(item.Name());
}

void TVOZDiskDatabaseData::AddTable(int32_t TableID, const std::string& TableName, int32_t MetadataFilePageNo,
                                    int32_t MostUpdatedFilePageNo, int32_t LocksFilePageNo) {
    TVOZDatabaseDataLock lock(*this);
    if (!FTableListFile) throw EVOZException::Fmt(err::E30389, std::string("AddTable"));
    TVOZTableListFile& list = *FTableListFile;
    CheckWritable();
    list.Load();
    list.AddTable(TableID, TableName, MetadataFilePageNo, MostUpdatedFilePageNo, LocksFilePageNo);
    list.Save();
}

void TVOZDiskDatabaseData::OpenTable(const std::string& TableName, int32_t& TableID, int32_t& MetadataFilePageNo,
                                     int32_t& MostUpdatedFilePageNo, int32_t& LocksFilePageNo) {
    TVOZDatabaseDataLock lock(*this);
    TVOZTableListFile& list = OpenedTableList(err::E20129);
    list.Load();
    list.OpenTable(TableName, TableID, MetadataFilePageNo, MostUpdatedFilePageNo, LocksFilePageNo);
}

void TVOZDiskDatabaseData::RemoveTable(const std::string& TableName) {
    TVOZDatabaseDataLock lock(*this);
    TVOZTableListFile& list = OpenedTableList(err::E20130);
    CheckWritable();
    list.Load();
    list.RemoveTable(TableName);
    list.Save();
}

void TVOZDiskDatabaseData::RenameTable(const std::string& TableName, const std::string& NewTableName) {
    TVOZDatabaseDataLock lock(*this);
    TVOZTableListFile& list = OpenedTableList(err::E20131);
    CheckWritable();
    list.Load();
    list.RenameTable(TableName, NewTableName);
    list.Save();
}

void TVOZDiskDatabaseData::LockTables() {
    TVOZDiskPageManager* pm = DiskPageManager();
    if (!pm || !TryUsingTimeOut([pm] { return pm->LockTables(); }, LockTablesRetries, LockTablesDelay,
                                [this](uint32_t ms) { PauseUnlocked(ms); }))
        throw EVOZException(err::E20210);
}

void TVOZDiskDatabaseData::UnlockTables() {
    TVOZDiskPageManager* pm = DiskPageManager();
    if (!pm || !pm->UnlockTables()) throw EVOZException(err::E20211);
}

int32_t TVOZDiskDatabaseData::GetNewObjectId() {
    TVOZDatabaseDataLock lock(*this);
    TVOZDiskPageManager* pm = DiskPageManager();
    if (!pm) throw EVOZException(err::E30399);
    // The page manager takes its own retry rule, whatever is asked here.
    return pm->GetNextObjectID(5, 100);
}

TVOZTableData* TVOZDiskDatabaseData::CreateTableData(TVOZCursor* Cursor) {
    TVOZDatabaseDataLock lock(*this);
    std::unique_ptr<TVOZTableData> table = NewTableData(Cursor);
    table->SetTableName(Cursor->TableName());
    return AddTableData(std::move(table));
}

std::unique_ptr<TVOZTableData> TVOZDiskDatabaseData::NewTableData(TVOZCursor*) {
    return std::make_unique<TVOZDiskTableData>(this);
}

}  // namespace voz
