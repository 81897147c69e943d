/*
 * Loads the toolkit's Persian catalogues and strips accelerator marks from every text they give.
 * TToolkitTranslations loads each catalogue named by Catalogues() into its own TPlainTranslator
 * and installs it. It keeps only the ones that loaded and installed, and names the rest in
 * FMissing. Every lookup through an installed translator passes its result through
 * WithoutMnemonics. That function copies the text character by character and decides each '&' from
 * its neighbours.
 */
#include "platform/ui/base/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QTranslator>

namespace ui {

namespace {

// A catalogue whose texts come without their accelerator marks.
class TPlainTranslator final : public QTranslator {
public:
    QString translate(const char* Context, const char* Source, const char* Disambiguation, int N) const override {
        // A text without '&' returns unchanged from the first test in WithoutMnemonics.
        return WithoutMnemonics(QTranslator::translate(Context, Source, Disambiguation, N));
    }
};

bool EntityAt(const QString& Text, qsizetype At) {
    // Static so the pattern is compiled once; the anchored match accepts an entity only starting
    // at At, not further on.
    static const QRegularExpression entity(QStringLiteral("&(#[0-9]+|#x[0-9A-Fa-f]+|[A-Za-z][A-Za-z0-9]*);"));
    return entity.match(Text, At, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption)
        .hasMatch();
}

}  // namespace

QString WithoutMnemonics(const QString& Text) {
    if (!Text.contains(u'&')) return Text;
    QString out;
    out.reserve(Text.size());
    // An '&' that matches no case below adds nothing, and the character after it is copied on the
    // next round, so "&Open" gives "Open".
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text[i];
        // An '&' as the last character has nothing to mark and is kept.
        if (c != u'&' || i + 1 == Text.size()) {
            out += c;
        } else if (Text[i + 1] == u'&') {
            // An ampersand of the text, which the widgets unescape.
            out += u"&&";
            ++i;
        } else if (EntityAt(Text, i)) {
            // Only the '&' is copied here; the rest of "&amp;" holds no '&' and is copied by the
            // following rounds.
            out += c;
        } else if (i > 0 && Text[i - 1] == u'(' && i + 2 < Text.size() && Text[i + 2] == u')') {
            // "(&O)": the Latin letter that some catalogues add for the key
            // goes with its brackets, and the space before them.
            out.chop(1);
            while (out.endsWith(u' ')) out.chop(1);
            // For "Open (&O)", out holds "Open (" here; the '(' and the space go, and i moves onto
            // 'O' so the loop's ++i skips ')', giving "Open".
            i += 2;
        }
    }
    return out;
}

TToolkitTranslations::TToolkitTranslations(const QString& Folder) {
    // An empty Folder means the toolkit's own translations path.
    const QString folder = Folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : Folder;
    for (const QString& name : Catalogues()) {
        auto translator = std::make_unique<TPlainTranslator>();
        // A translator that fails to load or install is destroyed at the end of its round, so
        // FInstalled holds exactly the installed ones.
        if (translator->load(name, folder) && QCoreApplication::installTranslator(translator.get()))
            FInstalled.push_back(std::move(translator));
        else
            FMissing << name;
    }
}

TToolkitTranslations::~TToolkitTranslations() {
    // Removal comes before FInstalled's translators are destroyed, since members go only after
    // this body.
    for (const auto& translator : FInstalled) QCoreApplication::removeTranslator(translator.get());
}

}  // namespace ui
