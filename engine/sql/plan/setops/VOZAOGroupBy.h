// GROUP BY, aggregates and HAVING. A group is the set of rows with equal
// grouping values (two NULLs are equal, so NULL keys form one group); the
// groups come out in the order of their grouping values, NULL first, as
// an index on the grouping columns lists them. A group's output row is
// read with the input standing on one of the group's rows, while the
// aggregates of the select list and of the HAVING condition (the filter
// the planner placed here) hold the group's values.
//
// Two ways of running, one answer:
//
// - In memory: grouping by whole-number columns of a base table, the
//   table is read once in its own order (no index, no row fetched from a
//   random page), each row's group found by its grouping values in a hash
//   table, and every group keeps its own aggregate states (swapped into the
//   aggregate nodes for its rows) and a bookmark of its first row. At the
//   end the groups are sorted by their values (NULL first, then by number)
//   and each output row is read from its group's bookmark. A group's rows
//   meet the aggregates in the table's order, which is the order in which
//   an index lists rows of equal values, so sums of fractions and sums
//   whose values change kind come out the same as on the ordered pass.
//   Where the table is read through a WHERE filter or an index, or is a
//   table of memory or of "TEMP", that order is not certain, and the way
//   is taken only when every aggregate is one that order cannot change
//   (COUNT, and SUM, MIN and MAX of whole numbers). Not taken for
//   DISTINCT aggregates (their sets of values would all be held at once),
//   subqueries or ROWNUM in the select list or HAVING, nor under TOP (the
//   ordered pass reads only the groups it shows), nor past
//   GroupsInMemoryLimit() groups: the pass then stops, its groups are
//   dropped and the ordered pass runs instead. Where the grouping columns
//   and the aggregates' arguments are columns of the table itself and
//   every aggregate is COUNT, or SUM, MIN or MAX of whole numbers, the
//   table's records are read straight from its cursor (no row of its data
//   set, no value box per column) and each group keeps its aggregates in
//   plain numbers, handed to the aggregate nodes as the states they would
//   have reached row by row.
//
// - Ordered: the input is read in the order of the grouping columns (its
//   index on them, found or made), a group being a run of rows with equal
//   values. The end of a group is found by stepping the input one row past
//   it and, when that row starts another group, stepping back one row to
//   the group's last row: no second cursor on the input, no bookmark taken
//   per row, and nothing buffered but the current group's grouping values.
//
// Without grouping columns the whole input is one group, and an empty
// input gives one row (COUNT 0). COUNT(*) alone over the whole input is
// answered from the input's record count without reading rows, but never
// while a HAVING condition sits here: it needs its own aggregates of the
// full pass. SELECT DISTINCT over a grouping keeps one copy of each output
// row.
#pragma once

#include <cassert>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/VOZTypes.h"
#include "engine/sql/expr/VOZExprNodeFunctions.h"
#include "engine/sql/plan/VOZAO.h"
#include "platform/db/DBTypes.h"

namespace voz {

class TVOZAOGroupBy : public TVOZAO {
public:
    // Takes Child; FieldList (the GROUP BY items, or nullptr) and
    // FieldRefs (the select list, for GROUP BY by a column's alias) stay
    // the caller's.
    TVOZAOGroupBy(std::unique_ptr<TVOZAO> Child, const TVOZFields* FieldList, const TVOZFields& FieldRefs);
    ~TVOZAOGroupBy() override;

    // Chooses the way of running (above) before the input runs: the input
    // is asked for the grouping columns' order only for the ordered pass.
    void Execute(bool IsRootAO, TVOZAO* ParentQueryAO, TVOZCursor* ParentCursor) override;
    void InternalFirst() override;
    void InternalNext() override;
    bool InternalGetEof() override { return FEOF; }
    int64_t InternalGetRecordCount() override { return FLeftAO ? FLeftAO->GetRecordCount() : 0; }
    // The base rule (with DISTINCT in force when asked), then: every
    // computed column must be computable per group (20269), every plain
    // column must exist (10341) and be a grouping column (10342).
    void SetResultFields(TVOZFields& FieldRefs, bool bDistinct) override;

    bool AllFields() const { return FAllFields; }
    // The grouping columns' link names joined by ";".
    const std::string& GroupByFields() const { return FGroupByFields; }
    const TVOZIntegerArray& Fields() const { return FFields; }
    // Whether the last run grouped in memory.
    bool GroupedInMemory() const { return FInMemory; }
    // Whether it read the table's records straight from its cursor.
    bool GroupedFromRecords() const { return FInMemory && FFromRecords; }

    // The most groups kept in memory (50,000 unless set; 0 turns the way
    // off). Process-wide; a test lowers it to reach the ordered pass.
    static int64_t GroupsInMemoryLimit();
    static void SetGroupsInMemoryLimit(int64_t Value);

protected:
    void BeforeChildrenFreed() override;

private:
    void ResolveGroupingItem(const TVOZSelectListItem& Item, int32_t ItemNo, const TVOZFields& FieldRefs);
    void InitAggregates();
    void AccumulateAggregates();
    // COUNT(*) is every aggregate of the select list, and nothing else
    // needs the rows.
    bool IsCountAll();
    void DoCountAll();
    void SaveGroupValues();
    bool SameGroup();
    void NextGroup();
    void WholeInput();

    // The in-memory way.
    struct TMemoryGroup {
        // The grouping values coded so that byte order is their order.
        std::string Key;
        db::TBookmark Bookmark;
        // One state per node of LAggregates.
        std::vector<TVOZExprNodeAggregated::TState> States;
    };
    bool CanGroupInMemory(TVOZAO* ParentQueryAO, TVOZCursor* ParentCursor);
    // Collects the aggregate nodes of Node's tree into LAggregates; false
    // when the tree holds what the in-memory way does not take.
    bool CollectAggregates(TVOZExprNode* Node);
    // Reads the input once into FGroups; false (and nothing kept) when the
    // groups pass the limit or a value is not a whole number.
    bool GroupInMemory();
    // The grouping values of the input's row: with one column its value
    // (Key left empty), with more all of them coded in Key; false when one
    // is not a whole number.
    bool ReadRowKey(std::string& Key, bool& IsNull, int64_t& Value);
    // The way straight from the table's records.
    struct TDirectColumn {
        int32_t FieldNo = 0;  // the table's numbering: the null flag's bit
        int32_t Offset = 0;
        TVOZBaseFieldType Type = bftUnknown;
        // Whether the record holds NULL there: its null flag read in place.
        bool IsNull(const uint8_t* Record) const { return CheckNullFlag(FieldNo, Record); }
    };
    struct TDirectAggregate {
        TVOZDataOperator Op = doCOUNTALL;
        size_t Node = 0;  // in LAggregates
        TDirectColumn Column;  // not for COUNT(*)
    };
    enum class TDirectResult { NotTaken, Grouped, OverLimit };
    // Where this operator's column FieldNo is a whole-number column of the
    // table read through the input, as GetFieldValue would reach it (with
    // NullFlagOnly, a column of any type but BLOB, for its NULLs only).
    bool DirectColumnOf(int32_t FieldNo, TDirectColumn& Column, bool NullFlagOnly) const;
    // The grouping columns and the aggregates accumulated per row, when
    // the way can take them all.
    bool PrepareDirect(std::vector<TDirectColumn>& Keys, std::vector<TDirectAggregate>& Aggregates);
    TDirectResult GroupInMemoryDirect();
    // Its steps: each row's numbers of its group's aggregates (two per
    // aggregate, at N), and once every row is read, the states the nodes
    // would have reached from them.
    static void AccumulateDirect(const std::vector<TDirectAggregate>& Aggregates, const uint8_t* Record, int64_t* N);
    void SetDirectStates(const std::vector<TDirectAggregate>& Aggregates, const std::vector<int64_t>& Numbers);
    // A group met the first time, its nodes' states initialised.
    TMemoryGroup& NewMemoryGroup(std::string Key, db::TBookmark Bookmark);
    // The groups in the order of their grouping values.
    void SortMemoryGroups();
    void SwapStates(TMemoryGroup& Group);
    void ShowMemoryGroup();
    void DropMemoryGroups();
    // Falls back to the ordered pass: the input ordered by the grouping
    // columns now.
    void OrderInputByGroups();

    bool FFirstTimeCalled = false;
    bool FAllFields = true;
    TVOZIntegerArray FFields;
    TVOZCompareResult FCompareResult = cmprEqual;
    bool FEOF = false;
    std::string FGroupByFields;
    // The current group's grouping values (copies).
    std::vector<std::unique_ptr<TVOZVariant>> FGroupValues;
    TVOZVariant FRowValue;

    bool FInMemory = false;
    bool FFromRecords = false;
    // The aggregate nodes of the select list and HAVING (borrowed from
    // the links' and the filter's trees).
    std::vector<TVOZExprNodeAggregated*> LAggregates;
    // Whether the aggregates must be ones that order cannot change.
    bool FNeedOrderFree = false;
    std::vector<TMemoryGroup> FGroups;
    size_t FGroupNo = 0;
    // The group whose states stand in the nodes, or nullptr.
    TMemoryGroup* LSwappedIn = nullptr;
};

}  // namespace voz
