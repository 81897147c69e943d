// The temporary engine: tables filled once and then read, in memory up to
// a limit and then in unnamed temporary files. The one include of the
// unit; its pieces live in temp/.
#pragma once

#include "engine/storage/VOZMemoryEngine.h"
#include "engine/storage/temp/VOZTemporaryDatabaseData.h"
#include "engine/storage/temp/VOZTemporaryPageManager.h"
#include "engine/storage/temp/VOZTemporaryRecordManager.h"
#include "engine/storage/temp/VOZTemporaryTableData.h"
