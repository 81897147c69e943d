// The data-definition and transaction statements: CREATE, DROP, ALTER,
// RENAME and TRUNCATE TABLE, CREATE and DROP INDEX, START TRANSACTION,
// COMMIT [FLUSH] and ROLLBACK.
//
// A table statement does its work through a table component made for it on
// the query's database (or, when the engine option allows, on another
// database file), filling the component's advanced definitions and calling
// its maintenance; the transaction statements act on the query's database
// component, so a transaction lasts from START TRANSACTION to COMMIT or
// ROLLBACK in this or a later script, and is rolled back when the session
// ends without either. None of them returns rows or counts any.
//
// Column definitions apply only what the statement gave (each attribute has
// its "new..." flag). A text default is kept as the quoted expression that
// gives the text back, its quotes inside doubled, so any text (apostrophes
// and double quotes included) comes back unchanged at every insert.
//
// Files: VOZDDLTableElements.cpp (column and index elements, types,
// options, defaults), VOZDDLTable.cpp (the table statements),
// VOZDDLIndex.cpp (CREATE and DROP INDEX), VOZDDLTransaction.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/VOZCompression.h"
#include "engine/foundation/VOZTypes.h"
#include "engine/foundation/VOZVariant.h"
#include "engine/sql/stmt/VOZSQLCommand.h"

namespace voz {

class TVOZAdvFieldDef;
class TVOZTable;

// One column definition of CREATE TABLE or ALTER TABLE ADD / MODIFY.
struct TSQLFieldDef {
    std::u16string FieldName;
    bool CreateIfNotExists = false;
    bool newFieldType = false;
    TVOZAdvancedFieldType FieldType = aftUnknown;
    bool newLength = false;
    int32_t Length = 0;
    bool newRequired = false;
    bool Required = false;
    bool newAutoincIncrement = false;
    int64_t AutoincIncrement = 0;
    bool newAutoincLastValue = false;
    int64_t AutoincLastValue = 0;
    bool newAutoincMinValue = false;
    int64_t AutoincMinValue = 0;
    bool newAutoincMaxValue = false;
    int64_t AutoincMaxValue = 0;
    bool newAutoincCycled = false;
    bool AutoincCycled = false;
    bool newBlobBlockSize = false;
    int32_t BlobBlockSize = 0;
    bool newBlobCompressionAlgorithm = false;
    TVOZCompressionAlgorithm BlobCompressionAlgorithm = acaNone;
    bool newBlobCompressionMode = false;
    uint8_t BlobCompressionMode = 0;
    bool newDefaultValue = false;
    TVOZVariant DefaultValue;
    bool newMinValue = false;
    TVOZVariant MinValue;
    bool newMaxValue = false;
    TVOZVariant MaxValue;
};

class TSQLFieldDefs {
public:
    TSQLFieldDef& AddCreated();
    int32_t GetCount() const { return static_cast<int32_t>(FItems.size()); }
    TSQLFieldDef& GetDef(int32_t Index) const { return *FItems.at(static_cast<size_t>(Index)); }

private:
    std::vector<std::unique_ptr<TSQLFieldDef>> FItems;
};

struct TVOZIndexField {
    std::u16string FieldName;
    bool desc = false;
    bool nocase = false;
};

// The statements' own index record (the storage engine's index class has
// the shorter name).
struct TVOZSQLIndex {
    std::u16string IndexName;  // empty when not named
    bool Unique = false;
    bool Primary = false;
    std::vector<TVOZIndexField> IndexFields;
};

// ---------------------------------------------------------------------------
// The table statements' base: the table name, the element list and the
// table component.
class TVOZDDLTableManipulation : public TVOZSQLCommand {
public:
    std::u16string Password;
    std::u16string DatabaseName;  // another database file, empty for the query's
    std::u16string TableName;
    std::u16string TableAlias;
    TSQLFieldDefs SQLFieldDefs;
    std::vector<TVOZSQLIndex> Indexes;

protected:
    using TVOZSQLCommand::TVOZSQLCommand;
    // Refuses tokens after the statement (30246).
    void Parse() override;

    void ParseTableName();
    // "(" elements ")": columns, PRIMARY KEY, [UNIQUE] INDEX.
    void ParseTableElementList();
    void ParseColumnDefinition();
    void FillColumnType(TSQLFieldDef& Def);
    void ParseAutoincOptions(TSQLFieldDef& Def);
    void ParseColumnOptions(TSQLFieldDef& Def);
    void ParseColumnRequared(TSQLFieldDef& Def);
    void ParseDefaultValue(TSQLFieldDef& Def);
    void ParseMinValue(TSQLFieldDef& Def);
    void ParseMaxValue(TSQLFieldDef& Def);
    void ParseLimit(bool IsNo, TVOZVariant& Value);
    void ParseFieldPrimaryKey(TSQLFieldDef& Def);
    void ParseFieldUnique(TSQLFieldDef& Def);
    void ParsePrimaryKey();
    void ParseIndex();
    void ParseIndexFields(TVOZSQLIndex& Index);
    // The next token as a 64-bit integer (30292, 30291); it stays current.
    int64_t ParseInteger();

    // The statement's table component, with the column definitions as its
    // advanced field definitions when FillFieldDefs.
    std::unique_ptr<class TVOZStatementTable> CreateInternalVOZTable(bool FillFieldDefs);
    static void FillAdvFieldDef(TVOZAdvFieldDef& FieldDef, const TSQLFieldDef& SQLFieldDef);
    // The statement's indexes into the table's advanced and restructure
    // index definitions.
    void AddIndexes(TVOZTable& Table);
};

class TVOZDDLCreateTable : public TVOZDDLTableManipulation {
public:
    void ExecSQL(void* Query, bool IsRoot, bool RequestLive, bool& ReadOnly, TVOZAO* ParentQueryAO,
                 TVOZCursor* ParentCursor) override;
    bool FCreateIfNotExists = false;

protected:
    template <class T, class... A>
    friend std::unique_ptr<T> MakeStatement(TVOZLexer& Lexer, TVOZSQLQueryContext& Query, A&&... More);
    using TVOZDDLTableManipulation::TVOZDDLTableManipulation;
    void Parse() override;
};

class TVOZDDLDropTable : public TVOZDDLTableManipulation {
public:
    void ExecSQL(void* Query, bool IsRoot, bool RequestLive, bool& ReadOnly, TVOZAO* ParentQueryAO,
                 TVOZCursor* ParentCursor) override;
    bool FDropIfExists = false;

protected:
    template <class T, class... A>
    friend std::unique_ptr<T> MakeStatement(TVOZLexer& Lexer, TVOZSQLQueryContext& Query, A&&... More);
    using TVOZDDLTableManipulation::TVOZDDLTableManipulation;
    void Parse() override;
};

class TVOZDDLTruncateTable : public TVOZDDLTableManipulation {
public:
    void ExecSQL(void* Query, bool IsRoot, bool RequestLive, bool& ReadOnly, TVOZAO* ParentQueryAO,
                 TVOZCursor* ParentCursor) override;

protected:
    template <class T, class... A>
    friend std::unique_ptr<T> MakeStatement(TVOZLexer& Lexer, TVOZSQLQueryContext& Query, A&&... More);
    using TVOZDDLTableManipulation::TVOZDDLTableManipulation;
    void Parse() override;
};

enum TAlterType { atAdd, atDrop, atModify, atRenameColumn, atRenameTable };

class TVOZDDLAlterTable : public TVOZDDLTableManipulation {
public:
    void ExecSQL(void* Query, bool IsRoot, bool RequestLive, bool& ReadOnly, TVOZAO* ParentQueryAO,
                 TVOZCursor* ParentCursor) override;
    TAlterType AlterType = atAdd;
    std::vector<std::u16string> DropColumnNamesList;
    std::vector<std::u16string> RenameColumnOldNamesList;
    std::vector<std::u16string> RenameColumnNewNamesList;
    std::u16string NewTableName;

protected:
    template <class T, class... A>
    friend std::unique_ptr<T> MakeStatement(TVOZLexer& Lexer, TVOZSQLQueryContext& Query, A&&... More);
    using TVOZDDLTableManipulation::TVOZDDLTableManipulation;
    void Parse() override;
    void ParseAlterTypeToken();
    void AddColumn(TVOZTable& Table);
    void DropColumn(TVOZTable& Table);
    void Modify(TVOZTable& Table);
};

// RENAME [TABLE] t TO u: runs as ALTER TABLE t RENAME TO u.
class TVOZDDLRenameTable : public TVOZDDLAlterTable {
protected:
    template <class T, class... A>
    friend std::unique_ptr<T> MakeStatement(TVOZLexer& Lexer, TVOZSQLQueryContext& Query, A&&... More);
    using TVOZDDLAlterTable::TVOZDDLAlterTable;
    void Parse() override;
};

// ---------------------------------------------------------------------------
class TVOZDDLCreateIndex : public TVOZSQLCommand {
public:
    void ExecSQL(void* Query, bool IsRoot, bool RequestLive, bool& ReadOnly, TVOZAO* ParentQueryAO,
                 TVOZCursor* ParentCursor) override;
    bool Unique = false;
    std::u16string IndexName, DatabaseFileName, TableName, TableAlias, Password;
    bool InMemory = false;
    std::vector<TVOZIndexField> VOZIndexFields;

protected:
    template <class T, class... A>
    friend std::unique_ptr<T> MakeStatement(TVOZLexer& Lexer, TVOZSQLQueryContext& Query, A&&... More);
    using TVOZSQLCommand::TVOZSQLCommand;
    void Parse() override;
};

class TVOZDDLDropIndex : public TVOZSQLCommand {
public:
    void ExecSQL(void* Query, bool IsRoot, bool RequestLive, bool& ReadOnly, TVOZAO* ParentQueryAO,
                 TVOZCursor* ParentCursor) override;
    std::u16string IndexName, DatabaseFileName, TableName, TableAlias, Password;
    bool InMemory = false;

protected:
    template <class T, class... A>
    friend std::unique_ptr<T> MakeStatement(TVOZLexer& Lexer, TVOZSQLQueryContext& Query, A&&... More);
    using TVOZSQLCommand::TVOZSQLCommand;
    void Parse() override;
};

// ---------------------------------------------------------------------------
class TVOZSQLStartTransaction : public TVOZSQLCommand {
public:
    void ExecSQL(void* Query, bool IsRoot, bool RequestLive, bool& ReadOnly, TVOZAO* ParentQueryAO,
                 TVOZCursor* ParentCursor) override;

protected:
    template <class T, class... A>
    friend std::unique_ptr<T> MakeStatement(TVOZLexer& Lexer, TVOZSQLQueryContext& Query, A&&... More);
    using TVOZSQLCommand::TVOZSQLCommand;
    void Parse() override;
};

class TVOZSQLCommit : public TVOZSQLCommand {
public:
    void ExecSQL(void* Query, bool IsRoot, bool RequestLive, bool& ReadOnly, TVOZAO* ParentQueryAO,
                 TVOZCursor* ParentCursor) override;
    bool FFlush = false;

protected:
    template <class T, class... A>
    friend std::unique_ptr<T> MakeStatement(TVOZLexer& Lexer, TVOZSQLQueryContext& Query, A&&... More);
    using TVOZSQLCommand::TVOZSQLCommand;
    void Parse() override;
};

class TVOZSQLRollback : public TVOZSQLCommand {
public:
    void ExecSQL(void* Query, bool IsRoot, bool RequestLive, bool& ReadOnly, TVOZAO* ParentQueryAO,
                 TVOZCursor* ParentCursor) override;

protected:
    template <class T, class... A>
    friend std::unique_ptr<T> MakeStatement(TVOZLexer& Lexer, TVOZSQLQueryContext& Query, A&&... More);
    using TVOZSQLCommand::TVOZSQLCommand;
    void Parse() override;
};

}  // namespace voz
