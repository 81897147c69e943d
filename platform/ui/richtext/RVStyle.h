// The style sheet of a rich-text document: numbered text styles (font, size,
// bold, colour, hyperlink) and paragraph styles (alignment, direction).
// Items refer to styles by number, as the program's pages do ("style 4,
// paragraph 0"), so the numbers of the styles a caller adds never change;
// loading RTF appends the further styles it needs.
#pragma once

#include <QColor>
#include <QString>

#include <vector>

namespace ui {

struct TTextStyle {
    QString StyleName;
    QString FontName = QStringLiteral("Tahoma");
    int Size = 10;  // points
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    QColor Color = Qt::black;
    QColor BackColor;  // invalid: none
    bool Jump = false;         // a hyperlink: its items report clicks
    bool RightToLeft = false;  // the run's own direction

    // Same look (the name does not count).
    bool SameLook(const TTextStyle& Other) const;
};

// Left is the paragraph's start edge: the right edge in a right-to-left
// paragraph, as with the desktop platform's mirrored alignment. Right,
// Center and Justify are what they say in either direction.
enum class TParaAlignment { Left, Right, Center, Justify };

struct TParaStyle {
    QString StyleName;
    TParaAlignment Alignment = TParaAlignment::Left;
    bool RightToLeft = false;

    bool SameLook(const TParaStyle& Other) const {
        return Alignment == Other.Alignment && RightToLeft == Other.RightToLeft;
    }
};

class TRVStyle {
public:
    // One plain text style and one plain paragraph style, as a new sheet has.
    TRVStyle();

    std::vector<TTextStyle> TextStyles;
    std::vector<TParaStyle> ParaStyles;

    // The number of a style that looks like Style, added when none does.
    // Compares with every style: a reader adding many goes through
    // TTextStyleIndex (RVStyleIndex.h).
    int FindOrAddTextStyle(const TTextStyle& Style);
    // Appends Style (named "Style N" when it has no name) and gives its number.
    int AddTextStyle(const TTextStyle& Style);
    int FindOrAddParaStyle(const TParaStyle& Style);
};

}  // namespace ui
