#include "engine/storage/session/VOZStorageRuntime.h"

#include <stdexcept>

#include "engine/storage/VOZBaseEngine.h"
#include "engine/storage/disk/VOZKeptInternalFiles.h"
#include "engine/storage/page/VOZPageSlabKeeper.h"
#include "engine/storage/session/VOZDBDataList.h"

namespace voz {

namespace {

// The list of the runtime alive now; set and cleared only by the runtime,
// on the thread that starts and ends the program.
TVOZDBDataList* GDBDataList = nullptr;

}  // namespace

StorageRuntime::StorageRuntime(const EngineRuntimeOptions& Options) : FEngineRuntime(Options) {
    if (GDBDataList) throw std::logic_error("a storage runtime already exists in this process");
    FKeptInternalFiles = std::make_unique<TVOZKeptInternalFiles>();
    SetKeptInternalFiles(FKeptInternalFiles.get());
    FPageSlabKeeper = std::make_unique<TVOZPageSlabKeeper>();
    SetPageSlabKeeper(FPageSlabKeeper.get());
    FDBDataList = std::make_unique<TVOZDBDataList>();
    RegisterProcessDatabases(*FDBDataList);
    GDBDataList = FDBDataList.get();
}

StorageRuntime::~StorageRuntime() {
    GDBDataList = nullptr;
    FDBDataList.reset();
    SetPageSlabKeeper(nullptr);
    FPageSlabKeeper.reset();
    SetKeptInternalFiles(nullptr);
    FKeptInternalFiles.reset();
}

TVOZDBDataList& DBDataList() {
    if (!GDBDataList) throw std::logic_error("no storage runtime: the list of open databases does not exist");
    return *GDBDataList;
}

}  // namespace voz
