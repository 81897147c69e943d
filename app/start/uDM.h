// The data module: the one road of every window to the database, and the
// day's state the windows read.
//
// It owns the database component, the table components, the three query
// components and the data sources (all held through its component owner,
// freed last first when it goes), and the day's values (TTodayState, whose
// documented names are its public fields, TodayYear to SunPic). One instance exists while the
// program runs, created before any window; DM points at it.
//
// The day's values are those of the day the clock shows: the gadget's
// minute tick calls CheckNewDay, which computes them again (dates, the
// to-do query, prayer and sun times) once the date has changed, so a
// program left running over midnight raises the new day's alarms. Every
// place that reopens the to-do query calls OpenToDoQuery, which builds the
// text for the current day.
//
// The database file is "Database/LumbraxDB.VOZ" under the program's folder;
// its password is a setting (platform/ui/base/DatabaseSettings.h).
// A database that cannot be opened raises from DataModuleCreate with the
// component's own message and leaves Database closed: the program shows
// that one message and stops (main.cpp), instead of letting every window
// fail on closed tables in turn.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include <QString>

#include "app/net/NetChecks.h"
#include "app/start/TodayState.h"
#include "calendar/CalendarServices.h"
#include "engine/components/session/VOZComponentOwner.h"
#include "platform/ui/base/Forms.h"
#include "platform/ui/net/NetSettings.h"

namespace db {
class TDataSource;
class TDataSet;
}  // namespace db

namespace voz {
class TVOZDatabase;
class TVOZTable;
class TVOZQuery;
}  // namespace voz

namespace ui {
class TTcpClient;
}

namespace app {

class TDM : public ui::TDataModule, public voz::TVOZComponentOwner, public TTodayState {
public:
    TDM();
    ~TDM() override;

    // ---- components, in the order of the form (names as documented) ----
    voz::TVOZDatabase* Database = nullptr;     // DatabaseName "Data"
    voz::TVOZQuery* QryDefult = nullptr;       // shared one-off query: close, set the text, open
    voz::TVOZQuery* QryEvent = nullptr;        // occasions of a day or month
    db::TDataSource* QryEventDS = nullptr;
    voz::TVOZTable* tbProperty = nullptr;      // the settings row
    db::TDataSource* tbPropertyDS = nullptr;
    voz::TVOZTable* tbPhoneBook = nullptr;     // Filtered
    db::TDataSource* tbPhoneBookDS = nullptr;
    voz::TVOZTable* tbGroup = nullptr;
    db::TDataSource* tbGroupDS = nullptr;
    voz::TVOZTable* tbRss = nullptr;
    db::TDataSource* tbRssDS = nullptr;
    voz::TVOZTable* tbToDo = nullptr;
    db::TDataSource* tbToDoDS = nullptr;
    voz::TVOZQuery* QryToDo = nullptr;         // today's to-do alarms
    voz::TVOZTable* tbSchedule = nullptr;
    db::TDataSource* tbScheduleDS = nullptr;
    voz::TVOZTable* tbAccount = nullptr;       // Filtered
    db::TDataSource* tbAccountDS = nullptr;
    voz::TVOZTable* tbPic = nullptr;

    // ---- the day's state: the public fields of TTodayState ----
    TTodayState& Today() { return *this; }
    const TTodayState& Today() const { return *this; }

    // ---- query helper: close, set the whole text, open ----
    static void OpenQuery(voz::TVOZQuery& Query, const QString& Sql);

    // ---- start-up steps (DataModuleCreate runs them in this order) ----
    // Closes, sets the password and file name, opens; raises when the file
    // is missing or cannot be opened.
    void OpenDatabase();
    void OpenTables();         // tbProperty, tbGroup, tbToDo, tbSchedule, tbAccount, tbPic
    void ReadCityName();       // CityName from tbCity, "نامشخص" without a row
    void ApplyStartUp();       // StartUp 2: write the autostart entry; StartUp := 1 when writable
    void OpenToDoQuery();      // today's to-do alarms, for the day the clock shows now
    void ComputeToday();       // coordinates, the three dates, prayer and sun times
    // When the clock's date is no longer the one the day's values were
    // computed for: computes them again and reopens the to-do query; true
    // when it did.
    bool CheckNewDay();

    // ---- start with the desktop ----
    static void RunOnStartup(const QString& sProgTitle, const QString& sCmdLine, bool bRunOnce);
    static void RemoveOnStartup(const QString& sProgTitle);

    // ---- network checks (app/net) ----
    // A TCP connection to the product server could be made (up to three
    // tries); false at once when no server host is configured.
    bool IsConnectedToInternet();
    // The installation report was acknowledged ("OK" in the answer); false
    // on any failure, which is never raised.
    bool InsSetup();
    // The server's version against the stored Version; failures give Unknown.
    TVersionCheck CheckVersion();
    ui::TNetSettings NetSettings;  // the server host (empty: no request at all) and the time-outs
    ui::TTcpClient& TcpClient();

    // ---- dates, times, Lunar dates, calls to prayer ----
    QString GetDate() const;           // today's Solar date YYYY/MM/DD
    QString GetTime(bool S) const;     // HH:MM[:SS], the hour after midnight 24
    QString CheckTime(const QString& MyTime) const;
    QString DifferenceTime(const QString& BeginT, const QString& EndT, bool AddP = false) const;
    static uint16_t DayCountInDate(uint16_t D, uint16_t M);
    static QString GetNextPriorDay(uint16_t Year, uint16_t Month, uint16_t Day, int32_t DayCount);
    // Moves the date picker (set by the date picker when it is created).
    void NextPriorDay(uint16_t Year, uint16_t Month, uint16_t Day, int32_t DayCount);
    cal::DatePickerSink* DatePicker = nullptr;
    static void ShamsiToGhamari(uint16_t& Year, uint16_t& Month, uint16_t& Day);
    void ShamsiToGhamari2(uint16_t& Y, uint16_t& M, uint16_t& D);
    static QString DaysToGhamari(int32_t Days);
    // The next call of the Solar day (D, M) of this year, with its kind and
    // reminder time; then sunrise, sunset and day or night.
    void SetAzanTime(uint16_t D, uint16_t M);
    void SetSunTime(uint16_t D, uint16_t M);

    // tbProperty's fields, read for the alarms and the gadget.
    int32_t PropertyInt(const char* FieldName) const;
    QString PropertyText(const char* FieldName) const;

    // The calendar table and the settings row, as the calendar reads them.
    const cal::LunarTable& LunarTable() const;
    const cal::SettingsReader& Settings() const;

protected:
    void DataModuleCreate() override;

private:
    class TLunarTable;
    class TSettings;
    std::unique_ptr<TLunarTable> FLunarTable;
    std::unique_ptr<TSettings> FSettings;
    std::unique_ptr<ui::TTcpClient> FTcpClient;
};

// The data module in use (the one constructed last), or nullptr.
extern TDM* DM;

}  // namespace app
