// The pictures themselves: the numbers the database stores, PNG bytes that
// decode, the same bytes on every run, shapes with the transparency the
// windows cut along, text that actually reached the picture.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <stdexcept>

#include "tools/gen/art/Canvas.h"
#include "tools/gen/art/GenArt.h"
#include "tools/gen/art/Pictures.h"

namespace gen::art {
namespace {

QImage Decode(const std::vector<uint8_t>& png) {
    QImage img;
    img.loadFromData(png.data(), int(png.size()), "PNG");
    return img;
}

TEST(Pictures, EveryNumberDecodesAndUnknownOnesAreRefused) {
    const auto ids = PictureIds();
    ASSERT_EQ(ids.size(), 29u);
    for (int32_t id : ids) {
        EXPECT_EQ(ids[size_t(id - 1)], id);
        const auto png = PicturePng(id);
        ASSERT_GT(png.size(), 8u);
        EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG") << id;
        const QImage img = Decode(png);
        ASSERT_FALSE(img.isNull()) << id;
        EXPECT_TRUE(img.hasAlphaChannel()) << id;
    }
    for (int32_t bad : {0, -1, 30, 1000}) EXPECT_THROW(PicturePng(bad), std::out_of_range) << bad;
}

TEST(Pictures, SameBytesEveryTime) {
    for (int32_t id : PictureIds()) EXPECT_EQ(PicturePng(id), PicturePng(id)) << id;
    const auto a = FolderPictures();
    const auto b = FolderPictures();
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].Path, b[i].Path);
        EXPECT_EQ(PngBytes(a[i].Image), PngBytes(b[i].Image)) << a[i].Path;
    }
}

// Buttons and round pictures sit on coloured backgrounds: their corners
// must be see-through, their middles solid.
TEST(Pictures, ButtonsHaveTransparentCornersAndSolidFaces) {
    for (int32_t id = 2; id <= 29; ++id) {
        if (id == 6 || id == 7) continue;  // the panels are cards of their own size
        SCOPED_TRACE("picture " + std::to_string(id));
        const QImage img = Decode(PicturePng(id));
        EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(img.pixel(img.width() - 1, img.height() - 1)), 0);
        if (id != 3) {  // the moon's middle is its bite
            EXPECT_GT(qAlpha(img.pixel(img.width() / 2, img.height() / 2)), 200);
        }
    }
}

TEST(Pictures, PersianFontsAreThereAndShapeTheLetters) {
    EnsureGui();
    for (const char* named : {"B Titr", "B Yekan", "IRNazanin", "IRLotus"}) {
        const QFont f = NamedFont(named, 20);
        EXPECT_TRUE(QFontDatabase::families().contains(f.family())) << named;
        // Joined letters are narrower than the same letters apart: the
        // shaping engine ran.
        const QFontMetricsF m(f);
        const QString joined = QString::fromUtf16(u"تقویم");
        const QString apart = QString::fromUtf16(u"ت ق و ی م").remove(' ');
        double sum = 0;
        for (QChar c : apart) sum += m.horizontalAdvance(QString(c));
        EXPECT_LT(m.horizontalAdvance(joined), sum) << named;
        for (QChar c : joined) EXPECT_TRUE(m.inFont(c)) << named;
    }
}

TEST(Pictures, TextReachesTheOrnaments) {
    // A badge with a word in it holds many more ink colours than the empty
    // band: a missing font would leave only the band.
    for (const auto& p : ContentPictures()) {
        if (p.Path != "Pic/ahkaam1.png" && p.Path.find("masoom") == std::string::npos) continue;
        SCOPED_TRACE(p.Path);
        const QImage img = p.Image.convertToFormat(QImage::Format_ARGB32);
        const int y = img.height() / 2;
        int changes = 0;
        for (int x = img.width() / 3; x < img.width() * 2 / 3; ++x)
            if (img.pixel(x, y) != img.pixel(x - 1, y)) ++changes;
        EXPECT_GT(changes, 6);
    }
}

// The painted pixels' bounding box, and their ink: the sum of their
// coverage, which moving a text by a fraction of a pixel keeps (within
// rounding) and cutting any part of it lessens.
struct TPainted {
    QRect Box;
    double Ink = 0;
};

TPainted Painted(const QImage& Image) {
    TPainted out;
    const QImage argb = Image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            if (const int a = qAlpha(argb.pixel(x, y)); a != 0) {
                out.Box = out.Box.united(QRect(x, y, 1, 1));
                out.Ink += a / 255.0;
            }
    return out;
}

TPainted DrawnIn(const QRectF& Box, const QString& Text, const QFont& Font, TextAlign Align) {
    QImage image = NewCanvas(400, 300);
    QPainter p;
    BeginPainter(p, image);
    DrawRtlText(p, Box, Text, Font, Qt::black, Align);
    p.end();
    return Painted(image);
}

// A box as tall as a word's ink is shorter than its font's line box, and
// a Persian word's dots may reach beyond the line box: the text comes out
// whole (as much ink as in a roomy box) and inside the box all the same,
// at every alignment.
TEST(Pictures, TextComesOutWholeInsideItsBox) {
    struct Case {
        const char16_t* Text;
        const char* Font;
        double Pixels;
        TextAlign Align;
    };
    const Case cases[] = {
        {u"پاییز", "B Yekan", 12, TextAlign::Right},
        {u"تابستان", "B Yekan", 12, TextAlign::Left},
        {u"تقویم Toravelin", "B Titr", 17, TextAlign::Right},
        {u"بدون تصویر", "B Yekan", 13, TextAlign::Center},
        {u"؟", "B Yekan", 66, TextAlign::Center},
    };
    for (const Case& c : cases) {
        const QString text = U(c.Text);
        SCOPED_TRACE(text.toStdString());
        const QFont font = NamedFont(c.Font, c.Pixels);
        const QRectF ink = TextInk(text, font);
        ASSERT_FALSE(ink.isEmpty());
        const QRectF box(20, 60, std::ceil(ink.width()) + 40, std::ceil(ink.height()));
        ASSERT_LT(box.height(), QFontMetricsF(font).height());
        const TPainted tight = DrawnIn(box, text, font, c.Align);
        const TPainted roomy = DrawnIn(box.adjusted(0, -50, 0, 150), text, font, c.Align);
        // Antialiasing may touch the pixel row or column beside the outline.
        EXPECT_TRUE(box.adjusted(-1, -1, 1, 1).contains(QRectF(tight.Box))) << tight.Box.y() << " " << tight.Box.height();
        EXPECT_NEAR(tight.Ink, roomy.Ink, roomy.Ink * 0.01);
    }
}

TEST(Pictures, TextTallerOrWiderThanItsBoxIsRefused) {
    const QFont font = NamedFont("B Yekan", 12);
    const QString text = U(u"پاییز");
    const QRectF ink = TextInk(text, font);
    QImage image = NewCanvas(200, 100);
    QPainter p;
    BeginPainter(p, image);
    EXPECT_THROW(DrawRtlText(p, QRectF(0, 0, 150, ink.height() - 2), text, font, Qt::black), std::runtime_error);
    EXPECT_THROW(DrawRtlText(p, QRectF(0, 0, ink.width() - 2, 60), text, font, Qt::black), std::runtime_error);
}

}  // namespace
}  // namespace gen::art
