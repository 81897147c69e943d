// The pages a file's free-space maps mark used, map pages left out, as an
// open finds them: what a crash must leave equal to a file that never
// crashed, none of a dead writer's pages that nothing uses.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/storage/VOZDiskEngine.h"

namespace voztest {

inline std::vector<int32_t> MapsInUse(voz::TVOZDiskPageManager& m) {
    voz::TVOZDatabaseFreeSpaceManager& maps = *m.FreeSpaceManager();
    std::vector<int32_t> used;
    for (int32_t n = 0; n < maps.TotalPageCount(); ++n)
        if (!maps.IsPagePfsOrEam(n) && maps.GetPageUsageFromPFS(n)) used.push_back(n);
    return used;
}

}  // namespace voztest
