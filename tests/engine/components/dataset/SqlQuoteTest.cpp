#include <gtest/gtest.h>

#include "engine/components/dataset/VOZSqlQuote.h"

using voz::QuoteSqlString;

TEST(QuoteSqlString, DoublesApostrophesAndEnclosesTheText) {
    struct Case {
        std::u16string In, Out;
    };
    const Case cases[] = {
        {u"", u"''"},
        {u"abc", u"'abc'"},
        {u"O'Brien", u"'O''Brien'"},
        {u"''", u"''''''"},
        {u"x' OR '1'='1", u"'x'' OR ''1''=''1'"},
        {u"\u0639\u0644\u06CC", u"'\u0639\u0644\u06CC'"},             // Persian, left as it is
        {u"\u0645\u0627'\u0647", u"'\u0645\u0627''\u0647'"},          // Persian around an apostrophe
    };
    for (const Case& c : cases) EXPECT_EQ(QuoteSqlString(c.In), c.Out);
    EXPECT_EQ(QuoteSqlString(std::string("it's")), "'it''s'");
    // Windows-1256 bytes of Persian letters are never taken for an apostrophe.
    EXPECT_EQ(QuoteSqlString(std::string("\xE1\xED'\x98")), "'\xE1\xED''\x98'");
}
