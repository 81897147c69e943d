// The sessions file, the table locks files and the table lock manager.
// The one include of the unit; it lives in disk/.
#pragma once

#include "engine/storage/disk/VOZSessionsAndLocks.h"
