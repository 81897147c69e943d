/*
 * Builds and applies the phone-book search in two layers. PhoneFilterText gives the engine a
 * coarse LIKE filter with yeh, kaf and unmapped characters left open. PhoneRowMatches, set as the
 * record filter, then checks each candidate exactly as a prefix after folding yeh and kaf.
 * FieldsOf maps the combo index to one or two columns and serves both layers, so they always test
 * the same columns.
 */
#include "app/phonebook/PhoneSearch.h"

#include <vector>

#include "engine/components/dataset/VOZSqlQuote.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/rtl/CodePage.h"

namespace app {

namespace {

constexpr char16_t kPersianYeh = u'\u06CC', kArabicYeh = u'\u064A';
constexpr char16_t kPersianKaf = u'\u06A9', kArabicKaf = u'\u0643';

// An index outside TPhoneField, such as -1 from an empty combo, gives no columns: no field clause,
// and every row passes the record filter.
std::vector<const char*> FieldsOf(int FieldIndex) {
    switch (static_cast<TPhoneField>(FieldIndex)) {
    case TPhoneField::Name: return {"FName"};
    case TPhoneField::LName: return {"LName"};
    case TPhoneField::Tel: return {"Tel1", "Tel2"};
    case TPhoneField::Mobile: return {"Mobile1", "Mobile2"};
    }
    return {};
}

}  // namespace

std::string LikePatternOf(const QString& Search) {
    std::string out;
    // Works per code point, so a character outside the BMP becomes one "_" rather than two.
    for (char32_t c : Search.toUcs4()) {
        if (c == kPersianYeh || c == kArabicYeh || c == kPersianKaf || c == kArabicKaf) {
            out += '_';
            continue;
        }
        const std::optional<uint8_t> b = rtl::CharToCp1256(c);
        // A character with a code-page byte is copied as that byte; any other character becomes
        // "_". Typing "Ali" gives "Ali", and the "%" added later makes it a prefix pattern.
        out += b ? static_cast<char>(*b) : '_';
    }
    return out;
}

QString ToArabicYehKaf(const QString& Text) {
    QString out = Text;
    out.replace(QChar(kPersianYeh), QChar(kArabicYeh));
    out.replace(QChar(kPersianKaf), QChar(kArabicKaf));
    return out;
}

std::string PhoneFilterText(const QString& Search, int FieldIndex, int32_t GroupID) {
    // The "%" is appended before quoting, so the whole pattern, wildcard included, becomes one
    // quoted literal.
    const std::string q = voz::QuoteSqlString(LikePatternOf(Search) + '%');
    const std::vector<const char*> fields = FieldsOf(FieldIndex);
    std::string filter;
    if (fields.size() == 1) {
        filter = std::string(fields[0]) + " Like " + q;
    } else if (fields.size() == 2) {
        // For the number fields either column may match, e.g. (Tel1 Like 'x%')or (Tel2 Like 'x%').
        filter = std::string("(") + fields[0] + " Like " + q + ")or (" + fields[1] + " Like " + q + ")";
    }
    if (GroupID != 0) {
        // With an unknown field index and a group, the filter is the group condition alone; with
        // neither, it is empty.
        if (!filter.empty()) filter += "\r\nAnd ";
        filter += "GroupID = " + std::to_string(GroupID);
    }
    return filter;
}

bool PhoneRowMatches(const db::TDataSet& Table, const QString& Search, int FieldIndex) {
    const std::vector<const char*> fields = FieldsOf(FieldIndex);
    if (fields.empty()) return true;
    const QString want = ToArabicYehKaf(Search);
    for (const char* name : fields) {
        const db::TField* f = Table.FindField(name);
        // A missing or null column cannot match, but the other column is still checked.
        if (f == nullptr || f->IsNull()) continue;
        const QString have = ToArabicYehKaf(QString::fromStdU16String(f->AsWideString()));
        // The case-insensitive flag only affects letters that have case. An empty search matches
        // any non-null column.
        if (have.startsWith(want, Qt::CaseInsensitive)) return true;
    }
    return false;
}

void ApplyPhoneSearch(db::TDataSet& Table, const QString& Search, int FieldIndex, int32_t GroupID) {
    const std::string filter = PhoneFilterText(Search, FieldIndex, GroupID);
    // The old filter is kept so that, if the new one is refused, it is restored before the error
    // passes on.
    const std::string previous = Table.Filter();
    try {
        Table.SetFilter(filter);
    } catch (...) {
        Table.SetFilter(previous);
        throw;
    }
    // Search and FieldIndex are captured by value, so the record filter keeps this call's text
    // until the next search replaces it.
    Table.SetOnFilterRecord([Search, FieldIndex](db::TDataSet& T, bool& Accept) {
        Accept = PhoneRowMatches(T, Search, FieldIndex);
    });
    Table.SetFiltered(true);
    // An inactive table is only configured, not refreshed.
    if (Table.Active()) Table.Refresh();
}

}  // namespace app
