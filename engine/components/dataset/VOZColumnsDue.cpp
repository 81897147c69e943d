/*
 * Take runs the conversion once as a check, keeps the cursor's shared lists and registers itself
 * on List; FillAdvFieldDefs later converts from those kept lists.
 */
#include "engine/components/dataset/VOZColumnsDue.h"

#include <cassert>

#include "engine/storage/cursor/VOZCursor.h"

namespace voz {

bool TVOZColumnsDue::Take(const TVOZCursor& Cursor, TVOZAdvFieldDefs& List) {
    if (!Cursor.VisibleFieldDefs() || !Cursor.FieldDefs() || !Cursor.ConstraintDefs()) return false;
    if (!VOZFieldDefsConvertToAdvFieldDefs(*Cursor.FieldDefs(), *Cursor.ConstraintDefs())) return false;
    // Set only after the check passes, so a refusal leaves the earlier source and List untouched.
    FVisible = Cursor.SharedVisibleFieldDefs();
    FAll = Cursor.SharedFieldDefs();
    FConstraints = Cursor.SharedConstraintDefs();
    List.SetDue(this);
    return true;
}

void TVOZColumnsDue::FillAdvFieldDefs(TVOZAdvFieldDefs& List) {
    assert(FVisible && FAll && FConstraints && "a list due on no source");
    ConvertVOZFieldDefsToAdvFieldDefs(*FVisible, *FAll, *FConstraints, List);
}

}  // namespace voz
