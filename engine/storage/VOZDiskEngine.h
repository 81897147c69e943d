// The disk engine: the database's operating-system file with its byte locks,
// the file's head and free-space maps, the page storage of an open database
// file, and the bookkeeping of which cached table pages are known to be
// current. The one include of the unit; its pieces live in format/ and disk/.
#pragma once

#include "engine/storage/VOZPage.h"
#include "engine/storage/disk/VOZDatabaseFile.h"
#include "engine/storage/disk/VOZDiskPageManager.h"
#include "engine/storage/disk/VOZFreeSpaceManager.h"
#include "engine/storage/disk/VOZPageReadRun.h"
#include "engine/storage/disk/VOZTablePagesCacheManager.h"
#include "engine/storage/format/VOZDatabaseHeader.h"
#include "engine/storage/format/VOZFreeSpaceMapLayout.h"
#include "engine/storage/format/VOZPageTypeNames.h"

// The pages of a disk table's records and BLOB values.
#include "engine/storage/disk/VOZDiskBlobCache.h"
#include "engine/storage/disk/VOZSmallBlobPage.h"
#include "engine/storage/disk/VOZSmallRecordPage.h"
#include "engine/storage/format/VOZBlobPageLayout.h"
#include "engine/storage/format/VOZRecordPageLayout.h"

// The records and BLOB values of a disk table.
#include "engine/storage/disk/VOZDiskBlobManager.h"
#include "engine/storage/disk/VOZDiskRecordManager.h"
