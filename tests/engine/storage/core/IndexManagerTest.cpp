// The index manager over a table in memory: finding and making indexes,
// temporary indexes per session, record changes of other cursors, the
// rebuild of temporary indexes, renamed fields, dropping, emptying and
// failed builds.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZCompression.h"
#include "platform/rtl/Random.h"
#include "tests/engine/storage/core/IndexManagerFixture.h"
#include "tests/support/EngineErrors.h"

using namespace voz;
using voz_test::ExpectError;
using voz_test::IndexedTableFixture;
using voz_test::NativeErrorOf;
using voz_test::SessionCursor;

namespace {

// T with a permanent index ByK over K and records K = 1..5.
struct IndexManager : ::testing::Test, IndexedTableFixture {
    // ByK is the one permanent index. Cursor a inserts K = 1..5 named n1..n5, so ids is in both K
    // order and name order.
    void SetUp() override {
        TVOZIndexDefs indexes;
        AddIndexDef(indexes, "ByK", {"K"});
        Build(indexes);
        byK = idOf("ByK");
        for (int32_t k = 1; k <= 5; ++k) ids.push_back(Insert(a, k, "n" + std::to_string(k)));
    }
    // A temporary index over Name for the cursor's session.
    int32_t TemporaryByName(SessionCursor& c, bool* created = nullptr) {
        bool isCreated = false;
        const int32_t id = manager().FindOrCreateIndex(&c.cursor, {"Name"}, {"ASC"}, {"CASE"}, isCreated);
        if (created) *created = isCreated;
        // Commits the session's pages after a find or a create.
        Apply(c);
        return id;
    }
    int32_t byK = -1;
    std::vector<TVOZPageItemID> ids;
};

TEST_F(IndexManager, FindOrCreateIndexFindsAPermanentIndexAndMakesTemporaryOnesPerSession) {
    bool created = true;
    // The lowercase "k" finds ByK, so column names match regardless of case. Session b finds the
    // same permanent index.
    EXPECT_EQ(manager().FindOrCreateIndex(&a.cursor, {"k"}, {"ASC"}, {"CASE"}, created), byK);
    EXPECT_FALSE(created);
    EXPECT_EQ(manager().FindOrCreateIndex(&b.cursor, {"K"}, {"ASC"}, {"CASE"}, created), byK);
    EXPECT_FALSE(created);

    const size_t permanentPages = pages.storage.size(), temporaryPages = tempPages.storage.size();
    // The state goes up before the temporary index is made, so the check below shows the new
    // definition records the state at its creation.
    records().IncTableState();
    const int32_t mine = TemporaryByName(a, &created);
    EXPECT_TRUE(created);
    const TVOZIndexDef& def = this->def(mine);
    EXPECT_EQ(def.Name().rfind("TEMPORARY_INDEX_", 0), 0u) << def.Name();
    // 38 characters follow the prefix: the braced string form of a GUID, whose opening brace is
    // checked further down.
    EXPECT_EQ(def.Name().size(), std::string("TEMPORARY_INDEX_").size() + 38);
    EXPECT_TRUE(def.Temporary());
    EXPECT_FALSE(def.Unique() || def.Primary());
    EXPECT_EQ(def.IndexType(), itBTree);
    EXPECT_EQ(def.SessionID(), 1);
    EXPECT_EQ(def.TableState(), records().TableState());
    // No page was added to the permanent page manager.
    EXPECT_EQ(pages.storage.size(), permanentPages) << "a temporary index lives in the temporary page manager";
    EXPECT_GT(tempPages.storage.size(), temporaryPages);
    // Built from the table's records, in name order.
    EXPECT_EQ(Walk(mine, a), ids);

    EXPECT_EQ(TemporaryByName(a, &created), mine) << "the same session finds it again";
    EXPECT_FALSE(created);
    // Session b gets its own index with its own name, and the first index keeps session 1.
    const int32_t theirs = TemporaryByName(b, &created);
    EXPECT_TRUE(created) << "another session does not see it";
    EXPECT_NE(theirs, mine);
    EXPECT_EQ(def.SessionID(), 1);
    EXPECT_EQ(this->def(theirs).SessionID(), 2);
    EXPECT_NE(this->def(theirs).Name(), def.Name());
}

TEST_F(IndexManager, ATemporaryNameAlreadyTakenIsDrawnAgain) {
    std::string first;
    {
        // The seeded generator in this scope draws the same GUID again later.
        rtl::SeededRandom seeded(42);
        rtl::ScopedRandom scope(seeded);
        first = "TEMPORARY_INDEX_" + rtl::GUIDToString(rtl::CreateGUID());
    }
    TVOZIndexDef taken;
    taken.SetName(first);
    taken.AssignByNames({"K"}, {"DESC"}, {"CASE"});
    // A permanent index, made with no cursor, takes the name the next draw would produce.
    manager().CreateIndex(nullptr, taken);
    rtl::SeededRandom seeded(42);
    // The same seed again, so the first name drawn is the taken one and must be drawn again.
    rtl::ScopedRandom scope(seeded);
    const int32_t id = manager().CreateTemporaryIndex(&a.cursor, {"Name"}, {"ASC"}, {"CASE"});
    EXPECT_NE(def(id).Name(), first);
    EXPECT_EQ(def(id).Name().rfind("TEMPORARY_INDEX_{", 0), 0u);
}

TEST_F(IndexManager, DeletingARecordAnotherCursorDeletedFirstLeavesTheIndexesUntouched) {
    struct Case {
        const char* what;
        // The second case deletes down to one record first, so that b's delete empties the table.
        bool lastRecord;  // the other cursor's delete empties the table
    };
    for (const Case& k : {Case{"others remain", false}, Case{"table emptied", true}}) {
        SCOPED_TRACE(k.what);
        if (k.lastRecord)
            while (ids.size() > 1) {
                Delete(a, ids.back());
                ids.pop_back();
            }
        const TVOZPageItemID victim = ids.front();
        const std::vector<uint8_t> seen = records().records.at(victim);
        // b deletes the record. a then deletes it again with its stale image. ByK's state and page
        // count must stay as they were.
        Delete(b, victim);
        ids.erase(ids.begin());
        const int32_t stateBefore = def(byK).TableState();
        const size_t pagesBefore = pages.storage.size();
        Delete(a, victim, seen);  // the record is gone: nothing is done
        EXPECT_EQ(def(byK).TableState(), stateBefore);
        EXPECT_EQ(pages.storage.size(), pagesBefore);
        EXPECT_EQ(Walk(byK, a), ids);
    }
}

TEST_F(IndexManager, ADeleteTakesOutTheEntryOfTheRecordAsStoredNotAsTheCursorSawIt) {
    const std::vector<uint8_t> seen = records().records.at(ids[1]);  // K = 2
    // b changes K from 2 to 50. a deletes with the K = 2 image, and the entry that goes is the one
    // for 50, leaving 1, 3, 4, 5.
    Update(b, ids[1], 50);
    Delete(a, ids[1], seen);
    EXPECT_EQ(Keys(byK, a), (std::vector<int32_t>{1, 3, 4, 5}));
}

TEST_F(IndexManager, AReadFromARecordDeletedMeanwhileGoesOnFromWhereItWas) {
    std::vector<uint8_t> buffer = records().records.at(ids[2]);  // K = 3
    // The K = 3 record is deleted. Reads from its id still move on from where it sat in ByK: next
    // gives 4, prior gives 2.
    Delete(b, ids[2]);
    struct Case {
        TVOZGetRecordMode mode;
        int32_t key;
    };
    for (const Case& k : {Case{grmNext, 4}, Case{grmPrior, 2}}) {
        std::vector<uint8_t> seen = buffer;
        TVOZNavigationInfo info;
        info.IndexID = byK;
        info.GetRecordMode = k.mode;
        info.RecordID = ids[2];
        info.RecordBuffer = seen.data();
        manager().GetRecordBuffer(1, info, nullptr, records().TableState());
        // Cast to int so a failure prints the result as a number.
        ASSERT_EQ(static_cast<int>(info.GetRecordResult), static_cast<int>(grrOK));
        EXPECT_EQ(KeyOf(seen.data()), k.key);
    }
    // A record that is still there is reread first: a key another cursor
    // changed leads from the record's new place (from K = 1 there would be
    // nothing before it).
    std::vector<uint8_t> stale = records().records.at(ids[0]);  // K = 1
    // K goes from 1 to 40. The stale buffer still says 1, but prior reads from 40 and gives 5, the
    // largest key below it.
    Update(b, ids[0], 40);
    TVOZNavigationInfo info;
    info.IndexID = byK;
    info.GetRecordMode = grmPrior;
    info.RecordID = ids[0];
    info.RecordBuffer = stale.data();
    manager().GetRecordBuffer(1, info, nullptr, records().TableState());
    ASSERT_EQ(info.GetRecordResult, grrOK);
    EXPECT_EQ(KeyOf(stale.data()), 5);
}

TEST_F(IndexManager, SynchronizeRebuildsEachOutdatedTemporaryIndexOnce) {
    const int32_t byName = TemporaryByName(a);
    // A second temporary index, in descending K, this time for session 2. One synchronize call
    // handles both sessions' indexes.
    const int32_t byKDesc = manager().CreateTemporaryIndex(&b.cursor, {"K"}, {"DESC"}, {"CASE"});
    Apply(b);
    bool changed = true;
    // changed starts true, so the expectation shows the call sets it to false.
    manager().SynchronizeTemporaryIndexes(&a.cursor, changed);
    EXPECT_FALSE(changed) << "nothing changed since they were made";

    // Records added behind the manager's back, as another process would.
    for (int32_t k : {7, 6}) {
        const std::vector<uint8_t> r = Record(k, "m" + std::to_string(k));
        TVOZPageItemID id;
        // Storing directly raises the table state without telling the index manager.
        records().AddRecord(1, r.data(), id);
        ids.push_back(id);
    }
    manager().SynchronizeTemporaryIndexes(&a.cursor, changed);
    Apply(a);
    EXPECT_TRUE(changed);
    EXPECT_EQ(manager().rebuilds, (std::map<int32_t, int>{{byName, 1}, {byKDesc, 1}}))
        << "each temporary index once, the permanent one never";
    EXPECT_EQ(def(byName).TableState(), records().TableState());
    EXPECT_EQ(Keys(byKDesc, a), (std::vector<int32_t>{7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(Keys(byName, a), (std::vector<int32_t>{6, 7, 1, 2, 3, 4, 5}));  // "m6" < "m7" < "n1"
    EXPECT_EQ(Keys(byK, a), (std::vector<int32_t>{1, 2, 3, 4, 5})) << "the permanent index is not rebuilt";

    manager().SynchronizeTemporaryIndexes(&a.cursor, changed);
    EXPECT_FALSE(changed) << "no change in between";
    EXPECT_EQ(manager().rebuilds[byName], 1);

    // A rebuilt tree has a new root; the definition follows it, so the
    // index reopens on the tree that holds the entries.
    for (int32_t id : {byName, byKDesc}) {
        // After the close, the definition found by its number in the list and the one found by
        // object id agree on the root.
        manager().CloseIndex(id);
        EXPECT_EQ(manager().IndexDefs().GetIndexDef(manager().IndexDefs().GetDefNumberByObjectId(id))->RootPageNo(),
                  def(id).RootPageNo());
    }
    EXPECT_EQ(Keys(byKDesc, a), (std::vector<int32_t>{7, 6, 5, 4, 3, 2, 1}));
}

TEST_F(IndexManager, ARebuildDoesNotStartAnotherAndAFailedOneLeavesTheWayOpen) {
    const int32_t byName = TemporaryByName(a);
    records().IncTableState();
    // What a rebuild reads could ask for the temporary indexes again.
    bool innerChanged = true;
    int innerCalls = 0;
    // The hook calls synchronize again from inside the rebuild. That inner call must neither
    // rebuild nor report a change.
    manager().duringRebuild = [&] {
        ++innerCalls;
        manager().SynchronizeTemporaryIndexes(&a.cursor, innerChanged);
    };
    bool changed = false;
    manager().SynchronizeTemporaryIndexes(&a.cursor, changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(innerCalls, 1);
    EXPECT_FALSE(innerChanged);
    EXPECT_EQ(manager().rebuilds[byName], 1);

    manager().duringRebuild = nullptr;
    records().IncTableState();
    // One failing rebuild throws and leaves the index out of date. The next call rebuilds, giving
    // three rebuilds in all: the first, the failed one and the good one.
    manager().failingRebuilds = 1;
    EXPECT_THROW(manager().SynchronizeTemporaryIndexes(&a.cursor, changed), rtl::Exception);
    EXPECT_NE(def(byName).TableState(), records().TableState()) << "still out of date";
    manager().SynchronizeTemporaryIndexes(&a.cursor, changed);
    EXPECT_TRUE(changed) << "the failure did not leave the manager thinking a rebuild is under way";
    EXPECT_EQ(manager().rebuilds[byName], 3);
    Apply(a);
    EXPECT_EQ(Walk(byName, a), ids);
}

TEST_F(IndexManager, ARebuildThatFailsMidwayIsMendedByTheNext) {
    const int32_t byName = TemporaryByName(a);
    records().IncTableState();
    int reads = 0;
    // Reads fail from the third one on, so the rebuild stops partway through the records.
    records().onRead = [&] {
        if (++reads > 2) throw rtl::Exception("bad record page");
    };
    bool changed = false;
    EXPECT_THROW(manager().SynchronizeTemporaryIndexes(&a.cursor, changed), rtl::Exception);
    records().onRead = nullptr;
    // Reopened from its definition, the index must find the tree the
    // failed rebuild left, not the one it freed.
    manager().CloseIndex(byName);
    manager().SynchronizeTemporaryIndexes(&a.cursor, changed);
    EXPECT_TRUE(changed);
    Apply(a);
    manager().CloseIndex(byName);
    EXPECT_EQ(Walk(byName, a), ids);
}

TEST_F(IndexManager, RenamingAFieldRenamesColumnsWhoseNameDiffersOnlyInCase) {
    // The column names differ from the field name only in case. Both must follow the rename, while
    // K stays as it is.
    const int32_t lower = manager().CreateTemporaryIndex(&a.cursor, {"name"}, {"ASC"}, {"CASE"});
    const int32_t upper = manager().CreateTemporaryIndex(&a.cursor, {"K", "NAME"}, {"ASC", "DESC"}, {"CASE", "CASE"});
    Apply(a);
    manager().OpenIndex(lower);  // open with the old columns
    table.RenameField("Name", "Title");
    EXPECT_EQ(def(lower).GetIndexColumn(0)->FieldName(), u"Title");
    EXPECT_EQ(def(upper).GetIndexColumn(0)->FieldName(), u"K");
    EXPECT_EQ(def(upper).GetIndexColumn(1)->FieldName(), u"Title");
    EXPECT_EQ(manager().FindOpenIndex(lower), nullptr) << "reopened from the renamed definition on its next use";
    // A rebuild looks the column up by its new name.
    records().IncTableState();
    bool changed = false;
    manager().SynchronizeTemporaryIndexes(&a.cursor, changed);
    EXPECT_TRUE(changed);
    Apply(a);
    EXPECT_EQ(Keys(upper, a), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    bool created = true;
    // The search name "TITLE" finds the index over the renamed column regardless of case.
    EXPECT_EQ(manager().FindOrCreateIndex(&a.cursor, {"TITLE"}, {"ASC"}, {"CASE"}, created), lower);
    EXPECT_FALSE(created);
}

TEST_F(IndexManager, DroppingAnIndexThatIsNotOpenOpensItThenDropsIt) {
    const size_t pagesWithout = pages.storage.size();
    TVOZIndexDef def;
    def.SetName("ByName");
    def.AssignByNames({"Name"}, {"ASC"}, {"CASE"});
    // A permanent index built through cursor a and closed after its build.
    const int32_t id = manager().CreateIndex(&a.cursor, def);
    Apply(a);
    EXPECT_GT(pages.storage.size(), pagesWithout);
    EXPECT_EQ(manager().FindOpenIndex(id), nullptr) << "closed after its build";
    // The drop opens the index once, which is checked through the open count. It then removes the
    // definition and gives back the pages.
    manager().DropIndex(1, id);
    Apply(a);
    EXPECT_EQ(manager().opens[id], 1);
    EXPECT_EQ(manager().FindOpenIndex(id), nullptr);
    EXPECT_EQ(manager().IndexDefs().GetDefByObjectId(id), nullptr);
    EXPECT_EQ(pages.storage.size(), pagesWithout) << "its pages went";

    // An unknown id fails with native error 20018 for a drop, an empty and an open alike.
    for (auto op : std::vector<std::function<void()>>{[&] { manager().DropIndex(1, 999); },
                                                      [&] { manager().EmptyIndex(1, 999); },
                                                      [&] { manager().OpenIndex(999); }})
        ExpectError(op, 20018, "Index not found - Native error: 20018");
}

TEST_F(IndexManager, DropTemporaryIndexesDropsThoseOfTheSession) {
    const int32_t mine1 = TemporaryByName(a);
    const int32_t theirs = TemporaryByName(b);
    const int32_t mine2 = manager().CreateTemporaryIndex(&a.cursor, {"K"}, {"DESC"}, {"CASE"});
    Apply(a);
    const size_t temporaryPages = tempPages.storage.size();
    // Only session 1's two temporary indexes go. Session 2's index and ByK stay.
    manager().DropTemporaryIndexes(1);
    Apply(a);
    EXPECT_EQ(manager().IndexDefs().GetDefByObjectId(mine1), nullptr);
    EXPECT_EQ(manager().IndexDefs().GetDefByObjectId(mine2), nullptr);
    EXPECT_NE(manager().IndexDefs().GetDefByObjectId(theirs), nullptr);
    EXPECT_NE(manager().IndexDefs().GetDefByObjectId(byK), nullptr);
    EXPECT_LT(tempPages.storage.size(), temporaryPages);
    EXPECT_EQ(Walk(theirs, b), ids);

    // Removes every definition, including the permanent one.
    manager().DropAllIndexes(2);
    EXPECT_EQ(manager().IndexDefs().GetCount(), 0);
}

TEST_F(IndexManager, EmptiedIndexesTakeNewEntries) {
    const int32_t byName = TemporaryByName(a);
    // The records go first and then every index's entries. ByK is left closed.
    records().Empty(1);
    manager().EmptyAllIndexes(1);
    Apply(a);
    EXPECT_EQ(manager().FindOpenIndex(byK), nullptr);
    EXPECT_TRUE(Walk(byK, a).empty());
    EXPECT_TRUE(Walk(byName, a).empty());
    // A new record lands in both emptied indexes.
    const TVOZPageItemID id = Insert(a, 9);
    EXPECT_EQ(Walk(byK, a), std::vector<TVOZPageItemID>{id});
    EXPECT_EQ(Walk(byName, a), std::vector<TVOZPageItemID>{id});
}

// Hands out pages until a number of them, then refuses.
struct FailingPages : voz_test::MemoryPageManager {
    void InternalAddPage(TVOZPage* aPage) override {
        // A limit of -1 means no limit. Otherwise, once the base's added count reaches the limit,
        // each further page throws before it is added.
        if (limit >= 0 && added >= limit) throw rtl::Exception("disk full");
        voz_test::MemoryPageManager::InternalAddPage(aPage);
    }
    int32_t limit = -1;
};

TEST(IndexManagerBuild, AFailedBuildLeavesNoDefinition) {
    struct Case {
        const char* what;
        std::string column;
        // Measured from the pages already added when the case starts.
        int32_t pageLimit;  // pages the build may add; -1: any
        int32_t readLimit;  // records it may read; -1: all
        // -1 in code means nothing was thrown.
        int32_t code;       // 0: the page or record manager's failure
        bool pagesBack;     // the build gave back what it had made
    };
    const Case cases[] = {
        {"no such field", "Nope", -1, -1, 20043, true},
        {"a BLOB column", "Doc", -1, -1, 20295, true},
        {"pages run out at the root", "K", 0, -1, 0, true},
        {"a record cannot be read midway", "K", -1, 200, 0, true},
        // A tree left half-split cannot be walked: the caller cancels the
        // session's changes, as it does after every failed change.
        {"pages run out while filling", "K", 2, -1, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        FailingPages failing;
        IndexedTableFixture f;
        // Failing pages stand in for the permanent page manager, so the build's pages come from
        // them.
        f.table.SetPageManager(&failing);
        TVOZIndexDefs none;
        f.Build(none);
        // Enough records for the index to need more than one page.
        for (int32_t i = 0; i < 300; ++i) {
            const std::vector<uint8_t> r = f.Record(i, "r");
            TVOZPageItemID id;
            f.records().AddRecord(1, r.data(), id);
        }
        const size_t storedBefore = failing.storage.size();
        // The limit counts from the pages already added by Build.
        if (k.pageLimit >= 0) failing.limit = failing.added + k.pageLimit;
        int reads = 0;
        if (k.readLimit >= 0)
            f.records().onRead = [&] {
                if (++reads > k.readLimit) throw rtl::Exception("bad record page");
            };
        TVOZIndexDef def;
        def.SetName("X");
        def.AssignByNames({k.column}, {"ASC"}, {"CASE"});
        int32_t code = -1;
        try {
            f.manager().CreateIndex(&f.a.cursor, def);
        } catch (const EVOZException& e) {
            code = e.NativeError;
        } catch (const rtl::Exception&) {
            code = 0;
        }
        EXPECT_EQ(code, k.code);
        // A failed build leaves no definition, no open index and no root in the definition passed
        // in.
        EXPECT_EQ(f.manager().IndexDefs().GetCount(), 0);
        EXPECT_EQ(f.manager().OpenIndexCount(), 0);
        EXPECT_EQ(def.RootPageNo(), -1);
        failing.limit = -1;
        f.records().onRead = nullptr;
        if (k.pagesBack) {
            // Committing shows the half-built tree's pages already went back. In the other case,
            // cancelling the session's changes restores the count.
            failing.ApplyChanges(1);
            EXPECT_EQ(failing.storage.size(), storedBefore) << "the half-built tree's pages were given back";
        } else {
            failing.CancelChanges(1);
            EXPECT_EQ(failing.storage.size(), storedBefore);
        }
        // The table takes an index again.
        def.AssignByNames({"K"}, {"ASC"}, {"CASE"});
        // The same definition, now over K, builds an index over all 300 records.
        const int32_t id = f.manager().CreateIndex(&f.a.cursor, def);
        f.Apply(f.a);
        EXPECT_EQ(f.Walk(id, f.a).size(), 300u);
    }
}

TEST_F(IndexManager, DefinitionsAreSavedWithoutTheTemporaryOnesAndLoadedBack) {
    TemporaryByName(a);
    TVOZMemoryStream stream;
    // The temporary index of session 1 exists, but only the permanent definition comes back.
    manager().SaveMetadata(stream);
    stream.SetPosition(0);
    // A fresh manager over the same table loads the saved definitions.
    voz_test::CountingIndexManager loaded(&table, &tempPages);
    loaded.LoadMetadata(stream);
    ASSERT_EQ(loaded.IndexDefs().GetCount(), 1);
    EXPECT_EQ(loaded.IndexDefs().GetIndexDef(0)->Name(), "ByK");
    EXPECT_EQ(loaded.IndexDefs().GetIndexDef(0)->RootPageNo(), def(byK).RootPageNo());
}

}  // namespace
