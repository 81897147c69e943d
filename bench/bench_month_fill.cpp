// The date picker's month fill on the shipped database: one query for the
// month's Solar holidays and, for every other day, its Lunar date from
// tbMain and one Lunar holiday query (about sixty queries, all on the main
// thread; the window waits for them).
//
// The program folder is $KOVENAL_HOME, else the one this build fills.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QString>

#include <cstdlib>
#include <memory>

#include "app/picker/MonthGrid.h"
#include "app/picker/QueryProgramData.h"
#include "engine/components/table/VOZTable.h"
#include "engine/components/database/VOZDatabase.h"
#include "engine/sql/VOZSQLRuntime.h"
#include "engine/sql/query/VOZQuery.h"
#include "platform/ui/base/DatabaseSettings.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/base/Paths.h"

namespace {

// The data module's two queries and picture table on the shipped file.
class ShippedData final : public app::TQueryProgramData {
public:
    ShippedData() : ShippedData(Parts()) {}
    app::TTodayDates Today() const override { return {}; }
    double Latitude() const override { return 0; }
    double Longitude() const override { return 0; }

private:
    struct TParts {
        std::unique_ptr<voz::TVOZDatabase> Database;
        std::unique_ptr<voz::TVOZQuery> Defult, Event;
        std::unique_ptr<voz::TVOZTable> Pic;
    };
    static TParts Parts() {
        TParts p;
        p.Database = std::make_unique<voz::TVOZDatabase>();
        p.Database->SetDatabaseName("Data");
        p.Database->SetDatabaseFileName(ui::ProgramPath(QString::fromLatin1(ui::kDatabaseFile)).toStdString());
        p.Database->SetPasswordText(ui::DatabasePassword());
        p.Database->Open();
        p.Defult = std::make_unique<voz::TVOZQuery>();
        p.Event = std::make_unique<voz::TVOZQuery>();
        p.Pic = std::make_unique<voz::TVOZTable>();
        for (voz::TVOZDataSet* set : {static_cast<voz::TVOZDataSet*>(p.Defult.get()),
                                      static_cast<voz::TVOZDataSet*>(p.Event.get()),
                                      static_cast<voz::TVOZDataSet*>(p.Pic.get())})
            set->SetDatabaseName("Data");
        p.Pic->SetTableName("tbPic");
        return p;
    }
    explicit ShippedData(TParts p) : TQueryProgramData(*p.Defult, *p.Event, *p.Pic), FParts(std::move(p)) {}
    TParts FParts;
};

void MonthFill(benchmark::State& State) {
    voz::SQLRuntime runtime;
    if (!qEnvironmentVariableIsSet(ui::kProgramFolderVariable))
        qputenv(ui::kProgramFolderVariable, QByteArray(VOZ_PROGRAM_DIR));
    const uint16_t month = static_cast<uint16_t>(State.range(0));
    int holidays = 0;
    try {
        ShippedData data;
        for (auto _ : State) {
            const app::TMonthGrid grid = app::LayOutMonth(1403, month);
            holidays = static_cast<int>(app::MonthHolidays(data, 1403, month, grid.Length).size());
            benchmark::DoNotOptimize(holidays);
        }
    } catch (const rtl::Exception& e) {
        State.SkipWithError(e.what());
        return;
    }
    State.counters["holidays"] = holidays;
}
// Farvardin (many Solar holidays, fewer queries) and Mehr (few).
BENCHMARK(MonthFill)->Arg(1)->Arg(7)->Unit(benchmark::kMillisecond);

}  // namespace
