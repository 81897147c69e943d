// What the desktop gadget reads and asks of the rest of the program: its
// design rows and pictures, the database's read-only state, the state of
// the installation report, and the product-server checks; with the alarms'
// needs (AlarmServices.h), since the gadget owns the alarms. The data
// module's implementation is DMServices.h; tests script their own.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include "app/alarms/AlarmServices.h"
#include "app/layout/DesignRows.h"
#include "app/net/NetChecks.h"

namespace app {

// TDesignRow: one row of tbGajetDesign (row 1 uses its columns for the
// window: size, slide distance in PLeft, docking edge in FontSize, tray
// hint in FontName).
class TGadgetServices : public TAlarmServices {
public:
    // The design rows with ID < 13, in the query's order (the table's).
    virtual std::vector<TDesignRow> DesignRows() = 0;
    // The one design row of that ID, read by a query of its own; none when
    // the table has no such row.
    virtual std::optional<TDesignRow> DesignRow(int32_t ID) = 0;
    // The PNG bytes of tbPic's picture; empty when the row or picture is missing.
    virtual QByteArray Picture(int32_t PicID) = 0;

    virtual bool ReadOnly() = 0;
    // tbProperty's InsSetup is 1, and setting it once the report went through.
    virtual bool InstallationReported() = 0;
    virtual void MarkInstallationReported() = 0;
    virtual bool IsConnectedToInternet() = 0;
    virtual bool InsSetup() = 0;
    virtual TVersionCheck CheckVersion() = 0;
    virtual QUrl DownloadAddress() = 0;
};

}  // namespace app
