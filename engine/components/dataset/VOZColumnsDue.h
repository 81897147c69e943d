// A data set's restructure copy of its columns, made when first looked at.
//
// An open converts its cursor's columns into the advanced definitions and
// copies those into the restructure list, which only a restructure, a
// table copy or a record copy between restructured tables reads; most
// opens (the tables of a query, a look-up) never do. The open leaves the
// list due (SetDue) on the cursor's lists as they stood at the open (the
// visible and all columns and the constraints): shared lists that never
// change, so that whenever the list is made it holds exactly what the
// conversion at the open made. The conversion's refusals (a constraint on
// a column the table lacks) are found at the open, as before.
//
// Take replaces the source and makes the list due on it; the source
// changes only there, so the list is never left due on an older one.
#pragma once

#include <memory>

#include "engine/components/defs/VOZAdvDefs.h"

namespace voz {

class TVOZCursor;

class TVOZColumnsDue final : public TVOZAdvFieldDefsFiller {
public:
    TVOZColumnsDue() = default;
    TVOZColumnsDue(const TVOZColumnsDue&) = delete;
    TVOZColumnsDue& operator=(const TVOZColumnsDue&) = delete;

    // List is due on Cursor's lists as they stand, when the conversion
    // succeeds with them (true); false leaves List alone.
    bool Take(const TVOZCursor& Cursor, TVOZAdvFieldDefs& List);

    void FillAdvFieldDefs(TVOZAdvFieldDefs& List) override;

private:
    std::shared_ptr<const TVOZFieldDefs> FVisible, FAll;
    std::shared_ptr<const TVOZConstraintDefs> FConstraints;
};

}  // namespace voz
