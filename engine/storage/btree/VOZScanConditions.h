// Index scan conditions of one record search, and the cached B-tree
// position of a cursor's current record.
//
// A record search collects, in one array, the cursor's filter expressions
// (expression items) and the index conditions it was given, then asks each
// expression for conditions drawn from its conjuncts. It keeps the one or
// two conditions it scans by, drops the other drawn ones, takes the nodes of
// the kept ones out of their expressions for the scan (the index range
// already guarantees them) and gives them back afterwards, also when the
// scan fails. The conditions borrow the expressions and nodes: the
// expressions must outlive the array.
//
// These classes sit with the B-trees rather than with the engine's small
// types because they hold a key path and talk to the expression interface,
// both of which belong to the storage engine.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/foundation/VOZTypes.h"
#include "engine/storage/VOZBTreePage.h"
#include "engine/storage/VOZExpressionIntf.h"
#include "engine/storage/btree/VOZIndexReadAhead.h"

namespace voz {

class TVOZIndexDef;
class TVOZIndexDefs;

// One index scan condition, or one filter expression (an expression item).
class TVOZScanSearchCondition {
public:
    // ExternalKeyRecordBuffer: the key buffer the creator will put in
    // KeyRecordBuffer stays the creator's and is never freed here.
    explicit TVOZScanSearchCondition(bool ExternalKeyRecordBuffer = false);
    ~TVOZScanSearchCondition();
    TVOZScanSearchCondition(const TVOZScanSearchCondition&) = delete;
    TVOZScanSearchCondition& operator=(const TVOZScanSearchCondition&) = delete;

    // Frees an owned key buffer (engine memory manager); an external one is
    // only left alone.
    void ClearKeyRecordBuffer();
    // Replaces the key buffer by an owned, zero-filled one of Size bytes.
    uint8_t* AllocKeyRecordBuffer(int32_t Size);
    // Copies everything; the copy always owns a copy of the source's key
    // buffer (or has none), and borrows the same expressions and nodes.
    void Assign(const TVOZScanSearchCondition& Source);

    bool ExternalKeyRecordBuffer() const { return FExternalKeyRecordBuffer; }

    TVOZExpression* Expression = nullptr;  // set on an expression item only
    TVOZSearchCondition Condition = scNone;
    uint8_t* KeyRecordBuffer = nullptr;
    int32_t KeyRecordBufferSize = 0;
    int32_t KeyFieldCount = 0;  // leading index columns the key fills
    int32_t IndexID = -1;       // object id of the index; -1 for none
    bool CreatedFromExpression = false;
    // Entry j of the first list is the expression that held node j of the
    // second: one pair per key column taken from a filter.
    std::vector<TVOZExpression*> ParentExpressions;
    std::vector<TVOZExpressionNode*> ParentExpressionNodes;
    bool PartialCompare = false;
    // Drawn from a comparison under three-valued logic (a number constant,
    // or a column against a column): a NULL in a compared key column of the
    // record or of the condition's key never satisfies it. Without it the
    // key order decides, and NULL sorts lowest (Locate, record-match tests,
    // string and date constants, key ranges).
    bool ThreeValuedLogic = false;

private:
    bool FExternalKeyRecordBuffer = false;
};

class TVOZScanSearchConditionArray {
public:
    TVOZScanSearchConditionArray() = default;
    TVOZScanSearchConditionArray(const TVOZScanSearchConditionArray&) = delete;
    TVOZScanSearchConditionArray& operator=(const TVOZScanSearchConditionArray&) = delete;

    int32_t Count() const { return static_cast<int32_t>(Items.size()); }

    // A new expression item (no key, scNone, IndexID -1).
    TVOZScanSearchCondition* AddExpression(TVOZExpression* Expression);
    // Appends a copy (Assign) of a condition that has an expression or an
    // index; 10388 otherwise. The caller keeps its own object.
    TVOZScanSearchCondition* AddCondition(const TVOZScanSearchCondition& ScanSearchCondition);
    // Appends the condition itself, with its key buffer (owned or lent as
    // it was made): a condition made only to be added is not copied. The
    // same rule and error as the copying form.
    TVOZScanSearchCondition* AddCondition(std::unique_ptr<TVOZScanSearchCondition> ScanSearchCondition);
    // Frees the condition and closes the gap: 10413 for a number outside
    // 0 .. Count - 1, 10414 for an empty slot.
    void Delete(int32_t ItemNo);

    // The steps of one scan, in this order: create, (the search chooses),
    // remove the unused, extract, scan, return.
    void CreateIndexScanConditionsFromExpressions(const TVOZIndexDefs& IndexDefs, int32_t SessionID);
    void TryToExtendMultiFieldIndexCondition(int32_t ConditionNo, const TVOZIndexDef* IndexDef,
                                             const std::vector<TVOZExpression*>& Expressions);
    // Deletes the conditions drawn from expressions except the chosen ones
    // (-1 for none) and renumbers the chosen numbers to match.
    void RemoveUnusedConditionsCreatedFromExpressions(int32_t& ScanConditionNo, int32_t& ScanEndConditionNo);
    void ExtractChosenConditionsFromExpressions(int32_t ScanConditionNo, int32_t ScanEndConditionNo);
    // Gives back what the extract step took; only once per extract.
    void ReturnExtractedConditionsToExpressions(int32_t ScanConditionNo, int32_t ScanEndConditionNo);

    // The conditions, owned; a slot may be empty only if a caller emptied it.
    std::vector<std::unique_ptr<TVOZScanSearchCondition>> Items;

private:
    bool FExtracted = false;
};

// Whether two condition arrays ask the same of a record: item by item the
// same expression, operator, index, key columns, key bytes and NULL rule.
bool SameScanConditions(const TVOZScanSearchConditionArray& A, const TVOZScanSearchConditionArray& B);

// The conditions a cursor's view asks of every step, made and merged once
// and taken again by the steps that follow: without it each step would
// build, merge and free the same conditions again, which costs more than
// reading the record. A view of ranges, of an SQL filter or of both is
// kept (not a component's filter expression, nor DISTINCT, whose condition
// is the current record's). Key holds everything the conditions are made
// from (the table's definitions stamp, the session, the index, both range
// keys with their bytes, key columns and ends, the cursor's count of
// filter settings and what the filter says of its conjuncts, their values
// included); whoever takes the conditions builds the key of the step and
// uses them only when it is the kept one, and a debug build makes them
// afresh at every take and asserts that they agree.
// The key comes in two parts: Values, the bytes of the filter's constants
// and the count of filter settings, and Key, all the rest. Conditions whose making no value can change
// (Refillable: each drawn from one comparison on a one-column index, none
// merged, none that a merge could join for other values) are taken again
// when only Values differ, their keys written anew from the filter (a
// prepared query run again with other parameters).
struct TVOZPreparedRangeConditions {
    bool Valid = false;
    bool Refillable = false;
    const std::vector<uint8_t>& Key() const { return FKey; }
    const std::vector<uint8_t>& Values() const { return FValues; }
    // Where a step builds its key, kept so that a step allocates nothing.
    std::vector<uint8_t> StepKey;
    std::vector<uint8_t> StepValues;
    // The step's key becomes the kept one, whole or its values alone.
    void TakeStepKey() {
        FKey.swap(StepKey);
        FValues.swap(StepValues);
        ++FKeyChanges;
        ++FShapeChanges;
    }
    void TakeStepValues() {
        FValues.swap(StepValues);
        ++FKeyChanges;
    }
    // Key and Values together: what the entries a step reads ahead are
    // kept under (see TVOZIndexReadAhead). Joined when a step asks for it,
    // under the count of changes to Key and Values it was joined at: a view
    // of a filter reads no entries ahead, and its refilled runs never ask.
    const std::vector<uint8_t>& ViewKey() {
        if (FViewKeyAt != FKeyChanges) {
            FViewKey.assign(FKey.begin(), FKey.end());
            FViewKey.insert(FViewKey.end(), FValues.begin(), FValues.end());
            FViewKeyAt = FKeyChanges;
        }
        assert(FViewKey.size() == FKey.size() + FValues.size() &&
               std::equal(FKey.begin(), FKey.end(), FViewKey.begin()) &&
               std::equal(FValues.begin(), FValues.end(), FViewKey.begin() + static_cast<std::ptrdiff_t>(FKey.size())) &&
               "a joined view key is not the kept key and values");
        return FViewKey;
    }
    // The merged conditions, and whether they can hold together at all.
    TVOZScanSearchConditionArray Conditions;
    bool Incompatible = false;
    // The record a search from the start found by an equality on every
    // column of a unique index (a key without NULL), and the table's change
    // stamp then: while the conditions, their values and the stamp stand,
    // no other record can match, so a step from that record ends the view
    // without a search. Forgotten whenever the values change.
    struct TOnlyMatch {
        bool Known = false;
        TVOZPageItemID RecordID;
        int32_t TableState = -1;
        bool IsFor(const TVOZPageItemID& aRecordID, int32_t aTableState) const {
            return Known && RecordID == aRecordID && TableState == aTableState;
        }
    };
    TOnlyMatch OnlyMatch;
    // The scan the fixed rules of the choice took for these conditions
    // (rules that ask their shape, never their values: a choice made by an
    // estimate is not kept), whether it leaves anything to check of a
    // record, and whether its condition is an equality on every column of
    // a unique index but for a NULL in its value (MatchesOneRecordAtMost
    // asks that of every value). Kept under the count of shape changes
    // (every key taken whole, and Clear; not a refill of values) and the
    // cursor's order, direction and record filter it was made for; debug
    // builds choose afresh at every take and compare.
    struct TKeptChoice {
        bool Known = false;
        uint64_t ShapeAt = 0;
        int32_t IndexID = -1;
        bool GoForward = false;
        bool HasFilterRecord = false;
        int32_t ScanNo = -1;
        int32_t EndNo = -1;
        bool OthersNeedCheck = true;
        bool UniqueEquality = false;
        bool HoldsFor(uint64_t aShapeAt, int32_t aIndexID, bool aGoForward, bool aHasFilterRecord) const {
            return Known && ShapeAt == aShapeAt && IndexID == aIndexID && GoForward == aGoForward &&
                   HasFilterRecord == aHasFilterRecord;
        }
    };
    TKeptChoice Choice;
    // What the estimate last asked of a candidate range StartNo..EndNo of
    // these conditions: whether its scan must read records to test what
    // else is asked (OthersNeedCheck), an answer of their shape and the
    // record filter alone, kept under the count of shape changes; debug
    // builds ask afresh at every take.
    struct TKeptReads {
        bool Known = false;
        uint64_t ShapeAt = 0;
        bool HasFilterRecord = false;
        int32_t StartNo = -1;
        int32_t EndNo = -1;
        bool Reads = true;
        bool HoldsFor(uint64_t aShapeAt, bool aHasFilterRecord, int32_t aStartNo, int32_t aEndNo) const {
            return Known && ShapeAt == aShapeAt && HasFilterRecord == aHasFilterRecord && StartNo == aStartNo &&
                   EndNo == aEndNo;
        }
    };
    TKeptReads ReadsRecords;
    // Moves whenever the conditions may take another shape.
    uint64_t ShapeChanges() const { return FShapeChanges; }

    void Clear() {
        OnlyMatch = {};
        Choice = {};
        ReadsRecords = {};
        ++FShapeChanges;
        Valid = false;
        Refillable = false;
        FKey.clear();
        FValues.clear();
        ++FKeyChanges;
        Conditions.Items.clear();
        Incompatible = false;
    }

private:
    std::vector<uint8_t> FKey, FValues, FViewKey;
    uint64_t FKeyChanges = 0, FViewKeyAt = 0;
    uint64_t FShapeChanges = 0;
};

// The B-tree path of a cursor's current record in one index, valid while
// the index, the record and the table's change stamp (the record manager's
// ChangeStamp, which a roll-back moves on too) are unchanged.
class TVOZIndexPositionCache {
public:
    TVOZIndexPositionCache() = default;
    TVOZIndexPositionCache(const TVOZIndexPositionCache&) = delete;
    TVOZIndexPositionCache& operator=(const TVOZIndexPositionCache&) = delete;

    bool IsValidFor(int32_t aIndexID, const TVOZPageItemID& aRecordID, int32_t aTableState) const {
        return IndexID != -1 && IndexID == aIndexID && RecordID == aRecordID && TableState == aTableState;
    }
    void Clear() {
        Position.Clear();
        IndexID = -1;
        RecordID = TVOZPageItemID{};
        TableState = -1;
        ClearRange();
        EntriesAhead.Clear();
    }
    void ClearRange() {
        RangeKey.clear();
        RangeStart.Known = false;
        RangeEnd.Known = false;
    }

    TVOZKeyPath Position;
    int32_t IndexID = -1;
    TVOZPageItemID RecordID;
    int32_t TableState = -1;

    // The ends of the range the cursor's last scan walked, so that a scan
    // going on from record to record does not descend to them at every
    // step: RangeKey is everything the ends were found for (the index and
    // its root, the table's state, the direction, both conditions with
    // their key bytes; empty: nothing), each end is kept once found.
    struct TRangeBound {
        bool Known = false;
        bool Found = false;
        TVOZKeyPath Position;
    };
    std::vector<uint8_t> RangeKey;
    // Where a scan builds its range key, kept so that a step allocates
    // nothing.
    std::vector<uint8_t> StepRangeKey;
    TRangeBound RangeStart, RangeEnd;

    // The cursor's range conditions, made once for the steps of its view.
    TVOZPreparedRangeConditions RangeConditions;
    // The entries of the range that follow the record on its leaf, for the
    // next steps of the view.
    TVOZIndexReadAhead EntriesAhead;
};

}  // namespace voz
