#include "DiskPageManagerFixture.h"

namespace {

TEST_F(DiskPageManagerTest, NewFileLayoutAndReadBackAfterReopen) {
    int32_t pageNo = 0;
    {
        auto m = Create();
        pageNo = AddFilled(*m, SYSTEM_SESSION_ID, 0x5A);
        m->ApplyChanges(SYSTEM_SESSION_ID);
        EXPECT_EQ(m->GetNextObjectID(5, 100), 1);
        EXPECT_EQ(m->GetNextObjectID(5, 100), 2);
    }
    EXPECT_EQ(pageNo, 2);
    const TVOZDBHeader h = HeaderOnDisk(path);
    EXPECT_EQ(std::memcmp(h.Signature, "VOZDATABASEFILE0", 16), 0);
    EXPECT_EQ(h.HeaderSize, 76);
    EXPECT_EQ(h.Version, 7.5);
    EXPECT_EQ(h.PageSize, 4096);
    EXPECT_EQ(h.PageCountInExtent, 8);
    EXPECT_EQ(h.TotalPageCount, 6);
    EXPECT_EQ(h.LastUsedPageNo, 2);
    EXPECT_EQ(h.State, 1);
    EXPECT_EQ(h.WriteChangesState, 2);
    EXPECT_EQ(h.Encrypted, 0);
    EXPECT_EQ(std::filesystem::file_size(path), uint64_t(PageAt(6)));
    // Crypto header size, locked-bytes size and the object counter.
    EXPECT_EQ(rtl::LoadI16(ReadBytes(path, 76, 2).data()), 280);
    EXPECT_EQ(rtl::LoadI16(ReadBytes(path, 356, 2).data()), 20);
    EXPECT_EQ(rtl::LoadI32(ReadBytes(path, 376, 4).data()), 2);
    // Page 2 at 380 + 2 x 4096, plain, with its header.
    const std::vector<uint8_t> page = ReadBytes(path, PageAt(2), kPageSize);
    EXPECT_EQ(std::memcmp(page.data(), "VOZP", 4), 0);
    EXPECT_EQ(rtl::LoadU16(page.data() + 8), ptTableRecord);
    EXPECT_EQ(rtl::LoadU32(page.data() + 14), 0u);
    EXPECT_EQ(page[20], 0);
    EXPECT_EQ(page[40], 0x5A);
    EXPECT_EQ(page[kPageSize - 1], 0x5A);

    auto m = Open(TVOZPassword("any text", craSquare));
    EXPECT_FALSE(repairNeeded);
    EXPECT_TRUE(m->GetPassword()->Password.empty()) << "no password is kept for a plain database";
    EXPECT_EQ(ReadFill(*m, 2), 0x5A);
    EXPECT_EQ(m->GetPageCount(), 6);
}

TEST_F(DiskPageManagerTest, CommitWithoutChangesLeavesTheFileAlone) {
    auto m = Create();
    const auto before = ReadBytes(path, 0, 1 << 20);
    int steps = 0;
    m->OnWriteStep = [&](TVOZWriteStep) { ++steps; };
    m->ApplyChanges(SYSTEM_SESSION_ID);
    m->ApplyChanges(7);
    EXPECT_EQ(steps, 0);
    EXPECT_EQ(ReadBytes(path, 0, 1 << 20), before);
}

TEST_F(DiskPageManagerTest, EveryCipherRoundTripsAndRefusesAWrongPassword) {
    for (int alg = craRijndael_128; alg <= craSquare; ++alg) {
        SCOPED_TRACE(CryptoAlgorithmNames[alg]);
        const TVOZPassword password("secret-\xE1", static_cast<TVOZCryptoAlgorithm>(alg));
        int32_t pageNo = 0, lockAreaNo = 0;
        {
            auto m = Create(password);
            pageNo = AddFilled(*m, SYSTEM_SESSION_ID, 0x33);
            // A lock-area page, read and written in place by every process.
            TVOZPageHandle lockArea = m->AddPage(SYSTEM_SESSION_ID, ptActiveSessionList);
            lockArea->SetEncryptionEnabled(false);
            std::memset(lockArea->PageData(), 0x77, kDataSize);
            lockAreaNo = lockArea->PageNo();
            lockArea.Reset();
            m->ApplyChanges(SYSTEM_SESSION_ID);
        }
        EXPECT_EQ(HeaderOnDisk(path).Encrypted, 0xFF);
        EXPECT_EQ(ReadBytes(path, 78, 1)[0], alg);

        // The control block decrypts, with a cipher set up afresh, to bytes
        // whose CRC the header holds.
        std::vector<uint8_t> block = ReadBytes(path, 80, 256);
        const uint32_t storedCRC = rtl::LoadU32(ReadBytes(path, 76 + 260, 4).data());
        ASSERT_TRUE(security_detail::CodeBufferUncached(password.CryptoAlgorithm, block.data(), 256,
                                                        password.Password, false));
        EXPECT_EQ(CRC32(0, block.data(), 256), storedCRC);
        for (uint8_t b : block) EXPECT_LT(b, 255);

        // The page is stored encrypted with the CRC of its plain data; the
        // free-space pages stay plain.
        std::vector<uint8_t> page = ReadBytes(path, PageAt(pageNo), kPageSize);
        EXPECT_EQ(page[20], alg);
        std::vector<uint8_t> data(page.begin() + 40, page.end());
        EXPECT_NE(data, std::vector<uint8_t>(kDataSize, 0x33));
        ASSERT_TRUE(security_detail::CodeBufferUncached(password.CryptoAlgorithm, data.data(), kDataSize,
                                                        password.Password, false));
        EXPECT_EQ(data, std::vector<uint8_t>(kDataSize, 0x33));
        EXPECT_EQ(rtl::LoadU32(page.data() + 14), CRC32(0, data.data(), kDataSize));
        const std::vector<uint8_t> plain = ReadBytes(path, PageAt(lockAreaNo), kPageSize);
        EXPECT_EQ(rtl::LoadU32(plain.data() + 14), 0u);
        EXPECT_EQ(plain[20], 0);
        EXPECT_EQ(std::vector<uint8_t>(plain.begin() + 40, plain.end()), std::vector<uint8_t>(kDataSize, 0x77));
        for (auto [map, firstByte] : {std::pair<int32_t, uint8_t>{0, 0x0F}, {1, 0x01}}) {
            const std::vector<uint8_t> mp = ReadBytes(path, PageAt(map), 41);
            EXPECT_EQ(rtl::LoadU32(mp.data() + 14), 0u);
            EXPECT_EQ(mp[20], 0);
            EXPECT_EQ(mp[40], firstByte);
        }

        {
            // The algorithm comes from the file, whatever the caller says.
            auto m = Open(TVOZPassword(password.Password, alg == craSquare ? craRijndael_128 : craSquare));
            EXPECT_EQ(m->GetPassword()->CryptoAlgorithm, alg);
            EXPECT_EQ(ReadFill(*m, pageNo), 0x33);
        }
        std::string message;
        auto wrong = std::make_unique<TVOZDiskPageManager>();
        bool readOnly = false, repair = false, multi = false;
        EXPECT_EQ(NativeErrorOf([&] { wrong->OpenDatabase(wpath, TVOZPassword("Secret-\xE1", password.CryptoAlgorithm),
                                                          readOnly, repair, false, multi); },
                                &message),
                  30445);
        EXPECT_EQ(message, "Cannot open database - incorrect password - Native error: 30445");
        EXPECT_TRUE(wrong->GetPassword()->Password.empty());
        wrong->CloseDatabase();
    }
}

// A commit's neighbouring pages are coded together and stored in runs:
// with every cipher, runs longer than one write and pages left plain among
// the coded ones (lock-area pages), each page is stored as coded alone, with
// the CRC of its plain data, and the pages in memory stay plain.
TEST_F(DiskPageManagerTest, PagesCodedTogetherAreStoredAsEachAlone) {
    std::mt19937 rng(41);
    for (int alg = craRijndael_128; alg <= craSquare; ++alg) {
        SCOPED_TRACE(CryptoAlgorithmNames[alg]);
        const TVOZPassword password("run-á", static_cast<TVOZCryptoAlgorithm>(alg));
        auto m = Create(password);
        std::vector<std::pair<int32_t, std::vector<uint8_t>>> pages;
        std::vector<bool> coded;
        for (int i = 0; i < 45; ++i) {
            const bool plain = i == 6 || i == 7 || i == 30;
            TVOZPageHandle p = m->AddPage(SYSTEM_SESSION_ID, plain ? ptActiveSessionList : ptTableRecord);
            if (plain) p->SetEncryptionEnabled(false);
            std::vector<uint8_t> data(static_cast<size_t>(kDataSize));
            for (auto& b : data) b = static_cast<uint8_t>(rng());
            std::memcpy(p->PageData(), data.data(), data.size());
            pages.emplace_back(p->PageNo(), std::move(data));
            coded.push_back(!plain);
            p.Reset();
        }
        ASSERT_EQ(pages.back().first - pages.front().first, 44) << "one stretch of neighbouring pages";
        m->ApplyChanges(SYSTEM_SESSION_ID);
        for (size_t i = 0; i < pages.size(); ++i) {
            const auto& [no, data] = pages[i];
            std::vector<uint8_t> stored = ReadBytes(path, PageAt(no), kPageSize);
            std::vector<uint8_t> body(stored.begin() + 40, stored.end());
            ASSERT_EQ(stored[20], coded[i] ? alg : 0) << "page " << no;
            if (coded[i]) {
                ASSERT_NE(body, data) << "page " << no;
                ASSERT_TRUE(security_detail::CodeBufferUncached(password.CryptoAlgorithm, body.data(), kDataSize,
                                                                password.Password, false));
            }
            ASSERT_EQ(body, data) << "page " << no;
            ASSERT_EQ(rtl::LoadU32(stored.data() + 14), coded[i] ? CRC32(0, data.data(), kDataSize) : 0u)
                << "page " << no;
            TVOZPageHandle p = m->GetPage(SYSTEM_SESSION_ID, no, coded[i] ? ptTableRecord : ptActiveSessionList, true);
            ASSERT_EQ(std::memcmp(p->PageData(), data.data(), data.size()), 0) << "page " << no << " in memory";
        }
    }
}

// An encrypted file's pages read into the pool's buffers through a cache
// too small for them: every page read again into a buffer another page
// left decodes whole and passes its CRC, and the pool maps nothing more for
// the second pass.
TEST_F(DiskPageManagerTest, PagesReadIntoReusedBuffersDecodeWhole) {
    const TVOZPassword password("pooled", craRijndael_128);
    std::vector<int32_t> pages;
    {
        auto m = Create(password);
        for (int i = 0; i < 40; ++i) pages.push_back(AddFilled(*m, SYSTEM_SESSION_ID, static_cast<uint8_t>(i + 1)));
        m->ApplyChanges(SYSTEM_SESSION_ID);
    }
    auto m = Open(password);
    m->SetCacheSize(8 * kPageSize);
    size_t mapped = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < pages.size(); ++i) ASSERT_EQ(ReadFill(*m, pages[i]), int(i + 1)) << "pass " << pass;
        ASSERT_NE(m->BufferPool(), nullptr);
        if (pass == 0) mapped = m->BufferPool()->SlabBytes();
    }
    EXPECT_EQ(m->BufferPool()->SlabBytes(), mapped);
    EXPECT_LE(m->SharedPages().Count(), 8);
}

TEST_F(DiskPageManagerTest, PasswordAndKeySchedulesAreWipedAtClose) {
    auto m = Create(TVOZPassword("pw", craBlowfish));
    AddFilled(*m, SYSTEM_SESSION_ID, 1);
    m->ApplyChanges(SYSTEM_SESSION_ID);
    EXPECT_EQ(m->GetPassword()->Password, "pw");
    EXPECT_GT(security_detail::CachedKeyCount(), 0);
    m->CloseDatabase();
    EXPECT_TRUE(m->GetPassword()->Password.empty());
    EXPECT_EQ(security_detail::CachedKeyCount(), 0);

    auto n = Open(TVOZPassword("pw", craBlowfish));
    EXPECT_EQ(ReadFill(*n, 2), 1);
    n->SetPassword(TVOZPassword("other", craBlowfish));
    EXPECT_EQ(security_detail::CachedKeyCount(), 0);
    EXPECT_EQ(n->GetPassword()->Password, "other");
}

// The key the manager keeps from page to page stands for the password as
// it is: a text or an algorithm changed behind the manager's back is the one
// the next page is coded with, never the kept key.
TEST_F(DiskPageManagerTest, KeptPageKeyFollowsThePassword) {
    const TVOZPassword password("kept", craRijndael_128);
    int32_t first = 0, second = 0, third = 0;
    {
        auto m = Create(password);
        first = AddFilled(*m, SYSTEM_SESSION_ID, 0x21);
        second = AddFilled(*m, SYSTEM_SESSION_ID, 0x22);
        third = AddFilled(*m, SYSTEM_SESSION_ID, 0x23);
        m->ApplyChanges(SYSTEM_SESSION_ID);
    }
    auto m = Open(password);
    EXPECT_EQ(ReadFill(*m, first), 0x21);
    // Another text: the next page read is decoded with its key, which fails
    // the page's CRC.
    *m->GetPassword() = TVOZPassword("other", craRijndael_128);
    EXPECT_EQ(NativeErrorOf([&] { m->GetPage(SYSTEM_SESSION_ID, second, ptTableRecord, true); }), 30446);
    // The right text again, as a password of its own: the page reads.
    *m->GetPassword() = password;
    EXPECT_EQ(ReadFill(*m, second), 0x22);
    // Another algorithm: the page written next is coded with it and reads
    // back after a reopen, which takes the algorithm from the page.
    m->GetPassword()->CryptoAlgorithm = craTwofish_256;
    ChangeFilled(*m, SYSTEM_SESSION_ID, third, 0x33);
    m->ApplyChanges(SYSTEM_SESSION_ID);
    m->CloseDatabase();
    EXPECT_EQ(ReadBytes(path, PageAt(third) + 20, 1)[0], craTwofish_256);
    auto n = Open(password);
    EXPECT_EQ(ReadFill(*n, third), 0x33);
    EXPECT_EQ(ReadFill(*n, first), 0x21);
}

// Another process makes the file anew under another password between two
// opens of one manager: the reopened manager reads the new file, with the
// new key, and nothing it cached from the old one.
TEST_F(DiskPageManagerTest, ReopenAfterAnotherProcessRekeyedTheFile) {
    const TVOZPassword before("before", craBlowfish), after("after", craBlowfish);
    int32_t pageNo = 0;
    {
        auto m = Create(before);
        pageNo = AddFilled(*m, SYSTEM_SESSION_ID, 0x41);
        m->ApplyChanges(SYSTEM_SESSION_ID);
    }
    auto m = std::make_unique<TVOZDiskPageManager>();
    bool readOnly = false, repair = false, multi = false;
    m->OpenDatabase(wpath, before, readOnly, repair, false, multi);
    EXPECT_EQ(ReadFill(*m, pageNo), 0x41);
    m->CloseDatabase();
    ASSERT_EQ(voztest::RunInChild([&] {
                  auto other = Create(after);
                  const int32_t no = AddFilled(*other, SYSTEM_SESSION_ID, 0x42);
                  other->ApplyChanges(SYSTEM_SESSION_ID);
                  return no == pageNo ? 0 : 1;
              }),
              0);
    m->OpenDatabase(wpath, after, readOnly, repair, false, multi);
    EXPECT_EQ(ReadFill(*m, pageNo), 0x42);
    m->CloseDatabase();
    EXPECT_EQ(NativeErrorOf([&] { m->OpenDatabase(wpath, before, readOnly, repair, false, multi); }), 30445);
    m->CloseDatabase();
}

TEST_F(DiskPageManagerTest, PasswordTextGoesThroughTheCodePage) {
    TVOZPassword p;
    p.SetText(std::u16string(u"\u06A9\u06CCa"));
    EXPECT_EQ(p.Password, "\x98\xED" "a");
    EXPECT_THROW(p.SetText(std::u16string(u"\u4E2D")), rtl::EConvertError);
}

// A byte changed anywhere in the stored data fails the page's CRC: in its
// body, and in its last bytes, which the check takes after the whole
// 16-byte blocks.
TEST_F(DiskPageManagerTest, ChangedEncryptedPageFailsItsCRC) {
    const TVOZPassword password("k", craRijndael_256);
    for (const int64_t at : {int64_t(100), int64_t(kPageSize) - 8, int64_t(kPageSize) - 1}) {
        SCOPED_TRACE(at);
        std::filesystem::remove(path);
        {
            auto m = Create(password);
            AddFilled(*m, SYSTEM_SESSION_ID, 0x44);
            m->ApplyChanges(SYSTEM_SESSION_ID);
        }
        std::vector<uint8_t> b = ReadBytes(path, PageAt(2) + at, 1);
        b[0] ^= 0x01;
        WriteBytes(path, PageAt(2) + at, b);
        {
            auto m = Open(password);
            std::string message;
            EXPECT_EQ(NativeErrorOf([&] { m->GetPage(SYSTEM_SESSION_ID, 2, ptTableRecord, true); }, &message),
                      30446);
            EXPECT_EQ(message, "Decrypt page error. Check CRC failed. PageNo: 2 - Native error: 30446");
        }
        auto m = Open(password);
        m->SetIgnoreCRCErrors(true);
        EXPECT_EQ(ReadFill(*m, 2), -1);
    }
}

TEST_F(DiskPageManagerTest, DatabaseInsideAnotherFile) {
    {
        auto m = Create();
        AddFilled(*m, SYSTEM_SESSION_ID, 0x61);
        m->ApplyChanges(SYSTEM_SESSION_ID);
    }
    std::vector<uint8_t> all = ReadBytes(path, 0, 1 << 20);
    all.insert(all.begin(), 1000, 0xEE);
    std::filesystem::remove(path);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(all.data()),
                                                static_cast<std::streamsize>(all.size()));
    auto m = Open();
    EXPECT_EQ(m->OffsetToDBHeader(), 1000);
    EXPECT_EQ(m->OffsetToFirstPage(), 1380);
    EXPECT_EQ(m->GetPageOffset(3), 1380 + 3 * 4096);
    EXPECT_EQ(ReadFill(*m, 2), 0x61);

    // Opening reads the header under the lock byte that commits take, the
    // one behind the database's own header.
    ASSERT_TRUE(m->LockDBHeader());
    const size_t pauses = sleeper.Pauses.size();
    EXPECT_EQ(NativeErrorOf([&] { Open(); }), 20230);
    EXPECT_EQ(sleeper.Pauses.size() - pauses, size_t(DBHeaderLockRetries));
    EXPECT_TRUE(m->UnlockDBHeader());
    EXPECT_EQ(Open()->OffsetToDBHeader(), 1000);
}

TEST_F(DiskPageManagerTest, PageAccessChecks) {
    auto m = Create();
    AddFilled(*m, SYSTEM_SESSION_ID, 1);
    m->ApplyChanges(SYSTEM_SESSION_ID);
    std::string message;
    EXPECT_EQ(NativeErrorOf([&] { m->GetPage(SYSTEM_SESSION_ID, 0, ptAnyPage, true); }, &message), 30434);
    EXPECT_EQ(message, "Cannot delete PFS or EAM page. PageNo=0 - Native error: 30434");
    EXPECT_EQ(NativeErrorOf([&] { m->RemovePage(SYSTEM_SESSION_ID, 1); }), 30434);
    EXPECT_EQ(NativeErrorOf([&] { m->GetPageOffset(-1); }, &message), 10471);
    EXPECT_EQ(message, "Invalid PageNo = -1 - Native error: 10471");
    EXPECT_EQ(NativeErrorOf([&] { m->GetPageOffset(-7); }), 10471);
    uint8_t buf[200] = {};
    EXPECT_EQ(NativeErrorOf([&] { m->ReadPageRegion(buf, 2, 4000, 100); }, &message), 10476);
    EXPECT_EQ(message, "Error - invalid page offset = 4100, page size = 4096 - Native error: 10476");
    EXPECT_EQ(NativeErrorOf([&] { m->WritePageRegion(buf, 2, 4090, 7); }), 10477);
    // A page beyond the end of the file cannot be read and has no state.
    EXPECT_EQ(NativeErrorOf([&] { m->GetPage(SYSTEM_SESSION_ID, 500, ptAnyPage, true); }), 20299);
    for (int32_t pageNo : {500, 6, -1}) EXPECT_EQ(m->InternalReadPageState(pageNo), DELETED_PAGE_STATE) << pageNo;
    EXPECT_EQ(m->InternalReadPageState(2), rtl::LoadI32(ReadBytes(path, PageAt(2) + 4, 4).data()));

    // Regions go straight to the file, without a State change.
    const uint8_t mark[3] = {9, 8, 7};
    m->WritePageRegion(mark, 2, 100, 3);
    uint8_t back[3] = {};
    m->ReadPageRegion(back, 2, 100, 3);
    EXPECT_EQ(std::memcmp(back, mark, 3), 0);
    EXPECT_EQ(ReadBytes(path, PageAt(2) + 100, 3), std::vector<uint8_t>(mark, mark + 3));
}

TEST_F(DiskPageManagerTest, PageStateWrapsBeforeTheReservedValues) {
    auto m = Create();
    TVOZPage page(m.get());
    page.SetPageNo(2);
    m->ExtendFile(3);
    page.AllocPageBuffer();
    for (auto [before, after] : std::vector<std::pair<int32_t, int32_t>>{
             {0, 1}, {0x7FFFFFFB, 0x7FFFFFFC}, {0x7FFFFFFC, 0}, {DELETED_PAGE_STATE, 0}, {-5, 0}}) {
        page.SetHeaderState(before);
        m->InternalWritePage(&page);
        EXPECT_EQ(page.HeaderState(), after);
        EXPECT_EQ(rtl::LoadI32(ReadBytes(path, PageAt(2) + 4, 4).data()), after);
    }
}

TEST_F(DiskPageManagerTest, ReadOnlyDatabaseHandsOutObjectNumbersWithoutWriting) {
    {
        auto m = Create();
        EXPECT_EQ(m->GetNextObjectID(5, 100), 1);
    }
    const auto before = ReadBytes(path, 0, 1 << 20);
    auto m = Open({}, true);
    // The first number lies a random step of under 10,000 above the stored
    // one; every later one rises from the one before.
    int32_t last = m->GetNextObjectID(5, 100);
    EXPECT_GE(last, 2);
    EXPECT_LE(last, 10001);
    for (int i = 0; i < 4; ++i) {
        const int32_t id = m->GetNextObjectID(5, 100);
        EXPECT_GT(id, last);
        EXPECT_LE(id, last + 1);
        last = id;
    }
    EXPECT_EQ(ReadBytes(path, 0, 1 << 20), before);
}

TEST_F(DiskPageManagerTest, FileReadOnlyByAttributeOrBecauseItIsInUse) {
    Create()->CloseDatabase();
    auto m = std::make_unique<TVOZDiskPageManager>();
    bool multi = true;
    EXPECT_FALSE(m->IsFileReadOnly(wpath, multi));
    EXPECT_TRUE(multi);

    {
        // Single-user, a file another open holds opens read-only.
        auto first = Open();
        bool single = false;
        EXPECT_TRUE(m->IsFileReadOnly(wpath, single));
        bool shared = true;
        EXPECT_FALSE(m->IsFileReadOnly(wpath, shared));
    }

    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    multi = true;
    EXPECT_TRUE(m->IsFileReadOnly(wpath, multi));
    EXPECT_FALSE(multi);
    chmod(path.c_str(), 0644);

    // No file there is no read-only file: the open reports what is missing.
    for (const std::u16string& missing : {dir.WidePath("none.voz"), dir.WidePath("db.voz/none.voz")}) {
        bool single = false;
        EXPECT_FALSE(m->IsFileReadOnly(missing, single));
    }
}

TEST_F(DiskPageManagerTest, AnOpenThatOnlyReadsLeavesTheFileAsItFoundIt) {
    {
        auto m = Create();
        AddFilled(*m, SYSTEM_SESSION_ID, 0x5A);
        m->ApplyChanges(SYSTEM_SESSION_ID);
    }
    const auto before = ReadBytes(path, 0, 1 << 20);
    // A time long past: any write to the file, even of the bytes it holds,
    // would set it to now.
    const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    for (const bool multiUser : {false, true}) {
        SCOPED_TRACE(multiUser ? "multi-user" : "single-user");
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), past, 0), 0);
        {
            auto m = std::make_unique<TVOZDiskPageManager>();
            bool readOnly = false, multi = multiUser;
            m->OpenDatabase(wpath, {}, readOnly, repairNeeded, false, multi);
            EXPECT_FALSE(readOnly);
            EXPECT_EQ(ReadFill(*m, 2), 0x5A);
            m->CloseDatabase();
        }
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mtim.tv_sec, past[1].tv_sec);
        EXPECT_EQ(ReadBytes(path, 0, 1 << 20), before);
    }
}

TEST_F(DiskPageManagerTest, OpenAndCreateOnAnOpenManagerAreRefused) {
    auto m = Create();
    bool ro = false, repair = false, multi = false;
    std::string message;
    EXPECT_EQ(NativeErrorOf([&] { m->OpenDatabase(wpath, {}, ro, repair, false, multi); }, &message), 10462);
    EXPECT_EQ(message, "Error - database file " + path + " is in use. - Native error: 10462");
    EXPECT_EQ(NativeErrorOf([&] { m->CreateAndOpenDatabase(wpath, {}, 4096, 8); }), 10461);
    m->CloseDatabase();
    EXPECT_EQ(NativeErrorOf([&] { m->LoadDBHeader(); }), 10459);
    EXPECT_EQ(NativeErrorOf([&] { m->SaveDBHeader(true); }), 10460);
    EXPECT_EQ(NativeErrorOf([&] { m->GetNextObjectID(1, 1); }), 30399);
    EXPECT_EQ(NativeErrorOf([&] { m->CreateAndOpenDatabase(dir.WidePath("x.voz"), {}, 40, 8); }), 30508);
    EXPECT_EQ(NativeErrorOf([&] { m->CreateAndOpenDatabase(dir.WidePath("x.voz"), {}, 4096, 0); }), 30508);
}

TEST(PageTypeNames, NamesAndCheck) {
    EXPECT_EQ(PageTypeToStr(ptPFS), "PFS Page");
    EXPECT_EQ(PageTypeToStr(ptTableIndex), "TableIndex Page");
    EXPECT_EQ(NativeErrorOf([] { PageTypeToStr(13); }), 30382);
    std::string message;
    EXPECT_EQ(NativeErrorOf([] { CheckPageType(ptEAM, ptEAM, err::E30423); }), 0);
    EXPECT_EQ(NativeErrorOf([] { CheckPageType(ptTableRecord, ptPFS, err::E30424); }, &message), 30424);
    EXPECT_EQ(message, "Wrong page type. Found 'TableRecord Page', but expecting: 'PFS Page' - Native error: 30424");
    // A damaged page whose type has no name.
    EXPECT_EQ(NativeErrorOf([] { CheckPageType(99, ptPFS, err::E30424); }, &message), 30382);
    EXPECT_EQ(message, "Unknown Page Type: (99) - Native error: 30382");
}

TEST_F(DiskPageManagerTest, HeaderLockHeldElsewhere) {
    {
        auto m = Create();
        AddFilled(*m, SYSTEM_SESSION_ID, 1);
        m->ApplyChanges(SYSTEM_SESSION_ID);
    }
    auto open = [&](bool& repair) {
        auto m = std::make_unique<TVOZDiskPageManager>();
        bool ro = false, multi = true;
        m->OpenDatabase(wpath, {}, ro, repair, false, multi);
        EXPECT_FALSE(ro);
        EXPECT_TRUE(m->MultiUser());
        return m;
    };
    bool repair = false;
    auto mine = open(repair);
    auto other = open(repair);
    ChangeFilled(*mine, 1, 2, 9);
    const auto before = ReadBytes(path, 0, 1 << 20);

    ASSERT_TRUE(other->LockDBHeader());
    // Counted: a nested lock and unlock keep the byte.
    EXPECT_TRUE(other->LockDBHeader());
    EXPECT_TRUE(other->UnlockDBHeader());
    EXPECT_EQ(other->LockDBHeaderCount(), 1);

    // The code of a refusal and the waits before it: 4500 tries 20 ms apart.
    const auto refused = [&](const std::function<void()>& Work, size_t Pauses) {
        const size_t before = sleeper.Pauses.size();
        std::string message;
        const int32_t code = NativeErrorOf(Work, &message);
        EXPECT_EQ(message, "Database is locked - Native error: " + std::to_string(code));
        EXPECT_EQ(sleeper.Pauses.size() - before, Pauses);
        for (size_t i = before; i < sleeper.Pauses.size(); ++i) EXPECT_EQ(sleeper.Pauses[i], 20u);
        return code;
    };
    EXPECT_EQ(refused([&] { mine->GetPageCount(); }, DBHeaderLockRetries), 20236);
    EXPECT_EQ(refused([&] { mine->ApplyChanges(1); }, DBHeaderLockRetries), 20213);
    EXPECT_EQ(refused([&] { mine->AddPage(1, ptTableRecord); }, DBHeaderLockRetries), 20231);
    EXPECT_EQ(refused([&] { open(repair); }, DBHeaderLockRetries), 20230);
    EXPECT_EQ(refused([&] { mine->FreeSpaceManager()->FreePage(2); }, DBHeaderLockRetries), 20232);
    EXPECT_EQ(ReadBytes(path, 0, 1 << 20), before);
    EXPECT_EQ(mine->LockDBHeaderCount(), 0);

    EXPECT_TRUE(other->UnlockDBHeader());
    mine->ApplyChanges(1);
    EXPECT_EQ(ReadFill(*other, 2), 9);

    // The other lock bytes are single bytes of their own.
    EXPECT_TRUE(other->LockTables());
    EXPECT_FALSE(mine->LockTables());
    EXPECT_TRUE(mine->LockLastObjectID());
    const size_t pauses = sleeper.Pauses.size();
    EXPECT_EQ(NativeErrorOf([&] { other->GetNextObjectID(1, 1); }), 30401);
    EXPECT_EQ(sleeper.Pauses.size() - pauses, size_t(LockLastObjectIDRetries));
    EXPECT_EQ(sleeper.Pauses.back(), 20u);
    EXPECT_TRUE(mine->UnlockLastObjectID());
    EXPECT_TRUE(other->LockPageByte(2, 10));
    EXPECT_TRUE(mine->IsPageByteLocked(2, 10));
    EXPECT_TRUE(mine->IsPageRegionLocked(2, 5, 10));
    EXPECT_FALSE(mine->IsPageRegionLocked(2, 11, 10));
    EXPECT_TRUE(other->UnlockPageByte(2, 10));
    EXPECT_TRUE(other->UnlockTables());
}

TEST_F(DiskPageManagerTest, FileShorterThanItsHeaderAsksForRepair) {
    {
        auto m = Create();
        AddFilled(*m, SYSTEM_SESSION_ID, 1);
        m->ApplyChanges(SYSTEM_SESSION_ID);
    }
    std::filesystem::resize_file(path, uint64_t(PageAt(4)));
    auto m = Open();
    EXPECT_TRUE(repairNeeded);
    EXPECT_EQ(m->GetPageCount(), 6);
    EXPECT_EQ(ReadFill(*m, 2), 1);
    EXPECT_EQ(NativeErrorOf([&] { m->AddPage(SYSTEM_SESSION_ID, ptTableRecord); }), 30508);
    EXPECT_EQ(NativeErrorOf([&] { m->GetPage(SYSTEM_SESSION_ID, 5, ptAnyPage, true); }), 20299);
    EXPECT_EQ(m->LockDBHeaderCount(), 0);
}

// ---------------------------------------------------------------------------
// Commits

TEST_F(DiskPageManagerTest, CommitStepsRunInDurableOrder) {
    auto m = Create();
    const int32_t a = AddFilled(*m, SYSTEM_SESSION_ID, 0xA0);
    const int32_t b = AddFilled(*m, SYSTEM_SESSION_ID, 0xB0);
    m->ApplyChanges(SYSTEM_SESSION_ID);
    ChangeFilled(*m, 1, a, 0xA1);
    ChangeFilled(*m, 1, b, 0xB1);
    std::vector<TVOZWriteStep> steps;
    m->OnWriteStep = [&](TVOZWriteStep s) {
        steps.push_back(s);
        // Pages are written only while the file says a commit is under way.
        if (s == TVOZWriteStep::Page || s == TVOZWriteStep::FlushPages) {
            EXPECT_EQ(HeaderOnDisk(path).WriteChangesState, WriteChangesStarted);
        }
    };
    m->ApplyChanges(1);
    using S = TVOZWriteStep;
    EXPECT_EQ(steps, (std::vector<S>{S::JournalWrite, S::JournalSync, S::HeaderStarted, S::Page, S::Page,
                                     S::FlushPages, S::HeaderFinished, S::FlushHeader, S::JournalInvalidate}));
    EXPECT_EQ(HeaderOnDisk(path).WriteChangesState, WriteChangesFinished);
    EXPECT_EQ(HeaderOnDisk(path).State, 2);
}

TEST_F(DiskPageManagerTest, InterruptedCommitLeavesTheOldOrTheNewState) {
    // A commit that changes two pages and releases a third, cut short before
    // each of its write steps in turn, and once not at all.
    int repaired = 0, kept = 0;
    for (int cut = 0;; ++cut) {
        SCOPED_TRACE(cut);
        int32_t a = 0, b = 0, c = 0;
        {
            auto m = Create();
            a = AddFilled(*m, SYSTEM_SESSION_ID, 0xA0);
            b = AddFilled(*m, SYSTEM_SESSION_ID, 0xB0);
            c = AddFilled(*m, SYSTEM_SESSION_ID, 0xC0);
            m->ApplyChanges(SYSTEM_SESSION_ID);
        }
        const int32_t oldState = HeaderOnDisk(path).State;
        bool completed = false;
        {
            auto m = Open();
            ChangeFilled(*m, 1, a, 0xA1);
            ChangeFilled(*m, 1, b, 0xB1);
            m->RemovePage(1, c);
            int step = 0;
            m->OnWriteStep = [&](TVOZWriteStep) {
                if (step++ == cut) throw EVOZException(1, "power cut");
            };
            completed = NativeErrorOf([&] { m->ApplyChanges(1); }) == 0;
            EXPECT_EQ(m->LockDBHeaderCount(), 0);
            m->OnWriteStep = nullptr;
        }
        auto m = Open();
        const TVOZDBHeader h = HeaderOnDisk(path);
        (repairNeeded ? repaired : kept)++;
        if (!repairNeeded) {
            // A file that claims to be consistent is one of the two states.
            if (h.State == oldState) {
                EXPECT_FALSE(completed);
                EXPECT_EQ(ReadFill(*m, a), 0xA0);
                EXPECT_EQ(ReadFill(*m, b), 0xB0);
                EXPECT_EQ(ReadFill(*m, c), 0xC0);
            } else {
                EXPECT_EQ(h.State, oldState + 1);
                EXPECT_EQ(ReadFill(*m, a), 0xA1);
                EXPECT_EQ(ReadFill(*m, b), 0xB1);
                EXPECT_FALSE(m->FreeSpaceManager()->GetPageUsageFromPFS(c));
            }
        } else {
            EXPECT_EQ(h.WriteChangesState, WriteChangesStarted);
        }
        if (completed) {
            EXPECT_FALSE(repairNeeded);
            EXPECT_GE(cut, 5);
            break;
        }
        m->CloseDatabase();
        std::filesystem::remove(path);
    }
    // A commit cut short is rolled back from its journal at once.
    EXPECT_EQ(repaired, 0);
    EXPECT_GE(kept, 6);
}

TEST_F(DiskPageManagerTest, RefusedCommitDoesNotTouchTheHeader) {
    auto m = Create();
    const int32_t a = AddFilled(*m, SYSTEM_SESSION_ID, 1);
    const int32_t b = AddFilled(*m, SYSTEM_SESSION_ID, 1);
    m->ApplyChanges(SYSTEM_SESSION_ID);
    ChangeFilled(*m, 1, b, 2);
    const auto before = ReadBytes(path, 0, 1 << 20);
    int steps = 0;
    m->OnWriteStep = [&](TVOZWriteStep) { ++steps; };

    // Session 1 still holds one of its changed pages.
    TVOZPageHandle held = m->GetPage(1, a, ptTableRecord, true);
    held->SetIsDirty(true);
    EXPECT_EQ(NativeErrorOf([&] { m->ApplyChanges(1); }), 20152);
    EXPECT_EQ(ReadBytes(path, 0, 1 << 20), before);
    held.Reset();

    // Session 2 commits the same page: session 1's change rests on an old copy.
    ChangeFilled(*m, 2, a, 3);
    m->OnWriteStep = nullptr;
    m->ApplyChanges(2);
    const auto afterTwo = ReadBytes(path, 0, 1 << 20);
    m->OnWriteStep = [&](TVOZWriteStep) { ++steps; };
    EXPECT_EQ(NativeErrorOf([&] { m->ApplyChanges(1); }), 30507);
    EXPECT_EQ(ReadBytes(path, 0, 1 << 20), afterTwo);
    EXPECT_EQ(steps, 0);
    EXPECT_EQ(HeaderOnDisk(path).WriteChangesState, WriteChangesFinished);
    EXPECT_EQ(m->LockDBHeaderCount(), 0);
}

TEST_F(DiskPageManagerTest, PageSizesTooSmallForTheFormatAreRefused) {
    // A page must hold at least the internal files' header and a few index
    // entries; smaller sizes once wrote past the page buffer.
    for (uint16_t size : {41, 48, 100, 511}) {
        TVOZDiskPageManager m;
        EXPECT_EQ(NativeErrorOf([&] { m.CreateAndOpenDatabase(dir.WidePath("small.voz"), {}, size, 8); }), 30508)
            << size;
    }
    TVOZDiskPageManager ok;
    ok.CreateAndOpenDatabase(dir.WidePath("small.voz"), {}, 512, 8);
    ok.CloseDatabase();
    Create()->CloseDatabase();
    WriteBytes(path, 26, I16Bytes(48));
    TVOZDiskPageManager m;
    bool ro = false, repair = false, multi = false;
    EXPECT_EQ(NativeErrorOf([&] { m.OpenDatabase(wpath, {}, ro, repair, false, multi); }), 20237);
}

TEST_F(DiskPageManagerTest, ExclusiveCountsOnlyWhenTheFileIsReallyHeldExclusively) {
    // Opened read-only the file is shared with writers, so the table locks
    // that an exclusive open may skip are needed after all.
    Create()->CloseDatabase();
    {
        auto m = std::make_unique<TVOZDiskPageManager>();
        bool ro = true, repair = false, multi = false;
        m->OpenDatabase(wpath, {}, ro, repair, true, multi);
        EXPECT_FALSE(m->Exclusive());
    }
    {
        auto m = std::make_unique<TVOZDiskPageManager>();
        bool ro = false, repair = false, multi = false;
        m->OpenDatabase(wpath, {}, ro, repair, true, multi);
        EXPECT_FALSE(ro);
        EXPECT_TRUE(m->Exclusive());
    }
}

}  // namespace
