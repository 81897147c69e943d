// Every SQL test executable runs its tests inside one SQL runtime, as the
// program does: the storage runtime with the expression grammar and the
// expression services installed. Include this header (in place of
// StorageRuntimeEnvironment.h, which the runtime contains) from the test
// files of the executable.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "engine/sql/VOZSQLRuntime.h"

namespace voz::testing {

class SqlRuntimeEnvironment : public ::testing::Environment {
public:
    void SetUp() override { FRuntime = std::make_unique<SQLRuntime>(); }
    void TearDown() override { FRuntime.reset(); }

private:
    std::unique_ptr<SQLRuntime> FRuntime;
};

inline ::testing::Environment* const kSqlRuntimeEnvironment =
    ::testing::AddGlobalTestEnvironment(new SqlRuntimeEnvironment);

}  // namespace voz::testing
