// The constraints of one table, the same for all three engines: it keeps
// the constraint definitions, ties them to the fields and indexes they
// name, names the unnamed ones, follows the primary and unique indexes, and
// checks a record against every constraint before it is posted.
//
// A CHECK constraint is a range: a minimum and a maximum compared with the
// engine's value comparison. PRIMARY KEY and UNIQUE constraints are checked
// by asking their index whether the key is taken (the table data's
// IsUniqueConstraintFailed). Foreign keys are not supported.
//
// Takes no lock: the cursor's post holds the table's lock.
#pragma once

#include <cstdint>

#include "engine/foundation/VOZTypes.h"
#include "engine/storage/VOZBase.h"
#include "platform/rtl/Streams.h"

namespace voz {

class TVOZTableData;

class TVOZBaseConstraintManager {
public:
    // Empty definitions.
    explicit TVOZBaseConstraintManager(TVOZTableData* TableData = nullptr);
    TVOZBaseConstraintManager(const TVOZBaseConstraintManager&) = delete;
    TVOZBaseConstraintManager& operator=(const TVOZBaseConstraintManager&) = delete;
    virtual ~TVOZBaseConstraintManager();

    // The table's constraint definitions (owned).
    virtual TVOZConstraintDefs& ConstraintDefs() { return FConstraintDefs; }
    // The definitions become a copy of Defs (not yet linked).
    void CreateConstraintDefs(const TVOZConstraintDefs& Defs);
    // LinkObjectId of every definition in order.
    virtual void LinkObjectIds();
    // Names every unnamed NOT NULL and CHECK definition "$C_NotNull$" or
    // "$C_Check$", the table's name, "$" and the column's name, followed by
    // a random number while a definition of that name (any case) exists;
    // cut to 255 characters. 30038 for another kind without a name.
    virtual void FillConstraintAutoNames();
    // The PRIMARY KEY or UNIQUE constraint that a primary or unique index
    // implies, with a new object id of the database, linked; nothing for
    // another index.
    virtual void AddConstraintFromIndex(const TVOZIndexDef& IndexDef);
    // Deletes the first PRIMARY KEY or UNIQUE definition enforced by that
    // index, if any.
    virtual void DeleteConstraintForIndexID(int32_t IndexObjectID);

    // Resolves the names of one definition to object ids: a PRIMARY KEY's
    // index (30325) and columns (30331), a UNIQUE constraint's (30326,
    // 30332), a NOT NULL or CHECK constraint's column (30027); 30037 for
    // another kind. Names are matched ignoring case.
    void LinkObjectId(TVOZConstraintDef& ConstraintDef);

    void LoadMetadata(rtl::TStream& Stream);
    void SaveMetadata(rtl::TStream& Stream) const;

    // Whether the record in NewRecordBuffer (memory form) satisfies every
    // constraint, checked in their stored order; OldRecordBuffer holds the
    // record before an edit (not read for an insert). The first violation
    // raises its error with RaiseException, else makes the result false.
    // PRIMARY KEY and UNIQUE constraints are checked only with
    // CheckUniqueIndexes. A constraint whose field is gone (30024, 30028,
    // 30329) and a foreign key or unknown kind (30036) raise whatever
    // RaiseException says. Violations: NOT NULL 30026, CHECK 30029 / 30030
    // (the bound as text), UNIQUE 30320, PRIMARY KEY all NULL 30330 (the
    // column names joined by commas) or duplicate 30319.
    bool CheckConstraints(int32_t SessionID, const uint8_t* NewRecordBuffer, const uint8_t* OldRecordBuffer,
                          bool ToInsert, const TVOZPageItemID& CurrentRecordID, bool RaiseException,
                          bool CheckUniqueIndexes);

    TVOZTableData* TableData() const { return FTableData; }

private:
    // Every change of the definitions moves the table's definitions stamp
    // (TVOZTableData::DefinitionsChanged).
    void DefinitionsChanged();

    TVOZConstraintDefs FConstraintDefs;
    TVOZTableData* FTableData;
};

}  // namespace voz
