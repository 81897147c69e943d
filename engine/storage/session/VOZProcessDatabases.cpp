// The process-wide databases that the list of open databases holds from
// start to end: the memory engine's "MEMORY" and the temporary engine's
// "TEMP". The one place of the start-up that knows those engines.
#include "engine/storage/session/VOZDBDataList.h"
#include "engine/storage/session/VOZStorageRuntime.h"

namespace voz {

// Until the memory and temporary engines have their database data objects,
// the list starts empty and a session of "MEMORY" or "TEMP" finds nothing.
void RegisterProcessDatabases(TVOZDBDataList&) {}

}  // namespace voz
