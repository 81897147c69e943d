// A record search over a union of index ranges. A filter conjunct that is
// an IN list of values or an OR of comparisons offers one range per value
// or comparison; when no single range serves the search and the ranges
// together cost less than a walk of the table, each range is walked once
// and every record that passes all the conditions (the conjunct among
// them, still tested) is shown in the cursor's bitmap, which then answers
// the walk in the cursor's order. A record two ranges hold is one bit, so
// it comes once.
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "engine/foundation/VOZExcept.h"
#include "engine/storage/VOZBTreePage.h"
#include "engine/storage/VOZBase.h"
#include "engine/storage/VOZExpressionIntf.h"
#include "engine/storage/VOZPage.h"
#include "engine/storage/core/VOZFieldManager.h"
#include "engine/storage/core/VOZIndexManager.h"
#include "engine/storage/core/VOZRecordBitmap.h"
#include "engine/storage/core/VOZRecordManager.h"
#include "engine/storage/core/VOZTableData.h"
#include "engine/storage/core/VOZTableDataSearchImpl.h"

namespace voz {

namespace {

using TVOZRanges = std::vector<std::unique_ptr<TVOZScanSearchConditionArray>>;

class TVOZUnionSearchInfo {
public:
    explicit TVOZUnionSearchInfo(TVOZIndex& Index) : FIndex(Index), FInfo(Index.CreateSearchInfo()) {}
    ~TVOZUnionSearchInfo() { FIndex.FreeSearchInfo(FInfo); }
    TVOZUnionSearchInfo(const TVOZUnionSearchInfo&) = delete;
    TVOZUnionSearchInfo& operator=(const TVOZUnionSearchInfo&) = delete;
    TVOZIndexSearchInfo* get() const { return FInfo.get(); }

private:
    TVOZIndex& FIndex;
    std::unique_ptr<TVOZIndexSearchInfo> FInfo;
};

}  // namespace

bool TVOZTableData::FillRecordBitmapByRangeUnion(int32_t SessionID, const TVOZScanSearchConditionArray& Conditions,
                                                 TVOZCursor* FilterCursor, int32_t CurrentIndexID,
                                                 TVOZRecordBitmap& RecordBitmap) {
    // The estimate counts pages; a table without pages keeps its walk.
    if (!FPageManager || FPageManager->PageDataSize() <= 0) return false;
    TVOZRanges ranges;
    for (const auto& item : Conditions.Items) {
        if (!item || !item->Expression || item->Expression->IsEmpty()) continue;
        item->Expression->CreateIndexScanUnion(FIndexManager->IndexDefs(), ranges, SessionID);
        if (!ranges.empty()) break;
    }
    if (ranges.empty()) return false;

    const double pageDataSize = FPageManager->PageDataSize();
    const double recordSize = FFieldManager ? FFieldManager->FieldDefs().GetDiskRecordBufferSize() : 0.0;
    const int64_t recordCount = FRecordManager->RecordCount();
    double cost = 0;
    for (const auto& range : ranges) {
        if (range->Count() < 1 || range->Count() > 2) return false;
        const TVOZScanSearchCondition& start = *range->Items.front();
        const TVOZScanSearchCondition& end = *range->Items.back();
        if (start.IndexID != end.IndexID) return false;
        TVOZIndex* index = FIndexManager->OpenIndex(start.IndexID);
        if (!index) return false;
        const auto* btree = std::as_const(*index).AsBTree();
        const double keyEntrySize = btree ? btree->KeyEntrySize() : 0.0;
        const double count = static_cast<double>(index->GetApproxRangeRecordCount(SessionID, recordCount, start, end));
        // Every record is read (the conjunct is tested on it) and, for a
        // cursor in index order, placed in that index.
        cost += count * (keyEntrySize + recordSize) / pageDataSize;
        if (CurrentIndexID != -1) cost += count * keyEntrySize / pageDataSize;
    }
    const double all = static_cast<double>(recordCount);
    const double walk = CurrentIndexID != -1 ? all : all * recordSize / pageDataSize;
    if (!(cost < walk)) return false;

    TVOZIndex* order = nullptr;
    if (CurrentIndexID != -1) {
        order = FIndexManager->OpenIndex(CurrentIndexID);
        if (!order) throw EVOZException(err::E20273);
    }
    InitRecordBitmap(RecordBitmap, CurrentIndexID);
    TVOZEngineBuffer buffer = GetEngineBuffer(FRecordManager->RecordBufferSize());
    for (const auto& item : Conditions.Items)
        if (item && item->Expression) item->Expression->AssignCursorBuffer(buffer.get(), false);
    for (const auto& range : ranges) {
        const TVOZScanSearchCondition* start = range->Items.front().get();
        const TVOZScanSearchCondition* end = range->Count() == 2 ? range->Items.back().get() : nullptr;
        TVOZIndex* index = FIndexManager->OpenIndex(start->IndexID);
        if (!index) throw EVOZException(err::E20273);
        // Read forward: from the lower bound.
        if (end && index->CompareConditions(*start, *end) > 0) std::swap(start, end);
        TVOZUnionSearchInfo info(*index);
        TVOZPageItemID id;
        for (bool first = true; index->FindRecord(SessionID, first, true, start, end, buffer.get(), id, info.get());
             first = false) {
            TVOZNavigationInfo read;
            read.GetRecordMode = grmCurrent;
            read.IndexID = -1;
            read.RecordID = id;
            read.RecordBuffer = buffer.get();
            FRecordManager->GetRecordBuffer(SessionID, read);
            if (read.GetRecordResult != grrOK ||
                !IsRecordMatchConditions(Conditions, -1, -1, FilterCursor, buffer.get(), id))
                continue;
            if (!order) {
                RecordBitmap.ShowRecord(id);
                continue;
            }
            TVOZKeyPath position;
            if (!order->GetIndexPosition(SessionID, id, buffer.get(), position))
                throw EVOZException::Fmt(err::E10432, CurrentIndexID, id.PageNo, id.PageItemNo);
            RecordBitmap.ShowRecord(CurrentIndexID, position);
        }
    }
    RecordBitmap.SetActive(true);
    return true;
}

}  // namespace voz
