/*
 * Builds the style sheet of the rich-text view. The ten text styles and three paragraph styles are
 * listed in the order of TTextStyleNo and TParaStyleNo, since the pages refer to them by position.
 * Each call makes a new sheet, which callers hold through the shared_ptr.
 */
#include "app/content/RichStyles.h"

#include "platform/ui/base/Colors.h"

namespace app {

namespace {

// Names and fonts are taken as Latin-1, so they must stay ASCII; the colour is converted from the
// platform's colour value.
ui::TTextStyle Style(const char* Name, const char* Font, int Size, bool Bold, ui::TColor Color, bool Jump,
                     bool RightToLeft) {
    ui::TTextStyle style;
    style.StyleName = QString::fromLatin1(Name);
    style.FontName = QString::fromLatin1(Font);
    style.Size = Size;
    style.Bold = Bold;
    style.Color = ui::ColorToQColor(Color);
    style.Jump = Jump;
    style.RightToLeft = RightToLeft;
    return style;
}

}  // namespace

std::shared_ptr<ui::TRVStyle> MainStyleSheet() {
    auto sheet = std::make_shared<ui::TRVStyle>();
    // Reordering this list changes what every ts constant points to. Only Jump 1 and Jump 2 are
    // links, and only Normal, Heading, Normal2 and Normal3 are marked right-to-left.
    sheet->TextStyles = {
        Style("Normal text", "IRLotus", 13, true, ui::clBlack, false, true),
        Style("Heading", "IRNazanin", 14, true, ui::clBlue, false, true),
        Style("Normal2", "IRLotus", 13, true, ui::clGreen, false, true),
        Style("Quran", "IRBadr", 16, true, ui::clBlack, false, false),
        Style("Jump 1", "IRLotus", 13, true, ui::clGreen, true, false),
        Style("Jump 2", "IRLotus", 13, true, ui::clBlack, true, false),
        Style("Desc", "IRLotus", 13, false, ui::clBlack, false, false),
        Style("Hadis", "IRBadr", 14, true, ui::clNavy, false, false),
        Style("HadisTrans", "Tahoma", 9, false, ui::clNavy, false, false),
        Style("Normal3", "IRLotus", 13, true, ui::clRed, false, true),
    };
    // Position 0 is psRight, 1 is psCentered and 2 is psLeftStyle.
    sheet->ParaStyles = {
        {QStringLiteral("Paragraph Style"), ui::TParaAlignment::Right, true},
        {QStringLiteral("Centered"), ui::TParaAlignment::Center, true},
        {QStringLiteral("Left Style"), ui::TParaAlignment::Left, true},
    };
    return sheet;
}

}  // namespace app
