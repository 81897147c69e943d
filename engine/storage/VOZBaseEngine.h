// The table engine core shared by all three engines: the abstract database
// data, table data and record manager with the parts of their operations
// that every engine shares, the table's managers and record buffers, and
// the abstract engine session and cursor through which the components
// reach the engine.
//
//   core/VOZDatabaseData.h       TVOZDatabaseData (one open database)
//   core/VOZTableData.h          TVOZTableData (one open table)
//   core/VOZRecordManager.h      TVOZBaseRecordManager (a table's records)
//   core/VOZFieldManager.h       TVOZBaseFieldManager
//   core/VOZIndexManager.h       TVOZIndex, TVOZBaseIndexManager
//   core/VOZConstraintManager.h  TVOZBaseConstraintManager
//   core/VOZRecordBitmap.h       TVOZRecordBitmap
//   core/VOZRecordBuffer.h       record buffer forms, GetFieldData, SetFieldData
//   core/VOZExtendedFloat.h      the 80-bit extended format of record buffers
//   core/VOZBlobCache.h          BLOB cache handles of memory-form records
//   session/VOZBaseSession.h     TVOZBaseSession, TVOZSessionNamedObject(SequenceValue)
//   cursor/VOZCursor.h           TVOZCursor
//
// A table data object and its cursors call each other both ways: the
// cursor interface is a data holder that the core reads and moves.
#pragma once

#include "engine/storage/core/VOZBlobCache.h"
#include "engine/storage/core/VOZConstraintManager.h"
#include "engine/storage/core/VOZDatabaseData.h"
#include "engine/storage/core/VOZExtendedFloat.h"
#include "engine/storage/core/VOZFieldManager.h"
#include "engine/storage/core/VOZIndexManager.h"
#include "engine/storage/core/VOZRecordBitmap.h"
#include "engine/storage/core/VOZRecordBuffer.h"
#include "engine/storage/core/VOZRecordManager.h"
#include "engine/storage/core/VOZTableData.h"
#include "engine/storage/cursor/VOZCursor.h"
#include "engine/storage/session/VOZBaseSession.h"

namespace voz {

// True only while the engine runs inside a form designer; database and
// data-set components set it when they are created there. The program never
// sets it, so it stays false for the life of the process. Under it the page
// manager keeps its file closed between operations and an unlock that fails
// is not reported.
extern bool IsDesignMode;

}  // namespace voz
