/*
 * The constructor creates every component, binds each to the database name "Data" and publishes
 * the instance through DM. DataModuleCreate then opens the database and the tables, reads the
 * city, applies the start-up setting, opens today's to-do query and computes the day's values. The
 * Lunar-table adapter reads tbMain through the shared query QryDefult, and the settings adapter
 * reads the settings row. The remaining methods forward to the calendar, platform and network
 * helpers and convert between QString and std::string.
 */
#include "app/start/uDM.h"

#include <QCoreApplication>
#include <QFile>

#include "app/start/CommitStop.h"
#include "app/start/DataModuleSql.h"
#include "calendar/AzanTime.h"
#include "calendar/DateTexts.h"
#include "calendar/Lunar.h"
#include "calendar/utSolarDate.h"
#include "engine/components/database/VOZDatabase.h"
#include "engine/components/table/VOZTable.h"
#include "engine/sql/query/VOZQuery.h"
#include "platform/db/DataSource.h"
#include "platform/rtl/Clock.h"
#include "platform/ui/base/Autostart.h"
#include "platform/ui/base/DatabaseSettings.h"
#include "platform/ui/base/Paths.h"
#include "platform/ui/base/Messages.h"
#include "platform/ui/net/TcpClient.h"

namespace app {

// The constructor sets this and the destructor clears it only while it still points at that
// instance, so a newer module is never unset by an older one's end.
TDM* DM = nullptr;

namespace {

const char* const kDatabaseName = "Data";

// QString::fromStdString reads the bytes as UTF-8.
QString FromAscii(const std::string& Text) { return QString::fromStdString(Text); }
std::string ToStd(const QString& Text) { return Text.toStdString(); }

// Reads the field through its wide string, which maps straight onto QString's UTF-16.
QString FieldText(const db::TField& Field) {
    const std::u16string wide = Field.AsWideString();
    return QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size()));
}

// Lives for one CheckTime call and passes any message the calendar raises to the program's message
// helper.
class TMessagesSink final : public cal::MessageSink {
public:
    void ShowMessage(const std::u16string& Text) override {
        ui::Messages().ShowMessage(QString::fromUtf16(Text.data(), static_cast<qsizetype>(Text.size())));
    }
};

}  // namespace

// tbMain through the shared query, as the Lunar conversion reads it.
class TDM::TLunarTable final : public cal::LunarTable {
public:
    explicit TLunarTable(TDM& Owner) : LOwner(Owner) {}
    // Goes through QryDefult and replaces whatever that shared query held, so a caller cannot keep
    // QryDefult's rows across a Lunar conversion. A date with no row gives nullopt.
    std::optional<cal::TLunarDate> Find(uint16_t Year, uint16_t Month, uint16_t Day) const override {
        voz::TVOZQuery& q = *LOwner.QryDefult;
        OpenQuery(q, FromAscii(cal::LunarTableSQL(Year, Month, Day)));
        if (q.IsEmpty()) return std::nullopt;
        return cal::TLunarDate{static_cast<uint16_t>(q.FieldByName("GYear").AsInteger()),
                               static_cast<uint16_t>(q.FieldByName("GMonth").AsInteger()),
                               static_cast<uint16_t>(q.FieldByName("GDay").AsInteger())};
    }

private:
    TDM& LOwner;
};

class TDM::TSettings final : public cal::SettingsReader {
public:
    explicit TSettings(const TDM& Owner) : LOwner(Owner) {}
    int32_t AzanToDoTime() const override { return LOwner.PropertyInt("AzanToDoTime"); }

private:
    const TDM& LOwner;
};

// The adapters only store a reference to *this here and use it when called later, after the body
// has made the components.
TDM::TDM()
    : FLunarTable(std::make_unique<TLunarTable>(*this)),
      FSettings(std::make_unique<TSettings>(*this)),
      FTcpClient(std::make_unique<ui::TTcpClient>()) {
    Database = Make<voz::TVOZDatabase>();
    Database->SetDatabaseName(kDatabaseName);
    Database->SetSessionName("Default");
    Database->SetExclusive(false);
    Database->SetMultiUser(false);
    Database->SetMaxConnections(500);

    // Ownership of each data source moves into Insert. The raw pointer returned stays an observer
    // for the fields below.
    auto source = [this](db::TDataSet* DataSet) {
        auto made = std::make_unique<db::TDataSource>();
        made->SetDataSet(DataSet);
        db::TDataSource* result = made.get();
        Insert(std::move(made));
        return result;
    };
    auto query = [this] {
        voz::TVOZQuery* q = Make<voz::TVOZQuery>();
        q->SetDatabaseName(kDatabaseName);
        return q;
    };
    // Filtered is false unless given. tbPhoneBook and tbAccount are the two tables made with it
    // on.
    auto table = [this](const char* Name, bool Filtered = false) {
        voz::TVOZTable* t = Make<voz::TVOZTable>();
        t->SetDatabaseName(kDatabaseName);
        t->SetTableName(Name);
        t->SetFiltered(Filtered);
        return t;
    };
    QryDefult = query();
    QryEvent = query();
    QryEventDS = source(QryEvent);
    tbProperty = table("tbProperty");
    tbPropertyDS = source(tbProperty);
    tbPhoneBook = table("tbPhoneBook", true);
    tbPhoneBookDS = source(tbPhoneBook);
    tbGroup = table("tbGroup");
    tbGroupDS = source(tbGroup);
    tbRss = table("tbRss");
    tbRssDS = source(tbRss);
    tbToDo = table("tbToDo");
    tbToDoDS = source(tbToDo);
    QryToDo = query();
    tbSchedule = table("tbSchedule");
    tbScheduleDS = source(tbSchedule);
    tbAccount = table("tbAccount", true);
    tbAccountDS = source(tbAccount);
    // tbPic gets no data source. tbPhoneBook and tbRss are made here but are not opened by
    // OpenTables.
    tbPic = table("tbPic");

    NetSettings = ui::NetSettingsFromEnvironment();
    DM = this;
}

TDM::~TDM() {
    if (DM == this) DM = nullptr;
}

// Every one-off query goes through here: close, replace the whole text (as UTF-16), then open.
void TDM::OpenQuery(voz::TVOZQuery& Query, const QString& Sql) {
    Query.Close();
    Query.SQL().SetText(Sql.toStdU16String());
    Query.Open();
}

// Order matters. Tables must be open before ReadCityName, ApplyStartUp and ComputeToday read
// tbProperty. OpenToDoQuery and ComputeToday need the database open, and a raise from OpenDatabase
// stops every later step.
void TDM::DataModuleCreate() {
    OpenDatabase();
    OpenTables();
    ReadCityName();
    ApplyStartUp();
    OpenToDoQuery();
    ComputeToday();
    // The TCP client exists from construction; its host and time-outs are
    // set from NetSettings at each probe.
}

void TDM::OpenDatabase() {
    Database->Close();
    // The password and file name are set while the database is closed, so the following Open uses
    // both.
    Database->SetPasswordText(ui::DatabasePassword());
    // A file name reaches the engine as the system's own bytes, whatever
    // letters the user's folder is named in.
    Database->SetDatabaseFileName(
        QFile::encodeName(ui::ProgramPath(QString::fromLatin1(ui::kDatabaseFile))).toStdString());
    Database->Open();
    // Installed after the open, as CommitStop.h requires, so the seam covers this database's
    // commits.
    InstallCommitStop(*Database);
}

void TDM::OpenTables() {
    for (voz::TVOZTable* t : {tbProperty, tbGroup, tbToDo, tbSchedule, tbAccount, tbPic}) t->Open();
}

void TDM::ReadCityName() {
    OpenQuery(*QryDefult, CityNameSql(PropertyInt("CityID")));
    CityName = QryDefult->IsEmpty() ? QStringLiteral("نامشخص") : FieldText(QryDefult->FieldByName("CityName"));
}

void TDM::ApplyStartUp() {
    // Only StartUp 2 acts. It writes the autostart entry and then stores 1. On a read-only
    // database the value stays 2, so the entry is written again at the next start.
    if (PropertyInt("StartUp") != 2) return;
    RunOnStartup(QStringLiteral("Toravelin"), QCoreApplication::applicationFilePath(), false);
    if (Database->ReadOnly()) return;
    tbProperty->Edit();
    tbProperty->FieldByName("StartUp").SetAsInteger(1);
    tbProperty->Post();
}

void TDM::OpenToDoQuery() {
    const QString date = GetDate();
    // rtl::DayOfWeek's 1 to 7 is mapped to the table's week: a Saturday, 7, gives 0.
    const int32_t weekDay = ToDoWeekDay(rtl::DayOfWeek(rtl::Now()));
    // GetDate is YYYY/MM/DD, so characters 8 and 9 are the day: "1405/09/24" gives 24.
    const int32_t monthDay = date.mid(8, 2).toInt();
    OpenQuery(*QryToDo, ToDoQuerySql(date, weekDay, monthDay));
}

void TDM::ComputeToday() {
    // The coordinates must be stored before SetAzanTime and SetSunTime, which copy them into their
    // state.
    Latitude = tbProperty->FieldByName("Lat").AsFloat();
    Longitude = tbProperty->FieldByName("Long").AsFloat();
    // y, m and d are converted in place. The Gregorian date is stored first, then turned into the
    // Solar date, then into the Lunar date through the Lunar table, which reuses QryDefult.
    uint16_t y, m, d;
    rtl::DecodeDate(rtl::Now(), y, m, d);
    TodayYearM = y, TodayMonthM = m, TodayDayM = d;
    cal::GregorianToPersian(y, m, d);
    TodayYear = y, TodayMonth = m, TodayDay = d;
    ShamsiToGhamari2(y, m, d);
    TodayYearGH = y, TodayMonthGH = m, TodayDayGH = d;
    // Prayer and sun times use the Solar day and month just stored, together with TodayYear.
    SetAzanTime(TodayDay, TodayMonth);
    SetSunTime(TodayDay, TodayMonth);
}

bool TDM::CheckNewDay() {
    const QString today = GetDate();
    // Compares the clock's Solar date text with the stored date's text. A stored 1405/09/24
    // against a clock showing 1405/09/25 recomputes. An unchanged date returns false without
    // touching the queries.
    if (today == FromAscii(cal::SolarDateText(TodayYear, TodayMonth, TodayDay))) return false;
    OpenToDoQuery();
    ComputeToday();
    return true;
}

void TDM::RunOnStartup(const QString& sProgTitle, const QString& sCmdLine, bool bRunOnce) {
    ui::RunOnStartup(sProgTitle, sCmdLine, bRunOnce);
}

void TDM::RemoveOnStartup(const QString& sProgTitle) { ui::RemoveOnStartup(sProgTitle); }

ui::TTcpClient& TDM::TcpClient() { return *FTcpClient; }

bool TDM::IsConnectedToInternet() { return app::IsConnectedToInternet(*FTcpClient, NetSettings); }
bool TDM::InsSetup() { return app::InsSetup(NetSettings); }
TVersionCheck TDM::CheckVersion() { return app::CheckVersion(NetSettings, PropertyText("Version")); }

QString TDM::GetDate() const { return FromAscii(cal::GetDate()); }
QString TDM::GetTime(bool S) const { return FromAscii(cal::GetTime(S)); }

// The sink shows any message CheckTime raises through the program's message helper.
QString TDM::CheckTime(const QString& MyTime) const {
    TMessagesSink sink;
    return FromAscii(cal::CheckTime(ToStd(MyTime), sink));
}

QString TDM::DifferenceTime(const QString& BeginT, const QString& EndT, bool AddP) const {
    return FromAscii(cal::DifferenceTime(ToStd(BeginT), ToStd(EndT), AddP));
}

uint16_t TDM::DayCountInDate(uint16_t D, uint16_t M) { return cal::DayCountInDate(D, M); }

QString TDM::GetNextPriorDay(uint16_t Year, uint16_t Month, uint16_t Day, int32_t DayCount) {
    return FromAscii(cal::GetNextPriorDay(Year, Month, Day, DayCount));
}

void TDM::NextPriorDay(uint16_t Year, uint16_t Month, uint16_t Day, int32_t DayCount) {
    // Does nothing until a date picker has set DatePicker.
    if (DatePicker) cal::NextPriorDay(Year, Month, Day, DayCount, *FLunarTable, *DatePicker);
}

void TDM::ShamsiToGhamari(uint16_t& Year, uint16_t& Month, uint16_t& Day) { cal::ShamsiToGhamari(Year, Month, Day); }

// Unlike the static ShamsiToGhamari, this one reads the Lunar table, so it needs the open database
// and overwrites QryDefult.
void TDM::ShamsiToGhamari2(uint16_t& Y, uint16_t& M, uint16_t& D) { cal::ShamsiToGhamari2(*FLunarTable, Y, M, D); }

QString TDM::DaysToGhamari(int32_t Days) { return FromAscii(cal::DaysToGhamari(Days)); }

// Each call starts from a fresh state, so only the coordinates carry in. The results overwrite
// AzanTime, AzanType and AzanToDo.
void TDM::SetAzanTime(uint16_t D, uint16_t M) {
    cal::TPrayerState state;
    state.Latitude = Latitude;
    state.Longitude = Longitude;
    cal::SetAzanTime(state, *FSettings, D, M, TodayYear);
    AzanTime = FromAscii(state.AzanTime);
    AzanType = state.AzanType;
    AzanToDo = FromAscii(state.AzanToDo);
}

void TDM::SetSunTime(uint16_t D, uint16_t M) {
    cal::TPrayerState state;
    state.Latitude = Latitude;
    state.Longitude = Longitude;
    cal::SetSunTime(state, D, M, TodayYear);
    SunRiseTime = FromAscii(state.SunRiseTime);
    SunSetTime = FromAscii(state.SunSetTime);
    SunPic = state.SunPic;
}

int32_t TDM::PropertyInt(const char* FieldName) const {
    const db::TField& f = tbProperty->FieldByName(FieldName);
    // A null field reads as 0, so an unset setting such as StartUp never matches 2.
    return f.IsNull() ? 0 : f.AsInteger();
}

QString TDM::PropertyText(const char* FieldName) const { return FieldText(tbProperty->FieldByName(FieldName)); }

const cal::LunarTable& TDM::LunarTable() const { return *FLunarTable; }
const cal::SettingsReader& TDM::Settings() const { return *FSettings; }

}  // namespace app
