#include "engine/components/session/VOZComponentsRuntime.h"

#include <stdexcept>

#include "engine/components/database/VOZDatabase.h"
#include "engine/components/rebuild/VOZRebuildAtOpen.h"
#include "engine/components/session/VOZSession.h"
#include "engine/storage/VOZBaseEngine.h"

namespace voz {

void SetSessionList(TVOZSessionList* List);

ComponentsRuntime::ComponentsRuntime(const EngineRuntimeOptions& Options) : FStorageRuntime(Options) {
    if (SessionsExist()) throw std::logic_error("a components runtime already exists in this process");
    IsDesignMode = false;
    FSessions = std::make_unique<TVOZSessionList>();
    SetSessionList(FSessions.get());
    try {
        auto Default = std::make_unique<TVOZSession>(nullptr);
        Default->SetSessionName("Default");
        FSessions->Adopt(std::move(Default));
    } catch (...) {
        SetSessionList(nullptr);
        throw;
    }
    // The one call of the start-up into the components' top floor: a file
    // found unclean or old at open is repaired by the rebuild operations.
    SetRepairAtOpen(RebuildAtOpen);
}

ComponentsRuntime::~ComponentsRuntime() {
    SetRepairAtOpen(nullptr);
    FSessions->CloseAll();
    SetSessionList(nullptr);
    FSessions.reset();
}

}  // namespace voz
