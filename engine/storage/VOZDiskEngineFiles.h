// Internal files: page chains inside the database file, the system
// directory and the table list. The one include of the unit; it lives in
// disk/.
#pragma once

#include "engine/storage/disk/VOZInternalFiles.h"
