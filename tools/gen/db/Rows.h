// The rows the generator writes, table by table, made from the seeds and
// from the drawing side before any file is touched: a seed that cannot be
// read stops the generator before it writes anything.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace gen::db {

// A number in Persian digits, as the occasions' and daily pages' texts
// write it.
inline std::u16string PersianDigits(int32_t Value) {
    std::u16string out;
    for (char c : std::to_string(Value)) out += static_cast<char16_t>(u'۰' + (c - '0'));
    return out;
}

// A column's value: NULL (or the column's default or next auto-increment
// value), an integer, a double, a text or the bytes of a BLOB.
using TValue = std::variant<std::monostate, int32_t, double, std::u16string, std::vector<uint8_t>>;

// Column name and value; columns left out take their default.
using TRow = std::vector<std::pair<std::string, TValue>>;

struct TTableRows {
    std::string Table;
    std::vector<TRow> Rows;
};

// Where the seeds are: the repository's data/ and the shared calendar data
// (cities.csv, lunar-months.csv, occasions.csv).
struct TSeeds {
    std::filesystem::path Data;
    std::filesystem::path SharedData;
};

// tbCountry, tbTown and tbCity from cities.csv, and the settings row
// tbProperty from data/settings.tsv (its place named by province and city).
std::vector<TTableRows> PlaceRows(const TSeeds& Seeds);
// tbMain: the Lunar date of every Solar day of lunar-months.csv's months.
TTableRows CalendarRows(const TSeeds& Seeds);
// tbEvent from occasions.csv.
TTableRows OccasionRows(const TSeeds& Seeds);
// tbPrEvent: the holidays of the Solar years kFirstComingYear to
// kLastComingYear on their dates (Lunar ones by the calendar table's rows),
// each with a sample suggested programme.
inline constexpr int32_t kFirstComingYear = 1403;
inline constexpr int32_t kLastComingYear = 1406;
TTableRows ComingEventRows(const TTableRows& Occasions, const TTableRows& Calendar);
// tbGajetDesign, tbMainDesign, tbPic, tbFiles and tbAlbum from the drawing
// side.
std::vector<TTableRows> ArtRows();
// The eight daily tables from data/quran/ and data/daily/.
std::vector<TTableRows> DailyRows(const TSeeds& Seeds);

// All of the above, in the schema's table order.
std::vector<TTableRows> AllRows(const TSeeds& Seeds);

}  // namespace gen::db
