// The choice of the index range a record search scans: two fixed rules
// first, then an estimate of the pages each candidate scan reads, made
// without reading a record.
#include <cassert>
#include <utility>

#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/storage/VOZBTreePage.h"
#include "engine/storage/VOZBase.h"
#include "engine/storage/VOZExpressionIntf.h"
#include "engine/storage/VOZPage.h"
#include "engine/storage/core/VOZFieldManager.h"
#include "engine/storage/core/VOZIndexManager.h"
#include "engine/storage/core/VOZRecordManager.h"
#include "engine/storage/core/VOZTableData.h"
#include "engine/storage/core/VOZTableDataSearchImpl.h"
#include "platform/rtl/CodePage.h"

namespace voz {

namespace {

// A null item counts as no index condition, and so does an item that carries an expression.
bool IsIndexCondition(const TVOZScanSearchCondition* Item) { return Item && !Item->Expression; }

// Does no bounds or null check, so callers pass only numbers of existing, non-null items.
const TVOZScanSearchCondition& Item(const TVOZScanSearchConditionArray& Conditions, int32_t No) {
    return *Conditions.Items[static_cast<size_t>(No)];
}

#ifndef NDEBUG
// Takes the chosen conditions out of their expressions for one check and
// gives them back, also when the check fails.
class TVOZExtractedConditions {
public:
    TVOZExtractedConditions(TVOZScanSearchConditionArray& Conditions, int32_t StartNo, int32_t EndNo)
        : FConditions(Conditions), FStartNo(StartNo), FEndNo(EndNo) {
        FConditions.ExtractChosenConditionsFromExpressions(StartNo, EndNo);
    }
    ~TVOZExtractedConditions() { FConditions.ReturnExtractedConditionsToExpressions(FStartNo, FEndNo); }
    TVOZExtractedConditions(const TVOZExtractedConditions&) = delete;
    TVOZExtractedConditions& operator=(const TVOZExtractedConditions&) = delete;

private:
    TVOZScanSearchConditionArray& FConditions;
    int32_t FStartNo, FEndNo;
};
#endif

}  // namespace

// With a filter record there is always something to check. Otherwise the answer is true as soon as
// one condition outside StartNo and EndNo is a non-null item not created from an expression, with
// either no expression or an expression that stays non-empty without the chosen pair. With EndNo
// set to -1, only StartNo is skipped. For example, three plain index conditions with StartNo 0 and
// EndNo 1 give true because of the third.
bool OthersNeedCheck(const TVOZScanSearchConditionArray& Conditions, int32_t StartNo, int32_t EndNo,
                     bool HasFilterRecord) {
    if (HasFilterRecord) return true;
    for (int32_t i = 0; i < Conditions.Count(); ++i) {
        if (i == StartNo || i == EndNo) continue;
        const TVOZScanSearchCondition* item = Conditions.Items[static_cast<size_t>(i)].get();
        if (!item || item->CreatedFromExpression) continue;
        if (item->Expression && item->Expression->IsEmptyWithout(Conditions, StartNo, EndNo)) continue;
        return true;
    }
    return false;
}

bool TVOZTableData::IsIndexUnique(int32_t IndexID) {
    return IsIndexDefUnique(FIndexManager->IndexDefs().GetIndexDefByObjectId(IndexID));
}

// A null definition is not unique, while a unique or primary one is. Otherwise the index counts as
// unique only when its first column names an autoincrement field, looked up after the name is
// converted by rtl::WideToCp1256.
bool TVOZTableData::IsIndexDefUnique(const TVOZIndexDef* def) {
    if (!def) return false;
    if (def->Unique() || def->Primary()) return true;
    if (def->GetColumnCount() == 0 || !FFieldManager) return false;
    const TVOZFieldDef* field =
        FFieldManager->FieldDefs().GetFieldDefByName(rtl::WideToCp1256(def->GetIndexColumn(0)->FieldName()));
    return field && IsAutoincFieldType(field->AdvancedFieldType());
}

// Both rules leave ScanEndConditionNo at -1, so any scan they choose is bounded at one end only.
// Rule 1 takes the first equality that qualifies, in condition order. It returns false, with both
// outputs at -1, when neither rule applies.
bool TVOZTableData::ChooseScanConditionsByHeuristsics(const TVOZScanSearchConditionArray& Conditions,
                                                      int32_t CurrentIndexID, int32_t& ScanConditionNo,
                                                      int32_t& ScanEndConditionNo) {
    ScanConditionNo = -1;
    ScanEndConditionNo = -1;
    if (Conditions.Count() == 0) return false;
    // Rule 1: an equality on a unique one-column index finds one record.
    for (int32_t i = 0; i < Conditions.Count(); ++i) {
        const TVOZScanSearchCondition* c = Conditions.Items[static_cast<size_t>(i)].get();
        if (!IsIndexCondition(c) || c->Condition != scEqual) continue;
        // The definition is looked up once for both questions.
        const auto* def = FIndexManager->IndexDefs().GetIndexDefByObjectId(c->IndexID);
        if (def && IsIndexDefUnique(def) && def->GetColumnCount() == 1) {
            ScanConditionNo = i;
            return true;
        }
    }
    // Rule 2: a lone condition on the index the cursor reads by.
    int32_t only = -1, count = 0;
    for (int32_t i = 0; i < Conditions.Count(); ++i)
        if (IsIndexCondition(Conditions.Items[static_cast<size_t>(i)].get())) {
            only = i;
            ++count;
        }
    // For example, with conditions [expression, index condition on index 3] and the cursor on
    // index 3, ScanConditionNo becomes 1.
    if (count == 1 && Item(Conditions, only).IndexID == CurrentIndexID) {
        ScanConditionNo = only;
        return true;
    }
    return false;
}

// Estimates a scan's cost in pages. Key pages are the range count times the key entry size,
// divided by the page data size. Record pages are added when records are read or the order
// differs, and key pages are added again for another order. For example, 1000 records, a 20-byte
// entry, 200-byte records and a 4000-byte page give 5 + 50 = 55 pages, or 60 in another order. An
// index that is not a B-tree has a key entry size of 0.
double TVOZTableData::GetIndexScanCost(int32_t SessionID, TVOZScanSearchConditionArray& Conditions, int32_t StartNo,
                                       int32_t EndNo, int32_t CurrentIndexID, bool HasFilterRecord,
                                       TVOZIndexPositionCache* KeepEndsIn, bool* ReadsRecords,
                                       TVOZPreparedRangeConditions* Kept) {
    const TVOZScanSearchCondition& start = Item(Conditions, StartNo);
    TVOZIndex* index = FIndexManager->OpenIndex(start.IndexID);
    if (!index) throw EVOZException(err::E20058);
    // Falls back to 1.0 when the page data size is missing or not positive, so the divisions below
    // never divide by zero.
    const double pageDataSize = FPageManager && FPageManager->PageDataSize() > 0 ? FPageManager->PageDataSize() : 1.0;
    const auto* btree = std::as_const(*index).AsBTree();
    const double keyEntrySize = btree ? btree->KeyEntrySize() : 0.0;

    // The range's ends are kept only when KeepEndsIn is given, and are stamped with the table's
    // change stamp so a later change makes them stale.
    const double count = static_cast<double>(
        index->GetApproxRangeRecordCount(SessionID, FRecordManager->RecordCount(), start, Item(Conditions, EndNo),
                                         KeepEndsIn, KeepEndsIn ? FRecordManager->ChangeStamp() : 0));
    const double keyPages = count * keyEntrySize / pageDataSize;
    double cost = keyPages;
    const bool otherOrder = CurrentIndexID != -1 && CurrentIndexID != start.IndexID;
    // An answer of the conditions' shape: kept with kept conditions.
    bool readRecords;
    // A stored answer is reused only while the conditions' shape changes, the filter flag and both
    // condition numbers all match. Otherwise the answer is computed and stored under those values.
    if (Kept && Kept->ReadsRecords.HoldsFor(Kept->ShapeChanges(), HasFilterRecord, StartNo, EndNo)) {
        readRecords = Kept->ReadsRecords.Reads;
        assert(readRecords == OthersNeedCheck(Conditions, StartNo, EndNo, HasFilterRecord) &&
               "a kept answer of what a range's scan tests is not the one asked afresh");
    } else {
        readRecords = OthersNeedCheck(Conditions, StartNo, EndNo, HasFilterRecord);
        if (Kept) Kept->ReadsRecords = {true, Kept->ShapeChanges(), HasFilterRecord, StartNo, EndNo, readRecords};
    }
    if (ReadsRecords) *ReadsRecords = readRecords;
#ifndef NDEBUG
    {
        // A debug build takes the conditions out and asks again.
        TVOZExtractedConditions extracted(Conditions, StartNo, EndNo);
        assert(readRecords == NeedToCheckOtherConditions(Conditions, StartNo, EndNo, HasFilterRecord) &&
               "the other conditions' check is told apart without taking the scan's out");
    }
#endif
    // The record size is summed over the fields: only for a scan that
    // reads records.
    if (readRecords || otherOrder) {
        const double recordSize = FFieldManager ? FFieldManager->FieldDefs().GetDiskRecordBufferSize() : 0.0;
        cost += count * recordSize / pageDataSize;
    }
    // A scan in another index's order pays record pages whether or not it tests records, and pays
    // key pages a second time.
    if (otherOrder) cost += keyPages;
    return cost;
}

// Counts the records left after the current one's approximate number. On an index this count is
// returned as is; in physical order it is converted to pages. For example, 10000 records, current
// 2000, 200-byte records and a 4000-byte page give 8000 × 200 / 4000 = 400.
double TVOZTableData::GetUnconditionalScanCost(int32_t SessionID, int32_t CurrentIndexID,
                                               const TVOZPageItemID& CurrentRecordID) {
    const double remaining = static_cast<double>(FRecordManager->RecordCount() -
                                                 FRecordManager->GetApproximateRecNo(SessionID, CurrentRecordID));
    if (CurrentIndexID != -1) return remaining;
    const double pageDataSize = FPageManager && FPageManager->PageDataSize() > 0 ? FPageManager->PageDataSize() : 1.0;
    const double recordSize = FFieldManager ? FFieldManager->FieldDefs().GetDiskRecordBufferSize() : 0.0;
    return remaining * recordSize / pageDataSize;
}

bool TVOZTableData::ChooseSoleRangeOnCurrentIndex(int32_t SessionID, const TVOZScanSearchConditionArray& Conditions,
                                                  int32_t CurrentIndexID, const TVOZPageItemID& CurrentRecordID,
                                                  int32_t& ScanConditionNo, int32_t& ScanEndConditionNo) {
    // Applies only to a cursor that reads by an index.
    if (CurrentIndexID == -1) return false;
    int32_t first = -1, count = 0;
    for (int32_t i = 0; i < Conditions.Count(); ++i)
        if (IsIndexCondition(Conditions.Items[static_cast<size_t>(i)].get())) {
            if (first == -1) first = i;
            ++count;
        }
    // Exactly the pair the estimate would weigh as one range.
    if (count != 2 || first + 1 >= Conditions.Count() ||
        !IsIndexCondition(Conditions.Items[static_cast<size_t>(first) + 1].get()) ||
        Item(Conditions, first).IndexID != CurrentIndexID || Item(Conditions, first + 1).IndexID != CurrentIndexID)
        return false;
    // A missing index makes this shortcut step aside and leaves the choice to the general
    // estimate.
    TVOZIndex* index = FIndexManager->OpenIndex(CurrentIndexID);
    if (!index) return false;
    // GetIndexScanCost for a range of every record, with its records read:
    // the same sums, each growing with the range's count, so no range of
    // this index costs more.
    const double pageDataSize = FPageManager && FPageManager->PageDataSize() > 0 ? FPageManager->PageDataSize() : 1.0;
    const auto* btree = std::as_const(*index).AsBTree();
    const double keyEntrySize = btree ? btree->KeyEntrySize() : 0.0;
    const double recordSize = FFieldManager ? FFieldManager->FieldDefs().GetDiskRecordBufferSize() : 0.0;
    const double all = static_cast<double>(FRecordManager->RecordCount());
    // Costs the whole table as a range. For example, 10000 records with a 20-byte entry, 200-byte
    // records and a 4000-byte page give 50 + 500 = 550, which is less than 10000.
    const double bound = all * keyEntrySize / pageDataSize + all * recordSize / pageDataSize;
    // The shortcut is taken only when even the whole-table range beats the starting bound of the
    // general estimate, the record count.
    if (!(bound < all)) return false;
    // The unconditional scan is compared only when a page manager reports a non-zero page size, as
    // in the general estimate.
    if (FPageManager && FPageManager->PageDataSize() != 0 &&
        GetUnconditionalScanCost(SessionID, CurrentIndexID, CurrentRecordID) < bound)
        return false;
    ScanConditionNo = first;
    ScanEndConditionNo = first + 1;
    return true;
}

// Tries the sole-range shortcut first. Otherwise each index condition is costed, paired with the
// next one when both are on the same index. The cheapest candidate under the record count wins,
// and it is then dropped if an unconditional scan from the current record would cost less.
void TVOZTableData::ChooseScanConditionsWithMinScanCost(int32_t SessionID, TVOZScanSearchConditionArray& Conditions,
                                                        int32_t CurrentIndexID,
                                                        const TVOZPageItemID& CurrentRecordID, bool HasFilterRecord,
                                                        int32_t& ScanConditionNo, int32_t& ScanEndConditionNo,
                                                        TVOZIndexPositionCache* KeepEndsIn, TVOZScanChoiceNote* Note) {
    ScanConditionNo = -1;
    ScanEndConditionNo = -1;
    if (ChooseSoleRangeOnCurrentIndex(SessionID, Conditions, CurrentIndexID, CurrentRecordID, ScanConditionNo,
                                      ScanEndConditionNo))
        return;
    // A candidate must cost less than the table's record count to be chosen at all.
    double minCost = static_cast<double>(FRecordManager->RecordCount());
    for (int32_t i = 0; i < Conditions.Count(); ++i) {
        if (!IsIndexCondition(Conditions.Items[static_cast<size_t>(i)].get())) continue;
        const int32_t startNo = i;
        int32_t endNo = startNo;
        // The paired condition is consumed here, so it is never costed again on its own.
        if (i + 1 < Conditions.Count() && IsIndexCondition(Conditions.Items[static_cast<size_t>(i) + 1].get()) &&
            Item(Conditions, i + 1).IndexID == Item(Conditions, i).IndexID)
            endNo = ++i;
        // Only a range of two conditions has ends a scan would search again.
        bool readRecords = true;
        const double cost = GetIndexScanCost(SessionID, Conditions, startNo, endNo, CurrentIndexID, HasFilterRecord,
                                             endNo != startNo ? KeepEndsIn : nullptr, &readRecords,
                                             Note ? Note->Kept : nullptr);
        // Strictly cheaper: the earlier candidate wins a tie.
        if (cost < minCost) {
            ScanConditionNo = startNo;
            // A single condition leaves the end at -1, so the scan is open at that side.
            ScanEndConditionNo = endNo == startNo ? -1 : endNo;
            minCost = cost;
            if (Note) {
                Note->Known = true;
                Note->OthersNeedCheck = readRecords;
            }
        }
    }
    if (ScanConditionNo != -1 && FPageManager && FPageManager->PageDataSize() != 0 &&
        GetUnconditionalScanCost(SessionID, CurrentIndexID, CurrentRecordID) < minCost) {
        ScanConditionNo = -1;
        ScanEndConditionNo = -1;
    }
    // When nothing was chosen, a note filled by an earlier candidate is cleared.
    if (Note && ScanConditionNo == -1) Note->Known = false;
}

void TVOZTableData::ChooseScanConditions(int32_t SessionID, TVOZScanSearchConditionArray& Conditions,
                                         int32_t CurrentIndexID, const TVOZPageItemID& CurrentRecordID, bool GoForward,
                                         bool HasFilterRecord, int32_t& ScanConditionNo,
                                         int32_t& ScanEndConditionNo, TVOZIndexPositionCache* KeepEndsIn,
                                         TVOZScanChoiceNote* Note) {
    // The note is reset first, so a failed choice never leaves an earlier answer in it.
    if (Note) {
        Note->Known = false;
        Note->ByRules = false;
    }
    if (ChooseScanConditionsByHeuristsics(Conditions, CurrentIndexID, ScanConditionNo, ScanEndConditionNo)) {
        if (Note) Note->ByRules = true;
    } else {
        ChooseScanConditionsWithMinScanCost(SessionID, Conditions, CurrentIndexID, CurrentRecordID, HasFilterRecord,
                                            ScanConditionNo, ScanEndConditionNo, KeepEndsIn, Note);
    }
    // Nothing to order when there is no scan or only one end.
    if (ScanConditionNo == -1 || ScanEndConditionNo == -1) return;
    // Two conditions make a range only with a lower bound at one end and an
    // upper bound at the other (an equality is both). Two of one kind (an
    // equality on fewer columns than the range's own start, say) are no
    // range: the scan runs from one and reads each record for the other.
    const auto lower = [](TVOZSearchCondition c) { return c == scGreater || c == scGreaterEqual || c == scEqual; };
    const auto upper = [](TVOZSearchCondition c) { return c == scLower || c == scLowerEqual || c == scEqual; };
    // For example, scGreater first and scLower second make only the first condition the lower
    // bound, so order is -1. Reading forward keeps that order, while reading backward swaps the
    // two so the scan starts at the upper bound.
    const TVOZSearchCondition first = Item(Conditions, ScanConditionNo).Condition;
    const TVOZSearchCondition second = Item(Conditions, ScanEndConditionNo).Condition;
    const bool firstLow = lower(first) && upper(second), secondLow = lower(second) && upper(first);
    if (!firstLow && !secondLow) {
        // The end left out is a condition the scan tests.
        ScanEndConditionNo = -1;
        if (Note) Note->Known = false;
        return;
    }
    int32_t order;
    // When both readings hold, as with two equalities, the index compares the two conditions to
    // decide which end is lower.
    if (firstLow && secondLow) {
        TVOZIndex* index = FIndexManager->OpenIndex(Item(Conditions, ScanConditionNo).IndexID);
        if (!index) throw EVOZException(err::E20273);
        order = index->CompareConditions(Item(Conditions, ScanConditionNo), Item(Conditions, ScanEndConditionNo));
    } else {
        order = firstLow ? -1 : 1;
    }
    // Reading forward the scan starts at the lower bound, backward at the
    // upper one.
    if (GoForward ? order > 0 : order < 0) std::swap(ScanConditionNo, ScanEndConditionNo);
}

}  // namespace voz
