#include "engine/sql/plan/VOZAOResultKeep.h"

#include <utility>

#include "engine/components/table/VOZTable.h"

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
