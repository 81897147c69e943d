// tbPic: which picture each number is.
//   1 the gadget's shape, 2 sun, 3 moon, 4 exit, 5 minimise;
//   6 prayer panel, 7 date panel, 8 next day, 9 prior day, 10 pick a date,
//   11 today; 12 settings, 13 album, 14 close; 15..29 the page buttons in
//   design-row order (rows 32..46).
#include <stdexcept>
#include <string>

#include "tools/gen/art/Canvas.h"
#include "tools/gen/art/GenArt.h"
#include "tools/gen/art/Layout.h"
#include "tools/gen/art/Pictures.h"

namespace gen::art {

QImage DrawPicture(int32_t id) {
    using namespace layout;
    switch (id) {
    case 1: return GadgetShape();
    case 2: return SunPicture(GadgetSun.Width);
    case 3: return MoonPicture(GadgetSun.Width);
    case 4: return GadgetControl(true, GadgetExit.Width);
    case 5: return GadgetControl(false, GadgetMinimise.Width);
    case 6: return PrayerPanelPicture();
    case 7: return DatePanelPicture();
    case 8: return RoundButton(Glyph::NextDay, DateNext.Width);
    case 9: return RoundButton(Glyph::PriorDay, DatePrior.Width);
    case 10: return RoundButton(Glyph::PickDate, DatePick.Width);
    case 11: return RoundButton(Glyph::Today, DateToday.Width);
    case 12: return PageTile(Glyph::Tools, MainTools.Width);
    case 13: return PageTile(Glyph::Album, MainAlbum.Width);
    case 14: return PageTile(Glyph::Close, MainClose.Width);
    default: break;
    }
    if (id >= 15 && id <= 29) return PageTile(PageButtons()[size_t(id - 15)].Symbol, StripButton);
    return QImage();
}

std::vector<int32_t> PictureIds() {
    std::vector<int32_t> ids;
    for (int32_t id = 1; id <= 29; ++id) ids.push_back(id);
    return ids;
}

std::vector<uint8_t> PicturePng(int32_t id) {
    QImage image = DrawPicture(id);
    if (image.isNull()) throw std::out_of_range("no picture number " + std::to_string(id));
    return PngBytes(image);
}

}  // namespace gen::art
