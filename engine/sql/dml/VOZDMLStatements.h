// The data-manipulation statements: INSERT (VALUES rows or a SELECT),
// UPDATE and DELETE. They change a table through ordinary table components
// and the data set's editing (insert, edit, post, delete, bookmarks), and
// count the rows they changed in RowsAffected.
//
// UPDATE and DELETE first find every row their WHERE condition matches
// (the condition goes to the finding table's cursor, where the storage
// engine tests it or turns it into an index scan) and keep the rows'
// bookmarks; only then do they change the rows through a second table
// component. So a change can never move a row into the rows still to be
// visited: UPDATE t SET a = a + 1 WHERE a > 0 changes each row once, with
// or without an index on a. DELETE with a condition has the finding
// cursor's record bitmap filled with the matching rows instead and deletes
// through that cursor, which then steps through the bitmap alone.
//
// INSERT ... SELECT runs its SELECT into a result of its own before the
// first row is inserted, so a SELECT over the target sees the table as it
// was; SET (a, b) = (SELECT ...) takes the subquery's first row.
//
// Outside a transaction UPDATE, DELETE and INSERT ... SELECT take the
// table's ltRW (and, when free, ltXIRW) locks with the documented retries,
// through a cursor of their own before any row is read, and apply their
// changes as one batch, cancelled as a whole on failure; UPDATE tries the batch up
// to 15 times, and its count is that of the attempt that succeeded. Inside
// a transaction they take no table lock and leave committing to it. INSERT
// with VALUES posts row by row: the rows before a failing row stay.
//
// Files: VOZSetFieldValue.cpp (SetVOZVariantIntoField), VOZSQLInsert.cpp,
// VOZSQLUpdate.cpp, VOZSQLDelete.cpp, VOZDMLLocks.cpp (the table locks
// shared by UPDATE and DELETE), VOZRowChangeTarget.cpp (their tables,
// cursor and hold, and the rows they find).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/expr/VOZExpression.h"
#include "engine/sql/stmt/VOZKeptTables.h"
#include "engine/sql/stmt/VOZSQLCommand.h"

namespace db {
class TField;
class TIntegerField;
class TStringField;
}

namespace voz {

class TVOZDataSet;
class TVOZExprNodeConst;
class TVOZSQLUnion;
class TVOZVariant;

// Stores an expression's value in a field of a table component: nullptr
// raises 30359, NULL clears the field; a value that does not fit an
// integer field raises 30435 rather than being cut.
void SetVOZVariantIntoField(const TVOZVariant* Value, db::TField& Field);

// A field with what storing into it needs beyond the value (the range of an
// integer column), found once: a statement run many times into one open
// table finds it at its first run and then only stores.
struct TVOZFieldTarget {
    db::TField* Field = nullptr;
    int64_t Min = 0, Max = 0;  // integer fields only
    // The field's data set and, for a whole number, the field as one: a
    // row inserted aside there takes the value's bytes straight into its
    // record (TVOZDataSet::SetAsideFieldData).
    TVOZDataSet* DataSet = nullptr;
    db::TIntegerField* Integer = nullptr;
    // An 8-bit text field as one, and the room its native bytes are put
    // together in for a row inserted aside, kept from run to run.
    db::TStringField* String = nullptr;
    mutable std::vector<char> Native;
    // The text handed to a text field, its room kept from run to run.
    mutable std::string Text;
};
TVOZFieldTarget MakeFieldTarget(db::TField& Field);
// SetVOZVariantIntoField into the target's field.
void SetVOZVariantIntoField(const TVOZVariant* Value, const TVOZFieldTarget& Target);

class TVOZSQLInsert : public TVOZSQLCommand {
public:
    ~TVOZSQLInsert() override;
    void ExecSQL(void* Query, bool IsRoot, bool RequestLive, bool& ReadOnly, TVOZAO* ParentQueryAO,
                 TVOZCursor* ParentCursor) override;
    // A copy as parsed (VOZDMLClone.cpp).
    std::unique_ptr<TVOZSQLCommand> CloneParsed() const override;
    // VALUES rows of constants and placeholders only (VOZDMLClone.cpp).
    bool TakeRunValues() override;

    std::u16string TableName;
    std::u16string DatabaseFileName;
    std::u16string Password;
    std::vector<std::u16string> FieldNames;
    std::vector<std::vector<std::unique_ptr<TVOZSQLExpression>>> FieldValues;
    std::unique_ptr<TVOZSQLUnion> InternalSelecter;

protected:
    template <class T, class... A>
    friend std::unique_ptr<T> MakeStatement(TVOZLexer& Lexer, TVOZSQLQueryContext& Query, A&&... More);
    TVOZSQLInsert(TVOZLexer& Lexer, TVOZSQLQueryContext& Query);
    // The constants of the VALUES rows, found at the first TakeRunValues
    // (the tree of a kept parse does not change); empty when a value is
    // anything else.
    std::vector<TVOZExprNodeConst*> FRunConstants;
    bool FRunConstantsFound = false;
    // The values of all VALUES rows.
    size_t ValueCount() const {
        size_t n = 0;
        for (const auto& row : FieldValues) n += row.size();
        return n;
    }
    // The field each value place went into at the last run, while the
    // table is the same open table (see TVOZStatementTableUse::OpenStamp):
    // a statement run again finds no field by name. A place not found yet
    // has no field.
    std::vector<TVOZFieldTarget> FTargets;
    uint64_t FTargetsStamp = 0;
    // The table's key in the keep, made once, and where its entry was
    // found at the last run.
    std::string FTableKey;
    TVOZKeptEntryNote FKeptNote;
    void Parse() override;
    void ParseValuesList();
    void CreateInternalSelecter();

private:
    // The steps of ExecSQL: the VALUES rows, or the rows of the SELECT.
    void InsertValues();
    void InsertSelected(bool& ReadOnly);
    // The field value place Index of a row of RowSize values goes into:
    // the listed column of that place, else the table's field of that
    // place; 20259 when there is none.
    db::TField& FieldFor(TVOZTable& Table, size_t Index, size_t RowSize) const;
    // The field of value place Index for this run (see FTargets).
    const TVOZFieldTarget& TargetFor(TVOZTable& Table, size_t Index, size_t RowSize) {
        if (Index < FTargets.size() && FTargets[Index].Field) return FTargets[Index];
        return FindTarget(Table, Index, RowSize);
    }
    const TVOZFieldTarget& FindTarget(TVOZTable& Table, size_t Index, size_t RowSize);
    // Posts the row in insertion, cancelled when that fails; counted.
    void PostRow(TVOZTable& Table);
};

class TVOZSQLUpdate : public TVOZSQLCommand {
public:
    ~TVOZSQLUpdate() override;
    void ExecSQL(void* Query, bool IsRoot, bool RequestLive, bool& ReadOnly, TVOZAO* ParentQueryAO,
                 TVOZCursor* ParentCursor) override;

    std::u16string DatabaseFileName, TableName, Password;
    std::vector<std::u16string> FieldNames;
    std::vector<std::unique_ptr<TVOZSQLExpression>> FieldValues;
    bool IsFieldValuesSubquery = false;
    std::unique_ptr<TVOZSQLExpression> FieldValuesSubqueryExpr;
    // The WHERE condition; empty for every row.
    std::unique_ptr<TVOZSQLExpression> SearchCondition;
    std::u16string FTablePseudonym;

protected:
    template <class T, class... A>
    friend std::unique_ptr<T> MakeStatement(TVOZLexer& Lexer, TVOZSQLQueryContext& Query, A&&... More);
    TVOZSQLUpdate(TVOZLexer& Lexer, TVOZSQLQueryContext& Query);
    void Parse() override;
    void ReadColumnName();
};

class TVOZSQLDelete : public TVOZSQLCommand {
public:
    ~TVOZSQLDelete() override;
    void ExecSQL(void* Query, bool IsRoot, bool RequestLive, bool& ReadOnly, TVOZAO* ParentQueryAO,
                 TVOZCursor* ParentCursor) override;

    std::u16string DatabaseFileName, TableName, Password, TableAlias;
    std::unique_ptr<TVOZSQLExpression> SearchCondition;

protected:
    template <class T, class... A>
    friend std::unique_ptr<T> MakeStatement(TVOZLexer& Lexer, TVOZSQLQueryContext& Query, A&&... More);
    TVOZSQLDelete(TVOZLexer& Lexer, TVOZSQLQueryContext& Query);
    void Parse() override;
};

}  // namespace voz
