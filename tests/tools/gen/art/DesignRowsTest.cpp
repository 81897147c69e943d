// The design rows against the pictures they place: every control inside
// its parent and over the shape's opaque pixels, pictures the size of the
// boxes they fill, labels that do not overlap, colours and fonts the
// program can resolve.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QImage>

#include <map>
#include <set>

#include "platform/ui/base/Colors.h"
#include "platform/ui/base/Fonts.h"
#include "tools/gen/art/Canvas.h"
#include "tools/gen/art/GenArt.h"
#include "tools/gen/art/Pictures.h"

namespace gen::art {
namespace {

std::map<int, DesignRow> ById(const std::vector<DesignRow>& rows) {
    std::map<int, DesignRow> m;
    for (const auto& r : rows) EXPECT_TRUE(m.emplace(r.ID, r).second) << "row " << r.ID << " twice";
    return m;
}

QRect Box(const DesignRow& r) { return QRect(r.PLeft, r.PUp, r.PWidth, r.PHeight); }

QImage Pic(int id) {
    const auto png = PicturePng(id);
    QImage img;
    EXPECT_TRUE(img.loadFromData(png.data(), int(png.size()), "PNG")) << "picture " << id;
    return img;
}

bool OpaqueAt(const QImage& img, QPoint p) { return qAlpha(img.pixel(p)) >= 128; }

TEST(DesignRows, NumberedAsTheWindowsLookThemUp) {
    const auto gadget = ById(GadgetDesignRows());
    const auto main = ById(MainDesignRows());
    ASSERT_EQ(gadget.size(), 12u);
    ASSERT_EQ(main.size(), 47u);
    EXPECT_EQ(gadget.begin()->first, 1);
    EXPECT_EQ(gadget.rbegin()->first, 12);
    EXPECT_EQ(main.begin()->first, 1);
    EXPECT_EQ(main.rbegin()->first, 47);
}

TEST(DesignRows, ColoursAndFontsResolve) {
    EnsureGui();
    const QStringList families = QFontDatabase::families();
    for (const auto& rows : {GadgetDesignRows(), MainDesignRows()}) {
        for (const auto& r : rows) {
            SCOPED_TRACE("row " + std::to_string(r.ID));
            EXPECT_NO_THROW(ui::StringToColor(QString::fromStdU16String(r.FontColor)));
        }
    }
    // Rows whose FontName is a font (not a hint): the substitute must exist,
    // else the labels fall back to whatever fontconfig picks.
    std::vector<DesignRow> fonts;
    for (const auto& r : GadgetDesignRows())
        if (r.ID >= 5 && r.ID <= 10) fonts.push_back(r);
    for (const auto& r : MainDesignRows())
        if ((r.ID >= 3 && r.ID <= 4) || (r.ID >= 12 && r.ID <= 21) || r.ID == 47) fonts.push_back(r);
    for (const auto& r : fonts) {
        const QString family = ui::SubstituteFontName(QString::fromStdU16String(r.FontName));
        EXPECT_TRUE(families.contains(family)) << "row " << r.ID << " font " << family.toStdString();
        EXPECT_GE(r.FontSize, 8) << "row " << r.ID;
    }
}

TEST(GadgetDesign, ControlsLieOnTheShape) {
    const auto rows = ById(GadgetDesignRows());
    const DesignRow& window = rows.at(1);
    const QImage shape = Pic(1);
    ASSERT_EQ(shape.size(), QSize(window.PWidth, window.PHeight));
    for (int id = 2; id <= 12; ++id) {
        SCOPED_TRACE("row " + std::to_string(id));
        const QRect b = Box(rows.at(id));
        EXPECT_TRUE(shape.rect().contains(b)) << "outside the window";
        EXPECT_TRUE(OpaqueAt(shape, b.center())) << "over a hole in the shape";
    }
    // Docked at the right edge only the left PWidth - PLeft pixels show:
    // the slide area must be there, on opaque pixels, or the gadget cannot
    // be brought back.
    const int visible = window.PWidth - window.PLeft;
    EXPECT_EQ(window.FontSize, 0) << "docks at the right edge";
    EXPECT_GT(visible, 20);
    const QRect slide = Box(rows.at(12));
    EXPECT_LE(slide.right(), visible - 1);
    EXPECT_TRUE(OpaqueAt(shape, slide.center()));
    // Outside the outline the window is see-through.
    EXPECT_FALSE(OpaqueAt(shape, QPoint(0, 0)));
    EXPECT_FALSE(OpaqueAt(shape, QPoint(0, window.PHeight - 1)));
    EXPECT_FALSE(OpaqueAt(shape, QPoint(window.PWidth - 1, 0)));
    EXPECT_FALSE(window.FontName.empty()) << "the tray icon's hint";
}

TEST(GadgetDesign, PicturesFitTheirRows) {
    const auto rows = ById(GadgetDesignRows());
    const struct { int row, pic; } cases[] = {{2, 2}, {2, 3}, {3, 4}, {4, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE("picture " + std::to_string(c.pic));
        EXPECT_EQ(Pic(c.pic).size(), Box(rows.at(c.row)).size());
    }
}

TEST(MainDesign, WindowSizeAndSeasonBackgrounds) {
    const auto rows = ById(MainDesignRows());
    // The window adds its frame: 784 x 622 gives 790 x 651.
    EXPECT_EQ(rows.at(1).PWidth + 6, 790);
    EXPECT_EQ(rows.at(1).PHeight + 29, 651);
    const QSize client(rows.at(1).PWidth, rows.at(1).PHeight);
    for (int season = 1; season <= 4; ++season) {
        SCOPED_TRACE("season " + std::to_string(season));
        const QImage bg = SeasonBackground(season);
        ASSERT_EQ(bg.size(), client);
        EXPECT_FALSE(OpaqueAt(bg, QPoint(0, 0)));
        EXPECT_FALSE(OpaqueAt(bg, QPoint(client.width() - 1, client.height() - 1)));
        // Every control of the window lies on the window, not in a corner
        // cut away by the shape.
        for (const auto& [id, r] : rows) {
            if (id == 1 || id == 4 || (id >= 5 && id <= 10) || (id >= 12 && id <= 25)) continue;
            const QRect b = Box(r);
            EXPECT_TRUE(QRect(QPoint(0, 0), client).contains(b)) << "row " << id;
            EXPECT_TRUE(OpaqueAt(bg, b.center())) << "row " << id;
        }
    }
}

TEST(MainDesign, PanelsHoldTheirLabelsAndButtons) {
    const auto rows = ById(MainDesignRows());
    const QRect date(0, 0, rows.at(11).PWidth, rows.at(11).PHeight);
    ASSERT_EQ(Pic(7).size(), date.size());
    std::vector<QRect> placed;
    for (int id = 12; id <= 25; ++id) {
        const QRect b = Box(rows.at(id));
        EXPECT_TRUE(date.contains(b)) << "row " << id << " outside the date panel";
        for (const QRect& other : placed) EXPECT_FALSE(b.intersects(other)) << "row " << id << " overlaps";
        placed.push_back(b);
    }
    const struct { int row, pic; } buttons[] = {{22, 8}, {23, 9}, {24, 10}, {25, 11}};
    for (const auto& c : buttons) EXPECT_EQ(Pic(c.pic).size(), Box(rows.at(c.row)).size()) << c.pic;

    // The prayer lines: the title at (PLeft, PUp), the time at (PWidth,
    // PHeight), both inside the panel, the time left of the title.
    const QRect prayer(0, 0, rows.at(3).PWidth, rows.at(3).PHeight);
    ASSERT_EQ(Pic(6).size(), prayer.size());
    int lastTop = -1000;
    for (int id = 5; id <= 10; ++id) {
        const DesignRow& r = rows.at(id);
        EXPECT_TRUE(prayer.contains(QPoint(r.PLeft, r.PUp))) << id;
        EXPECT_TRUE(prayer.contains(QPoint(r.PWidth, r.PHeight + 20))) << id;
        EXPECT_LT(r.PWidth, r.PLeft) << id;
        EXPECT_GT(r.PUp, lastTop + 20) << "line " << id << " on the one above";
        lastTop = r.PUp;
    }
}

TEST(MainDesign, ButtonsVisibleApartAndHinted) {
    const auto rows = ById(MainDesignRows());
    std::set<std::u16string> hints;
    std::vector<QRect> placed;
    for (int id = 26; id <= 46; ++id) {
        const DesignRow& r = rows.at(id);
        SCOPED_TRACE("row " + std::to_string(id));
        EXPECT_EQ(r.FontSize, 1);
        EXPECT_TRUE(hints.insert(r.FontName).second) << "hint used twice";
        const QRect b = Box(r);
        for (const QRect& other : placed) EXPECT_FALSE(b.intersects(other));
        placed.push_back(b);
        if (id >= 29) {
            EXPECT_EQ(Pic(id - 17).size(), b.size()) << "picture " << id - 17;
        }
    }
    EXPECT_EQ(rows.at(29).FontName, u"تنظیمات");
    EXPECT_EQ(rows.at(30).FontName, u"آلبوم تصاویر");
    EXPECT_EQ(rows.at(31).FontName, u"بستن");
    EXPECT_EQ(rows.at(32).FontName, u"رویدادها و مناسبتها");
    EXPECT_EQ(rows.at(27).FontName, u"درباره نرم افزار");
    EXPECT_EQ(rows.at(28).FontName, u"درباره سازمان");
    EXPECT_EQ(rows.at(26).FontName, u"درباره Quennard");
    // The caption line and the page area stay clear of the buttons.
    for (int id : {2, 47})
        for (const QRect& b : placed) EXPECT_FALSE(Box(rows.at(id)).intersects(b)) << "row " << id;
}

}  // namespace
}  // namespace gen::art
