// TProgramData over the engine's components: the shared query, the
// occasions query and the picture table (each owned elsewhere, by the data
// module in the program). Today and the place come from the subclass.
#pragma once

#include "app/picker/ProgramData.h"

namespace voz {
class TVOZQuery;
class TVOZTable;
}  // namespace voz

namespace app {

class TQueryProgramData : public TProgramData {
public:
    TQueryProgramData(voz::TVOZQuery& QryDefult, voz::TVOZQuery& QryEvent, voz::TVOZTable& tbPic)
        : LQryDefult(QryDefult), LQryEvent(QryEvent), LtbPic(tbPic) {}

    TQueryRows RunDefult(const QString& Sql) override;
    TQueryRows RunEvent(const QString& Sql) override;
    // tbPic located on PicID (the table is opened when it is closed).
    std::optional<QByteArray> Picture(int32_t PicID) override;

    // Closes the query, replaces its whole text and opens it; its rows.
    static TQueryRows Run(voz::TVOZQuery& Query, const QString& Sql);

private:
    voz::TVOZQuery& LQryDefult;
    voz::TVOZQuery& LQryEvent;
    voz::TVOZTable& LtbPic;
};

}  // namespace app
