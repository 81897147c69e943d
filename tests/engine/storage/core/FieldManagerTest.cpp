// The field manager: autoincrement sequences, the values a record is
// given before it is posted, default values, and the autoincrement block of
// the table counters.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/storage/VOZExpressionIntf.h"
#include "tests/engine/storage/core/ManagerFixture.h"
#include "tests/support/EngineErrors.h"

using namespace voz;
using voz_test::ExpectError;
using voz_test::ManagedTableFixture;
using voz_test::NativeErrorOf;

namespace {

// A marker in the expected lists meaning the request must raise 20160; no case expects INT64_MIN
// as a value.
constexpr int64_t Refused = INT64_MIN;  // the request raises 20160

struct SequenceCase {
    const char* What;
    int64_t Increment, Initial, Minimum, Maximum;
    bool Cycled;
    std::vector<int64_t> Values;  // what successive requests give
};

TEST(FieldManagerAutoinc, SequencesStepCycleAndStop) {
    // The initial value counts as the last one given, so the first request gets initial plus
    // increment: 0+5 = 5. An increment of 0 counts by 1. Past the maximum, a cycling field goes
    // back to the minimum: 3 is followed by 1. Near the 64-bit end, a step that would overflow is
    // refused, as with MAX-1+2 even when the maximum is INT64_MAX. A cycling field at that end
    // goes to its minimum of 7. With increment -2, 0 steps down to -2 and then -4.
    const SequenceCase cases[] = {
        {"increment 0 counts by 1", 0, 0, 0, INT64_MAX, false, {1, 2, 3}},
        {"increment 5 from 0 starts at 5", 5, 0, 0, INT64_MAX, false, {5, 10, 15}},
        {"cycling to the minimum past the maximum", 1, 0, 1, 3, true, {1, 2, 3, 1, 2}},
        {"without cycling every request past the maximum fails", 1, 0, 1, 3, false, {1, 2, 3, Refused, Refused}},
        {"maximum 0 means none", 1000, INT64_MAX / 2, 0, 0, false, {INT64_MAX / 2 + 1000, INT64_MAX / 2 + 2000}},
        {"the 64-bit end is not wrapped past", 1, INT64_MAX - 2, 0, 0, false, {INT64_MAX - 1, INT64_MAX, Refused, Refused}},
        {"nor with the largest maximum", 2, INT64_MAX - 3, 0, INT64_MAX, false, {INT64_MAX - 1, Refused, Refused}},
        {"a cycling field at the 64-bit end cycles", 1, INT64_MAX - 1, 7, INT64_MAX, true, {INT64_MAX, 7, 8}},
        {"negative increments count down", -2, 0, 0, 0, false, {-2, -4}},
    };
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(c.What);
        // Each case gets a fresh fixture, so no sequence state carries over between cases.
        ManagedTableFixture t;
        TVOZFieldDef* f = t.fields.AddCreated();
        f->SetName("Seq");
        f->SetFieldDefDataType(aftAutoIncLargeint, 0);
        f->SetAutoincIncrement(c.Increment);
        f->SetAutoincInitialValue(c.Initial);
        f->SetAutoincMinValue(c.Minimum);
        f->SetAutoincMaxValue(c.Maximum);
        f->SetAutoincCycled(c.Cycled);
        t.Build();
        for (int64_t expected : c.Values) {
            if (expected == Refused) {
                // The message names the field whose sequence ran out.
                ExpectError([&] { t.fm().GetNextAutoincVal(0); }, 20160,
                            "Autoinc max value exceeded for field 'Seq' - Native error: 20160");
            } else {
                EXPECT_EQ(t.fm().GetNextAutoincVal(0), expected);
            }
        }
    }
}

struct NarrowSequenceCase {
    const char* What;
    TVOZAdvancedFieldType Type;
    int64_t Increment, Initial, Minimum, Maximum;
    bool Cycled;
    std::vector<int64_t> Values;
};

// A field narrower than 64 bits ends its sequence where its type ends:
// the value past the type's largest is refused, or cycles when the field
// cycles; it is never cut to the field's low bytes.
TEST(FieldManagerAutoinc, NarrowFieldsStopOrCycleAtTheirTypesEnd) {
    // Each type has its own end. A Byte from 254 gives 255 and is then refused, or cycles to its
    // minimum, which is raised to 0 when set to -5. A Cardinal from 4294967294 with step 2 would
    // reach 2^32, so it cycles to 0 and then 2. An AutoInc from INT32_MAX-15 with step 10 gives
    // INT32_MAX-5, then cycles to 0. A cycled Shortint counting down is refused after -128 rather
    // than cycling.
    const NarrowSequenceCase cases[] = {
        {"Byte, no maximum", aftAutoIncByte, 1, 254, 0, 0, false, {255, Refused, Refused}},
        {"Byte, a maximum above the type", aftAutoIncByte, 1, 254, 0, 1000, false, {255, Refused}},
        {"Byte cycles", aftAutoIncByte, 1, 254, 3, 0, true, {255, 3, 4}},
        {"Byte cycles no lower than 0", aftAutoIncByte, 1, 254, -5, 1000, true, {255, 0, 1}},
        {"Byte, its own smaller maximum", aftAutoIncByte, 1, 0, 0, 2, false, {1, 2, Refused}},
        {"Shortint", aftAutoIncShortint, 1, 126, 0, 0, false, {127, Refused}},
        {"Shortint counting down", aftAutoIncShortint, -1, -127, 0, 0, true, {-128, Refused}},
        {"Smallint cycles", aftAutoIncSmallint, 1, 32766, 1, 0, true, {32767, 1, 2}},
        {"Word", aftAutoIncWord, 1, 65534, 0, 0, false, {65535, Refused}},
        {"AutoInc in steps of 10", aftAutoInc, 10, INT32_MAX - 15, 0, 0, true, {INT32_MAX - 5, 0, 10}},
        {"Integer", aftAutoIncInteger, 1, INT32_MAX - 1, 0, 0, false, {INT32_MAX, Refused}},
        {"Cardinal", aftAutoIncCardinal, 1, 4294967294LL, 0, 0, false, {4294967295LL, Refused}},
        {"Cardinal cycles", aftAutoIncCardinal, 2, 4294967294LL, 0, 0, true, {0, 2}},
        {"Largeint, no maximum, cycles", aftAutoIncLargeint, 1, INT64_MAX - 1, 5, 0, true, {INT64_MAX, 5}},
    };
    for (const NarrowSequenceCase& c : cases) {
        SCOPED_TRACE(c.What);
        ManagedTableFixture t;
        TVOZFieldDef* f = t.fields.AddCreated();
        f->SetName("Seq");
        f->SetFieldDefDataType(c.Type, 0);
        f->SetAutoincIncrement(c.Increment);
        f->SetAutoincInitialValue(c.Initial);
        f->SetAutoincMinValue(c.Minimum);
        f->SetAutoincMaxValue(c.Maximum);
        f->SetAutoincCycled(c.Cycled);
        t.Build();
        for (int64_t expected : c.Values) {
            // Only the error code is checked here, not the message.
            if (expected == Refused)
                EXPECT_EQ(NativeErrorOf([&] { t.fm().GetNextAutoincVal(0); }), 20160);
            else
                EXPECT_EQ(t.fm().GetNextAutoincVal(0), expected);
        }
    }
}

struct AutoincTable : ::testing::Test, ManagedTableFixture {
    void SetUp() override {
        // Name is the only field without an autoincrement, so it shows which fields the manager
        // leaves alone.
        voz_test::AddFields(fields, {{"Name", aftString, 8},
                                     {"Id", aftAutoIncInteger},
                                     {"Small", aftAutoIncShortint},
                                     {"Count", aftAutoIncCardinal}});
        Build();
    }
    int32_t Int32At(const std::string& name) {
        int32_t v;
        // Reads 4 bytes, which fits the Integer Id.
        std::memcpy(&v, record.data() + field(name).MemoryOffset(), 4);
        return v;
    }
    // Applies the autoincrement values to the record for the fixture's session, as happens when a
    // record is posted.
    void Post() { fm().ApplyAutoincsToRecordBuffer(&session, record.data()); }
    void NewRecord() {
        // Marks all four fields NULL, so the next Post fills every autoincrement field that the
        // test did not set.
        for (int32_t i = 0; i < 4; ++i) SetNullFlag(true, i, record.data());
    }
};

TEST_F(AutoincTable, NullFieldsTakeTheNextValuesAndGivenValuesMoveTheSequence) {
    Post();
    EXPECT_EQ(Int32At("Id"), 1);
    EXPECT_EQ(static_cast<int8_t>(record[static_cast<size_t>(field("Small").MemoryOffset())]), 1);
    EXPECT_FALSE(CheckNullFlag(fieldNo("Id"), record.data()));
    EXPECT_TRUE(CheckNullFlag(fieldNo("Name"), record.data())) << "other fields are left alone";

    NewRecord();
    // A given value above the last one moves the sequence: 100 becomes the last value, so the next
    // NULL Id gets 101. A given value of 50 is below it, so the sequence stays at 101 and the next
    // Id gets 102.
    Set<int32_t>("Id", 100);
    Post();
    EXPECT_EQ(Int32At("Id"), 100);
    NewRecord();
    Post();
    EXPECT_EQ(Int32At("Id"), 101) << "explicit 100 then 101";

    NewRecord();
    Set<int32_t>("Id", 50);  // below the last: the sequence stays
    Post();
    NewRecord();
    Post();
    EXPECT_EQ(Int32At("Id"), 102);
}

TEST_F(AutoincTable, NegativeGivenValuesOfSignedFieldsAreSignExtended) {
    Post();  // Id 1, Small 1, Count 1
    NewRecord();
    Set<int32_t>("Id", -5);
    Set<int16_t>("Small", -1);
    Post();
    // The signed Id is read sign-extended, so -5 is below the last value 1 and does not move it.
    // Small's -1 likewise leaves its sequence at 1.
    EXPECT_EQ(fm().LastAutoIncValues()[static_cast<size_t>(fieldNo("Id"))], 1)
        << "-5 is below the last value, not 4294967291";
    EXPECT_EQ(fm().LastAutoIncValues()[static_cast<size_t>(fieldNo("Small"))], 1);
    NewRecord();
    Post();
    EXPECT_EQ(Int32At("Id"), 2);

    // An unsigned field's top bit is a value bit.
    NewRecord();
    // Count is unsigned, so its 4 bytes read as 4294967291, which is above 1 and becomes the last
    // value.
    Set<int64_t>("Count", 0xFFFFFFFBLL);
    Post();
    EXPECT_EQ(fm().LastAutoIncValues()[static_cast<size_t>(fieldNo("Count"))], 0xFFFFFFFBLL);
}

TEST_F(AutoincTable, TheSessionRemembersItsLastValue) {
    const int32_t id = fieldNo("Id");
    // In single-user mode the last value is the field's own, which is 0 before any request.
    EXPECT_EQ(fm().GetLastAutoinc(&session, id), 0) << "single-user: the field's last value";
    session.SetMultiUser(true);
    // In multi-user mode, a session that has not yet taken a value has no last value and raises
    // 30012.
    ExpectError([&] { fm().GetLastAutoinc(&session, id); }, 30012,
                "No SequenceLastValue in session for sequence 'Id'. Call GetNextVal first - Native error: 30012");

    EXPECT_EQ(fm().GetNextAutoinc(&session, id), 1);
    voz_test::FakeSession other;
    other.SetMultiUser(true);
    EXPECT_EQ(fm().GetNextAutoinc(&other, id), 2);
    EXPECT_EQ(fm().GetLastAutoinc(&session, id), 1) << "each session its own last value";
    EXPECT_EQ(fm().GetLastAutoinc(&other, id), 2);

    // UpdateLastAutoinc only raises a session's value: after 40, an update to 10 is ignored.
    fm().UpdateLastAutoinc(&session, id, 40);
    EXPECT_EQ(fm().GetLastAutoinc(&session, id), 40);
    fm().UpdateLastAutoinc(&session, id, 10);
    EXPECT_EQ(fm().GetLastAutoinc(&session, id), 40);
    // A field without an autoincrement reports 0, even with no session.
    EXPECT_EQ(fm().GetLastAutoinc(nullptr, fieldNo("Name")), 0) << "not an autoincrement field";
}

TEST_F(AutoincTable, FieldNumbersOutsideTheTableOrTheValuesAreRefused) {
    // There are four fields, so -1 and 4 are out of range and raise 30402.
    for (int32_t bad : {-1, 4}) {
        ExpectError([&] { fm().GetNextAutoincVal(bad); }, 30402,
                    "Field #" + std::to_string(bad) + " not found - Native error: 30402");
    }
    // Counters stored for fewer fields than the table has.
    uint8_t block[12] = {1, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0};
    int32_t offset = 0;
    fm().LoadMostUpdated(block, offset, sizeof block);
    EXPECT_EQ(fm().GetNextAutoincVal(0), 10);
    ExpectError([&] { fm().GetNextAutoincVal(1); }, 30403, "Field #1 not found - Native error: 30403");
}

TEST_F(AutoincTable, EmptyingTheTableRestartsTheSequences) {
    ManagedTableFixture t;
    voz_test::AddFields(t.fields, {{"Id", aftAutoIncInteger}});
    // The initial value 20 counts as the last value given, so the first request returns 21.
    t.fields.GetDef(0)->SetAutoincInitialValue(20);
    t.Build();
    EXPECT_EQ(t.fm().GetNextAutoincVal(0), 21);
    EXPECT_EQ(t.fm().GetNextAutoincVal(0), 22);
    // Emptying the table sets the sequence back to its initial value, so 21 comes again.
    t.table.EmptyTable(nullptr);
    EXPECT_EQ(t.fm().GetNextAutoincVal(0), 21);
}

TEST_F(AutoincTable, CountersBlockLayout) {
    // Two requests make Id's last value 2, and the update sets Count's directly.
    fm().GetNextAutoincVal(1);
    fm().GetNextAutoincVal(1);
    fm().UpdateLastAutoinc(nullptr, 3, 0x0102030405060708LL);
    // Three 0xEE bytes come before the block to show that writing starts at the given offset and
    // nothing before it is touched.
    std::vector<uint8_t> buf(3 + fm().MostUpdatedSize(), 0xEE);
    int32_t offset = 3;
    fm().SaveMostUpdated(buf.data(), offset);
    // The layout is a 4-byte count, then 8 bytes for each field, Name included with zero: 4 + 4*8
    // = 36 bytes after the 3 skipped ones, giving 39.
    EXPECT_EQ(offset, 3 + 4 + 4 * 8);
    const std::vector<uint8_t> expected = {0xEE, 0xEE, 0xEE, 4, 0, 0, 0,             //
                                           0, 0, 0, 0, 0, 0, 0, 0,                     // Name
                                           2, 0, 0, 0, 0, 0, 0, 0,                     // Id
                                           0, 0, 0, 0, 0, 0, 0, 0,                     // Small
                                           8, 7, 6, 5, 4, 3, 2, 1};                    // Count
    EXPECT_EQ(buf, expected);

    ManagedTableFixture t;
    // Values are loaded by position and not by field type: B is not an autoincrement field, yet it
    // receives Id's 2, and the lists come out equal.
    voz_test::AddFields(t.fields, {{"A", aftAutoInc}, {"B", aftInteger}, {"C", aftAutoInc}, {"D", aftAutoInc}});
    t.Build();
    offset = 3;
    t.fm().LoadMostUpdated(buf.data(), offset, static_cast<int32_t>(buf.size()));
    EXPECT_EQ(offset, 39);
    EXPECT_EQ(t.fm().LastAutoIncValues(), fm().LastAutoIncValues());
}

TEST_F(AutoincTable, DamagedCountersAreRefusedBeforeTheyAreUsed) {
    struct Case {
        const char* What;
        std::vector<uint8_t> Block;
        int32_t Count;
    };
    // 2 counters need 4+16 = 20 bytes but only 12 are given. INT32_MAX counters cannot fit at all.
    // Two bytes cannot even hold the count, which is then reported as -1.
    const Case cases[] = {
        {"negative count", {0xFF, 0xFF, 0xFF, 0xFF}, -1},
        {"count past the bytes", {2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, 2},
        {"huge count", {0xFF, 0xFF, 0xFF, 0x7F}, INT32_MAX},
        {"no room for the count", {1, 0}, -1},
    };
    const std::vector<int64_t> before = fm().LastAutoIncValues();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        int32_t offset = 0;
        ExpectError([&] { fm().LoadMostUpdated(c.Block.data(), offset, static_cast<int32_t>(c.Block.size())); }, 30417,
                    "Damaged autoincrement values in the table counters. Count = " + std::to_string(c.Count) +
                        " - Native error: 30417");
        // A refused block moves neither the offset nor any counter.
        EXPECT_EQ(offset, 0);
        EXPECT_EQ(fm().LastAutoIncValues(), before);
    }
}

// A default expression that yields a fixed value.
class FixedValueExpression : public TVOZExpression {
public:
    // Records the text it was given and always reports success.
    bool ParseForDefaultValueExpression(const std::u16string& Text) override {
        parsed = Text;
        return true;
    }
    // Returns a pointer to the expression's own value, so the caller does not own it.
    TVOZVariant* GetValue(bool) override { return &value; }
    bool GetResult() override { return true; }
    bool IsEmpty() const override { return false; }
    std::u16string parsed;
    TVOZVariant value;
};

struct ExpressionServices {
    // Registers services whose expressions all yield Result, keeping the services that were
    // registered before; the destructor puts those back.
    explicit ExpressionServices(int32_t Result) {
        TVOZExpressionServices s;
        s.CreateExpression = [Result] {
            auto e = std::make_unique<FixedValueExpression>();
            e->value.SetAsInteger(Result);
            return std::unique_ptr<TVOZExpression>(std::move(e));
        };
        // Only the text "SEVEN()" counts as non-constant, so it is the only default that gets an
        // expression; "abc" and "memo" stay constants.
        s.IsNonConstantExpression = [](const TVOZVariant& v) { return v.GetDataAsAnsiString() == "SEVEN()"; };
        saved = RegisterExpressionServices(s);
    }
    ~ExpressionServices() { RegisterExpressionServices(saved); }
    TVOZExpressionServices saved;
};

TEST(FieldManagerDefaults, ConstantsAndExpressionsInTheFieldsType) {
    ExpressionServices services(7);
    ManagedTableFixture t;
    voz_test::AddFields(t.fields, {{"Qty", aftInteger},
                                   {"Label", aftString, 5},
                                   {"Computed", aftSmallint},
                                   {"Doc", aftMemo},
                                   {"Plain", aftInteger},
                                   {"Blank", aftString, 5}});
    t.fields.GetDef(0)->DefaultValue().SetAsInteger(42);
    t.fields.GetDef(1)->DefaultValue().SetAsAnsiString("abc");
    t.fields.GetDef(2)->DefaultValue().SetAsAnsiString("SEVEN()");
    t.fields.GetDef(3)->DefaultValue().SetAsAnsiString("memo");
    t.fields.GetDef(5)->DefaultValue().SetAsAnsiString("");
    // Asked of every field, but only the non-constant default creates an expression, as the next
    // line checks.
    for (int i = 0; i < 6; ++i) t.fields.GetDef(i)->CreateDefaultValueExprIfNeeded();
    ASSERT_NE(t.fields.GetDef(2)->DefaultValueExpr(), nullptr);
    t.Build();

    t.fm().ApplyDefaultValuesToRecordBuffer(nullptr, t.record.data());
    int32_t qty = 0;
    ASSERT_TRUE(GetFieldData(0, t.fm().FieldDefs(), &qty, t.record.data()));
    EXPECT_EQ(qty, 42);
    char label[6] = {};
    ASSERT_TRUE(GetFieldData(1, t.fm().FieldDefs(), label, t.record.data()));
    EXPECT_STREQ(label, "abc");
    int16_t computed = 0;
    ASSERT_TRUE(GetFieldData(2, t.fm().FieldDefs(), &computed, t.record.data()));
    // The integer 7 from the expression is stored in the two-byte Smallint.
    EXPECT_EQ(computed, 7) << "the expression's value, cast to the field's type";
    EXPECT_TRUE(CheckNullFlag(3, t.record.data())) << "BLOBs take no default";
    EXPECT_TRUE(CheckNullFlag(4, t.record.data())) << "no default";
    // An empty string default counts as no value, so the field stays NULL.
    EXPECT_TRUE(CheckNullFlag(5, t.record.data())) << "an empty default leaves the field NULL";
}

// The fields that take a default or an autoincrement value are found once
// per state of the definitions: every change of them is seen at the next
// record, whichever fields had defaults before. Each step redefines the
// fields of the same manager; a manager of no table finds them each time.
TEST(FieldManagerDefaults, TheFieldsGivenValuesFollowEveryChangeOfTheDefinitions) {
    struct Field {
        const char* Name;
        TVOZAdvancedFieldType Type;
        std::optional<int32_t> Default;
    };
    struct Step {
        const char* What;
        std::vector<Field> Fields;
        std::vector<std::optional<int32_t>> Values;  // after both Apply operations; nullopt: NULL
    };
    // In step 2, A loses its default and C is gone, and A reads NULL; had the fields found in step
    // 1 been kept, A would be 1. In step 3 a field that was not an autoincrement before becomes
    // one and starts at 1.
    const Step steps[] = {
        {"a default, none, an autoincrement",
         {{"A", aftInteger, 1}, {"B", aftInteger, {}}, {"C", aftAutoIncInteger, {}}},
         {1, {}, 1}},
        {"the autoincrement gone, the default moved",
         {{"A", aftInteger, {}}, {"B", aftInteger, 2}},
         {{}, 2}},
        {"an autoincrement first, two defaults",
         {{"A", aftAutoIncInteger, {}}, {"B", aftInteger, 5}, {"C", aftInteger, 6}},
         {1, 5, 6}},
        {"no default left", {{"A", aftInteger, {}}}, {std::nullopt}},
        {"defaults again", {{"A", aftInteger, 9}, {"B", aftInteger, 8}}, {9, 8}},
    };
    // Runs once with the table's manager and once with a standalone one, so both keep up with
    // redefinitions.
    for (const bool ofATable : {true, false}) {
        ManagedTableFixture t;
        t.Build();
        TVOZBaseFieldManager alone;
        TVOZBaseFieldManager& fm = ofATable ? t.fm() : alone;
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(step.What) + (ofATable ? ", of a table" : ", of no table"));
            TVOZFieldDefs defs;
            for (const Field& f : step.Fields) {
                // Fields are added one at a time, so each default goes to the field just added,
                // the last in the list.
                voz_test::AddFields(defs, {{f.Name, f.Type}});
                if (f.Default) defs.GetDef(defs.GetCount() - 1)->DefaultValue().SetAsInteger(*f.Default);
            }
            // Redefines the fields of the same manager, replacing the previous step's definitions.
            fm.CreateFieldDefs(defs);
            std::vector<uint8_t> record(static_cast<size_t>(fm.FieldDefs().GetMemoryRecordBufferSize()), 0);
            // Every field starts NULL, so only the fields given a default or an autoincrement
            // value become non-NULL.
            for (int32_t i = 0; i < fm.FieldDefs().GetCount(); ++i) SetNullFlag(true, i, record.data());
            fm.ApplyDefaultValuesToRecordBuffer(nullptr, record.data());
            fm.ApplyAutoincsToRecordBuffer(nullptr, record.data());
            ASSERT_EQ(step.Values.size(), static_cast<size_t>(fm.FieldDefs().GetCount()));
            for (size_t i = 0; i < step.Values.size(); ++i) {
                SCOPED_TRACE(step.Fields[i].Name);
                int32_t value = 0;
                // GetFieldData returns whether the field holds a value, so each NULL expected in
                // the table is checked as a false result.
                EXPECT_EQ(GetFieldData(static_cast<int32_t>(i), fm.FieldDefs(), &value, record.data()),
                          step.Values[i].has_value());
                if (step.Values[i]) {
                    EXPECT_EQ(value, *step.Values[i]);
                }
            }
        }
    }
}

TEST(FieldManagerDefaults, ADefaultLongerThanTheFieldIsRefused) {
    ManagedTableFixture t;
    voz_test::AddFields(t.fields, {{"Code", aftString, 3}, {"Next", aftInteger}});
    // A three-character String field gets a seven-character default.
    t.fields.GetDef(0)->DefaultValue().SetAsAnsiString("toolong");
    t.Build();
    const std::vector<uint8_t> before = t.record;
    EXPECT_EQ(NativeErrorOf([&] { t.fm().ApplyDefaultValuesToRecordBuffer(nullptr, t.record.data()); }), 20056);
    // The record is compared byte for byte, so a partly written default, or one spilling into
    // Next, would fail.
    EXPECT_EQ(t.record, before) << "nothing written over the next field";
}

}  // namespace
