/*
 * Names the memory database, creates its table data objects and hands out object numbers, each
 * under the database data lock.
 */
#include "engine/storage/memory/VOZMemoryDatabaseData.h"

#include <memory>

#include "engine/storage/cursor/VOZCursor.h"
#include "engine/storage/memory/VOZMemoryTableData.h"

namespace voz {

TVOZMemoryDatabaseData::TVOZMemoryDatabaseData() { FDatabaseName = u"MEMORY"; }

TVOZMemoryDatabaseData::~TVOZMemoryDatabaseData() = default;

TVOZTableData* TVOZMemoryDatabaseData::CreateTableData(TVOZCursor* Cursor) {
    TVOZDatabaseDataLock lock(*this);
    auto table = std::make_unique<TVOZMemoryTableData>(this, AllocRecordsBy);
    table->SetTableName(Cursor->TableName());
    return AddTableData(std::move(table));
}

int32_t TVOZMemoryDatabaseData::GetNewObjectId() {
    TVOZDatabaseDataLock lock(*this);
    // The counter is incremented before it is returned, so a counter at 0 gives 1 as the first id,
    // and under the lock no two callers get the same number.
    return ++FLastObjectID;
}

}  // namespace voz
