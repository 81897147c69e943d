// The record index's range scans, range estimates and distinct filtering.
#include <cmath>
#include <cstring>

#include "engine/storage/VOZBTreePage.h"
#include "engine/storage/btree/VOZBTreeRecordIndexImpl.h"
#include "engine/storage/core/VOZRecordBitmap.h"

namespace voz {

bool TVOZBTreeRecordIndex::FindByScanCondition(int32_t SessionID, const TVOZNativeError& Code, bool First,
                                               const TVOZScanSearchCondition& Condition, int32_t CompareFieldCount,
                                               bool PartialCompare, TVOZKeyPath& Position) {
    if (!Condition.KeyRecordBuffer) throw EVOZException(err::E20078);
    return WithRoot(SessionID, Code, [&](TVOZBTreePage& root) {
        TVOZKeyRefState state(*FKeyRef);
        FKeyRef->SetCompareFieldCount(CompareFieldCount);
        TVOZShortKey key(*FKeyRef);
        FKeyRef->MakeShortKeyFromRecordBuffer(Condition.KeyRecordBuffer, key.get());
        FKeyRef->SetPartialCompare(Condition.KeyRecordBuffer, PartialCompare);
        Position.Clear();
        return root.FindByCondition(SessionID, First, key.get(), Condition.Condition, Position);
    });
}

bool TVOZBTreeRecordIndex::GetCurrentPosition(int32_t SessionID, bool Restart, bool GoForward,
                                              const TVOZScanSearchCondition* StartScanCondition,
                                              const uint8_t* RecordBuffer, const TVOZPageItemID& RecordID,
                                              TVOZBTreeSearchInfo& Info) {
    TVOZKeyPath& current = *Info.CurrentPosition;
    if (!StartScanCondition) {
        if (Restart) return GetPosition(SessionID, true, GoForward, current);
        return GetIndexPosition(SessionID, RecordID, RecordBuffer, current);
    }
    if (!FindByScanCondition(SessionID, err::E20078, GoForward, *StartScanCondition, StartScanCondition->KeyFieldCount,
                             StartScanCondition->PartialCompare, current))
        return false;
    if (Restart) return true;
    // Going on from the cursor's record: when it lies before the range, the
    // scan must land on the range's first entry with its next step, so the
    // position goes one entry back (there is one: the cursor's record lies
    // before it).
    TVOZKeyPath own;
    if (!GetIndexPosition(SessionID, RecordID, RecordBuffer, own)) return false;
    const int32_t order = own.Compare(current);
    if (GoForward ? order < 0 : order > 0)
        return GoForward ? GetPriorPosition(SessionID, current) : GetNextPosition(SessionID, current);
    current.Assign(own);
    return true;
}

bool TVOZBTreeRecordIndex::GetEndPosition(int32_t SessionID, bool GoForward,
                                          const TVOZScanSearchCondition* StartScanCondition,
                                          const TVOZScanSearchCondition* EndScanCondition,
                                          TVOZBTreeSearchInfo& Info) {
    Info.EndPosition.reset();
    if (!StartScanCondition) return true;
    const TVOZScanSearchCondition& end = EndScanCondition ? *EndScanCondition : *StartScanCondition;
    auto position = std::make_unique<TVOZKeyPath>();
    if (!FindByScanCondition(SessionID, err::E20078, !GoForward, end, end.KeyFieldCount,
                             StartScanCondition->PartialCompare, *position))
        return false;
    Info.EndPosition = std::move(position);
    return true;
}

bool TVOZBTreeRecordIndex::FindRecord(int32_t SessionID, bool Restart, bool GoForward,
                                      const TVOZScanSearchCondition* StartScanCondition,
                                      const TVOZScanSearchCondition* EndScanCondition, const uint8_t* RecordBuffer,
                                      TVOZPageItemID& RecordID, TVOZIndexSearchInfo* SearchInfo) {
    if (!SearchInfo) throw EVOZException(err::E20077);
    auto* info = dynamic_cast<TVOZBTreeSearchInfo*>(SearchInfo);
    if (!info || (Restart && info->Started)) throw EVOZException(err::E20078);
    bool result = true;
    if (Restart || !info->Started)
        result = GetCurrentPosition(SessionID, Restart, GoForward, StartScanCondition, RecordBuffer, RecordID, *info);
    if (result && !info->Started) result = GetEndPosition(SessionID, GoForward, StartScanCondition, EndScanCondition, *info);
    if (result && !Restart) result = GetPosition(SessionID, false, GoForward, *info->CurrentPosition);
    // Every entry returned lies within the range, the first one included: a
    // start beyond the end (an empty range) returns nothing.
    if (result && info->EndPosition) {
        const int32_t order = CompareRecordPositionsInIndex(info->CurrentPosition.get(), info->EndPosition.get());
        result = GoForward ? order <= 0 : order >= 0;
    }
    if (result) {
        GetRecordID(SessionID, *info->CurrentPosition, RecordID);
        if (!info->Started) {
            info->GoForward = GoForward;
            info->Started = true;
        }
    }
    return result;
}

int64_t TVOZBTreeRecordIndex::GetApproxRangeRecordCount(int32_t SessionID, int64_t TableRecordCount,
                                                        const TVOZScanSearchCondition& RangeCondition1,
                                                        const TVOZScanSearchCondition& RangeCondition2) {
    if (FIndexDef->RootPageNo() == -1) throw EVOZException(err::E20125);
    const bool firstStarts = CompareConditions(RangeCondition1, RangeCondition2) < 0;
    const TVOZScanSearchCondition& start = firstStarts ? RangeCondition1 : RangeCondition2;
    const TVOZScanSearchCondition& end = firstStarts ? RangeCondition2 : RangeCondition1;
    TVOZKeyPath first, last;
    if (!FindByScanCondition(SessionID, err::E20125, true, start, start.KeyFieldCount, false, first)) return 0;
    if (!FindByScanCondition(SessionID, err::E20125, false, end, start.KeyFieldCount, false, last)) return 0;
    if (TableRecordCount <= 0) return 0;
    const double estimate = std::round((last.GetApproxRecNoInPercents() - first.GetApproxRecNoInPercents()) *
                                       static_cast<double>(TableRecordCount));
    if (!(estimate > 0)) return 0;
    if (estimate >= static_cast<double>(TableRecordCount)) return TableRecordCount;
    return static_cast<int64_t>(estimate);
}

void TVOZBTreeRecordIndex::ApplyDistinctToRecordBitmap(int32_t SessionID, TVOZRecordBitmap* Bitmap,
                                                       int32_t DistinctFieldCount) {
    if (!Bitmap) throw EVOZException(err::E20076);
    TVOZKeyPath path;
    if (!GetFirstPosition(SessionID, path)) return;
    TVOZKeyRefState state(*FKeyRef);
    FKeyRef->SetCompareFieldCount(DistinctFieldCount);
    const int32_t indexID = FIndexDef->ObjectID();
    TVOZShortKey remembered(*FKeyRef), current(*FKeyRef);
    uint8_t rememberedRef[TVOZPageItemID::StoredSize] = {};
    uint8_t currentRef[TVOZPageItemID::StoredSize] = {};
    bool haveRemembered = false;
    TVOZBTreePage& pages = Pages();
    do {
        if (!Bitmap->IsRecordVisible(indexID, path)) continue;
        {
            const TVOZKeyPathItem& item = path.Items[static_cast<size_t>(path.Count - 1)];
            TVOZBTreePageHold leaf(pages);
            pages.GetIndexPage(SessionID, item.PageNo, leaf.Ptr());
            if (!leaf->IsLeaf() || item.EntryNo >= leaf->EntryCount()) throw EVOZException(err::E20068);
            const size_t keySize =
                std::min<size_t>(leaf->KeyPrefixSize(), static_cast<size_t>(FKeyRef->ShortKeySize()));
            std::memcpy(current.get(), leaf->GetPKey(item.EntryNo), keySize);
            std::memcpy(currentRef, leaf->GetPReference(item.EntryNo), sizeof currentRef);
        }
        if (haveRemembered &&
            FKeyRef->CompareShortKeys(current.get(), remembered.get(), true, SessionID, currentRef, rememberedRef) ==
                0) {
            Bitmap->HideRecord(indexID, path);
            continue;
        }
        std::memcpy(remembered.get(), current.get(), static_cast<size_t>(FKeyRef->ShortKeySize()));
        std::memcpy(rememberedRef, currentRef, sizeof rememberedRef);
        haveRemembered = true;
    } while (GetNextPosition(SessionID, path));
}

}  // namespace voz
