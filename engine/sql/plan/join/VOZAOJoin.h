// The join operator: two inputs combined into one relation (cross product,
// inner join, left, right and full outer join, NATURAL join, joins on key
// field lists drawn from USING, ON or WHERE), with an optional residual
// condition tested per candidate pair.
//
// It is a merge join over ordered inputs: the constructor asks each input
// to order itself by its key fields, and the stepping walks both inputs
// together, rewinding the probe input to a remembered position (a bookmark
// of its result table) for each new row of the driving input. No row is
// kept in memory. Without key fields the same stepping is a nested loop.
//
// An inner join on whole-number keys may instead hold its rows in memory
// (TVOZAOJoinInMemory): the driving input's rows by their keys in a
// hash table, the probe input read once in its table's own order instead
// of in its key index's order (which fetches each row from a random page).
// The pairs come in the merge's order all the same: by the driving
// input's order of keys, each driving row with the probe rows of its keys
// in the order the probe's index lists equal keys (by record id). The
// columns read here (shown, filtered on or computed with) are copied into
// memory during the pass, so no row is read twice; the output row's
// values are then served from there (FHeldValues). An input that is a
// base table's leaf is read straight from its cursor's records, a batch
// at a time (the data set's ScanRecords): no row of the data set, no
// value box per column. It is taken for an inner join (not NATURAL) whose
// key pairs all compare two whole-number columns (equal exactly when
// their numbers are), whose probe input is ordered by an index of exactly
// the key columns (so equal keys are listed by record id) or is a leaf
// with no index of more columns for them, and has no DISTINCT of its own,
// when no column read is a BLOB or CLOB, no TOP window is set (the merge
// stops at the window's end), and the values held stay within
// HeldValuesLimit(). A pass that meets a key of another kind, driving keys
// out of order or the limit drops what it read, and the merge runs.
//
// Where the memory way may be taken, the leaves are ordered by their keys
// only once the driving input is chosen (the smaller one): the driving
// one then, the probe only when the merge runs, so that no index is made
// for a probe that is read in its table's order.
//
// The output is the left input's field links followed by the right
// input's; FLeftAONull / FRightAONull tell which side reads as NULL in the
// current row of an outer join. Like every inner operator it streams its
// rows only while its own Execute materialises them; after that both
// inputs are freed and the join reads from its result table.
//
// Files: VOZAOJoin.cpp (building, key resolution, comparison, execution),
// VOZAOJoinSteps.cpp (the stepping of each join type),
// VOZAOJoinInMemory.* (the inner join held in memory, TVOZAOJoinInMemory).
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/sql/plan/VOZAO.h"
#include "engine/sql/plan/join/VOZAOJoinInMemory.h"
#include "platform/db/DBTypes.h"

namespace voz {

class TVOZAOJoin : public TVOZAO {
public:
    // Takes both children and JoinCondition (any of them freed when the
    // constructor fails); FieldList1 and FieldList2 (items: a field name
    // with an optional table qualifier) stay the caller's.
    TVOZAOJoin(std::unique_ptr<TVOZAO> LeftChild, std::unique_ptr<TVOZAO> RightChild, TVOZJoinType JoinType,
               bool IsNatural, const TVOZFields* FieldList1, const TVOZFields* FieldList2,
               std::unique_ptr<TVOZSQLExpression> JoinCondition);
    ~TVOZAOJoin() override;

    void InternalFirst() override;
    void InternalNext() override;
    bool InternalGetEof() override;
    int64_t InternalGetRecordCount() override;
    void Execute(bool IsRootAO, TVOZAO* ParentQueryAO, TVOZCursor* ParentCursor) override;
    // The base rule, except that a NATURAL join's common column, named
    // without "*", is one column: the right input's copy is not reported
    // beside the left one.
    int32_t FieldExists(const std::string& FieldName, const std::string& TableName, bool Unhide,
                        TVOZIntegerArray* FieldNumbers, bool UnhideChildrenOnly, bool ScanOnlyVisibleFields) override;
    bool IsOuterJoin() const override { return FOuterJoin; }

    TVOZJoinType JoinType() const { return FJoinType; }
    bool IsNatural() const { return FIsNatural; }
    // The key pairs as this join's link numbers (left input, right input).
    const TVOZIntegerArray& Fields1() const { return FFields1; }
    const TVOZIntegerArray& Fields2() const { return FFields2; }
    // Whether links A and B are the two columns of one key pair of a
    // NATURAL join (they then hold one value and name one column).
    bool IsNaturalKeyPair(int32_t A, int32_t B) const;
    // Whether the last run held its rows in memory.
    bool JoinedInMemory() const { return FInMemory; }
    // The most values (a row without a shown column counting one) a join
    // holds in memory, both inputs together; 0 never holds any. Shared by
    // every join of the process (tests lower it).
    static int64_t HeldValuesLimit();
    static void SetHeldValuesLimit(int64_t Value);
    // How many runs of joins held their rows in memory in this process,
    // and how many inputs of theirs were read straight from their table's
    // records.
    static int64_t RunsInMemory();
    static int64_t InputsReadFromRecords();

protected:
    // The smaller input goes left for inner and full outer joins.
    void AfterChildrenExecuted() override;
    bool PushDistinctToChildren() const override { return FFilterExpr == nullptr; }
    // The pairs held in memory, written by TVOZAOJoinInMemory::WritePairs.
    bool WriteRemainingRows(TVOZResultRowWriter& Writer, TVOZResultRecordSink& Sink) override;
    void BeforeChildrenFreed() override;

private:
    void ResolveKeyFields(const TVOZFields* FieldList1, const TVOZFields* FieldList2);
    void MatchNaturalColumns();
    void OrderInputsByKeys();
    // The names of Input's key columns joined by ";" (the order its keys
    // ask of it).
    std::string KeyNamesOf(const TVOZAO* Input) const;
    // Orders Input by its keys now if it was left unordered.
    void OrderByKeysNow(TVOZAO* Input);
    // Once the driving input is chosen: orders it, and the probe only
    // where its order would not be an index of exactly its keys.
    void OrderInputsLeftUnordered();
    // A root join hides the key columns its result need not carry.
    void HideKeysNobodyReads();

    // Compares the key pairs of the current rows into FCompareResult (the
    // three-valued form: NULL keys never match).
    void CompareRecords();
    bool JoinConditionHolds();
    db::TBookmark BookmarkOf(TVOZAO* Input) const;
    void GotoBookmark(TVOZAO* Input, const db::TBookmark& Bookmark);

    // Stepping (VOZAOJoinSteps.cpp).
    void StepCross();
    // AsType: the join type whose driving and probe rule applies.
    void StepDriving(TVOZJoinType AsType);
    bool ProbePassed(TVOZJoinType AsType);
    // The driving input's link of key pair K.
    int32_t DrivingKeyLink(TVOZJoinType AsType, int32_t K) const;
    // Copies the keys of the current driving row into FDrivingKeys; false
    // when there are none to keep (no key pairs, no row, a NULL key).
    bool KeepDrivingKeys(TVOZJoinType AsType);
    // Whether the keys of the current driving row are greater than the
    // kept ones (the inputs are ordered by their keys).
    bool DrivingKeysGreater(TVOZJoinType AsType);
    // A full outer join with a residual condition: the left outer join,
    // then the right rows that no left row matched.
    void StepFullOuterWithCondition();
    void StepFullOuter();
    void AdvanceLowerInput(bool& LeftMoved, bool& RightMoved);
    bool RowsLinked();
    bool ContinueEqualGroup(bool LeftMoved);
    bool AtEnd();

    // The inner join held in memory (VOZAOJoinInMemory.h) reads the
    // inputs, keys and links, and shows its pairs here.
    friend class TVOZAOJoinInMemory;

    bool FInMemory = false;
    // The leaves whose order by their keys is still to be given (none
    // once the stepping starts).
    std::vector<TVOZAO*> FUnorderedInputs;
    // HideKeysNobodyReads hid the key columns the result does not show.
    bool FKeysHiddenForResult = false;
    bool FDekart = false;
    bool FOuterJoin = false;
    bool FInnerJoin = false;
    bool FIsNatural = false;
    TVOZJoinType FJoinType = ajtInner;
    TVOZIntegerArray FFields1;
    TVOZIntegerArray FFields2;
    std::unique_ptr<TVOZSQLExpression> FJoinCondition;
    TVOZCompareResult FCompareResult = cmprEqual;
    bool FEqualStarted = false;
    bool FFirstTimeCalled = true;
    bool FEof = false;
    db::TBookmark FRightBeginBookmark;
    db::TBookmark FRightEndBookmark;
    bool FBothNullsStarted = false;
    int32_t FLinkCount = 0;
    bool FFieldsLink = false;
    // The probe start of the current driving row was taken: at its first
    // row with equal keys, whether or not the residual condition held
    // there, so that the next driving row with the same keys sees every
    // row of the group again.
    bool FGroupStartTaken = false;
    // Full outer join with a residual condition: the right input's rows
    // that matched (bookmarks), and whether the left pass is over.
    // Bookmarks of one cursor are of one size: ordered by their bytes.
    struct TBookmarkOrder {
        bool operator()(const db::TBookmark& A, const db::TBookmark& B) const {
            if (A.size() != B.size()) return A.size() < B.size();
            return !A.empty() && std::memcmp(A.data(), B.data(), A.size()) < 0;
        }
    };
    std::set<db::TBookmark, TBookmarkOrder> FMatchedRight;
    bool FRightPass = false;
    TVOZVariant FLeftKey;
    TVOZVariant FRightKey;
    // The keys of the driving row before the current one, and one key of
    // the current row as read for the comparison.
    std::vector<std::unique_ptr<TVOZVariant>> FDrivingKeys;
    TVOZVariant FDrivingKey;
    TVOZAOJoinInMemory FHeld{*this};
};

}  // namespace voz
