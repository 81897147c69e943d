// The places (country, provinces, cities) and the settings row that points
// at one of them.
#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "platform/rtl/Collation.h"

#include "tools/gen/db/Rows.h"
#include "tools/gen/db/Schema.h"
#include "tools/gen/db/SeedFile.h"

namespace gen::db {

namespace {

// tbCountry holds this single row, and every town and the settings row point at it.
constexpr int32_t kCountryID = 1;

// What the settings row copies from the city it names.
struct TPlace {
    int32_t TownID = 0;
    int32_t CityID = 0;
    double Latitude = 0, Longitude = 0;
};

// tbProperty from data/settings.tsv: "Country", "Province" and "City" name
// the place, every other line a column of the row by its name.
TTableRows SettingsRow(const TSeeds& Seeds, const std::map<std::pair<std::u16string, std::u16string>, TPlace>& Places,
                       const TSeedFile& Settings) {
    std::u16string province, city;
    TRow row;
    // Each column may appear only once, and a repeat fails at its line.
    std::set<std::string> seen;
    for (int32_t i = 0; i < Settings.Count(); ++i) {
        const std::string& column = Settings.Raw(i, "column");
        if (!seen.insert(column).second) Settings.Fail(i, "'" + column + "' given twice");
        // Country is read by PlaceRows for tbCountry and is not stored in this row.
        if (column == "Country") continue;
        if (column == "Province") { province = Settings.Text(i, "value"); continue; }
        if (column == "City") { city = Settings.Text(i, "value"); continue; }
        const TColumnSpec* spec = nullptr;
        // The column's type in tbProperty decides how its value is parsed.
        for (const TColumnSpec& c : TableSpec("tbProperty").Columns)
            if (c.Name == column) spec = &c;
        // Unknown columns fail, and so do the place columns that come from cities.csv. Fail
        // throws, so spec is non-null below.
        if (spec == nullptr || column == "CityID" || column == "TownID" || column == "CountryID" || column == "Lat" ||
            column == "Long")
            Settings.Fail(i, "'" + column + "' is no setting of its own");
        // Once the place columns are excluded, the remaining tbProperty columns are integers or
        // wide strings, so Text covers everything else.
        if (spec->Type == TColumnType::Integer) row.emplace_back(column, Settings.Int(i, "value"));
        else row.emplace_back(column, Settings.Text(i, "value"));
    }
    // A settings file without Province or City looks up empty names and fails here.
    const auto place = Places.find({province, city});
    if (place == Places.end())
        throw ESeedError((Seeds.Data / "settings.tsv").string() + ": the settings' city is not in cities.csv");
    row.emplace_back("CountryID", kCountryID);
    row.emplace_back("TownID", place->second.TownID);
    row.emplace_back("CityID", place->second.CityID);
    row.emplace_back("Lat", place->second.Latitude);
    row.emplace_back("Long", place->second.Longitude);
    return {"tbProperty", {row}};
}

}  // namespace

// Returns tbProperty, tbCountry, tbTown and tbCity in that order. Towns are the distinct
// provinces, numbered by first appearance in cities.csv. Cities are numbered after sorting within
// each province, and the settings row is resolved last against those numbers.
std::vector<TTableRows> PlaceRows(const TSeeds& Seeds) {
    const TSeedFile cities(Seeds.SharedData / "cities.csv", ',');
    const TSeedFile settings(Seeds.Data / "settings.tsv", '\t');

    std::u16string country;
    // The settings file is scanned here only for Country; SettingsRow reads the rest of it.
    for (int32_t i = 0; i < settings.Count(); ++i)
        if (settings.Raw(i, "column") == "Country") country = settings.Text(i, "value");
    if (country.empty()) throw ESeedError((Seeds.Data / "settings.tsv").string() + ": no Country");

    TTableRows countries{"tbCountry", {{{"CountryID", kCountryID}, {"CName", country}}}};
    TTableRows towns{"tbTown", {}};
    std::map<std::u16string, int32_t> townIds;
    struct TCityLine {
        int32_t TownID;
        std::u16string Name;
        double Latitude, Longitude;
    };
    std::vector<TCityLine> lines;
    std::set<std::pair<std::u16string, std::u16string>> seenCities;
    for (int32_t i = 0; i < cities.Count(); ++i) {
        const std::u16string province = cities.Text(i, "province");
        const std::u16string name = cities.Text(i, "city");
        const double latitude = cities.Double(i, "latitude");
        const double longitude = cities.Double(i, "longitude");
        if (province.empty() || name.empty()) cities.Fail(i, "a province or city without a name");
        if (latitude < -90 || latitude > 90 || longitude < -180 || longitude > 180)
            cities.Fail(i, "coordinates out of range");
        // The same city name may appear in two provinces, but not twice in one province.
        if (!seenCities.emplace(province, name).second) cities.Fail(i, "the city is listed twice in its province");
        auto town = townIds.find(province);
        if (town == townIds.end()) {
            // The size is read before the insert, so the first province gets TownID 1 and the
            // second gets 2.
            town = townIds.emplace(province, static_cast<int32_t>(townIds.size()) + 1).first;
            towns.Rows.push_back({{"TownID", town->second}, {"TownName", province}, {"CountryID", kCountryID}});
        }
        lines.push_back({town->second, name, latitude, longitude});
    }
    // The settings window lists a province's cities in the order they are
    // stored (its query has no ORDER BY): store each province's cities in the
    // collation's order, so the list is alphabetical. The settings row finds
    // its city by name, so renumbering moves nothing the user sees.
    std::stable_sort(lines.begin(), lines.end(), [](const TCityLine& a, const TCityLine& b) {
        if (a.TownID != b.TownID) return a.TownID < b.TownID;
        // stable_sort keeps the file's order for names that the collation ranks equal.
        return rtl::CompareWide(a.Name, b.Name) < 0;
    });
    TTableRows cityRows{"tbCity", {}};
    std::map<std::pair<std::u16string, std::u16string>, TPlace> places;
    std::map<int32_t, std::u16string> provinceOf;
    // Inverts townIds so each city line can recover its province's name.
    for (const auto& [province, id] : townIds) provinceOf[id] = province;
    for (size_t k = 0; k < lines.size(); ++k) {
        const TCityLine& c = lines[k];
        // IDs run on across provinces in sorted order: with three cities in province 1 and two in
        // province 2, province 2's cities get 4 and 5.
        const int32_t cityId = static_cast<int32_t>(k) + 1;
        places.emplace(std::make_pair(provinceOf[c.TownID], c.Name), TPlace{c.TownID, cityId, c.Latitude, c.Longitude});
        cityRows.Rows.push_back({{"CityID", cityId},
                                 {"CityName", c.Name},
                                 {"TownID", c.TownID},
                                 {"Latitude", c.Latitude},
                                 {"Longitude", c.Longitude}});
    }
    // SettingsRow runs after the cities are numbered, so its CityID matches the sorted tbCity
    // rows.
    return {SettingsRow(Seeds, places, settings), std::move(countries), std::move(towns), std::move(cityRows)};
}

}  // namespace gen::db
