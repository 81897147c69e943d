// A database file in a private folder for the record and BLOB manager
// tests, with a page manager that a test can make fail at a chosen read.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../TempDir.h"
#include "engine/foundation/VOZConst.h"
#include "engine/storage/VOZDiskEngine.h"
#include "platform/rtl/Endian.h"
#include "platform/rtl/Sleep.h"

namespace voz_disk_test {

using namespace voz;

constexpr int32_t Session = 1;
constexpr int32_t kPageSize = 4096;
constexpr int32_t kDataSize = kPageSize - 40;

// The disk page manager, with a hook that may refuse a GetPage.
class HookedPageManager : public TVOZDiskPageManager {
public:
    TVOZPageHandle GetPage(int32_t SessionID, int32_t PageNo, uint16_t PageType, bool SynchronizeAllowed) override {
        if (BeforeGetPage) BeforeGetPage(PageNo, PageType);
        return TVOZDiskPageManager::GetPage(SessionID, PageNo, PageType, SynchronizeAllowed);
    }
    std::function<void(int32_t PageNo, uint16_t PageType)> BeforeGetPage;
};

class DiskFileTest : public ::testing::Test {
protected:
    void CreateFile() {
        pm = std::make_unique<HookedPageManager>();
        pm->CreateAndOpenDatabase(dir.WidePath("db.voz"), {}, kPageSize, 8);
    }
    void OpenFile() {
        pm = std::make_unique<HookedPageManager>();
        bool readOnly = false, repair = false, multiUser = false;
        pm->OpenDatabase(dir.WidePath("db.voz"), {}, readOnly, repair, false, multiUser);
    }
    void CloseFile() {
        if (pm) pm->CloseDatabase();
        pm.reset();
    }
    void TearDown() override { CloseFile(); }

    // The page's owner mark and type as they stand.
    int32_t OwnerOf(int32_t PageNo) {
        TVOZPageHandle p = pm->GetPage(Session, PageNo, ptAnyPage, true);
        return rtl::LoadI32(p->PageHeader() + diskpage::ObjectID);
    }
    bool PageInUse(int32_t PageNo) { return pm->FreeSpaceManager()->GetPageUsageFromPFS(PageNo); }

    voztest::TempFolder dir;
    std::unique_ptr<HookedPageManager> pm;
    rtl::RecordingSleeper sleeper;
    rtl::ScopedSleeper sleeperGuard{sleeper};
};

}  // namespace voz_disk_test
