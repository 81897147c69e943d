// The components' process-wide objects, made in one fixed order when the
// program (or a test executable) starts and released in reverse when it
// ends: the storage runtime first (the foundation's objects, then the list
// of open databases with "MEMORY" and "TEMP"), then the design-mode flag
// cleared, the session list with the global session lock, and the default
// session "Default"; then the repair at open of the rebuild operations is
// installed (SetRepairAtOpen), removed first at the end.
//
// One components runtime at a time. Components made by the program must be
// freed before it ends; a session still held by an owner then is
// deactivated and left without a list.
#pragma once

#include <memory>

#include "engine/storage/session/VOZStorageRuntime.h"

namespace voz {

class TVOZSessionList;

class ComponentsRuntime {
public:
    explicit ComponentsRuntime(const EngineRuntimeOptions& Options = {});
    // The session list (every session, last first, which closes their
    // databases), then the storage runtime.
    ~ComponentsRuntime();
    ComponentsRuntime(const ComponentsRuntime&) = delete;
    ComponentsRuntime& operator=(const ComponentsRuntime&) = delete;

private:
    StorageRuntime FStorageRuntime;
    std::unique_ptr<TVOZSessionList> FSessions;
};

}  // namespace voz
