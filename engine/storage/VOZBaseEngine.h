// Engine-wide state of the storage engine shared by all three engines.
//
//   core/VOZRecordBuffer.h   record buffer forms, GetFieldData, SetFieldData
//   core/VOZExtendedFloat.h  the 80-bit extended format of record buffers
//   core/VOZBlobCache.h      BLOB cache handles of memory-form records
#pragma once

#include "engine/storage/core/VOZBlobCache.h"
#include "engine/storage/core/VOZExtendedFloat.h"
#include "engine/storage/core/VOZRecordBuffer.h"

namespace voz {

// True only while the engine runs inside a form designer; database and
// data-set components set it when they are created there. The program never
// sets it, so it stays false for the life of the process. Under it the page
// manager keeps its file closed between operations and an unlock that fails
// is not reported.
extern bool IsDesignMode;

}  // namespace voz
