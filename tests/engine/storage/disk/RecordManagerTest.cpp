// The record pages of a disk table and its record manager, on a database
// file in a private folder. Records here are S = 5 bytes, the same in both
// forms: the null flags of the one field, then its Int32.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "DiskTableFixture.h"
#include "engine/foundation/VOZCompression.h"
#include "engine/storage/VOZBase.h"
#include "tests/support/EngineErrors.h"

namespace voz_disk_test {
namespace {

using voz_test::NativeErrorOf;

constexpr int32_t kTableID = 77;
constexpr int32_t kS = 5;

// One Int32 field: 1 byte of null flags and 4 of value, in both forms.
const TVOZFieldDefs& Defs() {
    static TVOZFieldDefs* defs = [] {
        auto* d = new TVOZFieldDefs();
        auto* f = d->AddCreated();
        f->SetName("N");
        f->SetFieldDefDataType(bftSignedInt32, 0);
        d->RecalcFieldOffsets();
        return d;
    }();
    return *defs;
}

std::vector<uint8_t> Rec(int32_t n) {
    std::vector<uint8_t> r(kS);
    rtl::StoreLE<int32_t>(r.data() + 1, n);
    return r;
}
int32_t NumberOf(const uint8_t* r) { return rtl::LoadI32(r + 1); }

class RecordManagerTest : public DiskFileTest {
protected:
    void SetUp() override {
        CreateFile();
        Make();
        rm->CreateRecordPageIndex();
        pm->ApplyChanges(SYSTEM_SESSION_ID);
    }
    void Make() {
        ASSERT_EQ(Defs().GetDiskRecordBufferSize(), kS);
        rm = std::make_unique<TVOZDiskRecordManager>(pm.get(), &Defs(), kTableID);
        rm->Init(kS, kS, 2);
    }
    TVOZPageItemID Add(int32_t n) {
        TVOZPageItemID id;
        const auto r = Rec(n);
        EXPECT_TRUE(rm->AddRecord(Session, r.data(), id));
        return id;
    }
    // The record pages the index lists, with their counts.
    std::vector<std::pair<int32_t, int32_t>> Listed() {
        std::vector<std::pair<int32_t, int32_t>> out;
        rm->RecordPageIndex();
        int32_t p = 0;
        for (bool more = rm->RecordPageIndex().GetFirstRecordPage(Session, p); more;
             more = rm->RecordPageIndex().GetNextRecordPage(Session, p, p)) {
            TVOZKeyPath path;
            rm->RecordPageIndex().GetPosition(Session, p, path);
            out.emplace_back(p, rm->RecordPageIndex().GetPageRecordCount(Session, path));
        }
        return out;
    }
    TVOZNavigationInfo Fetch(TVOZGetRecordMode mode, TVOZPageItemID id, bool first = false, bool last = false) {
        TVOZNavigationInfo info;
        info.GetRecordMode = mode;
        info.RecordID = id;
        info.FirstPosition = first;
        info.LastPosition = last;
        info.IndexID = -1;
        info.RecordBuffer = buf;
        rm->GetRecordBuffer(Session, info);
        return info;
    }
    // Every record number in physical order, walking forward from before the first.
    std::vector<int32_t> WalkForward() {
        std::vector<int32_t> out;
        TVOZNavigationInfo info = Fetch(grmNext, {}, true);
        while (info.GetRecordResult == grrOK) {
            out.push_back(NumberOf(buf));
            info = Fetch(grmNext, info.RecordID);
        }
        EXPECT_EQ(info.GetRecordResult, grrEOF);
        return out;
    }
    std::vector<int32_t> WalkBackward() {
        std::vector<int32_t> out;
        TVOZNavigationInfo info = Fetch(grmPrior, {}, false, true);
        while (info.GetRecordResult == grrOK) {
            out.push_back(NumberOf(buf));
            info = Fetch(grmPrior, info.RecordID);
        }
        EXPECT_EQ(info.GetRecordResult, grrBOF);
        return out;
    }

    // What may happen to a page between two reads that come to it, and what
    // the later read then sees: the session's own changes at once, another
    // session's once committed, never a page another session holds (20090)
    // or one the cache has let go. The last one empties the cache for good.
    enum Seen { kNewValue, kOldValue, kDeleted, kRefused };
    struct PageEvent {
        const char* Name;
        std::function<void(const TVOZPageItemID& Target, TVOZPageHandle& Held)> Act;
        Seen Expected;
    };
    static constexpr int32_t kOther = Session + 1;
    static constexpr int32_t kWritten = -7;
    std::vector<PageEvent> PageEvents() {
        const auto update = [this](int32_t session, const TVOZPageItemID& id) {
            const auto r = Rec(kWritten);
            ASSERT_TRUE(rm->UpdateRecord(session, r.data(), id));
        };
        return {
            {"nothing", [](auto&, auto&) {}, kOldValue},
            {"own update", [=](auto& id, auto&) { update(Session, id); }, kNewValue},
            {"own update rolled back",
             [=, this](auto& id, auto&) {
                 update(Session, id);
                 pm->CancelChanges(Session);
             },
             kOldValue},
            {"own update committed",
             [=, this](auto& id, auto&) {
                 update(Session, id);
                 pm->ApplyChanges(Session);
             },
             kNewValue},
            {"own delete",
             [this](auto& id, auto&) {
                 TVOZPageItemID gone = id;
                 ASSERT_TRUE(rm->DeleteRecord(Session, gone));
             },
             kDeleted},
            {"another session's update", [=](auto& id, auto&) { update(kOther, id); }, kOldValue},
            {"another session's update committed",
             [=, this](auto& id, auto&) {
                 update(kOther, id);
                 pm->ApplyChanges(kOther);
             },
             kNewValue},
            {"another session holds the page",
             [this](auto& id, auto& held) { held = pm->GetPage(kOther, id.PageNo, ptAnyPage, true); }, kRefused},
            {"the cache lets every page go",
             [this](auto& id, auto&) {
                 pm->SetCacheSize(0);
                 OwnerOf(id.PageNo);
             },
             kOldValue},
        };
    }
    // A table of its own, its record page index made and committed.
    void MakeTable(int32_t TableID) {
        rm = std::make_unique<TVOZDiskRecordManager>(pm.get(), &Defs(), TableID);
        rm->Init(kS, kS, 2);
        rm->CreateRecordPageIndex();
        pm->ApplyChanges(SYSTEM_SESSION_ID);
    }

    std::unique_ptr<TVOZDiskRecordManager> rm;
    uint8_t buf[kS] = {};
};

TEST_F(RecordManagerTest, APageViewRefusesSlotsThatDoNotFit) {
    TVOZPageHandle page = pm->AddPage(Session, ptTableRecord);
    EXPECT_NO_THROW(TVOZSmallRecordPage(page.Page(), 791, kS));
    EXPECT_EQ(NativeErrorOf([&] { TVOZSmallRecordPage(page.Page(), 792, kS); }), 20140);
    EXPECT_EQ(NativeErrorOf([&] { TVOZSmallRecordPage(page.Page(), 0, kS); }), 20140);
    TVOZSmallRecordPage view(page.Page(), 791, kS);
    TVOZPageItemID id;
    EXPECT_EQ(NativeErrorOf([&] { view.GetFirstRecordID(id); }), 20143);
    EXPECT_EQ(NativeErrorOf([&] { view.GetLastRecordID(id); }), 20144);
    EXPECT_EQ(NativeErrorOf([&] { view.GetRecordID(0, id); }), 20146);
    const auto r = Rec(1);
    for (int32_t i = 0; i < 791; ++i) view.AddRecord(r.data(), id);
    EXPECT_EQ(id, (TVOZPageItemID{page->PageNo(), 790}));
    EXPECT_EQ(view.GetRecordCount(), 791);
    EXPECT_EQ(NativeErrorOf([&] { view.AddRecord(r.data(), id); }), 20141);
    // The bitmap's last byte holds bits of slots that do not exist.
    EXPECT_EQ(page->PageData()[98], 0x7F);
    // Freed slots of a full page are taken again lowest first, in any byte
    // of the bitmap, the last slot of all among them.
    for (uint16_t slot : {790, 700, 9, 3}) EXPECT_TRUE(view.DeleteRecord({page->PageNo(), slot}));
    for (uint16_t slot : {3, 9, 700, 790}) {
        view.AddRecord(r.data(), id);
        EXPECT_EQ(id, (TVOZPageItemID{page->PageNo(), slot}));
    }
    EXPECT_EQ(NativeErrorOf([&] { view.AddRecord(r.data(), id); }), 20141);
}

TEST_F(RecordManagerTest, TooLargeARecordIsRefused) {
    TVOZDiskRecordManager big(pm.get(), &Defs(), kTableID);
    EXPECT_EQ(NativeErrorOf([&] { big.Init(kDataSize, kDataSize - 1, 1); }), 20174);
    EXPECT_NO_THROW(big.Init(kDataSize, kDataSize - 2, 1));
    EXPECT_EQ(big.MaxRecordsOnPage(), 1);
    EXPECT_EQ(rm->MaxRecordsOnPage(), 791);
}

TEST_F(RecordManagerTest, 792RecordsTakeExactlyTwoPages) {
    std::vector<TVOZPageItemID> ids;
    for (int32_t i = 0; i < 792; ++i) ids.push_back(Add(i));
    const auto listed = Listed();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].second, 791);
    EXPECT_EQ(listed[1].second, 1);
    for (int32_t i = 0; i < 791; ++i) EXPECT_EQ(ids[i], (TVOZPageItemID{listed[0].first, uint16_t(i)}));
    EXPECT_EQ(ids[791], (TVOZPageItemID{listed[1].first, 0}));
    EXPECT_EQ(rm->RecordCount(), 792);
    EXPECT_EQ(OwnerOf(listed[0].first), kTableID);
    EXPECT_NO_THROW(rm->ValidateRecordPageIndex(Session));

    // Physical order both ways, and record numbers 1-based.
    std::vector<int32_t> all(792);
    for (int32_t i = 0; i < 792; ++i) all[i] = i;
    EXPECT_EQ(WalkForward(), all);
    std::vector<int32_t> back(all.rbegin(), all.rend());
    EXPECT_EQ(WalkBackward(), back);
    for (int64_t recNo : {int64_t{1}, int64_t{791}, int64_t{792}}) {
        TVOZPageItemID id;
        rm->SetRecNo(Session, id, recNo);
        EXPECT_EQ(id, ids[recNo - 1]);
        int64_t back2 = 0;
        rm->GetRecNo(Session, id, back2);
        EXPECT_EQ(back2, recNo);
    }
    TVOZPageItemID id;
    EXPECT_EQ(NativeErrorOf([&] { rm->SetRecNo(Session, id, 793); }), 20113);
    EXPECT_EQ(NativeErrorOf([&] { rm->SetRecNo(Session, id, 0); }), 20113);
    EXPECT_EQ(rm->GetApproximateRecNo(Session, ids[5]), 396);
}

TEST_F(RecordManagerTest, ADeletedSlotIsTheNextOneTaken) {
    std::vector<TVOZPageItemID> ids;
    for (int32_t i = 0; i < 5; ++i) ids.push_back(Add(i));
    const int32_t state = rm->TableState();
    EXPECT_TRUE(rm->DeleteRecord(Session, ids[2]));
    EXPECT_GT(rm->TableState(), state);
    EXPECT_FALSE(rm->DeleteRecord(Session, ids[2]));  // already free
    EXPECT_EQ(Fetch(grmCurrent, ids[2]).GetRecordResult, grrError);
    EXPECT_EQ(Add(100), ids[2]);
    EXPECT_EQ(Fetch(grmCurrent, ids[2]).GetRecordResult, grrOK);
    EXPECT_EQ(NumberOf(buf), 100);
    EXPECT_EQ(rm->RecordCount(), 5);

    const auto r = Rec(200);
    EXPECT_TRUE(rm->UpdateRecord(Session, r.data(), ids[4]));
    EXPECT_EQ(Fetch(grmCurrent, ids[4]).GetRecordResult, grrOK);
    EXPECT_EQ(NumberOf(buf), 200);
}

TEST_F(RecordManagerTest, AnEmptiedPageIsFreedAndUnlisted) {
    std::vector<TVOZPageItemID> ids;
    for (int32_t i = 0; i < 792; ++i) ids.push_back(Add(i));
    pm->ApplyChanges(Session);
    const int32_t second = ids[791].PageNo;
    ASSERT_TRUE(PageInUse(second));
    EXPECT_TRUE(rm->DeleteRecord(Session, ids[791]));
    EXPECT_EQ(Listed().size(), 1u);
    pm->ApplyChanges(Session);
    EXPECT_FALSE(PageInUse(second));
    // A cursor still on the freed page: next is the end, prior lands on
    // the table's last record.
    EXPECT_EQ(Fetch(grmNext, ids[791]).GetRecordResult, grrEOF);
    TVOZNavigationInfo prior = Fetch(grmPrior, ids[791]);
    EXPECT_EQ(prior.GetRecordResult, grrOK);
    EXPECT_EQ(prior.RecordID, ids[790]);
    // The next insert goes to the page with room.
    EXPECT_TRUE(rm->DeleteRecord(Session, ids[10]));
    EXPECT_EQ(Add(5000), ids[10]);
}

TEST_F(RecordManagerTest, StepsOffAPageEmptiedInTheSameSession) {
    std::vector<TVOZPageItemID> ids;
    for (int32_t i = 0; i < 791 * 2 + 1; ++i) ids.push_back(Add(i));
    // The middle page loses all its records; the cursor stood on its last one.
    for (int32_t i = 791; i < 791 * 2; ++i) EXPECT_TRUE(rm->DeleteRecord(Session, ids[i]));
    TVOZNavigationInfo next = Fetch(grmNext, ids[791 * 2 - 1]);
    EXPECT_EQ(next.GetRecordResult, grrOK);
    EXPECT_EQ(next.RecordID, ids[791 * 2]);
    TVOZNavigationInfo prior = Fetch(grmPrior, ids[791]);
    EXPECT_EQ(prior.GetRecordResult, grrOK);
    EXPECT_EQ(prior.RecordID, ids[790]);
}

TEST_F(RecordManagerTest, PositionRules) {
    // An empty table answers end of file to everything.
    for (auto mode : {grmCurrent, grmNext, grmPrior}) {
        EXPECT_EQ(Fetch(mode, {}, true).GetRecordResult, grrEOF);
        EXPECT_EQ(Fetch(mode, {}, false, true).GetRecordResult, grrEOF);
    }
    const TVOZPageItemID a = Add(1);
    EXPECT_EQ(Fetch(grmCurrent, {}, true).GetRecordResult, grrError);
    EXPECT_EQ(Fetch(grmPrior, {}, true).GetRecordResult, grrBOF);
    EXPECT_EQ(Fetch(grmCurrent, {}, false, true).GetRecordResult, grrError);
    EXPECT_EQ(Fetch(grmNext, {}, false, true).GetRecordResult, grrEOF);
    TVOZNavigationInfo first = Fetch(grmNext, {}, true);
    EXPECT_EQ(first.GetRecordResult, grrOK);
    EXPECT_FALSE(first.FirstPosition);
    EXPECT_EQ(first.RecordID, a);
    EXPECT_EQ(Fetch(grmNext, a).GetRecordResult, grrEOF);
    EXPECT_EQ(Fetch(grmPrior, a).GetRecordResult, grrBOF);
}

TEST_F(RecordManagerTest, CompareRecordID) {
    struct Case {
        TVOZPageItemID A, B;
        int32_t Result;
    };
    const Case cases[] = {
        {{5, 65535}, {6, 0}, -1}, {{5, 1}, {5, 2}, -1}, {{5, 2}, {5, 2}, 0},
        {{6, 0}, {5, 65535}, 1},  {{-1, 0}, {1, 0}, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(rm->CompareRecordID(c.A, c.B), c.Result);
}

// Record ids arrive in bookmarks: a slot past the page's slots names no
// record, and is never used to test a bit or copy a slot.
TEST_F(RecordManagerTest, SlotsPastThePageNameNoRecord) {
    const TVOZPageItemID a = Add(1);
    const auto r = Rec(9);
    for (uint16_t slot : {uint16_t(791), uint16_t(792), uint16_t(65535)}) {
        TVOZPageItemID bad{a.PageNo, slot};
        EXPECT_FALSE(rm->UpdateRecord(Session, r.data(), bad)) << slot;
        EXPECT_FALSE(rm->DeleteRecord(Session, bad)) << slot;
        EXPECT_EQ(Fetch(grmCurrent, bad).GetRecordResult, grrError) << slot;
        EXPECT_EQ(Fetch(grmNext, bad).GetRecordResult, grrEOF) << slot;
        EXPECT_EQ(Fetch(grmPrior, bad).RecordID, a) << slot;
        int64_t recNo = 0;
        EXPECT_EQ(NativeErrorOf([&] { rm->GetRecNo(Session, bad, recNo); }), 20185) << slot;
    }
    EXPECT_EQ(rm->RecordCount(), 1);
}

TEST_F(RecordManagerTest, ARecordIdOfAnotherTablesPageChangesNothing) {
    TVOZDiskRecordManager other(pm.get(), &Defs(), kTableID + 1);
    other.Init(kS, kS, 1);
    other.CreateRecordPageIndex();
    pm->ApplyChanges(SYSTEM_SESSION_ID);
    TVOZPageItemID theirs;
    const auto r = Rec(7);
    ASSERT_TRUE(other.AddRecord(Session, r.data(), theirs));
    Add(1);
    const auto mine = Rec(8);
    EXPECT_FALSE(rm->UpdateRecord(Session, mine.data(), theirs));
    EXPECT_FALSE(rm->DeleteRecord(Session, theirs));
    EXPECT_EQ(Fetch(grmCurrent, theirs).GetRecordResult, grrError);
    EXPECT_EQ(other.RecordCount(), 1);
}

// Sessions that suppress header errors take any page as a record page.
TEST_F(RecordManagerTest, SuppressedHeaderErrorsAcceptAnyPage) {
    TVOZDiskRecordManager other(pm.get(), &Defs(), kTableID + 1);
    other.Init(kS, kS, 1);
    other.CreateRecordPageIndex();
    pm->ApplyChanges(SYSTEM_SESSION_ID);
    TVOZPageItemID theirs;
    const auto r = Rec(7);
    ASSERT_TRUE(other.AddRecord(Session, r.data(), theirs));
    Add(1);
    TVOZPageHandle page = pm->GetPage(Session, theirs.PageNo, ptAnyPage, true);
    EXPECT_FALSE(rm->IsRecordPageValid(page.Page()));
    pm->FreeSpaceManager()->SetSuppressDBHeaderErrors(true);
    EXPECT_TRUE(rm->IsRecordPageValid(page.Page()));
    page.Reset();
    EXPECT_EQ(Fetch(grmCurrent, theirs).GetRecordResult, grrOK);
    EXPECT_EQ(NumberOf(buf), 7);
    pm->FreeSpaceManager()->SetSuppressDBHeaderErrors(false);
}

// A failed insert leaves the record count and the change counter alone,
// and raises the failure's own error: failed at the record page, and failed
// at the page index after the record page took the record.
TEST_F(RecordManagerTest, AFailedInsertCountsNothing) {
    struct Case {
        const char* Name;
        // The records before the insert; the number of one to delete.
        int32_t Records, Deleted;
        // The page type whose get fails once a record page was got (the
        // record page itself: none needed before).
        uint16_t FailingType;
    };
    const Case cases[] = {
        // The last listed page has room: the index's leaf is got before
        // the record page and held while it takes the record.
        {"the record page of the last leaf", 1, -1, ptTableRecord},
        // Two full pages, one record deleted from the first: the first
        // page is found from the other end of the index, whose leaf is
        // asked for again to count the record on it.
        {"the page index after a page from the front", 2 * 791, 3, ptTableIndex},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case on a file of its own.
        rm.reset();
        CloseFile();
        std::filesystem::remove(dir.Path("db.voz"));
        SetUp();
        std::vector<TVOZPageItemID> ids;
        for (int32_t i = 0; i < c.Records; ++i) ids.push_back(Add(i));
        if (c.Deleted >= 0) {
            ASSERT_TRUE(rm->DeleteRecord(Session, ids[static_cast<size_t>(c.Deleted)]));
        }
        // Committed, so that the record page's change voids what the page
        // index remembers of its leaf: it asks the cache for it again.
        pm->ApplyChanges(Session);
        const int64_t count = rm->RecordCount();
        const int32_t state = rm->TableState();
        bool recordPageSeen = false;
        pm->BeforeGetPage = [&](int32_t, uint16_t type) {
            if (type == ptTableRecord) recordPageSeen = true;
            if (type == c.FailingType && recordPageSeen) throw EVOZException(err::E20299);
        };
        TVOZPageItemID id{-5, 5};
        const auto r = Rec(2);
        EXPECT_EQ(NativeErrorOf([&] { rm->AddRecord(Session, r.data(), id); }), 20299);
        pm->BeforeGetPage = nullptr;
        EXPECT_TRUE(recordPageSeen);
        EXPECT_EQ(rm->RecordCount(), count);
        EXPECT_EQ(rm->TableState(), state);
        EXPECT_EQ(id, (TVOZPageItemID{-5, 5}));
    }
}

TEST_F(RecordManagerTest, EmptyingFreesThePagesAndTheCounterKeepsRising) {
    std::vector<TVOZPageItemID> ids;
    for (int32_t i = 0; i < 800; ++i) ids.push_back(Add(i));
    pm->ApplyChanges(Session);
    const int32_t state = rm->TableState();
    rm->Empty(Session);
    pm->ApplyChanges(Session);
    EXPECT_EQ(rm->RecordCount(), 0);
    EXPECT_GT(rm->TableState(), state);
    EXPECT_TRUE(Listed().empty());
    EXPECT_FALSE(PageInUse(ids[0].PageNo));
    EXPECT_FALSE(PageInUse(ids[799].PageNo));
    EXPECT_EQ(Fetch(grmNext, {}, true).GetRecordResult, grrEOF);
    // The counter of a table emptied twice never meets an old value.
    const int32_t after = rm->TableState();
    rm->Empty(Session);
    EXPECT_NE(rm->TableState(), after);
    EXPECT_NE(rm->TableState(), 0);
}

TEST_F(RecordManagerTest, RebuiltIndexFindsTheTablesPages) {
    for (int32_t i = 0; i < 1000; ++i) Add(i);
    TVOZDiskRecordManager other(pm.get(), &Defs(), kTableID + 1);
    other.Init(kS, kS, 1);
    other.CreateRecordPageIndex();
    pm->ApplyChanges(SYSTEM_SESSION_ID);
    TVOZPageItemID id;
    const auto r = Rec(7);
    ASSERT_TRUE(other.AddRecord(Session, r.data(), id));
    pm->ApplyChanges(Session);
    const auto before = Listed();
    rm->SetRecordCount(3);
    EXPECT_EQ(NativeErrorOf([&] { rm->ValidateRecordPageIndex(Session); }), 20292);
    rm->RebuildRecordPageIndex(Session);
    EXPECT_EQ(rm->RecordCount(), 1000);
    EXPECT_EQ(Listed(), before);
    EXPECT_NO_THROW(rm->ValidateRecordPageIndex(Session));
}

// The tree a rebuild replaces goes back to the free space with its pages:
// rebuilding again and again costs the file nothing.
TEST_F(RecordManagerTest, RebuildsGiveTheOldIndexPagesBack) {
    for (int32_t i = 0; i < 2000; ++i) Add(i);
    pm->ApplyChanges(Session);
    const auto before = Listed();
    auto usedPages = [&] {
        int32_t used = 0;
        for (int32_t p = 1; p < pm->GetPageCount(); ++p)
            if (!pm->FreeSpaceManager()->IsPagePfsOrEam(p) && PageInUse(p)) ++used;
        return used;
    };
    const int32_t used = usedPages();
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        const int32_t oldRoot = rm->RecordPageIndex().RootPageNo();
        rm->RebuildRecordPageIndex(Session);
        pm->ApplyChanges(Session);
        EXPECT_NE(rm->RecordPageIndex().RootPageNo(), oldRoot);
        EXPECT_FALSE(PageInUse(oldRoot));
        EXPECT_EQ(usedPages(), used);
        EXPECT_EQ(rm->RecordCount(), 2000);
        EXPECT_EQ(Listed(), before);
    }
}

// The index a rebuild replaces may be the damaged one: a root that leads to
// a record page frees nothing, and the rebuild still stands.
TEST_F(RecordManagerTest, RebuildOverAnIndexThatCannotBeWalked) {
    TVOZPageItemID first = Add(0);
    for (int32_t i = 1; i < 1000; ++i) Add(i);
    pm->ApplyChanges(Session);
    const auto before = Listed();
    rm->RecordPageIndex().OpenIndex(first.PageNo);
    rm->RebuildRecordPageIndex(Session);
    pm->ApplyChanges(Session);
    EXPECT_TRUE(PageInUse(first.PageNo));
    EXPECT_EQ(rm->RecordCount(), 1000);
    EXPECT_EQ(Listed(), before);
}

// A failure to list a page in the new index is no unreadable page: the
// rebuild fails instead of leaving the page's records out of the table.
TEST_F(RecordManagerTest, RebuildFailsWhenTheNewIndexCannotBeWritten) {
    for (int32_t i = 0; i < 1000; ++i) Add(i);
    pm->ApplyChanges(Session);
    pm->BeforeGetPage = [&](int32_t, uint16_t type) {
        if (type == ptTableIndex) throw EVOZException(1, "disk full");
    };
    const int32_t root = rm->RecordPageIndex().RootPageNo();
    EXPECT_EQ(NativeErrorOf([&] { rm->RebuildRecordPageIndex(Session); }), 1);
    pm->BeforeGetPage = nullptr;
    pm->CancelChanges(Session);
    // The table keeps the index it had.
    EXPECT_EQ(rm->RecordPageIndex().RootPageNo(), root);
    EXPECT_EQ(rm->RecordCount(), 1000);
    EXPECT_EQ(WalkForward().size(), 1000u);
}

// A walk finds each page in the cache once, not once per record: the
// record manager remembers the page it read last.
TEST_F(RecordManagerTest, AWalkAsksTheCacheForEachPageOnce) {
    for (int32_t i = 0; i < 791 * 3; ++i) Add(i);
    pm->ApplyChanges(Session);
    int32_t recordPages = 0;
    pm->BeforeGetPage = [&](int32_t, uint16_t type) { recordPages += type != ptTableIndex; };
    EXPECT_EQ(WalkForward().size(), 791u * 3);
    EXPECT_LE(recordPages, 3 * 2);
    recordPages = 0;
    EXPECT_EQ(WalkBackward().size(), 791u * 3);
    EXPECT_LE(recordPages, 3 * 2);
    pm->BeforeGetPage = nullptr;
}

// Whatever happens between two reads of a walk (PageEvents), the next read
// sees what a read through the cache sees.
TEST_F(RecordManagerTest, AWalkSeesWhatHappensBetweenTwoReads) {
    constexpr int32_t kAt = 100;
    int32_t table = kTableID;
    for (const PageEvent& c : PageEvents()) {
        for (TVOZGetRecordMode mode : {grmNext, grmPrior, grmCurrent}) {
            SCOPED_TRACE(std::string(c.Name) + (mode == grmNext ? ", next" : mode == grmPrior ? ", prior" : ", current"));
            // A table of its own for each case.
            MakeTable(++table);
            std::vector<TVOZPageItemID> ids;
            for (int32_t i = 0; i < 2 * kAt; ++i) ids.push_back(Add(i));
            pm->ApplyChanges(Session);
            const int32_t step = mode == grmNext ? 1 : mode == grmPrior ? -1 : 0;
            // The walk stands on record kAt, its page read.
            ASSERT_EQ(Fetch(grmCurrent, ids[kAt]).GetRecordResult, grrOK);
            TVOZPageHandle held;
            c.Act(ids[kAt + step], held);
            TVOZNavigationInfo info;
            const int32_t error = NativeErrorOf([&] { info = Fetch(mode, ids[kAt]); });
            held.Reset();
            pm->CancelChanges(kOther);
            pm->CancelChanges(Session);
            if (c.Expected == kRefused) {
                EXPECT_EQ(error, 20090);
                continue;
            }
            ASSERT_EQ(error, 0);
            if (c.Expected == kDeleted && mode == grmCurrent) {
                EXPECT_EQ(info.GetRecordResult, grrError);
                continue;
            }
            ASSERT_EQ(info.GetRecordResult, grrOK);
            const int32_t expected = c.Expected == kNewValue   ? kWritten
                                     : c.Expected == kOldValue ? kAt + step
                                                               : kAt + 2 * step;
            EXPECT_EQ(NumberOf(buf), expected);
        }
    }
}

// Reads by id that go back and forth between pages (look-ups of records
// here and there) find each page read before through its memo: the cache
// is asked for each page once, not once per read.
TEST_F(RecordManagerTest, ReadsByIdAskTheCacheForEachPageOnce) {
    std::vector<TVOZPageItemID> ids;
    for (int32_t i = 0; i < 791 * 3; ++i) ids.push_back(Add(i));
    pm->ApplyChanges(Session);
    int32_t recordPages = 0;
    pm->BeforeGetPage = [&](int32_t, uint16_t type) { recordPages += type != ptTableIndex; };
    for (int32_t round = 0; round < 20; ++round)
        for (int32_t at : {5, 800, 1700, 6}) {
            ASSERT_EQ(Fetch(grmCurrent, ids[static_cast<size_t>(at + round)]).GetRecordResult, grrOK);
            EXPECT_EQ(NumberOf(buf), at + round);
        }
    EXPECT_LE(recordPages, 3);
    pm->BeforeGetPage = nullptr;
}

// Whatever happens to a page between a read by id and the next read that
// comes back to it, another page read in between (PageEvents), that read
// sees what a read through the cache sees.
TEST_F(RecordManagerTest, AReadByIdSeesWhatHappenedToAPageReadBefore) {
    constexpr int32_t kAt = 100, kElsewhere = 900;
    int32_t table = kTableID;
    for (const PageEvent& c : PageEvents()) {
        SCOPED_TRACE(c.Name);
        // A table of its own for each case.
        MakeTable(++table);
        std::vector<TVOZPageItemID> ids;
        for (int32_t i = 0; i < 2 * kElsewhere; ++i) ids.push_back(Add(i));
        pm->ApplyChanges(Session);
        ASSERT_NE(ids[kAt].PageNo, ids[kElsewhere].PageNo);
        // The page of record kAt is read, then another one.
        ASSERT_EQ(Fetch(grmCurrent, ids[kAt]).GetRecordResult, grrOK);
        ASSERT_EQ(Fetch(grmCurrent, ids[kElsewhere]).GetRecordResult, grrOK);
        TVOZPageHandle held;
        c.Act(ids[kAt], held);
        TVOZNavigationInfo info;
        const int32_t error = NativeErrorOf([&] { info = Fetch(grmCurrent, ids[kAt]); });
        held.Reset();
        pm->CancelChanges(kOther);
        pm->CancelChanges(Session);
        if (c.Expected == kRefused) {
            EXPECT_EQ(error, 20090);
            continue;
        }
        ASSERT_EQ(error, 0);
        if (c.Expected == kDeleted) {
            EXPECT_EQ(info.GetRecordResult, grrError);
            continue;
        }
        ASSERT_EQ(info.GetRecordResult, grrOK);
        EXPECT_EQ(NumberOf(buf), c.Expected == kNewValue ? kWritten : kAt);
    }
}

// Records added one after another go on the page the last one went on,
// which the manager remembers: the cache is asked for it once per page,
// not once per record.
TEST_F(RecordManagerTest, AddsAskTheCacheForEachPageOnce) {
    int32_t recordPages = 0;
    pm->BeforeGetPage = [&](int32_t, uint16_t type) { recordPages += type == ptTableRecord; };
    for (int32_t i = 0; i < 791 * 3; ++i) Add(i);
    EXPECT_LE(recordPages, 3 * 2);
    pm->BeforeGetPage = nullptr;
    EXPECT_EQ(WalkForward().size(), 791u * 3);
}

// Whatever happens between two adds, the second goes where an add through
// the cache would put it: the remembered page serves only while the cache
// would lend that very page, and never a page another session holds
// (20090) or one the cache has let go.
TEST_F(RecordManagerTest, AnAddSeesWhatHappensBetweenTwoAdds) {
    constexpr int32_t kOther = Session + 1;
    constexpr int32_t kBefore = 100;
    struct Case {
        const char* Name;
        std::function<void(std::vector<TVOZPageItemID>& Ids, TVOZPageHandle& Held)> Act;
        // The records the table holds after the second add, in order;
        // empty: the add is refused with 20090.
        std::function<std::vector<int32_t>()> Expected;
    };
    const auto firsts = [](int32_t n) {
        std::vector<int32_t> v;
        for (int32_t i = 0; i < n; ++i) v.push_back(i);
        return v;
    };
    const auto withNext = [&](std::vector<int32_t> v) {
        v.push_back(kBefore);
        return v;
    };
    const Case cases[] = {
        {"nothing", [&](auto&, auto&) {}, [&] { return withNext(firsts(kBefore)); }},
        {"committed, then more adds rolled back",
         [&](auto&, auto&) {
             pm->ApplyChanges(Session);
             for (int32_t i = 0; i < 50; ++i) Add(1000 + i);
             pm->CancelChanges(Session);
         },
         [&] { return withNext(firsts(kBefore)); }},
        {"own adds committed", [&](auto&, auto&) { pm->ApplyChanges(Session); },
         [&] { return withNext(firsts(kBefore)); }},
        {"own delete of the last record",
         [&](auto& ids, auto&) {
             TVOZPageItemID gone = ids.back();
             ASSERT_TRUE(rm->DeleteRecord(Session, gone));
         },
         [&] { return withNext(firsts(kBefore - 1)); }},
        {"own delete of every record",
         [&](auto& ids, auto&) {
             for (TVOZPageItemID gone : ids) ASSERT_TRUE(rm->DeleteRecord(Session, gone));
         },
         [&] { return std::vector<int32_t>{kBefore}; }},
        {"committed, then another session holds the page",
         [&](auto& ids, auto& held) {
             pm->ApplyChanges(Session);
             held = pm->GetPage(kOther, ids.back().PageNo, ptAnyPage, true);
         },
         [] { return std::vector<int32_t>{}; }},
        {"committed, then the cache lets every page go",
         [&](auto& ids, auto&) {
             pm->ApplyChanges(Session);
             pm->SetCacheSize(0);
             OwnerOf(ids.back().PageNo);
         },
         [&] { return withNext(firsts(kBefore)); }},
    };
    int32_t table = kTableID;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A table of its own for each case.
        rm = std::make_unique<TVOZDiskRecordManager>(pm.get(), &Defs(), ++table);
        rm->Init(kS, kS, 2);
        rm->CreateRecordPageIndex();
        pm->ApplyChanges(SYSTEM_SESSION_ID);
        std::vector<TVOZPageItemID> ids;
        for (int32_t i = 0; i < kBefore; ++i) ids.push_back(Add(i));
        TVOZPageHandle held;
        c.Act(ids, held);
        const std::vector<int32_t> expected = c.Expected();
        TVOZPageItemID added;
        const auto r = Rec(kBefore);
        const int32_t error = NativeErrorOf([&] { rm->AddRecord(Session, r.data(), added); });
        held.Reset();
        if (expected.empty()) {
            EXPECT_EQ(error, 20090);
        } else {
            ASSERT_EQ(error, 0);
            EXPECT_EQ(WalkForward(), expected);
            EXPECT_EQ(Fetch(grmCurrent, added).GetRecordResult, grrOK);
            EXPECT_EQ(NumberOf(buf), kBefore);
            int64_t listed = 0;
            for (const auto& [page, count] : Listed()) listed += count;
            EXPECT_EQ(listed, static_cast<int64_t>(expected.size()));
        }
        pm->CancelChanges(kOther);
        pm->CancelChanges(Session);
        pm->SetCacheSize(int64_t{1} << 30);
    }
}

TEST_F(RecordManagerTest, RecordsSurviveCloseAndReopen) {
    for (int32_t i = 0; i < 900; ++i) Add(i);
    pm->ApplyChanges(Session);
    TVOZMemoryStream meta;
    rm->SaveMetadata(meta);
    uint8_t counters[16] = {};
    int32_t off = 4;
    rm->SaveMostUpdated(counters, off);
    EXPECT_EQ(off, 12);
    const int32_t state = rm->TableState();
    rm.reset();
    CloseFile();

    OpenFile();
    Make();
    meta.Seek(0, rtl::soBeginning);
    rm->LoadMetadata(meta);
    off = 4;
    rm->LoadMostUpdated(counters, off);
    EXPECT_EQ(off, 12);
    EXPECT_EQ(rm->RecordCount(), 900);
    EXPECT_EQ(rm->TableState(), state);
    const auto all = WalkForward();
    ASSERT_EQ(all.size(), 900u);
    for (int32_t i = 0; i < 900; ++i) EXPECT_EQ(all[i], i);
    TVOZMemoryStream empty;
    EXPECT_EQ(NativeErrorOf([&] { rm->LoadMetadata(empty); }), 20154);
}

}  // namespace
}  // namespace voz_disk_test
