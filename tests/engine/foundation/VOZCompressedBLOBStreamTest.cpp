/*
 * Exercises the compressed BLOB stream, which cuts a byte stream into blocks of a fixed plain
 * size, compresses each block and stores it behind a 20-byte header that links to the next one,
 * starting at a given position in an underlying stream. The BLOBChain fixture writes one chain,
 * keeps its descriptor, and reopens it through Open, so tests can edit the stored bytes between
 * opens. Helpers inflate blocks with zlib directly and patch header fields with Poke32, which
 * checks the format independently of the stream's own decoder. Failures are compared by native
 * error code, raised either while opening (header checks) or on reading the block a read touches.
 */
#include <gtest/gtest.h>

#include "tests/support/EngineErrors.h"
#include <zlib.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "CompressionTestData.h"
#include "engine/foundation/VOZCompression.h"
#include "engine/foundation/VOZExcept.h"
#include "platform/rtl/Endian.h"

using namespace voz;
using vozt::Bytes;

namespace {

// Builds a descriptor for a new or empty chain; NumBlocks and UncompressedSize stay at the
// descriptor's defaults and are filled in by the stream as it writes.
TVOZBLOBDescriptor NewDescriptor(TVOZCompressionAlgorithm alg, uint8_t mode, int32_t blockSize = 102400,
                                 int64_t start = 0) {
    TVOZBLOBDescriptor d;
    d.BlockSize = blockSize;
    d.StartPosition = start;
    d.CompressionAlgorithm = alg;
    d.CompressionMode = mode;
    return d;
}

// Copies the whole underlying memory stream, so tests can compare stored bytes before and after an
// operation.
Bytes Contents(TVOZMemoryStream& s) { return Bytes(s.Buffer(), s.Buffer() + s.Size()); }

// Rewinds first, because reads start at the current position; an empty BLOB skips Read so no
// zero-length call is checked.
Bytes ReadAll(TVOZCompressedBLOBStream& b) {
    Bytes out(static_cast<size_t>(b.Size()));
    b.SetPosition(0);
    if (!out.empty()) {
        EXPECT_EQ(b.Read(out.data(), static_cast<int32_t>(out.size())), static_cast<int32_t>(out.size()));
    }
    return out;
}

// One block of a chain as it lies in the underlying stream.
struct StoredBlock {
    int64_t pos;
    TVOZCompressedStreamBlockHeader header;
    Bytes plain;  // inflated by zlib itself
};

// Walks a ZLIB chain of n blocks from start and inflates each block with
// the zlib library directly.
std::vector<StoredBlock> WalkZlibChain(const Bytes& raw, int64_t start, int64_t n) {
    std::vector<StoredBlock> blocks;
    int64_t pos = start;
    for (int64_t i = 0; i < n; ++i) {
        StoredBlock b;
        b.pos = pos;
        b.header = TVOZCompressedStreamBlockHeader::LoadFrom(raw.data() + pos);
        b.plain.resize(static_cast<size_t>(b.header.UncompressedSize));
        uLongf len = static_cast<uLongf>(b.plain.size());
        // Compressed bytes start right after the 20-byte header, and CompressedSize covers exactly
        // them, so zlib must report Z_OK and produce UncompressedSize bytes.
        EXPECT_EQ(uncompress(b.plain.data(), &len, raw.data() + pos + 20, static_cast<uLong>(b.header.CompressedSize)),
                  Z_OK);
        EXPECT_EQ(len, b.plain.size());
        blocks.push_back(b);
        // Follows the link field rather than assuming blocks are contiguous, as the stream itself
        // does.
        pos += b.header.OffsetToNextHeader;
    }
    return blocks;
}

// A fixture holding a 250,000-byte ZLIB BLOB of text with blocks of 102400.
class BLOBChain : public ::testing::Test {
protected:
    void SetUp() override {
        data = vozt::MakeText(250000, 21);
        // The third argument opens the chain for creation; with 102400-byte blocks, 250000 bytes
        // become 102400 + 102400 + 45200.
        TVOZCompressedBLOBStream b(&store, NewDescriptor(acaZLIB, 6), true);
        ASSERT_EQ(b.Write(data.data(), 250000), 250000);
        // The descriptor is taken while the writer is still open; later Opens rely on it, and
        // tests that rewrite the chain store the new one here.
        descriptor = b.BLOBDescriptor();
    }
    std::unique_ptr<TVOZCompressedBLOBStream> Open(bool repair = false) {
        // Opens the existing chain (create off); repair lets the stream shorten a chain instead of
        // refusing it.
        return std::make_unique<TVOZCompressedBLOBStream>(&store, descriptor, false, repair);
    }
    // Offset of a header field of block i in the underlying stream.
    int64_t HeaderPos(int i) {
        auto b = Open();
        // A fresh stream is opened just to read where block i's header lies in the underlying
        // stream.
        return b->Headers().Positions[static_cast<size_t>(i)];
    }
    void Poke32(int64_t at, int32_t v) { rtl::StoreI32(store.Buffer() + at, v); }

    Bytes data;
    TVOZMemoryStream store;
    TVOZBLOBDescriptor descriptor;
};

}  // namespace

TEST_F(BLOBChain, OneWriteGivesThreeValidBlocks) {
    EXPECT_EQ(descriptor.NumBlocks, 3);
    EXPECT_EQ(descriptor.UncompressedSize, 250000);
    EXPECT_EQ(descriptor.BlockSize, 102400);
    const Bytes raw = Contents(store);
    auto blocks = WalkZlibChain(raw, 0, 3);
    ASSERT_EQ(blocks.size(), 3u);
    const int32_t sizes[3] = {102400, 102400, 45200};
    int64_t end = 0;
    for (int i = 0; i < 3; ++i) {
        const auto& h = blocks[static_cast<size_t>(i)].header;
        EXPECT_EQ(h.UncompressedSize, sizes[i]);
        // Blocks are packed back to back: each link equals header size plus compressed size, so
        // the last link lands on the end of the stream.
        EXPECT_EQ(h.OffsetToNextHeader, h.CompressedSize + 20);
        Bytes slice(data.begin() + i * 102400, data.begin() + i * 102400 + sizes[i]);
        EXPECT_EQ(blocks[static_cast<size_t>(i)].plain, slice);
        EXPECT_EQ(h.Crc32, CRC32(0, slice.data(), static_cast<uint32_t>(slice.size())));
        end = blocks[static_cast<size_t>(i)].pos + h.OffsetToNextHeader;
    }
    EXPECT_EQ(end, static_cast<int64_t>(raw.size()));

    auto b = Open();
    EXPECT_EQ(b->Size(), 250000);
    EXPECT_EQ(b->CompressedSize(), static_cast<int64_t>(raw.size()));
    // MakeText output compresses to well under half, so the rate, as a percentage saved, exceeds
    // 50.
    EXPECT_GT(b->CompressionRate(), 50.0);
    EXPECT_EQ(ReadAll(*b), data);
}

TEST_F(BLOBChain, AppendingRewritesTheLastBlockInPlace) {
    auto b = Open();
    Bytes more = vozt::MakeText(60100, 22);
    b->Seek(0, rtl::soEnd);
    // 100 bytes fit in the short last block (45200 + 100 = 45300), so the block is rewritten and
    // no block is added.
    EXPECT_EQ(b->Write(more.data(), 100), 100);
    EXPECT_EQ(b->BLOBDescriptor().NumBlocks, 3);
    EXPECT_EQ(b->Headers().Items[2].UncompressedSize, 45300);
    // 45300 + 60000 = 105300: block 2 fills to 102400 and the remaining 2900 bytes start block 3,
    // giving 310100 bytes in total.
    EXPECT_EQ(b->Write(more.data() + 100, 60000), 60000);
    EXPECT_EQ(b->BLOBDescriptor().NumBlocks, 4);
    EXPECT_EQ(b->Headers().Items[2].UncompressedSize, 102400);
    EXPECT_EQ(b->Headers().Items[3].UncompressedSize, 2900);
    EXPECT_EQ(b->BLOBDescriptor().UncompressedSize, 310100);

    Bytes expected = data;
    expected.insert(expected.end(), more.begin(), more.end());
    // The descriptor changed with the writes, so it must be saved before reopening or Open would
    // see the old three-block chain.
    descriptor = b->BLOBDescriptor();
    b.reset();
    auto again = Open();
    EXPECT_EQ(ReadAll(*again), expected);
}

TEST_F(BLOBChain, ReadsDecompressOnlyTheBlocksTheyTouch) {
    // Spoil the last block's CRC: opening does not notice, reading it does.
    const int64_t h2 = HeaderPos(2);
    // Offset 8 is the header's Crc32; only block 2 is spoilt, so reads inside blocks 0 and 1 still
    // succeed.
    Poke32(h2 + 8, 12345);
    auto b = Open();
    uint8_t buf[10];
    b->SetPosition(102400 - 5);
    // Reading 10 bytes from 102395 spans the boundary of blocks 0 and 1, ending at position
    // 102405.
    ASSERT_EQ(b->Read(buf, 10), 10);
    EXPECT_EQ(std::memcmp(buf, data.data() + 102400 - 5, 10), 0);
    EXPECT_EQ(b->Position(), 102405);
    b->SetPosition(204800 + 7);
    EXPECT_EQ(voz_test::NativeErrorOf([&] { b->Read(buf, 1); }), 10089);
    EXPECT_EQ(b->Position(), 204807);  // a failed load leaves the stream as it was
    b->SetPosition(3);
    ASSERT_EQ(b->Read(buf, 10), 10);
    EXPECT_EQ(std::memcmp(buf, data.data() + 3, 10), 0);
    try {
        b->SetPosition(249999);
        b->Read(buf, 1);
    } catch (const EVOZException& e) {
        // The message carries both the stored CRC value and the native code 10089 that the
        // previous read returned.
        EXPECT_NE(std::string(e.what()).find("Header.Crc32 = 12345 - Native error: 10089"), std::string::npos) << e.what();
    }
    // Reads at or past the end and of no bytes give nothing.
    b->SetPosition(250000);
    EXPECT_EQ(b->Read(buf, 10), 0);
    b->SetPosition(0);
    EXPECT_EQ(b->Read(buf, 0), 0);
}

TEST_F(BLOBChain, WritesBeforeTheEndChangeNothing) {
    const Bytes before = Contents(store);
    auto b = Open();
    b->SetPosition(5);
    // Writes only append: at position 5 the write returns 0 and leaves size and stored bytes
    // unchanged.
    EXPECT_EQ(b->Write("0123456789", 10), 0);
    EXPECT_EQ(b->Size(), 250000);
    EXPECT_EQ(Contents(store), before);
}

TEST_F(BLOBChain, Truncation) {
    const int64_t h1 = HeaderPos(1);
    {
        auto b = Open();
        b->SetPosition(200000);
        // Cutting at 150000 keeps block 0 whole and shortens block 1 to 150000 - 102400 = 47600;
        // the position beyond the new end is pulled back to it.
        b->SetSize(150000);
        EXPECT_EQ(b->Position(), 150000);
        EXPECT_EQ(b->BLOBDescriptor().NumBlocks, 2);
        EXPECT_EQ(b->BLOBDescriptor().UncompressedSize, 150000);
        descriptor = b->BLOBDescriptor();
    }
    const Bytes raw = Contents(store);
    auto blocks = WalkZlibChain(raw, 0, 2);
    EXPECT_EQ(blocks[1].pos, h1);
    EXPECT_EQ(blocks[1].header.UncompressedSize, 47600);
    EXPECT_EQ(blocks[1].header.Crc32, CRC32(0, data.data() + 102400, 47600));
    // The rewritten block 1 stays at its old header position and the underlying stream ends right
    // after its data.
    EXPECT_EQ(static_cast<int64_t>(raw.size()), h1 + 20 + blocks[1].header.CompressedSize);
    auto b = Open();
    EXPECT_EQ(ReadAll(*b), Bytes(data.begin(), data.begin() + 150000));

    // A cut at a block boundary keeps whole blocks and the underlying size.
    store.SetSize(0);
    // Empties the store and reruns SetUp to build a fresh 250000-byte chain for the second case.
    SetUp();
    const int64_t stored = store.Size();
    {
        auto c = Open();
        // 204800 is exactly two blocks, so no block is recompressed; the underlying stream keeps
        // its size and only the descriptor drops block 2.
        c->SetSize(204800);
        EXPECT_EQ(c->BLOBDescriptor().NumBlocks, 2);
        descriptor = c->BLOBDescriptor();
    }
    EXPECT_EQ(store.Size(), stored);
    auto c = Open();
    EXPECT_EQ(ReadAll(*c), Bytes(data.begin(), data.begin() + 204800));
    c->SetSize(0);
    EXPECT_EQ(c->Size(), 0);
    EXPECT_EQ(c->BLOBDescriptor().NumBlocks, 0);
}

TEST_F(BLOBChain, SettingTheSameSizeDoesNothing) {
    // If SetSize loaded the last block, the spoilt CRC would raise 10089; a native error of 0
    // shows it was skipped.
    Poke32(HeaderPos(2) + 8, 1);  // a spoilt last block is not even loaded
    const Bytes before = Contents(store);
    auto b = Open();
    b->SetPosition(100);
    EXPECT_EQ(voz_test::NativeErrorOf([&] { b->SetSize(250000); }), 0);
    EXPECT_EQ(b->Position(), 100);
    EXPECT_EQ(Contents(store), before);
}

TEST_F(BLOBChain, GrowingAppendsZeros) {
    auto b = Open();
    // 250000 to 260000 stays within three blocks (up to 307200), so block 2 grows to 55200 with
    // zeros added.
    b->SetSize(260000);
    EXPECT_EQ(b->Size(), 260000);
    EXPECT_EQ(b->BLOBDescriptor().NumBlocks, 3);
    Bytes all = ReadAll(*b);
    EXPECT_EQ(Bytes(all.begin(), all.begin() + 250000), data);
    EXPECT_EQ(Bytes(all.begin() + 250000, all.end()), Bytes(10000, 0));
}

TEST_F(BLOBChain, ShortChainFailsUnlessRepairing) {
    // Claiming a fourth block that the chain does not have is refused on open with 10082; repair
    // drops the count back to 3.
    descriptor.NumBlocks = 4;
    EXPECT_EQ(voz_test::NativeErrorOf([&] { Open(); }), 10082);
    auto b = Open(true);
    EXPECT_EQ(b->BLOBDescriptor().NumBlocks, 3);
    EXPECT_EQ(ReadAll(*b), data);
}

TEST_F(BLOBChain, CorruptHeadersAreRefusedBeforeUse) {
    struct Case {
        const char* what;
        int block;
        int field;  // byte offset in the header
        int32_t value;
        int32_t openCode;  // 0: opens, fails on reading the block
        int32_t readCode;
    } cases[] = {
        {"negative compressed size", 1, 0, -5, 10086, 0},
        {"zero compressed size", 0, 0, 0, 10086, 0},
        {"compressed size past the stream", 2, 0, 0x7FFFFFF0, 10086, 0},
        {"plain size of 0", 2, 4, 0, 10088, 0},
        {"plain size above the block size", 2, 4, 102401, 10088, 0},
        {"short middle block", 1, 4, 100, 10088, 0},
        {"link pointing back", 0, 12, 0, 10083, 0},
        {"link into the header", 1, 12, 19, 10083, 0},
        {"link past the stream", 0, 12, 0x7FFFFFFF, 10083, 0},
        {"link into the block's data", 0, 12, 25, 10083, 0},
        {"last block's link into its data", 2, 12, 20, 10083, 0},
        {"last block's link past the stream", 2, 12, 0x7FFFFFFF, 10083, 0},
        {"plain size differing from the data", 2, 4, 45199, 0, 10088},
        {"compressed size cutting the data", 2, 0, 100, 0, 10087},
    };
    const Bytes pristine = Contents(store);
    for (const auto& c : cases) {
        store.SetPosition(0);
        store.SetSize(0);
        store.Write(pristine.data(), static_cast<int32_t>(pristine.size()));
        const int64_t at = HeaderPos(c.block);
        Poke32(at + c.field, c.value);
        // When the link is edited, the four bytes at offset 16 are cleared as well before opening.
        if (c.field == 12) Poke32(at + 16, 0);
        if (c.openCode) {
            EXPECT_EQ(voz_test::NativeErrorOf([&] { Open(); }), c.openCode) << c.what;
            continue;
        }
        auto b = Open();
        uint8_t buf[4];
        // Reads one byte into the spoilt block, so the failure comes from loading that block
        // rather than from opening.
        b->SetPosition(int64_t(c.block) * 102400 + 1);
        EXPECT_EQ(voz_test::NativeErrorOf([&] { b->Read(buf, 4); }), c.readCode) << c.what;
    }
}

TEST_F(BLOBChain, RepairKeepsOnlyBlocksThatReadsCanPlace) {
    // The short last block moved to the front, the two full blocks behind
    // it, and a fourth block missing: reads place positions by block size,
    // so only the short first block can be kept.
    const Bytes raw = Contents(store);
    const int64_t h2 = HeaderPos(2);
    Bytes moved(raw.begin() + h2, raw.end());
    // Rotates the stored bytes so block 2's 45200-byte block comes first; with three blocks it
    // then looks like a short block before the end and is refused with 10088.
    moved.insert(moved.end(), raw.begin(), raw.begin() + h2);
    store.SetSize(0);
    store.SetPosition(0);
    store.Write(moved.data(), static_cast<int32_t>(moved.size()));
    descriptor.NumBlocks = 3;
    EXPECT_EQ(voz_test::NativeErrorOf([&] { Open(); }), 10088);
    descriptor.NumBlocks = 4;
    EXPECT_EQ(voz_test::NativeErrorOf([&] { Open(); }), 10082);
    auto b = Open(true);
    // Positions are computed as index times block size, so only the first block, a short one that
    // can also be the last, is kept, and the BLOB becomes its 45200 bytes.
    EXPECT_EQ(b->BLOBDescriptor().NumBlocks, 1);
    EXPECT_EQ(b->Size(), 45200);
    EXPECT_EQ(ReadAll(*b), Bytes(data.begin() + 204800, data.end()));
}

TEST(CompressedBLOBStream, WritingPastTheEndFillsWithZeros) {
    TVOZMemoryStream store;
    TVOZCompressedBLOBStream b(&store, NewDescriptor(acaZLIB, 1), true);
    // Seeking past the end is allowed; the following write fills positions 0..999 with zeros in
    // the same single block.
    EXPECT_EQ(b.Seek(1000, rtl::soBeginning), 1000);
    EXPECT_EQ(b.Write("x", 1), 1);
    EXPECT_EQ(b.Size(), 1001);
    EXPECT_EQ(b.BLOBDescriptor().NumBlocks, 1);
    Bytes all = ReadAll(b);
    EXPECT_EQ(Bytes(all.begin(), all.begin() + 1000), Bytes(1000, 0));
    EXPECT_EQ(all[1000], 'x');
    // A negative seek stops at 0; seeks from the current position and the end.
    EXPECT_EQ(b.Seek(-5, rtl::soBeginning), 0);
    EXPECT_EQ(b.Seek(10, rtl::soCurrent), 10);
    // soEnd counts from size 1001, so -1 gives 1000.
    EXPECT_EQ(b.Seek(-1, rtl::soEnd), 1000);
}

TEST(CompressedBLOBStream, EveryAlgorithmInPiecesAndRandomReads) {
    const Bytes data = vozt::MakeMixed(700000, 8);
    std::mt19937 rng(4);
    struct Case {
        TVOZCompressionAlgorithm alg;
        uint8_t mode;
        int32_t blockSize;
    } cases[] = {{acaZLIB, 9, 65536}, {acaBZIP, 2, 200000}, {acaPPM, 1, 150000}, {acaZLIB, 1, 0}};
    for (const auto& c : cases) {
        TVOZTemporaryStream store(true);
        const uint8_t prefix[7] = {1, 2, 3, 4, 5, 6, 7};
        // The chain starts at position 7; the check at the end confirms the seven prefix bytes
        // were never overwritten.
        store.Write(prefix, 7);  // the chain may begin anywhere in the underlying stream
        TVOZBLOBDescriptor d;
        {
            TVOZCompressedBLOBStream b(&store, NewDescriptor(c.alg, c.mode, c.blockSize, 7), true);
            size_t done = 0;
            while (done < data.size()) {
                // Random pieces up to 180000 bytes cross block boundaries of every tested block
                // size, so partial blocks are appended to repeatedly.
                size_t n = std::min<size_t>(data.size() - done, 1 + rng() % 180000);
                ASSERT_EQ(b.Write(data.data() + done, static_cast<int32_t>(n)), static_cast<int32_t>(n));
                done += n;
            }
            d = b.BLOBDescriptor();
        }
        if (c.blockSize == 0) {
            EXPECT_EQ(d.BlockSize, 524288);  // chosen from mode 1
        }
        TVOZCompressedBLOBStream b(&store, d, false);
        EXPECT_EQ(b.Size(), static_cast<int64_t>(data.size()));
        for (int i = 0; i < 20; ++i) {
            int64_t at = rng() % data.size();
            int32_t n = static_cast<int32_t>(1 + rng() % 250000);
            Bytes buf(static_cast<size_t>(n));
            b.SetPosition(at);
            int32_t got = b.Read(buf.data(), n);
            // A read near the end is clipped to the bytes that remain, for example 250000
            // requested at 699000 gives 1000.
            ASSERT_EQ(got, static_cast<int32_t>(std::min<int64_t>(n, static_cast<int64_t>(data.size()) - at)));
            EXPECT_EQ(std::memcmp(buf.data(), data.data() + at, static_cast<size_t>(got)), 0) << int(c.alg);
        }
        uint8_t first[7];
        store.SetPosition(0);
        store.Read(first, 7);
        EXPECT_EQ(std::memcmp(first, prefix, 7), 0);
    }
}

TEST(CompressedBLOBStream, CompressionFailureAndBlockSizes) {
    TVOZMemoryStream store;
    // ZLIB mode 10 fails on the first write with native code 10085 and an output size of 0.
    TVOZCompressedBLOBStream b(&store, NewDescriptor(acaZLIB, 10), true);
    try {
        b.Write("0123456789", 10);
        FAIL();
    } catch (const EVOZException& e) {
        EXPECT_STREQ(e.what(), "Compress buffer failed. CompAlg = 1, CompMode = 10, InSize = 10, OutSize = 0 - Native error: 10085");
    }
    struct Mode {
        uint8_t mode;
        int32_t blockSize;
    } modes[] = {{0, 102400}, {1, 524288}, {3, 524288}, {4, 1048576}, {6, 1048576}, {7, 1572864}, {9, 1572864}};
    // Block size grows with the mode: 102400 for 0, then 524288, 1048576 and 1572864 for the
    // tested higher ranges.
    for (Mode m : modes) EXPECT_EQ(TVOZCompressedBLOBStream::BlockSizeForMode(m.mode), m.blockSize);
}

TEST(CompressedBLOBStream, UncompressedIsAPlainWindow) {
    TVOZMemoryStream store;
    store.Write("HEAD", 4);
    const Bytes data = vozt::MakeText(5000, 3);
    TVOZBLOBDescriptor d = NewDescriptor(acaNone, 0, 102400, 4);
    {
        TVOZCompressedBLOBStream b(&store, d, true);
        EXPECT_EQ(b.Write(data.data(), 5000), 5000);
        EXPECT_EQ(b.Size(), 5000);
        EXPECT_EQ(b.CompressionRate(), 0.0);
        // CompressedSize here is 5004, the 4-byte head plus 5000 stored bytes, and the rate is 0
        // since nothing is compressed.
        EXPECT_EQ(b.CompressedSize(), 5004);
        d = b.BLOBDescriptor();
    }
    EXPECT_EQ(d.UncompressedSize, 5000);
    EXPECT_EQ(Bytes(store.Buffer() + 4, store.Buffer() + 5004), data);
    TVOZCompressedBLOBStream b(&store, d, false);
    EXPECT_EQ(ReadAll(b), data);
    b.SetSize(100);
    // Truncating a plain window cuts the underlying stream at start plus new size, 4 + 100.
    EXPECT_EQ(store.Size(), 104);
    // Stored plain bytes that are not all there.
    d.UncompressedSize = 6000;
    // A descriptor claiming 6000 bytes where only 100 are stored fails with 10081, but opening
    // with repair succeeds.
    EXPECT_EQ(voz_test::NativeErrorOf([&] { TVOZCompressedBLOBStream c(&store, d, false); }), 10081);
    EXPECT_EQ(voz_test::NativeErrorOf([&] { TVOZCompressedBLOBStream c(&store, d, false, true); }), 0);
}
