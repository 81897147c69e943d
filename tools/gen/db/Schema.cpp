/*
 * Builds the table list that the generator creates. Small helpers turn a name into a column or
 * index spec, and MakeSchema lists the tables in creation order. Schema builds that list once on
 * first use and hands out the same instance every time, and TableSpec finds a table by name in it.
 * Only integer columns can carry a default, which matches the integer default that DatabaseWriter
 * writes.
 */
#include "tools/gen/db/Schema.h"

#include <stdexcept>

namespace gen::db {

namespace {

using T = TColumnType;

// Size stays 0 for every type except wide strings, where it is the length in characters.
TColumnSpec Int(const char* Name, std::optional<int32_t> Default = std::nullopt) {
    return {Name, T::Integer, 0, Default};
}
TColumnSpec Auto(const char* Name) { return {Name, T::AutoInc, 0, std::nullopt}; }
TColumnSpec Dbl(const char* Name) { return {Name, T::Double, 0, std::nullopt}; }
TColumnSpec Str(const char* Name, int32_t Size) { return {Name, T::WideString, Size, std::nullopt}; }
TColumnSpec Memo(const char* Name) { return {Name, T::WideMemo, 0, std::nullopt}; }
TColumnSpec Blob(const char* Name) { return {Name, T::Blob, 0, std::nullopt}; }

// Makes a primary, unique key named after its table: Key("tbCity", "CityID") gives "PK_tbCity".
TIndexSpec Key(const std::string& Table, const char* Fields) { return {"PK_" + Table, Fields, true, true}; }
// Makes a non-unique secondary index: Ix("tbTown", "Country", "CountryID") gives
// "IX_tbTown_Country".
TIndexSpec Ix(const std::string& Table, const char* Name, const char* Fields) {
    return {"IX_" + Table + "_" + Name, Fields, false, false};
}

// The layout rows of the gadget and of the main window share their columns.
TTableSpec Design(const std::string& Name) {
    return {Name,
            {Int("ID"), Int("PHeight"), Int("PWidth"), Int("PLeft"), Int("PUp"), Str("FontName", 255),
             Int("FontSize"), Str("FontColor", 40)},
            {Key(Name, "ID")}};
}

// Lists the 26 tables, and the push order is the creation order that Schema() returns.
std::vector<TTableSpec> MakeSchema() {
    std::vector<TTableSpec> s;
    // tbProperty, tbToDo and tbAccount get no index at all, and tbPrEvent gets only a non-unique
    // one.
    s.push_back({"tbProperty",
                 {Int("CityID"), Int("CountryID"), Int("TownID"), Dbl("Lat"), Dbl("Long"), Int("StartUp", 0),
                  Int("InsSetup", 0), Str("Version", 20), Int("Azan", 0), Int("AzanToDo", 0), Int("AzanPlay", 0),
                  Int("AzanToDoTime", 0), Str("AzanFile", 255)},
                 {}});
    s.push_back({"tbCountry", {Int("CountryID"), Str("CName", 50)}, {Key("tbCountry", "CountryID")}});
    s.push_back({"tbTown",
                 {Int("TownID"), Str("TownName", 50), Int("CountryID")},
                 {Key("tbTown", "TownID"), Ix("tbTown", "Country", "CountryID")}});
    s.push_back({"tbCity",
                 {Int("CityID"), Str("CityName", 50), Int("TownID"), Dbl("Latitude"), Dbl("Longitude")},
                 {Key("tbCity", "CityID"), Ix("tbCity", "Town", "TownID")}});
    // tbPhoneBook, tbGroup, tbSchedule and tbRss are the only tables with an auto-increment key.
    s.push_back({"tbPhoneBook",
                 {Auto("PersonID"), Str("FName", 50), Str("LName", 50), Str("Tel1", 30), Str("Tel2", 30),
                  Str("Mobile1", 30), Str("Mobile2", 30), Str("Dakheli", 10), Str("Address", 255), Int("GroupID"),
                  Str("WebSite", 255), Str("Email", 100), Memo("PDesc"), Int("PType", 0)},
                 {Key("tbPhoneBook", "PersonID")}});
    s.push_back({"tbGroup", {Auto("GroupID"), Str("GTitle", 50)}, {Key("tbGroup", "GroupID")}});
    s.push_back({"tbToDo",
                 {Memo("TTitle"), Str("TDate", 10), Str("TTime", 5), Str("WDate", 10), Str("WTime", 5), Int("TType"),
                  Str("TypeName", 20), Int("DayNum"), Str("DayName", 20), Int("MonthDay"), Int("TState"),
                  Int("ManageIns", 0), Int("DoPlay", 0), Str("PlayFile", 255)},
                 {}});
    s.push_back({"tbSchedule",
                 {Auto("SID"), Str("STitle", 100), Int("SDay"), Str("DayName", 20), Str("BTime", 5), Str("ETime", 5),
                  Int("TotalTime"), Str("Teacher", 100), Str("SColor", 40)},
                 {Key("tbSchedule", "SID")}});
    s.push_back({"tbAccount",
                 {Str("ATitle", 100), Str("UserName", 100), Str("Password", 100), Str("Question", 255),
                  Str("Answer", 255), Str("Link", 255)},
                 {}});
    s.push_back({"tbRss", {Auto("RssID"), Str("RTitle", 100), Str("RLink", 255)}, {Key("tbRss", "RssID")}});
    s.push_back({"tbAlbum", {Int("AlbumID"), Str("ATitle", 100)}, {Key("tbAlbum", "AlbumID")}});
    s.push_back({"tbPic", {Int("PicID"), Blob("Pic")}, {Key("tbPic", "PicID")}});
    s.push_back(Design("tbGajetDesign"));
    s.push_back(Design("tbMainDesign"));
    // OccasionRows never sets EState, and the MonthDay index spans two fields, Month then Day.
    s.push_back({"tbEvent",
                 {Int("EID"), Str("ETitle", 255), Memo("EDesc"), Int("FileN", 0), Int("Holiday", 0), Int("Day"),
                  Int("Month"), Str("CType", 1), Str("EState", 10)},
                 {Key("tbEvent", "EID"), Ix("tbEvent", "MonthDay", "Month;Day")}});
    // With no primary key here, EventID values are not forced to be unique; only EDate is indexed.
    s.push_back({"tbPrEvent",
                 {Int("EventID"), Str("EDate", 10), Str("ETitle", 255), Memo("EDesc"), Int("Day", 0)},
                 {Ix("tbPrEvent", "EDate", "EDate")}});
    // The key spans all three date fields, so each Solar date can appear only once.
    s.push_back({"tbMain",
                 {Int("Year"), Int("Month"), Int("Day"), Int("GYear"), Int("GMonth"), Int("GDay")},
                 {Key("tbMain", "Year;Month;Day")}});
    s.push_back({"tbFiles",
                 {Int("EID"), Str("ETitle", 255), Int("FType"), Str("FileExe", 10)},
                 {Key("tbFiles", "EID")}});
    // The daily tables from tbQuran to tbVelayat each key on a single integer ID.
    s.push_back({"tbQuran",
                 {Int("QID"), Str("Subject", 255), Memo("AText"), Memo("ATrans"), Int("ANum"), Str("SName", 50),
                  Memo("Tafsir")},
                 {Key("tbQuran", "QID")}});
    s.push_back({"tbHadis",
                 {Int("HID"), Str("HTitle", 255), Str("Writer", 255), Int("WNum"), Memo("HText"), Memo("HTrans"),
                  Str("Mine", 255)},
                 {Key("tbHadis", "HID")}});
    s.push_back({"tbAhkam", {Int("HokmID"), Memo("QText"), Memo("AText")}, {Key("tbAhkam", "HokmID")}});
    s.push_back({"tbQA", {Int("QID"), Memo("QText"), Memo("AText")}, {Key("tbQA", "QID")}});
    s.push_back({"tbMoshavere",
                 {Int("MID"), Str("Subject", 255), Memo("QText"), Str("Mine", 255)},
                 {Key("tbMoshavere", "MID")}});
    s.push_back({"tbSokhan",
                 {Int("SID"), Memo("QText"), Str("Writer", 255), Str("Mine", 255)},
                 {Key("tbSokhan", "SID")}});
    s.push_back({"tbSire", {Int("SID"), Str("Subject", 255), Memo("SText")}, {Key("tbSire", "SID")}});
    s.push_back({"tbVelayat", {Int("VID"), Memo("VText"), Str("Mine", 255)}, {Key("tbVelayat", "VID")}});
    return s;
}

}  // namespace

const std::vector<TTableSpec>& Schema() {
    // The function-local static is built on the first call, and its initialisation is thread-safe,
    // so callers may keep the returned reference.
    static const std::vector<TTableSpec> schema = MakeSchema();
    return schema;
}

// A linear search over the 26 tables that returns the first match.
const TTableSpec& TableSpec(const std::string& Name) {
    for (const TTableSpec& t : Schema())
        if (t.Name == Name) return t;
    // WriteDatabase relies on this throw to reject a row list for an unknown table.
    throw std::out_of_range("no table " + Name);
}

}  // namespace gen::db
