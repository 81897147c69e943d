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
// The output is the left input's field links followed by the right
// input's; FLeftAONull / FRightAONull tell which side reads as NULL in the
// current row of an outer join. Like every inner operator it streams its
// rows only while its own Execute materialises them; after that both
// inputs are freed and the join reads from its result table.
//
// Files: VOZAOJoin.cpp (building, key resolution, comparison, execution),
// VOZAOJoinSteps.cpp (the stepping of each join type).
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "engine/sql/plan/VOZAO.h"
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

protected:
    // The smaller input goes left for inner and full outer joins.
    void AfterChildrenExecuted() override;
    bool PushDistinctToChildren() const override { return FFilterExpr == nullptr; }

private:
    void ResolveKeyFields(const TVOZFields* FieldList1, const TVOZFields* FieldList2);
    void MatchNaturalColumns();
    void OrderInputsByKeys();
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
    std::set<db::TBookmark> FMatchedRight;
    bool FRightPass = false;
    TVOZVariant FLeftKey;
    TVOZVariant FRightKey;
    // The keys of the driving row before the current one, and one key of
    // the current row as read for the comparison.
    std::vector<std::unique_ptr<TVOZVariant>> FDrivingKeys;
    TVOZVariant FDrivingKey;
};

}  // namespace voz
