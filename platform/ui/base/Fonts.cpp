/*
 * Keeps one fixed table of layout font names with their free substitutes and serves it three ways:
 * as a span, as a case-insensitive lookup of one name, and as substitutions registered with Qt for
 * every QFont.
 */
#include "platform/ui/base/Fonts.h"

#include <QFont>

namespace ui {

namespace {

// Each name appears once, so lookup order does not matter; the bare and the prefixed spelling of a
// family both map to the same substitute.
constexpr TFontSubstitution kTable[] = {
    // Persian text faces: Naskh-style body fonts and a sans.
    {"IRNazanin", "Nazli", "fonts-farsiweb"},
    {"B Nazanin", "Nazli", "fonts-farsiweb"},
    {"IRLotus", "Noto Naskh Arabic", "fonts-noto-core"},
    {"B Lotus", "Noto Naskh Arabic", "fonts-noto-core"},
    {"IRBadr", "Noto Naskh Arabic", "fonts-noto-core"},
    {"B Badr", "Noto Naskh Arabic", "fonts-noto-core"},
    {"B Yekan", "Noto Sans Arabic", "fonts-noto-core"},
    {"IRTitr", "Titr", "fonts-farsiweb"},
    {"B Titr", "Titr", "fonts-farsiweb"},
    {"IRHoma", "Homa", "fonts-farsiweb"},
    {"B Homa", "Homa", "fonts-farsiweb"},
    // The desktop's interface faces.
    {"Tahoma", "DejaVu Sans", "fonts-dejavu-core"},
    {"MS Sans Serif", "DejaVu Sans", "fonts-dejavu-core"},
    {"Microsoft Sans Serif", "DejaVu Sans", "fonts-dejavu-core"},
    {"Segoe UI", "DejaVu Sans", "fonts-dejavu-core"},
    {"Arial", "DejaVu Sans", "fonts-dejavu-core"},
    {"Times New Roman", "DejaVu Serif", "fonts-dejavu-core"},
    {"Courier New", "DejaVu Sans Mono", "fonts-dejavu-core"},
};

}  // namespace

std::span<const TFontSubstitution> FontSubstitutions() { return kTable; }

QString SubstituteFontName(const QString& named) {
    // Trimmed for matching only: " Arial " gives "DejaVu Sans", but an unmatched " Foo " comes
    // back as " Foo ", untrimmed.
    const QString trimmed = named.trimmed();
    for (const TFontSubstitution& s : kTable)
        if (trimmed.compare(QLatin1String(s.Named), Qt::CaseInsensitive) == 0) return QString::fromUtf8(s.Substitute);
    return named;
}

void InstallFontSubstitutions() {
    for (const TFontSubstitution& s : kTable)
        QFont::insertSubstitution(QString::fromUtf8(s.Named), QString::fromUtf8(s.Substitute));
}

}  // namespace ui
