// A power cut while a compact puts its new file in the database file's
// place. At every step the replacement takes (the new file's flush, the
// journals' removal, the folder's flushes, the rename) the power goes,
// and the disk keeps each part of what was not flushed that it may: the
// file that opens afterwards, under the database's name, holds every
// committed row, opens without asking for repair, and never sits beside a
// journal of the old file. A compact that was acknowledged leaves its new
// file, whatever of the unflushed the disk keeps.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/components/rebuild/VOZRebuildFiles.h"
#include "platform/rtl/Files.h"
#include "tests/engine/components/rebuild/RebuildFixture.h"
#include "tests/engine/storage/PowerCutDisk.h"

namespace voz_rebuild_test {
namespace {

using voztest::PowerCutDisk;

// Puts the rebuild's files back in the hands of the real disk.
struct TObserved {
    explicit TObserved(PowerCutDisk& Disk) { rebuild_files::SetFileObserver(Disk.Observer()); }
    ~TObserved() { rebuild_files::SetFileObserver(nullptr); }
};

constexpr PowerCutDisk::TKeep kKeeps[] = {PowerCutDisk::TKeep::Nothing, PowerCutDisk::TKeep::Everything,
                                          PowerCutDisk::TKeep::TornLast, PowerCutDisk::TKeep::EveryOther,
                                          PowerCutDisk::TKeep::SizesLost};

void WriteFile(const std::string& Path, const std::string& Text) {
    std::ofstream(Path, std::ios::binary | std::ios::trunc) << Text;
}

std::string ReadFile(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The replacement on its own, with a journal of the old file beside it and
// one of the new file under its temporary name: wherever the power goes,
// the name holds the old file or the new one whole, an old journal is
// only ever beside the old file, and once the replacement returned the
// new file is there for good.
TEST(CompactPowerCut, AJournalOfTheOldFileNeverMeetsTheNewOne) {
    voztest::TempFolder dir{kRebuildMedium};
    const std::string path = dir.Path("data.vdb");
    const std::string fresh = dir.Path("data.vdb.tmp");
    PowerCutDisk disk;
    for (int cut = 0;; ++cut) {
        SCOPED_TRACE("cut " + std::to_string(cut));
        WriteFile(path, "old file");
        WriteFile(path + "-journal", "old journal");
        WriteFile(fresh + "-journal", "new journal");
        disk.Start({path, path + "-journal", fresh + "-journal"});
        WriteFile(fresh, "new file");
        disk.CutAt = cut;
        {
            TObserved observed(disk);
            try {
                rebuild_files::ReplaceFile(fresh, path);
            } catch (const std::exception&) {
            }
        }
        const bool acknowledged = !disk.Dead();
        for (const PowerCutDisk::TKeep keep : kKeeps) {
            SCOPED_TRACE("keep " + std::to_string(int(keep)));
            disk.Restore(keep);
            const std::string now = ReadFile(path);
            EXPECT_TRUE(now == "old file" || now == "new file") << now;
            if (rtl::FileExists(path + "-journal")) {
                EXPECT_EQ(now, "old file");
            }
            if (acknowledged) {
                EXPECT_EQ(now, "new file");
            }
        }
        if (acknowledged) break;
    }
}

TEST(CompactPowerCut, EveryCutOfTheReplacementLeavesAWholeFileWithEveryCommittedRow) {
    voztest::TempFolder dir{kRebuildMedium};
    const std::string path = dir.Path("data.vdb");
    const std::string journal = path + "-journal";
    PowerCutDisk disk;
    int states = 0;
    for (int cut = 0;; ++cut) {
        SCOPED_TRACE("cut " + std::to_string(cut));
        for (const char* extra : {"", "-journal", ".tmp", ".tmp-journal", ".bak"}) std::remove((path + extra).c_str());
        MakeFile(path, "pw", {{"A", 30}, {"B", 12}});
        KeepEvery(path, "pw", "A", 3);
        std::vector<std::string> before;
        {
            auto db = Component(path, "pw");
            before = Contents(*db);
        }
        const std::vector<char> oldBytes = Bytes(path);
        disk.Start({path, journal});
        disk.CutAt = cut;
        bool done = false;
        {
            TObserved observed(disk);
            auto db = Component(path, "pw");
            try {
                done = db->CompactDatabase();
            } catch (const std::exception&) {
            }
        }
        // A compact that ran to its end was acknowledged: the power may go
        // the moment after, and its new file must be what stays.
        const bool acknowledged = !disk.Dead();
        if (acknowledged) {
            EXPECT_TRUE(done);
        }
        for (const PowerCutDisk::TKeep keep : kKeeps) {
            SCOPED_TRACE("keep " + std::to_string(int(keep)));
            ++states;
            disk.Restore(keep);
            ASSERT_TRUE(rtl::FileExists(path));
            // A journal left beside the name may only be the old file's own.
            if (rtl::FileExists(journal) || acknowledged) {
                EXPECT_EQ(Bytes(path) == oldBytes, !acknowledged);
            }
            auto db = Component(path, "pw");
            db->Open();
            EXPECT_FALSE(db->Handle()->RepairNeeded());
            db->Close();
            EXPECT_EQ(Contents(*db), before);
        }
        if (acknowledged) break;
    }
    std::printf("compact power-cut states checked: %d\n", states);
    EXPECT_GT(states, 0);
}

}  // namespace
}  // namespace voz_rebuild_test
