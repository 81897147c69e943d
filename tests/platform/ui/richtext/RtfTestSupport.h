// A small style sheet like the program's pages use, and a document that
// mixes Persian and Latin text, bold, colours and both directions.
#pragma once

#include <QString>

#include "platform/ui/richtext/RVDocument.h"

namespace ui::testing {

// Both lists are emptied before filling, so the indices passed to AddNL are exactly the push
// order: text styles 0 to 5, paragraph styles 0 to 2.
inline std::shared_ptr<TRVStyle> PageStyles() {
    auto s = std::make_shared<TRVStyle>();
    s->TextStyles.clear();
    s->ParaStyles.clear();
    auto text = [&](const char* name, const char* font, int size, bool bold, QColor color) {
        TTextStyle t;
        t.StyleName = name;
        t.FontName = font;
        t.Size = size;
        t.Bold = bold;
        t.Color = color;
        t.RightToLeft = true;
        s->TextStyles.push_back(t);
    };
    text("Normal text", "IRLotus", 13, true, Qt::black);  // 0
    text("Heading", "IRNazanin", 14, true, Qt::blue);     // 1
    text("Normal2", "IRLotus", 13, true, QColor(0, 128, 0));  // 2
    text("Desc", "IRLotus", 13, false, Qt::black);        // 3
    text("Latin", "DejaVu Sans", 11, false, QColor(128, 0, 0));  // 4
    // The lambda makes every text style right to left; only the Latin style is switched back.
    s->TextStyles[4].RightToLeft = false;
    // Style 5 copies style 2 whole (font, size, bold, green colour, direction) and differs only in
    // its name and the Jump flag.
    s->TextStyles.push_back(s->TextStyles[2]);  // 5: a hyperlink
    s->TextStyles[5].StyleName = "Jump 1";
    s->TextStyles[5].Jump = true;
    auto para = [&](const char* name, TParaAlignment a, bool rtl) {
        TParaStyle p;
        p.StyleName = name;
        p.Alignment = a;
        p.RightToLeft = rtl;
        s->ParaStyles.push_back(p);
    };
    // One paragraph style per alignment: only the right-aligned one is right to left.
    para("Paragraph Style", TParaAlignment::Right, true);  // 0
    para("Centered", TParaAlignment::Center, false);       // 1
    para("Left Style", TParaAlignment::Left, false);       // 2
    return s;
}

inline const QString kHeading = QString::fromUtf8("رویدادهای آتی و برنامه‌های پیشنهادی");
inline const QString kPersian = QString::fromUtf8("سلام، امروز یکشنبه است؛ کتاب «گلستان» را بخوانید.");
// Holds braces and a backslash, which RTF treats as markup, plus a percent sign, all in the Latin
// style.
inline const QString kLatin = QStringLiteral("Latin text {braces} \\ back-slash, 100% sure");
inline const QString kGreen = QString::fromUtf8("متن سبز با عدد ۱۴۰۵");
// Latin digits and a Latin word sit inside Persian text, so both directions meet in one paragraph.
inline const QString kMixed = QString::fromUtf8("نسخه 3.1 از Kovenal");

// The number pairs follow PageStyles' order: 1,1 puts the heading in the Heading style and the
// Centered paragraph, 4,2 puts the Latin line in the Latin style and the Left Style paragraph.
inline void FillMixedDocument(TRVDocument& d) {
    d.AddNL(kHeading, 1, 1);
    d.AddNL(kPersian, 0, 0);
    d.AddNL(kLatin, 4, 2);
    d.AddNL(kGreen, 2, 0);
    // A paragraph holding only a space, in the non-bold Desc style, stands between the green line
    // and the mixed one.
    d.AddNL(QStringLiteral(" "), 3, -1);
    d.AddNL(kMixed, 3, -1);
}

}  // namespace ui::testing
