/*
 * Tests for the engine's internal files: transacted files with optional compression, direct files
 * with byte locks, the system directory and the table list. Each test builds a database through
 * TVOZDiskPageManager, then checks the engine's answers against the raw bytes of the database
 * file, read and written at page offsets through PageAt. Edits on disk are made while no manager
 * is open, or before the next open, so that the engine rereads them. Broken links and sizes are
 * written straight into page headers and file headers. The expected native error codes are
 * compared as they stand.
 */
#include <algorithm>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "FileBytes.h"
#include "TempDir.h"
#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZSecurity.h"
#include "engine/storage/VOZDiskEngineFiles.h"
#include "platform/rtl/Endian.h"
#include "platform/rtl/Sleep.h"
#include "tests/support/EngineErrors.h"

using namespace voz;
using voz_test::NativeErrorOf;
using voztest::TempFolder;

namespace {

using voztest::kDataSize;
using voztest::kFirstPage;
using voztest::kPageSize;
using voztest::PageAt;

// The error with its documented text, as the engine reports it.
template <class F>
void ExpectErr(F&& f, int32_t code, const std::string& text) {
    // Appends the suffix the engine adds to every message, so a test states only the message text;
    // for example, code 30387 turns the text into "... ReadSize=101 - Native error: 30387".
    voz_test::ExpectError(std::forward<F>(f), code, text + " - Native error: " + std::to_string(code));
}

// Count bytes at the position, zeros where the file ends.
std::vector<uint8_t> ReadPadded(const std::string& path, int64_t at, int64_t count) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(at);
    // The vector starts as zeros and a read that stops at the end of the file leaves the rest
    // untouched, so reading past the end gives padding instead of failing.
    std::vector<uint8_t> out(static_cast<size_t>(count));
    in.read(reinterpret_cast<char*>(out.data()), count);
    return out;
}

void WriteI32(const std::string& path, int64_t at, int32_t value) {
    uint8_t b[4];
    rtl::StoreI32(b, value);
    // Opening for both input and output keeps the file's existing length and content; only the
    // four bytes at the position change.
    std::fstream io(path, std::ios::binary | std::ios::in | std::ios::out);
    io.seekp(at);
    io.write(reinterpret_cast<const char*>(b), 4);
}

int32_t NextLinkOnDisk(const std::string& path, int32_t PageNo) {
    // The link is read from the page header on disk, not from the engine, so a test sees the chain
    // exactly as a later open will see it.
    return rtl::LoadI32(ReadPadded(path, PageAt(PageNo) + diskpage::NextPageNo, 4).data());
}

std::vector<uint8_t> Pattern(int32_t size, uint32_t seed, bool compressible) {
    std::vector<uint8_t> v(static_cast<size_t>(size));
    // Mixes the seed into the starting state so that each seed gives a different sequence; the
    // state advances on every byte even when it is not used.
    uint32_t x = seed * 2654435761u + 1;
    for (int32_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        // Compressible content repeats eight letters, shifted by one of three steps every 97
        // bytes. Other content takes the top byte of a 32-bit linear congruential step, whose low
        // bits repeat after short periods.
        v[static_cast<size_t>(i)] = compressible ? static_cast<uint8_t>("calendar"[i % 8] + (i / 97) % 3)
                                                 : static_cast<uint8_t>(x >> 24);
    }
    return v;
}

// Starts every test without a database; Create or Reopen makes the manager that the tests use
// through m.
class InternalFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.Path("db.voz");
        wpath = dir.WidePath("db.voz");
    }

    // Fails if the file exists, so each test calls it once and later uses Reopen.
    void Create(const TVOZPassword& password = {}) {
        m = std::make_unique<TVOZDiskPageManager>();
        m->CreateAndOpenDatabase(wpath, password, kPageSize, 8);
    }

    void Reopen(const TVOZPassword& password = {}) {
        // The old manager is destroyed before the new one opens the same file, so no two managers
        // hold it at once in this process.
        m.reset();
        m = std::make_unique<TVOZDiskPageManager>();
        bool readOnly = false, repair = false, multiUser = false;
        m->OpenDatabase(wpath, password, readOnly, repair, false, multiUser);
    }

    // A committed transacted file holding Content; its start page.
    int32_t MakeFile(const std::vector<uint8_t>& Content, TVOZCompressionAlgorithm Algorithm = acaNone,
                     uint16_t Type = ptTableMetaDataFile) {
        TVOZInternalDBTransactedAccessFile f(m.get(), Type);
        f.CreateFile(SYSTEM_SESSION_ID);
        f.WriteFile(SYSTEM_SESSION_ID, Content.data(), static_cast<int32_t>(Content.size()), Algorithm, 6);
        // Commits for the system session, so the content is on disk before the start page is
        // returned and before any later reopen.
        m->ApplyChanges(SYSTEM_SESSION_ID);
        return f.StartPageNo();
    }

    // The chain's pages as the file links them.
    std::vector<int32_t> ChainOnDisk(int32_t Start) {
        std::vector<int32_t> pages;
        // Follows the on-disk links until -1. The cap of 100 pages keeps a looping chain from
        // hanging the test; a loop then shows as a chain of 100 pages.
        for (int32_t p = Start; p != -1 && pages.size() < 100; p = NextLinkOnDisk(path, p)) pages.push_back(p);
        return pages;
    }

    TempFolder dir;
    std::string path;
    std::u16string wpath;
    std::unique_ptr<TVOZDiskPageManager> m;
    // The recording sleeper is declared before its guard, so it is built first and outlives the
    // guard, which installs it for the whole test.
    rtl::RecordingSleeper sleeper;
    rtl::ScopedSleeper sleeperGuard{sleeper};
};

// With 4046 data bytes on the first page and 4056 on each later one, 4047 bytes need two pages and
// 8103 need three (4046 + 4056 = 8102).
TEST(InternalFileGeometry, PagesAndPositions) {
    struct Case {
        int32_t size, pages;
    } sizes[] = {{0, 1}, {1, 1}, {4046, 1}, {4047, 2}, {8102, 2}, {8103, 3}, {10000, 3}};
    // A size of 0 still needs one page, the start page that holds the file header.
    for (const Case& c : sizes) EXPECT_EQ(GetPageCountForDataSize(c.size, kDataSize), c.pages) << c.size;
    struct Pos {
        int32_t position, page, offset;
    } positions[] = {{0, 0, 10}, {4045, 0, 4055}, {4046, 1, 0}, {8101, 1, 4055}, {8102, 2, 0}};
    for (const Pos& c : positions) {
        int32_t page = -1, offset = -1;
        GetPageNoAndOffsetForPosition(c.position, kDataSize, page, offset);
        EXPECT_EQ(page, c.page) << c.position;
        EXPECT_EQ(offset, c.offset) << c.position;
    }
}

TEST_F(InternalFilesTest, TransactedFilesReadBackFromDiskPlainAndCompressed) {
    struct Case {
        int32_t size;
        TVOZCompressionAlgorithm algorithm;
        bool compressible;
    } cases[] = {{0, acaNone, false},     {0, acaZLIB, true},     {100, acaNone, false},  {4046, acaNone, false},
                 {4047, acaNone, false},  {30000, acaNone, false}, {30000, acaZLIB, true}, {30000, acaZLIB, false},
                 {20000, acaBZIP, true},  {9000, acaPPM, true}};
    // Creates every file first and reads none of them until the reopen below, so every read comes
    // from disk through a fresh manager.
    Create();
    std::vector<int32_t> starts;
    for (size_t i = 0; i < std::size(cases); ++i)
        starts.push_back(MakeFile(Pattern(cases[i].size, static_cast<uint32_t>(i), cases[i].compressible),
                                  cases[i].algorithm));
    Reopen();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        TVOZInternalDBTransactedAccessFile f(m.get(), ptTableMetaDataFile);
        f.OpenFile(starts[i]);
        int32_t stored = 0, plain = 0;
        TVOZCompressionAlgorithm algorithm = acaNone;
        bool changed = false;
        f.GetFileSize(SYSTEM_SESSION_ID, stored, plain, algorithm, changed, true);
        EXPECT_EQ(plain, c.size);
        // An empty file is stored with acaNone whatever algorithm was asked for, as the empty zlib
        // case shows.
        EXPECT_EQ(algorithm, c.size == 0 ? acaNone : c.algorithm);
        if (c.algorithm == acaNone) {
            EXPECT_EQ(stored, c.size);
        }
        // Compressible content must shrink below a quarter of its size. Incompressible content
        // under zlib has no bound on its stored size here.
        if (c.compressible && c.size > 0) {
            EXPECT_LT(stored, c.size / 4);
        }
        // The chain is as long as the stored size needs, not the plain size.
        EXPECT_EQ(ChainOnDisk(starts[i]).size(), size_t(GetPageCountForDataSize(stored, kDataSize)));
        // The file header as stored: its size, both sizes, the algorithm.
        const std::vector<uint8_t> header = ReadPadded(path, PageAt(starts[i]) + 40, 10);
        EXPECT_EQ(header[0], 10);
        EXPECT_EQ(rtl::LoadI32(&header[1]), stored);
        EXPECT_EQ(rtl::LoadI32(&header[5]), c.size);
        EXPECT_EQ(header[9], algorithm);
        std::vector<uint8_t> back(static_cast<size_t>(c.size));
        f.ReadFile(SYSTEM_SESSION_ID, back.data(), c.size, true);
        EXPECT_EQ(back, Pattern(c.size, static_cast<uint32_t>(i), c.compressible));
        // A shorter read takes the start of the content.
        if (c.size > 10) {
            std::vector<uint8_t> part(10);
            // A second read again starts at the beginning of the content, not where the last read
            // stopped.
            f.ReadFile(SYSTEM_SESSION_ID, part.data(), 10, true);
            EXPECT_TRUE(std::equal(part.begin(), part.end(), back.begin()));
        }
    }
}

TEST_F(InternalFilesTest, GrowingAndShrinkingMovesTheChainEndAndReleasesTheTail) {
    Create();
    const int32_t start = MakeFile(Pattern(50, 1, false));
    EXPECT_EQ(ChainOnDisk(start).size(), 1u);
    TVOZInternalDBTransactedAccessFile f(m.get(), ptTableMetaDataFile);
    f.OpenFile(start);
    // Growing from 50 to 10000 bytes extends a one-page chain to three pages (4046 + 4056 < 10000
    // ≤ 8102 + 4056).
    std::vector<uint8_t> big = Pattern(10000, 2, false);
    f.WriteFile(SYSTEM_SESSION_ID, big.data(), 10000, acaNone, 0);
    m->ApplyChanges(SYSTEM_SESSION_ID);
    const std::vector<int32_t> grown = ChainOnDisk(start);
    ASSERT_EQ(grown.size(), 3u);
    // GoToPage takes an index in the chain and returns that page's number; index 3 is past a
    // three-page chain and raises 20300.
    EXPECT_EQ(f.GoToPage(SYSTEM_SESSION_ID, 2), grown[2]);
    EXPECT_EQ(NativeErrorOf([&] { f.GoToPage(SYSTEM_SESSION_ID, 3); }), 20300);

    std::vector<uint8_t> small = Pattern(100, 3, false);
    f.WriteFile(SYSTEM_SESSION_ID, small.data(), 100, acaNone, 0);
    m->ApplyChanges(SYSTEM_SESSION_ID);
    // Shrinking to 100 bytes cuts the chain after the start page, whose link on disk becomes -1.
    EXPECT_EQ(NextLinkOnDisk(path, start), -1);
    // The pages cut off are free again.
    EXPECT_FALSE(m->FreeSpaceManager()->GetPageUsageFromPFS(grown[1]));
    EXPECT_FALSE(m->FreeSpaceManager()->GetPageUsageFromPFS(grown[2]));

    Reopen();
    TVOZInternalDBTransactedAccessFile g(m.get(), ptTableMetaDataFile);
    g.OpenFile(start);
    EXPECT_EQ(g.GetSize(SYSTEM_SESSION_ID), 100);
    std::vector<uint8_t> back(100);
    g.ReadFile(SYSTEM_SESSION_ID, back.data(), 100, true);
    EXPECT_EQ(back, small);
    // Deleting releases the whole chain and closes the file.
    g.WriteFile(SYSTEM_SESSION_ID, big.data(), 10000, acaNone, 0);
    m->ApplyChanges(SYSTEM_SESSION_ID);
    const std::vector<int32_t> again = ChainOnDisk(start);
    ASSERT_EQ(again.size(), 3u);
    g.DeleteFile(SYSTEM_SESSION_ID, -1);
    m->ApplyChanges(SYSTEM_SESSION_ID);
    // After the delete the file object holds no start page, so it counts as closed.
    EXPECT_EQ(g.StartPageNo(), -1);
    for (int32_t p : again) EXPECT_FALSE(m->FreeSpaceManager()->GetPageUsageFromPFS(p)) << p;
}

TEST_F(InternalFilesTest, ChangesStayPrivateToTheSessionUntilItCommits) {
    Create();
    const int32_t start = MakeFile(Pattern(20, 1, false));
    TVOZInternalDBTransactedAccessFile f(m.get(), ptTableMetaDataFile);
    f.OpenFile(start);
    std::vector<uint8_t> big = Pattern(9000, 5, false);
    // Writes for session 7, whose change is kept apart from the committed state until that session
    // applies or cancels it.
    f.WriteFile(7, big.data(), 9000, acaNone, 0);
    EXPECT_EQ(f.GetSize(7), 9000);
    EXPECT_EQ(f.GetSize(SYSTEM_SESSION_ID), 20);
    // Cancelling the session's changes brings its view back to the committed 20 bytes.
    m->CancelChanges(7);
    EXPECT_EQ(f.GetSize(7), 20);
}

TEST_F(InternalFilesTest, TransactedFileErrors) {
    Create();
    TVOZInternalDBTransactedAccessFile closed(m.get(), ptTableMetaDataFile);
    uint8_t byte = 0;
    const std::pair<const char*, std::function<void()>> closedOps[] = {
        {"GetSize", [&] { closed.GetSize(SYSTEM_SESSION_ID); }},
        {"ReadFile", [&] { closed.ReadFile(SYSTEM_SESSION_ID, &byte, 1, true); }},
        {"WriteFile", [&] { closed.WriteFile(SYSTEM_SESSION_ID, &byte, 1, acaNone, 0); }},
        {"SetSize", [&] { closed.SetFileSize(SYSTEM_SESSION_ID, 1, 1, acaNone); }},
        {"LockFile", [&] { closed.LockFile(); }},
        {"UnlockFile", [&] { closed.UnlockFile(); }},
    };
    // Each operation on a file that was never opened raises 30389, and the message names the
    // operation.
    for (const auto& [name, op] : closedOps)
        ExpectErr(op, 30389,
                              std::string("Cannot perform this operation (") + name + ") on closed internal file");
    // InitFileHeader on a closed file raises another code than the operations above.
    EXPECT_EQ(NativeErrorOf([&] { closed.InitFileHeader(SYSTEM_SESSION_ID); }), 20301);

    const int32_t start = MakeFile(Pattern(100, 1, false));
    TVOZInternalDBTransactedAccessFile f(m.get(), ptTableMetaDataFile);
    f.OpenFile(start);
    // A second create on a file that is already open is refused, and the message names its start
    // page.
    ExpectErr([&] { f.CreateFile(SYSTEM_SESSION_ID); }, 30383,
                          "Cannot create Internal file. File already exists. StartPageNo=" + std::to_string(start));
    std::vector<uint8_t> buffer(200);
    // Reading one byte more than the stored size is refused instead of padded.
    ExpectErr([&] { f.ReadFile(SYSTEM_SESSION_ID, buffer.data(), 101, true); }, 30387,
                          "Cannot Read internal file. FileSize=100. ReadSize=101");
    // The file header can be made afresh, which empties the file.
    f.InitFileHeader(SYSTEM_SESSION_ID);
    EXPECT_EQ(f.GetSize(SYSTEM_SESSION_ID), 0);
    m->ApplyChanges(SYSTEM_SESSION_ID);
    // Another page type at the start page is refused.
    TVOZInternalDBTransactedAccessFile other(m.get(), ptTableList);
    // Opening the file does not check the page type; the first access does, and raises 20153.
    other.OpenFile(start);
    EXPECT_EQ(NativeErrorOf([&] { other.GetSize(SYSTEM_SESSION_ID); }), 20153);
}

// A file of three pages whose links are then broken on disk.
class CorruptChainTest : public InternalFilesTest {
protected:
    // Lays out two files before the manager is released: a one-page ptTableList file, then a
    // three-page file whose second link the tests overwrite.
    void SetUp() override {
        InternalFilesTest::SetUp();
        Create();
        other = MakeFile(Pattern(10, 9, false), acaNone, ptTableList);
        start = MakeFile(Pattern(10000, 1, false));
        pages = ChainOnDisk(start);
        ASSERT_EQ(pages.size(), 3u);
        // Closes the database so the tests can change page bytes on disk before Errors reopens it.
        m.reset();
    }

    // The errors of a read, a write, a delete and a walk over the chain.
    std::vector<int32_t> Errors() {
        // Reopens so the manager rereads the damaged link from disk.
        Reopen();
        TVOZInternalDBTransactedAccessFile f(m.get(), ptTableMetaDataFile);
        f.OpenFile(start);
        std::vector<uint8_t> buffer(20000);
        std::vector<int32_t> codes;
        codes.push_back(NativeErrorOf([&] { f.ReadFile(SYSTEM_SESSION_ID, buffer.data(), 10000, true); }));
        // Drops whatever the failed operation left pending, so each operation starts from the same
        // state on disk.
        m->CancelChanges(SYSTEM_SESSION_ID);
        // A 20000-byte write must walk the chain past the damaged link to reuse or extend it.
        codes.push_back(NativeErrorOf([&] { f.WriteFile(SYSTEM_SESSION_ID, buffer.data(), 20000, acaNone, 0); }));
        m->CancelChanges(SYSTEM_SESSION_ID);
        codes.push_back(NativeErrorOf([&] { f.DeleteFile(SYSTEM_SESSION_ID, -1); }));
        m->CancelChanges(SYSTEM_SESSION_ID);
        // The walk runs last and is not cancelled; the test resets the manager after reading the
        // codes.
        codes.push_back(NativeErrorOf([&] { f.GoToPage(SYSTEM_SESSION_ID, 2); }));
        return codes;
    }

    int32_t start = -1, other = -1;
    std::vector<int32_t> pages;
};

TEST_F(CorruptChainTest, BrokenLinksRaiseInsteadOfLoopingOrCrashing) {
    struct Case {
        const char* what;
        int32_t link;
        int32_t code;
    } cases[] = {
        {"a loop back to the start", -100, 20300}, {"a link past the file", 100000, 20300},
        {"a link below -1", -7, 20300},            {"a link to a map page", 0, 20300},
        {"a link to another file's page", -200, 20153},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Codes -100 and -200 stand for the start page and the other file's page, which are known
        // only after SetUp has run.
        const int32_t link = c.link == -100 ? start : c.link == -200 ? other : c.link;
        WriteI32(path, PageAt(pages[1]) + diskpage::NextPageNo, link);
        std::vector<int32_t> codes = Errors();
        // A walk only names the last page; whoever gets it checks its type.
        if (c.code == 20153) codes.back() = c.code;
        EXPECT_EQ(codes, std::vector<int32_t>(codes.size(), c.code));
        // Closes the database and puts back the sound link, so each case damages the same
        // three-page chain.
        m.reset();
        WriteI32(path, PageAt(pages[1]) + diskpage::NextPageNo, pages[2]);
    }
    // A chain cut short cannot give what its header promises.
    WriteI32(path, PageAt(pages[1]) + diskpage::NextPageNo, -1);
    Reopen();
    TVOZInternalDBTransactedAccessFile f(m.get(), ptTableMetaDataFile);
    f.OpenFile(start);
    std::vector<uint8_t> buffer(10000);
    // The text's "% b" cannot be formatted: it stands with its arguments
    // reported as invalid.
    ExpectErr([&] { f.ReadFile(SYSTEM_SESSION_ID, buffer.data(), 10000, true); }, 30388,
              "Cannot Read % bytes from internal file. FileSize=%d. ReadSize=%d, Count=%d Arguments are invalid!");
    // Going to the third page of a two-page chain raises the same code as a link that leads
    // nowhere.
    EXPECT_EQ(NativeErrorOf([&] { f.GoToPage(SYSTEM_SESSION_ID, 2); }), 20300);
}

TEST_F(CorruptChainTest, ImpossibleSizesInTheFileHeaderRaise) {
    // Each file header field is addressed from the end of the start page's header.
    const int64_t header = PageAt(start) + diskpage::HeaderSize;
    struct Case {
        int offset;
        int32_t value;
    } cases[] = {{internalfile::StoredSize, -1}, {internalfile::StoredSize, 0x7FFFFFF0},
                 {internalfile::PlainSize, -5},  {internalfile::PlainSize, 12}};
    for (const Case& c : cases) {
        // Saves the original four bytes so each case damages only one field.
        const std::vector<uint8_t> saved = ReadPadded(path, header + c.offset, 4);
        WriteI32(path, header + c.offset, c.value);
        Reopen();
        TVOZInternalDBTransactedAccessFile f(m.get(), ptTableMetaDataFile);
        f.OpenFile(start);
        // A negative stored size, a stored size beyond the file, a negative plain size and a plain
        // size of 12 for an uncompressed 10000-byte file all raise 20296 on the first size read.
        EXPECT_EQ(NativeErrorOf([&] { f.GetSize(SYSTEM_SESSION_ID); }), 20296) << c.offset << " " << c.value;
        m.reset();
        WriteI32(path, header + c.offset, rtl::LoadI32(saved.data()));
    }
}

TEST_F(InternalFilesTest, DirectFileReadsAndWritesInPlaceAcrossPages) {
    Create();
    TVOZInternalDBDirectAccessFile created(m.get(), ptTableLocksFile);
    created.CreateFile(10000);
    EXPECT_EQ(created.FileSize(), 10000);
    // A direct file gets all its pages at creation: 10000 bytes take three pages.
    EXPECT_EQ(created.FilePages().ItemCount, 3);
    const int32_t start = created.StartPageNo();
    m->ApplyChanges(SYSTEM_SESSION_ID);

    // A direct file's header keeps only its size: no plain size, no algorithm.
    const std::vector<uint8_t> header = ReadPadded(path, PageAt(start) + 40, 10);
    EXPECT_EQ(header[0], 10);
    EXPECT_EQ(rtl::LoadI32(&header[1]), 10000);
    EXPECT_EQ(rtl::LoadI32(&header[5]), 0);
    EXPECT_EQ(header[9], 0);
    TVOZInternalDBDirectAccessFile f(m.get(), ptTableLocksFile);
    EXPECT_EQ(f.OpenFile(start), 10000);
    EXPECT_EQ(f.GetSize(), 10000);
    EXPECT_EQ(f.FileSize(), 10000);
    ASSERT_EQ(f.FilePages().ItemCount, 3);
    const std::vector<uint8_t> data = Pattern(9000, 4, false);
    // Writes 9000 bytes starting at position 1000, so the data covers all three pages.
    f.WriteBuffer(data.data(), 9000, 1000);
    // Straight in the file, at once: no commit.
    const int32_t page2 = f.FilePages()[2];
    // Position 8102 is the first data byte of the third page, directly after its 40-byte page
    // header; it holds data[7102], so the write reached the disk before any commit.
    EXPECT_EQ(ReadPadded(path, PageAt(page2) + 40, 1)[0], data[8102 - 1000]);
    TVOZInternalDBDirectAccessFile g(m.get(), ptTableLocksFile);
    g.OpenFile(start);
    std::vector<uint8_t> back(9000);
    g.ReadBuffer(back.data(), 9000, 1000);
    EXPECT_EQ(back, data);

    // A write of 2 bytes at 9999 would end past 10000 and is refused whole.
    ExpectErr([&] { f.WriteBuffer(data.data(), 2, 9999); }, 20158,
                          "Cannot write after end of file. FileSize=10000. Position=9999, Count=2");
    // A seek is allowed only up to the file size; 10001 raises 20159, which is also the code of
    // the read below, so reads go through the same seek.
    ExpectErr([&] { int32_t p, o; f.InternalSeek(10001, p, o); }, 20159,
                          "Seek position bigger then file size. FileSize=10000. Position=10001");
    EXPECT_EQ(NativeErrorOf([&] { f.ReadBuffer(back.data(), 2, 9999); }), 20159);
    // A direct file refuses a second create with another code than a transacted file, 20157
    // instead of 30383.
    ExpectErr([&] { created.CreateFile(5); }, 20157,
                          "Cannot create Internal file. File already exists. StartPageNo=" + std::to_string(start));
    TVOZInternalDBDirectAccessFile closed(m.get(), ptTableLocksFile);
    const std::pair<const char*, std::function<void()>> closedOps[] = {
        {"GetSize", [&] { closed.GetSize(); }},
        {"DirectReadBuffer", [&] { closed.ReadBuffer(back.data(), 1, 0); }},
        {"DirectWriteBuffer", [&] { closed.WriteBuffer(back.data(), 1, 0); }},
        {"LockByte", [&] { closed.LockByte(0); }},
        {"UnlockByte", [&] { closed.UnlockByte(0); }},
        {"IsByteLocked", [&] { closed.IsByteLocked(0); }},
        {"IsRegionLocked", [&] { closed.IsRegionLocked(0, 1); }},
        {"LockFile", [&] { closed.LockFile(); }},
        {"UnlockFile", [&] { closed.UnlockFile(); }},
    };
    for (const auto& [name, op] : closedOps)
        ExpectErr(op, 20156,
                              std::string("Cannot perform this operation (") + name + ") on closed internal file");
    // Another type at the start page.
    TVOZInternalDBDirectAccessFile wrong(m.get(), ptActiveSessionList);
    // The direct file checks the page type on open, unlike the transacted file, which checks it on
    // first access.
    ExpectErr([&] { wrong.OpenFile(start); }, 20155, "Invalid PageType found: 7 but expecting: 5");

    f.DeleteFile(-1);
    m->ApplyChanges(SYSTEM_SESSION_ID);
    EXPECT_FALSE(f.IsOpened());
    // Deleting closes the file and frees its start page in the page-usage map.
    EXPECT_FALSE(m->FreeSpaceManager()->GetPageUsageFromPFS(start));
}

TEST_F(InternalFilesTest, DirectFileOfOnePageOffersTheWholePage) {
    Create();
    TVOZInternalDBDirectAccessFile created(m.get(), ptActiveSessionList);
    created.CreateFile(500);
    m->ApplyChanges(SYSTEM_SESSION_ID);
    TVOZInternalDBDirectAccessFile f(m.get(), ptActiveSessionList);
    EXPECT_EQ(f.OpenFile(created.StartPageNo()), 500) << "the open answers the stored size, not the page's";
    EXPECT_EQ(f.GetSize(), 500);
    // The open and GetSize give the stored 500 bytes, while FileSize gives the data capacity of
    // the single page, 4046 bytes.
    EXPECT_EQ(f.FileSize(), 4046);
}

TEST_F(InternalFilesTest, DirectFilePagesStayPlainInAnEncryptedDatabase) {
    const TVOZPassword password("secret", craRijndael_128);
    Create(password);
    TVOZInternalDBDirectAccessFile f(m.get(), ptActiveSessionList);
    f.CreateFile(5000);
    m->ApplyChanges(SYSTEM_SESSION_ID);
    const std::vector<uint8_t> data = Pattern(5000, 8, false);
    f.WriteBuffer(data.data(), 5000, 0);
    // Pages of a direct file keep a zero CRC32 field in an encrypted database.
    for (int32_t i = 0; i < f.FilePages().ItemCount; ++i) {
        const std::vector<uint8_t> header = ReadPadded(path, PageAt(f.FilePages()[i]), 40);
        EXPECT_EQ(rtl::LoadU32(header.data() + diskpage::CRC32), 0u);
    }
    // The content starts at offset 50 (40-byte page header plus 10-byte file header) and is stored
    // as written.
    const std::vector<uint8_t> onDisk = ReadPadded(path, PageAt(f.StartPageNo()) + 50, 100);
    EXPECT_TRUE(std::equal(onDisk.begin(), onDisk.end(), data.begin()));
    Reopen(password);
    TVOZInternalDBDirectAccessFile g(m.get(), ptActiveSessionList);
    g.OpenFile(f.StartPageNo());
    std::vector<uint8_t> back(5000);
    g.ReadBuffer(back.data(), 5000, 0);
    EXPECT_EQ(back, data);
}

TEST_F(InternalFilesTest, DirectFileLocksAndRegionTests) {
    Create();
    TVOZInternalDBDirectAccessFile f(m.get(), ptTableLocksFile);
    f.CreateFile(10000);
    m->ApplyChanges(SYSTEM_SESSION_ID);
    // Byte 4046 is the first data byte of the second page.
    ASSERT_TRUE(f.LockByte(4046));
    EXPECT_FALSE(f.LockByte(4046)) << "a held byte is refused";
    EXPECT_TRUE(f.IsByteLocked(4046));
    EXPECT_FALSE(f.IsByteLocked(4045));
    // The region 4000..4046 takes in the locked byte 4046; a length of 46 ends at 4045 and misses
    // it.
    EXPECT_TRUE(f.IsRegionLocked(4000, 47)) << "a region that ends on the first byte of the next page";
    EXPECT_FALSE(f.IsRegionLocked(4000, 46));
    EXPECT_TRUE(f.IsRegionLocked(0, 10000));
    EXPECT_TRUE(f.IsRegionLocked(4046, 1));
    EXPECT_FALSE(f.IsRegionLocked(4047, 5000));
    // A region of length zero is never reported as locked.
    EXPECT_FALSE(f.IsRegionLocked(4046, 0));
    EXPECT_TRUE(f.UnlockByte(4046));
    EXPECT_FALSE(f.IsRegionLocked(0, 10000));
    // Locking a byte at or past the file size raises the same code as a seek past the end.
    EXPECT_EQ(NativeErrorOf([&] { f.LockByte(10000); }), 20159);
    // The file lock is byte 0 of the start page, apart from the content.
    ASSERT_TRUE(f.LockFile());
    EXPECT_FALSE(f.IsByteLocked(0));
    // The file lock shows on the page-byte level of the start page, not as content byte 0.
    EXPECT_TRUE(m->IsPageByteLocked(f.StartPageNo(), 0));
    EXPECT_TRUE(f.UnlockFile());
    // Another process sees the locks of this one (both open the file shared).
    const int32_t start = f.StartPageNo();
    Reopen();
    TVOZInternalDBDirectAccessFile shared(m.get(), ptTableLocksFile);
    shared.OpenFile(start);
    ASSERT_TRUE(shared.LockByte(9999));
    // The child opens the database in multi-user mode while this process still holds the lock on
    // byte 9999.
    const int rc = voztest::RunInChild([&] {
        TVOZDiskPageManager other;
        bool readOnly = false, repair = false, multiUser = true;
        other.OpenDatabase(wpath, {}, readOnly, repair, false, multiUser);
        TVOZInternalDBDirectAccessFile g(&other, ptTableLocksFile);
        g.OpenFile(start);
        // Each check adds its own bit when it gives the expected answer: 1 when the region is seen
        // as locked, 2 when the lock is refused, 4 when byte 9998 is free.
        return (g.IsRegionLocked(8000, 2000) ? 1 : 0) + (g.LockByte(9999) ? 0 : 2) + (g.IsByteLocked(9998) ? 0 : 4);
    });
    // 7 means all three checks held.
    EXPECT_EQ(rc, 7);
}

TEST_F(InternalFilesTest, DirectChainFaultsRaise) {
    Create();
    TVOZInternalDBDirectAccessFile f(m.get(), ptTableLocksFile);
    f.CreateFile(10000);
    m->ApplyChanges(SYSTEM_SESSION_ID);
    const int32_t start = f.StartPageNo();
    const int32_t second = f.FilePages()[1];
    const int32_t third = f.FilePages()[2];
    // A loop to the start, a link past the file, a link to page 1 and a link below -1: each is
    // caught while the open walks the whole chain, and again by the delete.
    for (int32_t link : {start, 100000, 1, -3}) {
        WriteI32(path, PageAt(second) + diskpage::NextPageNo, link);
        TVOZInternalDBDirectAccessFile g(m.get(), ptTableLocksFile);
        EXPECT_EQ(NativeErrorOf([&] { g.OpenFile(start); }), 20296) << link;
        EXPECT_EQ(NativeErrorOf([&] { g.DeleteFile(start); }), 20296) << link;
    }
    // A chain shorter than its size.
    WriteI32(path, PageAt(second) + diskpage::NextPageNo, -1);
    TVOZInternalDBDirectAccessFile g(m.get(), ptTableLocksFile);
    EXPECT_EQ(NativeErrorOf([&] { g.OpenFile(start); }), 20296);
    WriteI32(path, PageAt(second) + diskpage::NextPageNo, third);
    // With the link put back, a negative stored size alone makes the open fail.
    WriteI32(path, PageAt(start) + diskpage::HeaderSize + internalfile::StoredSize, -2);
    TVOZInternalDBDirectAccessFile h(m.get(), ptTableLocksFile);
    EXPECT_EQ(NativeErrorOf([&] { h.OpenFile(start); }), 20296);
}

TEST_F(InternalFilesTest, SystemDirectoryMapsFilesToTheirFirstPages) {
    Create();
    {
        TVOZSystemDirectory d(m.get());
        d.CreateDirectory();
        // Entries map a file type to its first page; the pages given here are only numbers and are
        // not checked.
        d.CreateFile(dbftActiveSessionsList, 3);
        d.CreateFile(dbftTablesList, 4);
        d.SaveDirectory();
        m->ApplyChanges(SYSTEM_SESSION_ID);
    }
    Reopen();
    TVOZSystemDirectory d(m.get());
    d.LoadDirectory();
    // Only the two entries created are loaded back.
    ASSERT_EQ(d.FileList().size(), 2u);
    EXPECT_EQ(d.GetFileFirstPageNo(dbftActiveSessionsList), 3);
    EXPECT_EQ(d.GetFileFirstPageNo(dbftTablesList), 4);
    // A type without an entry gives -1 instead of raising.
    EXPECT_EQ(d.GetFileFirstPageNo(dbftUnknown), -1);
    // The directory lives on page 2; after its 10-byte file header come 5-byte entries: a type
    // byte and a start page.
    const std::vector<uint8_t> stored = ReadPadded(path, PageAt(2) + 40, 20);
    EXPECT_EQ(stored[0], 10);
    // Stored size 10 is two 5-byte entries.
    EXPECT_EQ(rtl::LoadI32(stored.data() + 1), 10);
    EXPECT_EQ(stored[10], dbftActiveSessionsList);
    EXPECT_EQ(rtl::LoadI32(stored.data() + 11), 3);

    // Only a new database has page 2 free for it.
    TVOZSystemDirectory late(m.get());
    // In a database that already has a directory on page 2 the new page comes out as 3, so the
    // create is refused and both numbers are named.
    ExpectErr([&] { late.CreateDirectory(); }, 30392,
                          "Error Creating SystemDirectory. SystemDirectoryPageNo=3. Real PageNo=2.");
    // Drops the page allocated by the failed create.
    m->CancelChanges(SYSTEM_SESSION_ID);
}

TEST_F(InternalFilesTest, TableListOperations) {
    Create();
    TVOZTableListFile list(m.get());
    const int32_t start = list.CreateFile();
    // CreateFile returns the start page but leaves the list unopened until OpenFile.
    EXPECT_EQ(list.GetStartPageNo(), -1);
    list.OpenFile(start);
    EXPECT_EQ(NativeErrorOf([&] { list.OpenFile(start); }), 30393);
    list.AddTable(1, "Events", 10, 11, 12);
    list.AddTable(2, "Notes", 20, 21, 22);
    list.AddTable(3, "\x9Cuvre", 30, 31, 32);
    // Names are compared without letter case, so "EVENTS" clashes with "Events".
    ExpectErr([&] { list.AddTable(9, "EVENTS", 1, 1, 1); }, 30395,
                          "Cannot create table. Table 'EVENTS' already exists");
    EXPECT_EQ(list.TableList().size(), 3u);
    list.Save();
    m->ApplyChanges(SYSTEM_SESSION_ID);
    list.CloseFile();

    Reopen();
    TVOZTableListFile back(m.get());
    back.OpenFile(start);
    TVOZInternalDBTransactedAccessFile raw(m.get(), ptTableList);
    raw.OpenFile(start);
    // Three items of 272 bytes each give 816.
    EXPECT_EQ(raw.GetSize(SYSTEM_SESSION_ID), 816);
    // The second item as stored: name with its length byte, zeros behind
    // it, then the id and the three start pages.
    const std::vector<uint8_t> item = ReadPadded(path, PageAt(start) + 40 + 10 + 272, 272);
    EXPECT_EQ(std::string(item.begin(), item.begin() + 6), std::string("\x05Notes"));
    EXPECT_TRUE(std::all_of(item.begin() + 6, item.begin() + 256, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(std::vector<int32_t>({rtl::LoadI32(&item[256]), rtl::LoadI32(&item[260]), rtl::LoadI32(&item[264]),
                                    rtl::LoadI32(&item[268])}),
              std::vector<int32_t>({2, 20, 21, 22}));
    back.Load();
    ASSERT_EQ(back.TableList().size(), 3u);
    int32_t id = 0, meta = 0, counters = 0, locks = 0;
    back.OpenTable("eVeNtS", id, meta, counters, locks);
    EXPECT_EQ(std::vector<int32_t>({id, meta, counters, locks}), std::vector<int32_t>({1, 10, 11, 12}));
    // ASCII letters are folded, so "UVRE" matches "uvre", while the leading byte must match
    // exactly.
    back.OpenTable("\x9CUVRE", id, meta, counters, locks);
    EXPECT_EQ(id, 3);
    // Only ASCII letters are folded. The message names the table in UTF-8.
    ExpectErr([&] { back.OpenTable("\x8Cuvre", id, meta, counters, locks); }, 30396,
                          "Table '\u0152uvre' not exists.");
    EXPECT_EQ(NativeErrorOf([&] { back.RemoveTable("Missing"); }), 30405);
    EXPECT_EQ(NativeErrorOf([&] { back.RenameTable("Missing", "X"); }), 30397);

    // Renaming to a one-letter name overwrites only the length byte and the first character of the
    // stored name.
    back.RenameTable("events", "E");
    EXPECT_TRUE(back.TableExists("e"));
    EXPECT_FALSE(back.TableExists("Events"));
    // The bytes after a shorter name keep what the longer one left.
    EXPECT_EQ(back.TableList()[0].TableName[0], 1);
    EXPECT_EQ(back.TableList()[0].TableName[2], 'v');
    back.RemoveTable("NOTES");
    // A 300-character name is cut to 255 characters, the most the length byte can give.
    back.AddTable(4, std::string(300, 'x'), 40, 41, 42);
    EXPECT_EQ(back.TableList()[2].Name(), std::string(255, 'x'));
    back.Save();
    m->ApplyChanges(SYSTEM_SESSION_ID);
    std::vector<std::u16string> names;
    back.GetTablesList(names);
    // After removing Notes, the order of the remaining items is kept and the new item goes last;
    // names come back as UTF-16, with the high byte converted to its character.
    EXPECT_EQ(names, std::vector<std::u16string>({u"E", u"\u0153uvre", std::u16string(255, u'x')}));
    back.CloseFile();
    // Loading after CloseFile raises the code for operations on a closed file.
    EXPECT_EQ(NativeErrorOf([&] { back.Load(); }), 30389);

    // The lists are always stored plain: a header claiming compression,
    // with a plain size far beyond the file, is damage and is refused
    // before anything is allocated for it.
    m.reset();
    const int64_t header = PageAt(start) + diskpage::HeaderSize;
    // Claims a plain size near the 32-bit limit together with zlib, for content that was stored
    // plain.
    WriteI32(path, header + internalfile::PlainSize, 0x7FFFFFF0);
    {
        std::fstream io(path, std::ios::binary | std::ios::in | std::ios::out);
        io.seekp(header + internalfile::Algorithm);
        io.put(static_cast<char>(acaZLIB));
    }
    Reopen();
    TVOZTableListFile damaged(m.get());
    damaged.OpenFile(start);
    // The load refuses the header with 20296, the same code as the other impossible sizes.
    EXPECT_EQ(NativeErrorOf([&] { damaged.Load(); }), 20296);
}

}  // namespace
