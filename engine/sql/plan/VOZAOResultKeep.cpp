#include "engine/sql/plan/VOZAOResultKeep.h"

#include <utility>

#include "engine/components/table/VOZTable.h"
#include "engine/foundation/VOZStrUtils.h"
#include "engine/storage/core/VOZFieldManager.h"
#include "engine/storage/cursor/VOZLocalCursor.h"
#include "engine/storage/defs/VOZDefinitions.h"
#include "engine/storage/temp/VOZTemporaryTableData.h"

namespace voz {

TVOZResultTableKeep::TVOZResultTableKeep() = default;

TVOZResultTableKeep::~TVOZResultTableKeep() { Clear(); }

void TVOZResultTableKeep::Keep(TVOZKeptResultTable Kept, std::string Shape) noexcept {
    Clear();
    FKept = std::move(Kept);
    FShape = std::move(Shape);
}

TVOZKeptResultTable TVOZResultTableKeep::Take(const std::string& Shape) noexcept {
    if (!FKept.Table) return {};
    if (FShape != Shape) {
        Clear();
        return {};
    }
    FShape.clear();
    TVOZKeptResultTable kept = std::move(FKept);
    FKept = {};
    return kept;
}

void TVOZResultTableKeep::Clear() noexcept {
    if (FKept.Table) DropTemporaryResultTable(*FKept.Table);
    FKept = {};
    FShape.clear();
}

TVOZResultCursorState ResultCursorStateOf(TVOZTable& Table, const std::string& OpenIndex) {
    TVOZResultCursorState state;
    state.OpenIndex = OpenIndex;
    if (const TVOZCursor* cursor = Table.Handle()) {
        state.RecordBufferSize = cursor->RecordBufferSize();
        state.ReadOnly = cursor->ReadOnly();
    }
    return state;
}

namespace {

bool HasExactlyIndexes(TVOZCursor& Cursor, const std::vector<std::string>& Names) {
    const TVOZIndexDefs* defs = Cursor.IndexDefs();
    if (!defs || defs->GetCount() != static_cast<int32_t>(Names.size())) return false;
    for (const std::string& name : Names) {
        const std::string upper = AnsiUpperCase(name);
        bool found = false;
        for (int32_t i = 0; i < defs->GetCount() && !found; ++i)
            found = AnsiUpperCase(defs->GetDef(i)->Name()) == upper;
        if (!found) return false;
    }
    return true;
}

}  // namespace

bool EmptyOpenResultTable(TVOZTable& Table, const std::vector<std::string>& IndexNames,
                          const std::string& ActiveIndex, const TVOZResultCursorState& Opened) noexcept {
    try {
        if (!Table.Active() || Table.State() != db::dsBrowse) return false;
        auto* cursor = dynamic_cast<TVOZLocalCursor*>(Table.Handle());
        auto* data = cursor ? dynamic_cast<TVOZTemporaryTableData*>(cursor->TableData()) : nullptr;
        if (!data) return false;
        // What a reader of the result may have changed on the cursor it
        // shares with the table component.
        if (cursor->RecordBufferSize() != Opened.RecordBufferSize || cursor->IsViewRestricted() ||
            cursor->FilterRecord || cursor->IndexReversed() || cursor->IndexName() != ActiveIndex ||
            Table.IndexName() != ActiveIndex || !HasExactlyIndexes(*cursor, IndexNames))
            return false;
        data->EmptyTable(cursor);
        cursor->DisableRecordBitmap();
        // Every column visible again, by the table's numbers, as a cursor
        // opens: the fill addresses the columns the query's projection
        // hides.
        cursor->SetSettingProjection(false);
        TVOZFieldDefs& visible = *cursor->VisibleFieldDefs();
        visible.Assign(data->FieldManager()->FieldDefs());
        for (int32_t i = 0; i < visible.GetCount(); ++i) visible.GetDef(i)->SetFieldNoReference(i);
        cursor->Dataset = static_cast<TVOZDataSet*>(&Table);
        cursor->SetReadOnly(Opened.ReadOnly);
        if (Table.IndexName() != Opened.OpenIndex) Table.SetIndexName(Opened.OpenIndex);
        return true;
    } catch (...) {
        return false;
    }
}

void DropTemporaryResultTable(TVOZTable& Table) noexcept {
    try {
        Table.Close();
    } catch (...) {
    }
    if (Table.TableName().empty()) return;
    try {
        Table.DeleteTable();
    } catch (...) {
        // The temporary database forgets it with the session anyway.
    }
}

}  // namespace voz
