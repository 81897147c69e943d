// The database file against its documented byte layout. The reader here is
// written from the layout alone: its offsets, its little-endian loads and
// its CRC are its own, never the engine's format code, so a slip in the
// engine's layout cannot hide behind the same slip in the test. Where a
// database cipher is the published algorithm, Crypto++ decodes the stored
// bytes as an independent reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>


#include "FileBytes.h"
#include "LayoutReader.h"
#include "TempDir.h"
#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZSecurity.h"
#include "engine/storage/VOZDiskEngine.h"
#include "platform/rtl/Sleep.h"
#include "tests/support/EngineErrors.h"

using namespace voz;
using voz_test::NativeErrorOf;
using voztest::ReadBytes;
using voztest::TempFolder;
using voztest::WriteBytes;

namespace {

using namespace voztest::layout;

// ---------------------------------------------------------------------------
// The documented layout

using voztest::kDataSize;  // 4056: 253 AES blocks and an 8-byte tail
using voztest::kPageSize;
using voztest::PageAt;
// The tests' shared page geometry is the documented layout's.
static_assert(kDataSize == kPageSize - kPageHeaderSize && voztest::kFirstPage == kFirstPage);

Bytes RandomBytes(uint32_t seed, size_t n) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    return b;
}

// ---------------------------------------------------------------------------

class FileFormatTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.Path("db.voz");
        wpath = dir.WidePath("db.voz");
    }

    std::unique_ptr<TVOZDiskPageManager> Create(const TVOZPassword& password) {
        auto m = std::make_unique<TVOZDiskPageManager>();
        m->CreateAndOpenDatabase(wpath, password, kPageSize, 8);
        return m;
    }

    std::unique_ptr<TVOZDiskPageManager> Open(const TVOZPassword& password) {
        auto m = std::make_unique<TVOZDiskPageManager>();
        bool readOnly = false, repairNeeded = false, multiUser = false;
        m->OpenDatabase(wpath, password, readOnly, repairNeeded, false, multiUser);
        EXPECT_FALSE(repairNeeded);
        return m;
    }

    // A new record page of the system session holding data; its number.
    static int32_t AddPageWith(TVOZDiskPageManager& m, const Bytes& data) {
        TVOZPageHandle p = m.AddPage(SYSTEM_SESSION_ID, ptTableRecord);
        std::memcpy(p->PageData(), data.data(), data.size());
        return p->PageNo();
    }

    static void ChangePage(TVOZDiskPageManager& m, int32_t pageNo, const Bytes& data) {
        TVOZPageHandle p = m.GetPage(SYSTEM_SESSION_ID, pageNo, ptTableRecord, true);
        std::memcpy(p->PageData(), data.data(), data.size());
        p->SetIsDirty(true);
    }

    static Bytes ReadPage(TVOZDiskPageManager& m, int32_t pageNo) {
        TVOZPageHandle p = m.GetPage(SYSTEM_SESSION_ID, pageNo, ptTableRecord, true);
        return Bytes(p->PageData(), p->PageData() + m.PageDataSize());
    }

    Bytes File() const { return ReadBytes(path, 0, int64_t{1} << 24); }

    TempFolder dir;
    std::string path;
    std::u16string wpath;
    rtl::RecordingSleeper sleeper;
    rtl::ScopedSleeper sleeperGuard{sleeper};
};

TEST(FileFormatReader, CRCOfTheDocumentedVector) {
    const uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(RawCRC32(abc, 3), 0xCA6598D0u);
}

// A new encrypted database of 4096-byte pages (Rijndael_128, "secret") with
// three record pages, committed twice, read byte by byte.
TEST_F(FileFormatTest, NewEncryptedDatabaseMatchesTheDocumentedLayout) {
    const std::string secret = "secret";
    const Bytes data2 = RandomBytes(2, kDataSize), data3 = RandomBytes(3, kDataSize), data4 = RandomBytes(4, kDataSize),
                data3b = RandomBytes(33, kDataSize);
    int32_t state3 = 0;
    {
        auto m = Create(TVOZPassword(secret, craRijndael_128));
        EXPECT_EQ(AddPageWith(*m, data2), 2);
        EXPECT_EQ(AddPageWith(*m, data3), 3);
        {
            // Owner, chain and record fields are the page user's: stored as
            // set.
            TVOZPageHandle p = m->AddPage(SYSTEM_SESSION_ID, ptTableRecord);
            EXPECT_EQ(p->PageNo(), 4);
            std::memcpy(p->PageData(), data4.data(), kDataSize);
            StoreLE(p->PageHeader() + kPgNext, 3, 4);
            StoreLE(p->PageHeader() + kPgObjectID, 42, 4);
            StoreLE(p->PageHeader() + kPgRecordPage, 4, 4);
            StoreLE(p->PageHeader() + kPgRecordItem, 7, 2);
        }
        m->ApplyChanges(SYSTEM_SESSION_ID);
        state3 = I32(ReadBytes(path, PageAt(3), kPageHeaderSize), kPgState);
        ChangePage(*m, 3, data3b);
        m->ApplyChanges(SYSTEM_SESSION_ID);
        EXPECT_EQ(m->GetNextObjectID(5, 100), 1);
        EXPECT_EQ(m->GetNextObjectID(5, 100), 2);
    }
    const Bytes f = File();

    // Database header.
    EXPECT_EQ(std::string(f.begin() + kSignature, f.begin() + kSignature + 16), "VOZDATABASEFILE0");
    EXPECT_EQ(I16(f, kHeaderSize), 76);
    EXPECT_EQ(Slice(f, kVersion, 8), (Bytes{0, 0, 0, 0, 0, 0, 0x1E, 0x40}));  // 7.5 as a double
    EXPECT_EQ(U16(f, kHdrPageSize), 4096);
    EXPECT_EQ(U16(f, kPageCountInExtent), 8);
    // The first allocation grows the file by 6 pages: the two maps and the
    // record pages 2 to 4, and one page to spare.
    EXPECT_EQ(I32(f, kTotalPageCount), 6);
    EXPECT_EQ(I32(f, kLastUsedPageNo), 4);
    EXPECT_EQ(I32(f, kHdrState), 2);  // two commits that wrote pages
    EXPECT_EQ(f[kWriteChangesState], 2);
    EXPECT_EQ(f[kEncrypted], 0xFF);
    // The documented Reserved[32]: our DatabaseId and CommitId (never 0 once
    // given), then 16 bytes still zero.
    EXPECT_FALSE(AllZero(f, kHdrReserved, 8));
    EXPECT_FALSE(AllZero(f, kHdrReserved + 8, 8));
    EXPECT_TRUE(AllZero(f, kHdrReserved + 16, 16));
    EXPECT_EQ(static_cast<int64_t>(f.size()), PageAt(6));

    // Crypto header: the control block decrypts with the password's key to
    // 256 bytes of 0 to 254 whose CRC the header holds.
    EXPECT_EQ(I16(f, kCryptoHeaderSize), 280);
    EXPECT_EQ(f[kCryptoAlgorithm], craRijndael_128);
    EXPECT_EQ(f[kCryptoMode], 0);
    const Bytes storedBlock = Slice(f, kControlBlock, kControlBlockSize);
    const Bytes block = *PublishedDecode(craRijndael_128, secret, storedBlock);
    EXPECT_NE(block, storedBlock);
    EXPECT_EQ(U32(f, kControlBlockCRC), RawCRC32(block));
    EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](uint8_t b) { return b <= 254; }));
    EXPECT_TRUE(AllZero(f, kCryptoReserved, 16));

    // Locked bytes, then the object counter.
    EXPECT_EQ(I16(f, kLockedBytes), 20);
    EXPECT_TRUE(AllZero(f, kLockedBytes + 2, 18));
    EXPECT_EQ(I32(f, kLastObjectID), 2);

    // Every page header: what is common to all.
    for (int32_t no = 0; no <= 4; ++no) {
        SCOPED_TRACE("page " + std::to_string(no));
        const Bytes h = Slice(f, PageAt(no), kPageHeaderSize);
        EXPECT_EQ(std::string(h.begin(), h.begin() + 4), "VOZP");
        EXPECT_EQ(h[kPgCRCType], 0);
        EXPECT_EQ(h[kPgHashType], 0);
        EXPECT_EQ(h[kPgMACType], 0);
        EXPECT_TRUE(AllZero(h, kPgReserved, 8));
        EXPECT_NE(I32(h, kPgState), 0x7FFFFFFF);
        EXPECT_LE(I32(h, kPgState), 0x3FFFFFFF + 1);
    }
    // The maps, plain and without CRC: PFS page 0 flags pages 0 to 4, the
    // EAM page 1 marks extent 0 as having free pages.
    const struct {
        int32_t no;
        uint16_t type;
        uint8_t firstByte;
    } maps[] = {{0, ptPFS, 0x1F}, {1, ptEAM, 0x01}};
    for (const auto& map : maps) {
        SCOPED_TRACE("map page " + std::to_string(map.no));
        const Bytes h = Slice(f, PageAt(map.no), kPageHeaderSize);
        EXPECT_EQ(U16(h, kPgType), map.type);
        EXPECT_EQ(I32(h, kPgNext), -1);
        EXPECT_EQ(U32(h, kPgCRC), 0u);
        EXPECT_EQ(h[kPgCipher], 0);
        EXPECT_EQ(I32(h, kPgObjectID), -1);
        EXPECT_EQ(I32(h, kPgRecordPage), -1);
        EXPECT_EQ(U16(h, kPgRecordItem), 0);
        EXPECT_EQ(f[PageAt(map.no) + kPageHeaderSize], map.firstByte);
        EXPECT_TRUE(AllZero(f, PageAt(map.no) + kPageHeaderSize + 1, kDataSize - 1));
    }
    // The record pages: data encrypted, the CRC of the plain data in the
    // header, the user's fields as set.
    const struct {
        int32_t no;
        const Bytes& plain;
        int32_t next, owner, recordPage;
        uint16_t recordItem;
    } records[] = {{2, data2, -1, -1, -1, 0}, {3, data3b, -1, -1, -1, 0}, {4, data4, 3, 42, 4, 7}};
    for (const auto& r : records) {
        SCOPED_TRACE("record page " + std::to_string(r.no));
        const Bytes h = Slice(f, PageAt(r.no), kPageHeaderSize);
        const Bytes stored = Slice(f, PageAt(r.no) + kPageHeaderSize, kDataSize);
        EXPECT_EQ(U16(h, kPgType), ptTableRecord);
        EXPECT_EQ(I32(h, kPgNext), r.next);
        EXPECT_EQ(h[kPgCipher], craRijndael_128);
        EXPECT_EQ(I32(h, kPgObjectID), r.owner);
        EXPECT_EQ(I32(h, kPgRecordPage), r.recordPage);
        EXPECT_EQ(U16(h, kPgRecordItem), r.recordItem);
        EXPECT_NE(stored, r.plain);
        EXPECT_EQ(*PublishedDecode(craRijndael_128, secret, stored), r.plain);
        EXPECT_EQ(U32(h, kPgCRC), RawCRC32(r.plain));
    }
    // A page's State counts its writes.
    EXPECT_EQ(I32(f, PageAt(3) + kPgState), state3 + 1);

    // And the engine reads back what it wrote.
    auto m = Open(TVOZPassword(secret, craRijndael_128));
    EXPECT_EQ(ReadPage(*m, 2), data2);
    EXPECT_EQ(ReadPage(*m, 3), data3b);
    EXPECT_EQ(ReadPage(*m, 4), data4);
}

// Without a password nothing is encrypted: the crypto header is empty and
// the pages hold their data as written, with CRC 0 and cipher id 0; any
// password opens the file.
TEST_F(FileFormatTest, PlainDatabaseStoresPagesAsWritten) {
    const Bytes data = RandomBytes(5, kDataSize);
    int32_t pageNo = 0;
    {
        auto m = Create(TVOZPassword());
        pageNo = AddPageWith(*m, data);
        m->ApplyChanges(SYSTEM_SESSION_ID);
    }
    const Bytes f = File();
    EXPECT_EQ(f[kEncrypted], 0);
    EXPECT_EQ(I16(f, kCryptoHeaderSize), 280);
    EXPECT_TRUE(AllZero(f, kCryptoAlgorithm, 278));  // id, mode, control block, its CRC, reserved
    EXPECT_EQ(I32(f, kHdrState), 1);
    EXPECT_EQ(U32(f, PageAt(pageNo) + kPgCRC), 0u);
    EXPECT_EQ(f[PageAt(pageNo) + kPgCipher], 0);
    EXPECT_EQ(Slice(f, PageAt(pageNo) + kPageHeaderSize, kDataSize), data);
    auto m = Open(TVOZPassword("any", craBlowfish));
    EXPECT_EQ(ReadPage(*m, pageNo), data);
}

// A wrong password is refused at open, after the header was read, and
// leaves the file as it was; the right one opens it afterwards.
TEST_F(FileFormatTest, WrongPasswordIsRefused) {
    const Bytes plain = RandomBytes(7, kDataSize);
    int32_t pageNo = 0;
    {
        auto m = Create(TVOZPassword("secret", craRijndael_128));
        pageNo = AddPageWith(*m, plain);
        m->ApplyChanges(SYSTEM_SESSION_ID);
    }
    const Bytes before = File();
    const char* wrong[] = {"Secret", "secret ", "secre", "", "secret\xE1", "terces"};
    for (const char* text : wrong) {
        SCOPED_TRACE(std::string("password '") + text + "'");
        auto m = std::make_unique<TVOZDiskPageManager>();
        bool readOnly = false, repairNeeded = false, multiUser = false;
        std::string message;
        EXPECT_EQ(NativeErrorOf([&] { m->OpenDatabase(wpath, TVOZPassword(text, craRijndael_128), readOnly,
                                                      repairNeeded, false, multiUser); },
                                &message),
                  30445);
        EXPECT_EQ(message, "Cannot open database - incorrect password - Native error: 30445");
        m->CloseDatabase();
        EXPECT_EQ(File(), before);
    }
    // The algorithm the caller names does not matter: the file's is used.
    auto m = Open(TVOZPassword("secret", craSquare));
    EXPECT_EQ(ReadPage(*m, pageNo), plain);
}

// One changed byte of an encrypted page, anywhere in its data or in the
// fields that its decryption depends on, fails the page's CRC check on
// read; with CRC errors ignored the page reads.
TEST_F(FileFormatTest, FlippedByteOfAnEncryptedPageIsRefused) {
    const TVOZPassword password("secret", craRijndael_128);
    int32_t pageNo = 0;
    {
        auto m = Create(password);
        pageNo = AddPageWith(*m, RandomBytes(8, kDataSize));
        m->ApplyChanges(SYSTEM_SESSION_ID);
    }
    const Bytes intact = File();
    const struct {
        const char* what;
        int64_t offset;  // within the page
        uint8_t mask;
    } flips[] = {
        {"first data byte", kPageHeaderSize, 0x01},
        {"inside a full block", kPageHeaderSize + 1000, 0x80},
        {"last byte of the last full block", kPageHeaderSize + 253 * 16 - 1, 0x10},
        {"byte of the 8-byte tail", kPageSize - 1, 0x01},
        {"stored CRC", kPgCRC + 2, 0x04},
        {"cipher id", kPgCipher, 0x01},
        {"cipher id outside 0 to 7", kPgCipher, 0x09},
    };
    for (const auto& flip : flips) {
        SCOPED_TRACE(flip.what);
        WriteBytes(path, 0, intact);
        Bytes b = ReadBytes(path, PageAt(pageNo) + flip.offset, 1);
        b[0] ^= flip.mask;
        WriteBytes(path, PageAt(pageNo) + flip.offset, b);
        {
            auto m = Open(password);
            std::string message;
            EXPECT_EQ(NativeErrorOf([&] { m->GetPage(SYSTEM_SESSION_ID, pageNo, ptTableRecord, true); }, &message),
                      30446);
            EXPECT_EQ(message, "Decrypt page error. Check CRC failed. PageNo: " + std::to_string(pageNo) +
                                   " - Native error: 30446");
        }
        auto m = Open(password);
        m->SetIgnoreCRCErrors(true);
        EXPECT_EQ(ReadPage(*m, pageNo).size(), static_cast<size_t>(kDataSize));
    }
}

// Every cipher id creates a database, writes pages over two commits and
// reads them back after reopening; the stored pages carry the id and the
// CRC of their plain data, and where the cipher is the published algorithm
// Crypto++ decodes them to that data.
TEST_F(FileFormatTest, EveryCipherWritesAndReadsBack) {
    for (int alg = craRijndael_128; alg <= craSquare; ++alg) {
        SCOPED_TRACE(CryptoAlgorithmNames[alg]);
        const std::string secret = "secret";
        const TVOZPassword password(secret, static_cast<TVOZCryptoAlgorithm>(alg));
        std::vector<std::pair<int32_t, Bytes>> pages;
        {
            auto m = Create(password);
            for (uint32_t k = 0; k < 3; ++k) {
                Bytes data = RandomBytes(100 * static_cast<uint32_t>(alg) + k, kDataSize);
                pages.emplace_back(AddPageWith(*m, data), std::move(data));
            }
            m->ApplyChanges(SYSTEM_SESSION_ID);
            pages[1].second = RandomBytes(1000 + static_cast<uint32_t>(alg), kDataSize);
            ChangePage(*m, pages[1].first, pages[1].second);
            Bytes extra = RandomBytes(2000 + static_cast<uint32_t>(alg), kDataSize);
            pages.emplace_back(AddPageWith(*m, extra), std::move(extra));
            m->ApplyChanges(SYSTEM_SESSION_ID);
        }
        const Bytes f = File();
        EXPECT_EQ(f[kEncrypted], 0xFF);
        EXPECT_EQ(f[kCryptoAlgorithm], alg);
        EXPECT_EQ(I32(f, kHdrState), 2);
        const Bytes storedBlock = Slice(f, kControlBlock, kControlBlockSize);
        if (auto block = PublishedDecode(alg, secret, storedBlock)) {
            EXPECT_EQ(U32(f, kControlBlockCRC), RawCRC32(*block));
        }
        for (const auto& [no, plain] : pages) {
            SCOPED_TRACE("page " + std::to_string(no));
            const Bytes stored = Slice(f, PageAt(no) + kPageHeaderSize, kDataSize);
            EXPECT_EQ(f[PageAt(no) + kPgCipher], alg);
            EXPECT_EQ(U32(f, PageAt(no) + kPgCRC), RawCRC32(plain));
            EXPECT_NE(stored, plain);
            if (auto decoded = PublishedDecode(alg, secret, stored)) {
                EXPECT_EQ(*decoded, plain);
            }
        }
        auto m = Open(password);
        EXPECT_EQ(m->GetPassword()->CryptoAlgorithm, alg);
        for (const auto& [no, plain] : pages) EXPECT_EQ(ReadPage(*m, no), plain) << "page " << no;
    }
}

}  // namespace
