/*
 * Checks the font substitution table: every substitute family must be installed. Once the
 * substitutions are installed, a QFont asked for a named font must resolve to its substitute. The
 * name lookup ignores case and returns a substitute's own name unchanged.
 */
#include "platform/ui/base/Fonts.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

namespace {

TEST(Fonts, EverySubstituteIsInstalled) {
    const QStringList families = QFontDatabase::families();
    for (const ui::TFontSubstitution& s : ui::FontSubstitutions()) {
        SCOPED_TRACE(s.Named);
        // A failure names the package that provides the missing family.
        EXPECT_TRUE(families.contains(QString::fromUtf8(s.Substitute)))
            << s.Substitute << " is missing: the setup script installs " << s.Package;
    }
}

TEST(Fonts, NamedFontsResolveToTheirSubstitute) {
    // Installed before any QFont is built, so the families resolved below already go through the
    // substitution.
    ui::InstallFontSubstitutions();
    struct Case {
        const char* Named;
        const char* Family;
    };
    for (const Case& c : {Case{"IRNazanin", "Nazli"}, Case{"B Yekan", "Noto Sans Arabic"},
                          Case{"IRLotus", "Noto Naskh Arabic"}, Case{"Tahoma", "DejaVu Sans"}}) {
        SCOPED_TRACE(c.Named);
        EXPECT_EQ(ui::SubstituteFontName(QString::fromUtf8(c.Named)).toStdString(), c.Family);
        QFont font(QString::fromUtf8(c.Named), 14);
        EXPECT_EQ(QFontInfo(font).family().toStdString(), c.Family);
    }
    // The lookup ignores case, and a name that is already a substitute maps to itself.
    EXPECT_EQ(ui::SubstituteFontName(QStringLiteral("irnazanin")), QStringLiteral("Nazli"));
    EXPECT_EQ(ui::SubstituteFontName(QStringLiteral("Nazli")), QStringLiteral("Nazli"));
}

}  // namespace
