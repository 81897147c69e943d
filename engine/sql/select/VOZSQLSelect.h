// A parsed SELECT. Every SELECT statement, derived table and subquery is a
// TVOZSQLUnion: a query expression whose leaves are query specifications
// (TVOZSQLSelect) combined by UNION, EXCEPT (MINUS) and INTERSECT. The
// objects parse themselves when made (MakeStatement) and hold everything
// the planner needs: select list, FROM items with their joins and derived
// tables, WHERE, GROUP BY, HAVING, TOP and ORDER BY. A subquery is parsed
// once, into its own TVOZSQLUnion, however often it later runs.
//
// Files: VOZSQLSelect.cpp (the query specification's clauses),
// VOZSQLSelectFrom.cpp (FROM: table references, joins, derived tables),
// VOZSQLUnion.cpp (query expressions and their nodes).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/plan/VOZKeptPlan.h"
#include "engine/sql/stmt/VOZKeptEntryNote.h"
#include "engine/sql/stmt/VOZSQLCommand.h"

namespace voz {

class TVOZSQLUnion;
class TVOZExprNode;
struct TVOZColumnAlias;


// A FROM item: a named table, a join of two items, or a derived table.
class TVOZTableReference {
public:
    TVOZTableReference();
    ~TVOZTableReference();
    TVOZTableReference(const TVOZTableReference&) = delete;
    TVOZTableReference& operator=(const TVOZTableReference&) = delete;

    // This reference becomes the join of (what it was) and RightNode; the
    // old contents move into LeftTable. Successive joins nest to the left.
    void MakeJoin(std::unique_ptr<TVOZTableReference> RightNode, TVOZJoinType JoinType, bool IsNatural,
                  TVOZColumnList UsingFields, std::unique_ptr<TVOZSQLExpression> OnCondition);
    // This reference becomes a derived table parsed from the lexer's
    // current token.
    void MakeSubQuery(TVOZLexer& Lexer, TVOZSQLQueryContext& Query);
    // A copy as parsed, without the planner's database component
    // (VOZSQLSelectClone.cpp, as the other copies below).
    std::unique_ptr<TVOZTableReference> Clone() const;

    TVOZTableType TableType = attTable;
    std::u16string DatabaseName;  // another database file (file.table), else empty
    std::u16string TableName;
    std::u16string Pseudonym;
    std::u16string Password;
    bool InMemory = false;
    bool NaturalJoin = false;
    TVOZJoinType JoinType = ajtInner;
    std::unique_ptr<TVOZTableReference> LeftTable;
    std::unique_ptr<TVOZTableReference> RightTable;
    TVOZColumnList UsingFields;
    std::unique_ptr<TVOZSQLExpression> SearchCondition;
    std::unique_ptr<TVOZSQLUnion> SubQuery;
    // Made by the planner for this reference (a table of another database
    // file); owned from then on.
    std::unique_ptr<TVOZDatabase> ExternalDBToFree;
};

// A query specification: SELECT ... FROM ... [WHERE] [GROUP BY] [HAVING]
// [ORDER BY].
class TVOZSQLSelect : public TVOZSQLCursorCommand {
public:
    ~TVOZSQLSelect() override;
    bool AllConditionsApplied() override;
    std::unique_ptr<TVOZAO> BuildAOTree(void* Query, bool RequestLive, TVOZAO* ParentQueryAO, TVOZCursor* ParentCursor,
                                        bool AllowNotAppliedConditions) override;
    // A copy as parsed, on the same lexer and query, without a plan.
    std::unique_ptr<TVOZSQLSelect> Clone() const;

    bool Distinct = false;
    int32_t TopRowCount = -1;
    int32_t FirstRowNo = -1;
    bool AllFields = false;
    TVOZFields SelectList;
    std::vector<std::unique_ptr<TVOZTableReference>> FromTables;
    std::unique_ptr<TVOZSQLExpression> SearchCondition;
    TVOZFields GroupByFields;
    std::unique_ptr<TVOZSQLExpression> HavingCondition;
    bool FSubqueryHasNotAppliedConditions = false;
    // What the names were last checked against and found sound: the
    // definitions stamp (TVOZCursor::TableDefinitionsStamp) of the one base
    // table under WHERE, HAVING and the select list (Stamp), and the one
    // under a whole plan whose operators took the select list (PlanStamp,
    // with the RequestLive and whether a TOP window was asked for, which
    // decide the operators);
    // 0 for none. The stamp is drawn anew at every change of the table's
    // definitions and no two tables share one, so while it is the same the
    // names resolve as they did then: a release build does not check them
    // again, a debug build does and asserts that they pass. Shared by the
    // copies of one parse (each run of a prepared statement runs a copy),
    // which all have the same text.
    struct TNamesChecked {
        uint64_t Stamp = 0;
        uint64_t PlanStamp = 0;
        bool PlanRequestLive = false;
        bool PlanWindowed = false;
    };
    std::shared_ptr<TNamesChecked> FNamesChecked = std::make_shared<TNamesChecked>();
    // While the plan is built: how many enclosing outer joins may fill the
    // input being built with NULLs.
    int32_t FNullSideDepth = 0;

    // The names the tables of the enclosing queries go by, upper case
    // (see VOZSQLSelectScope.cpp).
    std::vector<std::string> EnclosingTableNames;
    // Notes Names as tables of an enclosing query here and in every query
    // nested in this one.
    void SeeEnclosingTableNames(const std::vector<std::string>& Names);
    // Whether a table of an enclosing query, or another FROM item of this
    // one, goes by TableName.
    bool AnotherTableGoesBy(const std::string& TableName) const;

    // A kept plan's run (plan/VOZKeptPlan.h): Leaf, the kept plan's leaf
    // without a filter, takes WHERE (the run's copy) as BuildAOTree gives it
    // to the leaf it builds. False when a part of WHERE is left, which the
    // plan built afresh would give to an operator above. Without GiveWhere
    // the leaf holds the kept filter already, WHERE whole, and the rest is
    // done alone.
    bool ApplyConditionToKeptLeaf(TVOZAO& Leaf, void* Query, bool GiveWhere);

    int32_t SelectListCount() const { return static_cast<int32_t>(SelectList.size()); }
    int32_t FromTablesCount() const { return static_cast<int32_t>(FromTables.size()); }

protected:
    friend class TVOZSQLUnion;
    template <class T, class... A>
    friend std::unique_ptr<T> MakeStatement(TVOZLexer& Lexer, TVOZSQLQueryContext& Query, A&&... More);
    using TVOZSQLCursorCommand::TVOZSQLCursorCommand;
    void Parse() override;

private:
    bool ParseSelectToken();
    bool ParseSetQuantifier();
    bool ParseTopOperator();
    bool ParseSelectList();
    bool ParseSelectSubList();
    bool ParseInto();
    bool ParseFromClause();
    // Reads a table reference into TableRef, or into a new FROM item when
    // TableRef is nullptr; the reference read, or nullptr when none.
    TVOZTableReference* ParseTableReference(TVOZTableReference* TableRef);
    void ParseFromSubquery(TVOZTableReference& TableRef);
    void ParseNamedTable(TVOZTableReference& TableRef);
    bool ParseJoin(TVOZTableReference& TableRef);
    bool ParseJoinCondition(std::unique_ptr<TVOZSQLExpression>& Expr);
    bool ParseNamedColumnsJoin(TVOZColumnList& Fields);
    bool ParseWhereClause();
    bool ParseGroupByClause();
    bool ParseHavingClause();
    std::unique_ptr<TVOZSQLExpression> ParseCondition(bool TakeInMemory);
    // The select list's aliases of plain columns.
    std::vector<TVOZColumnAlias> ColumnAliases() const;

    // ---- planning (query/VOZPlanSelect.cpp, query/VOZPlanFrom.cpp) ----
    std::unique_ptr<TVOZAO> CreateAO(TVOZTableReference& TableRef, bool RequestLive, TVOZAO* ParentQueryAO,
                                     TVOZCursor* ParentCursor, bool AllowNotAppliedConditions);
    std::unique_ptr<TVOZAO> CreateTableAO(TVOZTableReference& TableRef);
    std::unique_ptr<TVOZAO> CreateJoinedTableAO(TVOZTableReference& TableRef, TVOZAO* ParentQueryAO,
                                                TVOZCursor* ParentCursor, bool AllowNotAppliedConditions);
    std::unique_ptr<TVOZAO> CreateSubQueryAO(TVOZTableReference& TableRef, bool RequestLive, TVOZAO* ParentQueryAO,
                                             TVOZCursor* ParentCursor, bool AllowNotAppliedConditions);
    std::unique_ptr<TVOZAO> BuildOneTableTree(bool RequestLive, TVOZAO* ParentQueryAO, TVOZCursor* ParentCursor,
                                              bool AllowNotAppliedConditions);
    std::unique_ptr<TVOZAO> BuildMultiTablesTree(bool RequestLive, TVOZAO* ParentQueryAO, TVOZCursor* ParentCursor,
                                                 bool AllowNotAppliedConditions);
    int32_t RecursiveExtractJoinConditions(TVOZTableReference& TableRef, TVOZAO* LeftAO, TVOZAO* RightAO,
                                           TVOZFields& FieldList1, TVOZFields& FieldList2);
    // The select items that name one column, checked against the FROM
    // clause's operator: a name two inputs share is refused (10404).
    void CheckAmbiguousSelectItems(TVOZAO& AO) const;
    // WHERE, HAVING and the select items checked against AO for names two
    // inputs share (10404); see FNamesCheckedStamp.
    // Answers AO's base table definitions stamp (0 when AO is not one
    // base table).
    uint64_t CheckAmbiguousNames(TVOZAO& AO);
    // WHERE and ON are evaluated on the rows of their inputs (the FROM
    // clause, a join's operands): a name one of their columns has is that
    // column; a select-list alias stands for its column only where no
    // column of the inputs has its name.
    void ReplaceConditionAliases(TVOZSQLExpression* Condition, TVOZAO* Left, TVOZAO* Right);
    // The select list's aliases that no column of the inputs is named by.
    std::vector<TVOZColumnAlias> AliasesNoInputHas(TVOZAO* Left, TVOZAO* Right) const;

    // Notes this query's FROM names in the subqueries of its clauses
    // (once it is parsed), or Names.
    void NoteOwnTableNames();
    void NoteInSubqueries(const std::vector<std::string>& Names);

    bool DuplicatedFieldExists(const std::string& TableName, const std::string& FieldName) const;
    std::u16string GetFieldNameForDuplicatedField(const std::string& TableName, const std::string& FieldName) const;
};

// A node of a query expression: a query specification, or a set operation
// on two nodes.
class TVOZQueryExprNode {
public:
    TVOZQueryExprNode();
    ~TVOZQueryExprNode();
    TVOZQueryExprNode(const TVOZQueryExprNode&) = delete;
    TVOZQueryExprNode& operator=(const TVOZQueryExprNode&) = delete;

    // This node becomes the operation NewType on (what it was) and
    // RightNode; the first node of an expression stays its root, so a
    // chain nests to the left.
    void AddNode(TVOZQueryExprType NewType, std::unique_ptr<TVOZQueryExprNode> RightNode, bool bAll,
                 bool bCorresponding, TVOZColumnList ColumnList);
    bool AllConditionsApplied();
    bool HasInto() const;
    std::unique_ptr<TVOZQueryExprNode> Clone() const;

    TVOZQueryExprType NodeType = qetSelect;
    std::unique_ptr<TVOZQueryExprNode> Left;
    std::unique_ptr<TVOZQueryExprNode> Right;
    bool All = false;
    bool Corresponding = false;
    TVOZColumnList CorrespondingFields;
    std::unique_ptr<TVOZSQLSelect> SelectCommand;
};

// HAVING's aliases: outside the aggregates a name is the select list's
// alias (HAVING k > 1 with a AS k tests a); in an aggregate's argument,
// which reads the input rows, a column's name comes first, so the caller
// gives only the aliases no column has. InAggregates picks the part.
void ReplaceHavingAliases(TVOZExprNode* Node, const std::vector<TVOZColumnAlias>& Aliases, bool InAggregates);

// Notes Names as tables of an enclosing query in the subqueries of Expr (a
// data-changing statement's values and condition, seen from its table).
void NoteEnclosingTableNames(TVOZSQLExpression* Expr, const std::vector<std::string>& Names);

// The operator kind of a set operation node.
TVOZUnionType UnionTypeOf(TVOZQueryExprType NodeType);

class TVOZSQLUnion : public TVOZSQLCursorCommand {
public:
    ~TVOZSQLUnion() override;
    bool AllConditionsApplied() override;
    std::unique_ptr<TVOZAO> BuildAOTree(void* Query, bool RequestLive, TVOZAO* ParentQueryAO, TVOZCursor* ParentCursor,
                                        bool AllowNotAppliedConditions) override;
    std::unique_ptr<TVOZAO> BuildAO(TVOZQueryExprNode& Node, bool RequestLive, TVOZAO* ParentQueryAO,
                                    TVOZCursor* ParentCursor, bool AllowNotAppliedConditions);
    // The query specification when the statement is one (no set
    // operation), else nullptr.
    TVOZSQLSelect* SingleSelect() const;
    // A copy as parsed, on the same lexer and query, without a plan: what
    // a statement parsed once is planned from at each run.
    std::unique_ptr<TVOZSQLUnion> Clone() const;
    std::unique_ptr<TVOZSQLCommand> CloneParsed() const override { return Clone(); }
    // A kept parse runs itself when planning it takes nothing from it but
    // its WHERE condition (VOZSQLUnionInPlace.cpp): then each run plans from
    // a copy of that condition alone instead of a copy of the statement.
    bool TakeRunValues() override;
    // The plan of a run that went through waits for the next run when it
    // may be kept (plan/VOZKeptPlan.h); any other is freed.
    void ReleaseRun() override;
    // How many runs the kept plan has served since it was built, -1 when
    // no plan is kept (for a look).
    int32_t KeptPlanTakes() const { return FKeptPlan ? FKeptPlan->Takes() : -1; }
    // Notes Names as tables of an enclosing query in every query
    // specification (VOZSQLSelectScope.cpp).
    void SeeEnclosingTableNames(const std::vector<std::string>& Names);

    std::unique_ptr<TVOZQueryExprNode> FRootNode;

protected:
    template <class T, class... A>
    friend std::unique_ptr<T> MakeStatement(TVOZLexer& Lexer, TVOZSQLQueryContext& Query, A&&... More);
    using TVOZSQLCursorCommand::TVOZSQLCursorCommand;
    void Parse() override;

private:
    std::unique_ptr<TVOZQueryExprNode> ParseQueryExpression();
    std::unique_ptr<TVOZQueryExprNode> ParseNonJoinQueryExpression() { return ParseQueryExpression(); }
    std::unique_ptr<TVOZQueryExprNode> ParseNonJoinQueryTerm();
    std::unique_ptr<TVOZQueryExprNode> ParseNonJoinQueryPrimary();
    std::unique_ptr<TVOZQueryExprNode> ParseSimpleTable() { return ParseQuerySpecification(); }
    std::unique_ptr<TVOZQueryExprNode> ParseQuerySpecification();
    bool ParseAll();
    bool ParseCorrespondingSpec(TVOZColumnList& Fields);

    // One query specification over one named table of the query's own
    // database, with no subquery, grouping, HAVING, computed item or INTO:
    // its plan moves nothing out of it but parts of WHERE.
    bool PlansFromConditionCopy() const;
    // BuildAOTree of a parse that runs itself.
    std::unique_ptr<TVOZAO> PlanKeptParse(bool RequestLive, TVOZAO* ParentQueryAO, TVOZCursor* ParentCursor,
                                          bool AllowNotAppliedConditions);
    // Decided at the first TakeRunValues (the parse does not change).
    enum class TInPlace : int8_t { Unknown, Yes, No };
    TInPlace FInPlace = TInPlace::Unknown;
    // The kept plan of a parse that runs itself, between its runs and
    // while one runs (see plan/VOZKeptPlan.h); nullptr for none.
    std::unique_ptr<TVOZKeptPlan> FKeptPlan;
    // The runs planned from this parse so far.
    int32_t FPlannedRuns = 0;
    // The kept plan made ready for this run, or nullptr (the run builds
    // its plan afresh).
    std::unique_ptr<TVOZAO> TakeKeptPlan(TVOZSQLSelect& Select, const TVOZKeptPlanAsk& Ask);
    // The kept plan's table in the database's keep of tables: its key (the
    // FROM table's name, which the parse keeps, in upper case; made at the
    // first take) and where its entry was found last.
    std::string FKeptTableKey;
    TVOZKeptEntryNote FKeptTableNote;
};

}  // namespace voz
