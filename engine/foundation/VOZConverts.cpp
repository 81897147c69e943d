#include "engine/foundation/VOZConverts.h"

#include <cmath>

#include "platform/rtl/SysUtils.h"

namespace voz {

namespace {
double Frac(double x) { return x - std::trunc(x); }
}  // namespace

rtl::TDateTime VOZDateToDate(int32_t D) { return static_cast<double>(D) - VOZDateDelta; }

int32_t DateToVOZDate(rtl::TDateTime T) {
    const double day = std::trunc(T) + VOZDateDelta;
    if (!(day >= INT32_MIN && day <= INT32_MAX)) throw rtl::EIntOverflow("Integer overflow");
    return static_cast<int32_t>(day);
}

rtl::TDateTime VOZTimeToTime(int32_t M) { return Frac(static_cast<double>(M) / VOZMSecsPerDay); }

int32_t TimeToVOZTime(rtl::TDateTime T) {
    if (!std::isfinite(T)) throw rtl::EIntOverflow("Integer overflow");
    // Ties go to the even neighbour whatever rounding mode the process set.
    const double ms = Frac(T) * VOZMSecsPerDay;
    double r = std::round(ms);
    if (std::fabs(ms - std::trunc(ms)) == 0.5 && std::fmod(r, 2.0) != 0) r -= std::copysign(1.0, ms);
    return static_cast<int32_t>(r);
}

rtl::TDateTime VOZDateTimeToDateTime(const TVOZDateTime& X) {
    return VOZDateToDate(X.Date) + VOZTimeToTime(X.Time);
}

TVOZDateTime DateTimeToVOZDateTime(rtl::TDateTime T) { return {DateToVOZDate(T), TimeToVOZTime(T)}; }

}  // namespace voz
