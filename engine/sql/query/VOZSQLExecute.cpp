// Running a result-producing statement: build the plan, open and
// share-lock the base tables (retrying while writers hold them), execute,
// unlock, answer whether the result may be edited, and SELECT ... INTO.
// Also the table and database components made for a table reference.
#include <cassert>

#include "engine/components/database/VOZDatabase.h"
#include "engine/components/defs/VOZAdvDefs.h"
#include "engine/components/table/VOZTable.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZTypes.h"
#include "engine/sql/plan/VOZAO.h"
#include "engine/sql/plan/VOZAOTempTables.h"
#include "engine/sql/stmt/VOZSQLCommand.h"
#include "engine/storage/cursor/VOZCursor.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Sleep.h"

namespace voz {

namespace {

// The database an INTO target lands in, by the statement's words.
std::string IntoDatabaseName(const TVOZSQLCursorCommand& Command, TVOZDataSet& Query) {
    if (Command.IntoMemory) return "MEMORY";
    if (!Command.IntoDatabase.empty()) return rtl::WideToCp1256(Command.IntoDatabase);
    return Query.DatabaseName();
}

// SELECT ... INTO x writes a new table x. An existing table of that name
// holds someone's data: it is refused before anything runs rather than
// replaced.
void RefuseExistingIntoTable(const TVOZSQLCursorCommand& Command, TVOZDataSet& Query) {
    const std::string database = IntoDatabaseName(Command, Query);
    TVOZTable probe;
    probe.SetSessionName(Query.SessionName());
    probe.SetDatabaseName(database);
    probe.SetTableName(rtl::WideToCp1256(Command.IntoTable));
    if (probe.Exists()) throw EVOZException::Fmt(err::E30395, Command.IntoTable);
}

}  // namespace

void TVOZSQLCommand::CreateDbAndTableComponents(TVOZDataSet* Query, const std::string& DatabaseFileName,
                                                const std::string& TableName, const std::u16string& Password,
                                                bool InMemory, std::unique_ptr<TVOZTable>& Table,
                                                std::unique_ptr<TVOZDatabase>& DB) {
    // The database component serves only a table of another database
    // file; a table of the query's own database needs none.
    if (!DatabaseFileName.empty()) {
        DB = std::make_unique<TVOZDatabase>();
        if (Query && Query->Database()) {
            DB->SetMultiUser(Query->Database()->MultiUser());
            DB->SetDisableTempFiles(Query->Database()->DisableTempFiles());
        }
        DB->SetDatabaseFileName(DatabaseFileName);
        if (Query) DB->SetSessionName(Query->SessionName());
        // A new GUID makes a clash all but impossible; the tries are still
        // bounded, and the last failure is reported.
        for (int32_t attempt = 1;; ++attempt) {
            try {
                DB->SetDatabaseName(rtl::WideToCp1256(GetTemporaryName(u"TEMP_DB")));
                break;
            } catch (...) {
                if (attempt >= 100) throw;
            }
        }
        DB->SetPasswordText(Password);
        DB->SetSilentMode(true);
    }
    Table = std::make_unique<TVOZTable>();
    if (Query) Table->SetSessionName(Query->SessionName());
    if (DB)
        Table->SetDatabaseName(DB->DatabaseName());
    else if (Query)
        Table->SetDatabaseName(Query->DatabaseName());
    Table->SetTableName(TableName);
    if (InMemory || (Query && Query->InMemory())) Table->SetInMemory(true);
}

void TVOZSQLCommand::FreeDbAndTableComponents(std::unique_ptr<TVOZTable>& Table, std::unique_ptr<TVOZDatabase>& DB) {
    Table.reset();
    DB.reset();
}

TVOZCursor* TVOZSQLCursorCommand::GetResultCursor() {
    if (!RootAO || !RootAO->ResultDataset()) return nullptr;
    return RootAO->ResultDataset()->Handle();
}

void* TVOZSQLCursorCommand::GetResultDataset() {
    return RootAO ? static_cast<TVOZDataSet*>(RootAO->ResultDataset()) : nullptr;
}

namespace {

#ifndef NDEBUG
// Every leaf under AO has its table open (what OpenTables would see to).
bool LeafTablesOpen(TVOZAO* AO) {
    if (!AO) return true;
    if (TVOZAOTable* leaf = TVOZAO::AsAOTable(AO)) return leaf->BaseTable() && leaf->BaseTable()->Active();
    return LeafTablesOpen(AO->LeftAO()) && LeafTablesOpen(AO->RightAO());
}
#endif

}  // namespace

bool TVOZSQLCursorCommand::OpenAndLockTablesBeforeSelect() {
    assert((!PlanTablesOpen || LeafTablesOpen(RootAO.get())) && "a plan said open has a leaf whose table is not");
    if (!PlanTablesOpen && !RootAO->OpenTables()) return false;
    // One source for the counts: the leaves' own retries and these.
    const TVOZSelectLockRetries& retries = SelectLockRetries();
    for (int32_t attempt = 0; attempt < retries.PlanTryCount; ++attempt) {
        if (RootAO->LockTables()) return true;
        if (!RootAO->UnlockTables()) throw EVOZException(err::E20226);
        rtl::Sleep(static_cast<uint32_t>(retries.PlanDelayMS));
    }
    return false;
}

bool TVOZSQLCursorCommand::UnlockTablesAfterSelect() { return RootAO->UnlockTables(); }

void TVOZSQLCursorCommand::ExecSQL(void* Query, bool IsRoot, bool RequestLive, bool& ReadOnly, TVOZAO* ParentQueryAO,
                                   TVOZCursor* ParentCursor) {
    auto* query = static_cast<TVOZDataSet*>(Query);
    RowsAffected = 0;
    RanThrough = false;
    RootAO.reset();
    PlanTablesOpen = false;
    RootAO = BuildAOTree(Query, RequestLive, ParentQueryAO, ParentCursor, false);

    const bool hasInto = !IntoTable.empty();
    if (IsRoot && !hasInto && ResultKeep) RootAO->SetResultKeep(ResultKeep);
    if (hasInto && query) RefuseExistingIntoTable(*this, *query);
    if (hasInto && !RootAO->IsAOTable()) {
        std::string database = rtl::WideToCp1256(IntoDatabase);
        if (!IntoMemory && database.empty() && query) database = query->DatabaseName();
        RootAO->SetResultTable(IntoMemory || (query && query->InMemory()), IntoImmediate,
                               rtl::WideToCp1256(IntoTable), database);
    }

    if (!OpenAndLockTablesBeforeSelect()) throw EVOZException(err::E20225);
    try {
        RootAO->Execute(IsRoot, ParentQueryAO, ParentCursor);
    } catch (...) {
        try {
            UnlockTablesAfterSelect();
        } catch (...) {
        }
        throw;
    }
    if (!UnlockTablesAfterSelect()) throw EVOZException(err::E20227);

    if (IsRoot) {
        ReadOnly = !RequestLive || (!RootAO->IsAOTable() && !hasInto);
        if (TVOZCursor* cursor = GetResultCursor()) cursor->SetReadOnly(ReadOnly);
    }

    if (hasInto && (RootAO->IsAOTable() || RootAO->ResultTableName().empty()) && query) {
        // A live result is the base table itself, and a result that went to
        // a temporary table is one too: the rows are copied into the new
        // table.
        TVOZTable target;
        target.SetSessionName(query->SessionName());
        const bool inMemory = IntoMemory || query->InMemory();
        target.SetDatabaseName(inMemory ? std::string("MEMORY") : query->DatabaseName());
        target.SetTableName(rtl::WideToCp1256(IntoTable));
        TVOZDatabase* database = query->Database();
        const bool silent = database && database->SilentMode();
        if (database) database->SetSilentMode(true);
        TVOZTable* result = RootAO->ResultDataset();
        bool imported = false;
        std::string log;
        try {
            result->AdvIndexDefs().Clear();
            imported = target.ImportTable(*result, log, nullptr);
        } catch (...) {
            if (database) database->SetSilentMode(silent);
            throw;
        }
        if (database) database->SetSilentMode(silent);
        if (!imported) throw EVOZException::Fmt(err::E10403, rtl::UTF8Text{log});
    }
    RanThrough = true;
}

}  // namespace voz
