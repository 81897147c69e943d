/*
 * Builds the generated database file once per test process and gives the tests ways to open it and
 * read it back. SharedDatabase makes a private copy of the build's database file, or generates one
 * from the repository's seeds when there is none, and always returns the same path afterwards.
 * OpenDatabase registers a database component under a name. OpenTable and the query tests find
 * that database only by this name, so the database must be opened first and must stay open while
 * they are used. DumpRows reduces a table to sorted text lines, so that two tables can be compared
 * as plain vectors.
 */
#include "tests/tools/gen/db/GeneratedDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "platform/rtl/UTF.h"
#include "platform/ui/base/DatabaseSettings.h"
#include "tests/support/TempFolder.h"

namespace gendb_test {

namespace fs = std::filesystem;

// The seeds come from two compile-time folders: the source tree's data folder and the shared data
// folder.
gen::db::TSeeds RepositorySeeds() { return {fs::path(VOZ_SOURCE_DIR) / "data", fs::path(VOZ_SHARED_DATA_DIR)}; }

const fs::path& SharedDatabase() {
    // The function-local static runs this lambda only on the first call; every later call returns
    // the same path without copying or generating again.
    static const fs::path file = [] {
        // Removed when the test program ends.
        static const voztest::TempFolder temp;
        const fs::path& folder = temp.Folder();
        // The build writes the database once with the generator program;
        // each test process reads its own copy, so that no test can change
        // what another one sees. Without that file, generate it here.
#ifdef VOZ_GENERATED_PROGRAM_DIR
        const fs::path built = gen::db::DatabasePath(VOZ_GENERATED_PROGRAM_DIR);
#else
        // Without the define, built is empty, so the test below always falls through to generating
        // the database here.
        const fs::path built;
#endif
        if (!built.empty() && fs::exists(built)) {
            // The database path may lie below the folder, so its parent directories are created
            // before the copy writes into them.
            fs::create_directories(gen::db::DatabasePath(folder).parent_path());
            fs::copy_file(built, gen::db::DatabasePath(folder));
        } else {
            // This is the slow path: the same generator the build runs, with the same password
            // that OpenDatabase later supplies.
            gen::db::GenerateDatabase(folder, RepositorySeeds(), ui::DatabasePassword());
        }
        return gen::db::DatabasePath(folder);
    }();
    return file;
}

// Name is the handle that OpenTable and the query components pass to SetDatabaseName; the returned
// owner keeps that name valid until it is destroyed.
std::unique_ptr<voz::TVOZDatabase> OpenDatabase(const fs::path& File, const std::string& Name) {
    auto db = std::make_unique<voz::TVOZDatabase>();
    db->SetDatabaseName(Name);
    db->SetDatabaseFileName(File.string());
    db->SetPasswordText(ui::DatabasePassword());
    db->SetSilentMode(true);
    db->Open();
    return db;
}

std::unique_ptr<voz::TVOZTable> OpenTable(const std::string& DatabaseName, const std::string& Table) {
    auto t = std::make_unique<voz::TVOZTable>();
    t->SetDatabaseName(DatabaseName);
    t->SetTableName(Table);
    t->Open();
    return t;
}

// Walks the table from First to Eof, so the cursor is left at the end and any earlier position is
// lost.
std::vector<std::string> DumpRows(voz::TVOZTable& Table) {
    std::vector<std::string> rows;
    for (Table.First(); !Table.Eof(); Table.Next()) {
        std::string line;
        for (int32_t i = 0; i < Table.FieldCount(); ++i) {
            const ::db::TField& f = Table.Fields()[i];
            if (i > 0) line += "|";
            // "<null>" keeps a NULL apart from an empty text, which would otherwise add nothing
            // between the separators.
            if (f.IsNull()) line += "<null>";
            else if (f.DataType() == ::db::ftBlob) {
                // A BLOB is written as its size and a 64-bit hash rather than its bytes, so large
                // pictures give short lines that still differ when any byte differs.
                const std::vector<uint8_t> bytes = f.AsBytes();
                uint64_t sum = 1469598103934665603ull;
                // Each byte is XORed in and then multiplied. The product wraps modulo 2^64 and the
                // byte order changes the result, so swapped bytes give a different sum.
                for (uint8_t b : bytes) sum = (sum ^ b) * 1099511628211ull;
                line += std::to_string(bytes.size()) + ":" + std::to_string(sum);
            } else if (f.DataType() == ::db::ftWideString || f.DataType() == ::db::ftWideMemo)
                line += rtl::UTF16ToUTF8(f.AsWideString());
            else line += f.AsString();
        }
        rows.push_back(std::move(line));
    }
    // Sorting removes any dependence on the order in which the engine returns rows; duplicate rows
    // stay as separate lines.
    std::sort(rows.begin(), rows.end());
    return rows;
}

}  // namespace gendb_test
