// A plan's temporary result table whose open makes it and whose close
// drops it.
//
// Nobody but the plan knows a result table's name (drawn fresh, see
// VOZAOTempTables.h), so its whole life in "TEMP" can be one cursor's. The
// table component's own way costs three: CreateTable makes a cursor of its
// own that creates the table and closes, the open makes a second, and
// DeleteTable a third, opened exclusively only to be told the table goes.
// Here the open makes the table from the definitions the plan put in the
// component (converted and checked as CreateTable converts and checks
// them) and opens it in one step, and the close of that cursor drops it:
// the engine frees a temporary table opened so (the cursor's design mode)
// when that cursor lets go of it, also when the open fails half-way or the
// component goes without a close. The flag is the cursor's and others read
// through the cursor (and set it from their own): the component sets it
// again right before it closes the cursor. A name taken meanwhile is refused as
// CreateTable refuses it (30454): the open never takes another's table.
//
// A table given to the statement's keep closed (emptied, to be opened
// again by the next run) must outlive its close: OutliveClose turns the
// rule off for its cursor, and the table is then dropped as any other
// (DropTemporaryResultTable). A table kept open keeps the rule: whenever it
// is closed at last, it goes.
#pragma once

#include "engine/components/table/VOZTable.h"

namespace voz {

class TVOZResultTable final : public TVOZTable {
public:
    TVOZResultTable();

    // The next open makes the table (TableName, "TEMP") from the advanced
    // field and index definitions, and its close drops it. The component is
    // closed.
    void MakeAtOpen();
    // Whether the table's life is its cursor's: made by MakeAtOpen (or to be
    // made by the next open) and not set to outlive its close since. A
    // close of the component is then all it takes to drop it.
    bool GoesWithClose() const { return FGoesWithClose; }
    // The table stays in "TEMP" after its cursor's close; nothing when its
    // life was never its cursor's.
    void OutliveClose();

protected:
    TVOZCursor* CreateHandle() override;
    // The cursor's design mode is set again before it closes: a data set
    // that reads through the cursor (the query that shows the result) sets
    // it from its own when it reads the definitions.
    void DestroyHandle() override;

private:
    // The engine's definitions from the advanced ones, as CreateTable
    // makes them (its corrections and checks, its errors).
    void PrepareEngineDefinitions();

    bool FMakeAtOpen = false;
    bool FGoesWithClose = false;
};

}  // namespace voz
