// Every components test executable runs its tests inside one components
// runtime, as the program does: include this header from exactly one source
// file of it (in place of StorageRuntimeEnvironment.h, which it replaces).
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "engine/components/session/VOZComponentsRuntime.h"

namespace voz::testing {

class ComponentsRuntimeEnvironment : public ::testing::Environment {
public:
    void SetUp() override { FRuntime = std::make_unique<ComponentsRuntime>(); }
    void TearDown() override { FRuntime.reset(); }

private:
    std::unique_ptr<ComponentsRuntime> FRuntime;
};

inline ::testing::Environment* const kComponentsRuntimeEnvironment =
    ::testing::AddGlobalTestEnvironment(new ComponentsRuntimeEnvironment);

}  // namespace voz::testing
