// The common engine of the database rebuilds: the whole database copied,
// table by table through the table component's copy, into a new database
// file made with the wanted settings; and the wait-window handlers the
// rebuild operations pass to it.
#include <memory>
#include <string>
#include <vector>

#include "engine/components/database/VOZDatabase.h"
#include "engine/components/rebuild/VOZRebuildFiles.h"
#include "engine/components/table/VOZTable.h"
#include "engine/foundation/VOZErrorScope.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZTypes.h"
#include "engine/storage/session/VOZLocalSession.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"

namespace voz {

namespace {

constexpr const char* SCreateDatabaseError = "Create database error: '%s'";

}  // namespace

// ---- the handlers

void TVOZDatabase::RebuildBefore(const TNotifyEvent& Event, const char* Text, bool Repair) {
    if (Event) {
        Event(*this);
        return;
    }
    if (FSilentMode) return;
    FfrmWait = std::make_unique<ui::TWaitWindow>();
    FfrmWait->Show(Text);
    // A repair at open is seen from its start.
    if (Repair) FfrmWait->ShowNow();
}

void TVOZDatabase::RebuildProgress(const TProgressEvent& Event, int32_t PercentDone, bool& Continue, bool Repair) {
    if (Event) {
        Event(*this, PercentDone, Continue);
        return;
    }
    if (FSilentMode || !FfrmWait) return;
    if (Repair) FfrmWait->ShowNow();
    Continue = FfrmWait->Progress(PercentDone);
}

void TVOZDatabase::RebuildAfter(const TNotifyEvent& Event) {
    // A window the before handler made goes with its operation, also when
    // only the After event is assigned.
    struct TCloseWait {
        std::unique_ptr<ui::TWaitWindow>& Window;
        ~TCloseWait() {
            if (Window) Window->Close();
            Window.reset();
        }
    } closeWait{FfrmWait};
    if (Event) Event(*this);
}

// ---- the copy

bool TVOZDatabase::InternalCopyDatabase(const std::string& NewDatabaseFileName, std::string& Log, bool IgnoreErrors,
                                        const std::string& NewPassword, TVOZCryptoAlgorithm NewCryptoAlgorithm,
                                        uint32_t NewPageSize, uint32_t NewPageCountInExtent,
                                        uint32_t NewMaxConnections, const TNotifyEvent& BeforeEvent,
                                        const TProgressEvent& ProgressEvent, const TNotifyEvent& AfterEvent) {
    CheckDatabaseName();
    CheckSessionName(true);
    CheckConnected();
    // Creating the new database over the database's own file would destroy
    // the data the copy is to read.
    if (rebuild_files::SameFile(NewDatabaseFileName, FDatabaseFileName))
        throw EVOZException::Fmt(err::E20014, rtl::UTF8Text{FDatabaseFileName});
    Log.clear();
    FRebuildCounts = {};

    // Whatever happens: the second component goes first, then Exclusive and
    // SilentMode are restored, then the After handler runs.
    struct TFinally {
        TVOZDatabase& Self;
        bool Exclusive;
        bool SilentMode;
        const TNotifyEvent& After;
        ~TFinally() {
            Self.FExclusive = Exclusive;
            Self.FSilentMode = SilentMode;
            if (After) Quietly([this] { After(Self); });
        }
    } finally{*this, FExclusive, FSilentMode, AfterEvent};
    std::unique_ptr<TVOZDatabase> NewDb;

    if (BeforeEvent) BeforeEvent(*this);

    if (rebuild_files::FileSize(FDatabaseFileName) > rebuild_files::FreeBytesFor(NewDatabaseFileName))
        throw EVOZException(err::E20303);

    try {
        NewDb = std::make_unique<TVOZDatabase>();
        NewDb->SetSessionName(FSessionName);
        NewDb->SetDatabaseName(rtl::WideToCp1256(GetTemporaryName(u"TempDatabase")));
        NewDb->SetDatabaseFileName(NewDatabaseFileName);
        NewDb->SetPassword(NewPassword);
        NewDb->SetCryptoAlgorithm(NewCryptoAlgorithm);
        NewDb->SetPageSize(NewPageSize);
        NewDb->SetPageCountInExtent(NewPageCountInExtent);
        NewDb->SetMaxConnections(NewMaxConnections);
        NewDb->SetSilentMode(true);
        NewDb->CreateDatabase();
        NewDb->Open();
    } catch (...) {
        const std::string cause = CurrentErrorMessage();
        Log += rtl::Format(SCreateDatabaseError, cause);
        if (!IgnoreErrors) throw EVOZException::Fmt(err::E30449, rtl::UTF8Text{cause});
        return false;
    }

    FExclusive = true;
    FSilentMode = true;
    Open();
    FSilentMode = finally.SilentMode;
    bool Continue = true;
    bool tableFailed = false;
    {
        struct TCloseThis {
            TVOZDatabase& Self;
            ~TCloseThis() {
                Quietly([this] {
                    if (Self.FHandle) Self.FHandle->SetRepairMode(false);
                });
                Quietly([this] {
                    if (Self.FHandle) Self.FHandle->SetSuppressDBHeaderErrors(false);
                });
                Quietly([this] { Self.Close(); });
            }
        } closeThis{*this};
        FHandle->SetSuppressDBHeaderErrors(true);
        // A repair mends each table in this file before copying it (its
        // counters and record page index, which a commit cut short can
        // leave ahead of its pages); the file asks for repair and refuses
        // every other write. It goes on asking for repair: the copy, not
        // this file, is the repaired database.
        if (IgnoreErrors) FHandle->SetRepairMode(true);
        std::vector<std::string> names;
        GetTablesList(names);
        const int32_t n = static_cast<int32_t>(names.size());
        for (int32_t i = 0; i < n; ++i) {
            const std::string& name = names[static_cast<size_t>(i)];
            try {
                TVOZTable table;
                table.SetDatabaseName(FDatabaseName);
                table.SetSessionName(FSessionName);
                table.SetTableName(name);
                if (IgnoreErrors) table.ValidateAndRepairMostUpdatedAndRecordPageIndex();
                table.Open();
                table.Close();
                table.OnCopyProgress = [this, &ProgressEvent](db::TDataSet&, int32_t Percent, bool& Go) {
                    if (ProgressEvent) ProgressEvent(*this, Percent, Go);
                };
                // The table shows no wait window of its own.
                table.BeforeCopy = [](db::TDataSet&) {};
                table.AfterCopy = [](db::TDataSet&) {};
                table.CopyTable(name, Log, Continue, NewDatabaseFileName, NewPassword, IgnoreErrors, false, true,
                                i * 100 / n, (i + 1) * 100 / n);
                FRebuildCounts += table.CopyCounts();
            } catch (...) {
                const std::string text =
                    rtl::MessageFmt(err::E20199.Message, name, rtl::UTF8Text{CurrentErrorMessage()});
                Log += text;
                if (!IgnoreErrors) throw EVOZException::Fmt(err::E20199, name, rtl::UTF8Text{CurrentErrorMessage()});
                // Even when errors are ignored: a new file without one of
                // the tables must never take the database's place.
                tableFailed = true;
            }
            if (!Continue) return false;
        }
    }

    if (ProgressEvent) ProgressEvent(*this, 100, Continue);
    NewDb->Close();
    NewDb->TruncateDatabase();
    // Errors ignored are those within a table (records skipped); a table
    // not copied fails the whole rebuild.
    if (tableFailed) return false;
    return IgnoreErrors || Log.empty();
}

}  // namespace voz
