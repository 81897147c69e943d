#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/db/DB.h"
#include "platform/db/DBUtils.h"
#include "platform/rtl/Collation.h"
#include "tests/platform/db/DataSetTestSupport.h"

namespace db {
namespace {

TEST(Params, ParseSQLFindsNamesOutsideQuotes) {
    struct Case { const char* SQL; const char* Text; std::vector<std::string> Names; };
    const Case cases[] = {
        {"SELECT * FROM T WHERE D = :Day", "SELECT * FROM T WHERE D = ?", {"Day"}},
        {"WHERE a=:a AND b=:b_2 OR c=:a", "WHERE a=? AND b=? OR c=?", {"a", "b_2", "a"}},
        {"WHERE t = ':notparam' AND u = \":nor\"", "WHERE t = ':notparam' AND u = \":nor\"", {}},
        {"WHERE t = 'it''s :x'", "WHERE t = 'it''s :x'", {}},
        {"SELECT '\":\"' FROM T", "SELECT '\":\"' FROM T", {}},
        {"x = :\"Long Name\" + 1", "x = ? + 1", {"Long Name"}},
        {"CAST(a AS TIME)::x", "CAST(a AS TIME):x", {}},
        {"ends with colon:", "ends with colon:", {}},
        {"a = : b", "a = : b", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.SQL);
        TParams params;
        EXPECT_EQ(params.ParseSQL(c.SQL, true), c.Text);
        ASSERT_EQ(params.Count(), static_cast<int32_t>(c.Names.size()));
        for (size_t i = 0; i < c.Names.size(); ++i) EXPECT_EQ(params[static_cast<int32_t>(i)].Name(), c.Names[i]);
    }
    TParams keep;
    keep.CreateParam(ftInteger, "Old", ptInput);
    EXPECT_EQ(keep.ParseSQL("x = :New", false), "x = ?");
    EXPECT_EQ(keep.Count(), 1);  // without DoCreate the list stays
}

TEST(Params, ValuesTypesAndLookUp) {
    TParams params;
    TParam& day = params.CreateParam(ftUnknown, "Day", ptInput);
    EXPECT_TRUE(day.IsNull());
    EXPECT_FALSE(day.Bound());
    day.SetValue(Variant(int32_t{21}));
    EXPECT_EQ(day.DataType(), ftInteger);  // taken from the value while unknown
    EXPECT_TRUE(day.Bound());
    EXPECT_EQ(params.ParamByName("DAY").AsInteger(), 21);
    EXPECT_EQ(params.ParamByName("day").AsString(), "21");
    day.SetValue(Variant(std::string("7")));
    EXPECT_EQ(day.DataType(), ftInteger);  // a known type stays
    EXPECT_EQ(day.AsInteger(), 7);
    day.SetAsDate(rtl::EncodeDate(2019, 3, 21));
    EXPECT_EQ(day.DataType(), ftDate);
    EXPECT_EQ(day.AsDateTime(), 43545.0);
    day.Clear();
    EXPECT_TRUE(day.IsNull());
    EXPECT_EQ(day.DataType(), ftDate);

    EXPECT_EQ(params.FindParam("Month"), nullptr);
    try {
        params.ParamByName("Month");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Parameter 'Month' not found");
    }
    // A place outside the list is refused, never read.
    for (int32_t at : {-1, params.Count(), params.Count() + 7}) {
        SCOPED_TRACE(at);
        try {
            params.Items(at);
            FAIL();
        } catch (const EDatabaseError& e) {
            EXPECT_STREQ(e.what(), SFieldIndexError);
        }
    }
    EXPECT_EQ(&params.Items(0), &day);
}

// Names compare as the collation compares them ignoring case, the ASCII
// letters' shortcut included: every pair of bytes alone, and each pair
// behind a common ASCII prefix and before a differing tail.
TEST(Params, SameTextAgreesWithTheCollationForEveryPairOfBytes) {
    for (int x = 1; x < 256; ++x) {
        for (int y = 1; y < 256; ++y) {
            const std::string a(1, static_cast<char>(x)), b(1, static_cast<char>(y));
            const bool same = rtl::CompareCp1256(a, b, true) == 0;
            ASSERT_EQ(SameText(a, b), same) << x << " " << y;
            ASSERT_EQ(SameText("Id" + a, "iD" + b), same) << x << " " << y;
            ASSERT_FALSE(SameText(a + "x", b + "y")) << x << " " << y;
            ASSERT_FALSE(SameText(a, b + b));
        }
    }
}

// A name is looked up as a view of the caller's bytes: a part of a longer
// text finds the parameter of exactly that name, in any case, and a name
// that is a prefix or an extension of another finds nothing else.
TEST(Params, LookUpByViewMatchesWholeNamesOnly) {
    TParams params;
    params.CreateParam(ftInteger, "ID", ptInput).SetAsInteger(1);
    params.CreateParam(ftInteger, "IDX", ptInput).SetAsInteger(2);
    params.CreateParam(ftInteger, "A", ptInput).SetAsInteger(3);
    const std::string text = "idxa";
    struct Case { std::string_view Name; int32_t Value; };
    const Case cases[] = {
        {std::string_view(text).substr(0, 2), 1},  // "id", not followed by a zero
        {std::string_view(text).substr(0, 3), 2},  // "idx"
        {std::string_view(text).substr(3, 1), 3},  // "a"
        {"Id", 1}, {"iDx", 2},
        {std::string_view(text).substr(0, 1), 0},  // "i": a prefix of two names
        {"IDXA", 0}, {"", 0}, {"AX", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Name));
        const TParam* found = params.FindParam(c.Name);
        if (c.Value == 0) {
            EXPECT_EQ(found, nullptr);
            EXPECT_THROW(params.ParamByName(c.Name), EDatabaseError);
            continue;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->AsInteger(), c.Value);
        EXPECT_EQ(&params.ParamByName(c.Name), found);
    }
    try {
        params.ParamByName(std::string_view(text).substr(1, 2));
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Parameter 'dx' not found");  // the view's bytes, no more
    }
}

// A text change keeps the values of the parameters whose names stay.
TEST(Params, AssignValuesCopiesByName) {
    TParams oldList, newList;
    oldList.CreateParam(ftUnknown, "Day", ptInput).SetAsInteger(5);
    oldList.CreateParam(ftUnknown, "Gone", ptInput).SetAsString("x");
    newList.ParseSQL("WHERE d = :DAY AND m = :Month", true);
    newList.AssignValues(oldList);
    EXPECT_EQ(newList.ParamByName("Day").AsInteger(), 5);
    EXPECT_EQ(newList[0].Name(), "DAY");
    EXPECT_EQ(newList[0].DataType(), ftInteger);
    EXPECT_TRUE(newList.ParamByName("Month").IsNull());

    TParams copy;
    copy.Assign(newList);
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy[0].AsInteger(), 5);
    copy[0].SetAsInteger(6);
    EXPECT_EQ(newList[0].AsInteger(), 5);  // a copy, not shared
}

// A reader that noted the names stamp takes the names as they were while
// it stands: every way a name can change moves it, values and types do
// not, and no two lists share a stamp.
TEST(Params, NamesStampMovesWithEveryNameChangeOnly) {
    test::ArrayDataSet people(test::PeopleColumns());
    people.Open();
    test::FillPeople(people, 1);
    TParams params, other;
    EXPECT_NE(params.NamesStamp(), other.NamesStamp());
    TParam& day = params.CreateParam(ftUnknown, "Day", ptInput);
    params.CreateParam(ftUnknown, "Month", ptInput);
    TParams source;
    source.CreateParam(ftInteger, "Year", ptInput).SetAsInteger(1405);
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"value", [&] { day.SetAsInteger(5); }},
        {"type", [&] { day.SetDataType(ftLargeint); }},
        {"null", [&] { day.Clear(); }},
        {"rename", [&] { day.SetName("Night"); }},
        {"assign from another name", [&] { day.Assign(source[0]); }},
        {"delete", [&] { params.Delete(1); }},
        {"add", [&] { params.AddParam(); }},
        {"the added one named by a field", [&] { params[params.Count() - 1].AssignField(people.FieldByName("City")); }},
        {"list copied", [&] { params.Assign(source); }},
        {"parsed", [&] { params.ParseSQL("x = :Year", true); }},
        {"cleared", [&] { params.Clear(); }},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i].first);
        const uint64_t before = params.NamesStamp();
        steps[i].second();
        EXPECT_EQ(params.NamesStamp() != before, i >= 3);
        EXPECT_NE(params.NamesStamp(), other.NamesStamp());
    }
}

TEST(Variants, ConversionsAndSameValue) {
    EXPECT_TRUE(VarIsNull(Variant()));
    EXPECT_TRUE(VarIsNull(Variant::Null()));
    EXPECT_FALSE(VarIsNull(Variant(int32_t{0})));
    EXPECT_EQ(VarAsInt64(Variant(std::string(" 42 "))), 42);
    EXPECT_EQ(VarAsInt64(Variant(2.5)), 2);  // halves to even
    EXPECT_EQ(VarAsDouble(Variant(std::u16string(u"1.25"))), 1.25);
    EXPECT_TRUE(VarAsBoolean(Variant(std::string("true"))));
    EXPECT_FALSE(VarAsBoolean(Variant(std::string("0"))));
    EXPECT_EQ(VarToStr(Variant(true)), "True");
    EXPECT_EQ(VarToStr(Variant::Date(43545.5)), "2019-03-21 12:00:00");
    EXPECT_EQ(VarToStr(Variant(std::u16string(u"\u0633\u0644\u0627\u0645"))), "\xD3\xE1\xC7\xE3");
    EXPECT_EQ(VarAsDateTime(Variant(std::string("2019-03-21"))), 43545.0);
    EXPECT_THROW(VarAsInt64(Variant(std::string("abc"))), EVariantError);
    EXPECT_THROW(VarAsBoolean(Variant(std::string("maybe"))), EVariantError);
    EXPECT_THROW(VarAsInt64(Variant(uint64_t{1} << 63)), EVariantError);

    EXPECT_TRUE(VarSameValue(Variant(int16_t{5}), Variant(uint64_t{5})));
    EXPECT_FALSE(VarSameValue(Variant(int64_t{-1}), Variant(uint64_t{UINT64_MAX})));
    EXPECT_TRUE(VarSameValue(Variant(int32_t{5}), Variant(5.0)));
    EXPECT_TRUE(VarSameValue(Variant(std::string("Ali")), Variant(std::u16string(u"ALI")), true));
    EXPECT_FALSE(VarSameValue(Variant(std::string("Ali")), Variant(std::u16string(u"ALI"))));
    EXPECT_TRUE(VarSameValue(Variant::Null(), Variant()));
    EXPECT_FALSE(VarSameValue(Variant::Null(), Variant(int32_t{0})));
    EXPECT_FALSE(VarSameValue(Variant(std::string("x")), Variant(int32_t{0})));

    const Variant a = VarArrayOf({Variant(int32_t{1}), Variant(std::string("b"))});
    const Variant b = VarArrayOf({Variant(int64_t{1}), Variant(std::string("B"))});
    EXPECT_TRUE(VarIsArray(a));
    EXPECT_TRUE(VarSameValue(a, b, true));
    EXPECT_FALSE(VarSameValue(a, b, false));
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a == VarArrayOf({Variant(int32_t{1}), Variant(std::string("b"))}));  // by content
}

}  // namespace
}  // namespace db
