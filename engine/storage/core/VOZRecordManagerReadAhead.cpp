// What every record manager answers about a cursor's read-ahead: the
// stamp part is the same for all; the page part and the fill belong to an
// engine that reads pages of its own.
#include "engine/storage/core/VOZReadAhead.h"
#include "engine/storage/core/VOZRecordManager.h"

namespace voz {

bool TVOZBaseRecordManager::FillReadAhead(int32_t, const TVOZPageItemID&, TVOZReadAhead& ReadAhead) {
    ReadAhead.Clear();
    return false;
}

bool TVOZBaseRecordManager::ReadAheadPageCurrent(int32_t, const TVOZReadAhead&) const { return false; }

}  // namespace voz
