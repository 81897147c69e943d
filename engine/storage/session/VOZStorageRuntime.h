// The storage engine's process-wide objects, made in one fixed order when
// the program (or a test executable) starts and released in reverse when it
// ends.
//
// The engine foundation's runtime comes first (cipher registries, memory
// manager, compressor lock), then the store of internal files kept between
// opens and the keeper of page buffer slabs, then the list of open databases
// with the process-wide databases "MEMORY" and "TEMP". The components'
// start-up builds on this one and adds the session list and the session
// "Default".
//
// One storage runtime at a time: the list of open databases is the
// process's, and a second runtime is refused. Without a runtime there is no
// list, and DBDataList() says so: nothing may open a database before the
// runtime or after it.
#pragma once

#include <memory>

#include "engine/foundation/VOZRuntime.h"

namespace voz {

class TVOZDBDataList;
class TVOZKeptInternalFiles;
class TVOZPageSlabKeeper;

class StorageRuntime {
public:
    explicit StorageRuntime(const EngineRuntimeOptions& Options = {});
    // Frees the process-wide databases and the list, then the foundation's
    // objects.
    ~StorageRuntime();
    StorageRuntime(const StorageRuntime&) = delete;
    StorageRuntime& operator=(const StorageRuntime&) = delete;

private:
    EngineRuntime FEngineRuntime;
    // What the internal files of database files held as committed, kept
    // between opens (VOZKeptInternalFiles.h): made before the list, freed
    // after it.
    std::unique_ptr<TVOZKeptInternalFiles> FKeptInternalFiles;
    // The heap slabs of page buffer pools that went, kept for the next
    // pools (VOZPageSlabKeeper.h): made before the list, freed after it.
    std::unique_ptr<TVOZPageSlabKeeper> FPageSlabKeeper;
    std::unique_ptr<TVOZDBDataList> FDBDataList;
};

// Puts the process-wide databases into the new list, in their documented
// order ("MEMORY", then "TEMP"): the memory and temporary engines' part of
// the start-up (VOZProcessDatabases.cpp).
void RegisterProcessDatabases(TVOZDBDataList& List);

}  // namespace voz
