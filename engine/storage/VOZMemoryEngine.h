// The memory engine: tables kept whole in process memory. The one include
// of the unit; its pieces live in memory/.
#pragma once

#include "engine/storage/VOZPage.h"
#include "engine/storage/memory/VOZEngineBLOBStream.h"
#include "engine/storage/memory/VOZMemoryBlobRegistry.h"
#include "engine/storage/memory/VOZMemoryDatabaseData.h"
#include "engine/storage/memory/VOZMemoryPageManager.h"
#include "engine/storage/memory/VOZMemoryRecordManager.h"
#include "engine/storage/memory/VOZMemoryTableData.h"
