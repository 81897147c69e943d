// The table's ranges: the edited range and the range in force.
#include "engine/components/table/VOZKeyBuffer.h"
#include "engine/components/table/VOZTable.h"
#include "engine/foundation/VOZExcept.h"

namespace voz {

// The Set forms clear the key; the Edit forms keep the current bounds for changing.
void TVOZTable::SetRangeStart() { SetKeyBuffer(kiRangeStart, true); }
void TVOZTable::SetRangeEnd() { SetKeyBuffer(kiRangeEnd, true); }
void TVOZTable::EditRangeStart() { SetKeyBuffer(kiRangeStart, false); }
void TVOZTable::EditRangeEnd() { SetKeyBuffer(kiRangeEnd, false); }

// Both bounds are written with SetKeyFields and then applied, so no separate set-key step is
// needed.
void TVOZTable::SetRange(const std::vector<rtl::Variant>& StartValues, const std::vector<rtl::Variant>& EndValues) {
    CheckBrowseMode();
    SetKeyFields(kiRangeStart, StartValues);
    SetKeyFields(kiRangeEnd, EndValues);
    ApplyRange();
}

bool TVOZTable::SetCursorRange() {
    if (!FHandle) throw EVOZException(err::E10296);
    // The edited bounds are passed next to the bounds in force over FIndexFieldCount fields; the
    // result decides whether the callers move the table.
    return ApplyKeyRange(*FHandle, GetKeyBuffer(kiRangeStart), GetKeyBuffer(kiRangeEnd), GetKeyBuffer(kiCurRangeStart),
                         GetKeyBuffer(kiCurRangeEnd), FIndexFieldCount);
}

void TVOZTable::ApplyRange() {
    CheckBrowseModeToReposition();
    // The table moves to its first record only when applying the range reports a change.
    if (SetCursorRange()) RunUnderSharedTableLock(*FHandle, [this] { First(); });
}

void TVOZTable::CancelRange() {
    CheckBrowseMode();
    UpdateCursorPos();
    // The position is saved first, so that after the range is dropped the resync keeps the current
    // record.
    if (ResetCursorRange()) RunUnderSharedTableLock(*FHandle, [this] { Resync(0); });
}

}  // namespace voz
