// Reads the phone book of the program's database as the engine finds it
// after a run, for run-kill-save.sh: an independent look at the file, not
// through the program's windows.
//
// Prints "repair needed" and exits 3 when the file asks for repair (it is
// never repaired here). Else prints "rows <n>" (every row of tbPhoneBook,
// the shipped ones included), then one line per contact a user added
// (PType 0): PersonID, FName, LName, Tel1, Mobile1 and PDesc, separated by
// tabs. Every row read in the file's order must be found again through the
// primary key with the same values, and the count read must be the
// table's record count: a row that is in the records but not in the index
// (or the reverse), or that reads differently each way, fails (exit 1).
// Usage: e2e_contacts <database file>
#include <cstdio>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "engine/components/database/VOZDatabase.h"
#include "engine/components/session/VOZComponentsRuntime.h"
#include "engine/components/table/VOZTable.h"
#include "engine/storage/VOZLocalEngine.h"
#include "platform/db/Field.h"
#include "platform/rtl/UTF.h"
#include "platform/rtl/Variants.h"
#include "platform/ui/base/DatabaseSettings.h"

namespace {

const char* const kFields[] = {"FName", "LName", "Tel1", "Mobile1", "PDesc"};

std::string Text(const db::TDataSet& Table, const char* Field) {
    const db::TField& f = Table.FieldByName(Field);
    return f.IsNull() ? std::string() : rtl::UTF16ToUTF8(f.AsWideString());
}

std::vector<std::string> Values(const db::TDataSet& Table) {
    std::vector<std::string> v;
    for (const char* f : kFields) v.push_back(Text(Table, f));
    v.push_back(Text(Table, "PType"));
    return v;
}

int Fail(const std::string& What) {
    std::fprintf(stderr, "e2e_contacts: %s\n", What.c_str());
    return 1;
}

int List(const std::string& File) {
    voz::TVOZDatabase database;
    database.SetDatabaseName("E2E");
    database.SetDatabaseFileName(File);
    database.SetPasswordText(ui::DatabasePassword());
    database.SetSilentMode(true);
    // Opened for writing, as the program's next start opens it: a commit the
    // kill cut short is rolled back from its journal before anything is
    // read (a read-only open refuses such a file).
    database.Open();
    if (database.Handle()->RepairNeeded()) {
        std::printf("repair needed\n");
        return 3;
    }
    voz::TVOZTable table;
    table.SetDatabaseName("E2E");
    table.SetTableName("tbPhoneBook");
    table.SetReadOnly(true);
    table.Open();

    std::map<int32_t, std::vector<std::string>> rows;
    for (table.First(); !table.Eof(); table.Next()) {
        const int32_t id = table.FieldByName("PersonID").AsInteger();
        if (!rows.emplace(id, Values(table)).second) return Fail("PersonID " + std::to_string(id) + " read twice");
    }
    if (static_cast<int64_t>(rows.size()) != table.RecordCount())
        return Fail("read " + std::to_string(rows.size()) + " rows, the table counts " +
                    std::to_string(table.RecordCount()));
    table.SetIndexName("PK_tbPhoneBook");
    for (const auto& [id, values] : rows) {
        if (!table.FindKey({rtl::Variant(id)})) return Fail("PersonID " + std::to_string(id) + " missing in the key");
        if (Values(table) != values) return Fail("PersonID " + std::to_string(id) + " reads differently by key");
    }
    int64_t keyed = 0;
    for (table.First(); !table.Eof(); table.Next()) ++keyed;
    if (keyed != static_cast<int64_t>(rows.size()))
        return Fail("the key orders " + std::to_string(keyed) + " rows, the file holds " + std::to_string(rows.size()));

    std::printf("rows %zu\n", rows.size());
    for (const auto& [id, values] : rows) {
        if (values.back() != "0") continue;
        std::printf("%d", id);
        for (size_t i = 0; i + 1 < values.size(); ++i) std::printf("\t%s", values[i].c_str());
        std::printf("\n");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: e2e_contacts <database file>\n");
        return 2;
    }
    voz::ComponentsRuntime runtime;
    try {
        return List(argv[1]);
    } catch (const std::exception& e) {
        return Fail(std::string("the database cannot be read: ") + e.what());
    }
}
