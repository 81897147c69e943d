// Stored BLOB values of a disk table: small and large values on their
// pages, the cache of record buffers, and values written through the
// compressed BLOB stream surviving a close and reopen of the file.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "DiskTableFixture.h"
#include "engine/foundation/VOZCompression.h"
#include "engine/storage/VOZBase.h"
#include "tests/support/EngineErrors.h"

namespace voz_disk_test {
namespace {

using voz_test::NativeErrorOf;

// Table id given to the record manager; the damaged-list test builds a second table at the next id
// so that it owns a page this table does not.
constexpr int32_t kBlobsTableID = 91;
using Bytes = std::vector<uint8_t>;

// The same seed always gives the same bytes, so a value can be rebuilt and compared after a write;
// each byte is gen() modulo alphabet, so an alphabet of 16 yields only byte values 0 to 15.
Bytes RandomBytes(int64_t n, uint32_t seed, int alphabet = 256) {
    std::mt19937 gen(seed);
    Bytes b(static_cast<size_t>(n));
    for (auto& c : b) c = static_cast<uint8_t>(gen() % alphabet);
    return b;
}

// Each test starts on a fresh file with one table of two fields, ID and the BLOB field DATA at
// field number 1, and drives its record and BLOB managers directly; record is a zeroed memory
// record buffer for that table.
class BlobManagerTest : public DiskFileTest {
protected:
    // Offsets are recalculated before Make because Init takes its buffer sizes from defs; both
    // page indexes are created and applied under the system session before any test writes.
    void SetUp() override {
        CreateFile();
        auto* id = defs.AddCreated();
        id->SetName("ID");
        id->SetFieldDefDataType(bftSignedInt32, 0);
        auto* data = defs.AddCreated();
        data->SetName("DATA");
        data->SetFieldDefDataType(bftBlob, 0);
        defs.RecalcFieldOffsets();
        Make();
        rm->CreateRecordPageIndex();
        bm->CreateBlobPageIndex();
        pm->ApplyChanges(SYSTEM_SESSION_ID);
        record.assign(static_cast<size_t>(defs.GetMemoryRecordBufferSize()), 0);
    }
    // The BLOB manager holds a pointer to the record manager, so it is destroyed first, and both
    // go before the base tears the file down.
    void TearDown() override {
        bm.reset();
        rm.reset();
        DiskFileTest::TearDown();
    }
    // Also called after a reopen: builds both managers over the current page manager, the record
    // manager first because the BLOB manager takes it.
    void Make() {
        rm = std::make_unique<TVOZDiskRecordManager>(pm.get(), &defs, kBlobsTableID);
        rm->Init(defs.GetMemoryRecordBufferSize(), defs.GetDiskRecordBufferSize(), defs.Count());
        bm = std::make_unique<TVOZDiskBlobManager>(pm.get(), &defs, rm.get());
    }
    // Stores the bytes exactly as given, with no compression applied here; plain is the
    // uncompressed size recorded with them and defaults to the stored length when 0. A large value
    // comes back with PageItemNo 0xFFFF, a small one with its item number.
    TVOZPageItemID Write(const Bytes& stored, int32_t numBlocks = 1, int64_t plain = 0) {
        TVOZDiskBLOBCache cache;
        cache.NumBlocks = numBlocks;
        cache.UncompressedSize = plain ? plain : static_cast<int64_t>(stored.size());
        cache.SetData(stored.data(), static_cast<int64_t>(stored.size()));
        TVOZPageItemID id;
        bm->InternalWriteBlob(Session, cache, id);
        return id;
    }
    // Copies BlobSize bytes out of the cache's data, so only the stored bytes are returned.
    Bytes Read(const TVOZPageItemID& id) {
        TVOZDiskBLOBCache cache;
        bm->InternalReadBlob(Session, cache, id);
        return Bytes(cache.BlobData.get(), cache.BlobData.get() + cache.BlobSize);
    }
    // Applying changes first empties the session's dirty list, so the count taken afterwards is
    // the number of pages work touched; a session with no list counts 0.
    int32_t NewPagesOf(const std::function<void()>& work) {
        pm->ApplyChanges(Session);
        work();
        const TVOZSortedPageList* dirty = pm->SessionDirtyPages(Session);
        return dirty ? dirty->Count() : 0;
    }
    // Returns the BLOB id that field 1 of record holds now; the cache pointer it also yields is
    // ignored.
    TVOZPageItemID FieldId() {
        TVOZPageItemID id;
        TVOZDiskBLOBCache* cache = nullptr;
        bm->GetBlobInfo(record.data(), 1, id, cache);
        return id;
    }

    TVOZFieldDefs defs;
    std::unique_ptr<TVOZDiskRecordManager> rm;
    std::unique_ptr<TVOZDiskBlobManager> bm;
    Bytes record;
};

// Worked threshold: a value of kDataSize - 25 bytes plus its 22-byte item header fills kDataSize -
// 3 bytes of a small page, while one byte more is stored as a large value.
TEST_F(BlobManagerTest, ValuesAtTheThresholds) {
    const Bytes small = RandomBytes(kDataSize - 25, 1);
    const Bytes large = RandomBytes(kDataSize - 24, 2);
    TVOZPageItemID s, l;
    // A page of its own, and the index leaf that lists it.
    EXPECT_EQ(NewPagesOf([&] { s = Write(small); }), 2);
    EXPECT_NE(s.PageItemNo, 0xFFFF);
    EXPECT_EQ(bm->BlobPageIndex().GetBlobPageAllocatedSpace(Session, s.PageNo), kDataSize - 3);
    // Header page and one more data page; the list fits after the data.
    EXPECT_EQ(NewPagesOf([&] { l = Write(large); }), 2);
    EXPECT_EQ(l.PageItemNo, 0xFFFF);
    // The head page of a large value is not tracked as a small page, so the index reports -1 for
    // it.
    EXPECT_EQ(bm->BlobPageIndex().GetBlobPageAllocatedSpace(Session, l.PageNo), -1);
    EXPECT_EQ(Read(s), small);
    EXPECT_EQ(Read(l), large);
}

TEST_F(BlobManagerTest, LargeValuesTakeTheirDataPagesAndTheirList) {
    // Sizes around the page boundaries plus two much larger ones; each is checked against the
    // layout that PlanLargeBlob computes for it.
    const int64_t sizes[] = {kDataSize - 24, 3 * kDataSize - 32, 3 * kDataSize - 35, 300000, 1 << 20};
    uint32_t seed = 10;
    for (int64_t S : sizes) {
        const Bytes value = RandomBytes(S, ++seed);
        TVOZLargeBlobLayout layout;
        ASSERT_TRUE(PlanLargeBlob(S, kDataSize, layout));
        TVOZPageItemID id;
        EXPECT_EQ(NewPagesOf([&] { id = Write(value); }), layout.DataPageCount + layout.ListPageCount) << S;
        // S + 32 bytes spread over pages of kDataSize, rounded up; for S = kDataSize - 24 that is
        // (2*kDataSize + 7) / kDataSize = 2 pages, and for 3*kDataSize - 32 exactly 3.
        EXPECT_EQ(layout.DataPageCount, (S + 32 + kDataSize - 1) / kDataSize);
        pm->ApplyChanges(Session);
        EXPECT_EQ(Read(id), value) << S;
        TVOZPageHandle head = pm->GetPage(Session, id.PageNo, ptTableBlob, true);
        // The head page keeps a link at blobpage::LargeLink to the list of data pages; its page
        // count and offset must match the plan.
        const TVOZPageListLink link = TVOZPageListLink::LoadFrom(head->PageData() + blobpage::LargeLink);
        head.Reset();
        EXPECT_EQ(link.PageCount, layout.DataPageCount);
        EXPECT_EQ(link.PageOffset, layout.ListStartOffset);
    }
}

TEST_F(BlobManagerTest, DeletingAValueFreesEveryPage) {
    const Bytes value = RandomBytes(3 * kDataSize - 35, 5);  // data pages and a list page
    TVOZPageItemID id = Write(value);
    pm->ApplyChanges(Session);
    std::vector<int32_t> pages;
    // Collects every in-use page of type ptTableBlob, skipping free-space map pages; here that is
    // the value's three data pages and its list page.
    for (int32_t p = 1; p < pm->GetPageCount(); ++p)
        if (PageInUse(p) && !pm->FreeSpaceManager()->IsPagePfsOrEam(p)) {
            TVOZPageHandle h = pm->GetPage(Session, p, ptAnyPage, true);
            if (h->HeaderPageType() == ptTableBlob) pages.push_back(p);
        }
    EXPECT_EQ(pages.size(), 4u);
    bm->InternalDeleteBlob(Session, id);
    EXPECT_EQ(id, (TVOZPageItemID{-1, 0xFFFF}));
    pm->ApplyChanges(Session);
    // Every page collected above must be free once the delete is applied.
    for (int32_t p : pages) EXPECT_FALSE(PageInUse(p)) << p;

    // The only small value of a page takes its page with it.
    TVOZPageItemID s = Write(RandomBytes(100, 6));
    pm->ApplyChanges(Session);
    ASSERT_TRUE(PageInUse(s.PageNo));
    const int32_t page = s.PageNo;
    bm->InternalDeleteBlob(Session, s);
    pm->ApplyChanges(Session);
    EXPECT_FALSE(PageInUse(page));
    EXPECT_EQ(bm->BlobPageIndex().GetBlobPageAllocatedSpace(Session, page), -1);
}

// Small values fill one page in the order written and get item numbers 0, 1 and 2.
TEST_F(BlobManagerTest, SmallValuesShareAPageAndKeepTheirNumbers) {
    const Bytes a = RandomBytes(100, 1), b = RandomBytes(200, 2), c = RandomBytes(300, 3);
    TVOZPageItemID ia = Write(a), ib = Write(b), ic = Write(c);
    EXPECT_EQ(ia.PageNo, ib.PageNo);
    EXPECT_EQ(ib.PageNo, ic.PageNo);
    EXPECT_EQ(ia.PageItemNo, 0);
    EXPECT_EQ(ib.PageItemNo, 1);
    EXPECT_EQ(ic.PageItemNo, 2);
    // Deleting item 0 leaves the others readable under their old numbers, and number 0 is not
    // handed out again.
    bm->InternalDeleteBlob(Session, ia);
    EXPECT_EQ(Read(ib), b);
    EXPECT_EQ(Read(ic), c);
    // Two values left: number 2 is taken, so the next one gets 3.
    TVOZPageItemID id = Write(a);
    EXPECT_EQ(id.PageItemNo, 3);
    // Allocated space sums the three live values and a 22-byte header for each: 200 + 300 + 100 +
    // 66 = 666.
    EXPECT_EQ(bm->BlobPageIndex().GetBlobPageAllocatedSpace(Session, ib.PageNo), 200 + 300 + 100 + 3 * 22);
    // A value number missing from its page is an error, not an empty value.
    EXPECT_EQ(NativeErrorOf([&] { Read({ib.PageNo, 7}); }), 20173);
    EXPECT_EQ(NativeErrorOf([&] {
                  TVOZPageItemID gone{ib.PageNo, 7};
                  bm->InternalDeleteBlob(Session, gone);
              }),
              20171);
}

// Value number 255 may also stand for a large value: the page's own look
// decides, and the other reading is tried when the first fails.
TEST_F(BlobManagerTest, ValueNumber255IsReadAsWhatItIs) {
    const Bytes small = RandomBytes(300, 21);
    TVOZPageItemID s = Write(small);
    {
        TVOZPageHandle p = pm->GetPage(Session, s.PageNo, ptTableBlob, true);
        // Rewrites the stored item number of the page's first value to 255, so the small value
        // really is item 255.
        rtl::StoreU16(p->PageData() + blobpage::FirstHeader + blobpage::HdrBlobID, 255);
        p->SetIsDirty(true);
    }
    s.PageItemNo = 255;
    // The page's contents decide, not the number: this small page is not taken for a large value.
    EXPECT_FALSE(bm->IsProbablyLargeBlob(Session, s));
    EXPECT_EQ(Read(s), small);

    const Bytes large = RandomBytes(2 * kDataSize, 22);
    TVOZPageItemID l = Write(large);
    // A large id normally carries 0xFFFF; with 255 forced in, it must still be found and read as
    // large.
    l.PageItemNo = 255;
    EXPECT_TRUE(bm->IsProbablyLargeBlob(Session, l));
    EXPECT_EQ(Read(l), large);
    const int32_t smallPage = s.PageNo, largePage = l.PageNo;
    // Both values are deleted through their 255 ids, and both pages must come free.
    pm->ApplyChanges(Session);
    bm->InternalDeleteBlob(Session, l);
    bm->InternalDeleteBlob(Session, s);
    pm->ApplyChanges(Session);
    EXPECT_FALSE(PageInUse(smallPage));
    EXPECT_FALSE(PageInUse(largePage));
}

TEST_F(BlobManagerTest, ADamagedSmallPageRaisesInsteadOfReadingPastIt) {
    TVOZPageItemID id = Write(RandomBytes(100, 1));
    {
        TVOZPageHandle p = pm->GetPage(Session, id.PageNo, ptTableBlob, true);
        // A size of 5000 recorded for a 100-byte value reaches past its page; the read must raise
        // instead of copying.
        rtl::StoreLE<int64_t>(p->PageData() + blobpage::FirstHeader + blobpage::HdrBlobSize, 5000);
    }
    EXPECT_EQ(NativeErrorOf([&] { Read(id); }), 20188);
    {
        TVOZPageHandle p = pm->GetPage(Session, id.PageNo, ptTableBlob, true);
        // With the size restored, an impossible value count on the page raises the same code.
        rtl::StoreLE<int64_t>(p->PageData() + blobpage::FirstHeader + blobpage::HdrBlobSize, 100);
        rtl::StoreU16(p->PageData() + blobpage::BlobCount, 0xFFFF);
    }
    EXPECT_EQ(NativeErrorOf([&] { Read(id); }), 20188);
}

// A large delete checks every listed page before it frees one.
TEST_F(BlobManagerTest, ALargeDeleteWithADamagedListFreesNothing) {
    // A second table at the next id with its own index; its 50-byte small value supplies a page
    // that does not belong to this table.
    TVOZDiskRecordManager otherTable(pm.get(), &defs, kBlobsTableID + 1);
    TVOZDiskBlobManager other(pm.get(), &defs, &otherTable);
    other.CreateBlobPageIndex();
    pm->ApplyChanges(SYSTEM_SESSION_ID);
    TVOZDiskBLOBCache foreign;
    foreign.SetData(RandomBytes(50, 9).data(), 50);
    foreign.UncompressedSize = 50;
    TVOZPageItemID theirs;
    other.InternalWriteBlob(Session, foreign, theirs);

    TVOZPageItemID id = Write(RandomBytes(3 * kDataSize - 100, 4));
    pm->ApplyChanges(Session);
    TVOZLargeBlobLayout layout;
    PlanLargeBlob(3 * kDataSize - 100, kDataSize, layout);
    TVOZPageHandle head = pm->GetPage(Session, id.PageNo, ptTableBlob, true);
    const TVOZPageListLink link = TVOZPageListLink::LoadFrom(head->PageData() + blobpage::LargeLink);
    head.Reset();
    {
        // The second entry now names the other table's page.
        TVOZPageHandle list = pm->GetPage(Session, link.PageNo, ptTableBlob, true);
        // List entries are 32-bit page numbers, so offset + 4 is the second entry; the foreign
        // page number is written over it.
        rtl::StoreLE<int32_t>(list->PageData() + link.PageOffset + 4, theirs.PageNo);
        list->SetIsDirty(true);
    }
    pm->ApplyChanges(Session);
    TVOZPageItemID del = id;
    // The delete must raise, leaving the foreign page and this value's head page in use and the
    // foreign value still readable at 50 bytes.
    EXPECT_EQ(NativeErrorOf([&] { bm->InternalDeleteBlob(Session, del); }), 20184);
    pm->ApplyChanges(Session);
    EXPECT_TRUE(PageInUse(theirs.PageNo));
    EXPECT_TRUE(PageInUse(id.PageNo));
    TVOZDiskBLOBCache back;
    other.InternalReadBlob(Session, back, theirs);
    EXPECT_EQ(back.BlobSize, 50);
}

TEST_F(BlobManagerTest, CacheEntriesOfRecordBuffers) {
    // A changed value left unposted: the manager refuses to go.
    TVOZPartialTemporaryBLOBDescriptor d;
    const Bytes v = RandomBytes(500, 3);
    d.NumBlocks = 1;
    d.UncompressedSize = 500;
    d.CompressedSize = 500;
    // The value is handed in as a changed cache entry for field 1, which clears the field's null
    // flag and adds one entry.
    bm->SetDirectBlobInfoFromRecordBuffer(Session, record.data(), v.data(), d, 1);
    EXPECT_FALSE(CheckNullFlag(1, record.data()));
    EXPECT_EQ(bm->CacheCount(), 1);
    EXPECT_EQ(NativeErrorOf([&] { bm->Destroy(); }), 20150);
    // A release without force keeps a changed entry.
    bm->ClearBlobInRecordBuffer(record.data(), 1, false);
    EXPECT_EQ(bm->CacheCount(), 1);

    Bytes copy = record;  // a stale copy that keeps the handle
    // WriteBlobs stores the changed entry, puts its id into record and drops the entry.
    bm->WriteBlobs(Session, record.data());
    EXPECT_EQ(bm->CacheCount(), 0);
    EXPECT_NO_THROW(bm->Destroy());
    const TVOZPageItemID stored = FieldId();
    EXPECT_GT(stored.PageNo, 0);
    TVOZPageItemID id;
    TVOZDiskBLOBCache* cache = nullptr;
    // The copy still carries the old cache handle, yet no entry is found for it.
    bm->GetBlobInfo(copy.data(), 1, id, cache);
    EXPECT_EQ(cache, nullptr);
    // A new entry never takes the handle the copy still carries.
    bm->ReadBlob(Session, record.data(), 1);
    EXPECT_EQ(bm->CacheCount(), 1);
    bm->GetBlobInfo(copy.data(), 1, id, cache);
    EXPECT_EQ(cache, nullptr);

    uint8_t* data = nullptr;
    TVOZPartialTemporaryBLOBDescriptor got;
    // Reads the value's bytes and descriptor straight out of the entry that ReadBlob made.
    bm->GetDirectBlobInfoFromRecordBuffer(Session, record.data(), data, got, 1);
    EXPECT_EQ(got.CompressedSize, 500);
    EXPECT_EQ(Bytes(data, data + 500), v);
    // An unchanged entry is released even without force, unlike the changed one earlier.
    bm->ClearBlobInRecordBuffer(record.data(), 1, false);
    EXPECT_EQ(bm->CacheCount(), 0);

    // An empty value deletes the stored one and leaves none.
    d = {};
    // A null data pointer with an empty descriptor marks the field null.
    bm->SetDirectBlobInfoFromRecordBuffer(Session, record.data(), nullptr, d, 1);
    EXPECT_TRUE(CheckNullFlag(1, record.data()));
    SetNullFlag(false, 1, record.data());
    // Writing the field removes the stored value and leaves the empty id in record; its page comes
    // free once the change is applied.
    bm->WriteBlob(Session, record.data(), 1);
    EXPECT_EQ(FieldId(), (TVOZPageItemID{-1, 0xFFFF}));
    pm->ApplyChanges(Session);
    EXPECT_FALSE(PageInUse(stored.PageNo));
    EXPECT_EQ(bm->CacheCount(), 0);
}

// 1 MB values through the compressed BLOB stream, posted with their
// records, read back after the file was closed and opened again.
TEST_F(BlobManagerTest, MegabyteValuesSurviveReopenWithEachCompression) {
    // One compression setting per 1 MB value; only the uncompressed value gets full-range bytes,
    // and the others draw from 16 symbols.
    const TVOZCompressionAlgorithm algorithms[] = {acaNone, acaZLIB, acaBZIP, acaPPM};
    std::vector<Bytes> values;
    std::vector<TVOZBLOBDescriptor> descriptors;
    std::vector<TVOZPageItemID> ids;
    for (size_t i = 0; i < 4; ++i) {
        values.push_back(RandomBytes(1 << 20, 100 + static_cast<uint32_t>(i), i == 0 ? 256 : 16));
        TVOZBLOBDescriptor d;
        // The stream compresses in blocks of 102400 bytes into chain; the descriptor it ends with
        // is kept so the value can be read back.
        d.BlockSize = 102400;
        d.CompressionAlgorithm = algorithms[i];
        d.CompressionMode = 1;
        TVOZMemoryStream chain;
        TVOZCompressedBLOBStream s(&chain, d, true);
        ASSERT_EQ(s.Write(values[i].data(), 1 << 20), 1 << 20);
        std::fill(record.begin(), record.end(), 0);
        rtl::StoreLE<int32_t>(record.data() + defs.GetDef(0)->MemoryOffset(), static_cast<int32_t>(i));
        // The stream's content goes into field 1 of record, WriteBlobs stores it and puts its id
        // there, and only then is the record added.
        bm->CopyBlobFromStreamToRecordBuffer(record.data(), 1, s, true);
        bm->WriteBlobs(Session, record.data());
        TVOZPageItemID rid;
        ASSERT_TRUE(rm->AddRecord(Session, record.data(), rid));
        ids.push_back(rid);
        descriptors.push_back(s.BLOBDescriptor());
    }
    pm->ApplyChanges(Session);
    EXPECT_EQ(bm->CacheCount(), 0);
    // Both managers' metadata go into one stream in this order and are loaded back in the same
    // order after the reopen, as are the record manager's 8 bytes of counters.
    TVOZMemoryStream meta;
    rm->SaveMetadata(meta);
    bm->SaveMetadata(meta);
    uint8_t counters[8];
    int32_t off = 0;
    rm->SaveMostUpdated(counters, off);
    // Both managers go before the file closes, the BLOB manager first.
    bm.reset();
    rm.reset();
    CloseFile();

    OpenFile();
    Make();
    meta.Seek(0, rtl::soBeginning);
    rm->LoadMetadata(meta);
    bm->LoadMetadata(meta);
    off = 0;
    rm->LoadMostUpdated(counters, off);
    for (size_t i = 0; i < 4; ++i) {
        TVOZNavigationInfo info;
        info.RecordID = ids[i];
        info.RecordBuffer = record.data();
        rm->GetRecordBuffer(Session, info);
        ASSERT_EQ(info.GetRecordResult, grrOK);
        // The saved descriptor is reused with StartPosition reset to 0 for the copy out of the
        // record buffer.
        TVOZBLOBDescriptor d = descriptors[i];
        d.StartPosition = 0;
        TVOZMemoryStream chain;
        bm->CopyBlobFromRecordBufferToStream(Session, record.data(), 1, d, chain);
        EXPECT_EQ(d.UncompressedSize, 1 << 20);
        EXPECT_EQ(d.NumBlocks, descriptors[i].NumBlocks);
        // The chain is rewound before the stream decompresses it back to 1 MB.
        chain.Seek(0, rtl::soBeginning);
        TVOZCompressedBLOBStream s(&chain, d, false);
        Bytes back(1 << 20);
        ASSERT_EQ(s.Read(back.data(), 1 << 20), 1 << 20);
        EXPECT_EQ(back, values[i]) << int(algorithms[i]);
        // A forced release drops the entry before record is reused for the next value.
        bm->ClearBlobInRecordBuffer(record.data(), 1, true);
    }

    // Deleting the values frees their pages: only the indexes stay.
    std::vector<int32_t> blobPages;
    // Collected before Empty, which must free each of these pages once applied.
    for (int32_t p = 1; p < pm->GetPageCount(); ++p)
        if (PageInUse(p) && !pm->FreeSpaceManager()->IsPagePfsOrEam(p)) {
            TVOZPageHandle h = pm->GetPage(Session, p, ptAnyPage, true);
            if (h->HeaderPageType() == ptTableBlob) blobPages.push_back(p);
        }
    EXPECT_GT(blobPages.size(), 4u);
    bm->Empty(Session);
    pm->ApplyChanges(Session);
    for (int32_t p : blobPages) EXPECT_FALSE(PageInUse(p)) << p;
}

}  // namespace
}  // namespace voz_disk_test
