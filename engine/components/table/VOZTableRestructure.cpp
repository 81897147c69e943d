// Table maintenance: the restructure. The stored table is renamed aside, a
// new one is made from the restructure definitions under the old name, the
// records are copied across by column identity, and then the old table is
// dropped; any failure or an abort puts the old table back under its name
// and drops the partly made new one.
#include "engine/components/database/VOZDatabase.h"
#include "engine/components/defs/VOZAdvDefs.h"
#include "engine/components/table/VOZTable.h"
#include "engine/components/table/VOZTableOps.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZTypes.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"

namespace voz {

using table_ops::CurrentErrorMessage;
using table_ops::Quietly;
using table_ops::TDBFlagHold;

namespace {
constexpr const char* CRLF = "\r\n";
}

bool TVOZTable::RestructureTable(std::string& Log) {
    CheckInactive();
    CheckBlankTableName();
    {
        TDBFlagHold hold(*this, dbfTable);
        CheckNotInTransaction(err::E20180, "RestructureTable");
    }
    const std::string oldName = FTableName;
    const std::string tempName = rtl::WideToCp1256(GetTemporaryName(rtl::Cp1256ToWide("OLD_" + FTableName + "_")));
    // What the program asked for, before opening the old table reads the
    // definitions again.
    TVOZAdvFieldDefs wantedFields;
    wantedFields.Assign(*FRestructureFieldDefs);
    TVOZAdvIndexDefs wantedIndexes;
    wantedIndexes.Assign(*FRestructureIndexDefs);
    RenameTable(tempName);

    auto made = std::make_unique<TVOZTable>();
    auto undo = [&] {
        Quietly([&] { made->Close(); });
        Quietly([&] { Close(); });
        if (FTableName == oldName) return;
        Quietly([&] {
            made->SetTableName(oldName);
            if (made->Exists()) made->DeleteTable();
        });
        RenameTable(oldName);
    };
    try {
        made->SetInMemory(FInMemory);
        made->SetTemporary(FTemporary);
        if (!FInMemory && !FTemporary) made->SetDatabaseName(DatabaseName());
        made->SetSessionName(SessionName());
        made->SetIgnoreDesignMode(FIgnoreDesignMode);
        made->SetTableName(oldName);
        made->AdvFieldDefs().Assign(wantedFields);
        made->AdvIndexDefs().Assign(wantedIndexes);
        try {
            made->CreateTable();
        } catch (const std::exception& E) {
            Log += rtl::Format("Error restructuring table. Cannot create table due to error: %s",
                               std::string(E.what())) +
                   CRLF;
            undo();
            const auto* engine = dynamic_cast<const EVOZException*>(&E);
            if (engine && engine->NativeError == err::E20182.Code)
                throw EVOZException::Fmt(err::E20180, std::string("RestructureTable"));
            return false;
        }
        made->Open();
        Open();
        FRestructureFieldDefs->Assign(wantedFields);
        FRestructureIndexDefs->Assign(wantedIndexes);

        InternalBeforeRestructure(*this);
        const bool filtered = Filtered();
        SetFiltered(false);
        bool go = true;
        // Run by the new table, which has the name the messages should show.
        const bool copied = made->InternalCopyRecords(
            *this, *made, Log, go, false, true,
            [this](db::TDataSet& S, int32_t P, bool& C) { InternalOnRestructureProgress(S, P, C); }, 0, 99);
        SetFiltered(filtered);
        InternalAfterRestructure(*this);
        made->Close();
        Close();

        bool result = copied;
        if (copied) {
            try {
                DeleteTable();
            } catch (...) {
                Log += rtl::Format("Error restructuring table. Cannot delete table due to error: %s",
                                   CurrentErrorMessage()) +
                       CRLF;
                result = false;
            }
            SetTableName(oldName);
        } else {
            made->DeleteTable();
            RenameTable(oldName);
        }
        return result;
    } catch (...) {
        undo();
        throw;
    }
}

bool TVOZTable::RestructureTable() {
    std::string log;
    return RestructureTable(log);
}

}  // namespace voz
