// Date format texts such as YYYY-MM-DD HH24:NN, for TOSTRING and TODATE. A
// format is cut into tokens once (words such as YYYY, MON, HH24, AMPM and
// literal text between them); writing and reading a value then walk the
// token list only.
//
// Month and weekday names are the program's fixed English names, never the
// process locale's, so that a stored text reads back the same on every
// machine. The 12-hour clock writes noon and midnight as hour 00 and lets
// AMPM tell them apart; reading "12:30 PM" asks for hour 24 and fails.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/VOZTypes.h"
#include "platform/rtl/DateTime.h"

namespace voz {

enum TDateFormatType : uint8_t {
    dfYYYY, dfYY, dfYEAR, dfQ, dfMONTH, dfMON, dfMM, dfM, dfRM, dfDDD, dfDD, dfDAY, dfDY, dfDW, dfD,
    dfHH12, dfHH24, dfHH, dfH12, dfH24, dfH, dfNN, dfN, dfSS, dfS, dfAMPM,
    dfText  // literal text
};

// The word of each kind dfYYYY .. dfAMPM.
extern const std::u16string_view DateFormatReservedWords[dfAMPM + 1];
// The length of the longest word (5).
extern const int32_t DateFormatReservedWordsMaxLength;

// The fixed names: January .. December, Jan .. Dec, Sunday .. Saturday,
// Sun .. Sat.
extern const std::u16string_view LongMonthNames[12];
extern const std::u16string_view ShortMonthNames[12];
extern const std::u16string_view LongDayNames[7];
extern const std::u16string_view ShortDayNames[7];

struct TDateFormatToken {
    TDateFormatType TokenType;
    std::u16string Text;  // the characters of the format that made it
};

class TDateFormater {
public:
    explicit TDateFormater(std::u16string_view DateFormat);

    // Raise rtl::EConvertError for a number position that holds no number
    // and for an impossible date or time; 30129 for an AMPM position that
    // holds neither AM nor PM.
    rtl::TDateTime ToDate(std::u16string_view str) const;
    std::u16string ToString(rtl::TDateTime dt) const;
    // aftDate when every word is a date word, aftTime when every word is a
    // time word, else aftDateTime.
    TVOZAdvancedFieldType GetDataType() const;
    // The longest text ToString can write.
    int32_t GetStringMaxSize() const;

    // The kind whose word equals Text (ASCII letters without case); dfText
    // when none.
    static TDateFormatType GetReservedWord(std::u16string_view Text);
    std::u16string DebugGetTotenList() const;

    const std::vector<TDateFormatToken>& Tokens() const { return FDateFormat; }

private:
    void ParseDateFormat(std::u16string_view DateFormat);

    std::vector<TDateFormatToken> FDateFormat;
};

// Date helpers of a date-time value.
uint16_t YearOf(rtl::TDateTime dt);
uint16_t MonthOf(rtl::TDateTime dt);
rtl::TDateTime StartOfTheYear(rtl::TDateTime dt);  // 1 January of its year
uint16_t DayOfTheYear(rtl::TDateTime dt);          // 1 for 1 January
uint16_t DayOfTheWeek(rtl::TDateTime dt);          // Monday 1 .. Sunday 7
uint16_t HourOf(rtl::TDateTime dt);                // 0 .. 23
uint16_t HourOfTheDay(rtl::TDateTime dt);          // 0 .. 23

}  // namespace voz
