// The viewer's and the print preview's texts, code point for code point.
#pragma once

#include <QString>

namespace app {

// the play button
inline QString kPlayOccasion() { return QString::fromUtf16(u"\u067E\u062E\u0634 \u0641\u0627\u06CC\u0644 \u0645\u0646\u0627\u0633\u0628\u062A"); }
inline QString kSaveHint() { return QString::fromUtf16(u"\u0630\u062E\u06CC\u0631\u0647 rtf"); }
inline QString kPrintHint() { return QString::fromUtf16(u"\u0686\u0627\u067E"); }
// Said when the desktop has no program for a document: one saved as RTF,
// or one of the documents page.
inline QString kNoProgramForFile() { return QString::fromUtf16(u"برنامه\u200Cای برای باز کردن این فایل پیدا نشد."); }
// the link back to the coming events
inline QString kBackLink() { return QString::fromUtf16(u"\u0628\u0627\u0632\u06AF\u0634\u062A"); }
inline QString kComingHeading() { return QString::fromUtf16(u"\u0631\u0648\u064A\u062F\u0627\u062F\u0647\u0627\u064A \u0622\u062A\u064A \u0648 \u0628\u0631\u0646\u0627\u0645\u0647 \u0647\u0627\u064A \u067E\u064A\u0634\u0646\u0647\u0627\u062F\u064A"); }
inline QString kComingCaption() { return QString::fromUtf16(u"\u0628\u0631\u0646\u0627\u0645\u0647 \u0647\u0627\u06CC \u067E\u06CC\u0634\u0646\u0647\u0627\u062F\u06CC"); }
inline QString kOccasionCaption() { return QString::fromUtf16(u"\u0634\u0631\u062D \u0631\u0648\u06CC\u062F\u0627\u062F"); }
inline QString kPreviewCaption() { return QString::fromUtf16(u"\u067E\u064A\u0634 \u0646\u0645\u0627\u064A\u0634 \u0686\u0627\u067E"); }
// the save dialog's filter, "caption|pattern"; Qt's dialog is given the
// caption alone and reads the pattern from its brackets
inline QString kRtfFilter() { return QString::fromUtf16(u"Rich Text Format(*.rtf)|*.rtf"); }

}  // namespace app
