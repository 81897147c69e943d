// The free-space maps across a power cut: two commits that change a page,
// are given new pages (the first grows the file) and free pages (one of
// them committed by the first), a page given and given back without a
// commit, and the close; then the open that finds what the disk kept,
// which may roll a commit back and give pages back, cut as well. Every
// state must open without repair at a commit made whole, with the maps
// marking used exactly the pages a file that never crashed marks at that
// commit: no page a dead commit was given stays marked, whatever of its
// writes the disk kept. The working open either shares the file or holds
// it alone, as a single-user connection for writing does (its map changes
// then held in memory until the next header lock or its close).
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
#include "platform/rtl/Random.h"
#include "tests/support/EngineErrors.h"
#include "tests/engine/storage/FilledPages.h"

namespace voz_maps_power_cut_test {
namespace {

using namespace voz;
using namespace voz_filled_pages;
using voz_test::NativeErrorOf;
using voztest::MapsInUse;
using voztest::PowerCutDisk;
using voztest::ReadBytes;
using voztest::TempFolder;
using K = PowerCutDisk::TKeep;

// Encryption changes the bytes, not the steps: fewer ways of losing them
// are enough there. The open's own cut keeps what tells its steps apart.
const std::vector<K> kPlainKeeps = {K::Nothing, K::Everything, K::TornLast, K::EveryOther, K::SizesLost};
const std::vector<K> kEncryptedKeeps = {K::Everything, K::TornLast};
const std::vector<K> kOpenKeeps = {K::Everything, K::EveryOther};

struct MapsCase {
    bool Encrypted;
    bool Sole;
};

class MapsPowerCutTest : public ::testing::TestWithParam<MapsCase> {
protected:
    void SetUp() override {
        path = dir.Path("db.voz");
        wpath = dir.WidePath("db.voz");
        journal = path + "-journal";
        MakeBase();
    }

    TVOZPassword Password() const {
        return GetParam().Encrypted ? TVOZPassword("maps", craRijndael_128) : TVOZPassword();
    }

    // The manager not yet open, so that an observer sees the open's writes.
    std::unique_ptr<TVOZDiskPageManager> Open(const voz::TVOZFileObserver& Observer = nullptr) {
        auto m = std::make_unique<TVOZDiskPageManager>();
        if (Observer) m->SetFileObserver(Observer);
        bool readOnly = false, multi = false;
        repair = false;
        m->OpenDatabase(wpath, Password(), readOnly, repair, false, multi);
        return m;
    }

    // The open that does the work: alone on the file when the case says so.
    std::unique_ptr<TVOZDiskPageManager> OpenToWork() {
        auto m = Open();
        m->SetSoleWriter(GetParam().Sole);
        return m;
    }

    static void Change(TVOZDiskPageManager& m, int32_t PageNo, uint8_t Fill) {
        TVOZPageHandle p = m.GetPage(1, PageNo, ptTableRecord, true);
        std::memset(p->PageData(), Fill, m.PageDataSize());
        p->SetIsDirty(true);
    }

    // Pages a, b, c and e fill the file: the first new page grows it.
    void MakeBase() {
        TVOZDiskPageManager m;
        m.CreateAndOpenDatabase(wpath, Password(), 1024, 8);
        a = AddFilled(m, SYSTEM_SESSION_ID, 0xA0);
        c = AddFilled(m, SYSTEM_SESSION_ID, 0xC0);
        AddFilled(m, SYSTEM_SESSION_ID, 0xB0);
        AddFilled(m, SYSTEM_SESSION_ID, 0xE0);
        m.ApplyChanges(SYSTEM_SESSION_ID);
        ASSERT_EQ(m.DBHeader()->LastUsedPageNo + 1, m.DBHeader()->TotalPageCount);
        m.CloseDatabase();
        base = ReadBytes(path, 0, 1 << 24);
    }

    void PutBase() {
        std::filesystem::remove(journal);
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(base.data()), std::streamsize(base.size()));
    }

    // Commit 1 changes a, frees c and is given a new page; commit 2 changes
    // a, frees that page and is given two; then a page is given and given
    // back, and the file closed. Commits: how many of them to make.
    void Work(TVOZDiskPageManager& m, int Commits = 2) {
        Change(m, a, 0xA1);
        m.RemovePage(1, c);
        const int32_t d = AddFilled(m, 1, 0xD1);
        m.ApplyChanges(1);
        if (Commits > 1) {
            Change(m, a, 0xA2);
            m.RemovePage(1, d);
            AddFilled(m, 1, 0xD2);
            AddFilled(m, 1, 0xD3);
            m.ApplyChanges(1);
            AddFilled(m, 2, 0x99);
            m.CancelChanges(2);
        }
        m.CloseDatabase();
    }

    // The commit the file holds (0, 1 or 2), checked against a file that
    // never crashed; -1 when it holds none whole.
    int Check() {
        auto m = Open();
        EXPECT_FALSE(repair) << "the open asks for repair";
        const int fill = ReadFill(*m, a);
        const int held = fill == 0xA0 ? 0 : fill == 0xA1 ? 1 : fill == 0xA2 ? 2 : -1;
        EXPECT_NE(held, -1) << "page a holds " << fill;
        if (held >= 0) {
            EXPECT_EQ(MapsInUse(*m), used[size_t(held)]) << "the maps are not those of commit " << held;
        }
        return held;
    }

    // In memory: the thousands of states make their syncs cheap.
    TempFolder dir{TempFolder::Medium::Memory};
    std::string path, journal;
    std::u16string wpath;
    bool repair = false;
    int32_t a = -1, c = -1;
    std::vector<uint8_t> base;
    // The pages in use after 0, 1 and 2 commits that never crashed.
    std::vector<std::vector<int32_t>> used;
};

TEST_P(MapsPowerCutTest, EveryStateOfTheCommitsAndOfTheOpenAfterThemHasTheMapsOfAFileThatNeverCrashed) {
    for (int commits = 0; commits <= 2; ++commits) {
        PutBase();
        if (commits > 0) Work(*OpenToWork(), commits);
        used.push_back(MapsInUse(*Open()));
    }
    ASSERT_NE(used[1], used[0]);
    ASSERT_NE(used[2], used[1]);
    int changes = 0;
    {
        PutBase();
        PowerCutDisk count;
        auto m = OpenToWork();
        count.Start({path, journal});
        m->SetFileObserver(count.Observer());
        Work(*m);
        changes = count.Changes();
    }
    int states = 0, openStates = 0, held[3] = {0, 0, 0};
    for (int cut = 0; cut <= changes && !HasFailure(); ++cut) {
        for (K keep : GetParam().Encrypted ? kEncryptedKeeps : kPlainKeeps) {
            SCOPED_TRACE(testing::Message() << "cut at change " << cut << ", keep " << int(keep));
            PutBase();
            PowerCutDisk disk;
            {
                auto m = OpenToWork();
                disk.Start({path, journal});
                disk.CutAt = cut;
                m->SetFileObserver(disk.Observer());
                NativeErrorOf([&] { Work(*m); });
            }
            disk.Restore(disk.Dead() ? keep : K::Nothing);
            ++states;
            // What the disk kept, and the open after it cut at each change
            // it makes (a roll-back, pages given back, the close).
            const std::vector<uint8_t> kept = ReadBytes(path, 0, 1 << 24);
            const bool journalKept = std::filesystem::exists(journal);
            const std::vector<uint8_t> keptJournal = journalKept ? ReadBytes(journal, 0, 1 << 24) : std::vector<uint8_t>();
            const auto putKept = [&] {
                std::ofstream(path, std::ios::binary | std::ios::trunc)
                    .write(reinterpret_cast<const char*>(kept.data()), std::streamsize(kept.size()));
                std::filesystem::remove(journal);
                if (journalKept)
                    std::ofstream(journal, std::ios::binary | std::ios::trunc)
                        .write(reinterpret_cast<const char*>(keptJournal.data()), std::streamsize(keptJournal.size()));
            };
            int openChanges = 0;
            {
                PowerCutDisk count;
                count.Start({path, journal});
                Open(count.Observer());
                openChanges = count.Changes();
            }
            for (int openCut = 0; openCut < openChanges && !HasFailure(); ++openCut) {
                for (K openKeep : GetParam().Encrypted ? std::vector<K>{K::Everything} : kOpenKeeps) {
                    SCOPED_TRACE(testing::Message() << "open cut at change " << openCut << ", keep " << int(openKeep));
                    putKept();
                    PowerCutDisk again;
                    again.Start({path, journal});
                    again.CutAt = openCut;
                    NativeErrorOf([&] { Open(again.Observer()); });
                    again.Restore(again.Dead() ? openKeep : K::Nothing);
                    ++openStates;
                    Check();
                }
            }
            putKept();
            const int h = Check();
            if (h >= 0) ++held[h];
            if (cut == changes) {
                EXPECT_EQ(h, 2);
            }
        }
    }
    EXPECT_GT(held[0], 0);
    EXPECT_GT(held[1], 0);
    EXPECT_GT(held[2], 0);
    RecordProperty("states", states);
    RecordProperty("states of the open after them", openStates);
}

INSTANTIATE_TEST_SUITE_P(EncryptedAndPlain, MapsPowerCutTest,
                         // Held alone, the steps are the same encrypted or not.
                         ::testing::Values(MapsCase{false, false}, MapsCase{true, false}, MapsCase{false, true}),
                         [](const ::testing::TestParamInfo<MapsCase>& i) {
                             return std::string(i.param.Encrypted ? "Encrypted" : "Plain") +
                                    (i.param.Sole ? "HeldAlone" : "");
                         });

}  // namespace
}  // namespace voz_maps_power_cut_test
