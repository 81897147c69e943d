/*
 * Checks the conversion between stored colour texts, TColor values and QColor. A table of stored
 * texts is read, written back and round-tripped. Separate tests check the byte order, the fixed
 * table of system colours and the error raised for texts that are neither a name nor a number.
 */
#include "platform/ui/base/Colors.h"

#include <gtest/gtest.h>

#include "platform/rtl/SysUtils.h"

namespace {

using ui::TColor;

// Stored texts, the colour they mean, and the text written back for it.
struct StoredColor {
    const char* Stored;
    TColor Value;
    const char* Written;
};

// Texts may be decimal, $ hex or 0x hex, or a name in any case with spaces around it. Writing
// gives the name when one exists, and otherwise $ with eight uppercase hex digits: "0x0000FF"
// reads as 0x000000FF and is written clRed. "-16777201" is 0xFF00000F read as a signed 32-bit
// number, and $FF000019 has no name, so it stays in hex.
const StoredColor kStored[] = {
    {"15263718", 0x00E8E7E6, "$00E8E7E6"},
    {"8481831", 0x00816C27, "$00816C27"},
    {"$00E8E7E6", 0x00E8E7E6, "$00E8E7E6"},
    {"$00e8e7e6", 0x00E8E7E6, "$00E8E7E6"},
    {"0x0000FF", 0x000000FF, "clRed"},
    {"clNavy", 0x00800000, "clNavy"},
    {"CLNAVY", 0x00800000, "clNavy"},
    {"clBlack", 0, "clBlack"},
    {"0", 0, "clBlack"},
    {"16777215", 0x00FFFFFF, "clWhite"},
    {"clBtnFace", static_cast<TColor>(0xFF00000F), "clBtnFace"},
    {"$FF00000F", static_cast<TColor>(0xFF00000F), "clBtnFace"},
    {"-16777201", static_cast<TColor>(0xFF00000F), "clBtnFace"},
    {"clGradientInactiveCaption", static_cast<TColor>(0xFF00001C), "clGradientInactiveCaption"},
    {"clHotLight", static_cast<TColor>(0xFF00001A), "clHotLight"},
    {"clNone", 0x1FFFFFFF, "clNone"},
    {" clTeal ", 0x00808000, "clTeal"},
    {"$FF000019", static_cast<TColor>(0xFF000019), "$FF000019"},
};

TEST(Colors, StoredTextsReadAndWriteBack) {
    for (const StoredColor& c : kStored) {
        SCOPED_TRACE(c.Stored);
        EXPECT_EQ(ui::StringToColor(QString::fromUtf8(c.Stored)), c.Value);
        EXPECT_EQ(ui::ColorToString(c.Value).toStdString(), c.Written);
        // Whatever is written must read back to the same value.
        EXPECT_EQ(ui::StringToColor(ui::ColorToString(c.Value)), c.Value);
    }
}

TEST(Colors, BytesAreBlueGreenRedFromTheTop) {
    // The rich-text view's background colour of the main window.
    const QColor painted = ui::ColorToQColor(15263718);
    EXPECT_EQ(painted.red(), 0xE6);
    EXPECT_EQ(painted.green(), 0xE7);
    EXPECT_EQ(painted.blue(), 0xE8);
    EXPECT_EQ(ui::QColorToColor(painted), 15263718);
    EXPECT_EQ(ui::ColorToQColor(ui::clRed), QColor(255, 0, 0));
    EXPECT_EQ(ui::ColorToQColor(ui::clNavy), QColor(0, 0, 128));
}

TEST(Colors, SystemColoursResolveThroughTheFixedTable) {
    EXPECT_EQ(ui::ColorToQColor(ui::clBtnFace), QColor(0xF0, 0xF0, 0xF0));
    EXPECT_EQ(ui::ColorToQColor(ui::clWindow), QColor(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(ui::ColorToQColor(ui::clWindowText), QColor(0, 0, 0));
    EXPECT_EQ(ui::ColorToQColor(ui::clGradientInactiveCaption), QColor(0xD7, 0xE4, 0xF2));
    // An index past the table falls back to the window colour, not to
    // whatever memory follows it.
    EXPECT_EQ(ui::ColorToQColor(ui::SystemColor(200)), QColor(0xFF, 0xFF, 0xFF));
    // clNone paints as fully transparent.
    EXPECT_EQ(ui::ColorToQColor(ui::clNone).alpha(), 0);
}

TEST(Colors, TextsThatAreNeitherNameNorNumberRaise) {
    // The cases are an empty text, unknown names, trailing letters, a bare $ or 0x, nine hex
    // digits, 2147483648 (one past the largest 32-bit signed value), and an inner space.
    for (const char* bad : {"", "clNavyBlue", "navy", "12ab", "$", "$1FFFFFFFF", "2147483648", "0x", "1 2"}) {
        SCOPED_TRACE(bad);
        try {
            ui::StringToColor(QString::fromUtf8(bad));
            ADD_FAILURE() << "accepted";
        } catch (const rtl::EConvertError& e) {
            // The message quotes the rejected text as it was given.
            EXPECT_EQ(std::string(e.what()), std::string("'") + bad + "' is not a valid integer value");
        }
    }
}

}  // namespace
