#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "TempDir.h"
#include "tests/support/EngineErrors.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/VOZDiskEngine.h"
#include "engine/storage/format/VOZDatabaseHeader.h"
#include "platform/rtl/Endian.h"
#include "platform/rtl/Sleep.h"

using namespace voz;
using voztest::HoldingChild;
using voz_test::NativeErrorOf;
using voztest::RunInChild;
using voztest::TempFolder;

namespace {

void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A database header as the file format lays it out: the signature, then
// HeaderSize 76, then the rest of the 76 bytes.
std::vector<uint8_t> Header(int16_t headerSize = 76) {
    std::vector<uint8_t> h(76, 0);
    std::memcpy(h.data(), "VOZDATABASEFILE0", 16);
    rtl::StoreI16(h.data() + 16, headerSize);
    return h;
}

class DatabaseFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.Path("db.voz");
        wpath = dir.WidePath("db.voz");
        WriteWholeFile(path, std::vector<uint8_t>(1000, 0xAB));
    }
    TempFolder dir;
    std::string path;
    std::u16string wpath;
    rtl::RecordingSleeper sleeper;
    rtl::ScopedSleeper sleeperGuard{sleeper};
};

TEST_F(DatabaseFileTest, ClosedAndOpenedFileChecks) {
    TVOZDatabaseFile f;
    char buf[4];
    int64_t offset = 0;
    const std::pair<const char*, std::function<void()>> closedOps[] = {
        {"Seek", [&] { f.Seek(0); }},
        {"SetPosition", [&] { f.SetPosition(0); }},
        {"GetPosition", [&] { f.GetPosition(); }},
        {"SetSize", [&] { f.SetSize(0); }},
        {"GetSize", [&] { f.GetSize(); }},
        {"CloseFile", [&] { f.CloseFile(); }},
        {"ReadBuffer", [&] { f.ReadBuffer(buf, 4, 0); }},
        {"ReadBuffer", [&] { f.ReadBuffer(buf, 4, 0, err::E10464); }},
        {"WriteBuffer", [&] { f.WriteBuffer(buf, 4, 0, err::E10462); }},
        {"FlushFileBuffers", [&] { f.FlushFileBuffers(); }},
        {"LockByte", [&] { f.LockByte(0, 1); }},
        {"UnlockByte", [&] { f.UnlockByte(0, 1); }},
        {"IsByteLocked", [&] { f.IsByteLocked(0); }},
        {"IsRegionLocked", [&] { f.IsRegionLocked(0, 2); }},
        {"GetPosition", [&] { f.FindSignature(offset); }},
    };
    for (const auto& [name, op] : closedOps) {
        std::string msg;
        EXPECT_EQ(NativeErrorOf(op, &msg), 30376) << name;
        EXPECT_EQ(msg, std::string("Cannot perform this operation (") + name +
                           ") on a closed file - Native error: 30376");
    }

    f.OpenFile(wpath, amReadWrite, smShareDenyNone);
    std::string msg;
    EXPECT_EQ(NativeErrorOf([&] { f.OpenFile(wpath, amReadWrite, smShareDenyNone); }, &msg), 30377);
    EXPECT_EQ(msg, "Cannot perform this operation (OpenFile) on a opened file - Native error: 30377");
    EXPECT_EQ(NativeErrorOf([&] { f.CreateAndOpenFile(wpath); }, &msg), 30377);
    EXPECT_EQ(msg, "Cannot perform this operation (CreateFile) on a opened file - Native error: 30377");
    f.CloseFile();
    EXPECT_FALSE(f.IsOpened());
    EXPECT_EQ(f.FileName(), wpath);  // kept for a later reopen
}

TEST_F(DatabaseFileTest, OpenAndCreateFailures) {
    TVOZDatabaseFile f;
    std::string msg;
    EXPECT_EQ(NativeErrorOf([&] { f.CreateAndOpenFile(u""); }, &msg), 30374);
    EXPECT_EQ(msg, "Cannot create file with blank FileName - Native error: 30374");

    const std::string missing = dir.Path("missing.voz");
    EXPECT_EQ(NativeErrorOf([&] { f.OpenFile(rtl::UTF8ToUTF16(missing), amReadOnly, smShareDenyNone); }, &msg),
              30364);
    EXPECT_EQ(msg, "Cannot open file:'" + missing +
                       "' Error code: 2. ErrorMessage: No such file or directory - Native error: 30364");
    EXPECT_FALSE(f.IsOpened());

    EXPECT_EQ(NativeErrorOf([&] { f.OpenFile(wpath, static_cast<TVOZAccessMode>(7), smShareDenyNone); }, &msg), 30366);
    EXPECT_EQ(msg, "Unknown Access mode: '7' - Native error: 30366");
    EXPECT_EQ(NativeErrorOf([&] { f.OpenFile(wpath, amReadWrite, static_cast<TVOZShareMode>(3)); }, &msg), 30367);
    EXPECT_EQ(msg, "Unknown Share mode: '3' - Native error: 30367");

    const std::string sub = dir.Path("no-such-folder/x.voz");
    EXPECT_EQ(NativeErrorOf([&] { f.CreateAndOpenFile(rtl::UTF8ToUTF16(sub)); }, &msg), 30361);
    EXPECT_EQ(msg, "Cannot create file: '" + sub +
                       "' Error code: 2. ErrorMessage: No such file or directory - Native error: 30361");
}

TEST_F(DatabaseFileTest, ShareModes) {
    struct Case {
        TVOZShareMode first, second;
        bool admitted;
    };
    const Case cases[] = {
        {smExclusive, smShareDenyNone, false}, {smShareDenyNone, smExclusive, false},
        {smExclusive, smExclusive, false},     {smShareDenyNone, smShareDenyNone, true},
        {smShareDenyNone, smShareDenyWrite, true},
    };
    for (const auto& c : cases) {
        TVOZDatabaseFile a, b;
        a.OpenFile(wpath, amReadWrite, c.first);
        const int32_t code = NativeErrorOf([&] { b.OpenFile(wpath, amReadOnly, c.second); });
        EXPECT_EQ(code, c.admitted ? 0 : 30364) << c.first << " then " << c.second;
    }
    // Another process is refused the same way.
    TVOZDatabaseFile a;
    a.OpenFile(wpath, amReadWrite, smExclusive);
    EXPECT_EQ(RunInChild([&] {
                  TVOZDatabaseFile b;
                  return NativeErrorOf([&] { b.OpenFile(wpath, amReadOnly, smShareDenyNone); }) == 30364 ? 0 : 1;
              }),
              0);
}

TEST_F(DatabaseFileTest, CreateReplacesFileButNotOneInUse) {
    chmod(path.c_str(), 0444);
    {
        TVOZDatabaseFile f;
        f.CreateAndOpenFile(wpath);
        EXPECT_EQ(f.GetSize(), 0);
        EXPECT_EQ(f.AccessMode(), amReadWrite);
        EXPECT_EQ(f.ShareMode(), smExclusive);
        f.WriteBuffer("new", 3, 0, err::E10462);
    }
    EXPECT_EQ(ReadWholeFile(path), (std::vector<uint8_t>{'n', 'e', 'w'}));

    // A database that another handle has open is neither deleted nor emptied.
    TVOZDatabaseFile user, creator;
    user.OpenFile(wpath, amReadOnly, smShareDenyNone);
    EXPECT_EQ(NativeErrorOf([&] { creator.CreateAndOpenFile(wpath); }), 30361);
    EXPECT_EQ(ReadWholeFile(path), (std::vector<uint8_t>{'n', 'e', 'w'}));
}

TEST_F(DatabaseFileTest, ReadWriteSizeAndPosition) {
    TVOZDatabaseFile f;
    f.OpenFile(wpath, amReadWrite, smShareDenyNone);
    EXPECT_EQ(f.GetSize(), 1000);
    f.WriteBuffer("abcd", 4, 998, err::E10469);
    EXPECT_EQ(f.GetSize(), 1002);
    EXPECT_EQ(f.GetPosition(), 1002);

    // A read across the end of the file succeeds and leaves the rest alone.
    char buf[8];
    std::memset(buf, '#', sizeof buf);
    EXPECT_TRUE(f.ReadBuffer(buf, 8, 996));
    EXPECT_EQ(std::string(buf, 8), std::string("\xAB\xAB" "abcd##", 8));
    std::memset(buf, '#', sizeof buf);
    f.ReadBuffer(buf, 8, 5000, err::E10464);
    EXPECT_EQ(std::string(buf, 8), "########");

    // Positions beyond 4 GB, growing and shrinking.
    const int64_t far = 5'000'000'000LL;
    f.WriteBuffer("wxyz", 4, far, err::E10469);
    EXPECT_EQ(f.GetSize(), far + 4);
    std::memset(buf, 0, sizeof buf);
    f.ReadBuffer(buf, 4, far, err::E10464);
    EXPECT_EQ(std::string(buf, 4), "wxyz");
    f.SetSize(10);
    EXPECT_EQ(f.GetSize(), 10);
    f.SetSize(4096);
    EXPECT_EQ(f.GetSize(), 4096);
    f.SetPosition(77);
    EXPECT_EQ(f.GetPosition(), 77);
    f.FlushFileBuffers();

    std::string msg;
    EXPECT_EQ(NativeErrorOf([&] { f.Seek(-1); }, &msg), 30372);
    EXPECT_EQ(msg, "Cannot Set File Position to -1. FileName='" + path +
                       "'. FilePosition = 77, FileSize = 4096 - Native error: 30372");
    EXPECT_EQ(NativeErrorOf([&] { f.Seek(-1, err::E10469); }), 10469);
    EXPECT_EQ(NativeErrorOf([&] { f.SetSize(-5); }), 30372);
    EXPECT_TRUE(sleeper.Pauses.empty());
}

TEST_F(DatabaseFileTest, WritesAndFlushOnReadOnlyHandleFail) {
    TVOZDatabaseFile f;
    f.OpenFile(wpath, amReadOnly, smShareDenyNone);
    std::string msg;
    EXPECT_EQ(NativeErrorOf([&] { f.WriteBuffer("x", 1, 3, err::E10469); }, &msg), 10469);
    EXPECT_EQ(msg, "Cannot Write to file: '" + path +
                       "' Position = 3, Count = 1, FilePosition = 3, FileSize = 1000, ErrorCode:9. "
                       "ErrorMessage: Bad file descriptor - Native error: 10469");
    EXPECT_EQ(NativeErrorOf([&] { f.FlushFileBuffers(); }, &msg), 30379);
    EXPECT_EQ(msg, "Cannot flush file buffers for file: '" + path +
                       "'. ErrorCode:9. ErrorMessage: Bad file descriptor - Native error: 30379");
    EXPECT_EQ(NativeErrorOf([&] { f.SetSize(10); }), 30370);
    EXPECT_EQ(ReadWholeFile(path), std::vector<uint8_t>(1000, 0xAB));
    // The handle was intact all along: no reopen, no pause.
    EXPECT_TRUE(sleeper.Pauses.empty());
}

// A step that fails on a sound handle is tried once more (a transient
// failure often clears), and the error raised names the step; a flush is
// the exception: once a flush failed the system may have dropped the data
// it could not store, and a second flush would report success for them.
TEST_F(DatabaseFileTest, AFailedStepIsTriedOnceMoreButAFailedFlushIsFinal) {
    struct Case {
        const char* Name;
        TVOZFileCall::TKind Kind;
        int32_t Code;
        int Asked;  // how often the step is offered when it fails every time
    } const cases[] = {
        {"read", TVOZFileCall::Read, 10464, 8},     {"write", TVOZFileCall::Write, 10469, 2},
        {"size", TVOZFileCall::SetSize, 30370, 2},  {"flush", TVOZFileCall::Sync, 30379, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TVOZDatabaseFile f;
        f.OpenFile(wpath, amReadWrite, smShareDenyNone);
        int asked = 0, failures = 1000;
        f.OnFault = [&](const std::u16string&, const TVOZFileCall& call) {
            if (call.Kind != c.Kind) return 0;
            ++asked;
            return failures-- > 0 ? EIO : 0;
        };
        char buf[4] = {'x', 'y', 'z', 'w'};
        const auto step = [&] {
            switch (c.Kind) {
                case TVOZFileCall::Read: f.ReadBuffer(buf, 4, 0, err::E10464); break;
                case TVOZFileCall::Write: f.WriteBuffer(buf, 4, 0, err::E10469); break;
                case TVOZFileCall::SetSize: f.SetSize(10); break;
                case TVOZFileCall::Sync: f.FlushFileBuffers(); break;
            }
        };
        std::string msg;
        EXPECT_EQ(NativeErrorOf(step, &msg), c.Code);
        EXPECT_NE(msg.find("ErrorCode:5."), std::string::npos) << msg;
        EXPECT_EQ(asked, c.Asked);
        // Failed once only: a read, write or size change gets through on its
        // second try; a flush does not.
        asked = 0;
        failures = 1;
        EXPECT_EQ(NativeErrorOf(step), c.Kind == TVOZFileCall::Sync ? c.Code : 0);
        EXPECT_EQ(asked, c.Kind == TVOZFileCall::Sync ? 1 : 2);
        EXPECT_EQ(ReadWholeFile(path).size(), c.Kind == TVOZFileCall::SetSize ? 10u : 1000u);
        f.CloseFile();
        WriteWholeFile(path, std::vector<uint8_t>(1000, 0xAB));
    }
    EXPECT_TRUE(sleeper.Pauses.empty());
}

// Neighbouring pages written in one go meet observers and a failing disk
// exactly as the same pages written one by one: every page told and
// offered in the same order, the same bytes stored, the same failure
// named (the refused page's position), the pages after a refused page not
// written, and a handle gone bad reopened.
TEST_F(DatabaseFileTest, PagesWrittenTogetherMeetTheDiskAsPagesWrittenOneByOne) {
    constexpr int32_t pageSize = 8, pages = 5;
    constexpr int64_t first = 16;
    constexpr int always = 1000;
    struct Case {
        const char* Name;
        std::vector<std::pair<int32_t, int>> Refusals;  // page, how many tries it fails
        bool BrokenHandle;
    } const cases[] = {
        {"all taken", {}, false},
        {"first page refused once", {{0, 1}}, false},
        {"middle page refused once", {{2, 1}}, false},
        {"middle page refused always", {{2, always}}, false},
        {"first page refused always", {{0, always}}, false},
        {"last page refused always", {{4, always}}, false},
        {"one refused once, a later one always", {{1, 1}, {3, always}}, false},
        {"handle gone bad", {}, true},
    };
    struct Seen {
        std::vector<std::string> Calls;  // in order: tells and questions
        int32_t Code = 0;
        std::string Message;
        std::vector<uint8_t> File;
        bool operator==(const Seen&) const = default;
    };
    std::vector<uint8_t> run(static_cast<size_t>(pageSize) * pages);
    for (size_t i = 0; i < run.size(); ++i) run[i] = static_cast<uint8_t>(i + 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto play = [&](bool together) {
            WriteWholeFile(path, std::vector<uint8_t>(1000, 0xAB));
            Seen seen;
            std::map<int64_t, int> refusals;
            for (const auto& [page, tries] : c.Refusals) refusals[first + int64_t(page) * pageSize] = tries;
            TVOZDatabaseFile f;
            f.OpenFile(wpath, amReadWrite, smShareDenyNone);
            f.OnChange = [&](const std::u16string&, const TVOZFileChange& change) {
                const auto* bytes = static_cast<const uint8_t*>(change.Bytes);
                seen.Calls.push_back("tell " + std::to_string(change.Position) + " " + std::to_string(change.Count) +
                                     " " + std::to_string(bytes ? bytes[0] : 0));
            };
            f.OnFault = [&](const std::u16string&, const TVOZFileCall& call) {
                if (call.Kind != TVOZFileCall::Write) return 0;
                seen.Calls.push_back("ask " + std::to_string(call.Position) + " " + std::to_string(call.Count));
                auto it = refusals.find(call.Position);
                return it != refusals.end() && it->second-- > 0 ? ENOSPC : 0;
            };
            if (c.BrokenHandle) f.Handle().DropDescriptor();
            seen.Code = NativeErrorOf(
                [&] {
                    if (together) {
                        f.WritePages(run.data(), pageSize, pages, first, err::E10469);
                        return;
                    }
                    for (int32_t k = 0; k < pages; ++k)
                        f.WriteBuffer(run.data() + k * pageSize, pageSize, first + int64_t(k) * pageSize,
                                      err::E10469);
                },
                &seen.Message);
            f.CloseFile();
            seen.File = ReadWholeFile(path);
            return seen;
        };
        const Seen alone = play(false);
        const Seen together = play(true);
        EXPECT_EQ(together.Calls, alone.Calls);
        EXPECT_EQ(together.Code, alone.Code);
        EXPECT_EQ(together.Message, alone.Message);
        EXPECT_TRUE(together.File == alone.File);
        const bool fails = !c.Refusals.empty() && c.Refusals.back().second == always;
        EXPECT_EQ(together.Code, fails ? 10469 : 0);
        if (!fails) {
            EXPECT_TRUE(std::equal(run.begin(), run.end(), together.File.begin() + first));
        }
    }
}

TEST_F(DatabaseFileTest, BrokenHandleIsReopened) {
    TVOZDatabaseFile f;
    f.OpenFile(wpath, amReadWrite, smShareDenyNone);
    ASSERT_TRUE(f.LockByte(100, 1));
    f.Handle().DropDescriptor();

    char buf[4] = {};
    EXPECT_TRUE(f.ReadBuffer(buf, 4, 0));
    EXPECT_EQ(static_cast<uint8_t>(buf[0]), 0xAB);
    EXPECT_TRUE(sleeper.Pauses.empty());
    // The lock held before the handle broke was taken again on the new one.
    EXPECT_EQ(RunInChild([&] {
                  TVOZDatabaseFile g;
                  g.OpenFile(wpath, amReadWrite, smShareDenyNone);
                  return g.LockByte(100, 1) ? 1 : 0;
              }),
              0);
    EXPECT_TRUE(f.UnlockByte(100, 1));

    // A lock on a broken handle is taken after the reopen.
    f.Handle().DropDescriptor();
    EXPECT_TRUE(f.LockByte(200, 1));
    EXPECT_FALSE(f.WasCriticalError());
}

TEST_F(DatabaseFileTest, LockOnUnrecoverableHandleIsNeverReportedTaken) {
    TVOZDatabaseFile f;
    f.OpenFile(wpath, amReadWrite, smShareDenyNone);
    f.Handle().DropDescriptor();
    std::filesystem::rename(path, path + ".gone");

    EXPECT_FALSE(f.LockByte(10, 1));
    EXPECT_TRUE(f.WasCriticalError());
    // Three attempts to reopen, two pauses between them.
    EXPECT_EQ(sleeper.Pauses, (std::vector<uint32_t>{1000, 1000}));
    EXPECT_FALSE(f.LockByte(10, 1));
    EXPECT_FALSE(f.UnlockByte(10, 1));
    EXPECT_TRUE(f.IsByteLocked(10));  // cannot tell, so not free

    // Building the read message needs the position, which fails as well.
    char buf[4];
    EXPECT_EQ(NativeErrorOf([&] { f.ReadBuffer(buf, 4, 0, err::E10464); }), 30373);

    // Once the file is back, the next call recovers.
    std::filesystem::rename(path + ".gone", path);
    EXPECT_TRUE(f.LockByte(10, 1));
    EXPECT_FALSE(f.WasCriticalError());
}

TEST_F(DatabaseFileTest, LocksLostWithTheHandleAreNotClaimedAfterReopen) {
    TVOZDatabaseFile f;
    f.OpenFile(wpath, amReadWrite, smShareDenyNone);
    ASSERT_TRUE(f.LockByte(5, 1));
    f.Handle().DropDescriptor();  // the lock went with the descriptor
    HoldingChild other([&] {
        static TVOZDatabaseFile g;
        g.OpenFile(wpath, amReadWrite, smShareDenyNone);
        return g.LockByte(5, 1) ? 0 : 1;
    });
    ASSERT_TRUE(other.Ready());
    // The reopen cannot take the byte back, so it fails, and so does every
    // lock until the lost byte's holder lets it go.
    EXPECT_FALSE(f.LockByte(5, 1));
    EXPECT_FALSE(f.LockByte(6, 1));
    EXPECT_TRUE(sleeper.Pauses.empty()) << "a lost lock is not waited for";
    EXPECT_TRUE(f.UnlockByte(5, 1));  // given up: nobody of ours holds it
    EXPECT_TRUE(f.IsByteLocked(5));   // the other process does
    EXPECT_FALSE(f.LockByte(5, 1));
    EXPECT_EQ(other.Finish(), 0);
    EXPECT_TRUE(f.LockByte(5, 1));
}

TEST_F(DatabaseFileTest, ByteLocksBetweenProcesses) {
    TVOZDatabaseFile f;
    f.OpenFile(wpath, amReadWrite, smShareDenyNone);
    ASSERT_TRUE(f.LockByte(10, 1));
    ASSERT_TRUE(f.LockByte(20, 4));
    EXPECT_FALSE(f.LockByte(10, 1));  // an own byte cannot be locked again
    EXPECT_FALSE(f.LockByte(22, 1));  // nor a byte inside an own region
    EXPECT_FALSE(f.LockByte(8, 3));   // nor a region reaching into one
    EXPECT_TRUE(f.IsByteLocked(10));  // an own byte answers locked ...
    EXPECT_TRUE(f.IsRegionLocked(18, 3));
    EXPECT_FALSE(f.IsByteLocked(11));
    EXPECT_FALSE(f.UnlockByte(11, 1));  // never taken
    EXPECT_FALSE(f.UnlockByte(20, 1));  // only whole regions are released

    // Neither a second handle nor a plain descriptor of the same file, once
    // closed, takes the locks with it.
    {
        TVOZDatabaseFile g;
        g.OpenFile(wpath, amReadOnly, smShareDenyNone);
        EXPECT_FALSE(g.LockByte(10, 1));  // another handle of this process
        EXPECT_TRUE(g.IsByteLocked(10));
        g.CloseFile();
        const int fd = ::open(path.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }

    // ... and stays locked: the other process sees every lock.
    EXPECT_EQ(RunInChild([&] {
                  TVOZDatabaseFile g;
                  g.OpenFile(wpath, amReadWrite, smShareDenyNone);
                  int fails = 0;
                  fails += g.LockByte(10, 1) ? 1 : 0;
                  fails += g.LockByte(23, 1) ? 1 : 0;
                  fails += g.IsByteLocked(10) ? 0 : 1;
                  fails += g.IsRegionLocked(0, 100) ? 0 : 1;
                  fails += g.IsByteLocked(11) ? 1 : 0;
                  fails += g.LockByte(11, 1) ? 0 : 1;
                  return fails;
              }),
              0);
    // The child's lock ended with the child.
    EXPECT_TRUE(f.LockByte(11, 1));

    EXPECT_TRUE(f.UnlockByte(10, 1));
    EXPECT_FALSE(f.IsByteLocked(10));
    EXPECT_EQ(RunInChild([&] {
                  TVOZDatabaseFile g;
                  g.OpenFile(wpath, amReadWrite, smShareDenyNone);
                  return g.LockByte(10, 1) ? 0 : 1;
              }),
              0);
    EXPECT_TRUE(sleeper.Pauses.empty());
}

TEST_F(DatabaseFileTest, LockHeldByAnotherProcessIsRefusedAtOnce) {
    HoldingChild holder([&] {
        static TVOZDatabaseFile g;
        g.OpenFile(wpath, amReadOnly, smShareDenyNone);
        return g.LockByte(7, 1) && g.LockByte(9, 1) ? 0 : 1;
    });
    ASSERT_TRUE(holder.Ready());
    TVOZDatabaseFile f;
    f.OpenFile(wpath, amReadWrite, smShareDenyNone);
    EXPECT_FALSE(f.LockByte(7, 1));
    EXPECT_FALSE(f.LockByte(6, 4));
    EXPECT_TRUE(f.IsByteLocked(9));
    EXPECT_FALSE(f.IsByteLocked(8));
    EXPECT_TRUE(f.LockByte(8, 1));
    EXPECT_FALSE(f.UnlockByte(7, 1));  // someone else's
    EXPECT_FALSE(f.WasCriticalError());
    EXPECT_TRUE(sleeper.Pauses.empty());  // no pause, one reopen check only

    // Waiting for it is the caller's affair.
    int calls = 0;
    EXPECT_FALSE(TryUsingTimeOut([&] { ++calls; return f.LockByte(7, 1); }, 5, 20));
    EXPECT_EQ(calls, 5);
    EXPECT_EQ(sleeper.Pauses, std::vector<uint32_t>(5, 20));
    EXPECT_EQ(holder.Finish(), 0);
    EXPECT_TRUE(TryUsingTimeOut([&] { return f.LockByte(7, 1); }, 5, 20));
    EXPECT_EQ(sleeper.Pauses.size(), 5u);
}

// In a child process: gives up the right to write the file (a root process
// becomes nobody), so that its opens of the file are read-only descriptors.
bool LoseWriteAccess(const std::string& path) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return false;
    return ::access(path.c_str(), W_OK) != 0 && ::access(path.c_str(), R_OK) == 0;
}

TEST_F(DatabaseFileTest, ByteLocksOnFileThatCannotBeWritten) {
    // Such a descriptor can only take shared locks; they must still be
    // exclusive, between processes and between two handles of one process.
    chmod(std::filesystem::path(path).parent_path().c_str(), 0755);
    chmod(path.c_str(), 0444);
    constexpr int kCannotDrop = 77;
    HoldingChild holder([&] {
        if (!LoseWriteAccess(path)) return kCannotDrop;
        static TVOZDatabaseFile g, h;
        g.OpenFile(wpath, amReadOnly, smShareDenyNone);
        h.OpenFile(wpath, amReadOnly, smShareDenyNone);
        int fails = 0;
        fails += g.LockByte(10, 1) ? 0 : 1;
        fails += h.LockByte(10, 1) ? 1 : 0;  // the other handle's byte
        fails += h.IsByteLocked(10) ? 0 : 1;
        fails += h.LockByte(9, 3) ? 1 : 0;
        fails += h.LockByte(12, 1) ? 0 : 1;
        fails += g.LockByte(12, 1) ? 1 : 0;
        fails += g.LockByte(10, 1) ? 1 : 0;  // its own byte
        return fails;
    });
    ASSERT_TRUE(holder.Ready());
    auto reader = [&](const std::function<int(TVOZDatabaseFile&)>& body) {
        return RunInChild([&] {
            if (!LoseWriteAccess(path)) return kCannotDrop;
            TVOZDatabaseFile g;
            g.OpenFile(wpath, amReadOnly, smShareDenyNone);
            return body(g);
        });
    };
    const int other = reader([](TVOZDatabaseFile& g) {
        int fails = 0;
        fails += g.LockByte(10, 1) ? 1 : 0;
        fails += g.LockByte(12, 1) ? 1 : 0;
        fails += g.IsByteLocked(12) ? 0 : 1;
        fails += g.LockByte(11, 1) ? 0 : 1;  // free, and taken
        return fails;
    });
    if (other == kCannotDrop) GTEST_SKIP() << "cannot take away write access here";
    EXPECT_EQ(other, 0);
    TVOZDatabaseFile writer;
    writer.OpenFile(wpath, amReadWrite, smShareDenyNone);
    EXPECT_FALSE(writer.LockByte(10, 1));
    EXPECT_TRUE(writer.IsByteLocked(12));
    EXPECT_EQ(holder.Finish(), 0);
    EXPECT_EQ(reader([](TVOZDatabaseFile& g) { return g.LockByte(10, 1) && g.LockByte(12, 1) ? 0 : 1; }), 0);
    EXPECT_TRUE(sleeper.Pauses.empty());
}

TEST(TryUsingTimeOut, StopsAtFirstSuccess) {
    rtl::RecordingSleeper sleeper;
    rtl::ScopedSleeper guard(sleeper);
    int calls = 0;
    EXPECT_TRUE(TryUsingTimeOut([&] { return ++calls == 3; }, 4500, 20));
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(sleeper.Pauses, (std::vector<uint32_t>{20, 20}));
    EXPECT_FALSE(TryUsingTimeOut([] { return true; }, 0, 20));
}

TEST_F(DatabaseFileTest, DesignTimeOpenIsCounted) {
    TVOZDatabaseFile f;
    f.OpenFile(wpath, amReadOnly, smShareDenyNone);
    f.CloseFile();
    f.CloseFileForDesignTime();  // nothing open by it: nothing happens
    EXPECT_FALSE(f.IsOpened());
    f.OpenFileForDesignTime();
    f.OpenFileForDesignTime();
    EXPECT_TRUE(f.IsOpened());
    EXPECT_EQ(f.AccessMode(), amReadOnly);
    f.CloseFileForDesignTime();
    EXPECT_TRUE(f.IsOpened());
    f.CloseFileForDesignTime();
    EXPECT_FALSE(f.IsOpened());
    EXPECT_EQ(f.DesignOpenCount, 0);
}

class FindSignatureTest : public DatabaseFileTest {
protected:
    // A file of the given size filled with a repeating pattern, with the
    // given byte strings written at their positions (and cut at the size).
    void Make(int64_t size, const std::vector<std::pair<int64_t, std::vector<uint8_t>>>& parts) {
        std::vector<uint8_t> bytes(static_cast<size_t>(size) + 100);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
        for (const auto& [at, b] : parts) std::memcpy(bytes.data() + at, b.data(), b.size());
        bytes.resize(static_cast<size_t>(size));
        WriteWholeFile(path, bytes);
    }
    bool Find(int64_t& offset) {
        TVOZDatabaseFile f;
        f.OpenFile(wpath, amReadOnly, smShareDenyNone);
        f.SetPosition(123);
        const bool found = f.FindSignature(offset);
        EXPECT_EQ(f.GetPosition(), 123);  // restored
        // The variant that hands back the header read at 0 finds the same,
        // and hands back exactly the file's first bytes, only from 0.
        int64_t again = offset;
        std::vector<uint8_t> head(dbheader::Size, 0xEE);
        bool headRead = true;
        EXPECT_EQ(f.FindSignature(again, head, headRead), found);
        EXPECT_EQ(again, offset);
        EXPECT_EQ(f.GetPosition(), 123);
        EXPECT_EQ(headRead, found && offset == 0);
        if (headRead) {
            std::vector<uint8_t> first(dbheader::Size);
            f.ReadBuffer(first.data(), dbheader::Size, 0, err::E10464);
            EXPECT_EQ(head, first);
        }
        return found;
    }
};

TEST_F(FindSignatureTest, FindsHeaderWherever) {
    struct Case {
        int64_t fileSize, at;
    };
    const Case cases[] = {
        {2000, 0},          {120000, 50000},  // in the sixth block, which starts at 49,920
        {30000, 9984 - 8},  // across the end of the first block
        {30000, 9984},      {30000, 9984 + 9984 - 16},
        {50076, 50000},     // the header ends the file
    };
    for (const auto& c : cases) {
        Make(c.fileSize, {{c.at, Header()}});
        int64_t offset = -7;
        EXPECT_TRUE(Find(offset)) << c.at;
        EXPECT_EQ(offset, c.at);
    }
}

TEST_F(FindSignatureTest, RejectsWhatIsNoHeader) {
    auto signatureOnly = [](int16_t size) {
        std::vector<uint8_t> h = Header(size);
        return std::vector<uint8_t>(h.begin(), h.begin() + 18);
    };
    struct Case {
        const char* what;
        int64_t fileSize;
        std::vector<std::pair<int64_t, std::vector<uint8_t>>> parts;
    };
    const Case cases[] = {
        {"no signature", 40000, {}},
        {"empty file", 0, {}},
        {"short file", 50, {}},
        {"wrong header size", 40000, {{30000, signatureOnly(75)}}},
        {"header cut off by the end of the file", 20060, {{20000, Header()}}},
        {"signature without header size", 30016, {{30000, signatureOnly(76)}}},
    };
    for (const auto& c : cases) {
        Make(c.fileSize, c.parts);
        int64_t offset = -7;
        EXPECT_FALSE(Find(offset)) << c.what;
        EXPECT_EQ(offset, -7) << c.what;
    }
    // The first valid candidate wins over an earlier invalid one.
    Make(40000, {{1000, signatureOnly(77)}, {12345, Header()}, {30000, Header()}});
    int64_t offset = 0;
    EXPECT_TRUE(Find(offset));
    EXPECT_EQ(offset, 12345);
}

}  // namespace
