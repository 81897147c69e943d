// A fixture whose temporary files go to a fresh folder of its own, removed
// afterwards, so that what a test finds there is its own doing.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/rtl/TempFiles.h"
#include "tests/support/TempFolder.h"

class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        FFolder.emplace();
        FBase = FFolder->Folder().string();
        FGuard = std::make_unique<rtl::ScopedTemporaryBase>(FBase);
    }
    void TearDown() override {
        FGuard.reset();
        FFolder.reset();
    }
    std::optional<voztest::TempFolder> FFolder;
    std::string FBase;
    std::unique_ptr<rtl::ScopedTemporaryBase> FGuard;
};
