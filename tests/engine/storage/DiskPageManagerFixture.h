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

// The database header as it stands in the file.
class DiskPageManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.Path("db.voz");
        wpath = dir.WidePath("db.voz");
    }

    std::unique_ptr<TVOZDiskPageManager> Create(const TVOZPassword& password = {}) {
        auto m = std::make_unique<TVOZDiskPageManager>();
        m->CreateAndOpenDatabase(wpath, password, kPageSize, 8);
        return m;
    }

    std::unique_ptr<TVOZDiskPageManager> Open(const TVOZPassword& password = {}, bool readOnly = false) {
        auto m = std::make_unique<TVOZDiskPageManager>();
        bool multiUser = false;
        repairNeeded = false;
        m->OpenDatabase(wpath, password, readOnly, repairNeeded, false, multiUser);
        return m;
    }

    // A new page of the session filled with one byte value; its number.
    static int32_t AddFilled(TVOZDiskPageManager& m, int32_t session, uint8_t fill) {
        TVOZPageHandle p = m.AddPage(session, ptTableRecord);
        std::memset(p->PageData(), fill, m.PageDataSize());
        const int32_t no = p->PageNo();
        p.Reset();
        return no;
    }

    static void ChangeFilled(TVOZDiskPageManager& m, int32_t session, int32_t pageNo, uint8_t fill) {
        TVOZPageHandle p = m.GetPage(session, pageNo, ptTableRecord, true);
        std::memset(p->PageData(), fill, m.PageDataSize());
        p->SetIsDirty(true);
        p.Reset();
    }

    // The data bytes of a page as the manager reads them back; empty when
    // every byte does not hold the same value.
    static int ReadFill(TVOZDiskPageManager& m, int32_t pageNo) {
        TVOZPageHandle p = m.GetPage(SYSTEM_SESSION_ID, pageNo, ptTableRecord, true);
        const uint8_t first = p->PageData()[0];
        bool same = true;
        for (int32_t i = 0; i < m.PageDataSize(); ++i) same = same && p->PageData()[i] == first;
        p.Reset();
        return same ? first : -1;
    }

    TempFolder dir;
    std::string path;
    std::u16string wpath;
    bool repairNeeded = false;
    rtl::RecordingSleeper sleeper;
    rtl::ScopedSleeper sleeperGuard{sleeper};
};

}  // namespace
