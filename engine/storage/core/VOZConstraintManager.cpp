/*
 * Holds a table's constraint definitions and ties them by object id to the table's fields and
 * indexes. LinkObjectId resolves the names in a definition through the field and index managers,
 * so those definitions must already hold the named objects. Loading, assigning, linking, automatic
 * naming, adding and deleting report the change through DefinitionsChanged. Saving and linking a
 * single definition do not report it.
 */
#include "engine/storage/core/VOZConstraintManager.h"

#include <random>

#include "engine/foundation/VOZExcept.h"
#include "engine/storage/core/VOZDatabaseData.h"
#include "engine/storage/core/VOZFieldManager.h"
#include "engine/storage/core/VOZIndexManager.h"
#include "engine/storage/core/VOZTableData.h"

namespace voz {

namespace {

// Stored constraint names are cut to this many characters.
constexpr size_t MaxConstraintNameLength = 255;

// Returns a number from 0 to 65534, at most five digits. The generator is per thread and seeded
// once from random_device, so threads never share generator state.
int32_t RandomNameSuffix() {
    static thread_local std::mt19937 rng{std::random_device{}()};
    return std::uniform_int_distribution<int32_t>(0, 65534)(rng);
}

}  // namespace

TVOZBaseConstraintManager::TVOZBaseConstraintManager(TVOZTableData* TableData) : FTableData(TableData) {}

TVOZBaseConstraintManager::~TVOZBaseConstraintManager() = default;

// Passes the change on to the table data, if the manager has one.
void TVOZBaseConstraintManager::DefinitionsChanged() {
    if (FTableData) FTableData->DefinitionsChanged();
}

void TVOZBaseConstraintManager::LoadMetadata(rtl::TStream& Stream) {
    FConstraintDefs.LoadFromStream(Stream);
    DefinitionsChanged();
}

void TVOZBaseConstraintManager::CreateConstraintDefs(const TVOZConstraintDefs& Defs) {
    ConstraintDefs().Assign(Defs);
    DefinitionsChanged();
}

void TVOZBaseConstraintManager::SaveMetadata(rtl::TStream& Stream) const { FConstraintDefs.SaveToStream(Stream); }

// Unique and primary key constraints get their index's id and each column's id; NOT NULL and CHECK
// get their one column's id. An unknown name throws an error that tells the kinds apart. Ids set
// before the throw stay set.
void TVOZBaseConstraintManager::LinkObjectId(TVOZConstraintDef& ConstraintDef) {
    const TVOZFieldDefs& fields = FTableData->FieldManager()->FieldDefs();
    switch (ConstraintDef.ConstraintType()) {
        case ctPK:
        case ctUnique: {
            auto& unique = static_cast<TVOZConstraintDefUnique&>(ConstraintDef);
            const bool primary = ConstraintDef.ConstraintType() == ctPK;
            const TVOZIndexDef* index = FTableData->IndexManager()->IndexDefs().GetIndexDefByName(unique.IndexName());
            if (!index) throw EVOZException::Fmt(primary ? err::E30325 : err::E30326, unique.IndexName());
            unique.SetIndexObjectID(index->ObjectID());
            for (TVOZConstraintColumn& column : unique.Columns) {
                const TVOZFieldDef* field = fields.GetFieldDefByName(column.ColumnName);
                if (!field) throw EVOZException::Fmt(primary ? err::E30331 : err::E30332, column.ColumnName);
                column.ColumnObjectID = field->ObjectID();
            }
            break;
        }
        case ctNotNull:
        case ctCheck: {
            auto& columnDef = static_cast<TVOZColumnConstraintDef&>(ConstraintDef);
            const TVOZFieldDef* field = fields.GetFieldDefByName(columnDef.ColumnName());
            if (!field) throw EVOZException::Fmt(err::E30027, columnDef.ColumnName());
            columnDef.SetColumnObjectID(field->ObjectID());
            break;
        }
        default:
            throw EVOZException(err::E30037);
    }
}

// Reports once, after every definition is linked. A throw from LinkObjectId leaves the earlier
// definitions linked and reports nothing.
void TVOZBaseConstraintManager::LinkObjectIds() {
    for (int32_t i = 0; i < FConstraintDefs.GetCount(); ++i) LinkObjectId(*FConstraintDefs.GetDef(i));
    DefinitionsChanged();
}

void TVOZBaseConstraintManager::FillConstraintAutoNames() {
    for (int32_t i = 0; i < FConstraintDefs.GetCount(); ++i) {
        TVOZConstraintDef* def = FConstraintDefs.GetDef(i);
        // Named constraints keep their names. Only NOT NULL and CHECK can be named automatically;
        // any other unnamed kind throws E30038.
        if (!def->Name().empty()) continue;
        std::string kind;
        if (def->ConstraintType() == ctNotNull)
            kind = "C_NotNull";
        else if (def->ConstraintType() == ctCheck)
            kind = "C_Check";
        else
            throw EVOZException(err::E30038);
        const auto& columnDef = static_cast<const TVOZColumnConstraintDef&>(*def);
        // For example, "$C_Check$Orders$Qty". On a collision the loop appends random suffixes
        // until one is free. A 4-digit suffix cuts the base to 251 characters, so the name stays
        // within 255.
        const std::string base = "$" + kind + "$" + columnDef.TableName() + "$" + columnDef.ColumnName();
        // A candidate is compared as it will be stored, cut to the name's
        // length, and the number always stays inside that length: cut after
        // it, a long base name would keep colliding with itself.
        std::string candidate = base.substr(0, MaxConstraintNameLength);
        while (FConstraintDefs.GetDefByName(candidate) != nullptr) {
            const std::string suffix = std::to_string(RandomNameSuffix());
            candidate = base.substr(0, MaxConstraintNameLength - suffix.size()) + suffix;
        }
        def->SetName(candidate);
        // Reported once for each constraint that receives a name.
        DefinitionsChanged();
    }
}

void TVOZBaseConstraintManager::AddConstraintFromIndex(const TVOZIndexDef& IndexDef) {
    TVOZConstraintDefUnique* added = AddConstraintForIndex(IndexDef, FConstraintDefs);
    // A null result means nothing was added, so there is nothing to report or link. Otherwise the
    // change is reported before the new constraint receives its object id and is linked.
    if (!added) return;
    DefinitionsChanged();
    added->SetObjectID(FTableData->DatabaseData()->GetNewObjectId());
    LinkObjectId(*added);
}

// Removes only the first primary key or unique constraint on that index and then returns. The
// change is reported only when one is found.
void TVOZBaseConstraintManager::DeleteConstraintForIndexID(int32_t IndexObjectID) {
    for (int32_t i = 0; i < FConstraintDefs.GetCount(); ++i) {
        const TVOZConstraintDef* def = FConstraintDefs.GetDef(i);
        if (def->ConstraintType() != ctPK && def->ConstraintType() != ctUnique) continue;
        if (static_cast<const TVOZConstraintDefUnique*>(def)->IndexObjectID() != IndexObjectID) continue;
        FConstraintDefs.Delete(i);
        DefinitionsChanged();
        return;
    }
}

}  // namespace voz
