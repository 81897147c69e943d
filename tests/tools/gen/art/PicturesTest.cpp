// The pictures themselves: the numbers the database stores, PNG bytes that
// decode, the same bytes on every run, shapes with the transparency the
// windows cut along, text that actually reached the picture.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>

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

}  // namespace
}  // namespace gen::art
