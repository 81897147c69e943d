// CREATE, DROP, TRUNCATE, ALTER and RENAME TABLE.
#include "engine/components/defs/VOZAdvDefs.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/sql/ddl/VOZDDLStatements.h"
#include "engine/sql/ddl/VOZStatementTable.h"
#include "platform/rtl/CodePage.h"

namespace voz {

namespace {

// Joins with the given separator and none at the ends: {"a","b"} with "," gives "a,b".
std::string Joined(const std::vector<std::string>& Items, const char* Separator) {
    std::string text;
    for (size_t i = 0; i < Items.size(); ++i) text += (i ? Separator : "") + Items[i];
    return text;
}

// Runs Step; any failure of the engine or the components comes back as
// Error with its message.
template <class F>
void Rethrown(const TVOZNativeError& Error, F&& Step) {
    // Only rtl::Exception is caught. Its message is carried as UTF-8 text into an error with the
    // statement's own code, so callers see one code per statement.
    try {
        Step();
    } catch (const rtl::Exception& e) {
        throw EVOZException::Fmt(Error, rtl::UTF8Text{e.Message()});
    }
}

}  // namespace

// ---- the base ----

void TVOZDDLTableManipulation::Parse() {
    // Looks ahead without consuming. Any token after the statement is refused with 30246 and its
    // line and column.
    TToken next;
    if (LLex->LookNextToken(next))
        throw EVOZException::Fmt(err::E30246, next.Text, next.LineNum, next.ColumnNum);
}

void TVOZDDLTableManipulation::ParseTableName() {
    ParseTableNameToken(DatabaseName, TableName, IntoMemory, Password, TableAlias);
}

// With FillFieldDefs, the component's advanced field definitions are cleared and replaced by one
// per SQL column definition, in statement order. Without it, the component's definitions are left
// as they are.
std::unique_ptr<TVOZStatementTable> TVOZDDLTableManipulation::CreateInternalVOZTable(bool FillFieldDefs) {
    auto table = std::make_unique<TVOZStatementTable>(*LQuery, DatabaseName, TableName, Password, IntoMemory);
    if (FillFieldDefs) {
        TVOZAdvFieldDefs& defs = table->Table().AdvFieldDefs();
        defs.Clear();
        for (int32_t i = 0; i < SQLFieldDefs.GetCount(); ++i) FillAdvFieldDef(defs.AddFieldDef(), SQLFieldDefs.GetDef(i));
    }
    return table;
}

// The name is always set. Every other attribute is written only when its new... flag is set, so
// MODIFY leaves the unnamed attributes of an existing column unchanged. AutoincLastValue goes in
// as the initial value.
void TVOZDDLTableManipulation::FillAdvFieldDef(TVOZAdvFieldDef& FieldDef, const TSQLFieldDef& Def) {
    FieldDef.SetName(EngineName(Def.FieldName));
    if (Def.newFieldType) FieldDef.SetDataType(Def.FieldType);
    if (Def.newLength) FieldDef.SetSize(Def.Length);
    if (Def.newRequired) FieldDef.SetRequired(Def.Required);
    if (Def.newAutoincIncrement) FieldDef.SetAutoincIncrement(Def.AutoincIncrement);
    if (Def.newAutoincLastValue) FieldDef.SetAutoincInitialValue(Def.AutoincLastValue);
    if (Def.newAutoincMinValue) FieldDef.SetAutoincMinValue(Def.AutoincMinValue);
    if (Def.newAutoincMaxValue) FieldDef.SetAutoincMaxValue(Def.AutoincMaxValue);
    if (Def.newAutoincCycled) FieldDef.SetAutoincCycled(Def.AutoincCycled);
    if (Def.newBlobBlockSize) FieldDef.SetBLOBBlockSize(Def.BlobBlockSize);
    if (Def.newBlobCompressionAlgorithm)
        FieldDef.SetBLOBCompressionAlgorithm(ConvertVOZCompressionAlgorithmToCompressionAlgorithm(Def.BlobCompressionAlgorithm));
    if (Def.newBlobCompressionMode) FieldDef.SetBLOBCompressionMode(Def.BlobCompressionMode);
    if (Def.newDefaultValue) FieldDef.DefaultValue().Assign(Def.DefaultValue, true);
    if (Def.newMinValue) FieldDef.MinValue().Assign(Def.MinValue, true);
    if (Def.newMaxValue) FieldDef.MaxValue().Assign(Def.MaxValue, true);
}

// Clears IndexDefs first. Each statement index is then added under the same name, fields and
// options to both the advanced and the restructure definitions.
void TVOZDDLTableManipulation::AddIndexes(TVOZTable& Table) {
    Table.IndexDefs().Clear();
    for (const TVOZSQLIndex& index : Indexes) {
        std::string name = EngineName(index.IndexName);
        std::vector<std::string> fields, desc, nocase;
        for (const TVOZIndexField& field : index.IndexFields) {
            const std::string column = EngineName(field.FieldName);
            fields.push_back(column);
            if (field.desc) desc.push_back(column);
            if (field.nocase) nocase.push_back(column);
        }
        // An unnamed index takes its name from its kind and columns. On columns a and b, a primary
        // key becomes C_PK$a$b, a unique index C_Unique$a$b, and any other i$a$b. Primary wins
        // when both flags are set.
        if (name.empty()) {
            name = index.Primary ? "C_PK" : index.Unique ? "C_Unique" : "i";
            for (const std::string& column : fields) name += "$" + column;
        }
        // The flags combine: an index that is both primary and unique carries ixPrimary and
        // ixUnique.
        db::TIndexOptions options = 0;
        if (index.Primary) options |= db::ixPrimary;
        if (index.Unique) options |= db::ixUnique;
        Table.AdvIndexDefs().Add(name, Joined(fields, ","), options, false, Joined(desc, ","), Joined(nocase, ","));
        Table.RestructureIndexDefs().Add(name, Joined(fields, ","), options, false, Joined(desc, ","),
                                         Joined(nocase, ","));
    }
}

// ---- CREATE TABLE ----

void TVOZDDLCreateTable::Parse() {
    // Reads [IF NOT EXISTS] name ( elements ). IF must be followed by NOT (30486) and then EXISTS
    // (30487).
    if (!GetNextToken()) throw EVOZException(err::E30249);
    if (IsWord(rwIF)) {
        GetNextToken(0, &err::E30161);
        if (!IsWord(rwNOT)) TokenExpected(err::E30486, "NOT");
        GetNextToken(0, &err::E30161);
        if (!IsWord(rwEXISTS)) TokenExpected(err::E30487, "EXISTS");
        FCreateIfNotExists = true;
        GetNextToken(0, &err::E30161);
    }
    ParseTableName();
    ParseTableElementList();
    // Called last, so any token after the element list is refused.
    TVOZDDLTableManipulation::Parse();
}

// An existing table ends the statement quietly with IF NOT EXISTS and raises 30247 otherwise.
// Indexes are added only just before CreateTable, and a failure of either comes back as 30248.
void TVOZDDLCreateTable::ExecSQL(void*, bool, bool, bool&, TVOZAO*, TVOZCursor*) {
    RowsAffected = 0;
    auto statementTable = CreateInternalVOZTable(true);
    TVOZTable& table = statementTable->Table();
    if (table.Exists()) {
        if (FCreateIfNotExists) return;
        throw EVOZException::Fmt(err::E30247, table.TableName());
    }
    Rethrown(err::E30248, [&] {
        AddIndexes(table);
        table.CreateTable();
    });
}

// ---- DROP TABLE, TRUNCATE ----

namespace {

// After DROP TABLE and TRUNCATE the table name (and its options) must end
// the statement: a stray word is no option of either.
void RefuseTrailing(TVOZSQLCommand& Statement, TToken& Token) {
    // Token is the statement's current token, passed in so that its text and position go into the
    // message.
    if (Statement.GetCurrentToken())
        throw EVOZException::Fmt(err::E30246, Token.Text, Token.LineNum, Token.ColumnNum);
}

}  // namespace

// IF must be followed by EXISTS (30485).
void TVOZDDLDropTable::Parse() {
    if (!GetNextToken()) throw EVOZException(err::E30251);
    if (IsWord(rwIF)) {
        GetNextToken(0, &err::E30161);
        if (!IsWord(rwEXISTS)) TokenExpected(err::E30485, "EXISTS");
        FDropIfExists = true;
        GetNextToken(0, &err::E30161);
    }
    ParseTableName();
    // Checks the token already current; the base Parse then checks the one after it.
    RefuseTrailing(*this, Token);
    TVOZDDLTableManipulation::Parse();
}

// Made without field definitions, since dropping needs only the table. DeleteTable failures come
// back as 30250.
void TVOZDDLDropTable::ExecSQL(void*, bool, bool, bool&, TVOZAO*, TVOZCursor*) {
    RowsAffected = 0;
    auto statementTable = CreateInternalVOZTable(false);
    TVOZTable& table = statementTable->Table();
    if (!table.Exists()) {
        // A missing table is an error unless the statement said IF EXISTS:
        // a script that drops the wrong name should not run on as if it
        // had dropped it.
        if (FDropIfExists) return;
        throw EVOZException::Fmt(err::E30426, table.TableName());
    }
    Rethrown(err::E30250, [&] { table.DeleteTable(); });
}

// The word TABLE is optional, so TRUNCATE t and TRUNCATE TABLE t read the same.
void TVOZDDLTruncateTable::Parse() {
    if (!GetNextToken()) throw EVOZException(err::E30490);
    if (IsWord(rwTABLE)) GetNextToken(0, &err::E30161);
    ParseTableName();
    RefuseTrailing(*this, Token);
    TVOZDDLTableManipulation::Parse();
}

// Any failure of EmptyTable comes back as 30491 with its message.
void TVOZDDLTruncateTable::ExecSQL(void*, bool, bool, bool&, TVOZAO*, TVOZCursor*) {
    RowsAffected = 0;
    auto statementTable = CreateInternalVOZTable(false);
    Rethrown(err::E30491, [&] { statementTable->Table().EmptyTable(); });
}

// ---- ALTER TABLE, RENAME ----

void TVOZDDLAlterTable::Parse() {
    // Advances to the table name first; ParseAlterTypeToken then reads what follows it.
    if (!GetNextToken()) throw EVOZException(err::E30261);
    ParseTableName();
    ParseAlterTypeToken();
}

// The current token must be a reserved word (30253), and only ADD, MODIFY, DROP or RENAME is
// accepted (30252).
void TVOZDDLAlterTable::ParseAlterTypeToken() {
    GetCurrentToken();
    if (!IsKind(tktReservedWord)) FoundError(err::E30253);
    // ADD and MODIFY share the element-list grammar. ExecSQL tells them apart only by AlterType.
    if (IsWord(rwADD) || IsWord(rwMODIFY)) {
        AlterType = IsWord(rwADD) ? atAdd : atModify;
        GetNextToken(0, &err::E30161);
        ParseTableElementList();
        TVOZDDLTableManipulation::Parse();
    } else if (IsWord(rwDROP)) {
        AlterType = atDrop;
        // DROP COLUMN name, or DROP (name, ...): only a column can be
        // dropped, so a word there is never taken for the column's name.
        GetNextToken(0, &err::E30161);
        TVOZColumnList columns;
        if (IsWord(rwCOLUMN)) {
            GetNextToken(0, &err::E30161);
            if (!IsName() && !IsKind(tktReservedWord)) FoundError(err::E30274);
            DropColumnNamesList.push_back(NameText());
            GetNextToken();
        } else if (IsKind(tktLeftParenthesis)) {
            GetNextToken(0, &err::E30161);
            ParseColumnList(columns);
            GetCurrentToken();
            if (!IsKind(tktRightParenthesis)) FoundError(err::E30276);
            DropColumnNamesList = *columns;
            GetNextToken();
        } else {
            FoundError(err::E30429);
        }
        RefuseTrailing(*this, Token);
    } else if (IsWord(rwRENAME)) {
        GetNextToken(0, &err::E30161);
        // RENAME TO names a new table. Otherwise RENAME [COLUMN] old TO new renames one column, so
        // each rename list gets one name.
        if (IsWord(rwTO)) {
            AlterType = atRenameTable;
            GetNextToken(0, &err::E30161);
            NewTableName = NameText();
        } else {
            AlterType = atRenameColumn;
            if (IsWord(rwCOLUMN)) GetNextToken(0, &err::E30161);
            RenameColumnOldNamesList.push_back(NameText());
            GetNextToken(0, &err::E30161);
            if (!IsWord(rwTO)) TokenExpected(err::E30352, "TO");
            GetNextToken(0, &err::E30161);
            RenameColumnNewNamesList.push_back(NameText());
        }
        // Steps past the last name so that RefuseTrailing sees whatever follows it.
        GetNextToken();
        RefuseTrailing(*this, Token);
    } else {
        FoundError(err::E30252);
    }
}

// Starts from the current token, while ALTER's Parse advances first. It reads the table name, then
// TO (30355) and the new name. AlterType makes ExecSQL rename the table.
void TVOZDDLRenameTable::Parse() {
    if (!GetCurrentToken()) throw EVOZException(err::E30354);
    AlterType = atRenameTable;
    ParseTableName();
    GetCurrentToken();
    if (!IsWord(rwTO)) TokenExpected(err::E30355, "TO");
    GetNextToken(0, &err::E30161);
    NewTableName = NameText();
    GetNextToken();
    RefuseTrailing(*this, Token);
}

// A column already in the restructure definitions raises 30351, unless its definition said IF NOT
// EXISTS. In that case it is skipped and left unchanged. The statement's indexes are added
// afterwards.
void TVOZDDLAlterTable::AddColumn(TVOZTable& Table) {
    TVOZAdvFieldDefs& defs = Table.RestructureFieldDefs();
    for (int32_t i = 0; i < SQLFieldDefs.GetCount(); ++i) {
        const TSQLFieldDef& def = SQLFieldDefs.GetDef(i);
        if (defs.Find(EngineName(def.FieldName)) == nullptr) {
            FillAdvFieldDef(defs.AddFieldDef(), def);
        } else if (!def.CreateIfNotExists) {
            throw EVOZException::Fmt(err::E30351, EngineName(def.FieldName));
        }
    }
    AddIndexes(Table);
}

void TVOZDDLAlterTable::DropColumn(TVOZTable& Table) {
    // Each name is converted to the engine's form and removed from the restructure definitions.
    for (const std::u16string& name : DropColumnNamesList) Table.RestructureFieldDefs().DeleteFieldDef(EngineName(name));
}

// Every named column must already exist (30259). Only attributes flagged in the statement are
// overwritten, and the statement's indexes are added after.
void TVOZDDLAlterTable::Modify(TVOZTable& Table) {
    for (int32_t i = 0; i < SQLFieldDefs.GetCount(); ++i) {
        const TSQLFieldDef& def = SQLFieldDefs.GetDef(i);
        TVOZAdvFieldDef* field = Table.RestructureFieldDefs().Find(EngineName(def.FieldName));
        if (field == nullptr) throw EVOZException::Fmt(err::E30259, EngineName(def.FieldName));
        FillAdvFieldDef(*field, def);
    }
    AddIndexes(Table);
}

// Everything runs inside Rethrown, so failures come back as 30265. The rename cases return
// straight after RenameField or RenameTable. ADD, DROP and MODIFY only edit the restructure
// definitions, which take effect when RestructureTable runs.
void TVOZDDLAlterTable::ExecSQL(void*, bool, bool, bool&, TVOZAO*, TVOZCursor*) {
    RowsAffected = 0;
    auto statementTable = CreateInternalVOZTable(false);
    TVOZTable& table = statementTable->Table();
    Rethrown(err::E30265, [&] {
        // Opening loads the table's definitions into the restructure ones.
        table.Open();
        table.Close();
        switch (AlterType) {
            case atAdd: AddColumn(table); break;
            case atDrop: DropColumn(table); break;
            case atModify: Modify(table); break;
            case atRenameColumn:
                // Old and new lists are walked in step by index; the parser puts one name in each.
                for (size_t i = 0; i < RenameColumnOldNamesList.size(); ++i)
                    table.RenameField(EngineName(RenameColumnOldNamesList[i]), EngineName(RenameColumnNewNamesList[i]));
                return;
            case atRenameTable: table.RenameTable(EngineName(NewTableName)); return;
        }
        std::string log;
        // A false result raises 30347 with the log text.
        if (!table.RestructureTable(log)) throw EVOZException::Fmt(err::E30347, rtl::UTF8Text{log});
    });
}

}  // namespace voz
