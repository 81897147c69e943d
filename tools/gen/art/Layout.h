// The geometry that the design rows store and the pictures are drawn to:
// one place, so that a panel's picture and the labels placed on it agree.
// Coordinates are pixels relative to the control's parent, as the rows
// store them (left, top, width, height).
#pragma once

#include <array>

namespace gen::art::layout {

struct Box {
    int Left, Up, Width, Height;
    int Right() const { return Left + Width; }
    int Bottom() const { return Up + Height; }
};

// ---- The gadget -----------------------------------------------------------
// Docked at the right edge it sticks out GadgetHidden pixels beyond the work
// area, so only its left GadgetWidth - GadgetHidden pixels show: the handle.
inline constexpr int GadgetWidth = 260;
inline constexpr int GadgetHeight = 160;
inline constexpr int GadgetHidden = 214;
inline constexpr int GadgetTop = 120;  // distance from the top of the work area
inline constexpr Box GadgetCard{40, 0, 220, 160};  // the body, right of the handle
inline constexpr Box GadgetHandle{0, 44, 46, 72};  // the tab that slides it
inline constexpr Box GadgetSun{54, 36, 60, 60};
inline constexpr Box GadgetExit{50, 9, 18, 18};
inline constexpr Box GadgetMinimise{72, 9, 18, 18};
inline constexpr Box GadgetDayNum{150, 6, 100, 58};
inline constexpr Box GadgetMonth{150, 64, 100, 28};
inline constexpr Box GadgetYear{150, 92, 100, 24};
inline constexpr Box GadgetWeekday{50, 98, 96, 24};
inline constexpr int GadgetRuleY = 127;  // the line above the other calendars
inline constexpr Box GadgetLunar{150, 132, 102, 22};
inline constexpr Box GadgetGregorian{50, 132, 96, 22};
inline constexpr Box GadgetOpenArea{120, 4, 136, 120};
inline constexpr Box GadgetSlideArea{0, 44, 40, 72};

// ---- The main window ------------------------------------------------------
inline constexpr int MainWidth = 784;
inline constexpr int MainHeight = 622;
inline constexpr int MainRadius = 18;
inline constexpr int MainBandHeight = 50;  // the caption band
inline constexpr Box MainCaption{170, 8, 440, 36};
inline constexpr Box MainPageArea{16, 114, 562, 492};
// Top left, from the corner inwards: close, settings, album.
inline constexpr Box MainClose{14, 9, 32, 32};
inline constexpr Box MainTools{54, 9, 32, 32};
inline constexpr Box MainAlbum{94, 9, 32, 32};

// The strip of fifteen page buttons below the band, the first on the right.
inline constexpr int StripTop = 58;
inline constexpr int StripButton = 44;
inline constexpr int StripPitch = 50;
inline constexpr int StripRight = 770;
inline constexpr Box StripButtonBox(int Index) {
    return Box{StripRight - StripButton - Index * StripPitch, StripTop, StripButton, StripButton};
}
inline constexpr Box StripBand{12, 52, 760, 56};

// The side column: date panel, prayer panel, the three about links.
inline constexpr Box DatePanel{592, 114, 178, 212};
inline constexpr Box PrayerPanel{592, 334, 178, 188};
inline constexpr std::array<Box, 3> AboutLinks{{
    {592, 534, 178, 22},  // about the program
    {592, 558, 178, 22},  // about the organisation
    {592, 582, 178, 22},  // about the answering centre
}};

// Inside the date panel.
inline constexpr Box DateWeekday{8, 6, 162, 26};
inline constexpr Box DateDay{100, 34, 70, 54};
inline constexpr Box DateMonth{8, 36, 92, 26};
inline constexpr Box DateYear{8, 62, 92, 22};
inline constexpr int DateRule1 = 92;
inline constexpr Box DateGhDay{136, 97, 34, 24};
inline constexpr Box DateGhMonth{50, 97, 86, 24};
inline constexpr Box DateGhYear{8, 97, 42, 24};
inline constexpr int DateRule2 = 126;
// Gregorian, read left to right: day, month, year.
inline constexpr Box DateMDay{8, 131, 28, 22};
inline constexpr Box DateMMonth{36, 131, 88, 22};
inline constexpr Box DateMYear{124, 131, 46, 22};
inline constexpr int DateRule3 = 160;
// The four date buttons, right to left: prior day, today, pick, next day.
inline constexpr Box DatePrior{136, 170, 28, 28};
inline constexpr Box DateToday{96, 170, 28, 28};
inline constexpr Box DatePick{54, 170, 28, 28};
inline constexpr Box DateNext{14, 170, 28, 28};

// Inside the prayer panel: six lines, a symbol drawn on the right of each,
// then the title, then the time on the left.
inline constexpr int PrayerFirstLine = 8;
inline constexpr int PrayerLinePitch = 29;
inline constexpr int PrayerLineHeight = 26;
inline constexpr int PrayerTitleLeft = 66;   // the title's box: 66 .. 146
inline constexpr int PrayerTitleWidth = 80;
inline constexpr int PrayerTimeLeft = 10;    // the time's box: 10 .. 66
inline constexpr int PrayerTimeWidth = 56;
inline constexpr int PrayerSymbolLeft = 148;  // the symbol: 148 .. 170

}  // namespace gen::art::layout
