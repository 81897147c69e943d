/*
 * Tests the engine's streams: memory stream growth, seeking and its 32-bit limit, whole-stream
 * copies with block sizes and progress reports, file streams, temporary streams that move to a
 * file past a size limit, and checked single transfers that raise errors carrying the caller's
 * code. Every error case checks both the code and the full message through ExpectError. File tests
 * run in StreamFiles, whose per-test folder lets them count descriptors under /proc/self/fd to
 * show that files get closed and unlinked.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/foundation/VOZCompression.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZMemory.h"
#include "platform/rtl/TempFiles.h"
#include "platform/rtl/UTF.h"
#include "tests/support/EngineErrors.h"
#include "tests/engine/foundation/StreamTestSupport.h"
#include "tests/platform/rtl/TempFolderTest.h"

namespace fs = std::filesystem;
using namespace voz;
using voz_test::CappedStream;
using voz_test::ExpectError;

namespace {

// A multiply-add recurrence gives fixed bytes per seed; each byte is taken from bits 16 to 23 of
// the state, and different seeds tell source and target apart.
std::vector<uint8_t> Pattern(size_t n, unsigned seed = 1) {
    std::vector<uint8_t> v(n);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : v) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    return v;
}

// The size is read before the seek, and the position is left at the end, which later checks of
// Position must allow for.
std::vector<uint8_t> ReadAll(rtl::TStream& s) {
    std::vector<uint8_t> v(static_cast<size_t>(s.Size()));
    s.SetPosition(0);
    s.ReadBuffer(v.data(), static_cast<int64_t>(v.size()));
    return v;
}

// Writes from position 0 without truncating, so bytes past data.size() stay.
void Fill(rtl::TStream& s, const std::vector<uint8_t>& data) {
    s.SetPosition(0);
    s.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
}

// Temporary files of a test go to a folder of its own, so that what the
// test sees there is its own doing.
class StreamFiles : public TempFolderTest {
protected:
    // File streams take UTF-16 names, so paths are converted here.
    std::u16string Path(const std::string& name) const { return rtl::UTF8ToUTF16(FBase + "/" + name); }
    // Open descriptors of this process on a file below the test's folder,
    // named or already unlinked.
    int OpenFilesInBase() const {
        // On Linux the link of a descriptor on an unlinked file still starts with the old path, so
        // anonymous temporary files are counted too.
        int n = 0;
        for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            auto target = fs::read_symlink(e.path(), ec).string();
            // rfind from 0 tests for a prefix; the trailing slash keeps a sibling folder with a
            // longer name from matching.
            if (!ec && target.rfind(FBase + "/", 0) == 0) ++n;
        }
        return n;
    }
    bool NoEntriesInBase() const {
        for (const auto& e : fs::recursive_directory_iterator(FBase))
            if (!e.is_directory()) return false;
        return true;
    }
};

// A memory stream that claims one byte more than it holds.
class LyingStream : public TVOZMemoryStream {
public:
    // Claiming one byte more makes a copy read short, which CopyErrors expects as error 10146.
    int64_t GetSize() override { return TVOZMemoryStream::GetSize() + 1; }
};

}  // namespace

// ---------------------------------------------------------------------------
// Memory stream

TEST(VOZMemoryStream, GrowthDoublesAndShrinkKeepsCapacity) {
    // A stream made without a capacity starts with no buffer.
    TVOZMemoryStream first;
    EXPECT_EQ(first.Buffer(), nullptr);
    Fill(first, Pattern(1000));
    EXPECT_EQ(first.AllocatedBufferSize(), 1000);  // the first buffer is exact

    TVOZMemoryStream s(nullptr, 10);
    const auto data = Pattern(1000);
    // A request of 1000 past a capacity of 10 allocates twice the request, 2000.
    Fill(s, data);  // past the capacity: twice the request
    EXPECT_EQ(s.Size(), 1000);
    EXPECT_EQ(s.AllocatedBufferSize(), 2000);
    s.SetPosition(500);
    // Shrinking below the position moves the position to the new size, 10, and keeps the capacity.
    s.SetSize(10);
    EXPECT_EQ(s.AllocatedBufferSize(), 2000);
    EXPECT_EQ(s.Position(), 10);
    EXPECT_EQ(ReadAll(s), std::vector<uint8_t>(data.begin(), data.begin() + 10));
    // Size 0 frees the buffer altogether.
    s.SetSize(0);
    EXPECT_EQ(s.Buffer(), nullptr);
    EXPECT_EQ(s.AllocatedBufferSize(), 0);
}

TEST(VOZMemoryStream, CapacityGivenAtCreation) {
    TVOZMemoryStream s(nullptr, 1000);
    EXPECT_EQ(s.Size(), 0);
    EXPECT_EQ(s.AllocatedBufferSize(), 1000);
    const auto data = Pattern(1000);
    Fill(s, data);
    EXPECT_EQ(s.AllocatedBufferSize(), 1000);
    EXPECT_EQ(ReadAll(s), data);
}

TEST(VOZMemoryStream, AdoptsAnEngineBufferAndFreesIt) {
    // The manager's total before the block shows the adopted buffer is freed when the stream goes
    // away.
    const int64_t before = MemoryManager().TotalMemAllocated();
    {
        auto* block = static_cast<uint8_t*>(MemoryManager().GetMem(64));
        const auto data = Pattern(64);
        std::memcpy(block, data.data(), 64);
        // An adopted block's size is its size in the memory manager, 64, and the position starts
        // at 0.
        TVOZMemoryStream s(block);
        EXPECT_EQ(s.Buffer(), block);
        EXPECT_EQ(s.Size(), 64);
        EXPECT_EQ(s.AllocatedBufferSize(), 64);
        EXPECT_EQ(s.Position(), 0);
        EXPECT_EQ(ReadAll(s), data);
        // 64 + 4 = 68 bytes are needed, and growth doubles the request to 136.
        s.WriteBuffer("more", 4);  // grows through the memory manager
        EXPECT_EQ(s.AllocatedBufferSize(), 136);
        EXPECT_EQ(MemoryManager().GetMemoryBufferSize(s.Buffer()), 136);
    }
    EXPECT_EQ(MemoryManager().TotalMemAllocated(), before);
}

TEST(VOZMemoryStream, SeekPastTheEndExposesZeros) {
    TVOZMemoryStream s;
    Fill(s, Pattern(10));
    // Seeking past the end is allowed; a read there gets nothing, and a write fills the gap with
    // zeros.
    EXPECT_EQ(s.Seek(100, rtl::soBeginning), 100);
    char c;
    EXPECT_EQ(s.Read(&c, 1), 0);
    EXPECT_EQ(s.Write("z", 1), 1);
    EXPECT_EQ(s.Size(), 101);
    auto all = ReadAll(s);
    EXPECT_EQ(std::vector<uint8_t>(all.begin() + 10, all.begin() + 100), std::vector<uint8_t>(90, 0));
    EXPECT_EQ(all[100], 'z');

    // Bytes dropped by a shrink do not come back when the size grows again.
    s.SetSize(5);
    // Regrowing after the shrink to 5 exposes zeros, not the dropped pattern bytes.
    s.SetSize(50);
    all = ReadAll(s);
    EXPECT_EQ(std::vector<uint8_t>(all.begin() + 5, all.end()), std::vector<uint8_t>(45, 0));
}

TEST(VOZMemoryStream, SeekOrigins) {
    TVOZMemoryStream s;
    Fill(s, Pattern(10));
    EXPECT_EQ(s.Seek(-3, rtl::soEnd), 7);
    EXPECT_EQ(s.Seek(2, rtl::soCurrent), 9);
    // A refused seek, and a seek with an unknown origin, both leave the position at 9 and return
    // it.
    EXPECT_EQ(s.Seek(-20, rtl::soCurrent), 9);  // before the start: refused
    EXPECT_EQ(s.Seek(0, static_cast<rtl::TSeekOrigin>(3)), 9);
}

TEST(VOZMemoryStream, ThirtyTwoBitLimit) {
    TVOZMemoryStream s;
    // Every position up to 2^31 - 1 is accepted, also far past the end.
    for (int64_t p : {int64_t{0}, int64_t{1}, int64_t{1} << 20, MaxMemoryStreamSize - 1, MaxMemoryStreamSize})
        EXPECT_NO_THROW(SetStreamPosition(s, 10001, p)) << p;
    // 2^31 is refused; the message shows the last accepted position, 2147483647, and size 0, since
    // seeking does not grow the stream.
    ExpectError([&] { SetStreamPosition(s, 10001, MaxMemoryStreamSize + 1); }, 10001,
                "Cannot set stream position to 2147483648. Position = 2147483647, Size = 0 - Native error: 10001");
    // A write that would take the size past the limit moves nothing.
    s.SetPosition(MaxMemoryStreamSize - 2);
    // 2^31 - 3 plus 4 bytes would pass the limit, so the write returns 0 and the size stays 0.
    EXPECT_EQ(s.Write("abcd", 4), 0);
    EXPECT_EQ(s.Size(), 0);
    // Sizes past the limit fail in allocation with 30015, and 2^32 raises too; the size stays 0
    // after both.
    ExpectError([&] { s.SetSize(MaxMemoryStreamSize + 1); }, 30015, "GetMem error: Out of memory - Native error: 30015");
    EXPECT_THROW(s.SetSize(int64_t{1} << 32), EVOZException);
    EXPECT_EQ(s.Size(), 0);
}

// ---------------------------------------------------------------------------
// Whole-stream copies

TEST(VOZStreamCopy, SaveToStreamLandsAtTheTargetPosition) {
    // SaveToStream copies the whole source whatever its position, writes at the target's position
    // and then restores both positions.
    TVOZMemoryStream src;
    const auto data = Pattern(10);
    Fill(src, data);
    src.SetPosition(4);
    // A block size of 4 over 10 bytes gives blocks of 4, 4 and 2.
    src.SetBlockSize(4);
    std::vector<double> progress;
    src.SetOnProgress([&](TVOZStream* sender, double p) {
        EXPECT_EQ(sender, &src);
        progress.push_back(p);
    });
    TVOZMemoryStream dst;
    // Writing 10 bytes at position 10 of a 12-byte target overwrites its last 2 bytes and grows it
    // to 20.
    Fill(dst, Pattern(12, 2));
    auto before = ReadAll(dst);
    dst.SetPosition(10);
    src.SaveToStream(dst);
    EXPECT_EQ(dst.Position(), 10);
    EXPECT_EQ(src.Position(), 4);
    auto after = ReadAll(dst);
    ASSERT_EQ(after.size(), 20u);
    EXPECT_EQ(std::vector<uint8_t>(after.begin(), after.begin() + 10), std::vector<uint8_t>(before.begin(), before.begin() + 10));
    EXPECT_EQ(std::vector<uint8_t>(after.begin() + 10, after.end()), data);
    // One report of 0 before copying, one per block (40, 80, 100), and a final 100.
    EXPECT_EQ(progress, (std::vector<double>{0, 40, 80, 100, 100}));
}

TEST(VOZStreamCopy, LoadFromStreamWithPositionTakesAWindow) {
    TVOZMemoryStream src;
    const auto data = Pattern(10);
    Fill(src, data);
    src.SetPosition(9);
    TVOZMemoryStream dst;
    Fill(dst, Pattern(50, 3));
    dst.SetBlockSize(2);
    std::vector<double> progress;
    dst.SetOnProgress([&](TVOZStream*, double p) { progress.push_back(p); });
    // Copies 5 bytes from source offset 3, bytes 3 to 7, and the 50-byte target ends up holding
    // only those 5.
    dst.LoadFromStreamWithPosition(src, 5, 3);
    EXPECT_EQ(ReadAll(dst), std::vector<uint8_t>(data.begin() + 3, data.begin() + 8));
    EXPECT_EQ(src.Position(), 9);
    // The source stops at 8 of 10, the last report is still 100.
    EXPECT_EQ(progress, (std::vector<double>{0, 50, 70, 80, 100}));
}

TEST(VOZStreamCopy, ManyBlocksThroughAFileAndBack) {
    // Three full blocks and a remainder of 777 make 4 blocks, so 1 + 4 + 1 reports.
    const auto data = Pattern(3 * DefaultMemoryBlockSize + 777);
    TVOZMemoryStream src;
    Fill(src, data);
    std::unique_ptr<TVOZFileStream> file = TVOZFileStream::CreateTemporary();
    int reports = 0;
    double last = -1;
    file->SetOnProgress([&](TVOZStream*, double p) {
        EXPECT_GE(p, last);
        last = p;
        ++reports;
    });
    file->LoadFromStream(src);
    EXPECT_EQ(reports, 1 + 4 + 1);
    EXPECT_EQ(last, 100);
    // The callback is cleared so that copying back adds no reports with a stale last value.
    file->SetOnProgress(nullptr);
    TVOZMemoryStream back;
    file->SaveToStream(back);
    EXPECT_EQ(ReadAll(back), data);
}

TEST_F(StreamFiles, CopyErrors) {
    TVOZMemoryStream src;
    Fill(src, Pattern(10));
    // A block size of 0 is refused, with distinct codes for saving (10418) and loading (10419).
    src.SetBlockSize(0);
    TVOZMemoryStream other;
    ExpectError([&] { src.SaveToStream(other); }, 10418, "Stream block size = 0 is not allowed - Native error: 10418");
    ExpectError([&] { src.LoadFromStream(other); }, 10419, "Stream block size = 0 is not allowed - Native error: 10419");
    src.SetBlockSize(DefaultMemoryBlockSize);

    // A target that takes no bytes: a file opened for reading only.
    { std::ofstream(FBase + "/ro.bin") << ""; }
    // A file opened for reading takes 0 bytes; the block size in the message is the 10 bytes of
    // the source.
    TVOZFileStream ro(Path("ro.bin"), rtl::fmOpenRead, false);
    ExpectError([&] { src.SaveToStream(ro); }, 10147,
                "Cannot write to stream. Position = 0, Stream size = 0, Block size = 10, Bytes Write = 0 - Native error: 10147");
    // The capped target takes 4 of the 10 bytes, and the error reports those 4.
    CappedStream capped(4);
    ExpectError([&] { capped.LoadFromStream(src); }, 10149,
                "Cannot write to stream. Position = 0, Stream size = 4, Block size = 10, Bytes Write = 4 - Native error: 10149");

    // A source shorter than asked for.
    TVOZMemoryStream dst;
    // 8 bytes asked for from offset 4 of a 10-byte source leave only 6 to read.
    ExpectError([&] { dst.LoadFromStreamWithPosition(src, 8, 4); }, 10148,
                "Cannot read from stream. Position = 4, Stream size = 10, Block size = 8, Bytes Read = 6 - Native error: 10148");
    LyingStream liar;
    Fill(liar, Pattern(10));
    // The liar claims 11 bytes but yields 10, so the one 11-byte block reads short.
    ExpectError([&] { liar.SaveToStream(dst); }, 10146,
                "Cannot read from stream. Position = 0, Stream size = 11, Block size = 11, Bytes Read = 10 - Native error: 10146");
}

// ---------------------------------------------------------------------------
// File stream

TEST_F(StreamFiles, CreateTruncatesAndOpenFindsTheBytes) {
    const auto path = Path("data.bin");
    { std::ofstream(FBase + "/data.bin") << "old contents"; }
    {
        // fmCreate truncates the existing file to 0 bytes, and file streams get the file block
        // size.
        TVOZFileStream f(path, rtl::fmCreate, false);
        EXPECT_EQ(f.Size(), 0);
        EXPECT_EQ(f.BlockSize(), DefaultFileBlockSize);
        Fill(f, Pattern(300));
    }
    TVOZFileStream f(path, rtl::fmOpenReadWrite | rtl::fmShareExclusive, false);
    EXPECT_EQ(ReadAll(f), Pattern(300));
    f.SetPosition(250);
    // Shrinking below the position moves the position to the new size, 100.
    f.SetSize(100);
    EXPECT_EQ(f.Size(), 100);
    EXPECT_EQ(f.Position(), 100);
    f.SetPosition(50);
    // Shrinking above the position leaves the position at 50.
    f.SetSize(80);
    EXPECT_EQ(f.Position(), 50);
    // 64-bit positions: a seek far past 4 GiB and a write there leave a
    // sparse file of that size.
    const int64_t far = (int64_t{1} << 33) + 5;
    // Seeking past 2^33 on a file is accepted, and the write there makes the size far + 1.
    EXPECT_EQ(f.Seek(far, rtl::soBeginning), far);
    SaveDataToStream("q", 1, f, 10001);
    EXPECT_EQ(f.Size(), far + 1);
    f.SetSize(10);
}

TEST_F(StreamFiles, OpenAndCreateErrors) {
    const std::string missing = FBase + "/missing.bin";
    // Mode 0x20 has no create bit, so a missing file fails to open, and the message shows the mode
    // in decimal, 32.
    ExpectError([&] { TVOZFileStream f(rtl::UTF8ToUTF16(missing), 0x20, false); }, 10105,
                "Cannot open file. FileName = " + missing + ", Mode = 32 - Native error: 10105");
    const std::string nofolder = FBase + "/no/such/file";
    // Creation fails when the folder does not exist.
    ExpectError([&] { TVOZFileStream f(rtl::UTF8ToUTF16(nofolder), rtl::fmCreate, false); }, 10104,
                "Cannot create file. FileName = " + nofolder + " - Native error: 10104");
    // Opening a folder as a file fails with the same open error and mode 0.
    ExpectError([&] { TVOZFileStream f(rtl::UTF8ToUTF16(FBase), rtl::fmOpenRead, false); }, 10105,
                "Cannot open file. FileName = " + FBase + ", Mode = 0 - Native error: 10105");
}

TEST_F(StreamFiles, LoadFromFileOpensReadOnlyFiles) {
    // The name goes through UTF-8 to UTF-16 conversion and back into the file system.
    const std::string name = FBase + "/\u0641\u0627\u06CC\u0644.bin";  // a Persian file name
    const auto data = Pattern(250000);
    {
        TVOZMemoryStream m;
        Fill(m, data);
        m.SaveToFile(rtl::UTF8ToUTF16(name));
    }
    // The file is made read-only, so LoadFromFile must open it without asking for write access.
    ASSERT_EQ(chmod(name.c_str(), 0444), 0);
    TVOZMemoryStream m;
    m.LoadFromFile(rtl::UTF8ToUTF16(name));
    EXPECT_EQ(ReadAll(m), data);
    // The mode LoadFromFile uses asks for reading only.
    TVOZFileStream f(rtl::UTF8ToUTF16(name), rtl::fmOpenRead | rtl::fmShareDenyWrite, false);
    // F_GETFL's access bits show the descriptor was opened for reading only.
    EXPECT_EQ(fcntl(f.Handle(), F_GETFL) & O_ACCMODE, O_RDONLY);
}

TEST_F(StreamFiles, TemporaryFileStreamLeavesNothing) {
    // GetTempFileName creates the file, as the next check shows, and gives a different name on
    // each call.
    const std::u16string name = GetTempFileName();
    const std::string path = rtl::UTF16ToUTF8(name);
    EXPECT_TRUE(fs::is_regular_file(path));
    EXPECT_NE(GetTempFileName(), name);
    {
        // With true as the third argument the name is gone once the stream opens, while its
        // descriptor stays open.
        TVOZFileStream f(name, rtl::fmCreate, true);
        EXPECT_FALSE(fs::exists(path));
        Fill(f, Pattern(1000));
        EXPECT_EQ(ReadAll(f), Pattern(1000));
        EXPECT_EQ(OpenFilesInBase(), 1);
    }
    // Leaving the scope closes the one descriptor.
    EXPECT_EQ(OpenFilesInBase(), 0);
}

// ---------------------------------------------------------------------------
// Temporary stream

TEST_F(StreamFiles, TemporaryStreamSpillsOneBytePastTheLimit) {
    // One byte more than the default limit, which is held back for the spill below.
    const auto data = Pattern(DefaultTemporaryLimit + 1);
    {
        TVOZTemporaryStream t;
        EXPECT_EQ(t.BlockSize(), DefaultTemporaryBlockSize);
        EXPECT_EQ(t.MemoryLimit(), DefaultTemporaryLimit);
        // Written in uneven pieces up to exactly the limit: still in memory.
        size_t done = 0;
        // Pieces grow as 1, 4, 13, 40 and so on, each cut to what is left, so the total stops at
        // exactly the limit.
        for (size_t piece = 1; done < static_cast<size_t>(DefaultTemporaryLimit); piece = piece * 3 + 1) {
            size_t n = std::min(piece, DefaultTemporaryLimit - done);
            SaveDataToStream(data.data() + done, static_cast<int32_t>(n), t, 10001);
            done += n;
        }
        EXPECT_TRUE(t.InMemory());
        EXPECT_EQ(t.FileStream(), nullptr);
        EXPECT_EQ(t.Size(), DefaultTemporaryLimit);
        EXPECT_EQ(OpenFilesInBase(), 0);

        // One more byte moves everything to a file.
        SaveDataToStream(data.data() + done, 1, t, 10001);
        // After the spill the memory stream is dropped, the file has no name, and the position
        // stays at the end of the moved data.
        EXPECT_FALSE(t.InMemory());
        EXPECT_EQ(t.MemoryStream(), nullptr);
        ASSERT_NE(t.FileStream(), nullptr);
        EXPECT_TRUE(t.FileName().empty());
        EXPECT_EQ(t.Size(), DefaultTemporaryLimit + 1);
        EXPECT_EQ(t.Position(), DefaultTemporaryLimit + 1);
        EXPECT_EQ(ReadAll(t), data);

        // The file is open, but no name leads to it.
        EXPECT_EQ(OpenFilesInBase(), 1);
        // A descriptor is open, yet the folder holds no file, so the spill file was unlinked.
        EXPECT_TRUE(NoEntriesInBase());
    }
    EXPECT_EQ(OpenFilesInBase(), 0);
    EXPECT_TRUE(NoEntriesInBase());
}

TEST_F(StreamFiles, TemporaryStreamSpillsOnSizeNotPosition) {
    TVOZTemporaryStream t;
    // A limit of 100 filled with exactly 100 bytes keeps the stream in memory.
    t.SetMemoryLimit(100);
    const auto data = Pattern(100);
    Fill(t, data);
    t.SetPosition(40);
    // A write inside the stream that does not grow it still passes the test
    // "size + count > limit".
    SaveDataToStream("AB", 2, t, 10001);
    // 100 + 2 > 100 moves the stream to a file, though writing at 40 leaves the size at 100.
    EXPECT_FALSE(t.InMemory());
    EXPECT_EQ(t.Position(), 42);
    auto expect = data;
    expect[40] = 'A';
    expect[41] = 'B';
    EXPECT_EQ(ReadAll(t), expect);

    // A write past the end after a seek: the gap reads as zeros in the file
    // too.
    t.SetPosition(200);
    SaveDataToStream("C", 1, t, 10001);
    auto all = ReadAll(t);
    // Bytes 100 to 199 were never written and read as zeros in file mode too.
    EXPECT_EQ(std::vector<uint8_t>(all.begin() + 100, all.begin() + 200), std::vector<uint8_t>(100, 0));
    t.SetSize(50);
    EXPECT_EQ(t.Size(), 50);
}

TEST_F(StreamFiles, TemporaryStreamWithoutFilesStaysInMemory) {
    // The true argument keeps the stream in memory past the limit and never creates a file.
    TVOZTemporaryStream t(true);
    const auto data = Pattern(DefaultTemporaryLimit + 5000);
    Fill(t, data);
    EXPECT_TRUE(t.InMemory());
    EXPECT_EQ(t.FileStream(), nullptr);
    EXPECT_EQ(ReadAll(t), data);
    EXPECT_EQ(OpenFilesInBase(), 0);
    EXPECT_TRUE(NoEntriesInBase());
}

// ---------------------------------------------------------------------------
// Checked single transfers

TEST(VOZCheckedTransfers, ShortTransfersCarryTheCallersCode) {
    TVOZMemoryStream s;
    Fill(s, Pattern(10));
    s.SetPosition(5);
    char buf[20];
    // Only 5 of 20 bytes remain after position 5, so the read fails with the caller's code.
    ExpectError([&] { LoadDataFromStream(buf, 20, s, 10183); }, 10183,
                "Cannot read from stream. Position = 5, Stream size = 10, Block size = 20, Bytes Read = 5 - Native error: 10183");
    s.SetPosition(2);
    // A read that fits raises nothing.
    LoadDataFromStream(buf, 8, s, 10183);
    EXPECT_EQ(0, std::memcmp(buf, Pattern(10).data() + 2, 8));

    s.SetPosition(MaxMemoryStreamSize - 1);
    // Position 2^31 - 2 plus 4 bytes passes the limit, so nothing is written and the caller's code
    // is raised.
    ExpectError([&] { SaveDataToStream("abcd", 4, s, 10179); }, 10179,
                "Cannot write to stream. Position = 2147483646, Stream size = 10, Block size = 4, Bytes Write = 0 - Native error: 10179");
    s.SetPosition(10);
    // Writing at the end grows the stream from 10 to 14.
    SaveDataToStream("abcd", 4, s, 10179);
    EXPECT_EQ(s.Size(), 14);
    // A negative position is refused with the caller's code, and the position stays at 14.
    ExpectError([&] { SetStreamPosition(s, 10141, -1); }, 10141,
                "Cannot set stream position to -1. Position = 14, Size = 14 - Native error: 10141");
}
