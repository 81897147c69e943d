// A power cut while an allocation grows the file. The allocation makes the
// file longer, writes the new map pages, marks its page and saves the
// header that counts the new pages, all before any commit; the commit
// after it fills the page. An open that holds the file alone (its
// single-user connection for writing) makes the same writes at the
// commit's take of the header lock instead, in one batch with one sync.
// Whatever part of that the disk kept, the file must open without asking
// for repair, hold its committed pages and the commit whole or not at all,
// with the maps marking used exactly the pages a file that never crashed
// marks at that commit, and grow and commit again afterwards.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "FileBytes.h"
#include "MapsInUse.h"
#include "PowerCutDisk.h"
#include "TempDir.h"
#include "engine/foundation/VOZConst.h"
#include "engine/storage/VOZDiskEngine.h"
#include "tests/support/EngineErrors.h"
#include "tests/engine/storage/FilledPages.h"

namespace voz_growth_test {
namespace {

using namespace voz;
using namespace voz_filled_pages;
using voz_test::NativeErrorOf;
using voztest::MapsInUse;
using voztest::PowerCutDisk;
using voztest::ReadBytes;
using voztest::TempFolder;

constexpr uint16_t kGrowthPageSize = 1024;

class GrowthPowerCutTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.Path("db.voz");
        wpath = dir.WidePath("db.voz");
        journal = path + "-journal";
    }

    TVOZPassword Password() const { return encrypted ? TVOZPassword("growth", craRijndael_128) : TVOZPassword(); }

    // Sole: the open holds the file alone, as a database's single-user
    // connection for writing does.
    std::unique_ptr<TVOZDiskPageManager> Open(bool& RepairNeeded, bool Sole = false) {
        auto m = std::make_unique<TVOZDiskPageManager>();
        bool readOnly = false, multi = false;
        RepairNeeded = false;
        m->OpenDatabase(wpath, Password(), readOnly, RepairNeeded, false, multi);
        m->SetSoleWriter(Sole);
        return m;
    }

    // A file whose every counted page is in use, so that the next
    // allocation grows it; page a holds 0xA0.
    void MakeBase() {
        std::filesystem::remove(path);
        std::filesystem::remove(journal);
        TVOZDiskPageManager m;
        m.CreateAndOpenDatabase(wpath, Password(), kGrowthPageSize, 8);
        a = AddFilled(m, SYSTEM_SESSION_ID, 0xA0);
        m.ApplyChanges(SYSTEM_SESSION_ID);
        while (m.DBHeader()->LastUsedPageNo + 1 < m.DBHeader()->TotalPageCount) {
            AddFilled(m, SYSTEM_SESSION_ID, 0xE0);
            m.ApplyChanges(SYSTEM_SESSION_ID);
        }
        baseTotal = m.DBHeader()->TotalPageCount;
        m.CloseDatabase();
        base = ReadBytes(path, 0, 1 << 24);
    }

    void PutBase() {
        std::filesystem::remove(journal);
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(base.data()), std::streamsize(base.size()));
    }

    // The allocation that grows the file, then the commit that fills its
    // page and changes a.
    void Work(TVOZDiskPageManager& m) {
        d = AddFilled(m, 1, 0xD1);
        TVOZPageHandle p = m.GetPage(1, a, ptTableRecord, true);
        std::memset(p->PageData(), 0xA1, m.PageDataSize());
        p->SetIsDirty(true);
        p.Reset();
        m.ApplyChanges(1);
    }

    TempFolder dir;
    std::string path, journal;
    std::u16string wpath;
    bool encrypted = false;
    int32_t a = -1, d = -1, baseTotal = 0;
    std::vector<uint8_t> base;
    // The pages the maps mark used before the commit and after it, in a
    // run that never crashed.
    std::vector<int32_t> oldUsed, newUsed;
};

// The disk stops at every change of the allocation and the commit (the
// file's growth, map pages, header, journal, pages, syncs), and keeps of
// what was not flushed nothing, everything, all but a torn last write,
// every second change, or every write but no change of the file's length.
TEST_F(GrowthPowerCutTest, APowerCutAtEveryChangeOfAGrowthNeedsNoRepair) {
    using K = PowerCutDisk::TKeep;
    struct Case {
        bool Encrypted, Sole;
    };
    for (const Case& c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        const bool enc = c.Encrypted;
        encrypted = enc;
        MakeBase();
        {
            PutBase();
            bool repair = false;
            oldUsed = MapsInUse(*Open(repair));
        }
        int changes = 0;
        {
            PutBase();
            // The disk sees the manager's last close: it outlives it.
            PowerCutDisk count;
            bool repair = false;
            auto m = Open(repair, c.Sole);
            count.Start({path, journal});
            m->SetFileObserver(count.Observer());
            Work(*m);
            changes = count.Changes();
            ASSERT_GT(m->DBHeader()->TotalPageCount, baseTotal) << "the allocation should grow the file";
        }
        {
            bool repair = false;
            newUsed = MapsInUse(*Open(repair));
            ASSERT_NE(newUsed, oldUsed);
        }
        int states = 0, olds = 0, news = 0;
        for (int cut = 0; cut <= changes && !HasFailure(); ++cut) {
            for (K keep : {K::Nothing, K::Everything, K::TornLast, K::EveryOther, K::SizesLost}) {
                SCOPED_TRACE(testing::Message() << (enc ? "encrypted" : "plain") << (c.Sole ? ", held alone" : "")
                                                << ", cut at change " << cut << ", keep " << int(keep));
                PutBase();
                PowerCutDisk disk;
                bool acknowledged = false;
                {
                    bool repair = false;
                    auto m = Open(repair, c.Sole);
                    disk.Start({path, journal});
                    disk.CutAt = cut;
                    m->SetFileObserver(disk.Observer());
                    acknowledged = NativeErrorOf([&] { Work(*m); }) == 0 && !disk.Dead();
                }
                // A commit that returned is durable, whatever was not flushed.
                disk.Restore(acknowledged ? K::Nothing : keep);
                ++states;
                bool repair = false;
                auto m = Open(repair);
                EXPECT_FALSE(repair) << "the open asks for repair";
                const int fill = ReadFill(*m, a);
                EXPECT_TRUE(fill == 0xA0 || fill == 0xA1) << fill;
                if (acknowledged) {
                    EXPECT_EQ(fill, 0xA1);
                }
                if (fill == 0xA1) {
                    ++news;
                    EXPECT_EQ(ReadFill(*m, d), 0xD1);
                } else {
                    ++olds;
                }
                EXPECT_EQ(MapsInUse(*m), fill == 0xA1 ? newUsed : oldUsed) << "the maps are not those of the commit";
                // The file grows and commits again, and stays sound.
                std::vector<int32_t> added;
                const int32_t code = NativeErrorOf([&] {
                    for (int i = 0; i < 12; ++i) added.push_back(AddFilled(*m, 2, static_cast<uint8_t>(0x20 + i)));
                    m->ApplyChanges(2);
                });
                EXPECT_EQ(code, 0);
                m.reset();
                m = Open(repair);
                EXPECT_FALSE(repair) << "the open after the next growth asks for repair";
                for (size_t i = 0; i < added.size(); ++i) EXPECT_EQ(ReadFill(*m, added[i]), int(0x20 + i));
            }
        }
        EXPECT_GT(olds, 0);
        EXPECT_GT(news, 0);
        RecordProperty(std::string(enc ? "encrypted" : "plain") + (c.Sole ? " held alone" : "") + " states", states);
    }
}

}  // namespace
}  // namespace voz_growth_test
