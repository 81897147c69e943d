// The documents of the main window's rich-text page: the occasions of the
// selected day in the three calendars, the eight daily pages (one row per
// day of the Solar year), the lists of documents and media, and the about
// pages. Each routine builds into a document; the window clears, shows and
// titles it.
//
// Pictures are read under the program's folder (the program may be started
// from any current directory) and left out when their file is missing.
#pragma once

#include <cstdint>

#include <QString>

#include "app/picker/ProgramData.h"
#include "calendar/CalendarServices.h"
#include "platform/ui/richtext/RVDocument.h"

namespace app {

// The occasions of day D of month M of one calendar ("s" Solar, "g" Lunar,
// "m" Gregorian) that are not removed: the calendar's icon in a new
// paragraph, then " - " and each title as a link tagged with its EID, a
// holiday's marked and green. With MonthEndsOn29 (a Lunar 29th that ends
// its month) the occasions stored on the 30th are listed too.
void EventList(ui::TRVDocument& Doc, TProgramData& Data, const QString& CType, uint16_t D, uint16_t M,
               bool MonthEndsOn29 = false);
// The occasions page of the selected date: a rule, then the Solar, Lunar
// and Gregorian occasions.
void BuildEventPage(ui::TRVDocument& Doc, TProgramData& Data, const cal::TPickerDate& Date);

enum class TDailyPage { Quran, Hadis, Ahkam, QA, Moshaver, Sokhan, Sire, Velayat };

// The daily page of day Key of the Solar year (cal::DayCountInDate). A key
// without a row gives the page with empty texts.
void BuildDailyPage(ui::TRVDocument& Doc, TProgramData& Data, TDailyPage Page, uint16_t Key);
// The SQL text that reads a daily page's row.
QString DailyPageSql(TDailyPage Page, uint16_t Key);

// The hadith page's pictures by the speaker number; empty for none.
QString HadisOpeningPicture(int32_t WNum);
QString HadisClosingPicture(int32_t WNum);

// The documents (FType 1) or media (FType 2) list under the heading Hint;
// false, with Doc untouched, when the list is empty.
bool BuildFileList(ui::TRVDocument& Doc, TProgramData& Data, int32_t FType, const QString& Hint);

enum class TAboutPage { Program, Sazman, Markaz };
// Loads the page's RTF file (raises ui::ERtfError when it cannot be read);
// the centre's page adds its answering services as links tagged 1 to 7.
void BuildAboutPage(ui::TRVDocument& Doc, TAboutPage Page);

// What a click on a link of a list page opens: the program's folder +
// "Files\Media\" or "Files\Files\" + EID + the row's extension; empty when
// tbFiles has no such row or the name would leave the folder.
QString MediaFilePath(TProgramData& Data, int32_t EID);
QString DocumentFilePath(TProgramData& Data, int32_t EID);

}  // namespace app
