// The layout rows of the gadget (tbGajetDesign) and of the main window
// (tbMainDesign). Fonts are named as the layouts name them; the program maps
// them to the Persian fonts the system has. Colours are stored as numbers
// (0x00BBGGRR) or colour names.
#include <string>

#include "tools/gen/art/Canvas.h"
#include "tools/gen/art/GenArt.h"
#include "tools/gen/art/Layout.h"
#include "tools/gen/art/Pictures.h"

namespace gen::art {

namespace {

using layout::Box;

std::u16string ColorText(const QColor& c) {
    const uint32_t bgr = (uint32_t(c.blue()) << 16) | (uint32_t(c.green()) << 8) | uint32_t(c.red());
    std::string s = std::to_string(bgr);
    return std::u16string(s.begin(), s.end());
}

DesignRow Bounds(int32_t id, const Box& b) {
    DesignRow r;
    r.ID = id;
    r.PHeight = b.Height;
    r.PWidth = b.Width;
    r.PLeft = b.Left;
    r.PUp = b.Up;
    r.FontName = u"Tahoma";
    r.FontSize = 8;
    r.FontColor = u"clBlack";
    return r;
}

DesignRow Label(int32_t id, const Box& b, std::u16string font, int32_t size, const QColor& color) {
    DesignRow r = Bounds(id, b);
    r.FontName = std::move(font);
    r.FontSize = size;
    r.FontColor = ColorText(color);
    return r;
}

// Buttons and click areas: the hint in FontName, visible when FontSize is 1.
DesignRow Button(int32_t id, const Box& b, std::u16string hint) {
    DesignRow r = Bounds(id, b);
    r.FontName = std::move(hint);
    r.FontSize = 1;
    return r;
}

}  // namespace

std::vector<DesignRow> GadgetDesignRows() {
    using namespace layout;
    using namespace palette;
    std::vector<DesignRow> rows;
    // Row 1: the window's size, the slide distance (PLeft), the edge
    // (FontSize 0: the right edge) and the tray icon's hint (FontName).
    DesignRow first = Bounds(1, Box{0, GadgetTop, GadgetWidth, GadgetHeight});
    first.PLeft = GadgetHidden;
    first.FontName = u"تقویم Toravelin";
    first.FontSize = 0;
    rows.push_back(first);
    rows.push_back(Bounds(2, GadgetSun));
    rows.push_back(Bounds(3, GadgetExit));
    rows.push_back(Bounds(4, GadgetMinimise));
    rows.push_back(Label(5, GadgetDayNum, u"B Yekan", 30, Gold));
    rows.push_back(Label(6, GadgetMonth, u"B Titr", 13, Qt::white));
    rows.push_back(Label(7, GadgetYear, u"B Yekan", 11, Mist));
    rows.push_back(Label(8, GadgetWeekday, u"B Titr", 11, GoldLight));
    rows.push_back(Label(9, GadgetGregorian, u"Tahoma", 9, Mist));
    rows.push_back(Label(10, GadgetLunar, u"B Yekan", 10, Mist));
    rows.push_back(Bounds(11, GadgetOpenArea));
    rows.push_back(Bounds(12, GadgetSlideArea));
    return rows;
}

std::vector<DesignRow> MainDesignRows() {
    using namespace layout;
    using namespace palette;
    std::vector<DesignRow> rows;
    // Row 1: the client area; the window adds its frame to it.
    DesignRow first = Bounds(1, Box{0, 0, MainWidth, MainHeight});
    rows.push_back(first);
    // Row 2: the page area; FontColor is the rich-text page's background.
    DesignRow page = Bounds(2, MainPageArea);
    page.FontColor = ColorText(Cream);
    rows.push_back(page);

    // Rows 3 to 10: the prayer panel, its two fonts and its six lines. A
    // line row holds the title's place in PLeft/PUp and the time's in
    // PWidth/PHeight.
    rows.push_back(Label(3, PrayerPanel, u"B Yekan", 10, Navy));
    rows.push_back(Label(4, Box{0, 0, 0, 0}, u"Tahoma", 9, Teal));
    for (int i = 0; i < 6; ++i) {
        const int y = PrayerFirstLine + i * PrayerLinePitch;
        DesignRow line = Bounds(5 + i, Box{PrayerTitleLeft, y, PrayerTimeLeft, y});
        rows.push_back(line);
    }

    // Rows 11 to 25: the date panel, its labels and buttons.
    rows.push_back(Bounds(11, DatePanel));
    rows.push_back(Label(12, DateWeekday, u"B Titr", 12, Navy));
    rows.push_back(Label(13, DateDay, u"B Yekan", 28, Teal));
    rows.push_back(Label(14, DateMonth, u"B Titr", 13, Navy));
    rows.push_back(Label(15, DateYear, u"B Yekan", 11, Ink));
    rows.push_back(Label(16, DateGhDay, u"B Yekan", 11, QColor(0x2E, 0x7D, 0x4F)));
    rows.push_back(Label(17, DateGhMonth, u"B Yekan", 11, QColor(0x2E, 0x7D, 0x4F)));
    rows.push_back(Label(18, DateGhYear, u"B Yekan", 11, QColor(0x2E, 0x7D, 0x4F)));
    rows.push_back(Label(19, DateMDay, u"Tahoma", 9, Ink));
    rows.push_back(Label(20, DateMMonth, u"Tahoma", 9, Ink));
    rows.push_back(Label(21, DateMYear, u"Tahoma", 9, Ink));
    rows.push_back(Bounds(22, DateNext));
    rows.push_back(Bounds(23, DatePrior));
    rows.push_back(Bounds(24, DatePick));
    rows.push_back(Bounds(25, DateToday));

    // Rows 26 to 28: the about areas over the links the background draws.
    rows.push_back(Button(26, AboutLinks[2], u"درباره Quennard"));
    rows.push_back(Button(27, AboutLinks[0], u"درباره نرم افزار"));
    rows.push_back(Button(28, AboutLinks[1], u"درباره سازمان"));

    // Rows 29 to 46: the picture buttons; their hints are the page titles.
    rows.push_back(Button(29, MainTools, u"تنظیمات"));
    rows.push_back(Button(30, MainAlbum, u"آلبوم تصاویر"));
    rows.push_back(Button(31, MainClose, u"بستن"));
    const auto& pages = PageButtons();
    for (size_t i = 0; i < pages.size(); ++i)
        rows.push_back(Button(32 + int32_t(i), StripButtonBox(pages[i].StripIndex), pages[i].Hint));

    // Row 47: the caption line.
    rows.push_back(Label(47, MainCaption, u"B Titr", 15, Qt::white));
    return rows;
}

}  // namespace gen::art
