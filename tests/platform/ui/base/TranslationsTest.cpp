/*
 * Tests TToolkitTranslations, which installs the toolkit's Persian catalogues from a folder while
 * the object lives, and WithoutMnemonics, which strips accelerator marks. Dialog texts are looked
 * up with QCoreApplication::translate during the object's lifetime and again after it. A folder
 * without catalogues must leave the texts in English and list every catalogue as missing.
 */
#include "platform/ui/base/Translations.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTemporaryDir>

namespace {

// One character in the Arabic-script block U+0600 to U+06FF is enough to count the text as
// Persian.
bool IsPersianText(const QString& Text) {
    for (const QChar c : Text)
        if (c.unicode() >= 0x0600 && c.unicode() <= 0x06FF) return true;
    return false;
}

// The toolkit's dialogs speak Persian while the catalogues are installed,
// whatever the locale of the test; English again once they are taken back.
// A folder without catalogues leaves everything in English and says which
// are missing.
TEST(Translations, TheToolkitsDialogsArePersianWhileInstalled) {
    // Without qtbase_fa.qm in the toolkit's translations folder, the test is skipped rather than
    // failed.
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!QFileInfo::exists(folder + QStringLiteral("/qtbase_fa.qm")))
        GTEST_SKIP() << "the toolkit's Persian catalogue is not installed (scripts/setup installs qt6-translations-l10n)";
    const struct {
        const char* Context;
        const char* Text;
    } texts[] = {{"QFileDialog", "Look in:"}, {"QFileDialog", "File &name:"}, {"QPlatformTheme", "Cancel"},
                 {"QPrintDialog", "Print"},     {"QFileDialog", "&Open"},       {"QFileDialog", "&Save"},
                 {"QFileDialog", "&Choose"}};
    {
        // Scoped by the braces, so its destruction before the loop below must restore the English
        // texts.
        ui::TToolkitTranslations translations;
        EXPECT_TRUE(translations.Missing().isEmpty()) << translations.Missing().join(u' ').toStdString();
        for (const auto& t : texts) {
            const QString shown = QCoreApplication::translate(t.Context, t.Text);
            EXPECT_TRUE(IsPersianText(shown)) << t.Context << " " << t.Text << ": " << shown.toStdString();
            // No underlined letter breaks a Persian word apart.
            EXPECT_FALSE(shown.contains(u'&')) << t.Context << " " << t.Text << ": " << shown.toStdString();
        }
    }
    for (const auto& t : texts) EXPECT_EQ(QCoreApplication::translate(t.Context, t.Text), QString::fromUtf8(t.Text));

    QTemporaryDir empty;
    ui::TToolkitTranslations none(empty.path());
    // An empty folder reports every catalogue from Catalogues() as missing, in the same order.
    EXPECT_EQ(none.Missing(), ui::TToolkitTranslations::Catalogues());
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
}

TEST(Translations, AcceleratorMarksGoAndEverythingElseStays) {
    const struct {
        const char16_t* Text;
        const char16_t* Shown;
    } cases[] = {
        {u"&باز کردن", u"باز کردن"},
        {u"نام &پرونده:", u"نام پرونده:"},
        {u"ذخیره (&S)", u"ذخیره"},
        {u"Tom && &Jerry", u"Tom && Jerry"},
        {u"a&amp;b &#1575; &#x627; &nbsp;", u"a&amp;b &#1575; &#x627; &nbsp;"},
        {u"&", u"&"},
        {u"بدون نشانه", u"بدون نشانه"},
    };
    // The results show that a mark before a letter is removed, and a parenthesised mark such as "
    // (&S)" goes together with its leading space. A doubled "&&", entity-like text and a lone "&"
    // stay unchanged.
    for (const auto& c : cases)
        EXPECT_EQ(ui::WithoutMnemonics(QString::fromUtf16(c.Text)), QString::fromUtf16(c.Shown))
            << QString::fromUtf16(c.Text).toStdString();
}

}  // namespace
