// A fixture whose temporary files go to a fresh folder of its own, removed
// afterwards, so that what a test finds there is its own doing.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/rtl/TempFiles.h"

class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string templ = (std::filesystem::temp_directory_path() / "voz-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        FBase = templ;
        FGuard = std::make_unique<rtl::ScopedTemporaryBase>(FBase);
    }
    void TearDown() override {
        FGuard.reset();
        std::filesystem::remove_all(FBase);
    }
    std::string FBase;
    std::unique_ptr<rtl::ScopedTemporaryBase> FGuard;
};
