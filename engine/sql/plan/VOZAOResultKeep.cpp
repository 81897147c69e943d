// A root's result table taken again rather than made: from the statement's
// keep by the shape the run asks for, or, for a kept plan's root, the one
// it parked itself; and the shape's part that its indexes decide.
#include <cassert>
#include <string>
#include <utility>
#include <vector>

#include "engine/components/table/VOZTable.h"
#include "engine/sql/plan/VOZAO.h"
#include "engine/sql/plan/VOZResultTableKeep.h"
#include "engine/storage/cursor/VOZCursor.h"
#include "platform/rtl/Cp1256SameCase.h"

namespace voz {

namespace {

// Whether Table's indexes are exactly the ones named (case ignored).
bool HasIndexesNamed(TVOZTable& Table, const std::vector<std::string>& Names) {
    const db::TIndexDefs& defs = Table.IndexDefs();
    if (defs.Count() != static_cast<int32_t>(Names.size())) return false;
    for (const std::string& name : Names)
        if (defs.IndexOf(name) < 0) return false;
    return true;
}

// Whether Name is one of the plan's index names (case ignored).
bool IsAmong(const std::string& Name, const std::vector<std::string>& Names) {
    for (const std::string& name : Names)
        if (name == Name || rtl::Cp1256SameUpperCase(name, Name)) return true;
    return false;
}

void AppendList(std::string& Shape, const TVOZStringList& List) {
    Shape += '\x1d';
    for (const std::string& item : List) {
        Shape += item;
        Shape += '\x1f';
    }
}

}  // namespace

void TVOZAO::AppendIndexShape(const TVOZStringList& FieldList, const TVOZStringList& AliasList, bool OrderFirst) {
    FResultShape += '\x1c';
    if (FDistinctApplied) FResultShape += FDistinctFields;
    // Rows made distinct in memory: no unique index.
    if (FDistinctApplied && FSortInMemory) FResultShape += '\x1e';
    FResultShape += '\x1c';
    if (!FResultIndexFieldsList || FResultIndexFieldsList->empty()) return;
    // An order made with the table, once the rows are in, or by the rows
    // going in in order (no index of the order then).
    FResultShape += OrderFirst ? 'T' : (FSortInMemory ? 'M' : 'F');
    AppendList(FResultShape, *FResultIndexFieldsList);
    AppendList(FResultShape, *FResultIndexAscDescFieldsList);
    AppendList(FResultShape, *FResultIndexCaseInsFieldsList);
    AppendList(FResultShape, FieldList);
    AppendList(FResultShape, AliasList);
}

bool TVOZAO::TakeKeptResultTable(bool OrderFirst) {
    if (FParkedResult) return TakeParkedResult(OrderFirst);
    TVOZKeptResultTable kept = FResultKeep->Take(FResultShape);
    if (!kept.Table) return false;
    // Opened in the index a new table would be open in: the order's when
    // it is made with the table, none otherwise.
    const std::string openIndex = OrderFirst ? kept.OrderIndexName : std::string();
    bool opened = false;
    if (kept.Open) {
        // Emptied and set back when it was kept (the keep checks that its
        // cursor is still as opened). Without a window it may wait in the
        // index the last run of this shape was read in: this run is read in
        // it too, and its rows go into every index alike.
        opened = kept.Table->Active() &&
                 (kept.Cursor.OpenIndex == openIndex ||
                  (!OrderFirst && IsAmong(kept.Cursor.OpenIndex, kept.IndexNames)));
    } else {
        try {
            kept.Table->SetIndexName(openIndex);
            kept.Table->Open();
            opened = HasIndexesNamed(*kept.Table, kept.IndexNames);
            kept.Cursor = ResultCursorStateOf(*kept.Table, openIndex);
        } catch (...) {
        }
    }
    // A table that no longer opens (its session was dropped), or that
    // has an index the plan did not make, is not used.
    if (!opened) {
        DropTemporaryResultTable(*kept.Table);
        return false;
    }
    FResultDataset = std::move(kept.Table);
    FResultPending = false;
    FResultIsTemporary = true;
    FResultIndexNames = std::move(kept.IndexNames);
    FResultOrderIndex = std::move(kept.OrderIndexName);
    FResultCursor = std::move(kept.Cursor);
    return true;
}

bool TVOZAO::TakeParkedResult(bool OrderFirst) {
    // Parked for this very shape (CreateTableForMaterialize gave any other
    // to the keep), its cursor looked at as the keep looks at one it kept
    // open, and opened as TakeKeptResultTable opens a kept one: in the
    // index a new table would be open in, or, without a window, in one of
    // the plan's own that this run is read in too.
    std::unique_ptr<TVOZTable> table = std::move(FParkedResult);
    const std::string& waits = FResultCursor.OpenIndex;
    const bool active = table->Active() && table->Handle();
    const bool asOpened = active && table->Handle()->IsAsOpened() && table->IndexName() == waits;
    assert((!active || asOpened) && "a parked result table's cursor changed while it was parked");
    const bool opened =
        asOpened && (OrderFirst ? waits == FResultOrderIndex : waits.empty() || IsAmong(waits, FResultIndexNames));
    if (!opened) {
        DropTemporaryResultTable(*table);
        FResultIndexNames.clear();
        FResultOrderIndex.clear();
        FResultCursor = TVOZResultCursorState{};
        return false;
    }
    FResultDataset = std::move(table);
    FResultPending = false;
    FResultIsTemporary = true;
    return true;
}

void TVOZAO::ReleaseParkedResult() noexcept {
    if (!FParkedResult) return;
    TVOZKeptResultTable parked{std::move(FParkedResult), std::move(FResultIndexNames), std::move(FResultOrderIndex),
                               true, std::move(FResultCursor)};
    FResultIndexNames.clear();
    FResultOrderIndex.clear();
    FResultCursor = TVOZResultCursorState{};
    if (FResultKeep && FResultKeep->Accepts())
        FResultKeep->Keep(std::move(parked), FResultShape);
    else
        DropTemporaryResultTable(*parked.Table);
}

}  // namespace voz
