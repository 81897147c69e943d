// A field's refusals name the field and the refused text in UTF-8, the
// form every message has, when both are Persian code-page text.
#include <gtest/gtest.h>

#include <functional>

#include "tests/support/ArrayDataSet.h"

namespace db::test {
namespace {

// Field names and values in Windows-1256; FARSI YEH is stored as ARABIC YEH.
const std::string Count = "\xCA\xDA\xCF\xC7\xCF \x98\xCA\xC7\xC8";  // تعداد کتاب
const std::string Price = "\xE3\xC8\xE1\xDB";                     // مبلغ
const std::string Title = "\xDA\xE4\xE6\xC7\xE4 \x98\xC7\xD1\xED";  // عنوان کاری (yeh best-fit)
const std::string Day = "\xD1\xE6\xD2";                            // روز
const std::string OneCp = "\xED\x98";                              // یک, as stored

class PersianFieldMessages : public ::testing::Test {
protected:
    PersianFieldMessages() { ds.Open(); }
    TField& F(const std::string& Name) { return ds.FieldByName(Name); }
    ArrayDataSet ds{{{Count, ftInteger}, {Price, ftFloat}, {Day, ftDate}, {Title, ftString, 20, true}}};
};

TEST_F(PersianFieldMessages, RefusalsNameFieldAndValueInUTF8) {
    const std::string count = "\u062A\u0639\u062F\u0627\u062F \u06A9\u062A\u0627\u0628";
    const std::string one = "\u064A\u06A9";
    const struct {
        std::function<void()> Act;
        std::string Expected;
    } cases[] = {
        {[&] { F(Count).SetAsString(OneCp); }, "'" + one + "' is not a valid integer value for field '" + count + "'"},
        {[&] { F(Price).SetAsString(OneCp); },
         "'" + one + "' is not a valid floating point value for field '\u0645\u0628\u0644\u063A'"},
        {[&] { F(Day).SetAsString(OneCp); },
         "'" + one + "' is not a valid date and time value for field '\u0631\u0648\u0632'"},
        {[&] { (void)F(Count).AsDateTime(); }, "Cannot access field '" + count + "' as type DateTime"},
        {[&] { ds.Post(); }, "Field '\u0639\u0646\u0648\u0627\u0646 \u06A9\u0627\u0631\u064A' must have a value"},
    };
    ds.Append();
    for (const auto& c : cases) {
        try {
            c.Act();
            ADD_FAILURE() << c.Expected;
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), c.Expected);
        }
    }
    ds.Cancel();
}

}  // namespace
}  // namespace db::test
