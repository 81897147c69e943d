// The run-time keeper of a table's field definitions, and the routines
// that move one field value between a record buffer and the components'
// representation.
//
// Only what the table engine core calls is declared here yet; the field
// manager itself (record forms, defaults, autoincrement values) and the
// bodies of GetFieldData / SetFieldData come with the field manager.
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

// Field FieldNo (0-based, a field of FieldDefs) of a memory-form record:
// false when it is NULL; otherwise true and, when Buffer is not nil and the
// field is not a BLOB, the value in the components' representation.
bool GetFieldData(int32_t FieldNo, const TVOZFieldDefs& FieldDefs, void* Buffer, const uint8_t* RecordBuffer);
// Stores the value in Buffer into field FieldNo, or makes the field NULL
// (Buffer nil, or an empty text).
void SetFieldData(int32_t FieldNo, const TVOZFieldDefs& FieldDefs, const void* Buffer, uint8_t* RecordBuffer);

}  // namespace voz
