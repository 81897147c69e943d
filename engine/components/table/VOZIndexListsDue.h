// The index lists of a table component, made when first looked at.
//
// An open reads its cursor's index definitions into three lists: the
// framework's (IndexDefs), the advanced ones and the restructure copy.
// Most opens (the tables of a query, a scan, a look-up by the primary
// key) never look at them, so an open that needs none of them itself
// leaves them due (SetDue) on the cursor's index list as it stood at the
// open: a shared list that never changes, so whenever a list is made it
// holds exactly what reading it at the open gave, and a change of the
// table's indexes since (which makes the cursor a new list) shows as it
// did before, at the next read.
//
// Take makes all three lists due on one source; the source changes only
// there, so no list is ever left due on an older one.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/components/defs/VOZAdvDefs.h"
#include "platform/db/IndexDefs.h"

namespace voz {

class TVOZIndexListsDue final : public db::TIndexDefsFiller, public TVOZAdvIndexDefsFiller {
public:
    TVOZIndexListsDue() = default;
    TVOZIndexListsDue(const TVOZIndexListsDue&) = delete;
    TVOZIndexListsDue& operator=(const TVOZIndexListsDue&) = delete;

    // The three lists are due on Source (the cursor's index list) from now on.
    void Take(std::shared_ptr<const TVOZIndexDefs> Source, db::TIndexDefs& IndexDefs,
              TVOZAdvIndexDefs& AdvIndexDefs, TVOZAdvIndexDefs& RestructureIndexDefs);
    // No list is due on this any more (before it goes).
    void Drop(db::TIndexDefs& IndexDefs, TVOZAdvIndexDefs& AdvIndexDefs,
              TVOZAdvIndexDefs& RestructureIndexDefs) noexcept;

    // The framework's definitions through the advanced ones, as the read at
    // an open converts them.
    void FillIndexDefs(db::TIndexDefs& List) override;
    void FillAdvIndexDefs(TVOZAdvIndexDefs& List) override;

private:
    std::shared_ptr<const TVOZIndexDefs> FSource;
};

}  // namespace voz
