// Scrambling the accounts' passwords (through the engine's table too) and
// the accounts' search.
#include <gtest/gtest.h>

#include "app/accounts/AccountRules.h"
#include "tests/app/support/EngineTables.h"

namespace {

// Scrambling adds position plus one to each UTF-16 unit: a+1, b+2 and c+3 turn "abc" into "bdf",
// and unscrambling subtracts the same amounts. Sums wrap at 65536, so U+FFFF plus 1 becomes 0, and
// the round trip still holds for units near the top of the range.
TEST(AccountRulesTest, ScramblesAndUnscramblesPersianAndLatinTexts) {
    EXPECT_EQ(app::DeCodePass(u"abc", true), u"bdf");
    EXPECT_EQ(app::DeCodePass(u"bdf", false), u"abc");
    EXPECT_EQ(app::DeCodePass(u"", true), u"");
    for (const std::u16string& p : {std::u16string(u"رمز عبور ۱۲۳"), std::u16string(u"P@ss'wörd"),
                                    std::u16string(u"\uFFFF\uFFFE")}) {
        EXPECT_EQ(app::DeCodePass(app::DeCodePass(p, true), false), p);
    }
    EXPECT_EQ(app::DeCodePass(u"\uFFFF", true), std::u16string(1, u'\0'));  // modulo 65536
}

// Scrambled passwords may hold any code unit. They are stored in a wide string field and read back
// through the table before unscrambling, to check that the table keeps every unit.
TEST(AccountRulesTest, ScrambledTextsKeepEveryCodeUnitInTheTableAndAreFoundByTitle) {
    apptest::TEngineTables tables;
    tables.Create("tbAccount", {{"ATitle", db::ftWideString, 50}, {"Password", db::ftWideString, 50}});
    voz::TVOZTable& t = tables.Open("tbAccount");
    const std::u16string plain = u"گذرواژه‌ی من";
    for (const char16_t* title : {u"ایمیل کاری", u"بانك ملي", u"O'Reilly 100%"}) {
        t.Append();
        t.FieldByName("ATitle").SetAsWideString(title);
        t.FieldByName("Password").SetAsWideString(app::DeCodePass(plain, true));
        t.Post();
    }
    t.First();
    EXPECT_EQ(app::DeCodePass(t.FieldByName("Password").AsWideString(), false), plain);

    // The search is a Like filter on ATitle with the text between % signs and its single quotes
    // doubled. This keeps the last, quote-laden input inside the string literal, so it matches no
    // title.
    EXPECT_EQ(app::AccountFilterText("O'R"), "ATitle Like '%O''R%'");
    auto found = [&](const QString& s) {
        app::ApplyAccountSearch(t, s);
        return t.RecordCount();
    };
    EXPECT_EQ(found(""), 3);
    EXPECT_EQ(found(QString::fromUtf16(u"بانک")), 1);  // Persian kaf typed, Arabic stored
    // The same holds for this word, typed with Persian letters and stored with Arabic ones.
    EXPECT_EQ(found(QString::fromUtf16(u"ملی")), 1);
    EXPECT_EQ(found("100%"), 1);
    EXPECT_EQ(found("' or 'a'='a"), 0);
}

}  // namespace
