// The local cursor over tables that keep their records in a map: table
// operations, record layout, record-level changes with their conflict
// codes, the multi-user lock protocol, BLOB streams and batch mode.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZVariant.h"
#include "platform/rtl/Sleep.h"
#include "tests/engine/storage/TempDir.h"
#include "tests/engine/storage/cursor/LocalCursorFakes.h"

using namespace voz;
using voz_test::MapSession;
using voz_test::MapTable;
using voz_test::ScriptedCursor;

namespace {

// Returns the NativeError of a thrown EVOZException, or 0 when nothing is thrown; any other
// exception type passes through.
int32_t NativeCode(const std::function<void()>& f) {
    try {
        f();
    } catch (const EVOZException& e) {
        return e.NativeError;
    }
    return 0;
}

// Table T: ID Integer, NAME String 20 NOT NULL, PHOTO BLOB.
class LocalCursor : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string path = dir.Path("c.db");
        // A one-byte file is put at the path before the session connects to it.
        std::ofstream(path) << "x";
        session = std::make_unique<MapSession>(path);
        session->SetConnected(true);
        Create("T");
    }
    void TearDown() override {
        // Cursors go before the session disconnects. Because cursors is declared after buffers, it
        // is also destroyed before the buffers the cursors point into.
        cursors.clear();
        session->SetConnected(false);
    }
    void Create(const std::string& name, bool replace = false) {
        TVOZFieldDefs fields;
        TVOZFieldDef* id = fields.AddCreated();
        id->SetName("ID");
        id->SetFieldDefDataType(aftInteger, 0);
        TVOZFieldDef* nm = fields.AddCreated();
        nm->SetName("NAME");
        nm->SetFieldDefDataType(aftString, 20);
        TVOZFieldDef* photo = fields.AddCreated();
        photo->SetName("PHOTO");
        photo->SetFieldDefDataType(aftBlob, 0);
        // Internal sizes are recalculated for each field before the definitions are used.
        for (int32_t i = 0; i < fields.GetCount(); ++i) fields.GetDef(i)->RecalcInternalSizes();
        TVOZIndexDefs indexes;
        TVOZConstraintDefs constraints;
        TVOZConstraintDefNotNull* notNull = constraints.AddNotNull();
        notNull->SetName("NAME_SET");
        // NAME_SET makes NAME NOT NULL on the table being created.
        notNull->SetNames("NAME", name, "");
        ScriptedCursor c;
        c.SetSession(session.get());
        c.SetTableName(name);
        c.CreateTable(fields, indexes, constraints, replace);
    }
    ScriptedCursor& Open(const std::string& name = "T") {
        auto c = std::make_unique<ScriptedCursor>();
        c->SetSession(session.get());
        c->SetTableName(name);
        // The table is opened first, and then the field definitions are set up. Two buffers are
        // then allocated, one for the current record and one for the edit record. The fixture owns
        // them and frees them through MemoryManager.
        c->OpenTableByFieldDefs(nullptr, nullptr, nullptr);
        c->InternalInitFieldDefs();
        buffers.emplace_back(c->AllocateRecordBuffer(), [](uint8_t* p) { MemoryManager().FreeMem(p); });
        c->SetCurrentRecordBuffer(buffers.back().get());
        buffers.emplace_back(c->AllocateRecordBuffer(), [](uint8_t* p) { MemoryManager().FreeMem(p); });
        c->SetEditRecordBuffer(buffers.back().get());
        cursors.push_back(std::move(c));
        // The reference stays valid until cursors is cleared.
        return *cursors.back();
    }
    // The cast holds because MapDatabase creates only MapTables.
    MapTable& Table(ScriptedCursor& c) { return *static_cast<MapTable*>(c.TableData()); }
    static void SetInt(ScriptedCursor& c, int32_t field, int32_t value) {
        TVOZVariant v;
        v.SetDataAsSignedInt32(value);
        c.SetFieldValue(v, field, false, nullptr);
    }
    static void SetText(ScriptedCursor& c, int32_t field, const std::string& value) {
        TVOZVariant v;
        v.SetAsAnsiString(value);
        c.SetFieldValue(v, field, false, nullptr);
    }
    // Inserts (ID, NAME) through c and returns the record's id.
    TVOZPageItemID Insert(ScriptedCursor& c, int32_t id, const std::string& name) {
        // InitRecord with true, then InternalPost(true), is an insert; InsertRecord leaves the new
        // id in CurrentRecordID.
        c.InternalInitRecord(c.CurrentRecordBuffer(), true);
        SetInt(c, 0, id);
        SetText(c, 1, name);
        c.InternalPost(true);
        EXPECT_EQ(c.ErrorCode(), 0) << c.ErrorMessage();
        return c.CurrentRecordID;
    }
    // Positions c on the record and starts an edit as the data set does.
    void Edit(ScriptedCursor& c, const TVOZPageItemID& id) {
        c.CurrentRecordID = id;
        ASSERT_EQ(c.GetRecordBuffer(grmCurrent), grrOK);
        // The edit buffer gets a copy of the record as read before InternalEdit; later conflict
        // checks compare against this copy.
        std::memcpy(c.EditRecordBuffer(), c.CurrentRecordBuffer(), static_cast<size_t>(c.RecordBufferSize()));
        c.InternalEdit();
    }

    voztest::TempFolder dir;
    std::unique_ptr<MapSession> session;
    std::vector<std::unique_ptr<uint8_t, void (*)(uint8_t*)>> buffers;
    std::vector<std::unique_ptr<ScriptedCursor>> cursors;
};

TEST_F(LocalCursor, CreateRefusesAnExistingTableUnlessAskedToReplaceIt) {
    ScriptedCursor& c = Open();
    Insert(c, 1, "kept");
    cursors.clear();
    // The name differs from "T" only by letter case, yet it is refused as an existing table with
    // code 30454.
    EXPECT_EQ(NativeCode([&] { Create("t"); }), 30454);  // any letter case
    ScriptedCursor& again = Open();
    EXPECT_EQ(again.GetRecordCount(), 1);  // nothing dropped
    cursors.clear();
    Create("T", true);
    EXPECT_EQ(Open().GetRecordCount(), 0);
}

TEST_F(LocalCursor, RenameTableChecksNamesAsDocumented) {
    Create("OTHER");
    ScriptedCursor c;
    c.SetSession(session.get());
    c.SetTableName("T");
    // Renaming to the same name gives 30452, and renaming to another table's name, in any letter
    // case, gives 30451. A missing table gives 20134 for rename, 20132 for delete and 20133 for
    // empty.
    EXPECT_EQ(NativeCode([&] { c.RenameTable("T"); }), 30452);
    EXPECT_EQ(NativeCode([&] { c.RenameTable("other"); }), 30451);
    c.RenameTable("t");  // letter case alone is a rename
    EXPECT_EQ(c.TableName(), "t");
    c.SetTableName("MISSING");
    EXPECT_EQ(NativeCode([&] { c.RenameTable("X"); }), 20134);
    EXPECT_EQ(NativeCode([&] { c.DeleteTable(); }), 20132);
    EXPECT_EQ(NativeCode([&] { c.EmptyTable(); }), 20133);
    c.SetTableName("OTHER");
    c.DeleteTable();
    EXPECT_FALSE(session->TableExists("OTHER"));
}

TEST_F(LocalCursor, AClosedSessionIsRefusedAndANotOpenCursorHasNoTableToLock) {
    ScriptedCursor c;
    c.SetTableName("T");
    // Without a session, opening gives 30455. With no open table, data locks give 10260 and 10261,
    // and table locks give 20221 and 20222.
    EXPECT_EQ(NativeCode([&] { c.OpenTableByFieldDefs(nullptr, nullptr, nullptr); }), 30455);
    EXPECT_EQ(NativeCode([&] { c.LockTableData(); }), 10260);
    EXPECT_EQ(NativeCode([&] { c.UnlockTableData(); }), 10261);
    EXPECT_EQ(NativeCode([&] { c.LockTable(ltS, 1, 0, true); }), 20221);
    EXPECT_EQ(NativeCode([&] { c.UnlockTable(ltS, true); }), 20222);
}

TEST_F(LocalCursor, RecordBuffersAreLaidOutAsDocumented) {
    ScriptedCursor& c = Open();
    const TVOZFieldDefs& f = *c.FieldDefs();
    // The bookmark follows PHOTO's memory data. The key buffer adds 6 bytes for the id, and the
    // record adds one more for the flag byte. If PHOTO ends at 40, the key buffer is 46 bytes and
    // the record is 47, and calculated fields start at 47.
    const int32_t bookmark = f.GetDef(2)->MemoryOffset() + f.GetDef(2)->MemoryDataSize();
    EXPECT_EQ(c.FieldValuesOffset(), f.GetDef(0)->MemoryOffset());
    EXPECT_EQ(c.BookmarkOffset(), bookmark);
    EXPECT_EQ(c.KeyOffset(), bookmark);
    EXPECT_EQ(c.KeyBufferSize(), bookmark + 6);
    EXPECT_EQ(c.RecordSize(), bookmark + 7);
    EXPECT_EQ(c.RecordBufferSize(), bookmark + 7);
    EXPECT_EQ(c.CalculatedFieldsOffset(), bookmark + 7);
    ASSERT_EQ(c.VisibleFieldDefs()->GetCount(), 3);
    EXPECT_EQ(c.VisibleFieldDefs()->GetDef(2)->FieldNoReference(), 2);

    // Filling with 0xAB shows which bytes InitRecord writes: 0xFF in the first byte for three NULL
    // fields, zeros through the bookmark, and nothing at the bookmark.
    std::vector<uint8_t> b(static_cast<size_t>(c.RecordBufferSize()), 0xAB);
    c.InternalInitRecord(b.data(), false);
    EXPECT_EQ(b[0], 0xFF);  // every field NULL
    EXPECT_TRUE(std::all_of(b.begin() + 1, b.begin() + bookmark, [](uint8_t x) { return x == 0; }));
    EXPECT_EQ(b[static_cast<size_t>(bookmark)], 0xAB);  // the bookmark is not touched
}

TEST_F(LocalCursor, AnInsertLeavesTheRecordsIdAndFlagThreeInTheBookmark) {
    ScriptedCursor& c = Open();
    const TVOZPageItemID id = Insert(c, 7, "seven");
    EXPECT_EQ(TVOZPageItemID::LoadFrom(c.CurrentRecordBuffer() + c.BookmarkOffset()), id);
    // The byte after the 6-byte id holds the flag value 3.
    EXPECT_EQ(c.CurrentRecordBuffer()[c.BookmarkOffset() + 6], 3);
}

// Two cursors of one process: the second changes or deletes the record
// the first read.
TEST_F(LocalCursor, ConflictsBetweenTwoCursorsOfOneProcessHaveTheirCodes) {
    struct Case {
        const char* name;
        bool otherDeletes;
        bool firstDeletes;
        int32_t code;
    };
    // Codes by what the other cursor did and what the first then tries: -4 and -5 follow a change,
    // -6 and -7 follow a delete.
    const Case cases[] = {
        {"post after a change", false, false, -4},
        {"post after a delete", true, false, -6},
        {"delete after a change", false, true, -5},
        {"delete after a delete", true, true, -7},
    };
    ScriptedCursor& first = Open();
    ScriptedCursor& other = Open();
    int32_t next = 1;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case gets a fresh record, ids 1 to 4, so earlier cases do not interfere.
        const TVOZPageItemID id = Insert(first, next++, "before");
        Edit(first, id);
        ASSERT_EQ(first.ErrorCode(), 0);
        if (k.otherDeletes) {
            // Erasing straight from the map plays a delete that the first cursor never sees.
            Table(other).records.erase(id);
        } else {
            Edit(other, id);
            SetText(other, 1, "meanwhile");
            other.InternalPost(false);
            ASSERT_EQ(other.ErrorCode(), 0);
        }
        SetText(first, 1, "mine");
        // A snapshot of the buffer after NAME is set; the failed operation must leave these bytes
        // as they are.
        std::vector<uint8_t> mine(first.CurrentRecordBuffer(), first.CurrentRecordBuffer() + first.RecordBufferSize());
        if (k.firstDeletes) {
            // Before a delete, the buffer is restored to the record as read, as a data set would
            // do, and then snapshotted again.
            std::memcpy(first.CurrentRecordBuffer(), first.EditRecordBuffer(), static_cast<size_t>(first.RecordBufferSize()));
            mine.assign(first.CurrentRecordBuffer(), first.CurrentRecordBuffer() + first.RecordBufferSize());
            first.InternalDelete();
        } else {
            first.InternalPost(false);
        }
        EXPECT_EQ(first.ErrorCode(), k.code);
        // The cursor's buffer still holds what the component had in it.
        EXPECT_EQ(std::vector<uint8_t>(first.CurrentRecordBuffer(), first.CurrentRecordBuffer() + first.RecordBufferSize()),
                  mine);
    }
}

TEST_F(LocalCursor, TheDeleteTestComparesFieldsNotCachedBlobBytesOrTheFlagByte) {
    ScriptedCursor& c = Open();
    const TVOZPageItemID id = Insert(c, 1, "one");
    c.CurrentRecordID = id;
    ASSERT_EQ(c.GetRecordBuffer(grmCurrent), grrOK);
    const TVOZFieldDef* photo = c.FieldDefs()->GetDef(2);
    // What a read leaves in a buffer beside the values: the BLOB's cache
    // handle and the bookmark's flag byte.
    c.CurrentRecordBuffer()[photo->MemoryOffset() + photo->MemoryDataSize() - 1] = 0x5A;
    c.CurrentRecordBuffer()[c.BookmarkOffset() + 6] = 3;
    c.InternalDelete();
    EXPECT_EQ(c.ErrorCode(), 0);
    EXPECT_EQ(Table(c).records.count(id), 0u);
}

TEST_F(LocalCursor, AConstraintRefusalIsMinusEightWithItsMessage) {
    ScriptedCursor& c = Open();
    c.InternalInitRecord(c.CurrentRecordBuffer(), true);
    SetInt(c, 0, 1);  // NAME stays NULL
    c.InternalPost(true);
    // A NULL NAME is refused with -8, the message carries 30026, and nothing reaches the table.
    EXPECT_EQ(c.ErrorCode(), -8);
    EXPECT_NE(c.ErrorMessage().find("30026"), std::string::npos) << c.ErrorMessage();
    EXPECT_TRUE(Table(c).records.empty());
}

TEST_F(LocalCursor, ATemporaryTableRefusesEditAndDeleteAndInsertsWithoutConstraints) {
    ScriptedCursor& c = Open();
    c.temporary = true;
    // Temporary tables refuse edit with -9 and delete with -10, and insert without checking NOT
    // NULL.
    c.InternalEdit();
    EXPECT_EQ(c.ErrorCode(), -9);
    c.InternalDelete();
    EXPECT_EQ(c.ErrorCode(), -10);
    c.InternalInitRecord(c.CurrentRecordBuffer(), true);
    SetInt(c, 0, 1);  // NAME NULL, which the constraint would refuse
    c.InternalPost(true);
    EXPECT_EQ(c.ErrorCode(), 0);
    EXPECT_EQ(Table(c).records.size(), 1u);
}

TEST_F(LocalCursor, RecordOrderFallsBackToPageThenItem) {
    ScriptedCursor& c = Open();
    // Page numbers are compared first, then item numbers; pages compare signed, so page -1 comes
    // before page 1.
    EXPECT_EQ(c.CompareRecordsOrder({2, 1}, {3, 0}), -1);
    EXPECT_EQ(c.CompareRecordsOrder({-1, 9}, {1, 0}), -1);  // page numbers compare signed
    EXPECT_EQ(c.CompareRecordsOrder({3, 2}, {3, 1}), 1);
    EXPECT_EQ(c.CompareRecordsOrder({3, 2}, {3, 2}), 0);
}

// Multi-user mode through a disk table whose locks the test scripts.
class MultiUserCursor : public LocalCursor {
protected:
    void SetUp() override {
        LocalCursor::SetUp();
        session->SetMultiUser(true);
        // The retry settings are global, so they are reset to defaults, then posts get 3
        // table-lock tries and deletes get 2. TearDown restores the defaults for other tests.
        LocalCursorRetries() = TVOZLocalCursorRetries{};
        LocalCursorRetries().PostTableLockRetries = 3;
        LocalCursorRetries().DeleteTableLockRetries = 2;
    }
    void TearDown() override {
        LocalCursorRetries() = TVOZLocalCursorRetries{};
        LocalCursor::TearDown();
    }
    ScriptedCursor& OpenDisk() {
        ScriptedCursor& c = Open();
        c.disk = true;
        return c;
    }
};

TEST_F(MultiUserCursor, APostWaitsForTheTableLockWithTheDatabaseLockGivenUpThenGivesMinusThirteen) {
    ScriptedCursor& c = OpenDisk();
    c.InternalInitRecord(c.CurrentRecordBuffer(), true);
    SetText(c, 1, "x");
    // Three refusals use up the three post tries.
    c.tableLocks = {false, false, false};
    // Each pause: another thread must get at the database meanwhile.
    class ProbingSleeper : public rtl::Sleeper {
    public:
        explicit ProbingSleeper(TVOZDatabaseData& db) : FDb(db) {}
        void Sleep(uint32_t ms) override {
            pauses.push_back(ms);
            // Each pause checks from another thread whether the database lock is free, and joins
            // before returning. othersGotIn == 2 shows the cursor held no database lock during
            // either 40 ms pause between its three attempts.
            std::thread([&] {
                if (FDb.TryLock()) {
                    ++othersGotIn;
                    FDb.Unlock();
                }
            }).join();
        }
        std::vector<uint32_t> pauses;
        int othersGotIn = 0;

    private:
        TVOZDatabaseData& FDb;
    } sleeper(*c.DatabaseData());
    rtl::ScopedSleeper scoped(sleeper);
    c.InternalPost(true);
    EXPECT_EQ(c.ErrorCode(), -13);
    EXPECT_EQ(sleeper.pauses, (std::vector<uint32_t>{40, 40}));
    EXPECT_EQ(sleeper.othersGotIn, 2);
    EXPECT_TRUE(Table(c).records.empty());
    // Each attempt asks for lock type 4 with one try and no delay; waiting is done by the cursor
    // between attempts.
    EXPECT_EQ(c.calls, (voz_test::CallLog{"LockTable 4 1 0", "LockTable 4 1 0", "LockTable 4 1 0"}));
}

TEST_F(MultiUserCursor, AnEditHoldsItsLocksUntilThePostAndAConstraintRefusalKeepsThem) {
    ScriptedCursor& c = OpenDisk();
    const TVOZPageItemID id = Insert(c, 1, "one");
    c.calls.clear();
    Edit(c, id);
    ASSERT_EQ(c.ErrorCode(), 0);
    // The edit keeps one record lock while it lasts.
    EXPECT_EQ(c.heldRecordLocks, 1);
    SetText(c, 1, "");  // NULL: refused
    c.InternalPost(false);
    EXPECT_EQ(c.ErrorCode(), -8);
    // The refused post leaves the edit open, so the record lock stays; the successful post then
    // releases it.
    EXPECT_EQ(c.heldRecordLocks, 1);  // still being edited
    SetText(c, 1, "two");
    c.InternalPost(false);
    EXPECT_EQ(c.ErrorCode(), 0);
    EXPECT_EQ(c.heldRecordLocks, 0);
    EXPECT_EQ(c.calls.front(), "LockTable 2 900 100");  // ltSIRW, waited by the lock manager
}

TEST_F(MultiUserCursor, RefusedLocksGiveMinusTwelveAndMinusThirteenAndLeaveNothingHeld) {
    ScriptedCursor& c = OpenDisk();
    const TVOZPageItemID id = Insert(c, 1, "one");
    c.CurrentRecordID = id;
    ASSERT_EQ(c.GetRecordBuffer(grmCurrent), grrOK);

    c.calls.clear();
    c.recordLocks = {false};
    c.InternalEdit();
    // A refused record lock on edit gives -12 and releases the table lock of type 2; a refused
    // table lock gives -13.
    EXPECT_EQ(c.ErrorCode(), -12);
    EXPECT_EQ(c.calls.back(), "UnlockTable 2");

    c.tableLocks = {false};
    c.InternalEdit();
    EXPECT_EQ(c.ErrorCode(), -13);

    rtl::RecordingSleeper sleeper;
    rtl::ScopedSleeper scoped(sleeper);
    c.calls.clear();
    c.recordLocks = {false};
    c.InternalDelete();
    EXPECT_EQ(c.ErrorCode(), -12);
    EXPECT_EQ(c.calls.back(), "UnlockTable 4");
    // Both delete tries are refused, with one 100 ms pause between them, giving -13. No lock is
    // left held and the record stays.
    c.tableLocks = {false, false};
    c.InternalDelete();
    EXPECT_EQ(c.ErrorCode(), -13);
    EXPECT_EQ(sleeper.Pauses, (std::vector<uint32_t>{100}));
    EXPECT_EQ(c.heldRecordLocks, 0);
    EXPECT_EQ(Table(c).records.size(), 1u);
}

TEST_F(MultiUserCursor, ADeleteReleasesTheLockOfTheRecordItDeletedNotOfWhereItLands) {
    ScriptedCursor& c = OpenDisk();
    Insert(c, 1, "one");
    const TVOZPageItemID id = Insert(c, 2, "two");
    c.CurrentRecordID = id;
    ASSERT_EQ(c.GetRecordBuffer(grmCurrent), grrOK);
    c.calls.clear();
    c.InternalDelete();
    EXPECT_EQ(c.ErrorCode(), 0);
    // The delete locks and unlocks item 2, the deleted record, with 15 tries.
    EXPECT_EQ(c.calls, (voz_test::CallLog{"LockTable 4 1 0", "LockRecord 2 15", "UnlockRecord 2", "UnlockTable 4"}));
}

TEST_F(LocalCursor, BlobStreamsOneWriterManyReadersAndReadOnlyRefusals) {
    ScriptedCursor& c = Open();
    TVOZStream* reader = c.InternalCreateBlobStream(false, false, 2, bomRead, false);
    ASSERT_NE(reader, nullptr);
    TVOZStream* writer = c.InternalCreateBlobStream(false, true, 2, bomReadWrite, false);
    ASSERT_NE(writer, nullptr);
    // A second writer on field 2 is refused with 10115. On a reader, a write gives 10109 and
    // SetSize gives 10116; there is no field 3, which gives 10110.
    EXPECT_EQ(NativeCode([&] { c.InternalCreateBlobStream(false, true, 2, bomWrite, false); }), 10115);
    const char byte = 'x';
    EXPECT_EQ(NativeCode([&] { reader->Write(&byte, 1); }), 10109);
    EXPECT_EQ(NativeCode([&] { reader->SetSize(4); }), 10116);
    EXPECT_EQ(writer->Write(&byte, 1), 1);
    EXPECT_EQ(NativeCode([&] { c.InternalCreateBlobStream(false, false, 3, bomRead, false); }), 10110);

    bool detached = false;
    static_cast<TVOZLocalBLOBStream*>(reader)->SetUserBLOBStream(reader, [&] { detached = true; });
    // ClearBLOBStreams(true) drops only the writer, and the writer's byte is written back once.
    // Closing field 2 then drops the reader and runs its detach callback.
    c.ClearBLOBStreams(true);  // the writer only
    EXPECT_EQ(c.BLOBStreams().size(), 1u);
    EXPECT_FALSE(detached);
    c.InternalCloseBLOB(2);
    EXPECT_TRUE(c.BLOBStreams().empty());
    EXPECT_TRUE(detached);
    const auto& log = static_cast<voz_test::MapDatabase*>(c.DatabaseData())->log;
    EXPECT_EQ(std::count(log.begin(), log.end(), "WriteBLOBFieldToRecordBuffer 2"), 1);
}

TEST_F(LocalCursor, BatchModeOutsideTransactionsOnly) {
    ScriptedCursor& c = Open();
    session->StartTransaction();
    c.BeginBatchUpdate();
    // Inside a transaction, BeginBatchUpdate leaves batch mode off; after the rollback it turns
    // batch mode on.
    EXPECT_FALSE(c.InBatchUpdate());
    session->Rollback();
    c.BeginBatchUpdate();
    EXPECT_TRUE(c.InBatchUpdate());
    c.EndBatchUpdate();
    EXPECT_FALSE(c.InBatchUpdate());
}

TEST_F(LocalCursor, CloseDropsStreamsAndDefinitionsAndCanRunTwice) {
    ScriptedCursor& c = Open();
    ASSERT_NE(c.InternalCreateBlobStream(true, false, 2, bomWrite, false), nullptr);
    TVOZTableData* table = c.TableData();
    // Closing drops the table, the streams, the field definitions and the cursor's registration
    // with the table; a second close does not throw.
    c.CloseTable();
    EXPECT_EQ(c.TableData(), nullptr);
    EXPECT_TRUE(c.BLOBStreams().empty());
    EXPECT_EQ(c.FieldDefs()->GetCount(), 0);
    EXPECT_EQ(table->CursorCount(), 0);
    c.CloseTable();
}

}  // namespace
