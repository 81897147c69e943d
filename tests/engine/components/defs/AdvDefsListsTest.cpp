// The advanced definition lists: look-ups by name, deletion, copying, and
// which indexes a copy without temporary indexes keeps.

#include <gtest/gtest.h>

#include <string>

#include "engine/components/defs/VOZAdvDefs.h"
#include "tests/support/EngineErrors.h"

using namespace voz;

using voz_test::NativeErrorOf;

TEST(AdvFieldDefs, NewDefinitionHasTheDocumentedInitialValues) {
    TVOZAdvFieldDefs defs;
    // AddFieldDef returns the new definition, which is checked here before anything is set on it.
    const TVOZAdvFieldDef& d = defs.AddFieldDef();
    EXPECT_EQ(d.ObjectID(), -1);
    EXPECT_EQ(d.DataType(), aftUnknown);
    EXPECT_FALSE(d.Required());
    EXPECT_EQ(d.Size(), 0);
    EXPECT_TRUE(d.DefaultValue().IsNull());
    EXPECT_TRUE(d.MinValue().IsNull());
    EXPECT_TRUE(d.MaxValue().IsNull());
    EXPECT_EQ(d.AutoincIncrement(), 1);
    EXPECT_EQ(d.AutoincInitialValue(), 0);
    EXPECT_EQ(d.AutoincMinValue(), 0);
    // The counter's upper bound defaults to the largest signed 64-bit value.
    EXPECT_EQ(d.AutoincMaxValue(), INT64_MAX);
    EXPECT_FALSE(d.AutoincCycled());
    EXPECT_EQ(d.BLOBCompressionAlgorithm(), caNone);
    EXPECT_EQ(d.BLOBBlockSize(), 102400);
}

TEST(AdvFieldDefs, AssignCopiesValuesSoTheSourceCanChangeOrGo) {
    auto copy = std::make_unique<TVOZAdvFieldDefs>();
    {
        TVOZAdvFieldDefs source;
        // The arguments after the name are the type, size, required flag, compression algorithm
        // and compression mode.
        TVOZAdvFieldDef& d = source.Add("PRICE", aftInteger, 0, true, caZLIB, 6);
        d.SetObjectID(17);
        d.DefaultValue().SetDataAsSignedInt32(5);
        d.MinValue().SetDataAsSignedInt32(1);
        d.MaxValue().SetDataAsSignedInt32(9);
        d.SetAutoincCycled(true);
        source.Add("NOTE", aftString, 30);
        // Assign runs before the default is changed to 6 and before source leaves scope, so the
        // checks below show that the copy owns its own values.
        copy->Assign(source);
        d.DefaultValue().SetDataAsSignedInt32(6);
    }
    ASSERT_EQ(copy->Count(), 2);
    const TVOZAdvFieldDef& d = (*copy)[0];
    EXPECT_EQ(d.Name(), "PRICE");
    EXPECT_EQ(d.ObjectID(), 17);
    EXPECT_TRUE(d.Required());
    EXPECT_EQ(d.BLOBCompressionAlgorithm(), caZLIB);
    EXPECT_EQ(d.BLOBCompressionMode(), 6);
    // The value is still 5, because the later write to the source's default did not reach the
    // copy.
    EXPECT_EQ(d.DefaultValue().AsInteger(), 5);
    EXPECT_EQ(d.MinValue().AsInteger(), 1);
    EXPECT_EQ(d.MaxValue().AsInteger(), 9);
    EXPECT_TRUE(d.AutoincCycled());
    EXPECT_EQ((*copy)[1].Size(), 30);
}

TEST(AdvFieldDefs, FindFoldsAsciiOnlyWhileDeleteFoldsCodePageLetters) {
    // 0x8C and 0x9C are the capital and small ligature OE of the code page.
    const std::string upper = "\x8C" "X", lower = "\x9C" "x";
    TVOZAdvFieldDefs defs;
    defs.Add(upper, aftInteger);
    defs.Add("Name", aftString, 10);
    // ASCII letters fold, so "NAME" finds "Name".
    EXPECT_EQ(defs.Find("NAME"), &defs[1]);
    // Find does not fold the code-page ligature, so the small form misses the capital one. In
    // "\x8C" "x" only the ASCII x has to fold to X, so that name is found.
    EXPECT_EQ(defs.Find(lower), nullptr);
    EXPECT_EQ(defs.Find("\x8C" "x"), &defs[0]);
    // Delete does fold the ligature, so the small form removes the definition stored under the
    // capital one.
    defs.DeleteFieldDef(lower);
    ASSERT_EQ(defs.Count(), 1);
    EXPECT_EQ(defs[0].Name(), "Name");
    // A name that is not in the list raises native error 30349 and leaves the list as it was.
    EXPECT_EQ(NativeErrorOf([&] { defs.DeleteFieldDef("Gone"); }), 30349);
    EXPECT_EQ(defs.Count(), 1);
}

TEST(AdvFieldDefs, ItemsOutsideTheListAreRefusedAndAWriteReplacesTheItem) {
    TVOZAdvFieldDefs defs;
    defs.Add("A", aftInteger);
    // Both one past the end and minus one are refused with a range error.
    EXPECT_THROW(defs.Items(1), rtl::ERangeError);
    EXPECT_THROW(defs.Items(-1), rtl::ERangeError);
    auto replacement = std::make_unique<TVOZAdvFieldDef>();
    replacement->SetName("B");
    // SetItems takes ownership of the new definition and puts it in slot 0 in place of "A".
    defs.SetItems(0, std::move(replacement));
    EXPECT_EQ(defs[0].Name(), "B");
}

TEST(AdvIndexDefs, FindAndDeleteIgnoreCaseAndAMissingIndexIsReported) {
    TVOZAdvIndexDefs defs;
    defs.Add("ByName", "NAME");
    defs.Add("ByCity", "CITY");
    EXPECT_EQ(defs.Find("BYCITY"), &defs[1]);
    EXPECT_EQ(defs.Find("ByNothing"), nullptr);
    // Deletion by name also ignores case.
    defs.DeleteIndexDef("byname");
    ASSERT_EQ(defs.Count(), 1);
    EXPECT_EQ(defs[0].Name(), "ByCity");
    // The second delete finds nothing and reports native error 20190.
    EXPECT_EQ(NativeErrorOf([&] { defs.DeleteIndexDef("byname"); }), 20190);
}

// A rebuild copies the indexes without the temporary ones; the flag alone
// decides, so a permanent index whose name happens to hold the word stays.
TEST(AdvIndexDefs, AssignWithoutTemporaryIndexesGoesByTheFlagOnly) {
    TVOZAdvIndexDefs source;
    // The arguments after the name and fields are the options, the temporary flag, the descending
    // fields, the case-insensitive fields and the maximum indexed sizes.
    source.Add("PK_TEMPORARY_ORDERS", "ID", db::ixPrimary | db::ixUnique, false, "", "", "8");
    // This index is temporary by its flag. So is StatementIndex, whose name lacks the word.
    source.Add("TEMPORARY_INDEX_{0F3A}", "NAME", 0, true);
    source.Add("ByTemporaryCity", "CITY", 0, false, "CITY", "CITY");
    source.Add("StatementIndex", "CITY;NAME", 0, true);

    struct Case {
        bool Skip;
        std::vector<std::string> Kept;
    };
    for (const Case& c : {Case{false, {"PK_TEMPORARY_ORDERS", "TEMPORARY_INDEX_{0F3A}", "ByTemporaryCity",
                                       "StatementIndex"}},
                          Case{true, {"PK_TEMPORARY_ORDERS", "ByTemporaryCity"}}}) {
        TVOZAdvIndexDefs copy;
        // The stale entry never appears in the results, which shows that Assign empties the target
        // before copying.
        copy.Add("Stale", "X");
        // With Skip false, all four indexes come across in order. With Skip true, only the two
        // whose flag is false remain, and PK_TEMPORARY_ORDERS is one of them despite its name.
        copy.Assign(source, c.Skip);
        std::vector<std::string> kept;
        for (int32_t i = 0; i < copy.Count(); ++i) kept.push_back(copy[i].Name());
        EXPECT_EQ(kept, c.Kept) << "skip " << c.Skip;
    }
    TVOZAdvIndexDefs copy;
    copy.Assign(source, true);
    // The kept indexes bring their options, sizes and per-field lists along, not only their names.
    const TVOZAdvIndexDef& pk = copy[0];
    EXPECT_EQ(pk.Fields(), "ID");
    EXPECT_EQ(pk.Options(), db::ixPrimary | db::ixUnique);
    EXPECT_EQ(pk.MaxIndexedSizes(), "8");
    // copy[1] is ByTemporaryCity, the second index left after the skip.
    EXPECT_EQ(copy[1].DescFields(), "CITY");
    EXPECT_EQ(copy[1].CaseInsFields(), "CITY");
}

TEST(AdvIndexDefs, UpdateAsksTheOwningDataSetWhenThereIsOne) {
    TVOZAdvIndexDefs orphan;
    // With no updater set, Update does nothing and does not throw.
    orphan.Update();  // nothing to ask
    int32_t asked = 0;
    TVOZAdvIndexDefs owned;
    owned.SetUpdater([&] { ++asked; });
    // The updater runs exactly once for each Update.
    owned.Update();
    EXPECT_EQ(asked, 1);
}
