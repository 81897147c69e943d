// Every storage test executable runs its tests inside one storage runtime,
// as the program does: include this header from exactly one source file of
// it (in place of EngineRuntimeEnvironment.h, which it contains).
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "engine/storage/VOZLocalEngine.h"

namespace voz::testing {

class StorageRuntimeEnvironment : public ::testing::Environment {
public:
    void SetUp() override { FRuntime = std::make_unique<StorageRuntime>(); }
    void TearDown() override { FRuntime.reset(); }

private:
    std::unique_ptr<StorageRuntime> FRuntime;
};

inline ::testing::Environment* const kStorageRuntimeEnvironment =
    ::testing::AddGlobalTestEnvironment(new StorageRuntimeEnvironment);

}  // namespace voz::testing
