/*
 * Turns finished row lists into a new database file. WriteDatabase creates the database under a
 * ".part" name beside the target and opens it. It then creates every schema table through
 * CreateTable and hands each table's rows to FillTable, which appends them in batched
 * transactions. Tables reach the open database through the shared name kDatabaseName, so the
 * database must be created and opened before any table is touched. Any failure deletes the partial
 * file and rethrows, and only a closed, complete file is renamed to the target.
 */
#include <stdexcept>
#include <system_error>

#include "engine/components/database/VOZDatabase.h"
#include "engine/components/defs/VOZAdvDefs.h"
#include "engine/components/table/VOZTable.h"
#include "platform/db/Field.h"
#include "platform/db/IndexDefs.h"
#include "platform/ui/base/DatabaseSettings.h"
#include "tools/gen/db/GenDb.h"
#include "tools/gen/db/Schema.h"

namespace gen::db {

namespace {

namespace fs = std::filesystem;

// The database and every table component get this same name, and it is how a table finds the open
// database.
constexpr const char* kDatabaseName = "GeneratedDatabase";
// Rows written per transaction: one commit per row would sync the file
// twice for each of tbMain's sixty thousand days.
constexpr size_t kRowsPerCommit = 4000;

// Maps the schema's column kinds one to one, so the throw is reached only by a value outside the
// enumeration.
voz::TVOZAdvancedFieldType AdvancedType(TColumnType Type) {
    switch (Type) {
        case TColumnType::Integer: return voz::aftInteger;
        case TColumnType::AutoInc: return voz::aftAutoIncInteger;
        case TColumnType::Double: return voz::aftDouble;
        case TColumnType::WideString: return voz::aftWideString;
        case TColumnType::WideMemo: return voz::aftWideMemo;
        case TColumnType::Blob: return voz::aftBlob;
    }
    throw std::logic_error("unknown column type");
}

void CreateTable(const TTableSpec& Spec) {
    voz::TVOZTable table;
    table.SetDatabaseName(kDatabaseName);
    table.SetTableName(Spec.Name);
    for (const TColumnSpec& c : Spec.Columns) {
        voz::TVOZAdvFieldDef& def = table.AdvFieldDefs().Add(c.Name, AdvancedType(c.Type), c.Size, false);
        // Defaults exist only as integers in the column spec, so they are always written with
        // SetAsInteger.
        if (c.Default) def.DefaultValue().SetAsInteger(*c.Default);
    }
    for (const TIndexSpec& i : Spec.Indexes) {
        ::db::TIndexOptions options = 0;
        if (i.Primary) options |= ::db::ixPrimary;
        if (i.Unique) options |= ::db::ixUnique;
        // Fields is passed in the schema's ";"-separated form, for example "Year;Month;Day" for
        // tbMain's key.
        table.AdvIndexDefs().Add(i.Name, i.Fields, options);
    }
    table.CreateTable();
}

void SetValue(::db::TField& Field, const TValue& Value) {
    // An empty variant clears the field, so the column takes NULL or its default; the final branch
    // handles the byte vector, the only alternative left.
    if (std::holds_alternative<std::monostate>(Value)) Field.Clear();
    else if (const auto* i = std::get_if<int32_t>(&Value)) Field.SetAsInteger(*i);
    else if (const auto* d = std::get_if<double>(&Value)) Field.SetAsFloat(*d);
    else if (const auto* s = std::get_if<std::u16string>(&Value)) Field.SetAsWideString(*s);
    else Field.SetAsBytes(std::get<std::vector<uint8_t>>(Value));
}

void FillTable(voz::TVOZDatabase& Database, const TTableRows& Rows) {
    // An empty row list never opens the table.
    if (Rows.Rows.empty()) return;
    voz::TVOZTable table;
    table.SetDatabaseName(kDatabaseName);
    table.SetTableName(Rows.Table);
    table.Open();
    // Rows are committed in batches of kRowsPerCommit, so 9000 rows commit as 4000, 4000 and 1000.
    for (size_t first = 0; first < Rows.Rows.size(); first += kRowsPerCommit) {
        Database.StartTransaction();
        try {
            for (size_t r = first; r < std::min(Rows.Rows.size(), first + kRowsPerCommit); ++r) {
                table.Append();
                for (const auto& [column, value] : Rows.Rows[r]) SetValue(table.FieldByName(column), value);
                table.Post();
            }
            Database.Commit(false);
        } catch (...) {
            // A row that was appended but not posted is cancelled before the rollback, so the
            // table leaves its edit state.
            if (table.State() != ::db::dsBrowse) table.Cancel();
            Database.Rollback();
            throw;
        }
    }
    table.Close();
}

}  // namespace

fs::path DatabasePath(const fs::path& ProgramDir) {
    // Each backslash becomes a slash so the relative path splits into components on every
    // platform, for example "A\B" becomes "A/B".
    std::string documented = ui::kDatabaseFile;
    for (char& c : documented)
        if (c == '\\') c = '/';
    return ProgramDir / documented;
}

void WriteDatabase(const fs::path& File, const std::u16string& Password, const std::vector<TTableRows>& Rows) {
    fs::create_directories(File.parent_path());
    const fs::path part = fs::path(File).concat(".part");
    // A leftover from an earlier failed run is removed first, because CreateDatabase makes the
    // file anew.
    fs::remove(part);
    try {
        voz::TVOZDatabase database;
        database.SetDatabaseName(kDatabaseName);
        database.SetDatabaseFileName(part.string());
        database.SetPasswordText(Password);
        database.SetSilentMode(true);
        database.CreateDatabase();
        database.Open();
        for (const TTableSpec& spec : Schema()) CreateTable(spec);
        for (const TTableRows& rows : Rows) {
            // This call is made only for its throw: an unknown table name fails before any of its
            // rows is written.
            TableSpec(rows.Table);  // a table the schema lacks is an error
            try {
                FillTable(database, rows);
            } catch (const std::exception& e) {
                // Prefixes the table name so the message says which table's rows failed.
                throw std::runtime_error(rows.Table + ": " + e.what());
            }
        }
        database.Close();
    } catch (...) {
        std::error_code ignored;
        // The non-throwing overload keeps a cleanup failure from replacing the exception being
        // rethrown.
        fs::remove(part, ignored);
        throw;
    }
    // Reached only after Close, so the file that gets renamed is complete.
    fs::rename(part, File);
}

void GenerateDatabase(const fs::path& ProgramDir, const TSeeds& Seeds, const std::u16string& Password) {
    WriteDatabase(DatabasePath(ProgramDir), Password, AllRows(Seeds));
}

}  // namespace gen::db
