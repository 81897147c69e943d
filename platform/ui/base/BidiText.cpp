#include "platform/ui/base/BidiText.h"

#include <QRegularExpression>
#include <QStringList>

namespace ui {

namespace {

constexpr QChar kRightToLeftMark(0x200F);
constexpr QChar kLeftToRightEmbedding(0x202A);
constexpr QChar kPopDirectionalFormatting(0x202C);

// The direction of the first letter with a strong direction, if any.
bool StartsLeftToRight(const QString& Line) {
    for (qsizetype i = 0; i < Line.size(); ++i) {
        char32_t c = Line[i].unicode();
        if (Line[i].isHighSurrogate() && i + 1 < Line.size() && Line[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(Line[i], Line[i + 1]);
            ++i;
        }
        switch (QChar::direction(c)) {
        case QChar::DirL: return true;
        case QChar::DirR:
        case QChar::DirAL: return false;
        default: break;
        }
    }
    return false;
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
    for (qsizetype i = 0; i < Text.size(); ++i) {
        char32_t c = Text[i].unicode();
        if (Text[i].isHighSurrogate() && i + 1 < Text.size() && Text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(Text[i], Text[i + 1]);
            ++i;
        }
        const QChar::Direction d = QChar::direction(c);
        if (d == QChar::DirR || d == QChar::DirAL || d == QChar::DirRLE || d == QChar::DirRLO ||
            d == QChar::DirRLI)
            return Text;
    }
    return kLeftToRightEmbedding + Text + kPopDirectionalFormatting;
}

}  // namespace ui
