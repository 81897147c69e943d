// The constraint manager: NOT NULL, CHECK ranges, PRIMARY KEY and UNIQUE
// checks with their codes and texts, names, links, and the constraints that
// primary and unique indexes bring.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "tests/engine/storage/core/ManagerFixture.h"
#include "tests/support/EngineErrors.h"

using namespace voz;
using voz_test::ExpectError;
using voz_test::ManagedTableFixture;
using voz_test::NativeErrorOf;

namespace {

// T(A INTEGER, B INTEGER, Qty INTEGER, Name CHAR(8)) with
//   NN   NOT NULL Name
//   CK   CHECK Qty >= 10 (and <= MaxQty when given)
//   PK   PRIMARY KEY (A, B) by index PKIdx
//   UQ   UNIQUE (Name) by index NameIdx
struct Constraints : ::testing::Test, ManagedTableFixture {
    // Constraints are added in the order NN, CK, PK, UQ, which makes them definitions 0 to 3; the
    // tests reach them by those numbers.
    void SetUp() override {
        voz_test::AddFields(fields, {{"A", aftInteger}, {"B", aftInteger}, {"Qty", aftInteger}, {"Name", aftString, 8}});
        indexes.AddCreated()->SetName("PKIdx");
        indexes.AddCreated()->SetName("NameIdx");
        TVOZConstraintDefNotNull* nn = constraints.AddNotNull();
        nn->SetName("NN");
        nn->SetNames("Name", "T", "");
        TVOZConstraintDefCheck* ck = constraints.AddCheck();
        ck->SetName("CK");
        ck->SetNames("Qty", "T", "");
        ck->MinValue().SetAsInteger(10);
        TVOZConstraintDefPrimary* pk = constraints.AddPK();
        pk->SetName("PK");
        pk->SetIndexName("pkidx");  // names match ignoring case
        // Column "b" resolves to field B even though the case differs, as the link test confirms.
        pk->Columns = {{"A", 0}, {"b", 0}};
        TVOZConstraintDefUnique* uq = constraints.AddUnique();
        uq->SetName("UQ");
        uq->SetIndexName("NameIdx");
        uq->Columns = {{"Name", 0}};
        Build();
        // A valid record of a table with one record in it.
        Set<int32_t>("A", 1);
        Set<int32_t>("B", 2);
        Set<int32_t>("Qty", 10);
        // Nine bytes hold the 8 characters of CHAR(8) plus the terminator.
        const char name[9] = "x";
        SetFieldData(fieldNo("Name"), fm().FieldDefs(), name, record.data());
        // A count of 1 makes the key checks ask the indexes. With 0 they are skipped.
        SetRecordCount(1);
    }
    // Returns the answers of the named index's fake, keyed by its object id. Tests set Taken and
    // SameKey on it and read back asked.
    voz_test::KeyAnswers& index(const std::string& name) {
        return table.keyIndexes()->keyIndexes[table.IndexManager()->IndexDefs().GetIndexDefByName(name)->ObjectID()];
    }
    // raise selects an exception instead of a false answer. unique turns the PRIMARY KEY and
    // UNIQUE checks on. insert selects the insert path over the update path. The leading 5 shows
    // up in the index log as "insert 5".
    bool Check(bool raise = true, bool unique = true, bool insert = true) {
        return cm().CheckConstraints(5, record.data(), old.data(), insert, TVOZPageItemID{3, 1}, raise, unique);
    }
    // The previous record for the update path: 64 zero bytes.
    std::vector<uint8_t> old = std::vector<uint8_t>(64, 0);
};

TEST_F(Constraints, LinkedToTheirFieldsAndIndexes) {
    // Definition 2 is PK and definition 1 is CK, by the order SetUp added them.
    const auto& pk = static_cast<const TVOZConstraintDefPrimary&>(*cm().ConstraintDefs().GetDef(2));
    EXPECT_EQ(pk.IndexObjectID(), table.IndexManager()->IndexDefs().GetIndexDefByName("PKIdx")->ObjectID());
    EXPECT_EQ(pk.Columns[0].ColumnObjectID, field("A").ObjectID());
    EXPECT_EQ(pk.Columns[1].ColumnObjectID, field("B").ObjectID());
    const auto& ck = static_cast<const TVOZConstraintDefCheck&>(*cm().ConstraintDefs().GetDef(1));
    EXPECT_EQ(ck.ColumnObjectID(), field("Qty").ObjectID());
    EXPECT_TRUE(Check());
}

TEST_F(Constraints, CheckRangeRefusesValuesOutsideItAndPassesNull) {
    // 9 is below the minimum of 10. Raising gives 30029, not raising gives false, and NULL is not
    // range-checked at all.
    Set<int32_t>("Qty", 9);
    ExpectError([&] { Check(); }, 30029,
                "Constraint 'CK' violated. Value in field 'Qty' cannot be lower than '10' - Native error: 30029");
    EXPECT_FALSE(Check(false));
    SetNull("Qty");
    EXPECT_TRUE(Check());

    auto& ck = static_cast<TVOZConstraintDefCheck&>(*cm().ConstraintDefs().GetDef(1));
    // With a maximum of 20, the bound itself passes and 21 raises 30030.
    ck.MaxValue().SetAsInteger(20);
    Set<int32_t>("Qty", 20);
    EXPECT_TRUE(Check());
    Set<int32_t>("Qty", 21);
    ExpectError([&] { Check(); }, 30030,
                "Constraint 'CK' violated. Value in field 'Qty' cannot be greater than '20' - Native error: 30030");
}

TEST_F(Constraints, NotNullRaisesOrAnswers) {
    SetNull("Name");
    ExpectError([&] { Check(); }, 30026,
                "Constraint 'NN' violated. Value in field 'Name' cannot be null - Native error: 30026");
    EXPECT_FALSE(Check(false)) << "without RaiseException only the answer";
}

TEST_F(Constraints, PrimaryKeyAllNullNamesEveryColumn) {
    // With every key column NULL, the message names all of them joined by commas.
    SetNull("A");
    SetNull("B");
    ExpectError([&] { Check(); }, 30330,
                "Constraint 'PK' violated. Value in field 'A,B' cannot be null - Native error: 30330");
    EXPECT_FALSE(Check(false));
    EXPECT_TRUE(Check(true, false)) << "key constraints are checked only when asked";
}

TEST_F(Constraints, PrimaryKeyPartlyNullIsCheckedForDuplicates) {
    // With only A NULL the key is not rejected as null; the PK index is asked whether it is taken.
    // Once Taken answers yes, 30319 is raised.
    SetNull("A");
    EXPECT_TRUE(Check());
    EXPECT_EQ(index("PKIdx").asked, std::vector<std::string>{"insert 5"});
    index("PKIdx").Taken = [](const uint8_t*) { return true; };
    ExpectError([&] { Check(); }, 30319, "Primary Key constraint 'PK' violated. Duplicate found. - Native error: 30319");
}

TEST_F(Constraints, DuplicateUniqueKeyIsRefused) {
    index("NameIdx").Taken = [](const uint8_t*) { return true; };
    ExpectError([&] { Check(); }, 30320, "Constraint unique 'UQ' violated. Duplicate found. - Native error: 30320");
    EXPECT_FALSE(Check(false));
    EXPECT_TRUE(Check(true, false)) << "a batch update without key checks passes";

    // An update that keeps its key passes; one that takes another's fails.
    index("NameIdx").SameKey = [](const uint8_t*, const uint8_t*) { return true; };
    EXPECT_TRUE(Check(true, true, false));
    index("NameIdx").SameKey = [](const uint8_t*, const uint8_t*) { return false; };
    EXPECT_EQ(NativeErrorOf([&] { Check(true, true, false); }), 30320);
    EXPECT_EQ(index("NameIdx").asked.back(), "update 5");
}

TEST_F(Constraints, AnEmptyTableNeverFailsAUniquenessTest) {
    index("NameIdx").Taken = [](const uint8_t*) { return true; };
    index("PKIdx").Taken = [](const uint8_t*) { return true; };
    // With no records, neither index is asked and the check passes even though both would report
    // the key as taken.
    SetRecordCount(0);
    EXPECT_TRUE(Check());
    EXPECT_TRUE(index("NameIdx").asked.empty());
}

TEST_F(Constraints, AConstraintWhoseFieldIsGoneRaisesEvenWhenOnlyAsked) {
    struct Case {
        int32_t Def;
        int32_t Code;
    };
    // Definitions 0, 1 and 2 are NOT NULL, CHECK and PRIMARY KEY. Each one, alone on a table with
    // only field Other, must raise its own code even with raise false, naming the field by number.
    for (const Case c : {Case{0, 30024}, Case{1, 30028}, Case{2, 30329}}) {
        SCOPED_TRACE(c.Code);
        ManagedTableFixture t;
        voz_test::AddFields(t.fields, {{"Other", aftInteger}});
        t.Build();
        t.cm().ConstraintDefs().Assign(cm().ConstraintDefs());
        // Only this one constraint, its field ids pointing nowhere.
        for (int32_t i = t.cm().ConstraintDefs().GetCount() - 1; i >= 0; --i)
            if (i != c.Def) t.cm().ConstraintDefs().Delete(i);
        std::string message;
        EXPECT_EQ(NativeErrorOf([&] {
                      t.cm().CheckConstraints(1, t.record.data(), nullptr, true, {}, false, true);
                  }, &message),
                  c.Code);
        EXPECT_NE(message.find("Field #"), std::string::npos) << message;
    }
}

TEST_F(Constraints, IndexConstraintsComeAndGoWithTheirIndexes) {
    // A unique one-column index on Qty with object id 77 must yield a UNIQUE constraint. It gets
    // the database's next object id, points at index 77 and is linked to field Qty.
    TVOZIndexDef* idx = table.IndexManager()->IndexDefs().AddCreated();
    idx->SetName("QtyIdx");
    idx->SetObjectID(77);
    idx->SetUnique(true);
    idx->SetColumnCount(1);
    idx->GetIndexColumn(0)->SetFieldName(u"Qty");
    const int32_t before = cm().ConstraintDefs().GetCount();
    const int32_t lastId = db.lastObjectId;
    cm().AddConstraintFromIndex(*idx);
    ASSERT_EQ(cm().ConstraintDefs().GetCount(), before + 1);
    const auto& added = static_cast<const TVOZConstraintDefUnique&>(*cm().ConstraintDefs().GetDef(before));
    EXPECT_EQ(added.ConstraintType(), ctUnique);
    EXPECT_EQ(added.ObjectID(), lastId + 1) << "a new object id of the database";
    EXPECT_EQ(added.IndexObjectID(), 77);
    EXPECT_EQ(added.Columns.at(0).ColumnObjectID, field("Qty").ObjectID());

    // A non-unique index adds no constraint.
    TVOZIndexDef plain;
    plain.SetName("Plain");
    cm().AddConstraintFromIndex(plain);
    EXPECT_EQ(cm().ConstraintDefs().GetCount(), before + 1);

    // Deleting by index id removes that constraint; a second delete finds none and changes
    // nothing.
    cm().DeleteConstraintForIndexID(77);
    EXPECT_EQ(cm().ConstraintDefs().GetCount(), before);
    cm().DeleteConstraintForIndexID(77);
    EXPECT_EQ(cm().ConstraintDefs().GetCount(), before);
}

TEST_F(Constraints, NamesThatDoNotResolveAreRefused) {
    struct Case {
        std::function<void(TVOZConstraintDefs&)> Add;
        int32_t Code;
        std::string Message;
    };
    // Each case is a lone definition whose index or field name does not resolve. LinkObjectId must
    // raise the code for that constraint kind and for which name failed.
    const Case cases[] = {
        {[](TVOZConstraintDefs& d) { d.AddPK()->SetIndexName("Nope"); }, 30325, "Index 'Nope' not found"},
        {[](TVOZConstraintDefs& d) { d.AddUnique()->SetIndexName("Nope"); }, 30326, "Index 'Nope' not found"},
        {[](TVOZConstraintDefs& d) {
             auto* pk = d.AddPK();
             pk->SetIndexName("PKIdx");
             pk->Columns = {{"Gone", 0}};
         },
         30331, "Field 'Gone' not found"},
        {[](TVOZConstraintDefs& d) {
             auto* u = d.AddUnique();
             u->SetIndexName("PKIdx");
             u->Columns = {{"Gone", 0}};
         },
         30332, "Field 'Gone' not found"},
        {[](TVOZConstraintDefs& d) { d.AddNotNull()->SetNames("Gone", "T", ""); }, 30027, "Field 'Gone' not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Code);
        TVOZConstraintDefs defs;
        c.Add(defs);
        ExpectError([&] { cm().LinkObjectId(*defs.GetDef(0)); }, c.Code,
                    c.Message + " - Native error: " + std::to_string(c.Code));
    }
}

TEST(ConstraintNames, UnnamedColumnConstraintsGetDistinctNames) {
    ManagedTableFixture t;
    // The second field's 200-character name, with a 200-character table name, pushes the auto
    // names past 255 characters.
    voz_test::AddFields(t.fields, {{"Qty", aftInteger}, {std::string(200, 'q'), aftInteger}});
    // Two unnamed NOT NULLs on the same field need distinct names: the second one gets a longer
    // name with the same base.
    for (int i = 0; i < 2; ++i) t.constraints.AddNotNull()->SetNames("Qty", "T", "");
    t.constraints.AddCheck()->SetNames("Qty", "T", "");
    // Base names past 255 characters: the number must still tell them apart.
    for (int i = 0; i < 3; ++i) t.constraints.AddNotNull()->SetNames(std::string(200, 'q'), std::string(200, 't'), "");
    t.table.SetTableName(std::string(200, 't'));
    t.Build();
    const TVOZConstraintDefs& defs = t.cm().ConstraintDefs();
    // The table data ties every definition to its own table's name.
    const std::string tn(200, 't');
    EXPECT_EQ(defs.GetDef(0)->Name(), "$C_NotNull$" + tn + "$Qty");
    EXPECT_EQ(defs.GetDef(1)->Name().rfind("$C_NotNull$" + tn + "$Qty", 0), 0u);
    EXPECT_GT(defs.GetDef(1)->Name().size(), defs.GetDef(0)->Name().size());
    EXPECT_EQ(defs.GetDef(2)->Name(), "$C_Check$" + tn + "$Qty");
    std::set<std::string> names;
    for (int32_t i = 0; i < defs.GetCount(); ++i) {
        EXPECT_LE(defs.GetDef(i)->Name().size(), 255u);
        names.insert(defs.GetDef(i)->Name());
    }
    EXPECT_EQ(names.size(), 6u);

    // An unnamed UNIQUE constraint cannot be auto-named yet; FillConstraintAutoNames raises 30038.
    TVOZConstraintDefs unnamedKey;
    unnamedKey.AddUnique();
    t.cm().ConstraintDefs().Assign(unnamedKey);
    ExpectError([&] { t.cm().FillConstraintAutoNames(); }, 30038, "Not implemented yet - Native error: 30038");
}

}  // namespace
