#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>

#include "CompressionTestData.h"
#include "engine/foundation/VOZBZip2.h"
#include "engine/foundation/VOZCompression.h"
#include "engine/foundation/VOZCrc32Clmul.h"
#include "engine/foundation/VOZZlib.h"

using namespace voz;
using vozt::Bytes;

namespace {

Bytes Compress(TVOZCompressionAlgorithm alg, uint8_t mode, const Bytes& in) {
    uint8_t* out = nullptr;
    int32_t n = 0;
    if (!VOZInternalCompressBuffer(alg, mode, in.data(), static_cast<int32_t>(in.size()), out, n)) return {};
    TVOZHeapBuffer hold(out);
    return Bytes(out, out + n);
}

bool Decompress(TVOZCompressionAlgorithm alg, const Bytes& in, int32_t expected, Bytes& plain) {
    uint8_t* out = nullptr;
    int32_t n = expected;
    if (!VOZInternalDecompressBuffer(alg, in.data(), static_cast<int32_t>(in.size()), out, n)) {
        EXPECT_EQ(out, nullptr);
        return false;
    }
    TVOZHeapBuffer hold(out);
    plain.assign(out, out + n);
    return true;
}

}  // namespace

namespace {

// The checksum as the engine first computed it, a byte at a time: every
// stored checksum was made so.
uint32_t ByteAtATimeCRC32(uint32_t crc, const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return crc;
}

// A test that turns the checksum's instructions off turns them on again
// however it ends.
struct RestoreCrcInstructions {
    ~RestoreCrcInstructions() {
        compression_detail::UseCrcInstructions(true);
        compression_detail::UseWideCrcInstructions(true);
    }
};

}  // namespace

TEST(CRC32, SameAsByteAtATimeFromAnyStartValue) {
    EXPECT_EQ(CRC32(0, "abc", 3), 0xCA6598D0u);
    // Random lengths (across zlib's word and block sizes), start values and
    // alignments of the data.
    std::mt19937 rng(462);
    const Bytes data = vozt::MakeRandom(9000, 465);
    for (int i = 0; i < 400; ++i) {
        const size_t offset = rng() % 16;
        const size_t n = i < 64 ? static_cast<size_t>(i) : rng() % (data.size() - offset);
        const uint32_t start = i % 3 == 0 ? 0u : static_cast<uint32_t>(rng());
        ASSERT_EQ(CRC32(start, data.data() + offset, static_cast<uint32_t>(n)),
                  ByteAtATimeCRC32(start, data.data() + offset, n))
            << "length " << n << " start " << start << " offset " << offset;
    }
    // Nothing to add keeps the start value, even without a buffer.
    EXPECT_EQ(CRC32(0x12345678u, nullptr, 0), 0x12345678u);
    // Continuing from a partial value gives the value of the whole.
    EXPECT_EQ(CRC32(CRC32(0, "ab", 2), "c", 1), 0xCA6598D0u);
}

// Pages are checked through the CPU's carry-less multiplication where it
// has it, 256 bytes a step in the 512-bit registers where it has those,
// then 64 bytes a step and the tail through tables; every way gives the
// checksum made a byte at a time, at the lengths where the folding's steps
// and the tail meet, the page sizes among them, from any start value and
// alignment.
TEST(CRC32, FoldingAndTablesAgreeAtEveryBlockBoundary) {
    const RestoreCrcInstructions restore;
    const Bytes data = vozt::MakeRandom(70000, 466);
    const size_t lengths[] = {1,    15,   16,   17,   48,   63,   64,   65,   79,   80,   81,    127,
                              128,  129,  143,  191,  192,  255,  256,  496,  511,  512,  513,   527,
                              575,  576,  767,  768,  1000, 4064, 4072, 4088, 4096, 8160, 8192,  16368,
                              32752, 65504, 65536, 69983};
    std::mt19937 rng(467);
    enum Way { Wide, Folding, Tables };
    for (const Way way : {Wide, Folding, Tables}) {
        const bool folding = compression_detail::UseCrcInstructions(way != Tables);
        const bool wide = compression_detail::UseWideCrcInstructions(way == Wide);
        if ((way != Tables && !folding) || (way == Wide && !wide)) continue;  // a CPU without the instructions
        const char* name = way == Wide ? "wide folding" : way == Folding ? "folding" : "tables";
        for (const size_t n : lengths)
            for (int trial = 0; trial < 3; ++trial) {
                const size_t offset = trial == 0 ? 0 : rng() % 16;
                const uint32_t start = trial == 0 ? 0u : static_cast<uint32_t>(rng());
                ASSERT_EQ(CRC32(start, data.data() + offset, static_cast<uint32_t>(n)),
                          ByteAtATimeCRC32(start, data.data() + offset, n))
                    << name << ", length " << n << " start " << start << " offset "
                    << offset;
            }
    }
    // zlib agrees on a whole page too (its value is inverted before and after).
    compression_detail::UseCrcInstructions(true);
    compression_detail::UseWideCrcInstructions(true);
    EXPECT_EQ(CRC32(0, data.data(), 4096), ~static_cast<uint32_t>(crc32(0xFFFFFFFFul, data.data(), 4096)));
}

// A length no multiple of 16 folds its last bytes too, as a lane shifted
// by them: every tail length, on the shortest folded run, on runs where
// the 512-bit and the 64-byte steps end and on a page's data (4,056 bytes),
// each at random offsets and start values, agrees with zlib; so do random
// lengths.
TEST(CRC32, FoldedTailsAgreeWithZlib) {
    const RestoreCrcInstructions restore;
    const Bytes data = vozt::MakeRandom(9000, 468);
    const auto zlibCrc = [](uint32_t Start, const uint8_t* p, size_t n) {
        return ~static_cast<uint32_t>(crc32(~Start, p, static_cast<uInt>(n)));
    };
    struct Case {
        const char* Name;
        bool Wide;
    };
    const Case ways[] = {{"wide folding", true}, {"folding", false}};
    const size_t bodies[] = {64, 80, 192, 512, 768, 4048};
    std::mt19937 rng(469);
    for (const Case& way : ways) {
        const bool folding = compression_detail::UseCrcInstructions(true);
        const bool wide = compression_detail::UseWideCrcInstructions(way.Wide);
        if (!folding || wide != way.Wide) continue;  // a CPU without the instructions
        for (const size_t body : bodies)
            for (size_t tail = 1; tail < 16; ++tail)
                for (int trial = 0; trial < 4; ++trial) {
                    const size_t n = body + tail;
                    const size_t offset = rng() % 64;
                    const uint32_t start = trial == 0 ? 0u : static_cast<uint32_t>(rng());
                    ASSERT_EQ(CRC32(start, data.data() + offset, static_cast<uint32_t>(n)),
                              zlibCrc(start, data.data() + offset, n))
                        << way.Name << ", length " << n << " start " << start << " offset " << offset;
                }
        for (int trial = 0; trial < 300; ++trial) {
            const size_t offset = rng() % 64;
            const size_t n = 64 + rng() % (data.size() - 64 - offset);
            const uint32_t start = static_cast<uint32_t>(rng());
            ASSERT_EQ(CRC32(start, data.data() + offset, static_cast<uint32_t>(n)),
                      zlibCrc(start, data.data() + offset, n))
                << way.Name << ", length " << n << " start " << start << " offset " << offset;
        }
    }
}

TEST(CompressionAlgorithm, NamesAndLookup) {
    EXPECT_EQ(VOZCompressionAlgorithmNames[acaNone], u"NONE");
    EXPECT_EQ(VOZCompressionAlgorithmNames[acaPPM], u"PPM");
    struct Case {
        std::u16string name;
        TVOZCompressionAlgorithm expected;
    } cases[] = {{u"zlib", acaZLIB}, {u"ZLIB", acaZLIB}, {u"bZiP", acaBZIP}, {u"ppm", acaPPM},
                 {u"LZMA", acaNone}, {u"NONE", acaNone}, {u"", acaNone},     {u"zlib ", acaNone}};
    for (const auto& c : cases) EXPECT_EQ(GetCompressionAlgorithm(c.name), c.expected);
}

TEST(CompressionDispatch, RoundTripEveryAlgorithmAndMode) {
    const Bytes text = vozt::MakeText(150000);
    const Bytes small = {42};
    struct Case {
        TVOZCompressionAlgorithm alg;
        uint8_t mode;
    } cases[] = {{acaZLIB, 0}, {acaZLIB, 1}, {acaZLIB, 6}, {acaZLIB, 9}, {acaBZIP, 1},
                 {acaBZIP, 9}, {acaPPM, 1},  {acaPPM, 6},  {acaPPM, 9}};
    for (const auto& c : cases) {
        for (const Bytes* in : {&text, &small}) {
            Bytes packed = Compress(c.alg, c.mode, *in);
            ASSERT_FALSE(packed.empty()) << int(c.alg) << "/" << int(c.mode);
            if (in == &text && c.mode != 0) {
                EXPECT_LT(packed.size(), in->size() / 2);
            }
            Bytes plain;
            ASSERT_TRUE(Decompress(c.alg, packed, static_cast<int32_t>(in->size()), plain));
            EXPECT_EQ(plain, *in) << int(c.alg) << "/" << int(c.mode);
            if (c.alg != acaPPM) {  // ZLIB and BZIP also work without the expected size
                ASSERT_TRUE(Decompress(c.alg, packed, 0, plain));
                EXPECT_EQ(plain, *in);
            }
        }
    }
}

TEST(CompressionDispatch, OutputGrowsWhenTheEstimateIsTooSmall) {
    // Highly compressible data inflates to many times the input: both
    // decompressors must grow their output past the first estimate, zlib's
    // hundreds of times, bzip2's a few. (Each growth copies the output so
    // far, which the sanitizers make slow: more bytes add time, not cases.)
    Bytes runs(300000, 'a');
    for (size_t i = 0; i < runs.size(); i += 50000) runs[i] = 'b';
    for (auto alg : {acaZLIB, acaBZIP}) {
        Bytes packed = Compress(alg, 9, runs);
        ASSERT_FALSE(packed.empty());
        Bytes plain;
        ASSERT_TRUE(Decompress(alg, packed, 10, plain));
        EXPECT_EQ(plain, runs);
    }
}

// A zlib stream is inflated in one step when the estimate holds it, and
// grown on otherwise: every estimate gives the same bytes, and a stream
// cut anywhere (its check alone included) fails, even when what is left
// fills the estimated buffer exactly.
TEST(CompressionDispatch, ZlibAnswersAlikeWhateverTheEstimate) {
    const Bytes text = vozt::MakeText(20000, 3);
    const Bytes packed = Compress(acaZLIB, 6, text);
    ASSERT_FALSE(packed.empty());
    const int32_t size = static_cast<int32_t>(text.size());
    for (const int32_t estimate : {size, size - 1, size + 1, size * 2, 1, 0}) {
        Bytes plain;
        ASSERT_TRUE(Decompress(acaZLIB, packed, estimate, plain)) << estimate;
        EXPECT_EQ(plain, text) << estimate;
    }
    struct Cut {
        size_t Dropped;  // bytes cut off the stream's end
        int32_t Estimate;
    };
    for (const Cut c : {Cut{4, size}, Cut{1, size}, Cut{4, size + 100}, Cut{packed.size() / 3, size}, Cut{4, 0}}) {
        const Bytes cut(packed.begin(), packed.end() - static_cast<std::ptrdiff_t>(c.Dropped));
        Bytes plain;
        EXPECT_FALSE(Decompress(acaZLIB, cut, c.Estimate, plain)) << c.Dropped << " cut, estimate " << c.Estimate;
    }
}

// Inflating into the caller's buffer answers what the buffer-making
// inflate answers for the same stream and claimed size: the plain size
// when the stream is what it claims, its own length when it is longer or
// shorter, 0 for a damaged one; and only the exact answer vouches for the
// bytes.
TEST(CompressionDispatch, InflateIntoAnswersAsTheHeapInflate) {
    const Bytes text = vozt::MakeText(20000, 3);
    const Bytes packed = Compress(acaZLIB, 6, text);
    const Bytes tiny = Compress(acaZLIB, 9, Bytes(285, 'a'));
    ASSERT_FALSE(packed.empty());
    ASSERT_FALSE(tiny.empty());
    const int32_t size = static_cast<int32_t>(text.size());
    const Bytes cut(packed.begin(), packed.end() - 4);
    Bytes flipped = packed;
    flipped[flipped.size() / 2] ^= 0x5A;
    const Bytes garbage = vozt::MakeRandom(1000);
    const struct {
        const Bytes* Stream;
        int32_t Claimed;
    } cases[] = {
        {&packed, size},  {&packed, size - 1}, {&packed, 1},   {&packed, size + 1}, {&packed, size * 2},
        {&tiny, 285},     {&tiny, 284},        {&tiny, 286},   {&cut, size},        {&cut, size + 100},
        {&flipped, size}, {&garbage, 1000},    {&garbage, 1},
    };
    for (const auto& c : cases) {
        const Bytes& stream = *c.Stream;
        const int32_t n = static_cast<int32_t>(stream.size());
        uint8_t* heap = nullptr;
        int32_t heapSize = c.Claimed;
        const bool heapOk = VOZInternalDecompressBuffer(acaZLIB, stream.data(), n, heap, heapSize);
        TVOZHeapBuffer hold(heap);
        const std::u16string heapText = VOZCompressionGetLastError();
        Bytes into(static_cast<size_t>(c.Claimed));
        const int32_t got = VOZInternalInflateInto(stream.data(), n, into.data(), c.Claimed);
        EXPECT_EQ(got, heapOk ? heapSize : 0) << n << " bytes claiming " << c.Claimed;
        EXPECT_EQ(VOZCompressionGetLastError(), heapText) << c.Claimed;
        if (heapOk && heapSize == c.Claimed) {
            EXPECT_TRUE(std::equal(into.begin(), into.end(), heap)) << c.Claimed;
        }
    }
    Bytes room(10);
    EXPECT_EQ(VOZInternalInflateInto(packed.data(), 0, room.data(), 10), 0);
    EXPECT_EQ(VOZInternalInflateInto(packed.data(), static_cast<int32_t>(packed.size()), room.data(), 0), 0);
}

TEST(CompressionDispatch, Failures) {
    const Bytes data = vozt::MakeText(100000);
    uint8_t* const untouched = reinterpret_cast<uint8_t*>(0x1);
    uint8_t* out = untouched;
    int32_t n = 77;
    EXPECT_FALSE(VOZInternalCompressBuffer(acaZLIB, 6, data.data(), 0, out, n));
    EXPECT_EQ(n, 0);
    EXPECT_EQ(out, untouched);
    n = 77;
    EXPECT_FALSE(VOZInternalCompressBuffer(acaNone, 6, data.data(), 100, out, n));
    EXPECT_EQ(n, 0);
    EXPECT_EQ(out, untouched);

    EXPECT_TRUE(Compress(acaZLIB, 10, data).empty());  // deflate levels end at 9
    EXPECT_TRUE(Compress(acaBZIP, 0, data).empty());   // bzip2 has no block size 0
    EXPECT_TRUE(Compress(acaBZIP, 10, data).empty());
    EXPECT_TRUE(Compress(static_cast<TVOZCompressionAlgorithm>(4), 1, data).empty());

    Bytes plain;
    Bytes garbage = vozt::MakeRandom(1000);
    EXPECT_FALSE(Decompress(acaZLIB, garbage, 0, plain));
    EXPECT_EQ(VOZCompressionGetLastError(), u"");  // only a failed inflate set-up sets a text
    EXPECT_FALSE(Decompress(acaBZIP, garbage, 0, plain));
    EXPECT_FALSE(Decompress(acaPPM, garbage, 1000, plain));
    EXPECT_FALSE(Decompress(acaNone, garbage, 1000, plain));
    EXPECT_FALSE(Decompress(acaZLIB, Bytes{}, 0, plain));

    // Cut streams fail instead of returning a part.
    for (auto alg : {acaZLIB, acaBZIP, acaPPM}) {
        Bytes packed = Compress(alg, 5, data);
        ASSERT_FALSE(packed.empty());
        packed.resize(packed.size() / 2);
        EXPECT_FALSE(Decompress(alg, packed, static_cast<int32_t>(data.size()), plain)) << int(alg);
    }
    // PPM needs the expected size.
    Bytes packed = Compress(acaPPM, 1, data);
    EXPECT_FALSE(Decompress(acaPPM, packed, 0, plain));
}

TEST(CompressionDispatch, ZlibStreamNeedingADictionaryFails) {
    // A valid zlib stream made with a preset dictionary: inflate asks for the
    // dictionary, which the engine never has.
    const char dict[] = "calendar prayer times";
    Bytes src = vozt::MakeText(5000);
    z_stream zs{};
    ASSERT_EQ(deflateInit(&zs, 6), Z_OK);
    ASSERT_EQ(deflateSetDictionary(&zs, reinterpret_cast<const Bytef*>(dict), sizeof dict - 1), Z_OK);
    Bytes packed(deflateBound(&zs, src.size()));
    zs.next_in = src.data();
    zs.avail_in = static_cast<uInt>(src.size());
    zs.next_out = packed.data();
    zs.avail_out = static_cast<uInt>(packed.size());
    ASSERT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    packed.resize(zs.total_out);
    deflateEnd(&zs);
    Bytes plain;
    EXPECT_FALSE(Decompress(acaZLIB, packed, 0, plain));
}

TEST(CompressionWrappers, RaiseTheDocumentedErrors) {
    const Bytes data = vozt::MakeText(1000);
    uint8_t* out = nullptr;
    int32_t n = 0;
    try {
        ZLIBCompressBuf(data.data(), 1000, out, n, 10);
        FAIL();
    } catch (const ECompressionError& e) {
        EXPECT_STREQ(e.what(), "error -2");
    }
    try {
        BZCompressBuf(data.data(), 1000, out, n, 0);
        FAIL();
    } catch (const EBZCompressionError& e) {
        EXPECT_STREQ(e.what(), "error -2");
    }
    try {
        Bytes garbage = vozt::MakeRandom(100);
        BZDecompressBuf(garbage.data(), 100, 0, out, n);
        FAIL();
    } catch (const EBZDecompressionError& e) {
        EXPECT_STREQ(e.what(), "error -5");  // not a bzip2 stream
    }
    ZLIBDecompressBuf(data.data(), 1000, 0, out, n);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(n, 0);
}

TEST(CompressionReference, PythonDecodesOursAndWeDecodeTheirs) {
    const Bytes text = vozt::MakeText(200000, 7);
    const Bytes mixed = vozt::MakeMixed(300000, 7);
    const char* inflate = "import sys,zlib; open(sys.argv[2],\"wb\").write(zlib.decompress(open(sys.argv[1],\"rb\").read()))";
    const char* bunzip = "import sys,bz2; open(sys.argv[2],\"wb\").write(bz2.decompress(open(sys.argv[1],\"rb\").read()))";
    const char* deflate = "import sys,zlib; open(sys.argv[2],\"wb\").write(zlib.compress(open(sys.argv[1],\"rb\").read(), 9))";
    const char* bzip = "import sys,bz2; open(sys.argv[2],\"wb\").write(bz2.compress(open(sys.argv[1],\"rb\").read(), 3))";
    for (const Bytes* in : {&text, &mixed}) {
        Bytes viaPython;
        Bytes ours = Compress(acaZLIB, 6, *in);
        ASSERT_TRUE(vozt::RunPython(inflate, ours, viaPython));
        EXPECT_EQ(viaPython, *in);
        ours = Compress(acaBZIP, 9, *in);
        ASSERT_TRUE(vozt::RunPython(bunzip, ours, viaPython));
        EXPECT_EQ(viaPython, *in);

        Bytes theirs, plain;
        ASSERT_TRUE(vozt::RunPython(deflate, *in, theirs));
        ASSERT_TRUE(Decompress(acaZLIB, theirs, 0, plain));
        EXPECT_EQ(plain, *in);
        ASSERT_TRUE(vozt::RunPython(bzip, *in, theirs));
        ASSERT_TRUE(Decompress(acaBZIP, theirs, static_cast<int32_t>(in->size()), plain));
        EXPECT_EQ(plain, *in);
    }
}

TEST(InternalFileCompressionHeader, TenLittleEndianBytes) {
    TVOZInternalFileCompressionHeader h;
    h.StoredSize = 0x01020304;
    h.PlainSize = 0x0A0B0C0D;
    h.CompressionAlgorithm = acaZLIB;
    uint8_t b[10];
    h.SaveTo(b);
    const uint8_t expected[10] = {10, 4, 3, 2, 1, 0x0D, 0x0C, 0x0B, 0x0A, 1};
    EXPECT_EQ(std::memcmp(b, expected, 10), 0);
    auto back = TVOZInternalFileCompressionHeader::LoadFrom(b);
    EXPECT_EQ(back.StoredSize, h.StoredSize);
    EXPECT_EQ(back.PlainSize, h.PlainSize);
    EXPECT_EQ(back.CompressionAlgorithm, acaZLIB);
    EXPECT_TRUE(back.IsValid());
    TVOZInternalFileCompressionHeader fresh;  // a new file: 10, 0, 0, none
    EXPECT_TRUE(fresh.IsValid());
    b[0] = 9;
    EXPECT_FALSE(TVOZInternalFileCompressionHeader::LoadFrom(b).IsValid());
    b[0] = 10;
    b[9] = 7;
    EXPECT_FALSE(TVOZInternalFileCompressionHeader::LoadFrom(b).IsValid());
    b[9] = 1;
    b[4] = 0x80;  // negative stored size
    EXPECT_FALSE(TVOZInternalFileCompressionHeader::LoadFrom(b).IsValid());
}
