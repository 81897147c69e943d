// The "MEMORY" database: one object for the whole process, made at
// start-up and shared by every session whose database name is "MEMORY".
// Its tables are memory tables (TVOZMemoryTableData) and live until they
// are deleted or the database goes, also while no cursor has them open.
// It has no page manager of its own: each table keeps its pages.
//
// Object ids count from 1 per process.
#pragma once

#include <cstdint>

#include "engine/storage/core/VOZDatabaseData.h"

namespace voz {

class TVOZMemoryDatabaseData : public TVOZDatabaseData {
public:
    // Named "MEMORY"; no object id handed out yet.
    TVOZMemoryDatabaseData();
    // Frees every table (the base destructor).
    ~TVOZMemoryDatabaseData() override;

    // A new memory table named after the cursor's table, kept here; its
    // record block grows by 1000 records.
    TVOZTableData* CreateTableData(TVOZCursor* Cursor) override;
    // Under the lock: the last id + 1 (the first is 1).
    int32_t GetNewObjectId() override;
    // The tables' changes are made in place at once and cannot be taken
    // back at a roll-back: no transactions.
    bool SupportsTransactions() const override { return false; }

    int32_t LastObjectID() const { return FLastObjectID; }

    static constexpr int32_t AllocRecordsBy = 1000;

private:
    int32_t FLastObjectID = 0;
};

}  // namespace voz
