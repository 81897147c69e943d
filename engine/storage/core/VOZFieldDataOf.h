// One field value of a memory-form record read by a caller that holds the
// field's definition already: a value read at every row of a data set
// looks its definition up once (VOZRecordBuffer.h has the reads by field
// number, which come here).
#pragma once

#include <cstdint>

namespace voz {

class TVOZFieldDef;

// As GetFieldData of VOZRecordBuffer.h, Def being field FieldNo (0-based)
// of the record's definitions.
bool GetFieldData(const TVOZFieldDef& Def, int32_t FieldNo, void* Buffer, const uint8_t* RecordBuffer);

}  // namespace voz
