#include "platform/ui/base/BidiText.h"

#include <gtest/gtest.h>

#include <memory>

#include <QGlyphRun>
#include <QMessageBox>
#include <QTextLayout>

#include "platform/ui/base/Messages.h"

namespace {

// Where the character at Index of Text lands on screen when the text is
// laid out as a right-to-left window lays its labels out: the x of the
// character's glyph.
qreal XOf(const QString& Text, qsizetype Index) {
    QTextLayout layout(Text, QFont());
    QTextOption option;
    option.setTextDirection(Qt::RightToLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(2000);
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns(static_cast<int>(Index), 1);
    return runs.isEmpty() || runs[0].positions().isEmpty() ? -1 : runs[0].positions()[0].x();
}

// A text with its first and last letters, and whether it reads from left
// to right.
struct TReadingCase {
    QString Text;
    QChar First, Last;
    bool LeftToRight;
};

// Shown, the text as a right-to-left box shows it, reads as the case says:
// its first letter left of its last when it reads left to right, right of
// it otherwise.
void ExpectReadingOrder(const QString& Shown, const TReadingCase& Case) {
    const qsizetype first = Shown.indexOf(Case.First), last = Shown.lastIndexOf(Case.Last);
    ASSERT_GE(first, 0);
    ASSERT_GT(last, first);
    if (Case.LeftToRight) EXPECT_LT(XOf(Shown, first), XOf(Shown, last));
    else EXPECT_GT(XOf(Shown, first), XOf(Shown, last));
}

// A text from outside the program (the engine's English question, a file
// name) reads left to right inside a right-to-left box: its question mark
// comes last, on the right; a Persian line keeps reading right to left.
TEST(BidiText, EachLineTakesTheDirectionOfItsFirstLetter) {
    const TReadingCase cases[] = {
        {QStringLiteral("Repair the database now?"), u'R', u'?', true},
        {QStringLiteral("C:\\Data\\LumbraxDB.VOZ (read only)."), u'C', u'.', true},
        {QString::fromUtf8("پایگاه داده را ترمیم کنیم؟"), QChar(0x067E), QChar(0x061F), false},
        {QString::fromUtf8("۱۲ رویداد (امروز)."), QChar(0x06F1), u'.', false},
    };
    for (const TReadingCase& c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        ExpectReadingOrder(ui::DirectedLines(c.Text), c);
    }
    // Every line of a text on its own.
    const QString two = ui::DirectedLines(QString::fromUtf8("خطا در باز کردن فایل\nFile not found?"));
    const qsizetype eol = two.indexOf(u'\n');
    const QString english = two.mid(eol + 1);
    EXPECT_LT(XOf(english, english.indexOf(u'F')), XOf(english, english.indexOf(u'?')));
}

// A value from a record shown in a right-to-left cell: one without a
// right-to-left letter keeps the order it was typed in (a phone number's
// groups, a Latin title), one with a Persian letter is left as it is.
TEST(BidiText, ValuesWithoutRightToLeftLettersKeepTheirWrittenOrder) {
    const TReadingCase cases[] = {
        {QStringLiteral("0912 555 1234"), u'0', u'4', true},
        {QStringLiteral("+98 21 8888 7777"), u'+', u'7', true},
        {QStringLiteral("Water (2 l)"), u'W', u')', true},
        {QString::fromUtf8("تهران، پلاک ۱۲"), QChar(0x062A), QChar(0x06F2), false},
    };
    for (const TReadingCase& c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        const QString shown = ui::InWrittenOrder(c.Text);
        ExpectReadingOrder(shown, c);
        if (!c.LeftToRight) {
            EXPECT_EQ(shown, c.Text);
        }
    }
    EXPECT_EQ(ui::InWrittenOrder(QString()), QString());
}

// Letters beyond the first 65536 come as two halves; a half on its own
// would read as a left-to-right letter. A line or value is judged by the
// whole letter: a Phoenician one is right to left, an emoji has no
// direction, a mathematical Latin capital is left to right.
TEST(BidiText, LettersOutsideTheBasicPlaneAreJudgedWhole) {
    const QString phoenician = QString::fromUcs4(U"\U00010900\U00010901 12");
    const QString emojiThenPersian = QString::fromUcs4(U"\U0001F600 \u0633\u0644\u0627\u0645");
    const QString emojiThenLatin = QString::fromUcs4(U"\U0001F600 Water");
    const QString mathLatin = QString::fromUcs4(U"\U0001D400\u0628");
    const QString loneHalf = QString(QChar(0xD83D)) + QStringLiteral("12");
    struct Case {
        QString Text;
        bool LineLeftToRight;  // DirectedLines embeds it left to right
        bool ValueAsItIs;      // InWrittenOrder gives it back unchanged
    };
    const Case cases[] = {
        {phoenician, false, true},
        {emojiThenPersian, false, true},
        {emojiThenLatin, true, false},
        {mathLatin, true, true},
        {loneHalf, true, false},
    };
    const QString rlm(QChar(0x200F)), lre(QChar(0x202A)), pdf(QChar(0x202C));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        EXPECT_EQ(ui::DirectedLines(c.Text), c.LineLeftToRight ? rlm + lre + c.Text + pdf : rlm + c.Text);
        EXPECT_EQ(ui::InWrittenOrder(c.Text), c.ValueAsItIs ? c.Text : lre + c.Text + pdf);
    }
}

TEST(BidiText, MessageBoxesUseIt) {
    std::unique_ptr<QMessageBox> box(ui::NewMessageBox(ui::TMsgKind::Confirmation, QStringLiteral("Repair now?"), {},
                                                       ui::TMsgButtons::YesNo));
    EXPECT_EQ(box->text(), ui::DirectedLines(QStringLiteral("Repair now?")));
}

}  // namespace
