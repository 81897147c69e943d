// A column name that two inputs of a join both have names no column at
// all: binding it silently to the first input would answer with the wrong
// table's values. The base select list refuses a name whose matches come
// from different inputs of the operator itself; the operators above a
// join (projection, grouping, TOP) see the join's columns through one
// input, so they follow their matches down to the join and refuse such a
// name there with the same 10404, and the grouping does so for its GROUP
// BY items. The common column of a NATURAL join is one column (both
// copies hold the same value) and stays allowed; a qualified name (a.X)
// names one input and is never ambiguous.
#pragma once

#include <string>

#include "engine/sql/plan/VOZAO.h"

namespace voz {

// Raises 10404 when FieldName, qualified by TableName when given, matches
// fields of more than one input below AO.
void CheckFieldNotAmbiguous(TVOZAO& AO, const std::string& FieldName, const std::string& TableName);
// The same for every plain column of a select list (expressions and "*"
// items are not names of one column). KnownSound: found sound over the
// same plan before (TVOZAO::SetResultNamesKnownSound); a release build
// does not check then, a debug build asserts they still pass.
void CheckSelectListNotAmbiguous(TVOZAO& AO, const TVOZFields& FieldRefs, bool KnownSound);

}  // namespace voz
