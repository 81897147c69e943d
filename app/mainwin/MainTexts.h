// The main window's texts, code point for code point.
#pragma once

#include <QString>

#include "app/viewer/ViewerTexts.h"  // kNoProgramForFile

namespace app {

// Each of these returns a new QString built from its UTF-16 literal. This one is the main window's
// title, set in its constructor.
inline QString kMainCaption() { return QString::fromUtf16(u"Toravelin"); }
// This and the next three are the date buttons' tooltips, for Image3, Image4, Image6 and Image7 in
// that order.
inline QString kPriorDayHint() { return QString::fromUtf16(u"\u0631\u0648\u0632 \u0642\u0628\u0644"); }
inline QString kNextDayHint() { return QString::fromUtf16(u"\u0631\u0648\u0632 \u0628\u0639\u062F"); }
inline QString kPickDateHint() { return QString::fromUtf16(u"\u0627\u0646\u062A\u062E\u0627\u0628 \u062A\u0627\u0631\u06CC\u062E"); }
// The today button uses the program data's today, not the system clock (see Image7Click).
inline QString kTodayHint() { return QString::fromUtf16(u"\u0627\u0645\u0631\u0648\u0632"); }
// This and the next five are the prayer panel's titles from top to bottom, each beside the time
// label of the same row.
inline QString kDawnTitle() { return QString::fromUtf16(u"\u0627\u0630\u0627\u0646 \u0635\u0628\u062D:"); }
inline QString kSunRiseTitle() { return QString::fromUtf16(u"\u0637\u0644\u0648\u0639 \u0622\u0641\u062A\u0627\u0628:"); }
inline QString kNoonTitle() { return QString::fromUtf16(u"\u0627\u0630\u0627\u0646 \u0638\u0647\u0631:"); }
inline QString kSunSetTitle() { return QString::fromUtf16(u"\u063A\u0631\u0648\u0628 \u0622\u0641\u062A\u0627\u0628:"); }
inline QString kEveningTitle() { return QString::fromUtf16(u"\u0627\u0630\u0627\u0646 \u0645\u063A\u0631\u0628:"); }
inline QString kMidNightTitle() { return QString::fromUtf16(u"\u0646\u06CC\u0645\u0647 \u0634\u0628:"); }
// This and the next two are the about areas' tooltips, which PageTitle reads back as the captions
// of the about pages.
inline QString kAboutProgramHint() { return QString::fromUtf16(u"\u062F\u0631\u0628\u0627\u0631\u0647 \u0646\u0631\u0645 \u0627\u0641\u0632\u0627\u0631"); }
inline QString kAboutSazmanHint() { return QString::fromUtf16(u"\u062F\u0631\u0628\u0627\u0631\u0647 \u0633\u0627\u0632\u0645\u0627\u0646"); }
inline QString kAboutMarkazHint() { return QString::fromUtf16(u"\u062F\u0631\u0628\u0627\u0631\u0647 Quennard"); }
// The tools, album and close tooltips are set after the button row is made, because that row is
// created with no hint.
inline QString kToolsHint() { return QString::fromUtf16(u"\u062A\u0646\u0638\u06CC\u0645\u0627\u062A"); }
inline QString kAlbumHint() { return QString::fromUtf16(u"\u0622\u0644\u0628\u0648\u0645 \u062A\u0635\u0627\u0648\u06CC\u0631"); }
inline QString kCloseHint() { return QString::fromUtf16(u"\u0628\u0633\u062A\u0646"); }

// The weekdays by the platform's number, 1 Sunday to 7 Saturday.
inline constexpr const char16_t* kWeekdayNames[7] = {u"\u06CC\u06A9\u0634\u0646\u0628\u0647", u"\u062F\u0648\u0634\u0646\u0628\u0647", u"\u0633\u0647 \u0634\u0646\u0628\u0647", u"\u0686\u0647\u0627\u0631\u0634\u0646\u0628\u0647", u"\u067E\u0646\u062C\u0634\u0646\u0628\u0647", u"\u062C\u0645\u0639\u0647", u"\u0634\u0646\u0628\u0647"};
// The Solar months.
inline constexpr const char16_t* kSolarMonthNames[12] = {u"\u0641\u0631\u0648\u0631\u062F\u06CC\u0646", u"\u0627\u0631\u062F\u06CC\u0628\u0647\u0634\u062A", u"\u062E\u0631\u062F\u0627\u062F", u"\u062A\u06CC\u0631", u"\u0645\u0631\u062F\u0627\u062F", u"\u0634\u0647\u0631\u06CC\u0648\u0631", u"\u0645\u0647\u0631", u"\u0622\u0628\u0627\u0646", u"\u0622\u0630\u0631", u"\u062F\u06CC", u"\u0628\u0647\u0645\u0646", u"\u0627\u0633\u0641\u0646\u062F"};
// The Lunar months.
inline constexpr const char16_t* kLunarMonthNames[12] = {u"\u0645\u062D\u0631\u0645", u"\u0635\u0641\u0631", u"\u0631\u0628\u06CC\u0639 \u0627\u0644\u0627\u0648\u0644", u"\u0631\u0628\u06CC\u0639 \u0627\u0644\u062B\u0627\u0646\u06CC", u"\u062C\u0645\u0627\u062F\u06CC \u0627\u0644\u0627\u0648\u0644", u"\u062C\u0645\u0627\u062F\u06CC \u0627\u0644\u062B\u0627\u0646\u06CC", u"\u0631\u062C\u0628", u"\u0634\u0639\u0628\u0627\u0646", u"\u0631\u0645\u0636\u0627\u0646", u"\u0634\u0648\u0627\u0644", u"\u0630\u06CC\u0642\u0639\u062F\u0647", u"\u0630\u06CC\u062D\u062C\u0647"};

}  // namespace app
