// Table maintenance: copy, import and export, and the progress handlers
// of the long operations. A copy or import that makes a table builds it
// under a temporary name and puts it in place (dropping a table it
// replaces) only once all its records are in, so a failure or an abort
// never costs the table that was there.
#include "engine/components/database/VOZDatabase.h"
#include "engine/components/defs/VOZAdvDefs.h"
#include "engine/components/table/VOZTable.h"
#include "engine/components/table/VOZTableOps.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZStrUtils.h"
#include "engine/foundation/VOZTypes.h"
#include "engine/storage/VOZLocalEngine.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/SysUtils.h"

namespace voz {

using table_ops::CurrentErrorMessage;
using table_ops::Quietly;
using table_ops::TDBFlagHold;

namespace {

// Ends each message appended to an import or export Log, so the messages of successive failures
// stay on separate lines.
constexpr const char* CRLF = "\r\n";
// As a destination file name it selects the in-memory database instead of a file. TableOnDatabase
// also accepts it as a database name and then switches the table to in-memory mode.
constexpr const char* MemoryName = "MEMORY";

// Supplies the name a copied or imported table is built under before it is renamed, converted to
// code page 1256 text.
std::string TemporaryTableName() { return rtl::WideToCp1256(GetTemporaryName(u"TEMPORARY_TABLE_")); }

// Compares after AnsiUpperCase, so "Orders" and "ORDERS" count as the same name when refusing a
// copy of a table onto itself.
bool SameName(const std::string& A, const std::string& B) { return AnsiUpperCase(A) == AnsiUpperCase(B); }

// The file a component's file name names, when there is one.
bool FileIdOf(const std::string& Name, rtl::FileId& Id) {
    // True only when GetFileId reports 0. If either lookup in CopyTable fails, the two databases
    // are treated as different files.
    return rtl::GetFileId(Name, Id) == 0;
}

// A table component on the database of that name (no owner).
std::unique_ptr<TVOZTable> TableOnDatabase(const std::string& DatabaseName, const std::string& SessionName,
                                           const std::string& TableName) {
    // The table is only configured here, not opened. Callers on the source's own database then
    // copy its temporary and in-memory flags onto it.
    auto t = std::make_unique<TVOZTable>();
    if (DatabaseName == MemoryName) t->SetInMemory(true);
    else t->SetDatabaseName(DatabaseName);
    t->SetSessionName(SessionName);
    t->SetTableName(TableName);
    return t;
}

// Drops a table of the name when it is there.
void DropIfExists(TVOZTable& Table) {
    // The Exists check keeps a missing table from being an error, so this can run in cleanup paths
    // without knowing whether the create succeeded.
    if (Table.Exists()) Table.DeleteTable();
}

}  // namespace

// ---- progress handlers

void TVOZTable::WaitBefore(const TVOZDataSetNotifyEvent& Event, db::TDataSet& Sender, const char* Text) {
    // An assigned user event replaces the built-in wait window entirely.
    if (Event) {
        Event(Sender);
        return;
    }
    // No window is made in silent mode or for a temporary table. FfrmWait then stays empty, and
    // the progress handler leaves Continue untouched.
    if ((FDatabase && FDatabase->SilentMode()) || FTemporary) return;
    // Assigning a new window destroys any window left from an earlier operation.
    FfrmWait = std::make_unique<ui::TWaitWindow>();
    FfrmWait->Show(Text);
}

void TVOZTable::WaitProgress(const TVOZProgressEvent& Event, db::TDataSet& Sender, int32_t PercentDone,
                             bool& Continue) {
    if (Event) {
        Event(Sender, PercentDone, Continue);
        return;
    }
    // Without a window, Continue keeps the value the caller gave it, which is true in every caller
    // here.
    if ((FDatabase && FDatabase->SilentMode()) || FTemporary || !FfrmWait) return;
    // The window's Progress result becomes Continue, so false from it stops the record copy.
    Continue = FfrmWait->Progress(PercentDone);
}

// The closing guard's destructor runs after the After event returns or throws, so the wait window
// never outlives its operation.
void TVOZTable::WaitAfter(const TVOZDataSetNotifyEvent& Event, db::TDataSet& Sender) {
    // A window the before handler made goes with its operation, also when
    // only the After event is assigned.
    struct TCloseWait {
        std::unique_ptr<ui::TWaitWindow>& Window;
        ~TCloseWait() {
            if (Window) Window->Close();
            Window.reset();
        }
    } closeWait{FfrmWait};
    if (Event) Event(Sender);
}

// Each operation has a Before, Progress and After trio. The operations call them in that order,
// and each Before names the text its wait window shows.
void TVOZTable::InternalBeforeCopy(db::TDataSet& S) { WaitBefore(BeforeCopy, S, "Copy Table..."); }
void TVOZTable::InternalOnCopyProgress(db::TDataSet& S, int32_t P, bool& C) { WaitProgress(OnCopyProgress, S, P, C); }
void TVOZTable::InternalAfterCopy(db::TDataSet& S) { WaitAfter(AfterCopy, S); }
void TVOZTable::InternalBeforeImport(db::TDataSet& S) { WaitBefore(BeforeImport, S, "Import Table..."); }
void TVOZTable::InternalOnImportProgress(db::TDataSet& S, int32_t P, bool& C) {
    WaitProgress(OnImportProgress, S, P, C);
}
void TVOZTable::InternalAfterImport(db::TDataSet& S) { WaitAfter(AfterImport, S); }
void TVOZTable::InternalBeforeExport(db::TDataSet& S) { WaitBefore(BeforeExport, S, "Export Table..."); }
void TVOZTable::InternalOnExportProgress(db::TDataSet& S, int32_t P, bool& C) {
    WaitProgress(OnExportProgress, S, P, C);
}
void TVOZTable::InternalAfterExport(db::TDataSet& S) { WaitAfter(AfterExport, S); }
void TVOZTable::InternalBeforeRestructure(db::TDataSet& S) {
    WaitBefore(BeforeRestructure, S, "Restructure Table...");
}
void TVOZTable::InternalOnRestructureProgress(db::TDataSet& S, int32_t P, bool& C) {
    WaitProgress(OnRestructureProgress, S, P, C);
}
void TVOZTable::InternalAfterRestructure(db::TDataSet& S) { WaitAfter(AfterRestructure, S); }
void TVOZTable::InternalBeforeBatchMove(db::TDataSet& S) { WaitBefore(BeforeBatchMove, S, "Batch Moving..."); }
void TVOZTable::InternalOnBatchMoveProgress(db::TDataSet& S, int32_t P, bool& C) {
    WaitProgress(OnBatchMoveProgress, S, P, C);
}
void TVOZTable::InternalAfterBatchMove(db::TDataSet& S) { WaitAfter(AfterBatchMove, S); }

// ---- copy

bool TVOZTable::CopyTable(const std::string& NewTableName, std::string& Log, bool& Continue,
                          const std::string& DestDatabaseFileName, const std::string& DestDatabasePassword,
                          bool IgnoreErrors, bool OverwriteExistingTable, bool CopyIndexes, int32_t MinProgress,
                          int32_t MaxProgress) {
    // The active state and bookmark are saved so the guard below can restore them. The table is
    // then closed, to be reopened for the copy.
    const bool wasActive = Active();
    db::TBookmark mark;
    if (wasActive) {
        mark = GetBookmark();
        Close();
    }
    // Declared before the guard so that the destination database outlives
    // the tables on it and goes after the table is back where it was.
    std::unique_ptr<TVOZDatabase> destination;
    // This becomes true only just before the Before event, so the After copy event fires only for
    // a copy whose Before event was raised.
    bool afterDue = false;
    // Runs on every return and exception from here on. It raises the After event when due, then
    // reopens the table and returns to the bookmark, or closes the table if it was inactive.
    struct TBack {
        TVOZTable& T;
        bool WasActive;
        db::TBookmark& Mark;
        bool& AfterDue;
        ~TBack() {
            if (AfterDue) Quietly([this] { T.InternalAfterCopy(T); });
            Quietly([this] {
                if (WasActive) {
                    if (!T.Active()) T.Open();
                    T.GotoBookmark(Mark);
                } else {
                    T.Close();
                }
            });
        }
    } back{*this, wasActive, mark, afterDue};
    // The table is opened even when it was inactive, because the copy reads its records. The guard
    // closes it again afterwards.
    Open();
    CheckNotInTransaction(err::E20011, "CopyTable");

    const bool toMemory = DestDatabaseFileName == MemoryName;
    const bool toOwn = DestDatabaseFileName.empty();
    const std::string destText = toOwn ? FDatabase->DatabaseFileName() : DestDatabaseFileName;
    // Refuses (or logs) a failure by IgnoreErrors; false when logged.
    auto fail = [&](const TVOZNativeError& Code, const std::string& Text) {
        if (!IgnoreErrors) throw EVOZException(Code.Code, Text);
        Log += Text;
        return false;
    };

    // Onto itself: the same database (the same file by device and inode)
    // and the same name ignoring case.
    bool sameDatabase = false;
    // The own database is always the same. MEMORY is the same only when the source is in memory.
    // For a file, device and inode are compared, and this is skipped, staying false, for an
    // in-memory or temporary source.
    if (toOwn) {
        sameDatabase = true;
    } else if (toMemory) {
        sameDatabase = FInMemory;
    } else if (!FInMemory && !FTemporary) {
        rtl::FileId own, dest;
        sameDatabase = FileIdOf(FDatabase->DatabaseFileName(), own) && FileIdOf(DestDatabaseFileName, dest) &&
                       own == dest;
    }
    // Only a copy to the same database under the same name is refused. The same name in another
    // database is allowed.
    if (sameDatabase && SameName(NewTableName, FTableName))
        return fail(err::E30447, rtl::MessageFmt(err::E30447.Message, rtl::UTF8Text{destText}, NewTableName));

    if (!toOwn && !toMemory) {
        // A separate database component under a temporary name opens the destination file in
        // silent mode. Tables on it find it by that name.
        destination = std::make_unique<TVOZDatabase>();
        destination->SetDatabaseName(rtl::WideToCp1256(GetTemporaryName(u"TempDb")));
        destination->SetDatabaseFileName(DestDatabaseFileName);
        destination->SetPassword(DestDatabasePassword);
        destination->SetSilentMode(true);
        try {
            destination->Open();
        } catch (...) {
            destination.reset();
            if (!IgnoreErrors) throw;
            // Nothing to copy into: the copy ends with its reason logged.
            Log += CurrentErrorMessage();
            return false;
        }
    }

    // Each field definition must have a matching field. This is checked before the Before event,
    // so this failure raises no After event.
    for (int32_t i = 0; i < FieldDefs().Count(); ++i)
        if (!FindField(FieldDefs()[i].Name()))
            throw EVOZException::Fmt(err::E20297, FTableName, FieldDefs()[i].Name());

    // The flag is set before the call, so the guard still raises the After event and closes the
    // window if the Before handler throws.
    afterDue = true;
    InternalBeforeCopy(*this);

    const std::string destName = destination ? destination->DatabaseName() : toMemory ? MemoryName : DatabaseName();
    // A session name is given only on the source's own database. The tables on the other databases
    // get an empty one.
    const std::string destSession = toOwn ? SessionName() : std::string();
    std::unique_ptr<TVOZTable> existing = TableOnDatabase(destName, destSession, NewTableName);
    if (toOwn) {
        existing->SetTemporary(FTemporary);
        existing->SetInMemory(FInMemory);
        if (!FTemporary && !FInMemory) existing->SetDatabaseName(destName);
    }
    const bool replacing = existing->Exists();
    // The error code is E10515 for MEMORY and E30448 otherwise, but the message text comes from
    // E30448 in both cases.
    if (replacing && !OverwriteExistingTable) {
        const std::string where = toMemory ? MemoryName : destText;
        return fail(toMemory ? err::E10515 : err::E30448, rtl::MessageFmt(err::E30448.Message, rtl::UTF8Text{where},
                                                                          NewTableName));
    }

    // The new table is made aside and put in place once complete.
    std::unique_ptr<TVOZTable> made = TableOnDatabase(destName, destSession, TemporaryTableName());
    if (toOwn) {
        made->SetTemporary(FTemporary);
        made->SetInMemory(FInMemory);
        if (!FTemporary && !FInMemory) made->SetDatabaseName(destName);
    }
    // The field definitions come from the restructure definitions. Indexes are copied only when
    // CopyIndexes is set.
    made->AdvFieldDefs().Assign(*FRestructureFieldDefs);
    if (CopyIndexes) made->AdvIndexDefs().Assign(*FRestructureIndexDefs, true);
    try {
        made->CreateTable();
    } catch (...) {
        // A partly created table is dropped before the failure is reported with E30450, including
        // the underlying error message.
        Quietly([&] { DropIfExists(*made); });
        return fail(err::E30450, rtl::MessageFmt(err::E30450.Message, rtl::UTF8Text{toMemory ? MemoryName : destText},
                                                 NewTableName, rtl::UTF8Text{CurrentErrorMessage()}));
    }
    try {
        made->Open();
        // Under IgnoreErrors, record errors go to Log and the result is false while Continue stays
        // true.
        const bool copied = InternalCopyRecords(
            *this, *made, Log, Continue, IgnoreErrors, false,
            [this](db::TDataSet& S, int32_t P, bool& C) { InternalOnCopyProgress(S, P, C); }, MinProgress,
            MaxProgress);
        made->Close();
        // Stopped by the user: the new table is incomplete and goes.
        if (!copied && !Continue) {
            made->DeleteTable();
            return false;
        }
        // The old table is dropped only now that the new one is complete, and the new one then
        // takes its name.
        if (replacing) existing->DeleteTable();
        made->RenameTable(NewTableName);
    } catch (...) {
        // On any exception the aside table is closed and dropped, and the exception is passed on.
        Quietly([&] {
            made->Close();
            DropIfExists(*made);
        });
        throw;
    }
    return true;
}

// Failures throw, an existing table is not overwritten, indexes are copied, and progress runs from
// 0 to 100. The stop flag is local, so the boolean result is discarded.
void TVOZTable::CopyTable(const std::string& NewTableName, const std::string& DestDatabaseFileName,
                          const std::string& DestDatabasePassword) {
    std::string log;
    bool go = true;
    CopyTable(NewTableName, log, go, DestDatabaseFileName, DestDatabasePassword, false, false, true, 0, 100);
}

// ---- import

bool TVOZTable::ImportTable(db::TDataSet& SourceTable, std::string& Log, const db::TIndexDefs* aIndexDefs) {
    // Success is judged by whether anything was appended, because Log may already hold the
    // caller's text.
    const std::size_t logStart = Log.size();
    SetFiltered(false);
    CheckInactive();
    CheckBlankTableName();
    {
        TDBFlagHold hold(*this, dbfTable);
        CheckNotInTransaction(err::E20012, "ImportTable");
    }
    // All four definition lists are cleared, so the new table gets only the source's definitions.
    FieldDefs().Clear();
    FIndexDefs.Clear();
    FAdvFieldDefs->Clear();
    FAdvIndexDefs->Clear();
    // A data set of this engine passes its advanced field and index definitions. Any other source
    // passes plain field definitions, plus index definitions only when aIndexDefs is given.
    if (auto* source = dynamic_cast<TVOZDataSet*>(&SourceTable)) {
        FAdvFieldDefs->Assign(source->AdvFieldDefs());
        FAdvIndexDefs->Assign(source->AdvIndexDefs(), true);
    } else {
        FieldDefs().Assign(SourceTable.FieldDefs());
        if (aIndexDefs) {
            for (int32_t i = 0; i < aIndexDefs->Count(); ++i) {
                const db::TIndexDef& from = (*aIndexDefs)[i];
                // An index without fields is logged and skipped, and the import goes on. The log
                // entry alone makes the result false.
                if (from.Fields().empty()) {
                    Log += rtl::MessageFmt("Cannot import index '%s'. Index type is not supported, index skipped",
                                       from.Name()) +
                           CRLF;
                    continue;
                }
                db::TIndexDef& to = FIndexDefs.AddIndexDef();
                to.Assign(from);
                to.SetDescFields(from.DescFields());
            }
            // Only the first unnamed index becomes idxPrimaryKey. Example: unnamed indexes at
            // positions 0 and 2 leave position 2 still unnamed.
            for (int32_t i = 0; i < FIndexDefs.Count(); ++i)
                if (FIndexDefs[i].Name().empty()) {
                    FIndexDefs[i].SetName("idxPrimaryKey");
                    break;
                }
        }
    }

    // Made aside, put in place once complete.
    const std::string finalName = FTableName;
    const std::string aside = TemporaryTableName();
    FTableName = aside;
    auto restoreName = [&] { FTableName = finalName; };
    try {
        // A failed create is logged and returns false. Failures after this point are thrown
        // instead.
        CreateTable();
    } catch (...) {
        Log += rtl::Format("Error importing table. Cannot create table due to error: %s", CurrentErrorMessage()) +
               CRLF;
        Quietly([&] { DropIfExists(*this); });
        restoreName();
        return false;
    }
    bool stopped = false;
    try {
        Open();
        if (!FHandle) throw EVOZException(err::E10259);
        // The matching unlock is in the guard below, so it happens on both normal exit and
        // exception.
        FHandle->LockTableData();
        {
            struct TAfter {
                TVOZTable& T;
                ~TAfter() {
                    Quietly([this] { T.InternalAfterImport(T); });
                    Quietly([this] {
                        if (T.Handle()) T.Handle()->UnlockTableData();
                    });
                }
            } after{*this};
            InternalBeforeImport(*this);
            std::string copyLog;
            bool go = true;
            // Holds the final name only while records are copied. The guard clears it however the
            // copy ends.
            FImportingAs = finalName;
            struct TShownName {
                std::string& Name;
                ~TShownName() { Name.clear(); }
            } shown{FImportingAs};
            // IgnoreErrors is true, so record errors collect in copyLog rather than throwing. A
            // stop shows only as go being false.
            InternalCopyRecords(
                SourceTable, *this, copyLog, go, true, false,
                [this](db::TDataSet& S, int32_t P, bool& C) { InternalOnImportProgress(S, P, C); }, 0, 100);
            stopped = !go;
            if (!copyLog.empty())
                Log += rtl::Format("Error importing table. Cannot copy data due to error: %s", copyLog) + CRLF;
        }
        Close();
        // After a stop the aside table is dropped and the existing table is kept. Otherwise the
        // existing table, found in the same temporary and in-memory mode, is dropped and the aside
        // table is renamed to it.
        if (stopped) {
            DeleteTable();
        } else {
            std::unique_ptr<TVOZTable> old = TableOnDatabase(DatabaseName(), SessionName(), finalName);
            old->SetTemporary(FTemporary);
            old->SetInMemory(FInMemory);
            if (!FTemporary && !FInMemory) old->SetDatabaseName(DatabaseName());
            DropIfExists(*old);
            RenameTable(finalName);
        }
    } catch (...) {
        // On an exception the aside table is closed and dropped, the name is restored, and the
        // exception is passed on.
        Quietly([&] {
            Close();
            DropIfExists(*this);
        });
        restoreName();
        throw;
    }
    restoreName();
    // True only when nothing was logged during this call.
    return Log.size() == logStart;
}

bool TVOZTable::ImportTable(db::TDataSet& SourceTable) {
    std::string log;
    return ImportTable(SourceTable, log, nullptr);
}

// ---- export

bool TVOZTable::ExportTable(db::TDataSet& DestinationTable, const std::function<void()>& CreateTablePointer,
                            std::string& Log) {
    const std::size_t logStart = Log.size();
    // Refused before the table or the destination changes state.
    {
        TDBFlagHold hold(*this, dbfTable);
        CheckNotInTransaction(err::E20013, "ExportTable");
    }
    DestinationTable.Close();
    // The active state is saved before the table is closed and reopened. The guard below returns
    // to the bookmark or closes the table.
    const bool wasActive = Active();
    db::TBookmark mark;
    if (wasActive) mark = GetBookmark();
    Close();
    Open();
    if (!FHandle) throw EVOZException(err::E10262);
    // A destination of this engine receives the advanced field definitions, and any other data set
    // receives the plain ones. CreateTablePointer then makes the table from them.
    if (auto* engine = dynamic_cast<TVOZDataSet*>(&DestinationTable)) engine->AdvFieldDefs().Assign(*FAdvFieldDefs);
    else DestinationTable.FieldDefs().Assign(FieldDefs());
    try {
        // A failure to create the destination is logged and returns false rather than throwing.
        CreateTablePointer();
    } catch (...) {
        Log += rtl::Format("Error exporting table. Cannot create table due to error: %s", CurrentErrorMessage()) +
               CRLF;
        return false;
    }
    try {
        DestinationTable.Open();
        // Required is cleared on both the definitions and the opened fields of the destination.
        for (int32_t i = 0; i < DestinationTable.FieldDefs().Count(); ++i)
            DestinationTable.FieldDefs()[i].SetRequired(false);
        for (int32_t i = 0; i < DestinationTable.FieldCount(); ++i) DestinationTable.Fields()[i].SetRequired(false);
    } catch (...) {
        Log += rtl::Format("Error exporting table. Cannot open destination table due to error: %s",
                           CurrentErrorMessage()) +
               CRLF;
        return false;
    }
    FHandle->LockTableData();
    // On every exit from here this raises the After export event, unlocks the table data, and
    // restores the position or closes the table, each in its own Quietly call.
    struct TAfter {
        TVOZTable& T;
        bool WasActive;
        db::TBookmark& Mark;
        ~TAfter() {
            Quietly([this] { T.InternalAfterExport(T); });
            Quietly([this] {
                if (T.Handle()) T.Handle()->UnlockTableData();
            });
            Quietly([this] {
                if (WasActive) T.GotoBookmark(Mark);
                else T.Close();
            });
        }
    } after{*this, wasActive, mark};
    InternalBeforeExport(*this);
    std::string copyLog;
    bool go = true;
    // Record errors collect in copyLog and are reported as a single log line.
    InternalCopyRecords(
        *this, DestinationTable, copyLog, go, true, false,
        [this](db::TDataSet& S, int32_t P, bool& C) { InternalOnExportProgress(S, P, C); }, 0, 100);
    if (!copyLog.empty())
        Log += rtl::Format("Error exporting table. Cannot copy data due to error: %s", copyLog) + CRLF;
    return Log.size() == logStart;
}

// The log is local, so only the boolean result tells the caller whether anything failed.
bool TVOZTable::ExportTable(db::TDataSet& DestinationTable, const std::function<void()>& CreateTablePointer) {
    std::string log;
    return ExportTable(DestinationTable, CreateTablePointer, log);
}

}  // namespace voz
