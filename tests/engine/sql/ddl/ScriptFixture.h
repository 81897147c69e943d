// A database file with a database component "D" open on it, and a data
// set standing for the query component while it runs a script (it holds
// the database as the query does during ExecSQL). Scripts run through the
// statement processor; tables are read back through table components.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/components/database/VOZDatabase.h"
#include "engine/components/table/VOZTable.h"
#include "engine/sql/stmt/VOZSQLProcessor.h"
#include "tests/engine/storage/TempDir.h"
#include "tests/engine/storage/cursor/LocalDiskFixture.h"
#include "tests/support/EngineErrors.h"
#include "platform/rtl/CodePage.h"
#include "tests/support/SqlRuntimeEnvironment.h"

namespace voz_script_test {

using namespace voz;

// A database component of its own on a file that exists (another user of
// it, or a connection that reopens it), with a data set to run scripts on.
class ScriptSession {
public:
    // SessionName: a session component's (empty: the default session).
    ScriptSession(const std::string& Path, const std::string& Name, bool MultiUser,
                  const std::string& SessionName = "") {
        if (!SessionName.empty()) {
            FDatabase.SetSessionName(SessionName);
            FQuery.SetSessionName(SessionName);
        }
        FDatabase.SetDatabaseName(Name);
        FDatabase.SetDatabaseFileName(Path);
        FDatabase.SetSilentMode(true);
        FDatabase.SetMultiUser(MultiUser);
        FDatabase.Open();
        FQuery.SetDatabaseName(Name);
        FQuery.SetDBFlag(dbfExecSQL, true);
    }
    ~ScriptSession() {
        FQuery.SetDBFlag(dbfExecSQL, false);
        FDatabase.Close();
    }
    ScriptSession(const ScriptSession&) = delete;
    ScriptSession& operator=(const ScriptSession&) = delete;
    void Run(const std::u16string& Script) {
        TVOZSQLProcessor processor(&FQuery);
        processor.PrepareStatement(Script);
        processor.ExecuteQuery();
    }
    TVOZDatabase& Database() { return FDatabase; }
    TVOZDataSet& Query() { return FQuery; }

private:
    TVOZDatabase FDatabase;
    TVOZDataSet FQuery;
};

class ScriptDatabase {
public:
    explicit ScriptDatabase(const std::string& FileName = "s.voz", const std::string& Name = "D") {
        voz_local_test::DatabaseSettings settings;
        settings.Password.clear();
        FPath = FDir.Path(FileName);
        voz_local_test::CreateDatabaseFile(FPath, settings);
        FDatabase = std::make_unique<TVOZDatabase>();
        FDatabase->SetDatabaseName(Name);
        FDatabase->SetDatabaseFileName(FPath);
        FDatabase->SetSilentMode(true);
        FDatabase->Open();
        FQuery = std::make_unique<TVOZDataSet>();
        FQuery->SetDatabaseName(Name);
        FQuery->SetDBFlag(dbfExecSQL, true);
    }
    ~ScriptDatabase() {
        FQuery->SetDBFlag(dbfExecSQL, false);
        FQuery.reset();
        FDatabase->Close();
    }

    // Runs the script; the sum of the statements' row counts.
    int64_t Run(const std::u16string& Script, bool AllowOtherDatabaseFiles = false) {
        TVOZSQLProcessor processor(FQuery.get());
        processor.FAllowOtherDatabaseFiles = AllowOtherDatabaseFiles;
        processor.PrepareStatement(Script);
        processor.ExecuteQuery();
        return processor.FRowsAffected;
    }
    // The native code of the error the script raises, -1 for another error
    // of ours (a record-level failure), 0 for none.
    int32_t Error(const std::u16string& Script, std::string* Message = nullptr) {
        try {
            Run(Script);
        } catch (const EVOZException& e) {
            if (Message) *Message = e.what();
            return e.NativeError;
        } catch (const rtl::Exception& e) {
            if (Message) *Message = e.what();
            return -1;
        }
        return 0;
    }

    // A table component on the database, not yet open.
    std::unique_ptr<TVOZTable> Table(const std::string& Name) {
        auto t = std::make_unique<TVOZTable>();
        t->SetDatabaseName(FDatabase->DatabaseName());
        t->SetTableName(Name);
        return t;
    }
    bool Exists(const std::string& Name) { return FDatabase->TableExists(Name); }

    // Every row as its fields' texts joined by "|" ("NULL" for NULL), in
    // the table's order, or ordered by the index on IndexFields.
    std::vector<std::string> Rows(const std::string& Name, const std::string& IndexFields = "") {
        auto t = Table(Name);
        if (!IndexFields.empty()) t->SetIndexFieldNames(IndexFields);
        t->Open();
        std::vector<std::string> rows;
        for (t->First(); !t->Eof(); t->Next()) {
            std::string row;
            for (int32_t i = 0; i < t->FieldCount(); ++i) {
                if (i) row += "|";
                row += t->Fields()[i].IsNull() ? "NULL" : t->Fields()[i].AsString();
            }
            rows.push_back(row);
        }
        t->Close();
        return rows;
    }

    TVOZDatabase& Database() { return *FDatabase; }
    TVOZDataSet& Query() { return *FQuery; }
    const std::string& Path() const { return FPath; }
    voztest::TempFolder& Dir() { return FDir; }

private:
    voztest::TempFolder FDir;
    std::string FPath;
    std::unique_ptr<TVOZDatabase> FDatabase;
    std::unique_ptr<TVOZDataSet> FQuery;
};

}  // namespace voz_script_test
