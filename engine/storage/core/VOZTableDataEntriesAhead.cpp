// A view of ranges alone stepping through its index: the next step taken
// from the entries the last one kept on its leaf (see VOZIndexReadAhead.h),
// and the step found afresh that debug builds hold a kept one against.
#include <cassert>

#include "engine/storage/VOZBTreePage.h"
#include "engine/storage/core/VOZIndexManager.h"
#include "engine/storage/core/VOZRecordManager.h"
#include "engine/storage/core/VOZTableData.h"
#include "engine/storage/core/VOZTableDataSearchImpl.h"
#include "engine/storage/cursor/VOZCursor.h"

namespace voz {

bool TVOZTableData::TakeEntryAhead(TVOZCursor* Cursor, bool GoForward, const std::vector<uint8_t>& ViewKey,
                                   TVOZRecordBitmap* RecordBitmap, TVOZPageItemID& ResultRecordID) {
    TVOZIndexPositionCache* cache = Cursor->IndexPositionCache();
    if (!cache) return false;
    TVOZIndexReadAhead& ahead = cache->EntriesAhead;
    const int32_t stamp = FRecordManager->ChangeStamp();
    const int32_t indexID = Cursor->IndexID();
    if (!ahead.Holds(FRecordManager.get(), stamp, ViewKey, GoForward, Cursor->CurrentRecordID)) {
        ahead.Clear();
        return false;
    }
    TVOZIndex* opened = FIndexManager->OpenIndex(indexID);
    auto* index = opened ? opened->AsBTree() : nullptr;
    if (!index || !index->EntriesAheadCurrent(SessionIDOf(Cursor), ahead)) {
        ahead.Clear();
        return false;
    }
    // Where the scan would leave the cursor: on the entry, its path kept.
    ahead.NextPosition(cache->Position);
    cache->IndexID = indexID;
    cache->RecordID = ahead.NextID();
    cache->TableState = stamp;
    if (RecordBitmap) RecordBitmap->ShowRecord(indexID, cache->Position);
    ResultRecordID = ahead.NextID();
    ahead.Advance();
    return true;
}

bool TVOZTableData::FindRecordAfresh(TVOZCursor* Cursor, bool GoForward, const TVOZPageItemID& From,
                                     TVOZPageItemID& ResultRecordID) {
    const int32_t sessionID = SessionIDOf(Cursor);
    const int32_t indexID = Cursor->IndexID();
    TVOZScanSearchConditionArray conditions;
    bool incompatible = false;
    PrepareConditions(Cursor, conditions, nullptr, nullptr, GoForward);
    OptimizeSearchConditions(conditions, incompatible);
    if (incompatible) return false;
    int32_t scanNo = -1, endNo = -1;
    ChooseScanConditions(sessionID, conditions, indexID, From, GoForward, false, scanNo, endNo, nullptr);
    conditions.RemoveUnusedConditionsCreatedFromExpressions(scanNo, endNo);
    TVOZReturnExtracted giveBack(conditions, scanNo, endNo);
    conditions.ExtractChosenConditionsFromExpressions(scanNo, endNo);
    TVOZRecordScan scan(sessionID, conditions, scanNo, endNo, indexID, From, false, GoForward);
    return FindRecordByScan(scan, ResultRecordID);
}

}  // namespace voz
