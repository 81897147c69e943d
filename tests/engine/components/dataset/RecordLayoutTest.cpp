// The data set's record buffer is the engine cursor's: a null bitmap, the
// values in field order without alignment, the record id and its flag,
// then the framework's calculated fields.
#include <gtest/gtest.h>

#include "engine/storage/VOZBaseEngine.h"
#include "engine/storage/VOZLocalEngine.h"
#include "platform/db/FieldTypes.h"
#include "tests/engine/components/table/TableFixture.h"

namespace voz_table_test {
namespace {

// A table of the "MEMORY" database made through the engine, dropped again
// at the end so that the process-wide database is as it was.
class MemoryTable {
public:
    // Connects its own session to the MEMORY database and creates a table whose columns are named
    // F0, F1 and so on, in the order given. Each pair gives a column type and its declared size.
    // Adjust, when set, edits the built definitions before the create, which is how a test gives a
    // column a default value.
    MemoryTable(const std::string& Name, const std::vector<std::pair<TVOZAdvancedFieldType, int32_t>>& Columns,
                const std::function<void(TVOZFieldDefs&)>& Adjust = nullptr)
        : FName(Name) {
        FSession.SetDatabaseName("MEMORY");
        FSession.SetConnected(true);
        TVOZFieldDefs fields;
        TVOZIndexDefs indexes;
        TVOZConstraintDefs constraints;
        for (size_t i = 0; i < Columns.size(); ++i) {
            TVOZFieldDef* f = fields.AddCreated();
            f->SetName("F" + std::to_string(i));
            f->SetFieldDefDataType(Columns[i].first, Columns[i].second);
            // The internal sizes are recomputed after the type is set, so the stored widths match
            // the new type.
            f->RecalcInternalSizes();
        }
        if (Adjust) Adjust(fields);
        TVOZLocalCursor c;
        c.SetSession(&FSession);
        c.SetTableName(Name);
        // The table is created with no indexes and no constraints.
        c.CreateTable(fields, indexes, constraints, false);
    }
    ~MemoryTable() {
        // The table components are gone by now: so goes the database
        // component the session made for them.
        VOZDefaultSession()->DropConnections();
        // A fresh cursor on the table's own session removes the table, so a later test can create
        // one of the same name.
        TVOZLocalCursor c;
        c.SetSession(&FSession);
        c.SetTableName(FName);
        c.DeleteTable();
    }

private:
    std::string FName;
    TVOZLocalSession FSession;
};

TEST(RecordLayout, NineFieldsOfAMemoryTable) {
    MemoryTable table("LAYOUT", {{aftInteger, 0},
                                 {aftString, 10},
                                 {aftWideString, 5},
                                 {aftDate, 0},
                                 {aftTime, 0},
                                 {aftDateTime, 0},
                                 {aftBoolean, 0},
                                 {aftDouble, 0},
                                 {aftBlob, 0}});
    auto t = TableOn("MEMORY", "LAYOUT");
    EXPECT_TRUE(t->InMemory());
    t->Open();
    TVOZCursor& c = *t->Handle();
    // One bit per field, so nine bits round up to two bytes.
    EXPECT_EQ(c.FieldValuesOffset(), 2) << "the null bitmap of nine fields";
    // The values start at byte 2 and end at byte 65, where the record id begins.
    EXPECT_EQ(c.BookmarkOffset(), 65);
    // The data set's record size stops where the record id begins, so the id and its flag are not
    // counted.
    EXPECT_EQ(t->GetRecordSize(), 65);
    // 72 = 65 + 7, the values plus the record id and its flag.
    EXPECT_EQ(c.RecordSize(), 72);
    EXPECT_EQ(c.RecordBufferSize(), 72) << "no calculated fields";
    EXPECT_EQ(t->FieldCount(), 9);
    EXPECT_EQ(t->BookmarkSize(), 7);
    t->Close();
}

TEST(RecordLayout, CalculatedFieldsFollowTheRecordIdInEveryBuffer) {
    MemoryTable table("CALC", {{aftInteger, 0}, {aftString, 10}});
    auto t = TableOn("MEMORY", "CALC");
    // The definitions are read first so that a persistent field can be made for each stored
    // column, and the data fields then sit beside the calculated one.
    t->FieldDefs().Update();
    for (int32_t i = 0; i < t->FieldDefs().Count(); ++i) {
        const db::TFieldDef& def = t->FieldDefs()[i];
        auto f = db::CreateField(def.DataType(), def.Size());
        f->SetFieldName(def.Name());
        t->AddField(std::move(f));
    }
    auto twice = std::make_unique<db::TIntegerField>();
    twice->SetFieldName("TWICE");
    twice->SetFieldKind(db::fkCalculated);
    t->AddField(std::move(twice));
    // The handler leaves TWICE untouched when F0 is null, so only set values are doubled.
    t->OnCalcFields = [](db::TDataSet& d) {
        if (!d.FieldByName("F0").IsNull()) d.FieldByName("TWICE").SetAsInteger(2 * d.FieldByName("F0").AsInteger());
    };
    t->Open();
    TVOZCursor& c = *t->Handle();
    // One byte of bitmap for two fields, four bytes for the integer, and eleven for the
    // ten-character string, which takes one byte more than its size.
    EXPECT_EQ(c.BookmarkOffset(), 1 + 4 + 11);
    // Calculated values start right after the seven bytes of the record id and its flag.
    EXPECT_EQ(c.CalculatedFieldsOffset(), c.BookmarkOffset() + 7);
    EXPECT_EQ(c.RecordBufferSize(), c.RecordSize() + t->CalcFieldsSize());
    for (int32_t v : {21, 5}) {
        t->Append();
        t->FieldByName("F0").SetAsInteger(v);
        t->FieldByName("F1").SetAsString("v" + std::to_string(v));
        t->Post();
    }
    t->First();
    // 2 × 21 = 42, computed for the record the cursor stands on.
    EXPECT_EQ(t->FieldByName("TWICE").AsInteger(), 42);
    t->Next();
    EXPECT_EQ(t->FieldByName("TWICE").AsInteger(), 10);
    // F1 shows that the second record read is the one appended with 5, so 2 × 5 = 10 belongs to
    // it.
    EXPECT_EQ(t->FieldByName("F1").AsString(), "v5");
    t->Close();
}

TEST(RecordLayout, ANewRecordGetsItsMemoDefaultAfterTheNewRecordHandler) {
    // The hook gives F1, the memo column, a default value before the table is created.
    MemoryTable table("NOTES", {{aftInteger, 0}, {aftMemo, 0}}, [](TVOZFieldDefs& fields) {
        fields.GetDef(1)->DefaultValue().SetAsAnsiString("no notes");
    });
    auto t = TableOn("MEMORY", "NOTES");
    // It starts true so that the check below also fails if the handler never runs.
    bool handlerSawDefault = true;
    t->OnNewRecord = [&](db::TDataSet& d) { handlerSawDefault = !d.FieldByName("F1").IsNull(); };
    t->Open();
    t->Append();
    // The handler saw F1 still null, so the default is filled in only after OnNewRecord returns.
    EXPECT_FALSE(handlerSawDefault);
    EXPECT_EQ(t->FieldByName("F1").AsString(), "no notes");
    t->FieldByName("F0").SetAsInteger(1);
    t->Post();
    t->First();
    // Reading the record back after Post shows the default was stored, not only shown in the edit
    // buffer.
    EXPECT_EQ(t->FieldByName("F1").AsString(), "no notes");
    t->Close();
}

TEST(RecordLayout, TheDatabaseNameMemorySelectsTheInMemoryDatabase) {
    TVOZTable t;
    // The lowercase name still selects the in-memory database, so the name is compared without
    // regard to case.
    t.SetDatabaseName("memory");
    EXPECT_TRUE(t.InMemory());
    t.SetDatabaseName("D");
    EXPECT_FALSE(t.InMemory());
    t.SetInMemory(true);
    // Setting the flag rewrites the name in its uppercase form.
    EXPECT_EQ(t.DatabaseName(), "MEMORY");
}

}  // namespace
}  // namespace voz_table_test
