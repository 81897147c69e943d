// The toolkit's own texts in Persian: the buttons and labels of its file,
// print and message dialogs and its context menus come from the toolkit's
// translation catalogues (Debian's qt6-translations-l10n), loaded for
// Persian whatever the user's locale, since every other text of the
// program is Persian too. A catalogue that is not installed is left out
// (the dialogs stay in English) and named by Missing().
//
// The catalogues' texts come without their accelerator marks ("&"): an
// underlined letter breaks a joined Persian word apart, and the Persian
// letters cannot be typed with Alt on most keyboards the program meets.
#pragma once

#include <memory>
#include <vector>

#include <QString>
#include <QStringList>

class QTranslator;

namespace ui {

class TToolkitTranslations {
public:
    // The catalogues loaded: the toolkit's base and its multimedia module.
    static QStringList Catalogues() { return {QStringLiteral("qtbase_fa"), QStringLiteral("qtmultimedia_fa")}; }

    // Installs every catalogue found in Folder (empty: the toolkit's own
    // translations folder) into the application, which must exist; removes
    // them again when destroyed.
    explicit TToolkitTranslations(const QString& Folder = QString());
    ~TToolkitTranslations();
    TToolkitTranslations(const TToolkitTranslations&) = delete;
    TToolkitTranslations& operator=(const TToolkitTranslations&) = delete;

    const QStringList& Missing() const { return FMissing; }

private:
    std::vector<std::unique_ptr<QTranslator>> FInstalled;
    QStringList FMissing;
};

// Text without the accelerator marks of a button or label text: an
// ampersand of the text ("&&", which the widgets show as one) and a
// character entity ("&amp;") stay, "(&O)" goes with its brackets, and any
// other "&" goes.
QString WithoutMnemonics(const QString& Text);

}  // namespace ui
