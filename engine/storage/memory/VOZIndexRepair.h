// Mending a table's indexes for one record after a change that failed
// half-way, by operations rather than by cancelling pages: the memory
// engine's pages are the stored pages themselves, and the temporary
// engine's records cannot be taken back by a page cancel either.
#pragma once

#include <cstdint>

#include "engine/foundation/VOZTypes.h"

namespace voz {

class TVOZBaseIndexManager;

// Afterwards every index of the manager holds, for the record RecordID,
// exactly the entry of Keep (nil: none) and no entry of Drop (nil: nothing
// to take out), whatever state the failed change left it in. An index that
// cannot be mended does not keep the others from being mended; nothing is
// raised.
void RepairRecordIndexEntries(TVOZBaseIndexManager* IndexManager, int32_t SessionID, const TVOZPageItemID& RecordID,
                              const uint8_t* Keep, const uint8_t* Drop);

}  // namespace voz
