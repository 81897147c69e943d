// Whether a cursor's current record belongs to its view: key range, filter
// expressions and the component's record filter.
#include "engine/storage/VOZExpressionIntf.h"
#include "engine/storage/core/VOZIndexManager.h"
#include "engine/storage/core/VOZTableData.h"
#include "engine/storage/cursor/VOZCursor.h"

namespace voz {

// Checks the cursor's current record against its range bounds, comparing only the bound's key
// field count under the cursor's index.
bool TVOZTableData::IsRecordInRange(TVOZCursor* Cursor) {
    const uint8_t* start = Cursor->RangeStartBuffer();
    const uint8_t* end = Cursor->RangeEndBuffer();
    // With no bound set, every record is in range and no index is opened.
    if (!start && !end) return true;
    TVOZIndex* index = FIndexManager->OpenIndex(Cursor->IndexID());
    const uint8_t* record = Cursor->CurrentRecordBuffer();
    if (start) {
        const int32_t cmp = index->CompareRecordBuffersByIndex(record, start, Cursor->RangeStartKeyFieldCount());
        // An exclusive start turns away a record equal to the start key on those fields (cmp 0);
        // an inclusive one keeps it.
        if (Cursor->RangeStartExclusive() ? cmp <= 0 : cmp < 0) return false;
    }
    if (end) {
        const int32_t cmp = index->CompareRecordBuffersByIndex(record, end, Cursor->RangeEndKeyFieldCount());
        if (Cursor->RangeEndExclusive() ? cmp >= 0 : cmp > 0) return false;
    }
    return true;
}

bool TVOZTableData::IsRecordVisible(TVOZCursor* Cursor) {
    if (!IsRecordInRange(Cursor)) return false;
    uint8_t* record = Cursor->CurrentRecordBuffer();
    for (TVOZExpression* filter : {Cursor->FilterExpression(), Cursor->SQLFilterExpression()}) {
        if (!filter) continue;
        // The expression reads fields from the buffer it is given, so it is pointed at the current
        // record before GetResult.
        filter->AssignCursorBuffer(record, false);
        if (!filter->GetResult()) return false;
    }
    // The record filter is asked only once the range and both expressions have passed.
    if (Cursor->FilterRecord) return Cursor->FilterRecord(record, Cursor->Dataset);
    return true;
}

}  // namespace voz
