// The gadget's and the alarms' road to the data module: design rows and
// pictures through its shared query and picture table, the settings row,
// today's to-do query, the day's values and the network checks.
#pragma once

#include "app/gadget/GadgetServices.h"

namespace app {

class TDM;

class TDMServices final : public TGadgetServices {
public:
    explicit TDMServices(TDM& DataModule) : LDM(DataModule) {}

    TTodayState& Today() override;
    TAlarmSettings AlarmSettings() override;
    std::vector<TToDoAlarm> ToDoAlarms() override;
    void NextCall() override;
    bool CheckNewDay() override;

    std::vector<TDesignRow> DesignRows() override;
    std::optional<TDesignRow> DesignRow(int32_t ID) override;
    QByteArray Picture(int32_t PicID) override;
    bool ReadOnly() override;
    bool InstallationReported() override;
    void MarkInstallationReported() override;
    bool IsConnectedToInternet() override;
    bool InsSetup() override;
    TVersionCheck CheckVersion() override;
    QUrl DownloadAddress() override;

private:
    TDM& LDM;
};

}  // namespace app
