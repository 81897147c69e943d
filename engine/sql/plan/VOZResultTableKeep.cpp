#include "engine/sql/plan/VOZResultTableKeep.h"

#include <cassert>
#include <utility>

#include "engine/components/table/VOZTable.h"
#include "engine/sql/plan/VOZExactCast.h"
#include "engine/sql/plan/VOZResultTable.h"
#include "engine/sql/plan/VOZResultTableKeeper.h"
#include "engine/storage/core/VOZFieldManager.h"
#include "engine/storage/core/VOZIndexManager.h"
#include "engine/storage/cursor/VOZLocalCursor.h"
#include "engine/storage/defs/VOZDefinitions.h"
#include "engine/storage/temp/VOZTemporaryTableData.h"
#include "platform/rtl/Cp1256SameCase.h"

namespace voz {

TVOZResultTableKeep::TVOZResultTableKeep() = default;

TVOZResultTableKeep::~TVOZResultTableKeep() { Clear(); }

void TVOZResultTableKeep::Retire() noexcept {
    Clear();
    FRetired = true;
}

void TVOZResultTableKeep::HandOn() noexcept {
    if (FKept.Table)
        if (TVOZResultTableKeeper* keeper = ResultTableKeeper()) {
            keeper->Keep(std::move(FKept), std::move(FShape));
            FKept = {};
            FShape.clear();
        }
    Retire();
}

void TVOZResultTableKeep::Keep(TVOZKeptResultTable Kept, const std::string& Shape) noexcept {
    // Most often the run took the table it gives back now: nothing held.
    if (FKept.Table) Clear();
    // Nothing comes to take it: it goes at once.
    if (FRetired) {
        if (Kept.Table) DropTemporaryResultTable(*Kept.Table);
        return;
    }
    try {
        FShape.assign(Shape);
    } catch (...) {
        // No room for its shape: a table no run could ask for goes.
        if (Kept.Table) DropTemporaryResultTable(*Kept.Table);
        FShape.clear();
        return;
    }
    FKept = std::move(Kept);
}

TVOZKeptResultTable TVOZResultTableKeep::Take(const std::string& Shape) noexcept {
    if (!FKept.Table || FShape != Shape) {
        Clear();
        TVOZResultTableKeeper* keeper = FRetired ? nullptr : ResultTableKeeper();
        return keeper ? keeper->Take(Shape) : TVOZKeptResultTable{};
    }
    // A table kept open waits with its cursor set back as opened; nothing
    // may change it meanwhile, or the next run would read through it so.
    if (FKept.Open && FKept.Table->Active() && FKept.Table->Handle()) {
        const bool asOpened =
            FKept.Table->Handle()->IsAsOpened() && FKept.Table->IndexName() == FKept.Cursor.OpenIndex;
        assert(asOpened && "a kept result table's cursor changed while it was kept");
        if (!asOpened) {
            Clear();
            return {};
        }
    }
    // The shape's room stays for the next Keep; no table, no shape.
    FShape.clear();
    TVOZKeptResultTable kept = std::move(FKept);
    assert(!FKept.Table && FKept.IndexNames.empty() && "a table taken is no longer held");
    return kept;
}

void TVOZResultTableKeep::Clear() noexcept {
    if (FKept.Table) DropTemporaryResultTable(*FKept.Table);
    FKept = {};
    FShape.clear();
}

TVOZResultCursorState ResultCursorStateOf(TVOZTable&, const std::string& OpenIndex) {
    TVOZResultCursorState state;
    state.OpenIndex = OpenIndex;
    return state;
}

namespace {

// Case ignored, as the table's own look-up by name ignores it; the plan's
// names mostly come back as they were given, which a plain comparison sees
// first.
bool SameIndexName(const std::string& A, const std::string& B) {
    return A == B || rtl::Cp1256SameUpperCase(A, B);
}

bool NamedAmong(const std::string& Name, const std::vector<std::string>& Names) {
    for (const std::string& name : Names)
        if (SameIndexName(name, Name)) return true;
    return false;
}

// Read from the table itself: a cursor's list is a copy made when asked.
bool HasExactlyIndexes(TVOZTemporaryTableData& Data, const std::vector<std::string>& Names) {
    TVOZBaseIndexManager* indexes = Data.IndexManager();
    if (!indexes) return Names.empty();
    const TVOZIndexDefs* defs = &indexes->IndexDefs();
    if (defs->GetCount() != static_cast<int32_t>(Names.size())) return false;
    for (const std::string& name : Names) {
        bool found = false;
        for (int32_t i = 0; i < defs->GetCount() && !found; ++i)
            found = SameIndexName(defs->GetDef(i)->Name(), name);
        if (!found) return false;
    }
    return true;
}

}  // namespace

bool EmptyOpenResultTable(TVOZTable& Table, const std::vector<std::string>& IndexNames,
                          const std::string& ActiveIndex, TVOZResultCursorState& Opened) noexcept {
    try {
        if (!Table.Active() || Table.State() != db::dsBrowse) return false;
        auto* cursor = ExactOrDynamicCast<TVOZLocalCursor>(Table.Handle());
        auto* data = cursor ? ExactOrDynamicCast<TVOZTemporaryTableData>(cursor->TableData()) : nullptr;
        if (!data) return false;
        // The plan's own part: the indexes it made, and the one the result
        // was read in. Whatever else a reader set on the cursor it shares
        // with the table component, the cursor sets back itself.
        if (Table.IndexName() != ActiveIndex || !HasExactlyIndexes(*data, IndexNames)) return false;
        data->EmptyTable(cursor);
        const std::string wait =
            !ActiveIndex.empty() && NamedAmong(ActiveIndex, IndexNames) ? ActiveIndex : Opened.OpenIndex;
        if (wait != Opened.OpenIndex) {
            // Kept for the first time: set back as opened, then into the
            // index it waits in, which becomes the state it is kept in.
            if (Table.IndexName() != Opened.OpenIndex) Table.SetIndexName(Opened.OpenIndex);
            cursor->ResetToOpened();
            if (!cursor->IsAsOpened()) return false;
            Table.SetIndexName(wait);
            cursor->NoteOpened();
            Opened.OpenIndex = wait;
        }
        if (Table.IndexName() != Opened.OpenIndex) Table.SetIndexName(Opened.OpenIndex);
        cursor->ResetToOpened();
        return cursor->IsAsOpened();
    } catch (...) {
        return false;
    }
}

void DropTemporaryResultTable(TVOZTable& Table) noexcept {
    try {
        Table.Close();
    } catch (...) {
    }
    // A table whose life is its cursor's went with the close (or was never
    // made: then there is nothing of it to delete, and a table of its name
    // is another's).
    if (Table.TableName().empty()) return;
    if (const auto* result = dynamic_cast<const TVOZResultTable*>(&Table); result && result->GoesWithClose()) return;
    try {
        Table.DeleteTable();
    } catch (...) {
        // The temporary database forgets it with the session anyway.
    }
}

}  // namespace voz
