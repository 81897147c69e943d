#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <thread>

#include "CompressionTestData.h"
#include "engine/foundation/VOZCompression.h"
#include "engine/foundation/VOZPPM.h"
#include "platform/rtl/Endian.h"
#include "platform/rtl/SysUtils.h"

using namespace voz;
using vozt::Bytes;

namespace {

Bytes PPMCompress(const Bytes& in, int32_t mode) {
    uint8_t* out = nullptr;
    int32_t n = 0;
    PPMCompressBuf(in.data(), static_cast<int32_t>(in.size()), out, n, mode);
    TVOZHeapBuffer hold(out);
    return Bytes(out, out + n);
}

// Decodes with the expected size; the plain bytes, or throws.
Bytes PPMDecompress(const Bytes& in, int32_t expected) {
    uint8_t* out = nullptr;
    int32_t n = expected;
    PPMDecompressBuf(in.data(), static_cast<int32_t>(in.size()), out, n);
    TVOZHeapBuffer hold(out);
    return Bytes(out, out + n);
}

std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const rtl::Exception& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(PPM, ParameterWordByMode) {
    struct Case {
        int32_t mode;
        uint32_t word;
    } cases[] = {{1, 0x6011}, {2, 0x6022}, {3, 0x6063}, {4, 0x60F4}, {5, 0x6156}, {6, 0x6187},
                 {7, 0x6279}, {8, 0x663C}, {9, 0x663F}, {0, 0x6011}, {-7, 0x6011}, {10, 0x663F}, {255, 0x663F}};
    const Bytes one = {'x'};
    for (const auto& c : cases) {
        EXPECT_EQ(PPMParameterWord(c.mode), c.word) << c.mode;
        Bytes packed = PPMCompress(one, c.mode);
        ASSERT_GE(packed.size(), 4u);
        EXPECT_EQ(rtl::LoadU32(packed.data()), c.word) << c.mode;
    }
    Bytes packed = PPMCompress(one, 1);
    EXPECT_EQ(packed[0], 0x11);
    EXPECT_EQ(packed[1], 0x60);
    EXPECT_EQ(packed[2], 0x00);
    EXPECT_EQ(packed[3], 0x00);
}

TEST(PPM, OneByteAndTheDocumentedErrors) {
    const Bytes one = {0xC8};
    Bytes packed = PPMCompress(one, 5);
    EXPECT_GT(packed.size(), 4u);
    EXPECT_LE(packed.size(), 51u);
    EXPECT_EQ(PPMDecompress(packed, 1), one);

    EXPECT_EQ(ErrorOf([&] { PPMDecompress(packed, 0); }), "PPM DecpmpressBuf: OutSize must be set");
    EXPECT_EQ(ErrorOf([&] { PPMDecompress(packed, -1); }), "PPM DecpmpressBuf: OutSize must be set");

    // Only the variant letter G (6) in bits 12 to 15, and nothing above, is read.
    for (uint32_t word : {0x5011u, 0x7011u, 0x16011u, 0x80006011u}) {
        Bytes bad = packed;
        rtl::StoreU32(bad.data(), word);
        EXPECT_EQ(ErrorOf([&] { PPMDecompress(bad, 1); }), "PPM Decompression error") << std::hex << word;
    }
    EXPECT_EQ(ErrorOf([&] { PPMDecompress(Bytes{0x11, 0x60}, 1); }), "PPM Decompression error");
}

TEST(PPM, DecoderTakesOrderAndMemoryFromTheStream) {
    const Bytes text = vozt::MakeText(40000, 3);
    // The same data under two modes gives different streams, each decoding
    // by its own word.
    Bytes a = PPMCompress(text, 2);
    Bytes b = PPMCompress(text, 7);
    EXPECT_NE(a, b);
    EXPECT_EQ(PPMDecompress(a, 40000), text);
    EXPECT_EQ(PPMDecompress(b, 40000), text);
    // An expected size above the real one gives the real length.
    EXPECT_EQ(PPMDecompress(a, 50000), text);
    // One below it fails: the decoder never writes past the caller's size.
    EXPECT_EQ(ErrorOf([&] { PPMDecompress(a, 39999); }), "PPM Decompression error");
}

TEST(PPM, RoundTripsAtEveryMode) {
    const Bytes text = vozt::MakeText(120000, 11);
    const Bytes random = vozt::MakeRandom(30000, 11);
    Bytes runs(20000, 0);
    for (size_t i = 0; i < runs.size(); ++i) runs[i] = static_cast<uint8_t>((i / 700) % 3);
    for (int32_t mode = 1; mode <= 9; ++mode) {
        for (const Bytes* in : {&text, &random, static_cast<const Bytes*>(&runs)}) {
            Bytes packed = PPMCompress(*in, mode);
            EXPECT_LE(packed.size(), in->size() + in->size() / 20 + 50);
            EXPECT_EQ(PPMDecompress(packed, static_cast<int32_t>(in->size())), *in) << "mode " << mode;
        }
        EXPECT_LT(PPMCompress(text, mode).size(), text.size() / 3) << mode;
    }
}

// The compressed form is stored in database files and has no outside
// reference: the same input must give the same stream in every build,
// model restarts included.
TEST(PPM, StoredStreamsStayTheSame) {
    struct Case {
        const char* what;
        Bytes in;
        int32_t mode;
        size_t size;
        uint32_t crc;
    } cases[] = {
        {"text, order 2", vozt::MakeText(20000, 3), 1, 4661, 0x83279B9B},
        {"text, order 7", vozt::MakeText(20000, 3), 5, 3791, 0x97ED603D},
        {"text, order 16", vozt::MakeText(20000, 3), 9, 3871, 0x2E0FE6F4},
        {"mixed, one restart", vozt::MakeMixed(3000000, 12), 1, 715480, 0x351BCBC6},
    };
    for (const auto& c : cases) {
        Bytes packed = PPMCompress(c.in, c.mode);
        EXPECT_EQ(packed.size(), c.size) << c.what;
        EXPECT_EQ(CRC32(0, packed.data(), static_cast<uint32_t>(packed.size())), c.crc) << c.what;
    }
    EXPECT_EQ(PPMRestartCountOfLastRun(), 1);
}

// 10 MB of mixed data overflow the model memory of the small modes: the
// model starts afresh several times, the decoder at the same symbols.
class PPMLargeInput : public ::testing::TestWithParam<int32_t> {};

TEST_P(PPMLargeInput, TenMegabytesOfMixedDataRestartTheModel) {
    const int32_t mode = GetParam();
    const Bytes mixed = vozt::MakeMixed(10 * 1024 * 1024, 5);
    Bytes packed = PPMCompress(mixed, mode);
    const int32_t encoderRestarts = PPMRestartCountOfLastRun();
    EXPECT_GT(encoderRestarts, 0);
    EXPECT_LT(packed.size(), mixed.size() / 2);
    EXPECT_EQ(PPMDecompress(packed, static_cast<int32_t>(mixed.size())), mixed);
    EXPECT_EQ(PPMRestartCountOfLastRun(), encoderRestarts);
}

INSTANTIATE_TEST_SUITE_P(SmallModels, PPMLargeInput, ::testing::Values(1, 3));

TEST(PPM, OutputThatWouldPassTheBoundFailsCleanly) {
    const Bytes random = vozt::MakeRandom(5000, 2);
    const int32_t bound = 5000 + 5000 / 20 + 50;
    // Give the encoder exactly the room it is allowed, and less: it stops at
    // the edge of its buffer (the heap block ends there, so any byte written
    // past it would be caught) and reports failure.
    for (int32_t room : {bound, 4000, 100, 5, 4}) {
        std::unique_ptr<uint8_t[]> out(new uint8_t[room]);
        int32_t n = PPMCompressBuffer(random.data(), 5000, out.get(), PPM_MO[0], PPM_SA[0], room);
        if (room == bound) {
            EXPECT_GT(n, 0);
            EXPECT_LE(n, bound);
        } else {
            EXPECT_EQ(n, 0) << room;
        }
    }
    // Through the dispatch, such a failure is a false result.
    uint8_t* out = nullptr;
    int32_t n = 0;
    EXPECT_TRUE(VOZInternalCompressBuffer(acaPPM, 1, random.data(), 5000, out, n));
    std::free(out);
}

TEST(PPM, DecoderSurvivesCorruptInput) {
    std::mt19937 rng(99);
    const Bytes text = vozt::MakeText(6000, 4);
    std::vector<Bytes> valid;
    for (int32_t mode : {1, 3, 6}) valid.push_back(PPMCompress(text, mode));

    auto attempt = [&](const Bytes& in, int32_t expected) {
        uint8_t* out = nullptr;
        int32_t n = expected;
        bool ok = VOZInternalDecompressBuffer(acaPPM, in.data(), static_cast<int32_t>(in.size()), out, n);
        if (ok) {
            EXPECT_GT(n, 0);
            EXPECT_LE(n, expected);
            std::free(out);
        } else {
            EXPECT_EQ(out, nullptr);
        }
        return ok;
    };

    // Every cut of a valid stream is refused.
    for (const Bytes& v : valid) {
        for (size_t cut = 0; cut < v.size(); cut += 1 + cut / 8) {
            Bytes t(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(cut));
            EXPECT_FALSE(attempt(t, 6000)) << cut;
        }
    }
    // Flipped bytes and random bodies behind a valid word: any outcome but
    // a read or write outside the buffers (the sanitizers watch).
    for (int i = 0; i < 150; ++i) {
        Bytes v = valid[i % valid.size()];
        for (int k = 0; k < 1 + i % 4; ++k) v[4 + rng() % (v.size() - 4)] ^= static_cast<uint8_t>(1 + rng() % 255);
        attempt(v, 6000);
        attempt(v, 1 + static_cast<int32_t>(rng() % 100));
    }
    for (int i = 0; i < 150; ++i) {
        Bytes r = vozt::MakeRandom(1 + rng() % 3000, rng());
        if (r.size() >= 4 && i % 3 != 0) rtl::StoreU32(r.data(), PPMParameterWord(1 + i % 4));
        attempt(r, 1 + static_cast<int32_t>(rng() % 8000));
    }
}

TEST(PPM, LockSerialisesCodingRuns) {
    const Bytes text = vozt::MakeText(20000, 8);
    std::atomic<bool> done{false};
    LockForPPMCompression();
    std::thread t([&] {
        Bytes packed = PPMCompress(text, 2);
        done = !packed.empty();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(done.load());  // waits for the lock
    UnlockForPPMCompression();
    t.join();
    EXPECT_TRUE(done.load());

    // Several threads at once each get their own data back.
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (uint32_t k = 0; k < 4; ++k)
        threads.emplace_back([&, k] {
            Bytes in = vozt::MakeText(15000, 20 + k);
            if (PPMDecompress(PPMCompress(in, 1 + static_cast<int32_t>(k)), 15000) == in) ++good;
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(good.load(), 4);
}
