// Internal files and the table list against sizes and names that would
// hurt: a plain size read from a file never decides an allocation beyond
// what the stored bytes can expand to, a rename never makes two tables of
// one name, and a chain cut at its start gives its tail back.
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "AllocationCap.h"
#include "FileBytes.h"
#include "TempDir.h"
#include "engine/foundation/VOZConst.h"
#include "engine/storage/VOZDiskEngineFiles.h"
#include "platform/rtl/Endian.h"
#include "platform/rtl/Sleep.h"
#include "tests/support/EngineErrors.h"

using namespace voz;
using voz_test::NativeErrorOf;
using voztest::AllocationWatch;
using voztest::ReadBytes;
using voztest::TempFolder;
using voztest::WriteBytes;

namespace {

using voztest::I32Bytes;
using voztest::kPageSize;
using voztest::PageAt;

// Text that compresses well, as a table definition does.
std::vector<uint8_t> Definition(int32_t size) {
    std::vector<uint8_t> v(static_cast<size_t>(size));
    for (int32_t i = 0; i < size; ++i) v[static_cast<size_t>(i)] = static_cast<uint8_t>("FieldName"[i % 9] + i / 300);
    return v;
}

class InternalFileFaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.Path("db.voz");
        wpath = dir.WidePath("db.voz");
        m = std::make_unique<TVOZDiskPageManager>();
        m->CreateAndOpenDatabase(wpath, {}, kPageSize, 8);
    }

    void Reopen() {
        m.reset();
        m = std::make_unique<TVOZDiskPageManager>();
        bool readOnly = false, repair = false, multiUser = false;
        m->OpenDatabase(wpath, {}, readOnly, repair, false, multiUser);
    }

    int32_t MakeFile(const std::vector<uint8_t>& content, TVOZCompressionAlgorithm algorithm) {
        TVOZInternalDBTransactedAccessFile f(m.get(), ptTableMetaDataFile);
        f.CreateFile(SYSTEM_SESSION_ID);
        f.WriteFile(SYSTEM_SESSION_ID, content.data(), static_cast<int32_t>(content.size()), algorithm, 6);
        m->ApplyChanges(SYSTEM_SESSION_ID);
        return f.StartPageNo();
    }

    TempFolder dir;
    std::string path;
    std::u16string wpath;
    std::unique_ptr<TVOZDiskPageManager> m;
    rtl::RecordingSleeper sleeper;
    rtl::ScopedSleeper sleeperGuard{sleeper};
};

// A table definition (compressed, read whole) whose stored plain size was
// changed. Too large for what its stored bytes can hold: refused before any
// buffer is sized by it. Otherwise wrong: the decompression does not give
// exactly that many bytes, which is damage as well.
TEST_F(InternalFileFaultsTest, StoredPlainSizeIsBoundedAndMustMatch) {
    const std::vector<uint8_t> content = Definition(5000);
    struct Case {
        int32_t plain;
        int32_t code;
    } const cases[] = {
        {0x7FFFFFFF, 20296}, {0x40000000, 20296}, {64 << 20, 20296}, {5001, 20189}, {4999, 20189}, {100, 20189},
    };
    for (TVOZCompressionAlgorithm algorithm : {acaZLIB, acaBZIP, acaPPM}) {
        SetUp();
        const int32_t start = MakeFile(content, algorithm);
        const int64_t plainAt = PageAt(start) + 40 + internalfile::PlainSize;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(algorithm) + " plain " + std::to_string(c.plain));
            WriteBytes(path, plainAt, I32Bytes(c.plain));
            Reopen();
            TVOZInternalDBTransactedAccessFile f(m.get(), ptTableMetaDataFile);
            f.OpenFile(start);
            std::vector<uint8_t> buffer(100);
            AllocationWatch watch;
            EXPECT_EQ(NativeErrorOf([&] { f.ReadFile(SYSTEM_SESSION_ID, buffer.data(), 100, true); }), c.code);
            if (AllocationWatch::Measurable()) {
                // Far below the claimed sizes; the PPM model alone takes
                // some 25 MB whatever the size.
                EXPECT_LT(watch.LargestRequest(), size_t(40) << 20);
            }
            // Read whole (a compressed content is inflated into the result
            // itself), the same damage gives the same error.
            EXPECT_EQ(NativeErrorOf([&] { f.ReadAll(SYSTEM_SESSION_ID, true); }), c.code);
        }
        // Put right, the file reads back whole.
        WriteBytes(path, plainAt, I32Bytes(5000));
        Reopen();
        TVOZInternalDBTransactedAccessFile f(m.get(), ptTableMetaDataFile);
        f.OpenFile(start);
        std::vector<uint8_t> back(5000);
        f.ReadFile(SYSTEM_SESSION_ID, back.data(), 5000, true);
        EXPECT_EQ(back, content);
        EXPECT_EQ(f.ReadAll(SYSTEM_SESSION_ID, true), content);
    }
}

TEST_F(InternalFileFaultsTest, RenameRefusesTheNameOfAnotherTable) {
    TVOZTableListFile list(m.get());
    const int32_t start = list.CreateFile();
    list.OpenFile(start);
    list.AddTable(1, "Events", 10, 11, 12);
    list.AddTable(2, "Notes", 20, 21, 22);
    const std::vector<TVOZTableListItem> before = list.TableList();

    for (const char* taken : {"Notes", "NOTES", "notes"}) {
        SCOPED_TRACE(taken);
        voz_test::ExpectError([&] { list.RenameTable("Events", taken); }, 20252,
                              std::string("Cannot rename table. Table '") + taken +
                                  "' already exists - Native error: 20252");
        ASSERT_EQ(list.TableList().size(), 2u);
        EXPECT_EQ(list.TableList()[0].Name(), "Events");
        EXPECT_EQ(list.TableList()[1].Name(), "Notes");
    }
    // A name cut to 255 characters is compared as it will be stored.
    list.AddTable(3, std::string(255, 'x'), 30, 31, 32);
    EXPECT_EQ(NativeErrorOf([&] { list.RenameTable("Events", std::string(300, 'X')); }), 20252);

    // Its own name in another letter case is no other table's.
    list.RenameTable("Events", "EVENTS");
    EXPECT_EQ(list.TableList()[0].Name(), "EVENTS");
    list.RenameTable("events", "events");
    EXPECT_EQ(list.TableList()[0].Name(), "events");
    EXPECT_EQ(list.TableList()[0].TableID, before[0].TableID);
}

TEST_F(InternalFileFaultsTest, InitFileHeaderGivesTheCutTailBack) {
    const int32_t start = MakeFile(Definition(10000), acaNone);
    std::vector<int32_t> chain{start};
    for (int i = 0; i < 2; ++i)
        chain.push_back(rtl::LoadI32(ReadBytes(path, PageAt(chain.back()) + diskpage::NextPageNo, 4).data()));
    ASSERT_NE(chain[2], -1);
    TVOZDatabaseFreeSpaceManager* fsm = m->FreeSpaceManager();
    for (int32_t p : chain) ASSERT_TRUE(fsm->GetPageUsageFromPFS(p));

    TVOZInternalDBTransactedAccessFile f(m.get(), ptTableMetaDataFile);
    f.OpenFile(start);
    f.InitFileHeader(SYSTEM_SESSION_ID);
    m->ApplyChanges(SYSTEM_SESSION_ID);
    EXPECT_TRUE(fsm->GetPageUsageFromPFS(start));
    EXPECT_FALSE(fsm->GetPageUsageFromPFS(chain[1]));
    EXPECT_FALSE(fsm->GetPageUsageFromPFS(chain[2]));
    // The cut start page reached the file with the tail's release.
    EXPECT_EQ(rtl::LoadI32(ReadBytes(path, PageAt(start) + diskpage::NextPageNo, 4).data()), -1);
    Reopen();
    TVOZInternalDBTransactedAccessFile back(m.get(), ptTableMetaDataFile);
    back.OpenFile(start);
    EXPECT_EQ(back.GetSize(SYSTEM_SESSION_ID), 0);
    // The released pages are handed out again.
    TVOZPageHandle p = m->AddPage(SYSTEM_SESSION_ID, ptTableRecord);
    EXPECT_EQ(p->PageNo(), chain[1]);
    p.Reset();
    m->CancelChanges(SYSTEM_SESSION_ID);
}

// A repair cuts damaged chains: a tail that leads outside the file, into a
// loop or onto a page of another kind is followed only as far as it is
// sound, and nothing of another file is released.
TEST_F(InternalFileFaultsTest, InitFileHeaderReleasesOnlyTheSoundPartOfADamagedTail) {
    const int32_t start = MakeFile(Definition(10000), acaNone);
    const int32_t second = rtl::LoadI32(ReadBytes(path, PageAt(start) + diskpage::NextPageNo, 4).data());
    const int32_t third = rtl::LoadI32(ReadBytes(path, PageAt(second) + diskpage::NextPageNo, 4).data());
    const int32_t foreign = MakeFile(Definition(100), acaNone);
    TVOZTableListFile list(m.get());
    const int32_t listStart = list.CreateFile();
    m->ApplyChanges(SYSTEM_SESSION_ID);
    struct Case {
        const char* what;
        int32_t link;  // of the second page
    } const cases[] = {
        {"a link past the file", 100000},
        {"a loop back to the start", start},
        {"a link to a map page", 1},
        {"a link below -1", -5},
        {"a link to a page of another type", listStart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        const int32_t s = MakeFile(Definition(10000), acaNone);
        ASSERT_EQ(s, start);
        const int32_t f2 = MakeFile(Definition(100), acaNone);
        ASSERT_EQ(f2, foreign);
        TVOZTableListFile l(m.get());
        ASSERT_EQ(l.CreateFile(), listStart);
        m->ApplyChanges(SYSTEM_SESSION_ID);
        m.reset();
        WriteBytes(path, PageAt(second) + diskpage::NextPageNo, I32Bytes(c.link));
        Reopen();
        TVOZInternalDBTransactedAccessFile f(m.get(), ptTableMetaDataFile);
        f.OpenFile(start);
        EXPECT_EQ(NativeErrorOf([&] { f.InitFileHeader(SYSTEM_SESSION_ID); }), 0);
        m->ApplyChanges(SYSTEM_SESSION_ID);
        TVOZDatabaseFreeSpaceManager* fsm = m->FreeSpaceManager();
        EXPECT_FALSE(fsm->GetPageUsageFromPFS(second));
        EXPECT_TRUE(fsm->GetPageUsageFromPFS(third)) << "not reached through the damaged link";
        EXPECT_TRUE(fsm->GetPageUsageFromPFS(foreign));
        EXPECT_TRUE(fsm->GetPageUsageFromPFS(listStart));
        EXPECT_EQ(m->LockDBHeaderCount(), 0);
    }
}

}  // namespace
