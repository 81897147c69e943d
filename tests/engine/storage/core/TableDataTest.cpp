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
    explicit DesignMode(bool on) : saved(IsDesignMode) { IsDesignMode = on; }
    ~DesignMode() { IsDesignMode = saved; }
    bool saved;
};

struct TableData : ::testing::Test {
    TableData() {
        session.SetSessionID(4);
        cursor.SetTableName("T");
        cursor.SetSession(&session);
        table = static_cast<FakeTableData*>(db.FindOrCreateTableData(&cursor));
        table->SetPageManager(&pm);
        log.clear();
    }
    // Two fields, an index per name and no constraint.
    void CreateManagers(const std::vector<std::string>& indexNames = {}) {
        TVOZFieldDefs fields;
        for (const char* name : {"Id", "Name"}) {
            TVOZFieldDef* f = fields.AddCreated();
            f->SetName(name);
            f->SetFieldDefDataType(name == std::string("Id") ? aftInteger : aftString, 8);
        }
        TVOZIndexDefs indexes;
        for (const std::string& name : indexNames) indexes.AddCreated()->SetName(name);
        TVOZConstraintDefs constraints;
        table->CreateFieldManager(fields);
        table->CreateIndexManager(indexes);
        table->CreateConstraintManager(constraints);
        log.clear();
    }
    TVOZIndexDef* AddIndexDef(const std::string& name, int32_t id, bool temporary) {
        TVOZIndexDef* def = table->indexes()->defs.AddCreated();
        def->SetName(name);
        def->SetObjectID(id);
        def->SetTemporary(temporary);
        return def;
    }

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
    db.lastObjectId = 40;
    table->CreateFieldManager(fields);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(fields.GetDef(i)->ObjectID(), 41 + i);
    const TVOZFieldDefs& kept = table->fields()->defs;
    ASSERT_EQ(kept.GetCount(), 3);
    EXPECT_EQ(kept.GetDef(2)->ObjectID(), 43);
    EXPECT_EQ(kept.GetDef(0)->MemoryOffset(), 1);
    EXPECT_EQ(kept.GetDef(2)->MemoryOffset(), 9);
    EXPECT_EQ(log, (CallLog{"RecalcFieldOffsets", "InitLastAutoIncValues"}));

    table->InitCursor(&cursor);
    EXPECT_EQ(cursor.FieldValuesOffset(), 1);
    EXPECT_EQ(cursor.RecordSize(), 13);
}

TEST_F(TableData, CreatingATableMakesTheManagersInOrderAndAppliesOutsideATransaction) {
    for (bool inTransaction : {false, true}) {
        log.clear();
        pm.applied.clear();
        if (inTransaction) session.StartTransaction();
        cursor.SetTableName(inTransaction ? "Second" : "First");
        TVOZFieldDefs fields;
        TVOZFieldDef* f = fields.AddCreated();
        f->SetName("Id");
        f->SetFieldDefDataType(aftSmallint, 0);
        TVOZIndexDefs indexes;
        indexes.AddCreated()->SetName("ById");
        TVOZConstraintDefs constraints;
        constraints.AddNotNull()->SetColumnName("Id");
        table->CreateTable(&cursor, fields, indexes, constraints);

        EXPECT_EQ(table->TableName(), cursor.TableName());
        EXPECT_EQ(log, (CallLog{"RecalcFieldOffsets", "InitLastAutoIncValues", "CreateIndexDefs", "LinkObjectIds",
                                "FillConstraintAutoNames", "CreateRecordManager", "CreateIndexesByIndexDefs"}));
        EXPECT_EQ(static_cast<const TVOZTableConstraintDef*>(table->constraints()->defs.GetDef(0))->TableName(),
                  cursor.TableName());
        EXPECT_EQ(cursor.FieldValuesOffset(), 1);
        EXPECT_EQ(cursor.RecordSize(), 3);
        EXPECT_EQ(pm.applied, inTransaction ? std::vector<int32_t>{} : std::vector<int32_t>{4});
    }
}

TEST_F(TableData, ATableWithoutFieldsIsRefusedOutsideTheDesigner) {
    TVOZFieldDefs none;
    table->CreateFieldManager(none);
    ExpectError([&] { table->GetRecordBufferSize(); }, 10131,
                "Error creating table - no fields were specified - Native error: 10131");
    EXPECT_EQ(NativeErrorOf([&] { table->InitCursor(&cursor); }), 10131);
    DesignMode designer(true);
    EXPECT_EQ(table->GetRecordBufferSize(), 0);
    table->InitCursor(&cursor);
    EXPECT_EQ(cursor.FieldValuesOffset(), 0);
    EXPECT_EQ(cursor.RecordSize(), 0);
}

TEST_F(TableData, IndexManagerTakesNumberedDefinitions) {
    TVOZIndexDefs indexes;
    indexes.AddCreated()->SetName("I1");
    indexes.AddCreated()->SetName("I2");
    db.lastObjectId = 7;
    table->CreateIndexManager(indexes);
    EXPECT_EQ(indexes.GetDef(0)->ObjectID(), 8);
    EXPECT_EQ(table->indexes()->defs.GetDef(1)->ObjectID(), 9);
    EXPECT_EQ(log, (CallLog{"CreateIndexDefs"}));
}

TEST_F(TableData, ConstraintsBelongToTheTableAndAreLinkedThenNamed) {
    table->SetTableName(std::string(300, 't'));
    TVOZConstraintDefs constraints;
    constraints.AddNotNull()->SetColumnName("Id");
    constraints.AddCheck()->SetColumnName("Name");
    table->CreateConstraintManager(constraints);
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
    ForeignKeyDef() : TVOZTableConstraintDef(ctFK, 0, 0) {}
};

TEST_F(TableData, AForeignKeyIsRefusedAfterTheIdsWereDrawn) {
    TVOZConstraintDefs constraints;
    constraints.AddNotNull()->SetColumnName("Id");
    constraints.Add(std::make_unique<ForeignKeyDef>());
    ExpectError([&] { table->CreateConstraintManager(constraints); }, 30058,
                "Not implemented yet - Native error: 30058");
    EXPECT_EQ(constraints.GetDef(1)->ObjectID(), 2);
    EXPECT_EQ(table->constraints()->defs.GetCount(), 0);
}

TEST_F(TableData, AnOpenTableCannotBeDeletedOrRenamed) {
    table->OpenTable(&cursor);
    ExpectError([&] { table->DeleteTable(&cursor, false); }, 20017,
                "Cannot delete table 'T'. Table is open by another dataset - Native error: 20017");
    ExpectError([&] { table->RenameTable("U", &cursor); }, 10150,
                "Cannot rename table 'T'. Table is open by another dataset - Native error: 10150");
    table->DeleteTable(&cursor, true);  // the designer may
    EXPECT_EQ(table->TableName(), "T");

    table->CloseTable(&cursor);
    EXPECT_EQ(table->CursorCount(), 0);
    table->DeleteTable(&cursor, false);
    table->RenameTable("U", nullptr);
    EXPECT_EQ(table->TableName(), "U");
}

TEST_F(TableData, RenameFieldChecksBothNamesAndRenamesTheIndexColumns) {
    CreateManagers();
    ExpectError([&] { table->RenameField("Nope", "X"); }, 30343, "Field 'Nope' not found - Native error: 30343");
    ExpectError([&] { table->RenameField("Id", "id"); }, 30344,
                "Cannot rename field 'Id'. Field 'id' already exists - Native error: 30344");
    ExpectError([&] { table->RenameField("Id", "NAME"); }, 30344,
                "Cannot rename field 'Id'. Field 'NAME' already exists - Native error: 30344");
    EXPECT_TRUE(log.empty());
    const std::string longName(260, 'k');
    table->RenameField("ID", longName);
    EXPECT_EQ(table->fields()->defs.GetDef(0)->Name(), std::string(255, 'k'));
    EXPECT_EQ(log, (CallLog{"RenameField ID " + longName}));
}

TEST_F(TableData, EmptyTableRestartsTheSequencesAndEmptiesTheIndexes) {
    CreateManagers();
    table->EmptyTable(&cursor);
    table->EmptyTable(nullptr);
    EXPECT_EQ(log, (CallLog{"InitLastAutoIncValues", "EmptyAllIndexes 4", "InitLastAutoIncValues",
                            "EmptyAllIndexes -2"}));
}

TEST_F(TableData, AddIndexBringsAConstraintOnlyForPermanentIndexesAndCursors) {
    CreateManagers();
    struct Case {
        bool indexTemporary, cursorTemporary, constraint;
    };
    const Case cases[] = {{false, false, true}, {true, false, false}, {false, true, false}, {true, true, false}};
    for (const Case& k : cases) {
        log.clear();
        cursor.SetTemporary(k.cursorTemporary);
        cursor.CurrentRecordID = TVOZPageItemID{3, 1};
        cursor.FirstPosition = false;
        TVOZIndexDef def;
        def.SetName("X");
        def.SetTemporary(k.indexTemporary);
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
    cursor.CurrentRecordID = TVOZPageItemID{3, 1};
    TVOZIndexDef def;
    def.SetName("X");
    EXPECT_THROW(table->AddIndex(def, &cursor), rtl::Exception);
    EXPECT_EQ(cursor.CurrentRecordID, (TVOZPageItemID{3, 1}));
    EXPECT_EQ(log, (CallLog{"CreateIndex X"}));
}

TEST_F(TableData, DeleteIndexTakesAConstraintOnlyForPermanentIndexesAndCursors) {
    CreateManagers();
    AddIndexDef("P", 11, false);
    AddIndexDef("Tmp", 12, true);
    table->DeleteIndex(12, &cursor);
    EXPECT_EQ(log, (CallLog{"DropIndex 4 12"}));
    log.clear();
    cursor.SetTemporary(true);
    table->DeleteIndex(11, &cursor);
    EXPECT_EQ(log, (CallLog{"DropIndex 4 11"}));
    log.clear();
    AddIndexDef("P", 11, false);
    cursor.SetTemporary(false);
    table->DeleteIndex(11, &cursor);
    EXPECT_EQ(log, (CallLog{"DeleteConstraintForIndexID 11", "DropIndex 4 11"}));
    log.clear();
    AddIndexDef("P", 11, false);
    table->DeleteIndex(11, nullptr);  // without a cursor: the system session, no constraint
    EXPECT_EQ(log, (CallLog{"DropIndex -2 11"}));
    log.clear();
    table->DeleteIndex(99, &cursor);  // unknown: the index manager answers
    EXPECT_EQ(log, (CallLog{"DropIndex 4 99"}));
}

TEST_F(TableData, DeleteAllIndexesDropsThemFirstToLast) {
    CreateManagers();
    AddIndexDef("A", 1, true);
    AddIndexDef("B", 2, true);
    table->DeleteAllIndexes(&cursor);
    EXPECT_EQ(log, (CallLog{"DropIndex 4 1", "DropIndex 4 2"}));
    EXPECT_EQ(table->indexes()->defs.GetCount(), 0);
    log.clear();
    table->EmptyIndex(5, 6);
    EXPECT_EQ(log, (CallLog{"EmptyIndex 6 5"}));
}

TEST_F(TableData, FindOrCreateIndexNamesTheIndexAndAppliesTheChanges) {
    CreateManagers();
    AddIndexDef("ByName", 21, true);
    table->indexes()->foundId = 21;
    cursor.CurrentRecordID = TVOZPageItemID{2, 2};
    bool created = false;
    EXPECT_EQ(table->FindOrCreateIndex(&cursor, {"Name"}, {"ASC"}, {"CASE"}, created), "ByName");
    EXPECT_TRUE(created);
    EXPECT_EQ(pm.applied, (std::vector<int32_t>{4}));
    EXPECT_EQ(cursor.CurrentRecordID, (TVOZPageItemID{2, 2}));

    session.StartTransaction();  // the transaction's commit applies them
    table->FindOrCreateIndex(&cursor, {"Name"}, {"ASC"}, {"CASE"}, created);
    EXPECT_EQ(pm.applied.size(), 1u);
}

TEST_F(TableData, AFailedFindOrCreateIndexCancelsTheSessionsChanges) {
    CreateManagers();
    bool created = false;
    struct Case {
        bool failBuild;
        int32_t code;  // 0: the build's own failure
    };
    for (const Case& k : {Case{true, 0}, Case{false, 10324}}) {
        table->indexes()->failCreate = k.failBuild;
        table->indexes()->foundId = 55;  // no definition bears it
        pm.AddPage(4, ptTableIndex).Reset();
        cursor.CurrentRecordID = TVOZPageItemID{2, 2};
        if (k.code) {
            ExpectError([&] { table->FindOrCreateIndex(&cursor, {"Name"}, {"ASC"}, {"CASE"}, created); }, 10324,
                        "Cannot find index by ID = 55 - Native error: 10324");
        } else {
            EXPECT_THROW(table->FindOrCreateIndex(&cursor, {"Name"}, {"ASC"}, {"CASE"}, created), rtl::Exception);
        }
        EXPECT_FALSE(pm.HasDirtyPages(4));
        EXPECT_TRUE(pm.applied.empty());
        EXPECT_EQ(cursor.CurrentRecordID, (TVOZPageItemID{2, 2}));
    }
}

TEST_F(TableData, IndexExistsAsksForTheCursorsSessionAndFields) {
    CreateManagers();
    EXPECT_TRUE(table->IndexExists(&cursor, {"Id"}, {"ASC"}, {"CASE"}));
    EXPECT_EQ(log, (CallLog{"IsIndexExists Id 4 defs"}));
}

TEST_F(TableData, TheBaseKnowsNoAutoincValue) { EXPECT_EQ(table->LastAutoincValue(0, &session), 0); }

// The record's key is its first byte; range buffers carry theirs alike.
TEST_F(TableData, RecordsInRangeFollowTheBoundsAndTheirExclusiveness) {
    CreateManagers();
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
    const Case cases[] = {
        {-1, false, -1, false, true}, {5, false, -1, false, true}, {5, true, -1, false, false},
        {4, true, -1, false, true},   {6, false, -1, false, false}, {-1, false, 5, false, true},
        {-1, false, 5, true, false},  {-1, false, 6, true, true},   {-1, false, 4, false, false},
        {3, true, 7, true, true},     {5, false, 5, false, true},   {6, false, 4, false, false},
    };
    for (const Case& k : cases) {
        uint8_t start[1] = {static_cast<uint8_t>(k.start)}, end[1] = {static_cast<uint8_t>(k.end)};
        cursor.ApplyRange(k.start < 0 ? nullptr : start, k.end < 0 ? nullptr : end, 1, 1, k.startExclusive,
                          k.endExclusive);
        EXPECT_EQ(table->IsRecordInRange(&cursor), k.inRange)
            << k.start << (k.startExclusive ? "x" : "") << ".." << k.end << (k.endExclusive ? "x" : "");
        EXPECT_EQ(table->IsRecordVisible(&cursor), k.inRange);
    }
    // The cursor's index compares.
    cursor.ResetRange();
    log.clear();
    uint8_t start[1] = {1};
    cursor.ApplyRange(start, nullptr, 1, 0, false, false);
    table->IsRecordInRange(&cursor);
    EXPECT_EQ(log, (CallLog{"OpenIndex 11"}));
}

// Answers as told and counts its evaluations.
class CountingFilter : public TVOZExpression {
public:
    explicit CountingFilter(bool answer) : result(answer) {}
    bool ParseForDefaultValueExpression(const std::u16string&) override { return false; }
    TVOZVariant* GetValue(bool) override { return nullptr; }
    bool GetResult() override {
        ++evaluations;
        return result;
    }
    bool IsEmpty() const override { return false; }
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
    EXPECT_TRUE(table->IsRecordVisible(&cursor));  // nothing restricts

    struct Case {
        bool filter, sqlFilter, hook;
        bool visible;
        int filterRuns, sqlRuns, hookRuns;
    };
    const Case cases[] = {
        {true, true, true, true, 1, 1, 1},
        {false, true, true, false, 1, 0, 0},
        {true, false, true, false, 1, 1, 0},
        {true, true, false, false, 1, 1, 1},
    };
    for (const Case& k : cases) {
        auto owned = std::make_unique<CountingFilter>(k.filter);
        CountingFilter* filter = owned.get();
        cursor.SetFilterExpression(std::move(owned));
        CountingFilter sql(k.sqlFilter);
        cursor.SetSQLFilter(&sql, nullptr, nullptr);
        int hookRuns = 0;
        int dataset = 0;
        cursor.Dataset = &dataset;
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
        EXPECT_FALSE(filter->parentFields);
        cursor.SetSQLFilter(nullptr, nullptr, nullptr);
    }
}

}  // namespace
