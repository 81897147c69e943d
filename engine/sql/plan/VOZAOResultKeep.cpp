#include "engine/sql/plan/VOZAOResultKeep.h"

#include <utility>

#include "engine/components/table/VOZTable.h"

namespace voz {

TVOZResultTableKeep::TVOZResultTableKeep() = default;

TVOZResultTableKeep::~TVOZResultTableKeep() { Clear(); }

void TVOZResultTableKeep::Keep(std::unique_ptr<TVOZTable> Table, std::string Shape) noexcept {
    Clear();
    FTable = std::move(Table);
    FShape = std::move(Shape);
}

std::unique_ptr<TVOZTable> TVOZResultTableKeep::Take(const std::string& Shape) noexcept {
    if (!FTable) return nullptr;
    if (FShape != Shape) {
        Clear();
        return nullptr;
    }
    FShape.clear();
    return std::move(FTable);
}

void TVOZResultTableKeep::Clear() noexcept {
    if (FTable) DropTemporaryResultTable(*FTable);
    FTable.reset();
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
