// Shared by the calendar tests: a date triple that compares and prints, and
// a calendar table held in memory that can also be told to fail.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <tuple>

#include "calendar/CalendarServices.h"
#include "platform/rtl/SysUtils.h"

namespace cal::fakes {

struct Ymd {
    uint16_t y, m, d;
    bool operator==(const Ymd&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Ymd& v) { return os << v.y << '/' << v.m << '/' << v.d; }

class FakeLunarTable : public LunarTable {
public:
    std::map<std::tuple<uint16_t, uint16_t, uint16_t>, TLunarDate> Rows;
    bool Broken = false;
    mutable int Lookups = 0;

    std::optional<TLunarDate> Find(uint16_t Year, uint16_t Month, uint16_t Day) const override {
        ++Lookups;
        if (Broken) throw rtl::Exception("Table does not exist: tbMain");
        auto it = Rows.find({Year, Month, Day});
        if (it == Rows.end()) return std::nullopt;
        return it->second;
    }
};

}  // namespace cal::fakes
