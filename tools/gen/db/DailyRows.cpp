// The daily content tables, keyed by the day of the Solar year (1 to 366).
// The Quran page shows a real verse a day; the other pages cycle through the
// short sample texts of data/daily/, each marked as a sample.
#include "tools/gen/art/GenArt.h"
#include "tools/gen/db/Rows.h"
#include "tools/gen/db/Schema.h"
#include "tools/gen/db/SeedFile.h"

namespace gen::db {

namespace {

// Exactly one verse for each day of the year. Every line must carry its day number in order, a
// surah from 1 to 114, an ayah from 1 to 286, and both the surah's name and the verse text.
TTableRows Quran(const TSeeds& Seeds) {
    const TSeedFile verses(Seeds.Data / "quran" / "verses.tsv", '\t');
    if (verses.Count() != kDaysOfYear)
        throw ESeedError((Seeds.Data / "quran" / "verses.tsv").string() + ": " + std::to_string(verses.Count()) +
                         " verses, one a day needs " + std::to_string(kDaysOfYear));
    TTableRows out{"tbQuran", {}};
    for (int32_t i = 0; i < verses.Count(); ++i) {
        if (verses.Int(i, "day") != i + 1) verses.Fail(i, "the days are not numbered 1, 2, 3 ... in order");
        const int32_t surah = verses.Int(i, "surah"), ayah = verses.Int(i, "ayah");
        if (surah < 1 || surah > 114 || ayah < 1 || ayah > 286) verses.Fail(i, "no such verse");
        const std::u16string name = verses.Text(i, "surah_name"), text = verses.Text(i, "text");
        if (name.empty() || text.empty()) verses.Fail(i, "a verse without its text or its surah's name");
        // The subject is built from the surah name and the ayah number in Persian digits. The
        // translation and commentary are fixed sample texts, and the commentary ends with the
        // licence of the Arabic text.
        out.Rows.push_back({{"QID", i + 1},
                            {"Subject", u"آیه روز: سوره " + name + u"، آیه " + PersianDigits(ayah)},
                            {"AText", text},
                            {"ATrans", std::u16string(u"(نمونه) ترجمه فارسی آیه در این نسخه نیامده است.")},
                            {"ANum", ayah},
                            {"SName", name},
                            {"Tafsir", std::u16string(u"(نمونه) در نسخه نهایی، توضیح کوتاهی درباره آیه روز این‌جا "
                                                      u"می‌آید.\r\nمتن عربی آیات از بسته quran-json با مجوز ") +
                                           gen::art::kQuranLicence + u" است."}});
    }
    return out;
}

// Table Table keyed by KeyColumn for every day of the year; day k takes
// record (k - 1) mod n of data/daily/<File>. Columns maps each table column
// to its seed column; WNum-like integer columns are listed in IntColumns.
TTableRows Cycled(const TSeeds& Seeds, const std::string& Table, const std::string& KeyColumn, const char* File,
                  const std::vector<std::pair<std::string, std::string>>& Columns,
                  const std::vector<std::pair<std::string, std::string>>& IntColumns = {}) {
    const TSeedFile seed(Seeds.Data / "daily" / File, '\t');
    // An empty file is refused here, before the modulo below could divide by zero.
    if (seed.Count() == 0) throw ESeedError((Seeds.Data / "daily" / File).string() + ": no texts");
    // Every listed text column of every record is checked before any row is made, so an empty
    // field fails even in a record that no day reaches.
    for (int32_t i = 0; i < seed.Count(); ++i)
        for (const auto& [column, seedColumn] : Columns)
            if (seed.Raw(i, seedColumn).empty()) seed.Fail(i, "'" + seedColumn + "' is empty");
    TTableRows out{Table, {}};
    for (int32_t day = 1; day <= kDaysOfYear; ++day) {
        // With 5 records, days 1 to 5 take records 0 to 4, and day 6 starts again at record 0.
        const int32_t i = (day - 1) % seed.Count();
        // Each row holds the key column first, then the text columns, then the integer columns, in
        // the order given.
        TRow row{{KeyColumn, day}};
        for (const auto& [column, seedColumn] : Columns) row.emplace_back(column, seed.Text(i, seedColumn));
        for (const auto& [column, seedColumn] : IntColumns) row.emplace_back(column, seed.Int(i, seedColumn));
        out.Rows.push_back(std::move(row));
    }
    return out;
}

}  // namespace

// One table per daily page: the Quran verses, then the seven cycled tables, each from its own seed
// file and with its own key column.
std::vector<TTableRows> DailyRows(const TSeeds& Seeds) {
    std::vector<TTableRows> out;
    out.push_back(Quran(Seeds));
    // tbHadis is the only table given an integer column, WNum, read from the seed's wnum column.
    out.push_back(Cycled(Seeds, "tbHadis", "HID", "hadis.tsv",
                         {{"HTitle", "title"}, {"Writer", "writer"}, {"HText", "text"}, {"HTrans", "translation"},
                          {"Mine", "source"}},
                         {{"WNum", "wnum"}}));
    out.push_back(Cycled(Seeds, "tbAhkam", "HokmID", "ahkam.tsv", {{"QText", "question"}, {"AText", "answer"}}));
    out.push_back(Cycled(Seeds, "tbQA", "QID", "qa.tsv", {{"QText", "question"}, {"AText", "answer"}}));
    out.push_back(Cycled(Seeds, "tbMoshavere", "MID", "moshavere.tsv",
                         {{"Subject", "subject"}, {"QText", "text"}, {"Mine", "source"}}));
    out.push_back(Cycled(Seeds, "tbSokhan", "SID", "sokhan.tsv",
                         {{"QText", "text"}, {"Writer", "writer"}, {"Mine", "source"}}));
    out.push_back(Cycled(Seeds, "tbSire", "SID", "sire.tsv", {{"Subject", "subject"}, {"SText", "text"}}));
    out.push_back(Cycled(Seeds, "tbVelayat", "VID", "velayat.tsv", {{"VText", "text"}, {"Mine", "source"}}));
    return out;
}

}  // namespace gen::db
