// The operators of a FROM clause: a leaf per named table (a table component
// on the query's database), a derived table's own plan, joins with the
// equi-join columns drawn from USING, ON and (for inner joins) WHERE, and
// comma-separated items joined left-deep in FROM order.
#include "engine/components/database/VOZDatabase.h"
#include "engine/components/table/VOZTable.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/sql/ddl/VOZStatementTable.h"
#include "engine/sql/expr/VOZExpression.h"
#include "engine/sql/plan/VOZAO.h"
#include "engine/sql/query/VOZPlanOperators.h"
#include "engine/sql/select/VOZSQLSelect.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/UTF.h"

namespace voz {

namespace {

// These three join types fill one side with NULLs; inner and cross joins do not.
bool IsOuter(TVOZJoinType Type) { return Type == ajtLeftOuter || Type == ajtRightOuter || Type == ajtFullOuter; }

// A condition counts only when present and not empty, so an emptied condition is treated like
// none.
bool HasCondition(const std::unique_ptr<TVOZSQLExpression>& Condition) { return Condition && !Condition->IsEmpty(); }

// Counts the inputs being built on the side an outer join fills with NULLs.
class TNullSideScope {
public:
    // NullSide adds one to the depth, and false adds nothing; the destructor takes it back even
    // when the build throws, so the depth is nonzero while building inside an outer join's NULL
    // side.
    TNullSideScope(int32_t& Depth, bool NullSide) : FDepth(Depth), FNullSide(NullSide) { FDepth += FNullSide; }
    ~TNullSideScope() { FDepth -= FNullSide; }
    // Copying is disabled so each scope takes back its count only once.
    TNullSideScope(const TNullSideScope&) = delete;
    TNullSideScope& operator=(const TNullSideScope&) = delete;

private:
    int32_t& FDepth;
    const int32_t FNullSide;
};

}  // namespace

std::unique_ptr<TVOZAO> TVOZSQLSelect::CreateAO(TVOZTableReference& TableRef, bool RequestLive, TVOZAO* ParentQueryAO,
                                                TVOZCursor* ParentCursor, bool AllowNotAppliedConditions) {
    // Any other table type yields no operator (nullptr).
    switch (TableRef.TableType) {
        case attTable:
            return CreateTableAO(TableRef);
        case attJoinedTable:
            return CreateJoinedTableAO(TableRef, ParentQueryAO, ParentCursor, AllowNotAppliedConditions);
        case attSubQuery:
            return CreateSubQueryAO(TableRef, RequestLive, ParentQueryAO, ParentCursor, AllowNotAppliedConditions);
    }
    return nullptr;
}

std::unique_ptr<TVOZAO> TVOZSQLSelect::CreateTableAO(TVOZTableReference& TableRef) {
    auto* query = static_cast<TVOZDataSet*>(ResultDataset);
    std::unique_ptr<TVOZTable> table;
    std::unique_ptr<TVOZDatabase> database;
    // The table is opened in memory when the reference asks for it or the query's own result data
    // set is in memory.
    const bool inMemory = TableRef.InMemory || (query && query->InMemory());
    const std::string databaseFile = rtl::UTF16ToUTF8(TableRef.DatabaseName);
    const std::string tableName = rtl::WideToCp1256(TableRef.TableName);
    // A table kept open from an earlier statement saves the open (its
    // definitions read and converted, its fields made).
    table = TakeKeptTableForSelect(query, databaseFile, tableName, TableRef.InMemory);
    // keepable holds for a table taken from the kept ones or one that MayKeepForSelect allows; a
    // table not taken is opened here together with its database component.
    const bool keepable = table || MayKeepForSelect(query, databaseFile, TableRef.InMemory);
    if (!table)
        CreateDbAndTableComponents(query, databaseFile, tableName, TableRef.Password, inMemory, table, database);
    TVOZDatabase* databaseRef = database.get();
    // TableRef owns the database component made here, and the leaf gets only a plain pointer to
    // it; a kept table passes a null database.
    TableRef.ExternalDBToFree = std::move(database);
    auto leaf = std::make_unique<TVOZAOTable>(tableName, rtl::WideToCp1256(TableRef.Pseudonym), databaseRef,
                                              std::move(table), keepable);
    if (!TableRef.Pseudonym.empty() && AnotherTableGoesBy(tableName)) leaf->HideOwnTableName();
    return leaf;
}

std::unique_ptr<TVOZAO> TVOZSQLSelect::CreateSubQueryAO(TVOZTableReference& TableRef, bool /*RequestLive*/,
                                                        TVOZAO* ParentQueryAO, TVOZCursor* ParentCursor,
                                                        bool AllowNotAppliedConditions) {
    std::unique_ptr<TVOZAO> ao =
        TableRef.SubQuery->BuildAOTree(ResultDataset, true, ParentQueryAO, ParentCursor, AllowNotAppliedConditions);
    // A subquery that builds no plan yields none, and the flag below is left unchanged.
    if (!ao) return ao;
    FSubqueryHasNotAppliedConditions = !TableRef.SubQuery->AllConditionsApplied();
    return MakeDerivedTableAO(std::move(ao), rtl::WideToCp1256(TableRef.Pseudonym));
}

int32_t TVOZSQLSelect::RecursiveExtractJoinConditions(TVOZTableReference& TableRef, TVOZAO* LeftAO, TVOZAO* RightAO,
                                                      TVOZFields& FieldList1, TVOZFields& FieldList2) {
    int32_t count = 0;
    // This goes one level deep only: the join's own ON, or else the ON conditions of its two
    // direct inputs.
    if (TableRef.SearchCondition) {
        count += TableRef.SearchCondition->ExtractJoinConditions(LeftAO, RightAO, FieldList1, FieldList2);
    } else if (TableRef.TableType == attJoinedTable) {
        for (TVOZTableReference* input : {TableRef.LeftTable.get(), TableRef.RightTable.get()})
            if (input && input->SearchCondition)
                count += input->SearchCondition->ExtractJoinConditions(LeftAO, RightAO, FieldList1, FieldList2);
    }
    // WHERE holds after every join: a join that an outer join may fill out
    // with NULLs cannot take WHERE's equalities as its keys, or the rows
    // made of NULLs would pass them unchecked.
    if (!IsOuter(TableRef.JoinType) && FNullSideDepth == 0 && SearchCondition)
        count += SearchCondition->ExtractJoinConditions(LeftAO, RightAO, FieldList1, FieldList2);
    return count;
}

std::unique_ptr<TVOZAO> TVOZSQLSelect::CreateJoinedTableAO(TVOZTableReference& TableRef, TVOZAO* ParentQueryAO,
                                                           TVOZCursor* ParentCursor, bool AllowNotAppliedConditions) {
    const TVOZJoinType type = TableRef.JoinType;
    // Each input is built inside a scope that counts it as a NULL side when this join may fill it
    // with NULLs, so joins within it take no keys from WHERE.
    auto input = [&](TVOZTableReference& Input, bool NullSide) {
        TNullSideScope scope(FNullSideDepth, NullSide);
        return CreateAO(Input, true, ParentQueryAO, ParentCursor, AllowNotAppliedConditions);
    };
    // The left input is the NULL side of RIGHT and FULL joins and the right input of LEFT and
    // FULL; a LEFT join builds its right input one level deeper.
    std::unique_ptr<TVOZAO> left = input(*TableRef.LeftTable, type == ajtRightOuter || type == ajtFullOuter);
    std::unique_ptr<TVOZAO> right = input(*TableRef.RightTable, type == ajtLeftOuter || type == ajtFullOuter);
    const bool outer = IsOuter(type);
    // Aliases in ON are resolved against the two built inputs before any equality is drawn from
    // it.
    ReplaceConditionAliases(TableRef.SearchCondition.get(), left.get(), right.get());

    TVOZFields fieldList1, fieldList2;
    // NATURAL and CROSS joins get no key lists here.
    if (!TableRef.NaturalJoin && TableRef.JoinType != ajtCross) {
        if (TableRef.UsingFields) {
            // Each side's columns are named by what that side is called in
            // the query: its alias when it has one (two aliases of one
            // table, a derived table), else its table name; a join has no
            // name, and its column is then sought by name alone.
            const auto exposedName = [](const TVOZTableReference& Side) {
                // E.g. t1 AS a JOIN t2 USING (id) pairs a.id with t2.id; each USING column becomes
                // one key item per side, in USING order.
                return rtl::WideToCp1256(Side.Pseudonym.empty() ? Side.TableName : Side.Pseudonym);
            };
            const std::string leftName = exposedName(*TableRef.LeftTable);
            const std::string rightName = exposedName(*TableRef.RightTable);
            for (const std::u16string& column : *TableRef.UsingFields) {
                TVOZSelectListItem first, second;
                first.TableName = leftName;
                first.FieldName = rtl::WideToCp1256(column);
                second.TableName = rightName;
                second.FieldName = first.FieldName;
                fieldList1.push_back(std::move(first));
                fieldList2.push_back(std::move(second));
            }
        } else {
            // The count is not needed; the filled lists are what the join receives.
            RecursiveExtractJoinConditions(TableRef, left.get(), right.get(), fieldList1, fieldList2);
        }
    }

    std::unique_ptr<TVOZSQLExpression> joinCondition;
    // An outer join evaluates its ON itself, so the condition moves into it and TableRef keeps
    // none.
    if (outer && HasCondition(TableRef.SearchCondition)) joinCondition = std::move(TableRef.SearchCondition);

    std::unique_ptr<TVOZAO> ao = MakeJoinAO(std::move(left), std::move(right), TableRef.JoinType, TableRef.NaturalJoin,
                                            fieldList1, fieldList2, std::move(joinCondition));
    // An inner join's ON becomes filters on the join; any part that cannot be applied there throws
    // 20270 rather than being lost. An outer join's moved condition no longer counts here.
    if (!outer && HasCondition(TableRef.SearchCondition)) {
        TableRef.SearchCondition->CheckAmbiguousColumns(ao.get());
        TableRef.SearchCondition->ApplyFilterParts(ao.get(), nullptr, nullptr, true, false);
        if (!TableRef.SearchCondition->IsEmpty()) throw EVOZException(err::E20270);
    }
    return ao;
}

std::unique_ptr<TVOZAO> TVOZSQLSelect::BuildOneTableTree(bool RequestLive, TVOZAO* ParentQueryAO,
                                                         TVOZCursor* ParentCursor, bool AllowNotAppliedConditions) {
    // Requires at least one FROM item.
    return CreateAO(*FromTables[0], RequestLive, ParentQueryAO, ParentCursor, AllowNotAppliedConditions);
}

std::unique_ptr<TVOZAO> TVOZSQLSelect::BuildMultiTablesTree(bool RequestLive, TVOZAO* ParentQueryAO,
                                                            TVOZCursor* ParentCursor, bool AllowNotAppliedConditions) {
    // FROM items join left-deep in order, so FROM a, b, c builds ((a, b), c).
    std::unique_ptr<TVOZAO> ao =
        CreateAO(*FromTables[0], RequestLive, ParentQueryAO, ParentCursor, AllowNotAppliedConditions);
    for (size_t i = 1; i < FromTables.size(); ++i) {
        std::unique_ptr<TVOZAO> right =
            CreateAO(*FromTables[i], RequestLive, ParentQueryAO, ParentCursor, AllowNotAppliedConditions);
        TVOZFields fieldList1, fieldList2;
        int32_t count = 0;
        // Only WHERE supplies keys between the tree built so far and the next item.
        if (SearchCondition) count = SearchCondition->ExtractJoinConditions(ao.get(), right.get(), fieldList1, fieldList2);
        // With no equality found the item is cross-joined and both key lists are passed empty.
        if (count == 0) {
            fieldList1.clear();
            fieldList2.clear();
        }
        ao = MakeJoinAO(std::move(ao), std::move(right), count == 0 ? ajtCross : ajtInner, false, fieldList1,
                        fieldList2, nullptr);
    }
    return ao;
}

}  // namespace voz
