// The record search of a table: FindRecord prepares the conditions and
// chooses a scan, the scans find the next acceptable record; the match
// tests of a record; the scan of a complete record bitmap.
#include <algorithm>
#include <cassert>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "engine/foundation/VOZExcept.h"
#include "engine/storage/VOZBTreePage.h"
#include "engine/storage/VOZBase.h"
#include "engine/storage/VOZExpressionIntf.h"
#include "engine/storage/core/VOZFieldManager.h"
#include "engine/storage/core/VOZIndexManager.h"
#include "engine/storage/core/VOZRecordBitmap.h"
#include "engine/storage/core/VOZRecordManager.h"
#include "engine/storage/core/VOZTableData.h"
#include "engine/storage/core/VOZTableDataSearchImpl.h"
#include "engine/storage/cursor/VOZCursor.h"
#include "engine/storage/defs/VOZDefinitions.h"

namespace voz {

namespace {

// Whether a cursor's view asks conditions that a step can be keyed by
// (see ViewConditionsKey), and its SQL filter then.
bool ViewIsKeyed(const TVOZCursor& Cursor, TVOZExpression*& Filter) {
    Filter = Cursor.SQLFilterExpression();
    return !Cursor.FilterExpression() && !Cursor.IsDistinctApplied() && (Filter || Cursor.IsRangeApplied());
}

// The part of a view's key that the cursor and the table tell, in its
// order, each piece handed to Put(bytes, count); the size it takes.
template <class F>
size_t PutCursorKeyParts(const TVOZCursor& Cursor, int32_t SessionID, uint64_t DefinitionsStamp, F&& Put) {
    const int32_t size = std::max(Cursor.KeyBufferSize(), 0);
    const int32_t indexID = Cursor.IndexID();
    const uint8_t* ends[2] = {Cursor.RangeStartBuffer(), Cursor.RangeEndBuffer()};
    const int32_t keyFields[2] = {Cursor.RangeStartKeyFieldCount(), Cursor.RangeEndKeyFieldCount()};
    const bool exclusive[2] = {Cursor.RangeStartExclusive(), Cursor.RangeEndExclusive()};
    size_t total = sizeof DefinitionsStamp + sizeof SessionID + sizeof indexID + sizeof size;
    for (const uint8_t* end : ends) total += 1 + (end ? sizeof(int32_t) + 1 + static_cast<size_t>(size) : 0);
    if (!Put(nullptr, total)) return total;
    Put(&DefinitionsStamp, sizeof DefinitionsStamp);
    Put(&SessionID, sizeof SessionID);
    Put(&indexID, sizeof indexID);
    Put(&size, sizeof size);
    for (int e = 0; e < 2; ++e) {
        const uint8_t present = ends[e] ? 1 : 0, open = exclusive[e] ? 1 : 0;
        Put(&present, 1);
        if (!ends[e]) continue;
        Put(&keyFields[e], sizeof keyFields[e]);
        Put(&open, 1);
        Put(ends[e], static_cast<size_t>(size));
    }
    return total;
}

// The key of the conditions a cursor's view asks at every step (see
// TVOZPreparedRangeConditions): its ranges, and its SQL filter under the
// cursor's count of filter settings and what the filter says of the
// conjuncts conditions are drawn from. False when the view asks what a
// step cannot be keyed by (a component's filter expression, DISTINCT,
// whose condition is the current record's, a filter that cannot say what
// its conditions are made of) or nothing at all. The filter's values and
// the count go to Values, the rest to Key.
bool ViewConditionsKey(const TVOZCursor& Cursor, int32_t SessionID, uint64_t DefinitionsStamp,
                       std::vector<uint8_t>& Key, std::vector<uint8_t>& Values) {
    Values.clear();
    TVOZExpression* filter = nullptr;
    if (!ViewIsKeyed(Cursor, filter)) return false;
    const uint64_t filterChanges = Cursor.SQLFilterChanges();
    // Sized once (the first piece asked is the size), then written part
    // after part; the filter appends its own.
    uint8_t* at = nullptr;
    const size_t total = PutCursorKeyParts(Cursor, SessionID, DefinitionsStamp, [&](const void* bytes, size_t count) {
        if (!bytes) {
            Key.resize(count);
            at = Key.data();
            return true;
        }
        std::memcpy(at, bytes, count);
        at += count;
        return true;
    });
    assert(at == Key.data() + total);
    (void)total;
    if (filter && !filter->AppendScanConditionsKeyParts(Key, Values)) return false;
    // The filter set again may be another one at the same address: kept
    // conditions are then taken only refilled, which makes them anew from
    // the filter as it is but for their buffers.
    const auto* changes = reinterpret_cast<const uint8_t*>(&filterChanges);
    Values.insert(Values.end(), changes, changes + sizeof filterChanges);
    return true;
}

// Whether the key ViewConditionsKey would write now is Key and Values,
// compared where the parts stand without writing them: a step that goes
// on under the key its view's last step made asks only this. False also
// when the filter cannot tell without writing its part.
bool ViewConditionsKeyIs(const TVOZCursor& Cursor, int32_t SessionID, uint64_t DefinitionsStamp,
                         const std::vector<uint8_t>& Key, const std::vector<uint8_t>& Values) {
    TVOZExpression* filter = nullptr;
    if (!ViewIsKeyed(Cursor, filter)) return false;
    const uint8_t* at = Key.data();
    const uint8_t* const keyEnd = at + Key.size();
    bool same = true;
    PutCursorKeyParts(Cursor, SessionID, DefinitionsStamp, [&](const void* bytes, size_t count) {
        if (!bytes) return same = Key.size() >= count;
        same = same && std::memcmp(at, bytes, count) == 0;
        at += count;
        return same;
    });
    if (!same) return false;
    const uint8_t* values = Values.data();
    const uint8_t* const valuesEnd = values + Values.size();
    if (filter && !filter->ScanConditionsKeyPartsAre(at, keyEnd, values, valuesEnd)) return false;
    const uint64_t filterChanges = Cursor.SQLFilterChanges();
    return at == keyEnd && static_cast<size_t>(valuesEnd - values) == sizeof filterChanges &&
           std::memcmp(values, &filterChanges, sizeof filterChanges) == 0;
}

// Takes the conditions drawn from a filter that a scan does not use out of
// kept conditions for the span of the scan, and puts them back where they
// were, whatever way the scan ends: the kept conditions stay whole for the
// next step, which may choose others.
class TVOZSetAsideUnused {
public:
    TVOZSetAsideUnused(TVOZScanSearchConditionArray& Conditions, int32_t& ScanNo, int32_t& EndNo)
        : FConditions(Conditions) {
        auto& items = Conditions.Items;
        const int32_t scanNo = ScanNo, endNo = EndNo;
        const auto setAside = [&](size_t i) {
            const auto no = static_cast<int32_t>(i);
            return no != scanNo && no != endNo && items[i] && items[i]->CreatedFromExpression;
        };
        // Mostly every condition serves the scan: nothing moves, and no
        // room is taken for moves.
        size_t count = 0;
        for (size_t i = 0; i < items.size(); ++i) count += setAside(i) ? 1 : 0;
        if (count == 0) return;
        // Room first: nothing below can fail halfway through the moves.
        FAside.reserve(count);
        size_t kept = 0;
        for (size_t i = 0; i < items.size(); ++i) {
            const auto no = static_cast<int32_t>(i);
            if (setAside(i)) {
                FAside.push_back({i, std::move(items[i])});
                continue;
            }
            if (no == scanNo) ScanNo = static_cast<int32_t>(kept);
            if (no == endNo) EndNo = static_cast<int32_t>(kept);
            if (kept != i) items[kept] = std::move(items[i]);
            ++kept;
        }
        items.resize(kept);
    }
    ~TVOZSetAsideUnused() {
        // The array's room is what it was: putting back allocates nothing.
        auto& items = FConditions.Items;
        for (auto& [at, item] : FAside) items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
    }
    TVOZSetAsideUnused(const TVOZSetAsideUnused&) = delete;
    TVOZSetAsideUnused& operator=(const TVOZSetAsideUnused&) = delete;

private:
    TVOZScanSearchConditionArray& FConditions;
    std::vector<std::pair<size_t, std::unique_ptr<TVOZScanSearchCondition>>> FAside;
};

// Whether the conditions a search prepares are its key condition alone:
// nothing else restricts the cursor's view (no search, filter or SQL
// filter expression, no range, no distinct step), and the key is one a
// search may read where it is and not drawn from an expression. A key on
// no index is left to the full preparation, which refuses it.
bool KeyConditionAlone(const TVOZCursor& Cursor, const TVOZScanSearchCondition& Key,
                       const TVOZExpression* SearchExpression) {
    if (Key.IndexID == -1 || Key.Expression || Key.CreatedFromExpression || !Key.ParentExpressions.empty() ||
        SearchExpression)
        return false;
    if (Cursor.FilterExpression() || Cursor.SQLFilterExpression() || Cursor.RangeStartBuffer() ||
        Cursor.RangeEndBuffer())
        return false;
    return !(Cursor.IsDistinctApplied() && Cursor.DistinctRecordBuffer() && !Cursor.FirstPosition &&
             !Cursor.LastPosition);
}

#ifndef NDEBUG
// Whether every condition is an index condition of the caller's, none
// drawn from an expression: there are then no drawn conditions to drop or
// set aside, and no nodes to take out of expressions or give back.
bool OfIndexItemsAlone(const TVOZScanSearchConditionArray& Conditions) {
    for (const auto& item : Conditions.Items)
        if (!item || item->Expression || item->CreatedFromExpression || !item->ParentExpressions.empty()) return false;
    return true;
}
#endif

}  // namespace

bool TVOZTableData::FindRecord(TVOZCursor* Cursor, TVOZExpression* SearchExpression,
                               const TVOZScanSearchCondition* KeyCondition, bool Restart, bool GoForward,
                               TVOZPageItemID& ResultRecordID, TVOZRecordBitmap* RecordBitmap,
                               bool ForceFillWholeBitmap) {
    TVOZTableDataLock lock(*this);
    if (FRecordManager->RecordCount() == 0) return false;
    const int32_t sessionID = SessionIDOf(Cursor);
    const int32_t indexID = Cursor->IndexID();
    // The view's forward is the index's backward on a cursor that reads it
    // so (a key search keeps the index's own direction).
    if (Cursor->IndexReversed() && !KeyCondition) GoForward = !GoForward;
    if (RecordBitmap && (ForceFillWholeBitmap || RecordBitmap->GetOutdated())) InitRecordBitmap(*RecordBitmap, indexID);
    if (RecordBitmap && RecordBitmap->Active())
        return FindRecordByBitmapScan(sessionID, Restart, GoForward, Cursor->CurrentRecordID, ResultRecordID,
                                      *RecordBitmap, indexID);

    // A view asks the same of every step while its ranges and filter
    // stay: its conditions are made once and kept with the cursor
    // (TVOZPreparedRangeConditions); kept conditions whose values alone
    // differ are refilled when no value can change what they are.
    // A step that goes on from a record mostly asks under the very key the
    // view's last step made: it is compared where its parts stand, and
    // written only when it differs.
    TVOZPreparedRangeConditions* kept = nullptr;
    bool keyIsKept = false;
    if (!KeyCondition && !SearchExpression && Cursor->IndexPositionCache()) {
        TVOZPreparedRangeConditions& conditions = Cursor->IndexPositionCache()->RangeConditions;
        keyIsKept = !Restart && conditions.Valid &&
                    ViewConditionsKeyIs(*Cursor, sessionID, DefinitionsStamp(), conditions.Key(), conditions.Values());
#ifndef NDEBUG
        if (keyIsKept) {
            std::vector<uint8_t> key, values;
            const bool keyed = ViewConditionsKey(*Cursor, sessionID, DefinitionsStamp(), key, values);
            assert(keyed && key == conditions.Key() && values == conditions.Values() &&
                   "a view's key compared in place differs from the one written afresh");
        }
#endif
        if (keyIsKept ||
            ViewConditionsKey(*Cursor, sessionID, DefinitionsStamp(), conditions.StepKey, conditions.StepValues))
            kept = &conditions;
    }
    // A search by a key alone (FindKey, a look-up by key) builds its one
    // condition in the table's room rather than on the heap.
    std::optional<TVOZKeySearchRoom::THold> room;
    if (!kept && KeyCondition && KeyConditionAlone(*Cursor, *KeyCondition, SearchExpression))
        room.emplace(FKeySearchRoom, *KeyCondition);
    const bool inRoom = room && room->Held();
    TVOZScanSearchConditionArray fresh;
    bool incompatible = false;
    const bool shapeHolds = kept && kept->Valid && (keyIsKept || kept->Key() == kept->StepKey);
    const bool sameValues = shapeHolds && (keyIsKept || kept->Values() == kept->StepValues);
    // The only match found under other values says nothing of these.
    if (shapeHolds && !sameValues) kept->OnlyMatch = {};
    const bool keptHolds =
        shapeHolds && (sameValues || (kept->Refillable && RefillKeptConditions(Cursor, sessionID, *kept)));
    if (keptHolds) {
#ifndef NDEBUG
        PrepareConditions(Cursor, fresh, nullptr, nullptr, GoForward);
        bool freshIncompatible = false;
        OptimizeSearchConditions(fresh, freshIncompatible);
        assert(freshIncompatible == kept->Incompatible &&
               (freshIncompatible || SameScanConditions(fresh, kept->Conditions)) &&
               "kept conditions differ from those the cursor's range and filter make");
        fresh.Items.clear();
#endif
        incompatible = kept->Incompatible;
    } else if (inRoom) {
#ifndef NDEBUG
        PrepareConditions(Cursor, fresh, KeyCondition, SearchExpression, GoForward);
        assert(SameScanConditions(fresh, room->Conditions()) &&
               "the room's key condition differs from the one the search prepares");
        fresh.Items.clear();
#endif
        // One condition: OptimizeSearchConditions leaves it as it is.
    } else {
        if (kept) kept->Clear();
        PrepareConditions(Cursor, fresh, KeyCondition, SearchExpression, GoForward);
        const auto prepared = static_cast<size_t>(std::count_if(
            fresh.Items.begin(), fresh.Items.end(), [](const auto& item) { return item && !item->Expression; }));
        OptimizeSearchConditions(fresh, incompatible);
        if (kept) {
            kept->Refillable =
                !incompatible && MergeHoldsForAnyValues(fresh, prepared, Cursor->SQLFilterExpression());
            kept->Conditions.Items = std::move(fresh.Items);
            fresh.Items.clear();
            kept->Incompatible = incompatible;
            kept->TakeStepKey();
            kept->Valid = true;
        }
    }
    TVOZScanSearchConditionArray& conditions = kept ? kept->Conditions : inRoom ? room->Conditions() : fresh;
    // The view's only possible record is the current one (found from the
    // start under these very conditions and values, the table unchanged
    // since, by the change stamp): any step from it finds nothing.
    if (keptHolds && !Restart && !ForceFillWholeBitmap && !incompatible &&
        kept->OnlyMatch.IsFor(Cursor->CurrentRecordID, FRecordManager->ChangeStamp())) {
#ifndef NDEBUG
        TVOZPageItemID other;
        const bool found = FindRecordAfresh(Cursor, GoForward, Cursor->CurrentRecordID, other);
        assert(!found && "a second record meets an equality on every column of a unique index");
#endif
        return false;
    }
    // A step of the view goes on from the entries its last step kept on
    // its leaf while they still stand (TakeEntryAhead checks the table's
    // stamp, the view's key, the direction, the record and the leaf), and
    // keeps those after the entry it finds otherwise.
    // A filter tests every record: only a view of ranges alone goes on from
    // kept entries.
    const bool viewStep = kept && RecordBitmap && !ForceFillWholeBitmap && !Cursor->FilterRecord &&
                          !Cursor->SQLFilterExpression() && indexID != -1;
    if (viewStep && keptHolds && !incompatible && !Restart) {
#ifndef NDEBUG
        const TVOZPageItemID from = Cursor->CurrentRecordID;
#endif
        if (TakeEntryAhead(Cursor, GoForward, kept->ViewKey(), RecordBitmap, ResultRecordID)) {
#ifndef NDEBUG
            TVOZPageItemID expected;
            const bool found = FindRecordAfresh(Cursor, GoForward, from, expected);
            assert(found && expected == ResultRecordID && "a kept index entry that a search would not find");
#endif
            return true;
        }
    } else if (Cursor->IndexPositionCache()) {
        Cursor->IndexPositionCache()->EntriesAhead.Clear();
    }
    if (incompatible) {
        // Nothing can match: an empty bitmap is complete.
        if (RecordBitmap && ForceFillWholeBitmap) RecordBitmap->SetActive(true);
        return false;
    }
    const bool hasFilterRecord = static_cast<bool>(Cursor->FilterRecord);
    int32_t scanNo = -1, endNo = -1;
    TVOZScanChoiceNote choice;
    if (inRoom && conditions.Items[0]->IndexID == indexID) {
        // A lone index condition on the index the cursor reads by is the
        // scan whichever fixed rule takes it (an equality on a unique
        // one-column index, else the lone condition on the cursor's index):
        // no estimate is made and there is no end to place.
        scanNo = 0;
#ifndef NDEBUG
        int32_t chosenNo = -1, chosenEndNo = -1;
        ChooseScanConditions(sessionID, conditions, indexID, Cursor->CurrentRecordID, GoForward, hasFilterRecord,
                             chosenNo, chosenEndNo, nullptr);
        assert(chosenNo == scanNo && chosenEndNo == endNo && "a key search's lone condition is not the scan chosen");
#endif
    } else if (kept && kept->Choice.HoldsFor(kept->ShapeChanges(), indexID, GoForward, hasFilterRecord)) {
        // Conditions of the shape the fixed rules chose for last: the same
        // choice, whatever their values.
        scanNo = kept->Choice.ScanNo;
        endNo = kept->Choice.EndNo;
        choice.Known = true;
        choice.OthersNeedCheck = kept->Choice.OthersNeedCheck;
#ifndef NDEBUG
        int32_t chosenNo = -1, chosenEndNo = -1;
        TVOZScanChoiceNote fresh;
        ChooseScanConditions(sessionID, conditions, indexID, Cursor->CurrentRecordID, GoForward, hasFilterRecord,
                             chosenNo, chosenEndNo, nullptr, &fresh);
        assert(fresh.ByRules && chosenNo == scanNo && chosenEndNo == endNo &&
               "a kept choice of the rules is not the choice made afresh");
        assert(kept->Choice.UniqueEquality == (scanNo >= 0 && IsUniqueEquality(*conditions.Items[static_cast<size_t>(scanNo)])) &&
               "a kept choice's unique equality is not the one asked afresh");
#endif
    } else {
        choice.Kept = kept;
        ChooseScanConditions(sessionID, conditions, indexID, Cursor->CurrentRecordID, GoForward, hasFilterRecord,
                             scanNo, endNo, Cursor->IndexPositionCache(), &choice);
        if (kept && choice.ByRules) {
            // Asked once here for the runs that take the choice again
            // (before the unused conditions are set aside, which changes
            // neither answer).
            const bool others = scanNo < 0 || OthersNeedCheck(conditions, scanNo, endNo, hasFilterRecord);
            const bool unique = scanNo >= 0 && IsUniqueEquality(*conditions.Items[static_cast<size_t>(scanNo)]);
            kept->Choice = {true, kept->ShapeChanges(), indexID, GoForward, hasFilterRecord, scanNo, endNo, others,
                            unique};
            choice.Known = scanNo >= 0;
            choice.OthersNeedCheck = others;
        }
    }
    // A key search's lone condition, not drawn from an expression, leaves
    // nothing to set aside, take out of expressions or give back.
    const bool plain = inRoom;
    assert((!plain || OfIndexItemsAlone(conditions)) && "the room holds a condition drawn from an expression");
    std::optional<TVOZSetAsideUnused> aside;
    if (!plain) {
        if (kept)
            aside.emplace(conditions, scanNo, endNo);
        else
            conditions.RemoveUnusedConditionsCreatedFromExpressions(scanNo, endNo);
    }
    // No one range serves the view: an IN list or an OR of ranges may, as
    // a union walked once into the bitmap. Only the view itself is put in
    // a bitmap: not a locate's or a key search's conditions, nor the step
    // of a distinct view.
    if (scanNo == -1 && RecordBitmap && !SearchExpression && !KeyCondition && !Cursor->IsDistinctApplied() &&
        FillRecordBitmapByRangeUnion(sessionID, conditions, hasFilterRecord ? Cursor : nullptr, indexID,
                                     *RecordBitmap)) {
        if (ForceFillWholeBitmap) return false;
        return FindRecordByBitmapScan(sessionID, Restart, GoForward, Cursor->CurrentRecordID, ResultRecordID,
                                      *RecordBitmap, indexID);
    }
    // A first step on an equality over every column of a unique index finds
    // one record at most: nothing after it is kept ahead, so the index
    // takes the entry it finds without looking for the range's end.
    const bool oneAtMost =
        kept && Restart && !ForceFillWholeBitmap && scanNo >= 0 &&
        (kept->Choice.HoldsFor(kept->ShapeChanges(), indexID, GoForward, hasFilterRecord)
             ? kept->Choice.UniqueEquality && !ConditionKeyHoldsNull(*conditions.Items[static_cast<size_t>(scanNo)])
             : MatchesOneRecordAtMost(*conditions.Items[static_cast<size_t>(scanNo)]));
    assert(oneAtMost == (kept && Restart && !ForceFillWholeBitmap && scanNo >= 0 &&
                         MatchesOneRecordAtMost(*conditions.Items[static_cast<size_t>(scanNo)])) &&
           "one record at most by a kept choice, not by the condition asked afresh");
    // A scan in record order or on its condition's index reads a record
    // only to test what else the view asks: when nothing else asks, the
    // chosen conditions need not leave their expressions for the scan.
    const bool scanOnOwnOrder =
        scanNo >= 0 && (indexID == -1 || conditions.Items[static_cast<size_t>(scanNo)]->IndexID == indexID);
    // The choice has asked already, mostly: its estimate, or the rules
    // when they chose for the kept conditions.
    const bool nothingElse =
        !plain && scanOnOwnOrder &&
        !(choice.Known ? choice.OthersNeedCheck : OthersNeedCheck(conditions, scanNo, endNo, hasFilterRecord));
    assert((!choice.Known || choice.OthersNeedCheck == OthersNeedCheck(conditions, scanNo, endNo, hasFilterRecord)) &&
           "the answer the choice gave of what a scan tests is the one asked afresh");
    bool found;
    {
        // Gives back only what an extract took.
        TVOZReturnExtracted giveBack(conditions, scanNo, endNo);
#ifndef NDEBUG
        if (nothingElse) {
            // A debug build takes them out and asks again.
            TVOZReturnExtracted checked(conditions, scanNo, endNo);
            conditions.ExtractChosenConditionsFromExpressions(scanNo, endNo);
            assert(!NeedToCheckOtherConditions(conditions, scanNo, endNo, hasFilterRecord) &&
                   "a scan told it tests nothing would test a record");
        }
#endif
        if (!plain && !nothingElse) conditions.ExtractChosenConditionsFromExpressions(scanNo, endNo);
        TVOZRecordScan scan(sessionID, conditions, scanNo, endNo, indexID, Cursor->CurrentRecordID, Restart, GoForward);
        scan.FilterCursor = hasFilterRecord ? Cursor : nullptr;
        scan.RecordBitmap = RecordBitmap;
        scan.ForceFillWholeBitmap = ForceFillWholeBitmap;
        scan.PositionCache = Cursor->IndexPositionCache();
        scan.NothingElseChecked = nothingElse;
        if (viewStep && scan.PositionCache && !oneAtMost) {
            scan.EntriesAhead = &scan.PositionCache->EntriesAhead;
            scan.ViewKey = &kept->ViewKey();
        }
        // A first step that takes an equality's first entry alone needs no
        // range to walk: in record order on a unique one-column index (the
        // index's one entry), or a key search on the cursor's index.
        bool equalEntry = false;
        if (Restart && endNo == -1 && scanNo >= 0 && scan.PositionCache && !ForceFillWholeBitmap && !hasFilterRecord) {
            const TVOZScanSearchCondition& chosen = *conditions.Items[static_cast<size_t>(scanNo)];
            equalEntry = indexID == -1 ? oneAtMost && nothingElse && chosen.KeyFieldCount == 1
                                       : plain && !RecordBitmap && chosen.IndexID == indexID &&
                                             chosen.Condition == scEqual && !chosen.PartialCompare;
        }
        found = equalEntry ? FindRecordByEqualEntry(scan, ResultRecordID) : FindRecordByScan(scan, ResultRecordID);
    }
    if (kept) {
        if (found && oneAtMost)
            kept->OnlyMatch = {true, ResultRecordID, FRecordManager->ChangeStamp()};
        else if (Restart)
            kept->OnlyMatch = {};
    }
    if (RecordBitmap && ForceFillWholeBitmap) RecordBitmap->SetActive(true);
    if (Restart && RecordBitmap && RecordBitmap->Active() && Cursor->IsDistinctApplied() && indexID != -1)
        FIndexManager->OpenIndex(indexID)->ApplyDistinctToRecordBitmap(sessionID, RecordBitmap,
                                                                       Cursor->DistinctFieldCount());
    return found;
}

bool TVOZTableData::MatchesOneRecordAtMost(const TVOZScanSearchCondition& Condition) {
    return IsUniqueEquality(Condition) && !ConditionKeyHoldsNull(Condition);
}

bool TVOZTableData::IsUniqueEquality(const TVOZScanSearchCondition& Condition) {
    if (Engine() != TVOZTableEngine::Disk || Condition.Expression || Condition.Condition != scEqual ||
        Condition.PartialCompare || !Condition.KeyRecordBuffer || Condition.IndexID == -1)
        return false;
    TVOZIndex* index = FIndexManager->OpenIndex(Condition.IndexID);
    const TVOZIndexDef* def = index ? index->IndexDef() : nullptr;
    if (!def || !(def->Unique() || def->Primary()) || Condition.KeyFieldCount != def->GetColumnCount()) return false;
    return std::as_const(*index).AsBTree() != nullptr;
}

bool TVOZTableData::ConditionKeyHoldsNull(const TVOZScanSearchCondition& Condition) {
    TVOZIndex* index = FIndexManager->OpenIndex(Condition.IndexID);
    const auto* btree = index ? std::as_const(*index).AsBTree() : nullptr;
    return !btree || btree->KeyHoldsNull(Condition.KeyRecordBuffer, Condition.KeyFieldCount);
}

bool TVOZTableData::FindRecordByScan(const TVOZRecordScan& Scan, TVOZPageItemID& ResultRecordID) {
    if (Scan.ScanConditionNo == -1) return FindRecordByScanWithoutCondition(Scan, ResultRecordID);
    if (Scan.ScanConditionNo < 0 || Scan.ScanConditionNo >= Scan.Conditions->Count())
        throw EVOZException::Fmt(err::E10382, Scan.ScanConditionNo, Scan.Conditions->Count());
    if (Scan.CurrentIndexID == -1) return FindRecordByScanWithConditionAndWihtoutCurrentIndex(Scan, ResultRecordID);
    if (Scan.Conditions->Items[static_cast<size_t>(Scan.ScanConditionNo)]->IndexID == Scan.CurrentIndexID)
        return FindRecordByScanWithConditionAndConditionIndex(Scan, ResultRecordID);
    return FindRecordByScanWithConditionAndNonConditionIndex(Scan, ResultRecordID);
}

bool TVOZTableData::IsRecordMatchCondition(const TVOZScanSearchCondition& Condition, const uint8_t* RecordBuffer) {
    if (Condition.Condition == scNone || !Condition.KeyRecordBuffer) return false;
    TVOZIndex* index = FIndexManager->OpenIndex(Condition.IndexID);
    if (!index) throw EVOZException(err::E20273);
    if (Condition.ThreeValuedLogic) {
        const auto* btree = std::as_const(*index).AsBTree();
        if (btree && (btree->KeyHoldsNull(RecordBuffer, Condition.KeyFieldCount) ||
                      btree->KeyHoldsNull(Condition.KeyRecordBuffer, Condition.KeyFieldCount)))
            return false;
    }
    const int32_t cmp =
        index->CompareRecordBuffersByIndex(RecordBuffer, Condition.KeyRecordBuffer, Condition.KeyFieldCount);
    switch (Condition.Condition) {
        case scEqual: return cmp == 0;
        case scLower: return cmp < 0;
        case scGreater: return cmp > 0;
        case scLowerEqual: return cmp <= 0;
        case scGreaterEqual: return cmp >= 0;
        default: return false;
    }
}

bool TVOZTableData::IsRecordMatchConditions(const TVOZScanSearchConditionArray& Conditions,
                                            int32_t ExcludedConditionNo, int32_t ExcludedConditionNo2,
                                            TVOZCursor* FilterCursor, const uint8_t* RecordBuffer,
                                            const TVOZPageItemID& RecordID) {
    for (int32_t i = 0; i < Conditions.Count(); ++i) {
        if (i == ExcludedConditionNo || i == ExcludedConditionNo2) continue;
        const TVOZScanSearchCondition* item = Conditions.Items[static_cast<size_t>(i)].get();
        if (!item) continue;
        if (item->Expression) {
            if (!item->Expression->IsEmpty() && !item->Expression->GetResult()) return false;
        } else if (!IsRecordMatchCondition(*item, RecordBuffer)) {
            return false;
        }
    }
    if (!FilterCursor || !FilterCursor->FilterRecord) return true;
    // The component's filter sees a copy with the record's id in its
    // bookmark, never the table's buffer.
    const int32_t size = FilterCursor->RecordBufferSize();
    TVOZEngineBuffer copy(FilterCursor->AllocateRecordBuffer());
    std::memcpy(copy.get(), RecordBuffer, static_cast<size_t>(std::min(size, FRecordManager->RecordBufferSize())));
    if (FilterCursor->BookmarkOffset() >= 0 &&
        FilterCursor->BookmarkOffset() + TVOZPageItemID::StoredSize <= size)
        RecordID.SaveTo(copy.get() + FilterCursor->BookmarkOffset());
    bool accepted;
    try {
        accepted = FilterCursor->FilterRecord(copy.get(), FilterCursor->Dataset);
    } catch (...) {
        ClearBlobsCacheInRecordBuffer(copy.get());
        throw;
    }
    ClearBlobsCacheInRecordBuffer(copy.get());
    return accepted;
}

bool TVOZTableData::FindRecordByScanWithoutCondition(const TVOZRecordScan& Scan, TVOZPageItemID& ResultRecordID) {
    if (Scan.RecordBitmap && Scan.ForceFillWholeBitmap && Scan.Conditions->Count() == 0 && !Scan.FilterCursor &&
        Scan.CurrentIndexID == -1 && ShowAllRecordsInBitmap(Scan.SessionID, *Scan.RecordBitmap))
        return false;
    TVOZEngineBuffer buffer = GetEngineBuffer(FRecordManager->RecordBufferSize());
    for (const auto& item : Scan.Conditions->Items)
        if (item && item->Expression) item->Expression->AssignCursorBuffer(buffer.get(), false);

    TVOZIndexPositionCache cache;
    TVOZNavigationInfo info;
    info.IndexID = Scan.CurrentIndexID;
    info.RecordID = Scan.CurrentRecordID;
    info.RecordBuffer = buffer.get();
    info.FirstPosition = Scan.Restart && Scan.GoForward;
    info.LastPosition = Scan.Restart && !Scan.GoForward;
    if (!Scan.Restart && Scan.CurrentIndexID != -1) {
        // The step in index order starts from the current record's key.
        info.GetRecordMode = grmCurrent;
        FRecordManager->GetRecordBuffer(Scan.SessionID, info);
        if (info.GetRecordResult != grrOK) return false;
    }
    info.GetRecordMode = Scan.GoForward ? grmNext : grmPrior;
    for (;;) {
        InternalGetRecordBuffer(Scan.SessionID, info, FRecordManager->ChangeStamp(), &cache);
        if (info.GetRecordResult != grrOK) return false;
        if (!IsRecordMatchConditions(*Scan.Conditions, -1, -1, Scan.FilterCursor, buffer.get(), info.RecordID))
            continue;
        if (Scan.RecordBitmap) {
            if (Scan.RecordBitmap->IndexBased() && cache.IndexID == Scan.CurrentIndexID)
                Scan.RecordBitmap->ShowRecord(Scan.CurrentIndexID, cache.Position);
            else
                Scan.RecordBitmap->ShowRecord(info.RecordID);
        }
        if (!Scan.ForceFillWholeBitmap) {
            ResultRecordID = info.RecordID;
            return true;
        }
    }
}

bool TVOZTableData::FindRecordByBitmapScan(int32_t SessionID, bool Restart, bool GoForward,
                                           const TVOZPageItemID& CurrentRecordID, TVOZPageItemID& ResultRecordID,
                                           TVOZRecordBitmap& RecordBitmap, int32_t IndexID) {
    if (!RecordBitmap.IndexBased()) return RecordBitmap.FindRecord(Restart, GoForward, ResultRecordID, CurrentRecordID);
    TVOZKeyPath current, found;
    if (!Restart && !GetIndexPositionByRecordID(SessionID, IndexID, CurrentRecordID, current)) return false;
    if (!RecordBitmap.FindRecord(Restart, GoForward, IndexID, found, current)) return false;
    GetRecordIDByIndexPosition(SessionID, IndexID, found, ResultRecordID);
    return true;
}

}  // namespace voz
