// A message is UTF-8 from where it is made: the engine's 8-bit texts are
// read as the code page, UTF-16 texts converted, UTF-8 texts (file names,
// other messages) kept as they are.
#include <gtest/gtest.h>

#include <functional>

#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/MessageArg.h"

namespace rtl {
namespace {

// "کتاب یک" in Windows-1256: FARSI YEH is stored as ARABIC YEH (0xED), KEHEH as 0x98.
const std::string BookOneCp = "\x98\xCA\xC7\xC8 \xED\x98";
// The same text as the code page gives it back, in UTF-8 (U+064A for the yeh).
const std::string BookOneFromCp = "\u06A9\u062A\u0627\u0628 \u064A\u06A9";

TEST(MessageArg, EachKindOfTextReachesTheMessageAsUTF8) {
    const struct {
        const char* What;
        std::string Got, Expected;
    } cases[] = {
        {"code-page std::string", MessageFmt("Field '%s' must have a value", BookOneCp),
         "Field '" + BookOneFromCp + "' must have a value"},
        {"code-page char*", MessageFmt("[%s]", BookOneCp.c_str()), "[" + BookOneFromCp + "]"},
        {"code-page string_view and char", MessageFmt("[%s|%s]", std::string_view("\xED"), '\x98'),
         "[\u064A|\u06A9]"},
        {"UTF-16 keeps FARSI YEH", MessageFmt("Column '%s' not found", std::u16string(u"\u06A9\u062F \u0645\u0644\u06CC")),
         "Column '\u06A9\u062F \u0645\u0644\u06CC' not found"},
        {"UTF-8 file name kept", MessageFmt("Cannot open '%s': %s", UTF8Text{"/home/\u0639\u0644\u06CC/a.voz"}, "x"),
         "Cannot open '/home/\u0639\u0644\u06CC/a.voz': x"},
        {"bytes that are no UTF-8", MessageFmt("'%s'", UTF8Text{"a\xFF\xD8" "b"}), "'a\uFFFD\uFFFDb'"},
        {"ASCII and numbers unchanged", MessageFmt("'%s' %d %u %.2f", "12x", -5, 6u, 1.5), "'12x' -5 6 1.50"},
        {"concatenated", "'" + CodePageToUTF8(BookOneCp) + "'", "'" + BookOneFromCp + "'"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.Got, c.Expected) << c.What;
}

// The runtime's own conversions name the text they refuse in UTF-8.
TEST(MessageArg, ConversionErrorsQuoteTheTextInUTF8) {
    const struct {
        std::function<void()> Act;
        std::string Expected;
    } cases[] = {
        {[] { (void)StrToInt(BookOneCp); }, "'" + BookOneFromCp + "' is not a valid integer value"},
        {[] { (void)StrToFloat(BookOneCp); }, "'" + BookOneFromCp + "' is not a valid floating point value"},
        {[] { (void)StrToCurr(BookOneCp); }, "'" + BookOneFromCp + "' is not a valid floating point value"},
        {[] { (void)StrToDate(BookOneCp); }, "'" + BookOneFromCp + "' is not a valid date"},
    };
    for (const auto& c : cases) {
        try {
            c.Act();
            ADD_FAILURE() << c.Expected;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), c.Expected);
        }
    }
}

}  // namespace
}  // namespace rtl
