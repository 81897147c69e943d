// Date, time, date-time and timestamp fields: the native forms of
// Field.h, read and written as TDateTime.
#include <cmath>
#include <cstring>

#include "platform/db/DBConsts.h"
#include "platform/db/DBError.h"
#include "platform/db/FieldTypes.h"
#include "platform/rtl/FormatSettings.h"

namespace db {

namespace {

constexpr double MSecsPerDay = rtl::MSecsPerDay;

int32_t ToDayNumber(rtl::TDateTime Value) {
    // Adds DateDelta to the whole days, so TDateTime 1.75 gives day number 1 + 693594 = 693595.
    // The negated test also refuses NaN.
    const double d = std::trunc(Value) + rtl::DateDelta;
    if (!(d >= INT32_MIN && d <= INT32_MAX)) throw rtl::EConvertError("Invalid argument to date encode");
    return static_cast<int32_t>(d);
}

int32_t ToMilliseconds(rtl::TDateTime Value) {
    // Takes the time of day from the absolute fraction, so -1.25 and 1.25 both give 0.25 of a day,
    // which is 21600000 ms. Rounding can reach a full day (0.9999999999 gives 86400000); that is
    // clamped to 86399999, so the time never spills into the next day.
    double frac = std::fabs(Value - std::trunc(Value));
    double ms = std::nearbyint(frac * MSecsPerDay);
    if (ms >= MSecsPerDay) ms = MSecsPerDay - 1;
    return static_cast<int32_t>(ms);
}

}  // namespace

TSQLTimeStamp DateTimeToSQLTimeStamp(rtl::TDateTime Value) {
    // Fractions receives milliseconds as DecodeTime gives them.
    TSQLTimeStamp ts{};
    uint16_t y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    rtl::DecodeDate(Value, y, mo, d);
    rtl::DecodeTime(Value, h, mi, s, ms);
    ts.Year = static_cast<int16_t>(y);
    ts.Month = mo;
    ts.Day = d;
    ts.Hour = h;
    ts.Minute = mi;
    ts.Second = s;
    ts.Fractions = ms;
    return ts;
}

rtl::TDateTime SQLTimeStampToDateTime(const TSQLTimeStamp& Value) {
    // An all-zero date, as a zeroed buffer holds, reads as 0 and never reaches EncodeDate.
    if (Value.Year == 0 && Value.Month == 0 && Value.Day == 0) return 0;
    const rtl::TDateTime date = rtl::EncodeDate(static_cast<uint16_t>(Value.Year), Value.Month, Value.Day);
    const rtl::TDateTime time = rtl::EncodeTime(Value.Hour, Value.Minute, Value.Second,
                                                static_cast<uint16_t>(Value.Fractions));
    // Before day 0 the time counts forward from the date, so date -1 with time 0.25 makes -1.25.
    return date >= 0 ? date + time : date - time;
}

int32_t TDateTimeField::DataSize() const {
    switch (DataType()) {
        // The sizes match the native forms listed in Field.h. Every other type here is the 8-byte
        // double of ftDateTime.
        case ftDate: case ftTime: return 4;
        case ftTimeStamp: return static_cast<int32_t>(sizeof(TSQLTimeStamp));
        default: return 8;
    }
}

rtl::TDateTime TDateTimeField::AsDateTime() const {
    // Sized for the largest native form, TSQLTimeStamp. A NULL value reads as 0.
    uint8_t buf[sizeof(TSQLTimeStamp)] = {};
    if (!GetData(buf)) return 0;
    switch (DataType()) {
        case ftDate: {
            int32_t days;
            std::memcpy(&days, buf, 4);
            return static_cast<double>(days) - rtl::DateDelta;
        }
        case ftTime: {
            int32_t ms;
            std::memcpy(&ms, buf, 4);
            return ms / MSecsPerDay;
        }
        case ftTimeStamp: {
            TSQLTimeStamp ts;
            std::memcpy(&ts, buf, sizeof ts);
            return SQLTimeStampToDateTime(ts);
        }
        default: {
            double ms;
            std::memcpy(&ms, buf, 8);
            // Whole days, then the time of day; before 1899-12-30 the time
            // counts forward from the day, so it is subtracted.
            const double days = std::floor(ms / MSecsPerDay);
            const double time = (ms - days * MSecsPerDay) / MSecsPerDay;
            // Example: 693595.5 days of milliseconds give days 693595, time 0.5 and date 1, so the
            // result is 1.5.
            const double date = days - rtl::DateDelta;
            return date >= 0 ? date + time : date - time;
        }
    }
}

void TDateTimeField::SetAsDateTime(rtl::TDateTime Value) {
    uint8_t buf[sizeof(TSQLTimeStamp)] = {};
    switch (DataType()) {
        case ftDate: {
            const int32_t days = ToDayNumber(Value);
            std::memcpy(buf, &days, 4);
            break;
        }
        case ftTime: {
            const int32_t ms = ToMilliseconds(Value);
            std::memcpy(buf, &ms, 4);
            break;
        }
        case ftTimeStamp: {
            const TSQLTimeStamp ts = DateTimeToSQLTimeStamp(Value);
            std::memcpy(buf, &ts, sizeof ts);
            break;
        }
        default: {
            // The inverse of the read: 1.5 gives 693595 x 86400000 + 43200000 ms. -1.25 gives day
            // 693593 and 21600000 ms, which reads back as -1.25.
            const double ms = static_cast<double>(ToDayNumber(Value)) * MSecsPerDay + ToMilliseconds(Value);
            std::memcpy(buf, &ms, 8);
            break;
        }
    }
    // SetData applies the read-only check and hands the buffer to the data set.
    SetData(buf);
}

std::string TDateTimeField::AsString() const {
    if (IsNull()) return {};
    switch (DataType()) {
        case ftDate: return rtl::DateToStr(AsDateTime());
        case ftTime: return rtl::TimeToStr(AsDateTime());
        default: return rtl::DateTimeToStr(AsDateTime());
    }
}

void TDateTimeField::SetAsString(const std::string& Value) {
    // An empty string stores NULL instead of failing to parse.
    if (Value.empty()) {
        Clear();
        return;
    }
    rtl::TDateTime d = 0;
    bool ok = false;
    switch (DataType()) {
        case ftDate: ok = rtl::TryStrToDate(Value, d); break;
        case ftTime: ok = rtl::TryStrToTime(Value, d); break;
        default: ok = rtl::TryStrToDateTime(Value, d); break;
    }
    // Text that does not parse reports SInvalidDateValue with the text and the field's display
    // name.
    if (!ok) DatabaseErrorFmt(SInvalidDateValue, nullptr, Value, DisplayName());
    SetAsDateTime(d);
}

Variant TDateTimeField::AsVariant() const {
    if (IsNull()) return Variant::Null();
    return Variant::Date(AsDateTime());
}

}  // namespace db
