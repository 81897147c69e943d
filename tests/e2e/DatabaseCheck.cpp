// Opens the program's database file as the program does (its password) and
// checks that it is consistent, for the end-to-end runs after the program
// has ended:
//   - the file opens without a repair (none is installed: an open that
//     needs one fails);
//   - every table reads to its end in record order and through each of its
//     indexes, with the same number of rows each way;
// then runs each SQL text given and prints its rows, one a line: "q<N>"
// (N the text's number from 1) and the fields, separated by tabs (NULL as
// "NULL"), so the script can read what the database holds. --rows-only
// leaves the check out (for a look at the shipped file).
// Exit status: 0 consistent (and every query ran), 1 not, 2 usage.
// Usage: e2e_database_check [--rows-only] <database file> [SELECT ...]...
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include <QString>

#include "engine/components/database/VOZDatabase.h"
#include "engine/components/table/VOZTable.h"
#include "engine/sql/VOZSQLRuntime.h"
#include "engine/sql/query/VOZQuery.h"
#include "platform/db/Field.h"
#include "platform/db/IndexDefs.h"
#include "platform/ui/base/DatabaseSettings.h"

namespace {

constexpr char kName[] = "E2ECheck";

std::string Text(const db::TField& Field) {
    if (Field.IsNull()) return "NULL";
    QString text = QString::fromStdU16String(Field.AsWideString());
    text.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.toStdString();
}

// Reading every field reads each record and its blobs.
int64_t CountRows(voz::TVOZTable& Table, bool ReadFields) {
    int64_t rows = 0;
    for (Table.First(); !Table.Eof(); Table.Next()) {
        if (ReadFields)
            for (int32_t i = 0; i < Table.FieldCount(); ++i) (void)Text(Table.Fields()[i]);
        ++rows;
    }
    return rows;
}

// The table's problems, empty when it reads the same every way.
std::string CheckTable(const std::string& Name) {
    voz::TVOZTable table;
    table.SetDatabaseName(kName);
    table.SetTableName(Name);
    table.SetReadOnly(true);
    table.Open();
    const int64_t rows = CountRows(table, true);
    std::printf("table %s rows %lld\n", Name.c_str(), static_cast<long long>(rows));
    std::vector<std::string> indexes;
    table.IndexDefs().Update();
    for (int32_t i = 0; i < table.IndexDefs().Count(); ++i) indexes.push_back(table.IndexDefs().Items(i).Name());
    std::string problems;
    for (const std::string& index : indexes) {
        table.SetIndexName(index);
        const int64_t byIndex = CountRows(table, false);
        if (byIndex != rows)
            problems += Name + ": index " + index + " gives " + std::to_string(byIndex) + " rows, the table " +
                        std::to_string(rows) + "\n";
    }
    table.Close();
    return problems;
}

void RunQuery(int Number, const std::string& Sql) {
    voz::TVOZQuery query;
    query.SetDatabaseName(kName);
    query.SQL().SetText(QString::fromStdString(Sql).toStdU16String());
    query.Open();
    for (query.First(); !query.Eof(); query.Next()) {
        std::string line(1, 'q');
        line += std::to_string(Number);
        for (int32_t i = 0; i < query.FieldCount(); ++i) {
            line += '\t';
            line += Text(query.Fields()[i]);
        }
        std::printf("%s\n", line.c_str());
    }
    query.Close();
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    const bool check = !(argc > 1 && std::string(argv[1]) == "--rows-only");
    if (!check) ++first;
    if (argc <= first) {
        std::fprintf(stderr, "usage: e2e_database_check [--rows-only] <database file> [SELECT ...]...\n");
        return 2;
    }
    voz::SQLRuntime engine;
    // No rebuild at open: a file that needs a repair fails to open.
    const voz::TVOZRepairAtOpen before = voz::SetRepairAtOpen({});
    int status = 0;
    try {
        voz::TVOZDatabase database;
        database.SetDatabaseName(kName);
        database.SetDatabaseFileName(argv[first]);
        database.SetPasswordText(ui::DatabasePassword());
        database.SetSilentMode(true);
        database.SetNoRequestAutoRepair(true);
        database.OnNeedRepair = [&status](voz::TVOZDatabase&, bool& DoRepair) {
            std::fprintf(stderr, "e2e_database_check: the file needs a repair\n");
            status = 1;
            DoRepair = false;
        };
        database.Open();
        std::vector<std::string> tables;
        if (check) database.GetTablesList(tables);
        std::string problems;
        for (const std::string& table : tables) problems += CheckTable(table);
        if (!problems.empty()) {
            std::fprintf(stderr, "e2e_database_check: %s", problems.c_str());
            status = 1;
        }
        for (int i = first + 1; i < argc; ++i) RunQuery(i - first, argv[i]);
        database.Close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "e2e_database_check: %s\n", e.what());
        status = 1;
    }
    voz::SetRepairAtOpen(before);
    return status;
}
