// What the date picker, the main window, its pages and the viewer need of
// the data module: its two queries (the shared one-off query and the
// occasions query, each closed, given its text and opened for every use),
// the pictures of tbPic, today's date in the three calendars and the
// user's place.
//
// The windows hold a TProgramData instead of the data module itself, so
// that a test can run them on a small database of its own; the program
// hands them the data module through TDMProgramData (mainwin/). A query
// answers with a copy of its rows: a window never relies on a result
// another caller left in a shared query, and a row it keeps (the occasion
// on show) stays what it was whatever query runs next.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "calendar/CalendarServices.h"

namespace app {

// One row of a query's result: its fields by name (names match ignoring
// case, as the data set's FieldByName does). Reading a field the row does
// not have gives the empty value, as a day without content reads empty.
class TQueryRow {
public:
    void Add(const QString& Name, const QVariant& Value) { FFields.emplace_back(Name, Value); }

    bool Has(const QString& Name) const { return Find(Name) != nullptr; }
    QVariant Value(const QString& Name) const;
    bool IsNull(const QString& Name) const;
    QString Str(const QString& Name) const;
    int32_t Int(const QString& Name) const;
    double Float(const QString& Name) const;
    QByteArray Bytes(const QString& Name) const;

private:
    const QVariant* Find(const QString& Name) const;
    std::vector<std::pair<QString, QVariant>> FFields;
};
using TQueryRows = std::vector<TQueryRow>;

// Today in the three calendars, as the data module computed it at start.
struct TTodayDates {
    uint16_t Year = 0, Month = 0, Day = 0;        // Solar
    uint16_t YearGH = 0, MonthGH = 0, DayGH = 0;  // Lunar
    uint16_t YearM = 0, MonthM = 0, DayM = 0;     // Gregorian
};

class TProgramData {
public:
    virtual ~TProgramData() = default;

    // The shared query QryDefult and the occasions query QryEvent: closed,
    // given Sql and opened; the rows it returned. Errors of the query pass on.
    virtual TQueryRows RunDefult(const QString& Sql) = 0;
    virtual TQueryRows RunEvent(const QString& Sql) = 0;

    // The picture PicID of tbPic: no value when no row has that id, an
    // empty array when its Pic is NULL, else the PNG bytes.
    virtual std::optional<QByteArray> Picture(int32_t PicID) = 0;

    // Opens the tables the main window's own pages read (the phone book
    // and the news feeds), as its creation does.
    virtual void OpenMainWindowTables() {}

    virtual TTodayDates Today() const = 0;
    virtual double Latitude() const = 0;
    virtual double Longitude() const = 0;
};

// The calendar table tbMain read through the shared query, as the data
// module's ShamsiToGhamari2 reads it.
class TQueryLunarTable final : public cal::LunarTable {
public:
    explicit TQueryLunarTable(TProgramData& Data) : FData(Data) {}
    std::optional<cal::TLunarDate> Find(uint16_t Year, uint16_t Month, uint16_t Day) const override;

private:
    TProgramData& FData;
};

// The SQL texts of the program join their lines with CR LF and quote
// strings by doubling their apostrophes.
QString SqlLines(std::initializer_list<QString> Lines);
QString QuotedStr(const QString& Text);

}  // namespace app
