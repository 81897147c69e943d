// The windows' view of the data module: its shared and occasions queries
// and tbPic, the day's values (which the data module renews on a new day)
// and the place.
#pragma once

#include "app/picker/QueryProgramData.h"

namespace app {

class TDM;

class TDMProgramData final : public TQueryProgramData {
public:
    explicit TDMProgramData(TDM& DataModule);

    // The phone book and the news feeds.
    void OpenMainWindowTables() override;
    TTodayDates Today() const override;
    double Latitude() const override;
    double Longitude() const override;

private:
    TDM& LDM;
};

}  // namespace app
