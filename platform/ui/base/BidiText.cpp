#include "platform/ui/base/BidiText.h"

#include <optional>

#include <QRegularExpression>
#include <QStringList>

namespace ui {

namespace {

constexpr QChar kRightToLeftMark(0x200F);
constexpr QChar kLeftToRightEmbedding(0x202A);
constexpr QChar kPopDirectionalFormatting(0x202C);

// The direction of Text's first letter for which Wanted holds, if any. A
// letter beyond the first 65536 is read whole from its two halves (each
// half alone would read as left to right); a half without its mate is
// taken as it is.
template <typename Pred>
std::optional<QChar::Direction> FirstDirection(const QString& Text, Pred Wanted) {
    for (qsizetype i = 0; i < Text.size(); ++i) {
        char32_t c = Text[i].unicode();
        if (Text[i].isHighSurrogate() && i + 1 < Text.size() && Text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(Text[i], Text[i + 1]);
            ++i;
        }
        const QChar::Direction d = QChar::direction(c);
        if (Wanted(d)) return d;
    }
    return std::nullopt;
}

// Whether the first letter with a strong direction is left to right
// (false when there is none).
bool StartsLeftToRight(const QString& Line) {
    return FirstDirection(Line, [](QChar::Direction d) {
               return d == QChar::DirL || d == QChar::DirR || d == QChar::DirAL;
           }) == QChar::DirL;
}

}  // namespace

QString DirectedLines(const QString& Text) {
    QStringList lines = Text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (QString& line : lines) {
        // The mark first in either case: it makes the paragraph right to
        // left, so the line stands at the right, whatever comes after it.
        if (StartsLeftToRight(line)) line = kLeftToRightEmbedding + line + kPopDirectionalFormatting;
        line.prepend(kRightToLeftMark);
    }
    return lines.join(u'\n');
}

QString InWrittenOrder(const QString& Text) {
    if (Text.isEmpty()) return Text;
    const bool rightToLeft = FirstDirection(Text, [](QChar::Direction d) {
                                 return d == QChar::DirR || d == QChar::DirAL || d == QChar::DirRLE ||
                                        d == QChar::DirRLO || d == QChar::DirRLI;
                             }).has_value();
    if (rightToLeft) return Text;
    return kLeftToRightEmbedding + Text + kPopDirectionalFormatting;
}

}  // namespace ui
