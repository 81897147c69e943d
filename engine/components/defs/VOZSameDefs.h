// Whether a list of definitions still holds what was made of another: the
// data set keeps its definitions between opens while the cursor describes
// the same columns, and checks with these that neither the cursor's
// columns nor the kept lists (which callers may change) moved since.
//
// Each comparison covers every property its copy or conversion carries
// over; the sizes of the definition classes are asserted in the .cpp, so
// that a property added to one of them cannot be left out unnoticed.
#pragma once

#include "engine/components/defs/VOZAdvDefs.h"
#include "engine/storage/defs/VOZDefinitions.h"
#include "platform/db/FieldDefs.h"

namespace voz {

// Copy holds Source's type, NULL-ness and bytes, as its own (not linked),
// as Assign(Source, true) leaves it.
bool SameValueCopy(const TVOZVariant& Copy, const TVOZVariant& Source);
// Copy holds, definition by definition, what TVOZFieldDef::Assign copies
// of Source's, and the field numbers of definitions made for a copy.
bool SameFieldDefsCopy(const TVOZFieldDefs& Copy, const TVOZFieldDefs& Source);
// Every property of every definition, in the same order.
bool SameAdvFieldDefs(const TVOZAdvFieldDefs& A, const TVOZAdvFieldDefs& B);
bool SameFrameworkFieldDefs(const db::TFieldDefs& A, const db::TFieldDefs& B);
// What the field conversions read of the constraints: their kinds in
// order, and the column and bounds of NOT NULL and CHECK constraints.
bool SameConstraintsForFields(const TVOZConstraintDefs& A, const TVOZConstraintDefs& B);

}  // namespace voz
