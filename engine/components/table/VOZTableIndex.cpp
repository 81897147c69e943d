// The table's index choice: an index by name or by its fields.
#include "engine/components/defs/VOZAdvDefs.h"
#include "engine/components/table/VOZTable.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/VOZBaseEngine.h"

namespace voz {

std::string TVOZTable::GetIndexParams(const std::string& IndexName, bool FieldsIndex) {
    if (IndexName.empty()) return {};
    FIndexDefs.SetUpdated(false);
    UpdateIndexDefs();
    if (!FieldsIndex) return IndexName;
    return FIndexDefs.FindIndexForFields(IndexName).Name();
}

void TVOZTable::SetIndex(const std::string& Value, bool FieldsIndex) {
    // An open table with nothing read yet switches without reading: its
    // first read is then of the new index's first record. Whether it is
    // still unread is asked after the switch, which may have read it.
    if (Active()) CheckBrowseModeToReposition();
    const bool reversed = FHandle && FHandle->IndexReversed();
    if (FIndexName == Value && FFieldsIndex == FieldsIndex && !reversed) return;
    if (Active()) {
        // The name is found first: a field list no index fits leaves the
        // table on its index.
        const std::string name = GetIndexParams(Value, FieldsIndex);
        SwitchToIndex(name);
        CheckMasterRange();
    }
    FIndexName = Value;
    FFieldsIndex = FieldsIndex;
    if (Active() && !FirstReadPending()) Resync(0);
}

void TVOZTable::SetReversedIndexName(const std::string& Value) {
    if (!Active() || !FHandle) throw EVOZException(err::E10514);
    CheckBrowseMode();
    SwitchToIndex(GetIndexParams(Value, false));
    FHandle->SetIndexReversed(true);
    CheckMasterRange();
    FIndexName = Value;
    FFieldsIndex = false;
    Resync(0);
}

}  // namespace voz
