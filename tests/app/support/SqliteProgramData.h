// The data module as the windows see it, over an in-memory SQLite database
// that holds the program's tables: the windows' SQL texts run unchanged, and
// a test fills only the rows it needs. Every text run is logged.
#pragma once

#include <sqlite3.h>

#include <QString>
#include <QStringList>

#include "app/picker/ProgramData.h"

namespace apptest {

class TSqliteProgramData final : public app::TProgramData {
public:
    TSqliteProgramData();
    ~TSqliteProgramData() override;

    // Runs statements that return nothing (CREATE, INSERT); fails the test on error.
    void Exec(const QString& Sql);
    // Inserts one row: values in the table's column order, NULL for a null QVariant.
    void Insert(const QString& Table, const QVariantList& Values);

    app::TQueryRows RunDefult(const QString& Sql) override { return Run(Sql, FDefultLog); }
    app::TQueryRows RunEvent(const QString& Sql) override { return Run(Sql, FEventLog); }
    std::optional<QByteArray> Picture(int32_t PicID) override;
    app::TTodayDates Today() const override { return FToday; }
    double Latitude() const override { return FLatitude; }
    double Longitude() const override { return FLongitude; }

    // Today as the Solar date Y/M/D (Lunar by the table or arithmetic).
    void SetToday(uint16_t Y, uint16_t M, uint16_t D);
    app::TTodayDates FToday;
    double FLatitude = 35.6961, FLongitude = 51.4231;  // Tehran

    QStringList FDefultLog, FEventLog;
    int QueryCount() const { return static_cast<int>(FDefultLog.size() + FEventLog.size()); }
    void ClearLogs() {
        FDefultLog.clear();
        FEventLog.clear();
    }

    // tbMain rows for Solar month Y/M whose Lunar dates start at Lunar
    // LY/LM/LD on day 1 and run through Lunar months of the given lengths.
    void AddLunarMonth(uint16_t Y, uint16_t M, uint16_t LY, uint16_t LM, uint16_t LD,
                       std::initializer_list<int> LunarMonthLengths);

private:
    app::TQueryRows Run(const QString& Sql, QStringList& Log);
    sqlite3* FDb = nullptr;
};

}  // namespace apptest
