// The disk table: one table of a database file with its files, records,
// BLOB values and indexes, and what it needs of its database. The one
// include of the unit; its pieces live in disk/.
#pragma once

#include "engine/storage/disk/VOZDiskTableData.h"
#include "engine/storage/disk/VOZDiskTableDatabase.h"
