// The disk page manager's test fixture: a database file in a folder of
// the test's own, and managers that create and open it.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "FileBytes.h"
#include "FilledPages.h"
#include "TempDir.h"
#include "engine/foundation/VOZCompression.h"
#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZSecurity.h"
#include "engine/storage/VOZDiskEngine.h"
#include "platform/rtl/Endian.h"
#include "platform/rtl/Sleep.h"
#include "tests/support/EngineErrors.h"

using namespace voz;
using voz_test::NativeErrorOf;
using voztest::HeaderOnDisk;
using voztest::ReadBytes;
using voztest::TempFolder;
using voztest::WriteBytes;

namespace {

using voztest::kFirstPage;
using voztest::kPageSize;
using voztest::kDataSize;
using voztest::PageAt;
using voztest::I16Bytes;
using voztest::I32Bytes;
using voz_filled_pages::AddFilled;
using voz_filled_pages::ChangeFilled;
using voz_filled_pages::ReadFill;

// The database header as it stands in the file.
class DiskPageManagerTest : public ::testing::Test {
protected:
    // Both names point to one file in the test's own folder: path is for byte-level reads and
    // writes, and wpath is the UTF-16 form the manager takes.
    void SetUp() override {
        path = dir.Path("db.voz");
        wpath = dir.WidePath("db.voz");
    }

    // The new file has kPageSize pages and 8 pages per extent, and it stays open in the returned
    // manager.
    std::unique_ptr<TVOZDiskPageManager> Create(const TVOZPassword& password = {}) {
        auto m = std::make_unique<TVOZDiskPageManager>();
        m->CreateAndOpenDatabase(wpath, password, kPageSize, 8);
        return m;
    }

    // repairNeeded is reset before each open so that it reports only this open; readOnly is passed
    // by value, so the caller never sees what the open made of it.
    std::unique_ptr<TVOZDiskPageManager> Open(const TVOZPassword& password = {}, bool readOnly = false) {
        auto m = std::make_unique<TVOZDiskPageManager>();
        bool multiUser = false;
        repairNeeded = false;
        m->OpenDatabase(wpath, password, readOnly, repairNeeded, false, multiUser);
        return m;
    }

    TempFolder dir;
    std::string path;
    std::u16string wpath;
    bool repairNeeded = false;
    // Records pauses instead of sleeping; tests count them to check retry limits. The guard,
    // declared after it, is built after it and torn down before it.
    rtl::RecordingSleeper sleeper;
    rtl::ScopedSleeper sleeperGuard{sleeper};
};

}  // namespace
