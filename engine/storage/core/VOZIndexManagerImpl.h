// What the index manager's files share: the key record source over the
// table data and the session a cursor works under.
#pragma once

#include <cstdint>

#include "engine/storage/VOZBTree.h"
#include "engine/storage/core/VOZIndexManager.h"

namespace voz {

class TVOZCursor;

namespace indexmanager {

// The cursor's session's id; the system session's without a cursor or
// session.
int32_t SessionIDOf(const TVOZCursor* Cursor);

}  // namespace indexmanager

// The table as its indexes see it: the field manager's fields and the
// record manager's records by id. Either manager may not exist yet.
class TVOZBaseIndexManager::TTableRecordSource : public TVOZKeyRecordSource {
public:
    explicit TTableRecordSource(TVOZTableData* TableData) : LTableData(TableData) {}
    bool HasFieldManager() const override;
    const TVOZFieldDefs* GetFieldDefs() const override;
    int32_t GetMemoryRecordBufferSize() const override;
    // grrError without a record manager.
    void GetRecordBuffer(int32_t SessionID, TVOZNavigationInfo& NavigationInfo) override;

private:
    TVOZTableData* LTableData;
};

}  // namespace voz
