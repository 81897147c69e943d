// The comparisons a data set uses to tell whether the definitions it kept
// from its last open still hold: a copy is the same as its source, and a
// change of any one property, of the order or of the count is seen.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/components/defs/VOZSameDefs.h"

using namespace voz;

namespace {

// Builds an integer ID with object id 3 and a string S of size 12 with default "x". Recalculating
// offsets last gives the disk and memory sizes and offsets the values that a copy must match.
void FillEngineDefs(TVOZFieldDefs& Defs) {
    TVOZFieldDef& a = *Defs.AddCreated();
    a.SetName("ID");
    a.SetObjectID(3);
    a.SetFieldDefDataType(aftInteger, 0);
    TVOZFieldDef& b = *Defs.AddCreated();
    b.SetName("S");
    b.SetObjectID(4);
    b.SetFieldDefDataType(aftString, 12);
    b.DefaultValue().SetDataAsAnsiString("x");
    Defs.RecalcFieldOffsets();
}

TEST(SameDefs, AnEngineCopyIsItsSourceUntilAnyPropertyMoves) {
    using TChange = std::function<void(TVOZFieldDef&)>;
    // Each entry alters exactly one property of the second definition. "base type alone" changes
    // the base type while the data type stays. "default type" keeps the text "x" but stores it as
    // a wide varchar, so the comparison looks at the value's type, not only its text.
    const std::vector<std::pair<const char*, TChange>> changes = {
        {"name", [](TVOZFieldDef& d) { d.SetName("T"); }},
        {"object id", [](TVOZFieldDef& d) { d.SetObjectID(9); }},
        {"schema name", [](TVOZFieldDef& d) { d.SetSchemaName(u"s"); }},
        {"schema id", [](TVOZFieldDef& d) { d.SetSchemaID(7); }},
        {"size", [](TVOZFieldDef& d) { d.SetFieldDefDataType(aftString, 13); }},
        {"type", [](TVOZFieldDef& d) { d.SetFieldDefDataType(aftWideString, 12); }},
        {"base type alone", [](TVOZFieldDef& d) { d.SetBaseFieldType(bftChar); }},
        {"disk size", [](TVOZFieldDef& d) { d.SetDiskDataSize(1); }},
        {"memory size", [](TVOZFieldDef& d) { d.SetMemoryDataSize(1); }},
        {"disk offset", [](TVOZFieldDef& d) { d.SetDiskOffset(1); }},
        {"memory offset", [](TVOZFieldDef& d) { d.SetMemoryOffset(1); }},
        {"default value", [](TVOZFieldDef& d) { d.DefaultValue().SetDataAsAnsiString("y"); }},
        {"default type",
         [](TVOZFieldDef& d) {
             d.DefaultValue().Clear(bftWideVarchar);
             d.DefaultValue().SetDataAsWideString(u"x");
         }},
        {"no default", [](TVOZFieldDef& d) { d.DefaultValue().SetNull(); }},
        {"compression", [](TVOZFieldDef& d) { d.SetBLOBCompressionAlgorithm(acaZLIB); }},
        {"compression mode", [](TVOZFieldDef& d) { d.SetBLOBCompressionMode(5); }},
        {"block size", [](TVOZFieldDef& d) { d.SetBLOBBlockSize(100); }},
        {"increment", [](TVOZFieldDef& d) { d.SetAutoincIncrement(2); }},
        {"initial value", [](TVOZFieldDef& d) { d.SetAutoincInitialValue(2); }},
        {"minimum", [](TVOZFieldDef& d) { d.SetAutoincMinValue(2); }},
        {"maximum", [](TVOZFieldDef& d) { d.SetAutoincMaxValue(2); }},
        {"cycled", [](TVOZFieldDef& d) { d.SetAutoincCycled(true); }},
        // A copy never takes the source's field numbers.
        {"field number of the copy", [](TVOZFieldDef& d) { d.SetFieldNoReference(1); }},
    };
    TVOZFieldDefs source;
    FillEngineDefs(source);
    // Only the source carries a field-number reference, yet the copy still compares equal below.
    // The arguments go copy first, source second, and the comparison is not symmetric in this
    // respect.
    source.GetDef(1)->SetFieldNoReference(1);
    TVOZFieldDefs copy;
    copy.Assign(source);
    EXPECT_TRUE(SameFieldDefsCopy(copy, source));
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        // Each change starts from a fresh copy. The ASSERT confirms that copy matches the source
        // first, so a failure points at that one change.
        TVOZFieldDefs changed;
        changed.Assign(source);
        ASSERT_TRUE(SameFieldDefsCopy(changed, source));
        change(*changed.GetDef(1));
        EXPECT_FALSE(SameFieldDefsCopy(changed, source));
    }
    TVOZFieldDefs shorter;
    shorter.Assign(source);
    // Dropping the second definition leaves a shorter list, which counts as different.
    shorter.Delete(1);
    EXPECT_FALSE(SameFieldDefsCopy(shorter, source));
    TVOZFieldDefs swapped;
    swapped.Assign(source);
    // Moving the first definition behind the second keeps the same definitions in another order,
    // and order counts.
    swapped.Move(0, 1);
    EXPECT_FALSE(SameFieldDefsCopy(swapped, source));
}

TEST(SameDefs, AdvancedListsDifferInAnyPropertyOrderOrCount) {
    using TChange = std::function<void(TVOZAdvFieldDef&)>;
    const std::vector<std::pair<const char*, TChange>> changes = {
        {"name", [](TVOZAdvFieldDef& d) { d.SetName("T"); }},
        {"object id", [](TVOZAdvFieldDef& d) { d.SetObjectID(9); }},
        {"type", [](TVOZAdvFieldDef& d) { d.SetDataType(aftWideString); }},
        {"required", [](TVOZAdvFieldDef& d) { d.SetRequired(true); }},
        {"size", [](TVOZAdvFieldDef& d) { d.SetSize(13); }},
        {"default", [](TVOZAdvFieldDef& d) { d.DefaultValue().SetDataAsAnsiString("y"); }},
        {"minimum value", [](TVOZAdvFieldDef& d) { d.MinValue().SetDataAsAnsiString("a"); }},
        {"maximum value", [](TVOZAdvFieldDef& d) { d.MaxValue().SetDataAsAnsiString("z"); }},
        {"increment", [](TVOZAdvFieldDef& d) { d.SetAutoincIncrement(2); }},
        {"initial value", [](TVOZAdvFieldDef& d) { d.SetAutoincInitialValue(2); }},
        {"minimum", [](TVOZAdvFieldDef& d) { d.SetAutoincMinValue(2); }},
        {"maximum", [](TVOZAdvFieldDef& d) { d.SetAutoincMaxValue(2); }},
        {"cycled", [](TVOZAdvFieldDef& d) { d.SetAutoincCycled(true); }},
        {"compression", [](TVOZAdvFieldDef& d) { d.SetBLOBCompressionAlgorithm(caZLIB); }},
        {"compression mode", [](TVOZAdvFieldDef& d) { d.SetBLOBCompressionMode(5); }},
        {"block size", [](TVOZAdvFieldDef& d) { d.SetBLOBBlockSize(100); }},
    };
    TVOZAdvFieldDefs source;
    source.Add("ID", aftInteger);
    // Add returns the definition it added, so the default is set on S in the same statement.
    source.Add("S", aftString, 12).DefaultValue().SetDataAsAnsiString("x");
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        TVOZAdvFieldDefs changed;
        changed.Assign(source);
        ASSERT_TRUE(SameAdvFieldDefs(changed, source));
        change(changed[1]);
        EXPECT_FALSE(SameAdvFieldDefs(changed, source));
        // Both argument orders must report the difference, so no change is missed depending on
        // which side holds it.
        EXPECT_FALSE(SameAdvFieldDefs(source, changed));
    }
    TVOZAdvFieldDefs longer;
    longer.Assign(source);
    // An extra definition at the end differs even though the first two match.
    longer.Add("X", aftInteger);
    EXPECT_FALSE(SameAdvFieldDefs(longer, source));
}

TEST(SameDefs, FrameworkListsDifferInAnyPropertyOrderOrCount) {
    using TChange = std::function<void(db::TFieldDef&)>;
    const std::vector<std::pair<const char*, TChange>> changes = {
        {"name", [](db::TFieldDef& d) { d.SetName("T"); }},
        {"type", [](db::TFieldDef& d) { d.SetDataType(db::ftWideString); }},
        {"size", [](db::TFieldDef& d) { d.SetSize(13); }},
        {"precision", [](db::TFieldDef& d) { d.SetPrecision(4); }},
        {"required", [](db::TFieldDef& d) { d.SetRequired(true); }},
        {"read-only", [](db::TFieldDef& d) { d.SetAttributes(db::faReadonly); }},
        {"internal calculation", [](db::TFieldDef& d) { d.SetInternalCalcField(true); }},
    };
    db::TFieldDefs source;
    // The fourth argument marks ID required. All the changes below touch S, the second definition.
    source.Add("ID", db::ftInteger, 0, true);
    source.Add("S", db::ftString, 12);
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        db::TFieldDefs changed;
        changed.Assign(source);
        ASSERT_TRUE(SameFrameworkFieldDefs(changed, source));
        change(changed[1]);
        EXPECT_FALSE(SameFrameworkFieldDefs(changed, source));
    }
    db::TFieldDefs shorter;
    shorter.Assign(source);
    shorter.Delete(0);
    EXPECT_FALSE(SameFrameworkFieldDefs(shorter, source));
}

TEST(SameDefs, ConstraintsDifferInWhatTheFieldConversionsRead) {
    // Builds three constraints in a fixed order: a primary key, a not-null on the given column
    // object id, and a check on column 4 with a lower bound of Low. Each variant differs from the
    // source in one argument.
    const auto make = [](TVOZConstraintDefs& Defs, int32_t NotNullColumn, const char* Low) {
        Defs.AddPK();
        Defs.AddNotNull()->SetColumnObjectID(NotNullColumn);
        TVOZConstraintDefCheck& check = *Defs.AddCheck();
        check.SetColumnObjectID(4);
        check.MinValue().SetDataAsAnsiString(Low);
    };
    TVOZConstraintDefs source, same, otherColumn, otherBound, fewer;
    make(source, 3, "a");
    make(same, 3, "a");
    make(otherColumn, 4, "a");
    make(otherBound, 3, "b");
    // Without the check, the list differs in count, although its first two constraints match the
    // source's.
    fewer.AddPK();
    fewer.AddNotNull()->SetColumnObjectID(3);
    EXPECT_TRUE(SameConstraintsForFields(same, source));
    EXPECT_FALSE(SameConstraintsForFields(otherColumn, source));
    EXPECT_FALSE(SameConstraintsForFields(otherBound, source));
    EXPECT_FALSE(SameConstraintsForFields(fewer, source));
    // This list has the same count and the same column ids in the same places as the source. The
    // first constraint is a unique one instead of a primary key, and the check has no lower bound.
    TVOZConstraintDefs unique;
    unique.AddUnique();
    unique.AddNotNull()->SetColumnObjectID(3);
    unique.AddCheck()->SetColumnObjectID(4);
    unique.GetDef(2)->SetName("c");
    EXPECT_FALSE(SameConstraintsForFields(unique, source)) << "another kind in the same place";
}

}  // namespace
