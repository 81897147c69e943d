// The query specification: SELECT [ALL | DISTINCT] [TOP n[, m]] list [INTO
// target] FROM items [WHERE] [GROUP BY] [HAVING] [ORDER BY], each clause
// starting at the current token and leaving the token after it current.
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZStrUtils.h"
#include "engine/sql/expr/VOZExprNodeFunctions.h"
#include "engine/sql/expr/VOZExpression.h"
#include "engine/sql/grammar/VOZExpressionGrammar.h"
#include "engine/sql/plan/VOZAO.h"
#include "engine/sql/select/VOZSQLSelect.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"

namespace voz {

namespace {

bool SameText(const std::u16string& a, const std::u16string& b) { return WideUpperCase(a) == WideUpperCase(b); }

}  // namespace

TVOZSQLSelect::~TVOZSQLSelect() {
    // Owned parts go in the documented order: select-list expressions,
    // WHERE, GROUP BY, HAVING, FROM items; a plan of its own, which reads
    // the FROM items' components, before them all.
    RootAO.reset();
    SelectList.clear();
    SearchCondition.reset();
    GroupByFields.clear();
    HavingCondition.reset();
    FromTables.clear();
}

void TVOZSQLSelect::Parse() {
    ParseSelectToken();
    ParseSetQuantifier();
    ParseTopOperator();
    ParseSelectList();
    ParseInto();
    ParseFromClause();
    ParseWhereClause();
    ParseGroupByClause();
    ParseHavingClause();
    ParseOrderByClause();
    NoteOwnTableNames();
}

bool TVOZSQLSelect::AllConditionsApplied() {
    if (FSubqueryHasNotAppliedConditions) return false;
    if (SearchCondition && !SearchCondition->IsEmpty()) return false;
    if (HavingCondition && !HavingCondition->IsEmpty()) return false;
    return true;
}

bool TVOZSQLSelect::ParseSelectToken() {
    // The query expression made this object on SELECT.
    GetCurrentToken();
    GetNextToken();
    return true;
}

bool TVOZSQLSelect::ParseSetQuantifier() {
    Distinct = false;
    if (IsWord(rwALL)) {
        GetNextToken();
        return true;
    }
    if (IsWord(rwDISTINCT)) {
        Distinct = true;
        GetNextToken();
        return true;
    }
    return false;
}

bool TVOZSQLSelect::ParseTopOperator() {
    TopRowCount = -1;
    FirstRowNo = -1;
    if (!IsWord(rwTOP)) return false;
    const auto integerValue = [this](const TVOZNativeError& Error) {
        GetNextToken();
        int64_t value = 0;
        if (IsKind(tktInt) && rtl::TryStrToInt(rtl::WideToCp1256(Token.Text), value) && value <= INT32_MAX)
            return static_cast<int32_t>(value);
        if (IsKind(tktParameter) && Token.HasParamValue() && !Token.ParamIsNull())
            return Token.ParamValue()->AsInteger();
        FoundError(Error);
    };
    TopRowCount = integerValue(err::E30158);
    GetNextToken();
    if (IsKind(tktComma)) {
        FirstRowNo = integerValue(err::E30159);
        GetNextToken();
    }
    return true;
}

bool TVOZSQLSelect::ParseSelectList() {
    GetCurrentToken();
    if (IsSymbol(u"*")) {
        AllFields = true;
        GetNextToken();
        return true;
    }
    AllFields = false;
    return ParseSelectSubList();
}

bool TVOZSQLSelect::ParseSelectSubList() {
    // Room for a short list at once, instead of a move of the items at
    // every doubling from one.
    if (SelectList.empty()) SelectList.reserve(4);
    for (;;) {
        GetCurrentToken();
        // The item's first token, which an empty item is reported at.
        const int32_t first = LLex->GetCurrentTokenNo();
        auto expression = std::make_unique<TVOZSQLExpression>();
        expression->SetInMemory(LQuery->InMemory);
        ParseForValueExpression(*expression, LQuery->AsDataset(), *LLex);
        GetCurrentToken();
        if (expression->IsEmpty()) {
            LLex->SetCurrentTokenNo(first);
            GetCurrentToken();
            FoundError(err::E30160);
        }
        std::u16string alias;
        if (IsWord(rwAS)) {
            GetNextToken(MakeTokenTypes(tktString, tktQuotedString, tktBracketedString), &err::E30162);
            if (!IsName()) FoundError(err::E30162);
            alias = Token.Text;
            GetNextToken();
        } else if (IsName()) {
            alias = Token.Text;
            GetNextToken();
        }

        TVOZSelectListItem item;
        item.IsExpression = !expression->IsField();
        if (!item.IsExpression) {
            std::string table, field;
            expression->GetFieldInfo(table, field);
            if (field != "*" && DuplicatedFieldExists(table, field)) {
                // A second output column of the same name: it is computed
                // like an expression and named apart.
                item.IsExpression = true;
                item.IsDuplicatedField = true;
                if (alias.empty()) alias = GetFieldNameForDuplicatedField(table, field);
            } else {
                item.TableName = std::move(table);
                item.FieldName = std::move(field);
                item.AllFields = item.FieldName == "*";
            }
        }
        if (item.IsExpression) item.ValueExpr = std::move(expression);
        item.Pseudonym = std::move(alias);
        SelectList.push_back(std::move(item));

        GetCurrentToken();
        if (!IsKind(tktComma)) return true;
        GetNextToken();
    }
}

bool TVOZSQLSelect::DuplicatedFieldExists(const std::string& TableName, const std::string& FieldName) const {
    const std::string table = AnsiUpperCase(TableName), field = AnsiUpperCase(FieldName);
    for (const TVOZSelectListItem& item : SelectList)
        if (!item.IsExpression && AnsiUpperCase(item.TableName) == table && AnsiUpperCase(item.FieldName) == field)
            return true;
    return false;
}

std::u16string TVOZSQLSelect::GetFieldNameForDuplicatedField(const std::string& TableName,
                                                              const std::string& FieldName) const {
    // A name is taken when a column of the same qualifier bears it, or when
    // any item is aliased so: an alias has no qualifier in the result, so
    // SELECT t.a, t.a, t.a gives a, a_1 and a_2, never a second a_1.
    const std::string table = AnsiUpperCase(TableName);
    // No item before it shows the column under its own name (SELECT a AS
    // d, a): it is shown as itself, so that a derived table's columns are
    // d and a.
    const std::u16string own = rtl::Cp1256ToWide(FieldName);
    bool shown = false;
    for (const TVOZSelectListItem& item : SelectList)
        if (SameText(item.Pseudonym, own) ||
            (item.Pseudonym.empty() && !item.IsExpression && SameText(rtl::Cp1256ToWide(item.FieldName), own)))
            shown = true;
    if (!shown) return own;
    for (int32_t n = 1;; ++n) {
        const std::u16string candidate = rtl::Cp1256ToWide(rtl::Format("%s_%d", FieldName, n));
        bool taken = false;
        for (const TVOZSelectListItem& item : SelectList) {
            if (SameText(item.Pseudonym, candidate) ||
                (AnsiUpperCase(item.TableName) == table && SameText(rtl::Cp1256ToWide(item.FieldName), candidate))) {
                taken = true;
                break;
            }
        }
        if (!taken) return candidate;
    }
}

bool TVOZSQLSelect::ParseInto() {
    IntoTable.clear();
    IntoDatabase.clear();
    IntoMemory = false;
    IntoImmediate = false;
    GetCurrentToken();
    if (!IsWord(rwINTO)) return false;
    const TTokenTypes tableKinds =
        MakeTokenTypes(tktString, tktQuotedString, tktBracketedString, tktReservedWord, tktParameter);
    GetNextToken(tableKinds, &err::E30165);
    if (IsWord(rwMEMORY)) {
        IntoMemory = true;
        GetNextToken(tableKinds, &err::E30165);
        if (IsWord(rwIMMEDIATE)) {
            IntoImmediate = true;
            GetNextToken(tableKinds, &err::E30165);
        }
    }
    IntoTable = NameText();
    GetNextToken();
    if (IsKind(tktDot)) {
        IntoDatabase = std::move(IntoTable);
        CheckOtherDatabaseFile(IntoDatabase);
        GetNextToken(MakeTokenTypes(tktString, tktQuotedString, tktBracketedString, tktParameter), &err::E30166);
        IntoTable = NameText();
        GetNextToken();
    }
    return true;
}

std::unique_ptr<TVOZSQLExpression> TVOZSQLSelect::ParseCondition(bool TakeInMemory) {
    GetNextToken();
    auto condition = std::make_unique<TVOZSQLExpression>();
    if (TakeInMemory) condition->SetInMemory(LQuery->InMemory);
    ParseForBooleanExpression(*condition, LQuery->AsDataset(), *LLex);
    GetCurrentToken();
    // HAVING may name a column by its alias in the select list; the
    // aliases in WHERE and ON are found once their inputs' columns are
    // known (planning).
    if (!TakeInMemory && condition->Root()) ReplaceHavingAliases(condition->Root(), ColumnAliases(), false);
    return condition;
}

void ReplaceHavingAliases(TVOZExprNode* Node, const std::vector<TVOZColumnAlias>& Aliases, bool InAggregates) {
    if (Node == nullptr || Aliases.empty()) return;
    if (dynamic_cast<TVOZExprNodeAggregated*>(Node)) {
        if (InAggregates) Node->ReplacePseudonyms(Aliases);
        return;
    }
    if (auto* field = AsFieldNode(Node)) {
        if (!InAggregates) field->ReplacePseudonyms(Aliases);
        return;
    }
    for (int32_t i = 0; i < Node->ChildCount(); ++i) ReplaceHavingAliases(Node->Child(i), Aliases, InAggregates);
}

std::vector<TVOZColumnAlias> TVOZSQLSelect::ColumnAliases() const {
    std::vector<TVOZColumnAlias> aliases;
    if (AllFields) return aliases;
    // Only an item with both an alias and a column names a column by
    // another name; the rest are passed over before anything is copied.
    for (const TVOZSelectListItem& item : SelectList)
        if (!item.Pseudonym.empty() && !item.FieldName.empty())
            aliases.push_back({rtl::WideToCp1256(item.Pseudonym), item.TableName, item.FieldName});
    return aliases;
}

bool TVOZSQLSelect::ParseWhereClause() {
    GetCurrentToken();
    if (!IsWord(rwWHERE)) return false;
    SearchCondition = ParseCondition(true);
    return true;
}

bool TVOZSQLSelect::ParseGroupByClause() {
    GetCurrentToken();
    if (!IsWord(rwGROUP)) return false;
    GetNextToken();
    if (!IsWord(rwBY)) TokenExpected(err::E30185, "BY");
    GetNextToken();
    ParseFieldList(GroupByFields);
    return true;
}

bool TVOZSQLSelect::ParseHavingClause() {
    GetCurrentToken();
    if (!IsWord(rwHAVING)) return false;
    HavingCondition = ParseCondition(false);
    return true;
}

}  // namespace voz
