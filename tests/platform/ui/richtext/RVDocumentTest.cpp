/*
 * Checks how TRVDocument groups items into paragraphs, falls back to style zero for out-of-range
 * numbers and loads picture files, and how TRVStyle reuses a style with the same look. Shape
 * prints a whole document as one string, so a single expectation covers its structure.
 */
#include "platform/ui/richtext/RVDocument.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

namespace ui {
namespace {

// "paragraph style:items" per paragraph, items as text, [picture] or ---.
std::string Shape(const TRVDocument& d) {
    // For instance "|0:a+b" is one paragraph of style 0 holding items a and b.
    std::string out;
    for (const TRVDocument::TParagraph& p : d.Paragraphs()) {
        out += "|" + std::to_string(p.ParaNo) + ":";
        for (int i = p.FirstItem; i < p.FirstItem + p.ItemCount; ++i) {
            const TRVItem& item = d.Item(i);
            out += item.Kind == TRVItemKind::Break     ? std::string("---")
                   : item.Kind == TRVItemKind::Picture ? "[" + item.Text.toStdString() + "]"
                                                       : item.Text.toStdString();
            if (i + 1 < p.FirstItem + p.ItemCount) out += "+";
        }
    }
    return out;
}

QImage Dot() {
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return image;
}

TEST(RVDocument, ParagraphNumbersStartOrContinueParagraphs) {
    TRVDocument d;
    // Three paragraph styles, so the numbers 1 and 2 used below are in range.
    d.Style().ParaStyles.resize(3);
    d.AddNL("a", 0, -1);  // the first item always starts a paragraph, style 0
    d.AddNL("b", 0, -1);
    d.AddNL("c", 0, 2);
    d.AddBreak();
    d.AddNL("d", 0, -1);  // after a rule: a new paragraph of style 0
    d.AddPictureEx("icon", Dot(), 1);
    // Text style 4 with tag 17: this is item 6, read back below.
    d.AddNL(" - e", 4, -1, 17);
    // Split at \r\n, \n and \r: x takes paragraph style 1 and the other lines style 2, and \r\r
    // leaves an empty paragraph between z and w.
    d.AddTextNL("x\r\ny\nz\r\rw", 0, 1, 2);
    EXPECT_EQ(Shape(d), "|0:a+b|2:c|0:---|0:d|1:[icon]+ - e|1:x|2:y|2:z|2:|2:w");
    EXPECT_EQ(d.GetItemTag(6), 17);
    // Items of a paragraph are joined and paragraphs separated by newlines; the rule's paragraph
    // gives no line and the picture no text.
    EXPECT_EQ(d.PlainText().toStdString(), "ab\nc\nd\n - e\nx\ny\nz\n\nw");
    d.Clear();
    EXPECT_EQ(d.ItemCount(), 0);
    EXPECT_EQ(d.PlainText(), QString());
}

TEST(RVDocument, StyleNumbersOutOfRangeFallBackToStyleZero) {
    TRVDocument d;
    d.AddNL("t", 99, 42);
    d.AddNL("u", -5, -1);
    // Compared by address: the fallback is the very style at index 0.
    EXPECT_EQ(&d.TextStyleOf(d.Item(0)), &d.Style().TextStyles[0]);
    EXPECT_EQ(&d.TextStyleOf(d.Item(1)), &d.Style().TextStyles[0]);
    EXPECT_EQ(&d.ParaStyleOf(42), &d.Style().ParaStyles[0]);
}

TEST(RVDocument, PictureFilesAreAddedOnlyWhenTheyExistAndArePng) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString png = dir.filePath("dot.png"), jpg = dir.filePath("dot.jpg"), junk = dir.filePath("junk.png");
    ASSERT_TRUE(Dot().save(png, "PNG"));
    ASSERT_TRUE(Dot().save(jpg, "JPG"));
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();

    TRVDocument d;
    // Missing, non-image and JPEG files return false and add no item.
    EXPECT_FALSE(d.AddPictureFile("missing", dir.filePath("missing.png"), 0));
    EXPECT_FALSE(d.AddPictureFile("junk", junk, 0));
    EXPECT_FALSE(d.AddPictureFile("jpeg", jpg, 0));
    EXPECT_EQ(d.ItemCount(), 0);
    EXPECT_TRUE(d.AddPictureFile("dot", png, 0));
    ASSERT_EQ(d.ItemCount(), 1);
    EXPECT_EQ(d.Item(0).Picture.size(), QSize(4, 4));
    EXPECT_EQ(d.Item(0).Text, "dot");
}

TEST(RVStyle, FindOrAddKeepsExistingNumbers) {
    TRVStyle s;
    TTextStyle bold;
    bold.Bold = true;
    const int n = s.FindOrAddTextStyle(bold);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(s.FindOrAddTextStyle(bold), 1);
    // A different style name or this spelling of the font name still finds style 1; a colour
    // change adds style 2.
    bold.StyleName = "other name, same look";
    bold.FontName = "TAHOMA";
    EXPECT_EQ(s.FindOrAddTextStyle(bold), 1);
    bold.Color = Qt::red;
    EXPECT_EQ(s.FindOrAddTextStyle(bold), 2);
    TParaStyle rtl;
    rtl.RightToLeft = true;
    EXPECT_EQ(s.FindOrAddParaStyle(rtl), 1);
    EXPECT_EQ(s.FindOrAddParaStyle(TParaStyle{}), 0);
}

}  // namespace
}  // namespace ui
