// The constraints of one table. Only what the table engine core calls is
// declared here yet; the constraint manager fills in the rest.
#pragma once

#include <cstdint>

namespace voz {

class TVOZConstraintDefs;
class TVOZIndexDef;

class TVOZBaseConstraintManager {
public:
    TVOZBaseConstraintManager() = default;
    TVOZBaseConstraintManager(const TVOZBaseConstraintManager&) = delete;
    TVOZBaseConstraintManager& operator=(const TVOZBaseConstraintManager&) = delete;
    virtual ~TVOZBaseConstraintManager() = default;

    // The table's constraint definitions (owned).
    virtual TVOZConstraintDefs& ConstraintDefs() = 0;
    // Ties every definition to the field and index object ids it names.
    virtual void LinkObjectIds() = 0;
    // Names every unnamed definition.
    virtual void FillConstraintAutoNames() = 0;
    // The PRIMARY KEY or UNIQUE constraint that a primary or unique index
    // implies; nothing for another index.
    virtual void AddConstraintFromIndex(const TVOZIndexDef& IndexDef) = 0;
    virtual void DeleteConstraintForIndexID(int32_t IndexID) = 0;
};

}  // namespace voz
