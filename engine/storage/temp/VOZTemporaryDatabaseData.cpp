/*
 * Implements the TEMP database's table bookkeeping. Each method holds the database lock for its
 * whole body, so creating a table, looking up a name, listing tables and issuing an id never
 * interleave. Tables that are set aside are skipped by lookup and listing through the helper
 * below.
 */
#include "engine/storage/temp/VOZTemporaryDatabaseData.h"

#include <memory>

#include "engine/storage/cursor/VOZCursor.h"
#include "engine/storage/temp/VOZTemporaryTableData.h"
#include "platform/rtl/Cp1256SameCase.h"

namespace voz {

namespace {

// False for null and for any table data that is not temporary (dynamic_cast gives null), so only a
// temporary table that is set aside is hidden.
bool SetAside(TVOZTableData* Table) {
    const auto* temporary = dynamic_cast<const TVOZTemporaryTableData*>(Table);
    return temporary && temporary->IsSetAside();
}

}  // namespace

TVOZTemporaryDatabaseData::TVOZTemporaryDatabaseData() { FDatabaseName = u"TEMP"; }

TVOZTemporaryDatabaseData::~TVOZTemporaryDatabaseData() = default;

TVOZTableData* TVOZTemporaryDatabaseData::CreateTableData(TVOZCursor* Cursor) {
    TVOZDatabaseDataLock lock(*this);
    auto table = std::make_unique<TVOZTemporaryTableData>(this, AllocRecordsBy, RecordsPerPage);
    table->SetTableName(Cursor->TableName());
    return AddTableData(std::move(table));
}

bool TVOZTemporaryDatabaseData::TableExists(const std::string& TableName) {
    TVOZDatabaseDataLock lock(*this);
    for (int32_t i = 0; i < TableDataCount(); ++i)
        if (!SetAside(TableData(i)) && rtl::Cp1256SameUpperCase(TableData(i)->TableName(), TableName)) return true;
    return false;
}

void TVOZTemporaryDatabaseData::GetTablesList(std::vector<std::string>& List) {
    TVOZDatabaseDataLock lock(*this);
    for (int32_t i = 0; i < TableDataCount(); ++i)
        if (!SetAside(TableData(i))) List.push_back(TableData(i)->TableName());
}

int32_t TVOZTemporaryDatabaseData::GetNewObjectId() {
    TVOZDatabaseDataLock lock(*this);
    // Pre-increment under the lock: the first call gives 1, and two sessions never get the same
    // id.
    return ++FLastObjectID;
}

}  // namespace voz
