// The process-wide databases that the list of open databases holds from
// start to end: the memory engine's "MEMORY" and the temporary engine's
// "TEMP". The one place of the start-up that knows those engines.
#include <memory>

#include "engine/storage/VOZMemoryEngine.h"
#include "engine/storage/VOZTemporaryEngine.h"
#include "engine/storage/session/VOZDBDataList.h"
#include "engine/storage/session/VOZStorageRuntime.h"

namespace voz {

void RegisterProcessDatabases(TVOZDBDataList& List) {
    List.AddProcessDatabase(std::make_unique<TVOZMemoryDatabaseData>());
    List.AddProcessDatabase(std::make_unique<TVOZTemporaryDatabaseData>());
}

}  // namespace voz
