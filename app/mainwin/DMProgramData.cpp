/*
 * Adapts the data module TDM to the windows' data interface. Its constructor passes QryDefult,
 * QryEvent and tbPic to the query-based base. Each read of a date or of the place goes to the
 * module's Today() at the moment of the call, so a renewed day shows at once.
 */
#include "app/mainwin/DMProgramData.h"

#include "app/start/uDM.h"
#include "engine/components/table/VOZTable.h"

namespace app {

TDMProgramData::TDMProgramData(TDM& DataModule)
    : TQueryProgramData(*DataModule.QryDefult, *DataModule.QryEvent, *DataModule.tbPic), LDM(DataModule) {}

void TDMProgramData::OpenMainWindowTables() {
    LDM.tbPhoneBook->Open();
    LDM.tbRss->Open();
}

TTodayDates TDMProgramData::Today() const {
    const TTodayState& t = LDM.Today();
    return {t.TodayYear, t.TodayMonth, t.TodayDay, t.TodayYearGH, t.TodayMonthGH, t.TodayDayGH,
            t.TodayYearM, t.TodayMonthM, t.TodayDayM};
}

double TDMProgramData::Latitude() const { return LDM.Today().Latitude; }
double TDMProgramData::Longitude() const { return LDM.Today().Longitude; }

}  // namespace app
