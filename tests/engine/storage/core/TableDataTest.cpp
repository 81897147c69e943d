// The table data's shared part: its managers' common parts, the table and
// index operations every engine shares, and the visibility of a cursor's
// record.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/VOZConst.h"
#include "tests/engine/storage/core/CoreFakes.h"
#include "tests/support/EngineErrors.h"

using namespace voz;
using voz_test::CallLog;
using voz_test::ExpectError;
using voz_test::FakeCursor;
using voz_test::FakeDatabaseData;
using voz_test::FakeSession;
using voz_test::FakeTableData;
using voz_test::MemoryPageManager;
using voz_test::NativeErrorOf;

namespace {

// Sets the engine-wide design-mode flag for one scope.
struct DesignMode {
    // Saves the flag before overwriting it so the destructor can restore it however the scope
    // ends, and design mode never carries over into later tests.
    explicit DesignMode(bool on) : saved(IsDesignMode) { IsDesignMode = on; }
    ~DesignMode() { IsDesignMode = saved; }
    bool saved;
};

// Each test gets table "T", found or created through the fake database for a cursor whose session
// has id 4. That 4 is the session seen in logged calls such as "EmptyIndex 4" and in pm.applied.
// The log is cleared once setup ends, so a test's expected log holds only the calls the test
// itself causes.
struct TableData : ::testing::Test {
    TableData() {
        session.SetSessionID(4);
        cursor.SetTableName("T");
        cursor.SetSession(&session);
        // The cast depends on the fake database handing out FakeTableData, whose fake-only
        // accessors (fields(), indexes(), constraints()) the tests read.
        table = static_cast<FakeTableData*>(db.FindOrCreateTableData(&cursor));
        // Index builds and applies go through this in-memory page manager, which tests inspect
        // through applied and HasDirtyPages.
        table->SetPageManager(&pm);
        log.clear();
    }
    // Two fields, an index per name and no constraint.
    void CreateManagers(const std::vector<std::string>& indexNames = {}) {
        TVOZFieldDefs fields;
        for (const char* name : {"Id", "Name"}) {
            TVOZFieldDef* f = fields.AddCreated();
            f->SetName(name);
            // Id is made an integer and Name a string; both are passed the size 8.
            f->SetFieldDefDataType(name == std::string("Id") ? aftInteger : aftString, 8);
        }
        TVOZIndexDefs indexes;
        // These definitions carry only a name and no columns.
        for (const std::string& name : indexNames) indexes.AddCreated()->SetName(name);
        TVOZConstraintDefs constraints;
        table->CreateFieldManager(fields);
        table->CreateIndexManager(indexes);
        table->CreateConstraintManager(constraints);
        // Clearing here keeps calls made while the managers are created, such as
        // RecalcFieldOffsets, out of every test's expected log.
        log.clear();
    }
    TVOZIndexDefs& indexDefs() { return table->IndexManager()->IndexDefs(); }
    // A definition only: no tree is built.
    TVOZIndexDef* AddIndexDef(const std::string& name, int32_t id, bool temporary) {
        // The definition goes straight into the manager's list, so the table treats it as an
        // existing index although no root page was built.
        TVOZIndexDef* def = indexDefs().AddCreated();
        def->SetName(name);
        def->SetObjectID(id);
        def->SetTemporary(temporary);
        return def;
    }
    // An index over Id built by the index manager; its id. The log is
    // cleared.
    int32_t AddIndex(const std::string& name, bool temporary) {
        TVOZIndexDef def;
        def.SetName(name);
        def.SetTemporary(temporary);
        def.AssignByNames({"Id"}, {"ASC"}, {"CASE"});
        const int32_t id = table->IndexManager()->CreateIndex(nullptr, def);
        // Applying for the system session leaves none of the build's pages dirty. Clearing applied
        // afterwards means a later check of pm.applied counts only the applies made by the test
        // itself.
        pm.ApplyChanges(SYSTEM_SESSION_ID);
        pm.applied.clear();
        log.clear();
        return id;
    }
    static std::string Str(int32_t v) { return std::to_string(v); }

    // The log is declared before db on purpose: members are initialised in declaration order, and
    // db is built holding a reference to it.
    CallLog log;
    FakeDatabaseData db{log};
    MemoryPageManager pm;
    FakeSession session;
    FakeCursor cursor;
    FakeTableData* table = nullptr;
};

TEST_F(TableData, FieldManagerTakesNumberedCopiesAndLaysThemOut) {
    TVOZFieldDefs fields;
    for (const char* name : {"A", "B", "C"}) {
        TVOZFieldDef* f = fields.AddCreated();
        f->SetName(name);
        f->SetFieldDefDataType(aftInteger, 0);
    }
    // With the counter at 40, the three fields are numbered 41, 42 and 43.
    db.lastObjectId = 40;
    table->CreateFieldManager(fields);
    // The caller's own collection is numbered too, not only the manager's copy.
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(fields.GetDef(i)->ObjectID(), 41 + i);
    const TVOZFieldDefs& kept = table->fields()->defs;
    ASSERT_EQ(kept.GetCount(), 3);
    EXPECT_EQ(kept.GetDef(2)->ObjectID(), 43);
    // The offsets step by four (A at 1, so B at 5 and C at 9), leaving byte 0 before the first
    // field. The cursor's record therefore ends at 9 + 4 = 13.
    EXPECT_EQ(kept.GetDef(0)->MemoryOffset(), 1);
    EXPECT_EQ(kept.GetDef(2)->MemoryOffset(), 9);
    EXPECT_EQ(log, (CallLog{"RecalcFieldOffsets", "InitLastAutoIncValues"}));

    table->InitCursor(&cursor);
    EXPECT_EQ(cursor.FieldValuesOffset(), 1);
    EXPECT_EQ(cursor.RecordSize(), 13);
}

TEST_F(TableData, CreatingATableMakesTheManagersInOrderAndAppliesOutsideATransaction) {
    // The same steps run once without and once inside a transaction, so only the apply differs
    // between the two passes.
    for (bool inTransaction : {false, true}) {
        log.clear();
        pm.applied.clear();
        if (inTransaction) session.StartTransaction();
        // Each pass uses its own name, so the check at 132 shows CreateTable taking the name from
        // the cursor.
        cursor.SetTableName(inTransaction ? "Second" : "First");
        TVOZFieldDefs fields;
        TVOZFieldDef* f = fields.AddCreated();
        f->SetName("Id");
        f->SetFieldDefDataType(aftSmallint, 0);
        TVOZIndexDefs indexes;
        TVOZIndexDef* byId = indexes.AddCreated();
        byId->SetName("ById");
        byId->AssignByNames({"Id"}, {"ASC"}, {"CASE"});
        TVOZConstraintDefs constraints;
        constraints.AddNotNull()->SetColumnName("Id");
        table->CreateTable(&cursor, fields, indexes, constraints);

        EXPECT_EQ(table->TableName(), cursor.TableName());
        EXPECT_EQ(log, (CallLog{"RecalcFieldOffsets", "InitLastAutoIncValues", "CreateIndexDefs", "LinkObjectIds",
                                "FillConstraintAutoNames", "CreateRecordManager", "CreateIndex ById"}));
        EXPECT_NE(indexDefs().GetIndexDef(0)->RootPageNo(), -1) << "the index is built";
        EXPECT_EQ(static_cast<const TVOZTableConstraintDef*>(table->constraints()->defs.GetDef(0))->TableName(),
                  cursor.TableName());
        EXPECT_EQ(cursor.FieldValuesOffset(), 1);
        // One smallint after the leading byte: 1 + 2 = 3.
        EXPECT_EQ(cursor.RecordSize(), 3);
        // Outside a transaction the session's changes (session 4) are applied at once. Inside one,
        // nothing is applied yet.
        EXPECT_EQ(pm.applied, inTransaction ? std::vector<int32_t>{} : std::vector<int32_t>{4});
    }
}

TEST_F(TableData, ATableWithoutFieldsIsRefusedOutsideTheDesigner) {
    TVOZFieldDefs none;
    table->CreateFieldManager(none);
    // Without fields, both the buffer size and cursor setup fail with 10131 unless design mode is
    // on.
    ExpectError([&] { table->GetRecordBufferSize(); }, 10131,
                "Error creating table - no fields were specified - Native error: 10131");
    EXPECT_EQ(NativeErrorOf([&] { table->InitCursor(&cursor); }), 10131);
    DesignMode designer(true);
    EXPECT_EQ(table->GetRecordBufferSize(), 0);
    table->InitCursor(&cursor);
    // In design mode an empty table gives offset 0, not the 1 seen when fields exist.
    EXPECT_EQ(cursor.FieldValuesOffset(), 0);
    EXPECT_EQ(cursor.RecordSize(), 0);
}

TEST_F(TableData, IndexManagerTakesNumberedDefinitions) {
    TVOZIndexDefs indexes;
    indexes.AddCreated()->SetName("I1");
    indexes.AddCreated()->SetName("I2");
    // Numbering continues from 7, so the two indexes get 8 and 9.
    db.lastObjectId = 7;
    table->CreateIndexManager(indexes);
    EXPECT_EQ(indexes.GetDef(0)->ObjectID(), 8);
    EXPECT_EQ(indexDefs().GetDef(1)->ObjectID(), 9);
    EXPECT_EQ(log, (CallLog{"CreateIndexDefs"}));
}

TEST_F(TableData, ConstraintsBelongToTheTableAndAreLinkedThenNamed) {
    // A 300-character name is set so that every constraint's copy of it can be seen cut to 255.
    table->SetTableName(std::string(300, 't'));
    TVOZConstraintDefs constraints;
    constraints.AddNotNull()->SetColumnName("Id");
    constraints.AddCheck()->SetColumnName("Name");
    table->CreateConstraintManager(constraints);
    // The fake's counter is left as it starts, and the constraints are numbered 1 and 2 in list
    // order.
    EXPECT_EQ(constraints.GetDef(0)->ObjectID(), 1);
    EXPECT_EQ(constraints.GetDef(1)->ObjectID(), 2);
    const TVOZConstraintDefs& kept = table->constraints()->defs;
    ASSERT_EQ(kept.GetCount(), 2);
    for (int32_t i = 0; i < 2; ++i)
        EXPECT_EQ(static_cast<const TVOZTableConstraintDef*>(kept.GetDef(i))->TableName(), std::string(255, 't'));
    EXPECT_EQ(log, (CallLog{"LinkObjectIds", "FillConstraintAutoNames"}));
}

// A foreign key: stored definitions know no such kind.
struct ForeignKeyDef : TVOZTableConstraintDef {
    // ctFK is the only detail that matters here. The constraint manager refuses this kind.
    ForeignKeyDef() : TVOZTableConstraintDef(ctFK, 0, 0) {}
};

TEST_F(TableData, AForeignKeyIsRefusedAfterTheIdsWereDrawn) {
    TVOZConstraintDefs constraints;
    constraints.AddNotNull()->SetColumnName("Id");
    constraints.Add(std::make_unique<ForeignKeyDef>());
    ExpectError([&] { table->CreateConstraintManager(constraints); }, 30058,
                "Not implemented yet - Native error: 30058");
    // The ids were drawn before the refusal, yet 195 shows that no definition was kept.
    EXPECT_EQ(constraints.GetDef(1)->ObjectID(), 2);
    EXPECT_EQ(table->constraints()->defs.GetCount(), 0);
}

TEST_F(TableData, AnOpenTableCannotBeDeletedOrRenamed) {
    // The fixture's own cursor keeps the table open, which is enough to block a plain delete
    // (20017) and a rename (10150).
    table->OpenTable(&cursor);
    ExpectError([&] { table->DeleteTable(&cursor, false); }, 20017,
                "Cannot delete table 'T'. Table is open by another dataset - Native error: 20017");
    ExpectError([&] { table->RenameTable("U", &cursor); }, 10150,
                "Cannot rename table 'T'. Table is open by another dataset - Native error: 10150");
    // With the designer flag set, the delete raises no error, and the table keeps its name.
    table->DeleteTable(&cursor, true);  // the designer may
    EXPECT_EQ(table->TableName(), "T");

    table->CloseTable(&cursor);
    EXPECT_EQ(table->CursorCount(), 0);
    table->DeleteTable(&cursor, false);
    // Once no cursor is open, the rename works even without a cursor.
    table->RenameTable("U", nullptr);
    EXPECT_EQ(table->TableName(), "U");
}

TEST_F(TableData, RenameFieldChecksBothNamesAndRenamesTheIndexColumns) {
    CreateManagers();
    // The column is spelled "id", unlike the field "Id", so the rename at 224 shows that columns
    // are matched without regard to case.
    AddIndexDef("ById", 9, false)->AssignByNames({"id"}, {"ASC"}, {"CASE"});
    ExpectError([&] { table->RenameField("Nope", "X"); }, 30343, "Field 'Nope' not found - Native error: 30343");
    // Name clashes are found without regard to case: "id" and "NAME" both collide. No failed
    // attempt reaches the log (222).
    ExpectError([&] { table->RenameField("Id", "id"); }, 30344,
                "Cannot rename field 'Id'. Field 'id' already exists - Native error: 30344");
    ExpectError([&] { table->RenameField("Id", "NAME"); }, 30344,
                "Cannot rename field 'Id'. Field 'NAME' already exists - Native error: 30344");
    EXPECT_TRUE(log.empty());
    const std::string longName(260, 'k');
    // "ID" finds "Id", and the 260-character name is cut to 255.
    table->RenameField("ID", longName);
    EXPECT_EQ(table->fields()->defs.GetDef(0)->Name(), std::string(255, 'k'));
    // The column names the field as stored, cut alike.
    EXPECT_EQ(indexDefs().GetIndexDef(0)->GetIndexColumn(0)->FieldName(), std::u16string(255, u'k'));
}

TEST_F(TableData, EmptyTableRestartsTheSequencesAndEmptiesTheIndexes) {
    CreateManagers();
    const std::string id = Str(AddIndex("I", false));
    table->EmptyTable(&cursor);
    table->EmptyTable(nullptr);
    // With a cursor the index is emptied for session 4. Without one it is logged with -2, the same
    // value DeleteIndex logs when called without a cursor. Both times the autoinc values are reset
    // before the indexes are emptied.
    EXPECT_EQ(log, (CallLog{"InitLastAutoIncValues", "OpenIndex " + id, "EmptyIndex 4 " + id, "InitLastAutoIncValues",
                            "OpenIndex " + id, "EmptyIndex -2 " + id}));
}

TEST_F(TableData, AddIndexBringsAConstraintOnlyForPermanentIndexesAndCursors) {
    CreateManagers();
    struct Case {
        bool indexTemporary, cursorTemporary, constraint;
    };
    // A constraint comes with the index only when both the index and the cursor are permanent; the
    // other three combinations bring none.
    const Case cases[] = {{false, false, true}, {true, false, false}, {false, true, false}, {true, true, false}};
    // A build that walked the table through the cursor would move it.
    table->indexes()->onBuild = [&] {
        cursor.CurrentRecordID = TVOZPageItemID{999, 9};
        cursor.FirstPosition = !cursor.FirstPosition;
    };
    for (const Case& k : cases) {
        log.clear();
        cursor.SetTemporary(k.cursorTemporary);
        cursor.CurrentRecordID = TVOZPageItemID{3, 1};
        cursor.FirstPosition = false;
        TVOZIndexDef def;
        def.SetName("X");
        def.SetTemporary(k.indexTemporary);
        def.AssignByNames({"Id"}, {"ASC"}, {"CASE"});
        table->AddIndex(def, &cursor);
        CallLog expected{"CreateIndex X"};
        if (k.constraint) expected.push_back("AddConstraintFromIndex X");
        EXPECT_EQ(log, expected) << k.indexTemporary << k.cursorTemporary;
        EXPECT_EQ(cursor.CurrentRecordID, (TVOZPageItemID{3, 1}));
        EXPECT_FALSE(cursor.FirstPosition);
    }
}

TEST_F(TableData, AFailedIndexBuildStillPutsTheCursorBack) {
    CreateManagers();
    table->indexes()->failCreate = true;
    // The build fails after moving the cursor. Its position must be restored anyway, and the
    // definition must not stay in the list (278).
    table->indexes()->onBuild = [&] { cursor.CurrentRecordID = TVOZPageItemID{999, 9}; };
    cursor.CurrentRecordID = TVOZPageItemID{3, 1};
    TVOZIndexDef def;
    def.SetName("X");
    EXPECT_THROW(table->AddIndex(def, &cursor), rtl::Exception);
    EXPECT_EQ(cursor.CurrentRecordID, (TVOZPageItemID{3, 1}));
    EXPECT_EQ(log, (CallLog{"CreateIndex X"}));
    EXPECT_EQ(indexDefs().GetCount(), 0) << "no definition is left of a failed build";
}

TEST_F(TableData, DeleteIndexTakesAConstraintOnlyForPermanentIndexesAndCursors) {
    CreateManagers();
    const int32_t tmp = AddIndex("Tmp", true);
    table->DeleteIndex(tmp, &cursor);
    // A temporary index is dropped without touching any constraint.
    EXPECT_EQ(log, (CallLog{"OpenIndex " + Str(tmp), "DropIndex 4 " + Str(tmp)}));
    struct Case {
        bool cursorTemporary, withCursor;
        CallLog expected;  // after the index's id
    };
    // Each expected line gets the index's id appended, and the loop places an OpenIndex before
    // every DropIndex. For example, {"DropIndex 4"} with id p becomes "OpenIndex p", "DropIndex 4
    // p".
    const Case cases[] = {
        {true, true, {"DropIndex 4"}},
        {false, true, {"DeleteConstraintForIndexID", "DropIndex 4"}},
        {false, false, {"DropIndex -2"}},  // without a cursor: the system session, no constraint
    };
    for (const Case& k : cases) {
        // Each pass adds one permanent index and deletes it again, so the count returns to 0 at
        // 305.
        const int32_t p = AddIndex("P", false);
        cursor.SetTemporary(k.cursorTemporary);
        table->DeleteIndex(p, k.withCursor ? &cursor : nullptr);
        CallLog expected;
        for (const std::string& line : k.expected) {
            if (line.rfind("DropIndex", 0) == 0) expected.push_back("OpenIndex " + Str(p));
            expected.push_back(line + " " + Str(p));
        }
        EXPECT_EQ(log, expected);
        EXPECT_EQ(indexDefs().GetCount(), 0);
    }
    cursor.SetTemporary(false);
    log.clear();
    // An unknown id fails with 20018 before any index call is logged.
    ExpectError([&] { table->DeleteIndex(99, &cursor); }, 20018, "Index not found - Native error: 20018");
    EXPECT_TRUE(log.empty());
}

TEST_F(TableData, DeleteAllIndexesDropsThemFirstToLast) {
    CreateManagers();
    const std::string a = Str(AddIndex("A", true)), b = Str(AddIndex("B", true));
    table->DeleteAllIndexes(&cursor);
    // The indexes are dropped in the order they were created, A before B.
    EXPECT_EQ(log, (CallLog{"OpenIndex " + a, "DropIndex 4 " + a, "OpenIndex " + b, "DropIndex 4 " + b}));
    EXPECT_EQ(indexDefs().GetCount(), 0);
    const int32_t c = AddIndex("C", false);
    // An explicit session id (6) goes into the logged empty unchanged.
    table->EmptyIndex(c, 6);
    EXPECT_EQ(log, (CallLog{"OpenIndex " + Str(c), "EmptyIndex 6 " + Str(c)}));
}

TEST_F(TableData, FindOrCreateIndexNamesTheIndexAndAppliesTheChanges) {
    CreateManagers();
    cursor.CurrentRecordID = TVOZPageItemID{2, 2};
    bool created = false;
    const std::string name = table->FindOrCreateIndex(&cursor, {"Name"}, {"ASC"}, {"CASE"}, created);
    // The generated name only has to start with "TEMPORARY_INDEX_"; the rest is not checked.
    EXPECT_EQ(name.rfind("TEMPORARY_INDEX_", 0), 0u) << name;
    EXPECT_TRUE(created);
    // Outside a transaction the new index's pages are applied for session 4 and none stay dirty,
    // while the cursor keeps its record (333).
    EXPECT_EQ(pm.applied, (std::vector<int32_t>{4}));
    EXPECT_FALSE(pm.HasDirtyPages(4));
    EXPECT_EQ(cursor.CurrentRecordID, (TVOZPageItemID{2, 2}));

    session.StartTransaction();  // the transaction's commit applies them
    // The same fields, order and case find the index made above. So created stays false and
    // nothing new is applied.
    EXPECT_EQ(table->FindOrCreateIndex(&cursor, {"Name"}, {"ASC"}, {"CASE"}, created), name);
    EXPECT_FALSE(created);
    EXPECT_EQ(pm.applied.size(), 1u);
}

TEST_F(TableData, AFailedFindOrCreateIndexCancelsTheSessionsChanges) {
    CreateManagers();
    bool created = false;
    struct Case {
        bool failBuild;
        std::string field;
        int32_t code;  // 0: the build's own failure
    };
    // The first case fails inside the build itself. The second fails earlier, on a field that does
    // not exist (20043).
    for (const Case& k : {Case{true, "Name", 0}, Case{false, "Nope", 20043}}) {
        table->indexes()->failCreate = k.failBuild;
        // A page of session 4 is added before each attempt. Afterwards no page of that session may
        // be dirty and nothing may be applied, so the failure cancels the session's changes
        // instead of applying them.
        pm.AddPage(4, ptTableIndex).Reset();
        cursor.CurrentRecordID = TVOZPageItemID{2, 2};
        if (k.code) {
            ExpectError([&] { table->FindOrCreateIndex(&cursor, {k.field}, {"ASC"}, {"CASE"}, created); }, 20043,
                        "Cannot find index field 'Nope' - Native error: 20043");
        } else {
            EXPECT_THROW(table->FindOrCreateIndex(&cursor, {k.field}, {"ASC"}, {"CASE"}, created), rtl::Exception);
        }
        EXPECT_FALSE(pm.HasDirtyPages(4));
        EXPECT_TRUE(pm.applied.empty());
        EXPECT_EQ(cursor.CurrentRecordID, (TVOZPageItemID{2, 2}));
        // Neither failure leaves a definition behind, and the cursor's record is kept (361).
        EXPECT_EQ(indexDefs().GetCount(), 0);
    }
}

TEST_F(TableData, IndexExistsAsksForTheCursorsSessionAndFields) {
    CreateManagers();
    // A temporary index of session 4 over Name, ignoring case.
    TVOZIndexDef* def = AddIndexDef("ByName", 9, true);
    def->SetSessionID(4);
    def->AssignByNames({"Name"}, {"ASC"}, {"NO_CASE"});
    // Without field definitions a name cannot be told to be text.
    EXPECT_TRUE(table->IndexExists(&cursor, {"Name"}, {"ASC"}, {"CASE"}));
    // Once the cursor knows Name is text, the CASE and NO_CASE options must match exactly.
    cursor.AddField("Name", aftString, 8);
    EXPECT_FALSE(table->IndexExists(&cursor, {"Name"}, {"ASC"}, {"CASE"})) << "the cursor's fields tell";
    EXPECT_TRUE(table->IndexExists(&cursor, {"Name"}, {"ASC"}, {"NO_CASE"}));
    FakeSession other;
    other.SetSessionID(5);
    // Session 5 cannot see session 4's temporary index, even with matching fields and options.
    cursor.SetSession(&other);
    EXPECT_FALSE(table->IndexExists(&cursor, {"Name"}, {"ASC"}, {"NO_CASE"})) << "another session's temporary index";
}

TEST_F(TableData, TheBaseKnowsNoAutoincValue) { EXPECT_EQ(table->LastAutoincValue(0, &session), 0); }

// The record's key is its first byte; range buffers carry theirs alike.
TEST_F(TableData, RecordsInRangeFollowTheBoundsAndTheirExclusiveness) {
    CreateManagers();
    AddIndexDef("R", 11, false);
    // The fake's comparison reads byte 0 of each buffer, so the record's key is 5.
    table->indexes()->compareByteAt = 0;
    uint8_t record[1] = {5};
    cursor.SetCurrentRecordBuffer(record);
    cursor.SetIndexID(11);
    struct Case {
        int start;  // -1: no bound
        bool startExclusive;
        int end;
        bool endExclusive;
        bool inRange;
    };
    // Example: {4, true, …} keeps 5 because 5 > 4. {5, true, …} drops it because an exclusive
    // bound excludes an equal key. {6, false, 4, …} is an empty range, so nothing is in it.
    const Case cases[] = {
        {-1, false, -1, false, true}, {5, false, -1, false, true}, {5, true, -1, false, false},
        {4, true, -1, false, true},   {6, false, -1, false, false}, {-1, false, 5, false, true},
        {-1, false, 5, true, false},  {-1, false, 6, true, true},   {-1, false, 4, false, false},
        {3, true, 7, true, true},     {5, false, 5, false, true},   {6, false, 4, false, false},
    };
    for (const Case& k : cases) {
        // A negative bound becomes a null pointer at 407, so its byte value is never read.
        uint8_t start[1] = {static_cast<uint8_t>(k.start)}, end[1] = {static_cast<uint8_t>(k.end)};
        cursor.ApplyRange(k.start < 0 ? nullptr : start, k.end < 0 ? nullptr : end, 1, 1, k.startExclusive,
                          k.endExclusive);
        EXPECT_EQ(table->IsRecordInRange(&cursor), k.inRange)
            << k.start << (k.startExclusive ? "x" : "") << ".." << k.end << (k.endExclusive ? "x" : "");
        // With no filter set, visibility agrees with the range test in every case.
        EXPECT_EQ(table->IsRecordVisible(&cursor), k.inRange);
    }
    // The cursor's index compares; it was opened once and stayed open.
    EXPECT_EQ(log, (CallLog{"OpenIndex 11"}));
}

// Answers as told and counts its evaluations.
class CountingFilter : public TVOZExpression {
public:
    // GetResult returns the given answer on every call, and only GetResult and AssignCursorBuffer
    // record anything.
    explicit CountingFilter(bool answer) : result(answer) {}
    bool ParseForDefaultValueExpression(const std::u16string&) override { return false; }
    TVOZVariant* GetValue(bool) override { return nullptr; }
    bool GetResult() override {
        ++evaluations;
        return result;
    }
    bool IsEmpty() const override { return false; }
    // Keeps the buffer and flag so the test can check what IsRecordVisible passes in.
    void AssignCursorBuffer(const uint8_t* Buffer, bool ApplyToParentQueryFields) override {
        buffer = Buffer;
        parentFields = ApplyToParentQueryFields;
    }
    bool result;
    int evaluations = 0;
    const uint8_t* buffer = nullptr;
    bool parentFields = true;
};

TEST_F(TableData, VisibilityTriesEachTestInOrderAndStopsAtTheFirstFailure) {
    uint8_t record[4] = {5, 0, 0, 0};
    cursor.SetCurrentRecordBuffer(record);
    // With no range, filter, SQL filter or hook, the record is visible.
    EXPECT_TRUE(table->IsRecordVisible(&cursor));  // nothing restricts

    struct Case {
        bool filter, sqlFilter, hook;
        bool visible;
        int filterRuns, sqlRuns, hookRuns;
    };
    // The order is filter, then SQL filter, then hook. For example, in the second case the filter
    // says no, so neither the SQL filter nor the hook runs (0, 0).
    const Case cases[] = {
        {true, true, true, true, 1, 1, 1},
        {false, true, true, false, 1, 0, 0},
        {true, false, true, false, 1, 1, 0},
        {true, true, false, false, 1, 1, 1},
    };
    for (const Case& k : cases) {
        // The cursor takes ownership of the filter. The raw pointer stays only to read its counts
        // within this pass.
        auto owned = std::make_unique<CountingFilter>(k.filter);
        CountingFilter* filter = owned.get();
        cursor.SetFilterExpression(std::move(owned));
        CountingFilter sql(k.sqlFilter);
        // The SQL filter is a local variable. It is cleared at 475 before it goes out of scope, so
        // the cursor never keeps a pointer to a dead object.
        cursor.SetSQLFilter(&sql, nullptr, nullptr);
        int hookRuns = 0;
        int dataset = 0;
        cursor.Dataset = &dataset;
        // The hook must receive the current record buffer and the cursor's Dataset pointer.
        cursor.FilterRecord = [&](uint8_t* buffer, void* ds) {
            ++hookRuns;
            EXPECT_EQ(buffer, record);
            EXPECT_EQ(ds, &dataset);
            return k.hook;
        };
        EXPECT_EQ(table->IsRecordVisible(&cursor), k.visible);
        EXPECT_EQ(filter->evaluations, k.filterRuns);
        EXPECT_EQ(sql.evaluations, k.sqlRuns);
        EXPECT_EQ(hookRuns, k.hookRuns);
        EXPECT_EQ(filter->buffer, record);
        // The filter is pointed at the cursor's record buffer with ApplyToParentQueryFields set to
        // false.
        EXPECT_FALSE(filter->parentFields);
        cursor.SetSQLFilter(nullptr, nullptr, nullptr);
    }
}

}  // namespace
