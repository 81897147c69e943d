// The conditions of one record search: gathered from everything that
// restricts a cursor's view, merged index by index, duplicates dropped.
#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/foundation/VOZExcept.h"
#include "engine/storage/VOZBTreePage.h"
#include "engine/storage/VOZBase.h"
#include "engine/storage/VOZExpressionIntf.h"
#include "engine/storage/btree/VOZScanConditions.h"
#include "engine/storage/core/VOZIndexManager.h"
#include "engine/storage/core/VOZTableData.h"
#include "engine/storage/cursor/VOZCursor.h"

namespace voz {

namespace {

bool IsIndexCondition(const TVOZScanSearchCondition* Item) { return Item && !Item->Expression; }

// A condition whose key buffer the cursor lends; the array keeps a copy.
void AddCursorCondition(TVOZScanSearchConditionArray& Conditions, int32_t IndexID, const uint8_t* KeyBuffer,
                        int32_t KeyBufferSize, int32_t KeyFieldCount, TVOZSearchCondition Condition) {
    TVOZScanSearchCondition condition(true);
    condition.KeyRecordBuffer = const_cast<uint8_t*>(KeyBuffer);
    condition.KeyRecordBufferSize = KeyBufferSize;
    condition.KeyFieldCount = KeyFieldCount;
    condition.IndexID = IndexID;
    condition.Condition = Condition;
    Conditions.AddCondition(condition);
}

// A condition over the key buffer Source lends, not a copy of it: for a
// key no expression writes into (an expression adds its columns to the
// key of a condition) and that outlives the search.
std::unique_ptr<TVOZScanSearchCondition> BorrowedKeyCondition(const TVOZScanSearchCondition& Source) {
    assert(!Source.Expression && Source.ParentExpressions.empty() && "a key condition holds no expression");
    auto condition = std::make_unique<TVOZScanSearchCondition>(true);
    condition->Condition = Source.Condition;
    condition->KeyRecordBuffer = Source.KeyRecordBuffer;
    condition->KeyRecordBufferSize = Source.KeyRecordBufferSize;
    condition->KeyFieldCount = Source.KeyFieldCount;
    condition->IndexID = Source.IndexID;
    condition->CreatedFromExpression = Source.CreatedFromExpression;
    condition->PartialCompare = Source.PartialCompare;
    condition->ThreeValuedLogic = Source.ThreeValuedLogic;
    return condition;
}

// What two conditions on one index ask together.
enum class TMerge { Incompatible, First, Second, Shorter, Longer, Equal, None };

// Rows: the first condition's operator; columns: the second's. cmp
// compares the first key with the second over the shorter count.
TMerge MergeOutcome(TVOZSearchCondition c1, TVOZSearchCondition c2, int32_t cmp, int32_t k1, int32_t k2) {
    const int32_t lo = std::min(k1, k2), hi = std::max(k1, k2);
    using enum TMerge;
    switch (c1) {
        case scEqual:
            switch (c2) {
                case scEqual: return cmp == 0 ? Longer : Incompatible;
                case scLower: return cmp < 0 ? First : Incompatible;
                case scGreater: return cmp > 0 ? First : Incompatible;
                case scLowerEqual:
                    if (cmp > 0) return Incompatible;
                    return cmp < 0 || k1 == hi ? First : None;
                case scGreaterEqual:
                    if (cmp < 0) return Incompatible;
                    return cmp > 0 || k1 == hi ? First : None;
                default: return None;
            }
        case scLower:
            switch (c2) {
                case scEqual: return cmp > 0 ? Second : Incompatible;
                case scLower: return cmp < 0 ? First : cmp == 0 ? Shorter : Second;
                case scGreater: return cmp <= 0 ? Incompatible : None;
                case scLowerEqual: return cmp <= 0 ? First : Second;
                case scGreaterEqual: return cmp < 0 || (cmp == 0 && k1 == lo) ? Incompatible : None;
                default: return None;
            }
        case scGreater:
            switch (c2) {
                case scEqual: return cmp < 0 ? Second : Incompatible;
                case scLower: return cmp >= 0 ? Incompatible : None;
                case scGreater: return cmp > 0 ? First : cmp < 0 ? Second : Shorter;
                case scLowerEqual: return cmp > 0 || (cmp == 0 && k1 == lo) ? Incompatible : None;
                case scGreaterEqual: return cmp >= 0 ? First : Second;
                default: return None;
            }
        case scLowerEqual:
            switch (c2) {
                case scEqual:
                    if (cmp < 0) return Incompatible;
                    return cmp > 0 || k2 == hi ? Second : None;
                case scLower: return cmp < 0 ? First : cmp > 0 ? Second : None;
                case scGreater: return cmp < 0 || (cmp == 0 && k2 == lo) ? Incompatible : None;
                case scLowerEqual: return cmp < 0 ? First : cmp == 0 ? Longer : Second;
                case scGreaterEqual:
                    if (cmp < 0) return Incompatible;
                    return cmp == 0 && lo == hi ? Equal : None;
                default: return None;
            }
        case scGreaterEqual:
            switch (c2) {
                case scEqual:
                    if (cmp > 0) return Incompatible;
                    return cmp < 0 || k2 == hi ? Second : None;
                case scLower: return cmp > 0 || (cmp == 0 && k2 == lo) ? Incompatible : None;
                case scGreater: return cmp <= 0 ? Second : First;
                case scLowerEqual:
                    if (cmp > 0) return Incompatible;
                    return cmp == 0 && lo == hi ? Equal : None;
                case scGreaterEqual: return cmp > 0 ? First : cmp < 0 ? Second : Longer;
                default: return None;
            }
        default: return None;
    }
}

// An equality over fewer columns than a strict bound cannot stand for
// both.
bool CanBeCorrectlyMerged(const TVOZScanSearchCondition& C1, const TVOZScanSearchCondition& C2) {
    auto strict = [](TVOZSearchCondition c) { return c == scLower || c == scGreater; };
    if (C1.Condition == scEqual && strict(C2.Condition) && C1.KeyFieldCount < C2.KeyFieldCount) return false;
    if (C2.Condition == scEqual && strict(C1.Condition) && C2.KeyFieldCount < C1.KeyFieldCount) return false;
    return true;
}

int32_t Sign(int32_t v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

}  // namespace

void TVOZTableData::PrepareConditions(TVOZCursor* Cursor, TVOZScanSearchConditionArray& Conditions,
                                      const TVOZScanSearchCondition* KeyCondition, TVOZExpression* SearchExpression,
                                      bool GoForward) {
    if (KeyCondition) {
        if (KeyCondition->IndexID == -1) throw EVOZException(err::E20258);
        // Only an expression writes into a condition's key: without one the
        // search reads the caller's key where it is.
        if (SearchExpression || Cursor->FilterExpression() || Cursor->SQLFilterExpression())
            Conditions.AddCondition(*KeyCondition);
        else
            Conditions.AddCondition(BorrowedKeyCondition(*KeyCondition));
    }
    if (SearchExpression) Conditions.AddExpression(SearchExpression);
    if (Cursor->FilterExpression()) Conditions.AddExpression(Cursor->FilterExpression());
    if (Cursor->SQLFilterExpression()) Conditions.AddExpression(Cursor->SQLFilterExpression());
    if (Cursor->RangeStartBuffer())
        AddCursorCondition(Conditions, Cursor->IndexID(), Cursor->RangeStartBuffer(), Cursor->KeyBufferSize(),
                           Cursor->RangeStartKeyFieldCount(),
                           Cursor->RangeStartExclusive() ? scGreater : scGreaterEqual);
    if (Cursor->RangeEndBuffer())
        AddCursorCondition(Conditions, Cursor->IndexID(), Cursor->RangeEndBuffer(), Cursor->KeyBufferSize(),
                           Cursor->RangeEndKeyFieldCount(), Cursor->RangeEndExclusive() ? scLower : scLowerEqual);
    // One step of a distinct view: the next record must differ from the
    // current one in the distinct fields.
    if (Cursor->IsDistinctApplied() && Cursor->DistinctRecordBuffer() && !Cursor->FirstPosition &&
        !Cursor->LastPosition)
        AddCursorCondition(Conditions, Cursor->IndexID(), Cursor->DistinctRecordBuffer(),
                           Cursor->RecordBufferSize(), Cursor->DistinctFieldCount(), GoForward ? scGreater : scLower);
    Conditions.CreateIndexScanConditionsFromExpressions(FIndexManager->IndexDefs(), SessionIDOf(Cursor));
}

void TVOZTableData::MergeAndCheckSearchConditionsCompatibility(TVOZScanSearchCondition& Condition1,
                                                               const TVOZScanSearchCondition& Condition2,
                                                               bool& Incompatible, bool& HaveBeenMerged) {
    Incompatible = false;
    HaveBeenMerged = false;
    if (Condition1.Condition == scNone || Condition2.Condition == scNone) return;
    TVOZIndex* index = FIndexManager->OpenIndex(Condition1.IndexID);
    if (!index) throw EVOZException(err::E20273);
    const int32_t k1 = Condition1.KeyFieldCount, k2 = Condition2.KeyFieldCount;
    const int32_t cmp =
        Sign(index->CompareRecordBuffersByIndex(Condition1.KeyRecordBuffer, Condition2.KeyRecordBuffer,
                                                std::min(k1, k2)));
    // What the merged condition asks must be what both asked: a NULL that
    // either refused stays refused.
    const bool threeValued = Condition1.ThreeValuedLogic || Condition2.ThreeValuedLogic;
    const TMerge outcome = MergeOutcome(Condition1.Condition, Condition2.Condition, cmp, k1, k2);
    if (outcome == TMerge::Incompatible) {
        Incompatible = true;
        return;
    }
    // A condition refuses a NULL only in its own key fields, and the merged
    // one refuses it in the fields of the key it keeps: the merge holds
    // only when those are the fields the refusing condition named. A
    // shorter refusal given to a longer key (the step of a distinct view
    // over a range) would refuse every record with a NULL past the range's
    // fields; a longer one kept as a shorter key would let some in. Both
    // conditions stay then, each asking its own.
    const bool keepSecond = outcome == TMerge::Second ||
                            ((outcome == TMerge::Longer || outcome == TMerge::Equal) && k2 > k1) ||
                            (outcome == TMerge::Shorter && k2 < k1);
    const int32_t refusing = std::max(Condition1.ThreeValuedLogic ? k1 : 0, Condition2.ThreeValuedLogic ? k2 : 0);
    if (outcome != TMerge::None && threeValued && (keepSecond ? k2 : k1) != refusing) return;
    switch (outcome) {
        case TMerge::Incompatible:
        case TMerge::None: return;
        case TMerge::First: break;
        case TMerge::Second: Condition1.Assign(Condition2); break;
        case TMerge::Shorter:
            if (k2 < k1) Condition1.Assign(Condition2);
            break;
        case TMerge::Longer:
            if (k2 > k1) Condition1.Assign(Condition2);
            break;
        case TMerge::Equal:
            if (k2 > k1) Condition1.Assign(Condition2);
            Condition1.Condition = scEqual;
            break;
    }
    Condition1.ThreeValuedLogic = threeValued;
    HaveBeenMerged = true;
}

bool TVOZTableData::MergeHoldsForAnyValues(const TVOZScanSearchConditionArray& Conditions,
                                           size_t PreparedIndexConditions, const TVOZExpression* Filter) {
    if (!Filter) return false;
    std::vector<const TVOZScanSearchCondition*> indexed;
    for (const auto& item : Conditions.Items) {
        if (!IsIndexCondition(item.get())) continue;
        if (item->KeyFieldCount != 1 || item->ParentExpressions.size() != 1 || item->ParentExpressions[0] != Filter)
            return false;
        indexed.push_back(item.get());
    }
    if (indexed.size() != PreparedIndexConditions) return false;
    const auto low = [](TVOZSearchCondition c) { return c == scGreater || c == scGreaterEqual; };
    const auto high = [](TVOZSearchCondition c) { return c == scLower || c == scLowerEqual; };
    const auto strict = [](TVOZSearchCondition c) { return c == scGreater || c == scLower; };
    for (size_t i = 0; i < indexed.size(); ++i) {
        int32_t onIndex = 0;
        for (size_t j = 0; j < indexed.size(); ++j) {
            if (indexed[j]->IndexID != indexed[i]->IndexID) continue;
            ++onIndex;
            if (j == i) continue;
            const TVOZSearchCondition a = indexed[i]->Condition, b = indexed[j]->Condition;
            if (!((low(a) && high(b)) || (high(a) && low(b))) || !(strict(a) || strict(b))) return false;
        }
        if (onIndex > 2) return false;
    }
    return true;
}

bool TVOZTableData::RefillKeptConditions(TVOZCursor* Cursor, int32_t SessionID, TVOZPreparedRangeConditions& Kept) {
    TVOZExpression* filter = Cursor->SQLFilterExpression();
    // Keys written part way (a value the column refuses throws) are never
    // taken: the conditions are valid again only once all are written.
    Kept.Valid = false;
    if (!filter || !filter->RefillIndexScanConditions(FIndexManager->IndexDefs(), Kept.Conditions, SessionID)) {
        Kept.Clear();
        return false;
    }
    // Opposite bounds on one index, one strict: the merge of the pair, in
    // the order OptimizeSearchConditions takes it, only tells whether they
    // contradict and changes neither.
    Kept.Incompatible = false;
    auto& items = Kept.Conditions.Items;
    for (size_t i = 0; i < items.size() && !Kept.Incompatible; ++i) {
        if (!IsIndexCondition(items[i].get())) continue;
        for (size_t j = i + 1; j < items.size(); ++j) {
            if (!IsIndexCondition(items[j].get()) || items[j]->IndexID != items[i]->IndexID) continue;
            bool incompatible = false, merged = false;
            MergeAndCheckSearchConditionsCompatibility(*items[i], *items[j], incompatible, merged);
            assert(!merged && "opposite bounds, one of them strict, never merge");
            if (incompatible) {
                Kept.Incompatible = true;
                break;
            }
        }
    }
    Kept.TakeStepValues();
    Kept.Valid = true;
    return true;
}

bool TVOZTableData::IsEqualConditions(const TVOZScanSearchCondition& Condition1,
                                      const TVOZScanSearchCondition& Condition2) {
    if (Condition1.Expression || Condition2.Expression) return false;
    if (Condition1.IndexID != Condition2.IndexID || Condition1.Condition == scNone ||
        Condition1.Condition != Condition2.Condition || Condition1.KeyFieldCount != Condition2.KeyFieldCount)
        return false;
    TVOZIndex* index = FIndexManager->OpenIndex(Condition1.IndexID);
    if (!index) throw EVOZException(err::E20273);
    return index->CompareRecordBuffersByIndex(Condition1.KeyRecordBuffer, Condition2.KeyRecordBuffer,
                                              Condition1.KeyFieldCount) == 0;
}

void TVOZTableData::RemoveDuplicateConditions(TVOZScanSearchConditionArray& Conditions) {
    auto& items = Conditions.Items;
    bool deleted = true;
    while (deleted && items.size() > 1) {
        deleted = false;
        for (size_t i = 0; i < items.size() && !deleted; ++i) {
            for (size_t j = 0; j < items.size(); ++j) {
                if (j == i || !items[i] || !items[j] || !IsEqualConditions(*items[i], *items[j])) continue;
                // The one kept asks what both asked.
                items[j]->ThreeValuedLogic = items[j]->ThreeValuedLogic || items[i]->ThreeValuedLogic;
                Conditions.Delete(static_cast<int32_t>(i));
                deleted = true;
                break;
            }
        }
    }
}

void TVOZTableData::OptimizeSearchConditions(TVOZScanSearchConditionArray& Conditions, bool& NonCompatibleConditions) {
    NonCompatibleConditions = false;
    // One condition (a key search's) is already in the order the merge
    // gives: nothing to merge, count or move.
    if (Conditions.Items.size() == 1 && Conditions.Items[0]) return;
    std::vector<int32_t> indexIDs;
    size_t indexConditions = 0;
    for (const auto& item : Conditions.Items) {
        if (!IsIndexCondition(item.get())) continue;
        ++indexConditions;
        if (std::find(indexIDs.begin(), indexIDs.end(), item->IndexID) == indexIDs.end())
            indexIDs.push_back(item->IndexID);
    }
    // One condition per index (a point look-up's one equality): nothing
    // merges, nothing contradicts another, nothing is a duplicate. The
    // conditions are taken over as they are, in the order the merge gives
    // them, without copies.
    if (indexConditions == indexIDs.size()) {
        std::vector<std::unique_ptr<TVOZScanSearchCondition>> ordered;
        ordered.reserve(Conditions.Items.size());
        for (auto& item : Conditions.Items)
            if (IsIndexCondition(item.get())) ordered.push_back(std::move(item));
        for (auto& item : Conditions.Items)
            if (item && item->Expression) ordered.push_back(std::move(item));
        Conditions.Items = std::move(ordered);
        return;
    }

    TVOZScanSearchConditionArray merged;
    for (int32_t indexID : indexIDs) {
        for (const auto& item : Conditions.Items) {
            if (!IsIndexCondition(item.get()) || item->IndexID != indexID) continue;
            bool anyMerged = false;
            for (auto& kept : merged.Items) {
                if (kept->IndexID != indexID || !CanBeCorrectlyMerged(*kept, *item)) continue;
                bool incompatible = false, haveBeenMerged = false;
                MergeAndCheckSearchConditionsCompatibility(*kept, *item, incompatible, haveBeenMerged);
                if (incompatible) {
                    NonCompatibleConditions = true;
                    return;
                }
                anyMerged = anyMerged || haveBeenMerged;
            }
            if (!anyMerged) merged.AddCondition(*item);
        }
    }
    RemoveDuplicateConditions(merged);
    // The expression items follow, in their order; nothing can fail now.
    merged.Items.reserve(merged.Items.size() + Conditions.Items.size());
    for (auto& item : Conditions.Items)
        if (item && item->Expression) merged.Items.push_back(std::move(item));
    Conditions.Items = std::move(merged.Items);
}

bool TVOZTableData::NeedToCheckOtherConditions(const TVOZScanSearchConditionArray& Conditions,
                                               int32_t ExcludedConditionNo, int32_t ExcludedConditionNo2,
                                               bool HasFilterRecord) {
    if (HasFilterRecord) return true;
    for (int32_t i = 0; i < Conditions.Count(); ++i) {
        if (i == ExcludedConditionNo || i == ExcludedConditionNo2) continue;
        const TVOZScanSearchCondition* item = Conditions.Items[static_cast<size_t>(i)].get();
        if (!item || item->CreatedFromExpression) continue;
        if (item->Expression && item->Expression->IsEmpty()) continue;
        return true;
    }
    return false;
}

}  // namespace voz
