/*
 * Checks the file layer against real files in a temporary folder named per process. It covers open
 * access and share modes, refusing to delete a file in use, file identity under other names, and
 * the read-only attribute. It also covers second names and moves that never replace, byte-range
 * locks held by one open file, and the write-back hint. Every call here answers 0 or an errno
 * value.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/Files.h"
#include "platform/rtl/Sleep.h"

using namespace rtl;

TEST(Files, DeleteRefusesFileInUse) {
    // The process id in the folder name keeps test runs going side by side from sharing files.
    const auto dir = std::filesystem::temp_directory_path() / ("voz-rtl-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "f").string();
    std::ofstream(path) << "x";
    {
        File f;
        ASSERT_EQ(f.Open(path, FileAccess::Read, FileShare::DenyNone), 0);
        // While a handle is open, even one that denies nothing, deleting answers EBUSY and the
        // file stays.
        EXPECT_EQ(DeleteFile(path), EBUSY);
        EXPECT_TRUE(FileExists(path));
        File g;
        // An exclusive open and a create are refused as well, yet a second open that denies
        // nothing is granted, and both handles report one identity.
        EXPECT_EQ(g.Open(path, FileAccess::ReadWrite, FileShare::Exclusive), EBUSY);
        EXPECT_EQ(g.Create(path), EBUSY);
        FileId a, b;
        ASSERT_EQ(g.Open(path, FileAccess::ReadWrite, FileShare::DenyNone), 0);
        EXPECT_EQ(f.GetId(a), 0);
        EXPECT_EQ(g.GetId(b), 0);
        EXPECT_EQ(a, b);
    }
    // Both handles closed at the end of the block, so the delete now succeeds and a second delete
    // finds nothing.
    EXPECT_EQ(DeleteFile(path), 0);
    EXPECT_FALSE(FileExists(path));
    EXPECT_EQ(DeleteFile(path), ENOENT);
    std::filesystem::remove_all(dir);
}

// A folder is no file, for whatever access and share it is opened with,
// and is never emptied as one.
TEST(Files, AFolderIsRefusedByEveryOpen) {
    const auto dir = std::filesystem::temp_directory_path() / ("voz-rtl-dir-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "sub");
    const std::string path = (dir / "sub").string();
    for (const FileAccess access : {FileAccess::Read, FileAccess::ReadWrite}) {
        for (const FileShare share : {FileShare::Exclusive, FileShare::DenyNone, FileShare::DenyWrite}) {
            File f;
            // Each of the six access and share pairs answers EISDIR and leaves the handle closed.
            EXPECT_EQ(f.Open(path, access, share), EISDIR);
            EXPECT_FALSE(f.IsOpen());
        }
    }
    File f;
    EXPECT_EQ(f.Create(path), EISDIR);
    // Create on a folder must neither replace nor empty it.
    EXPECT_TRUE(std::filesystem::is_directory(path));
    std::filesystem::remove_all(dir);
}

TEST(Sleep, InjectedSleeperCountsPauses) {
    RecordingSleeper rec;
    {
        // For the guard's lifetime Sleep only records its pause in rec; afterwards Sleep(0) goes
        // to the real sleeper and rec gains nothing.
        ScopedSleeper guard(rec);
        Sleep(20);
        Sleep(1000);
    }
    EXPECT_EQ(rec.Pauses, (std::vector<uint32_t>{20, 1000}));
    EXPECT_EQ(rec.TotalMs, 1020u);
    Sleep(0);  // the real one again
    EXPECT_EQ(rec.Pauses.size(), 2u);
}

TEST(Files, PathIdentityFollowsTheFileNotTheName) {
    const auto dir = std::filesystem::temp_directory_path() / ("voz-rtl-id-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // The two names differ only in case and are created as two separate files.
    const std::string a = (dir / "A.db").string(), b = (dir / "a.db").string();
    std::ofstream(a) << "x";
    std::ofstream(b) << "y";
    FileId viaFull, viaDots, other, open;
    ASSERT_EQ(GetFileId(a, viaFull), 0);
    // A path that goes through "." and ".." to the same file must give the same identity.
    ASSERT_EQ(GetFileId((dir / "." / ".." / dir.filename() / "A.db").string(), viaDots), 0);
    ASSERT_EQ(GetFileId(b, other), 0);
    EXPECT_EQ(viaFull, viaDots);
    EXPECT_FALSE(viaFull == other);  // names differing in case are two files
    File f;
    ASSERT_EQ(f.Open(a, FileAccess::Read, FileShare::DenyNone), 0);
    ASSERT_EQ(f.GetId(open), 0);
    EXPECT_EQ(open, viaFull);
    // 7,7 is a marker: the failed lookup must leave its output untouched.
    FileId missing{7, 7};
    EXPECT_EQ(GetFileId((dir / "none").string(), missing), ENOENT);
    EXPECT_EQ(missing, (FileId{7, 7}));
    f.Close();
    std::filesystem::remove_all(dir);
}

// One look tells what GetFileId and FileIsReadOnly tell of the same name;
// a missing file leaves the look as it was.
TEST(Files, OneLookTellsTheIdentityAndTheReadOnlyAttribute) {
    const auto dir = std::filesystem::temp_directory_path() / ("voz-rtl-look-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "f.db").string();
    std::ofstream(path) << "x";
    // A file counts as read-only when no write bit is set for owner, group or others (mask 0222):
    // 0020 and 0002 are writable, while 0400 and 0 are read-only.
    const mode_t modes[] = {0644, 0444, 0200, 0020, 0002, 0400, 0};
    for (const mode_t mode : modes) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        FileLook look;
        // ReadOnly starts at the opposite of the right answer, so a look that left it alone would
        // fail the check below.
        look.ReadOnly = !FileIsReadOnly(path);
        ASSERT_EQ(LookAtFile(path, look), 0);
        FileId id;
        ASSERT_EQ(GetFileId(path, id), 0);
        EXPECT_EQ(look.Id, id);
        EXPECT_EQ(look.ReadOnly, FileIsReadOnly(path));
        EXPECT_EQ(look.ReadOnly, (mode & 0222) == 0);
    }
    FileLook missing;
    missing.Id = FileId{7, 7};
    missing.ReadOnly = true;
    EXPECT_EQ(LookAtFile((dir / "none").string(), missing), ENOENT);
    EXPECT_EQ(missing.Id, (FileId{7, 7}));
    EXPECT_TRUE(missing.ReadOnly);
    std::filesystem::remove_all(dir);
}

// A second name and a move: neither ever takes a name in use, and a move
// says whether the file went, so a caller knows which name it now has.
TEST(Files, SecondNamesAndMovesNeverTakeANameInUse) {
    const auto dir = std::filesystem::temp_directory_path() / ("voz-rtl-mv-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string a = (dir / "a").string(), b = (dir / "b").string(), c = (dir / "c").string(),
                      other = (dir / "other").string(), missing = (dir / "missing").string();
    std::ofstream(a) << "mine";
    std::ofstream(other) << "theirs";
    const auto text = [](const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };

    // AddName gives the same file a second name, so both names report one identity.
    ASSERT_EQ(AddName(a, b), 0);
    FileId idA, idB;
    ASSERT_EQ(GetFileId(a, idA), 0);
    ASSERT_EQ(GetFileId(b, idB), 0);
    EXPECT_EQ(idA, idB);
    EXPECT_EQ(AddName(a, other), EEXIST);
    EXPECT_EQ(AddName(missing, c), ENOENT);
    EXPECT_FALSE(FileExists(c));

    // moved starts true, so each failed move below must clear it.
    bool moved = true;
    // The existing target keeps its content and the source stays where it was.
    EXPECT_EQ(MoveFileNoReplace(a, other, moved), EEXIST);
    EXPECT_FALSE(moved);
    EXPECT_EQ(text(other), "theirs");
    EXPECT_EQ(text(a), "mine");
    EXPECT_EQ(MoveFileNoReplace(missing, c, moved), ENOENT);
    EXPECT_FALSE(moved);
    // A target inside a missing folder answers ENOENT and the source stays.
    EXPECT_EQ(MoveFileNoReplace(a, (dir / "no" / "such").string(), moved), ENOENT);
    EXPECT_FALSE(moved);
    EXPECT_TRUE(FileExists(a));

    // Only a granted move sets moved and takes the old name away.
    EXPECT_EQ(MoveFileNoReplace(a, c, moved), 0);
    EXPECT_TRUE(moved);
    EXPECT_FALSE(FileExists(a));
    EXPECT_EQ(text(c), "mine");
    std::filesystem::remove_all(dir);
}

// The ranges one open file holds, taken in any order: a range that
// overlaps a held one by a byte at either end or wholly is refused without
// asking the system, one beside it is granted, a test of a held range says
// locked, and only a range held exactly as taken can be let go.
TEST(Files, HeldRangesRefuseEveryOverlapAndLetGoOnlyAsTaken) {
    const auto dir = std::filesystem::temp_directory_path() / ("voz-rtl-held-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "f").string();
    std::ofstream(path) << "x";
    {
        File f;
        ASSERT_EQ(f.Open(path, FileAccess::ReadWrite, FileShare::DenyNone), 0);
        // Held ranges in bytes: 100-109, 10-14, 200, 50-69, 110, 0-9 and 15-49, taken out of
        // order.
        for (const auto& [offset, count] : std::vector<std::pair<int64_t, int64_t>>{
                 {100, 10}, {10, 5}, {200, 1}, {50, 20}, {110, 1}, {0, 10}, {15, 35}})
            ASSERT_EQ(f.Lock(offset, count), 0) << offset;
        struct Case {
            int64_t Offset, Count;
            int Lock;  // what a lock of it answers
        };
        // For example, 95,6 covers 95-100 and touches 100 by one byte, so it is refused; 111,89
        // covers 111-199, exactly between 110 and 200, so it is granted; 70,30 then fills the gap
        // 70-99.
        for (const Case& c : std::vector<Case>{{95, 6, EAGAIN},
                                               {109, 1, EAGAIN},
                                               {111, 89, 0},
                                               {5, 1, EAGAIN},
                                               {69, 2, EAGAIN},
                                               {199, 2, EAGAIN},
                                               {201, 5, 0},
                                               {70, 30, 0},
                                               {0, 300, EAGAIN}}) {
            SCOPED_TRACE(c.Offset);
            bool locked = false;
            // TestLock says locked also for a range this same open file holds.
            ASSERT_EQ(f.TestLock(c.Offset, c.Count, locked), 0);
            EXPECT_EQ(locked, c.Lock != 0);
            EXPECT_EQ(f.Lock(c.Offset, c.Count), c.Lock);
        }
        // Letting go of part of a held range, from its head or its tail, answers ENOLCK; only the
        // exact 100,10 is let go, and only once.
        EXPECT_EQ(f.Unlock(100, 5), ENOLCK);
        EXPECT_EQ(f.Unlock(101, 9), ENOLCK);
        EXPECT_EQ(f.Unlock(100, 10), 0);
        EXPECT_EQ(f.Unlock(100, 10), ENOLCK);
        EXPECT_EQ(f.Lock(95, 6), EAGAIN) << "the range from 70 is still held";
        EXPECT_EQ(f.Lock(100, 10), 0);
        for (const auto& [offset, count] : std::vector<std::pair<int64_t, int64_t>>{
                 {0, 10}, {10, 5}, {15, 35}, {50, 20}, {70, 30}, {100, 10}, {110, 1}, {111, 89}, {200, 1}, {201, 5}})
            EXPECT_EQ(f.Unlock(offset, count), 0) << offset;
        // With all ten ranges let go as taken, nothing is held, so the whole of 0-299 is granted.
        EXPECT_EQ(f.Lock(0, 300), 0);
        EXPECT_EQ(f.Unlock(0, 300), 0);
    }
    std::filesystem::remove_all(dir);
}

// The write-back hint asks for nothing a read-only or closed file cannot
// give, and leaves what was written readable as it was.
TEST(Files, WriteBackHintOnlyOnAWritableOpen) {
    const auto dir = std::filesystem::temp_directory_path() / ("voz-rtl-wb-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "f").string();
    File closed;
    // A handle that was never opened answers EBADF.
    EXPECT_EQ(closed.StartWriteBack(0, 4096), EBADF);
    {
        File f;
        ASSERT_EQ(f.Create(path), 0);
        const std::vector<char> bytes(3 * 4096, 'v');
        ASSERT_EQ(f.Write(bytes.data(), int64_t(bytes.size()), 0), 0);
        EXPECT_EQ(f.StartWriteBack(0, int64_t(bytes.size())), 0);
        EXPECT_EQ(f.StartWriteBack(4096, 0), 0);  // to the end of the file
        // A negative offset or count answers EINVAL.
        EXPECT_EQ(f.StartWriteBack(-1, 4096), EINVAL);
        EXPECT_EQ(f.StartWriteBack(0, -1), EINVAL);
        EXPECT_EQ(f.Flush(), 0);
        std::vector<char> back(bytes.size());
        int64_t done = 0;
        // After the hints and a flush, reading back must give the same 12288 bytes.
        ASSERT_EQ(f.Read(back.data(), int64_t(back.size()), 0, done), 0);
        EXPECT_EQ(done, int64_t(bytes.size()));
        EXPECT_EQ(back, bytes);
    }
    File r;
    ASSERT_EQ(r.Open(path, FileAccess::Read, FileShare::DenyNone), 0);
    // A read-only open answers EBADF, as a closed handle does.
    EXPECT_EQ(r.StartWriteBack(0, 4096), EBADF);
    ASSERT_EQ(r.Close(), 0);
    std::filesystem::remove_all(dir);
}
