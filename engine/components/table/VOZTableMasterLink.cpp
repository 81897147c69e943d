// The master-detail link: the detail's range follows the master's current
// record.
#include "engine/components/table/VOZKeyBuffer.h"
#include "engine/components/table/VOZTable.h"
#include "engine/foundation/VOZExcept.h"
#include "platform/db/DBConsts.h"
#include "platform/db/DBError.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"

#include <cstring>

namespace voz {

// Set only once: a handler already in OnMasterChange shows that both handlers are connected.
void TVOZTable::ConnectMasterLink() {
    if (FMasterLink->OnMasterChange) return;
    FMasterLink->OnMasterChange = [this] { MasterChanged(); };
    FMasterLink->OnMasterDisable = [this] { MasterDisabled(); };
}

db::TDataSource* TVOZTable::GetDataSource() { return FMasterLink->DataSource(); }

void TVOZTable::SetDataSource(db::TDataSource* Value) {
    // Refuses a data source whose data set already depends on this table, which would make the
    // link circular.
    if (Value && IsLinkedTo(Value)) db::DatabaseError(db::SCircularDataLink, this);
    ConnectMasterLink();
    FMasterLink->SetDataSource(Value);
}

std::string TVOZTable::GetMasterFields() const { return FMasterLink->FieldNames(); }

void TVOZTable::SetMasterFields(const std::string& Value) {
    ConnectMasterLink();
    FMasterLink->SetFieldNames(Value);
}

void TVOZTable::CheckMasterRange() {
    // With no active link or no master fields, the range in force is left as it is.
    if (!FMasterLink->Active() || FMasterLink->Fields().empty()) return;
    SetLinkRanges(FMasterLink->Fields());
    SetCursorRange();
}

// The range from the master's values to the master's values, both bounds
// inclusive, over as many leading index columns as there are master fields.
void TVOZTable::SetLinkRanges(const std::vector<db::TField*>& MasterFields) {
    if (!FHandle) throw EVOZException(err::E10299);
    const db::TDataSetState saved = SetTempState(db::dsSetKey);
    try {
        FKeyBuffer = GetKeyBuffer(kiRangeStart);
        InitKeyBuffer(FKeyBuffer);
        TVOZKeyHeader header(FKeyBuffer, FHandle->KeyOffset());
        // Marked modified so that the link range counts as a set key when SetCursorRange applies
        // it.
        header.SetModified(true);
        for (size_t i = 0; i < MasterFields.size(); ++i)
            GetIndexField(static_cast<int32_t>(i))->Assign(*MasterFields[i]);
        header.SetFieldCount(static_cast<int32_t>(MasterFields.size()));
    } catch (...) {
        RestoreState(saved);
        throw;
    }
    RestoreState(saved);
    // The end key is a byte copy of the start key, so the range holds only the master's values.
    // Example: a master whose customer number is 7 gives a range from 7 to 7.
    std::memcpy(GetKeyBuffer(kiRangeEnd), GetKeyBuffer(kiRangeStart), static_cast<size_t>(FHandle->KeyBufferSize()));
}

void TVOZTable::UpdateRange() { SetLinkRanges(FMasterLink->Fields()); }

// Each master move rebuilds the link range and applies it. ApplyRange moves the detail to its
// first record in the new range.
void TVOZTable::MasterChanged() {
    CheckBrowseMode();
    UpdateRange();
    ApplyRange();
}

void TVOZTable::MasterDisabled() { CancelRange(); }

// An active link with fields rules out unobserved inserts, since DoOnNewRecord must copy the
// master values into the key fields.
bool TVOZTable::InsertUnobservedPossible() {
    return !(FMasterLink->Active() && !FMasterLink->Fields().empty()) && TVOZDataSet::InsertUnobservedPossible();
}

void TVOZTable::DoOnNewRecord() {
    if (FMasterLink->Active() && !FMasterLink->Fields().empty()) {
        const std::vector<db::TField*>& master = FMasterLink->Fields();
        // Master field i is copied to index field i, so a new detail record falls inside the
        // current range.
        for (size_t i = 0; i < master.size(); ++i) GetIndexField(static_cast<int32_t>(i))->Assign(*master[i]);
    }
    TVOZDataSet::DoOnNewRecord();
    // BLOB and memo defaults go in after the handler, as the engine's record
    // initialisation leaves them out.
    SetDefaultBlobFieldsValues();
}

}  // namespace voz
