/*
 * Keeps style numbers stable by only ever appending to the sheet. Each find-or-add method checks
 * the styles from the front with SameLook and returns the first match. When none matches, it
 * appends the new style and names it after its new number.
 */
#include "platform/ui/richtext/RVStyle.h"

namespace ui {

bool TTextStyle::SameLook(const TTextStyle& o) const {
    // Font names match regardless of case ("Arial" and "ARIAL"); every other listed field must be
    // equal.
    return FontName.compare(o.FontName, Qt::CaseInsensitive) == 0 && Size == o.Size &&
           Bold == o.Bold && Italic == o.Italic && Underline == o.Underline &&
           Color == o.Color && BackColor == o.BackColor && Jump == o.Jump &&
           RightToLeft == o.RightToLeft;
}

// Both vectors start with one entry, so text style 0 and paragraph style 0 exist on every new
// sheet.
TRVStyle::TRVStyle() {
    TextStyles.emplace_back().StyleName = QStringLiteral("Normal text");
    ParaStyles.emplace_back().StyleName = QStringLiteral("Paragraph Style");
}

int TRVStyle::FindOrAddTextStyle(const TTextStyle& Style) {
    for (size_t i = 0; i < TextStyles.size(); ++i)
        if (TextStyles[i].SameLook(Style)) return static_cast<int>(i);
    return AddTextStyle(Style);
}

int TRVStyle::AddTextStyle(const TTextStyle& Style) {
    TextStyles.push_back(Style);
    // The name uses the new entry's number: on a sheet of three styles, the appended one becomes
    // "Style 3".
    if (TextStyles.back().StyleName.isEmpty())
        TextStyles.back().StyleName = QStringLiteral("Style %1").arg(TextStyles.size() - 1);
    return static_cast<int>(TextStyles.size() - 1);
}

int TRVStyle::FindOrAddParaStyle(const TParaStyle& Style) {
    for (size_t i = 0; i < ParaStyles.size(); ++i)
        if (ParaStyles[i].SameLook(Style)) return static_cast<int>(i);
    // Paragraph styles are named the same way, so the fourth paragraph style gets "Paragraph 3".
    ParaStyles.push_back(Style);
    if (ParaStyles.back().StyleName.isEmpty())
        ParaStyles.back().StyleName = QStringLiteral("Paragraph %1").arg(ParaStyles.size() - 1);
    return static_cast<int>(ParaStyles.size() - 1);
}

}  // namespace ui
