// The runs of pages read for a pass that reads a file in sequence: every
// page read is the file's at the moment of the read, whatever order the
// pages are asked in, whatever the file went through meanwhile, and a pass
// out of sequence reads no run.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <gtest/gtest.h>
#include <vector>

#include "../TempDir.h"
#include "engine/storage/VOZDiskEngine.h"
#include "engine/storage/page/VOZPageBufferPool.h"
#include "platform/rtl/UTF.h"

using namespace voz;
using voztest::TempFolder;

namespace {

constexpr int32_t kPageSize = 4096;
constexpr int32_t kPages = 3 * TVOZPageReadRun::RunPages + 5;

// Page p holds its number in every byte, plus Salt.
std::vector<uint8_t> PageBytes(int32_t p, uint8_t Salt = 0) {
    return std::vector<uint8_t>(kPageSize, static_cast<uint8_t>(p * 7 + Salt));
}

class PageReadRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream out(dir.Path("db.voz"), std::ios::binary);
        for (int32_t p = 0; p < kPages; ++p) {
            const auto b = PageBytes(p);
            out.write(reinterpret_cast<const char*>(b.data()), kPageSize);
        }
        out.close();
        file.OpenFile(dir.WidePath("db.voz"), amReadWrite, smShareDenyNone);
    }
    // Reads page p through the run into Got (the Done bytes it answers);
    // false when the read failed.
    bool Read(int32_t p, std::vector<uint8_t>& Got, int64_t& Done, bool Alone = true) {
        Got.assign(kPageSize, 0xEE);
        std::vector<uint8_t> aside(kPageSize, 0xEE);
        const uint8_t* bytes =
            run.Read(file, p, int64_t(p) * kPageSize, kPageSize, aside.data(), Done, Alone, pool.get());
        if (!bytes) return false;
        std::copy(bytes, bytes + Done, Got.begin());
        return true;
    }
    void ExpectPage(int32_t p, uint8_t Salt = 0) {
        std::vector<uint8_t> got;
        int64_t done = 0;
        ASSERT_TRUE(Read(p, got, done)) << p;
        EXPECT_EQ(done, kPageSize) << p;
        EXPECT_EQ(got, PageBytes(p, Salt)) << p;
    }
    TempFolder dir;
    TVOZDatabaseFile file;
    // The pool the run's buffer comes from; nil: the heap. Outlives the run.
    std::unique_ptr<TVOZPageBufferPool> pool;
    TVOZPageReadRun run;
};

// Whatever the order, every page read is the file's; only misses in
// sequence read runs, and the pages of a run are taken from it.
TEST_F(PageReadRunTest, EveryOrderReadsTheFilesPagesAndOnlySequencesReadRuns) {
    struct TCase {
        const char* Name;
        std::vector<int32_t> Order;
        bool Runs;
    };
    std::vector<int32_t> forward, backward, strided;
    for (int32_t p = 0; p < kPages; ++p) forward.push_back(p);
    for (int32_t p = kPages - 1; p >= 0; --p) backward.push_back(p);
    for (int32_t p = 0; p < kPages; p += 2) strided.push_back(p);
    const TCase cases[] = {
        {"forward", forward, true},
        {"backward", backward, false},
        {"every other page", strided, false},
        {"two pages, then a jump", {5, 6, 40, 41, 80, 81}, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TVOZPageReadRun fresh;
        std::swap(run, fresh);
        for (int32_t p : c.Order) ExpectPage(p);
        EXPECT_EQ(run.RunsRead() > 0, c.Runs);
        EXPECT_EQ(run.PagesTaken() > 0, c.Runs);
    }
}

TEST_F(PageReadRunTest, ForwardPassTakesMostPagesFromRuns) {
    for (int32_t p = 0; p < kPages; ++p) ExpectPage(p);
    EXPECT_LE(run.RunsRead(), kPages / TVOZPageReadRun::RunPages + 2);
    EXPECT_GE(run.PagesTaken(), kPages - TVOZPageReadRun::SequenceToRead - 1 - run.RunsRead());
}

// The run's buffer is the pool's where a pool of the page size is given,
// held while the run may be read and given back when the file closes;
// the pages read are the file's either way.
TEST_F(PageReadRunTest, TheRunsBufferComesFromThePoolOfItsPageSize) {
    struct TCase {
        const char* Name;
        uint32_t PoolBufferSize;  // 0: no pool
        size_t Held;
    };
    const TCase cases[] = {
        {"no pool", 0, 0},
        {"a pool of the page size", kPageSize, TVOZPageReadRun::RunPages},
        {"a pool of another size", kPageSize / 2, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        run.Reset();
        pool.reset();
        if (c.PoolBufferSize) pool = std::make_unique<TVOZPageBufferPool>(c.PoolBufferSize);
        for (int pass = 0; pass < 2; ++pass) {
            for (int32_t p = 0; p < kPages; ++p) ExpectPage(p);
            if (pool) { EXPECT_EQ(pool->Outstanding(), c.Held); }
            run.Reset();
            if (pool) { EXPECT_EQ(pool->Outstanding(), 0u); }
        }
        EXPECT_GT(run.PagesTaken(), 0);
    }
    run.Reset();
    pool.reset();
}

// A change of the file after a run was read (a write, a size change, a
// close and open) is seen by the next read of a page the run holds.
TEST_F(PageReadRunTest, ChangesOfTheFileAreSeenPastTheRun) {
    struct TCase {
        const char* Name;
        std::function<void(TVOZDatabaseFile&, const std::u16string&)> Change;
        int32_t Page;
        uint8_t Salt;
    };
    const TCase cases[] = {
        {"a write", [](TVOZDatabaseFile& f, const std::u16string&) {
             const auto b = PageBytes(10, 1);
             f.WriteBuffer(b.data(), kPageSize, 10 * kPageSize, err::E10469);
         }, 10, 1},
        {"neighbouring pages written together", [](TVOZDatabaseFile& f, const std::u16string&) {
             auto b = PageBytes(12, 3);
             const auto second = PageBytes(13);
             b.insert(b.end(), second.begin(), second.end());
             f.WritePages(b.data(), kPageSize, 2, 12 * kPageSize, err::E10469);
         }, 12, 3},
        {"a close and an open behind another's write", [](TVOZDatabaseFile& f, const std::u16string& name) {
             f.CloseFile();
             std::fstream io(rtl::UTF16ToUTF8(name), std::ios::binary | std::ios::in | std::ios::out);
             io.seekp(11 * kPageSize);
             const auto b = PageBytes(11, 2);
             io.write(reinterpret_cast<const char*>(b.data()), kPageSize);
             io.close();
             f.OpenFile(name, amReadWrite, smShareDenyNone);
         }, 11, 2},
    };
    // What the cases before changed stays changed.
    std::vector<uint8_t> salts(kPages, 0);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TVOZPageReadRun fresh;
        std::swap(run, fresh);
        for (int32_t p = 0; p < 4; ++p) ExpectPage(p, salts[p]);
        ASSERT_EQ(run.RunsRead(), 1);
        c.Change(file, dir.WidePath("db.voz"));
        salts[c.Page] = c.Salt;
        for (int32_t p = 4; p < 16; ++p) ExpectPage(p, salts[p]);
    }
}

// A size change cuts pages off: a page past the new end reads short, as a
// read of its own would, though the run read before held it.
TEST_F(PageReadRunTest, PagesCutOffReadShort) {
    for (int32_t p = 0; p < 4; ++p) ExpectPage(p);
    file.SetSize(6 * kPageSize);
    ExpectPage(5);
    std::vector<uint8_t> got;
    int64_t done = -1;
    EXPECT_TRUE(Read(6, got, done));
    EXPECT_EQ(done, 0);
}

// Where another process may change the file, no run is read or taken.
TEST_F(PageReadRunTest, NoRunWhereOthersMayWrite) {
    for (int32_t p = 0; p < 4; ++p) ExpectPage(p);
    ASSERT_EQ(run.RunsRead(), 1);
    const int64_t taken = run.PagesTaken();
    for (int32_t p = 4; p < kPages; ++p) {
        std::vector<uint8_t> got;
        int64_t done = 0;
        ASSERT_TRUE(Read(p, got, done, false));
        EXPECT_EQ(got, PageBytes(p));
    }
    EXPECT_EQ(run.RunsRead(), 1);
    EXPECT_EQ(run.PagesTaken(), taken);
}

// A test's failing disk is asked about every page, from a run or not: the
// page it refuses fails as a read of its own would.
TEST_F(PageReadRunTest, FailingDiskIsAskedAboutEveryPage) {
    const int64_t failing = 9 * int64_t(kPageSize);
    file.OnFault = [&](const std::u16string&, const TVOZFileCall& Call) {
        return Call.Kind == TVOZFileCall::Read && Call.Position == failing && Call.Count == kPageSize ? EIO : 0;
    };
    for (int32_t p = 0; p < 20; ++p) {
        std::vector<uint8_t> got;
        int64_t done = 0;
        if (p == 9) {
            EXPECT_FALSE(Read(p, got, done));
            continue;
        }
        ASSERT_TRUE(Read(p, got, done)) << p;
        EXPECT_EQ(got, PageBytes(p)) << p;
    }
    EXPECT_GT(run.PagesTaken(), 0);
}

}  // namespace
