// The disk database: one open database file shared by the sessions of the
// process that connect to it, with its system directory, sessions file,
// table list and table lock manager. The one include of the unit; its
// pieces live in disk/.
#pragma once

#include "engine/storage/disk/VOZDiskDatabaseData.h"
