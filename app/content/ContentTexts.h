// The texts the content pages show, code point for code point (some mix the
// Arabic and the Persian yeh on purpose).
#pragma once

#include <QString>

namespace app {

// the occasions page's caption
inline QString kEventCaption() { return QString::fromUtf16(u"\u0631\u0648\u06CC\u062F\u0627\u062F\u0647\u0627 \u0648 \u0645\u0646\u0627\u0633\u0628\u062A\u0647\u0627"); }
// after the title of a holiday
inline QString kHolidayMark() { return QString::fromUtf16(u"(\u062A\u0639\u0637\u06CC\u0644)"); }
// EState of a removed occasion
inline QString kRemovedState() { return QString::fromUtf16(u"\u062D\u0630\u0641\u064A"); }
inline QString kAyah() { return QString::fromUtf16(u"\u0622\u06CC\u0647 "); }
inline QString kOfSurah() { return QString::fromUtf16(u" \u0627\u0632 \u0633\u0648\u0631\u0647 \u0645\u0628\u0627\u0631\u06A9\u0647 "); }
// the heading of a page's source
inline QString kSource() { return QString::fromUtf16(u"\u0645\u0646\u0628\u0639"); }
// the player window's notice when the desktop has no sound device
inline QString kNoSoundDevice() { return QString::fromUtf16(u"\u062F\u0633\u062A\u06AF\u0627\u0647 \u067E\u062E\u0634 \u0635\u062F\u0627 \u067E\u06CC\u062F\u0627 \u0646\u0634\u062F"); }
// an empty documents or media list
inline QString kNothingFound() { return QString::fromUtf16(u"\u0647\u06CC\u0686 \u0645\u0648\u0631\u062F\u06CC \u06CC\u0627\u0641\u062A \u0646\u0634\u062F!"); }

}  // namespace app
