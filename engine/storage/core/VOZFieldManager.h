// The run-time keeper of a table's field definitions. The record forms and
// the field value routines it builds on are in VOZRecordBuffer.h.
//
// Only what the table engine core calls is declared here yet; the field
// manager itself (defaults, autoincrement values) fills in the rest.
#pragma once

#include <cstdint>

namespace voz {

class TVOZFieldDefs;
class TVOZTableData;

class TVOZBaseFieldManager {
public:
    TVOZBaseFieldManager() = default;
    TVOZBaseFieldManager(const TVOZBaseFieldManager&) = delete;
    TVOZBaseFieldManager& operator=(const TVOZBaseFieldManager&) = delete;
    virtual ~TVOZBaseFieldManager() = default;

    // The table's field definitions (owned by the manager).
    virtual TVOZFieldDefs& FieldDefs() = 0;
    // The definitions' offsets in both record forms.
    virtual void RecalcFieldOffsets() = 0;
    // One last-value entry per field: the initial value of an autoincrement
    // field, 0 for any other.
    virtual void InitLastAutoIncValues() = 0;
};

}  // namespace voz
