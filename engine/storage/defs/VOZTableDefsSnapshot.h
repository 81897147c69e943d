// The definitions of an open table as they stand under one definitions
// stamp, made once and shared, never changed: every cursor on the table
// and every layer above it reads them through a shared pointer to const
// instead of keeping a copy of its own. A change of the table's
// definitions makes a new snapshot under the new stamp; a holder of the
// old one keeps reading what it took until it takes again, and compares
// the stamp at every take (TVOZTableData::Definitions).
//
// The field list serves as the table's fields and as the fields a cursor
// shows while no projection is set: every field refers to its own
// position (FieldNoReference), and the offsets are laid out.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/storage/defs/VOZDefinitions.h"

namespace voz {

class TVOZTableDefsSnapshot {
public:
    // Copies of the three lists under Stamp (0 for the lists of no table).
    TVOZTableDefsSnapshot(const TVOZFieldDefs& Fields, const TVOZIndexDefs& Indexes,
                          const TVOZConstraintDefs& Constraints, uint64_t Stamp);
    // Of's lists, shared (not copied), under another stamp: the lists of
    // a table whose managers were loaded from the same definitions (a
    // definitions file parsed once and kept, VOZKeptTableMetadata.h).
    TVOZTableDefsSnapshot(std::shared_ptr<const TVOZTableDefsSnapshot> Of, uint64_t Stamp);
    // Empty lists: what a cursor without a table shows.
    TVOZTableDefsSnapshot() = default;
    TVOZTableDefsSnapshot(const TVOZTableDefsSnapshot&) = delete;
    TVOZTableDefsSnapshot& operator=(const TVOZTableDefsSnapshot&) = delete;

    const TVOZFieldDefs& Fields() const { return LLists->Fields; }
    const TVOZIndexDefs& Indexes() const { return LLists->Indexes; }
    const TVOZConstraintDefs& Constraints() const { return LLists->Constraints; }
    uint64_t Stamp() const { return FStamp; }

    // Whether the lists hold the same definitions as the ones given (see
    // SameFieldDefinitions and the others below).
    bool Matches(const TVOZFieldDefs& Fields, const TVOZIndexDefs& Indexes,
                 const TVOZConstraintDefs& Constraints) const;

private:
    struct TLists {
        TVOZFieldDefs Fields;
        TVOZIndexDefs Indexes;
        TVOZConstraintDefs Constraints;
    };
    // Its own lists; empty when it shares another snapshot's.
    TLists FOwn;
    // The snapshot whose lists it shares, held for as long as it is.
    std::shared_ptr<const TVOZTableDefsSnapshot> FSharedOf;
    const TLists* LLists = &FOwn;
    uint64_t FStamp = 0;
};

// Whether two lists define the same things, position by position. Compared
// is what a definition says, not the run-time state the managers keep in
// it (an index's root page, session, table state and rebuild mark, a
// field's number in a projection): that changes without the definitions
// changing.
// Fields: name, object id, types, size, record sizes and offsets, BLOB
// storage, autoincrement settings and default value.
bool SameFieldDefinitions(const TVOZFieldDefs& A, const TVOZFieldDefs& B);
// Indexes: name, object id, type, unique, primary, temporary, and every
// column (field name, direction, case, indexed size).
bool SameIndexDefinitions(const TVOZIndexDefs& A, const TVOZIndexDefs& B);
// Constraints: kind, name and object id.
bool SameConstraintDefinitions(const TVOZConstraintDefs& A, const TVOZConstraintDefs& B);

}  // namespace voz
