#include "engine/components/session/VOZComponentsRuntime.h"

#include <stdexcept>

#include "engine/components/session/VOZSession.h"
#include "engine/storage/VOZBaseEngine.h"

namespace voz {

void SetSessionList(TVOZSessionList* List);

ComponentsRuntime::ComponentsRuntime() {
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
}

ComponentsRuntime::~ComponentsRuntime() {
    FSessions->CloseAll();
    SetSessionList(nullptr);
    FSessions.reset();
}

}  // namespace voz
