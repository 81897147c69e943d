// Every engine test executable runs its tests inside one engine runtime, as
// the program does: include this header from exactly one source file of it.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "engine/foundation/VOZRuntime.h"

namespace voz::testing {

class EngineRuntimeEnvironment : public ::testing::Environment {
public:
    void SetUp() override { FRuntime = std::make_unique<EngineRuntime>(); }
    void TearDown() override { FRuntime.reset(); }

private:
    std::unique_ptr<EngineRuntime> FRuntime;
};

inline ::testing::Environment* const kEngineRuntimeEnvironment =
    ::testing::AddGlobalTestEnvironment(new EngineRuntimeEnvironment);

}  // namespace voz::testing
