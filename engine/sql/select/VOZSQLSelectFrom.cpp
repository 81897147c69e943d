// FROM: table references, derived tables and join chains.
#include "engine/components/database/VOZDatabase.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/sql/expr/VOZExpression.h"
#include "engine/sql/grammar/VOZExpressionGrammar.h"
#include "engine/sql/lexer/VOZNestingLevel.h"
#include "engine/sql/plan/VOZAO.h"
#include "engine/sql/select/VOZSQLSelect.h"

namespace voz {

namespace {

// A parameter's value that starts with a double quote names a database
// file: "file".table. Without a closing quote the whole rest is the file.
void ExtractTableNameAndDatabaseName(const std::u16string& Value, std::u16string& DatabaseName,
                                     std::u16string& TableName) {
    DatabaseName.clear();
    TableName = Value;
    // A value that does not start with a double quote is a table name only, with no database. For
    // "db".t the closing quote is at index 3, so DatabaseName is db and the table name starts at
    // index 5: t.
    if (Value.empty() || Value[0] != u'"') return;
    const std::size_t close = Value.find(u'"', 1);
    if (close == std::u16string::npos) {
        DatabaseName = Value.substr(1);
        TableName.clear();
        return;
    }
    // If the closing quote ends the value, or only one character follows it, the table name is
    // left empty.
    DatabaseName = Value.substr(1, close - 1);
    // The character after the closing quote (the dot) separates the parts.
    TableName = close + 2 <= Value.size() ? Value.substr(close + 2) : std::u16string();
}

}  // namespace

// ---- the reference ----

TVOZTableReference::TVOZTableReference() = default;
TVOZTableReference::~TVOZTableReference() = default;

// Turns this node in place into a join node: its current contents move into a new left child, and
// RightNode becomes the right one. The node that FromTables or the caller holds stays the same
// object while it grows into a join.
void TVOZTableReference::MakeJoin(std::unique_ptr<TVOZTableReference> RightNode, TVOZJoinType NewJoinType,
                                  bool IsNatural, TVOZColumnList NewUsingFields,
                                  std::unique_ptr<TVOZSQLExpression> OnCondition) {
    auto left = std::make_unique<TVOZTableReference>();
    left->TableType = TableType;
    left->DatabaseName = std::move(DatabaseName);
    left->TableName = std::move(TableName);
    left->Pseudonym = std::move(Pseudonym);
    left->Password = std::move(Password);
    left->InMemory = InMemory;
    left->NaturalJoin = NaturalJoin;
    left->JoinType = JoinType;
    left->LeftTable = std::move(LeftTable);
    left->RightTable = std::move(RightTable);
    left->UsingFields = std::move(UsingFields);
    left->SearchCondition = std::move(SearchCondition);
    left->SubQuery = std::move(SubQuery);

    // The moved-from strings are cleared so that a join node never carries a table's name, alias
    // or password.
    TableType = attJoinedTable;
    DatabaseName.clear();
    TableName.clear();
    Pseudonym.clear();
    Password.clear();
    InMemory = false;
    LeftTable = std::move(left);
    RightTable = std::move(RightNode);
    JoinType = NewJoinType;
    NaturalJoin = IsNatural;
    UsingFields = std::move(NewUsingFields);
    SearchCondition = std::move(OnCondition);
}

// The derived table's statement is made from the same lexer and query context as the enclosing
// one.
void TVOZTableReference::MakeSubQuery(TVOZLexer& Lexer, TVOZSQLQueryContext& Query) {
    TableType = attSubQuery;
    SubQuery = MakeStatement<TVOZSQLUnion>(Lexer, Query);
}

// ---- FROM ----

bool TVOZSQLSelect::ParseFromClause() {
    GetCurrentToken();
    if (!IsWord(rwFROM)) TokenExpected(err::E30184, "FROM");
    const TTokenTypes itemKinds = MakeTokenTypes(tktString, tktQuotedString, tktBracketedString, tktReservedWord,
                                                 tktParameter, tktLeftParenthesis);
    // The first item after FROM reports E30180 when it is missing; each item after a comma reports
    // E30181.
    const TVOZNativeError* error = &err::E30180;
    for (;;) {
        GetNextToken(itemKinds, error);
        // With a null target, each item found appends its own entry to FromTables.
        if (ParseTableReference(nullptr) == nullptr) FoundError(*error);
        GetCurrentToken();
        if (!IsKind(tktComma)) return true;
        error = &err::E30181;
    }
}

// With TableRef null, a new FromTables entry is appended only once the token can start a
// reference. Otherwise the given node is filled in. On any other token the result is nullptr and
// nothing is appended.
TVOZTableReference* TVOZSQLSelect::ParseTableReference(TVOZTableReference* TableRef) {
    GetCurrentToken();
    // Bracketed references, derived tables and joins nest through here.
    TVOZNestingLevel level(*LLex, Token);
    const auto target = [&]() -> TVOZTableReference& {
        if (TableRef) return *TableRef;
        FromTables.push_back(std::make_unique<TVOZTableReference>());
        return *FromTables.back();
    };
    TVOZTableReference* ref = nullptr;
    if (IsName() || IsKind(tktReservedWord) || IsKind(tktParameter)) {
        ref = &target();
        if (IsWord(rwSELECT))
            ParseFromSubquery(*ref);
        else
            ParseNamedTable(*ref);
    } else if (IsKind(tktLeftParenthesis)) {
        GetNextToken();
        // The bracketed reference fills the same target as the brackets, so it takes no node of
        // its own.
        ref = ParseTableReference(TableRef);
        if (ref == nullptr) FoundError(err::E30179);
        GetCurrentToken();
        // A missing closing parenthesis is passed over here.
        if (IsKind(tktRightParenthesis)) GetNextToken();
        std::u16string alias;
        CheckPseudonym(alias);
        // An alias after the brackets replaces any alias given inside them.
        ref->Pseudonym = std::move(alias);
    } else {
        return nullptr;
    }
    // Joins that follow any reference, bracketed or not, fold into it.
    ParseJoin(*ref);
    return ref;
}

void TVOZSQLSelect::ParseFromSubquery(TVOZTableReference& TableRef) {
    TableRef.MakeSubQuery(*LLex, *LQuery);
    GetCurrentToken();
}

void TVOZSQLSelect::ParseNamedTable(TVOZTableReference& TableRef) {
    TableRef.TableType = attTable;
    // The table is in memory if the query is, or if the word MEMORY comes first.
    TableRef.InMemory = LQuery->InMemory;
    if (IsWord(rwMEMORY)) {
        TableRef.InMemory = true;
        GetNextToken();
    }
    if (IsKind(tktParameter)) {
        // A parameter may name a database file in double quotes. Only a non-empty database name is
        // checked.
        ExtractTableNameAndDatabaseName(NameText(), TableRef.DatabaseName, TableRef.TableName);
        if (!TableRef.DatabaseName.empty()) CheckOtherDatabaseFile(TableRef.DatabaseName);
    } else {
        TableRef.TableName = Token.Text;
    }
    GetNextToken();
    if (IsKind(tktDot)) {
        // In db.table, the name read first becomes the database and the name after the dot becomes
        // the table.
        TableRef.DatabaseName = std::move(TableRef.TableName);
        CheckOtherDatabaseFile(TableRef.DatabaseName);
        GetNextToken();
        TableRef.TableName = NameText();
        GetNextToken();
    }
    CheckPseudonym(TableRef.Pseudonym);
    GetCurrentToken();
    if (IsWord(rwPASSWORD)) {
        GetNextToken();
        // The password comes as a quoted string or a parameter.
        if (!IsKind(tktQuotedString) && !IsKind(tktParameter)) PasswordExpected(err::E30178);
        TableRef.Password = NameText();
        GetNextToken();
    }
}

// Each pass reads one join and folds it into TableRef through MakeJoin. The result tells whether
// any join was read.
bool TVOZSQLSelect::ParseJoin(TVOZTableReference& TableRef) {
    bool any = false;
    const TTokenTypes word = MakeTokenTypes(tktReservedWord);
    for (;;) {
        GetCurrentToken();
        if (!(IsWord(rwCROSS) || IsWord(rwNATURAL) || IsWord(rwINNER) || IsWord(rwLEFT) || IsWord(rwRIGHT) ||
              IsWord(rwFULL) || IsWord(rwOUTER) || IsWord(rwJOIN)))
            return any;
        bool natural = false;
        bool wordRead = false;
        // A bare JOIN, an INNER JOIN or an OUTER JOIN with no side stays an inner join.
        TVOZJoinType type = ajtInner;
        // LEFT, RIGHT and FULL may each be followed by OUTER, which changes nothing.
        const auto outerSide = [&](TVOZJoinType Side, const TVOZNativeError& Error) {
            type = Side;
            GetNextToken(word, &Error);
            if (IsWord(rwOUTER)) GetNextToken(word, &err::E30174);
        };
        if (IsWord(rwCROSS)) {
            wordRead = true;
            type = ajtCross;
            GetNextToken(word, &err::E30168);
        } else if (IsWord(rwNATURAL)) {
            wordRead = true;
            natural = true;
            GetNextToken(word, &err::E30169);
            // After NATURAL, INNER or a side may follow. The join is marked natural whatever its
            // type.
            if (IsWord(rwINNER))
                GetNextToken(word, &err::E30170);
            else if (IsWord(rwLEFT))
                outerSide(ajtLeftOuter, err::E30171);
            else if (IsWord(rwRIGHT))
                outerSide(ajtRightOuter, err::E30172);
            else if (IsWord(rwFULL))
                outerSide(ajtFullOuter, err::E30173);
            else if (IsWord(rwOUTER))
                GetNextToken(word, &err::E30174);
        } else if (IsWord(rwINNER)) {
            wordRead = true;
            GetNextToken(word, &err::E30170);
        } else if (IsWord(rwLEFT)) {
            wordRead = true;
            outerSide(ajtLeftOuter, err::E30171);
        } else if (IsWord(rwRIGHT)) {
            wordRead = true;
            outerSide(ajtRightOuter, err::E30172);
        } else if (IsWord(rwFULL)) {
            wordRead = true;
            outerSide(ajtFullOuter, err::E30173);
        } else if (IsWord(rwOUTER)) {
            wordRead = true;
            GetNextToken(word, &err::E30174);
        }
        if (!IsWord(rwJOIN)) {
            // A join keyword that was read but not followed by JOIN is an error.
            if (wordRead) TokenExpected(err::E30175, "JOIN");
            return any;
        }
        GetNextToken();
        auto right = std::make_unique<TVOZTableReference>();
        // The right side goes through ParseTableReference, which itself folds joins that follow
        // it. When no ON or USING comes between them, A CROSS JOIN B CROSS JOIN C nests as A with
        // (B, C). With ON after B, the loop here reads the next join instead, giving ((A, B), C).
        if (ParseTableReference(right.get()) == nullptr) FoundError(err::E30176);
        std::unique_ptr<TVOZSQLExpression> on;
        TVOZColumnList usingFields;
        // ON is tried first, then USING. With neither, both the condition and the column list stay
        // empty, as for CROSS or NATURAL joins.
        if (!ParseJoinCondition(on)) ParseNamedColumnsJoin(usingFields);
        TableRef.MakeJoin(std::move(right), type, natural, std::move(usingFields), std::move(on));
        any = true;
    }
}

bool TVOZSQLSelect::ParseJoinCondition(std::unique_ptr<TVOZSQLExpression>& Expr) {
    GetCurrentToken();
    if (!IsWord(rwON)) return false;
    // The condition is parsed from the ON word as the current token.
    Expr = ParseCondition(true);
    return true;
}

bool TVOZSQLSelect::ParseNamedColumnsJoin(TVOZColumnList& Fields) {
    GetCurrentToken();
    if (!IsWord(rwUSING)) return false;
    GetNextToken();
    if (!IsKind(tktLeftParenthesis)) TokenExpected(err::E30167, "(");
    GetNextToken();
    ParseColumnList(Fields);
    GetCurrentToken();
    if (IsKind(tktRightParenthesis)) GetNextToken();
    return true;
}

}  // namespace voz
