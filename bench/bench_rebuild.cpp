// The database rebuilds on the shipped database: the repair the program
// runs at start on a file that was not closed cleanly, and the compact,
// each in place on a fresh copy of the file on the disk of the temporary
// folder (a real disk, where a commit's flushes cost what they cost the
// user).
//
// The program folder is $KOVENAL_HOME, else the one this build fills.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/components/database/VOZDatabase.h"
#include "engine/components/table/VOZTable.h"
#include "engine/components/session/VOZComponentsRuntime.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/base/DatabaseSettings.h"
#include "platform/ui/base/Paths.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

fs::path ShippedFile() {
    if (!qEnvironmentVariableIsSet(ui::kProgramFolderVariable))
        qputenv(ui::kProgramFolderVariable, QByteArray(VOZ_PROGRAM_DIR));
    return fs::path(ui::ProgramPath(QString::fromLatin1(ui::kDatabaseFile)).toStdString());
}

// Every table's name and row count, one line each: a rebuild that loses a
// row is not timed as one that works.
std::string RowCounts(voz::TVOZDatabase& Database) {
    Database.Open();
    std::vector<std::string> names;
    Database.GetTablesList(names);
    std::string out;
    for (const std::string& name : names) {
        voz::TVOZTable table;
        table.SetDatabaseName(Database.DatabaseName());
        table.SetTableName(name);
        table.Open();
        out += name + " " + std::to_string(table.RecordCount()) + "\n";
        table.Close();
    }
    Database.Close();
    return out;
}

enum class Kind { Repair, Compact };

void Rebuild(benchmark::State& State, Kind What) {
    voz::ComponentsRuntime runtime;
    const fs::path shipped = ShippedFile();
    std::error_code ec;
    if (!fs::exists(shipped, ec)) {
        State.SkipWithError(("no shipped database at " + shipped.string()).c_str());
        return;
    }
    const voztest::TempFolder folder;
    const fs::path copy = folder.Folder() / "LumbraxDB.VOZ";
    std::string log;
    std::string before, after;
    try {
        for (auto _ : State) {
            State.PauseTiming();
            fs::copy_file(shipped, copy, fs::copy_options::overwrite_existing);
            voz::TVOZDatabase database;
            database.SetDatabaseName("Bench");
            database.SetDatabaseFileName(copy.string());
            database.SetPasswordText(ui::DatabasePassword());
            database.SetSilentMode(true);
            before = RowCounts(database);
            State.ResumeTiming();
            if (What == Kind::Repair)
                log = database.RepairDatabase();
            else
                database.CompactDatabase();
            State.PauseTiming();
            after = RowCounts(database);
            State.ResumeTiming();
        }
    } catch (const rtl::Exception& e) {
        State.SkipWithError(e.what());
        return;
    }
    if (!log.empty()) State.SkipWithError(("the repair logged: " + log).c_str());
    if (after != before) State.SkipWithError(("rows before:\n" + before + "after:\n" + after).c_str());
    State.counters["MB"] = static_cast<double>(fs::file_size(copy, ec)) / 1e6;
}

void Repair(benchmark::State& State) { Rebuild(State, Kind::Repair); }
void Compact(benchmark::State& State) { Rebuild(State, Kind::Compact); }

// One run each: a rebuild of the whole file is long enough to time alone.
BENCHMARK(Repair)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Compact)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
