#include "app/gadget/DMServices.h"

#include "app/start/DataModuleSql.h"
#include "app/start/uDM.h"
#include "engine/components/database/VOZDatabase.h"
#include "engine/components/table/VOZTable.h"
#include "engine/sql/query/VOZQuery.h"

namespace app {

namespace {
// Copies the field's UTF-16 text with its explicit length, so the result does not rely on a
// terminating zero.
QString Text(const db::TField& Field) {
    const std::u16string wide = Field.AsWideString();
    return QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size()));
}
// A null field reads as 0, so missing numbers turn flags off and geometry to zero.
int32_t Int(const db::TField& Field) { return Field.IsNull() ? 0 : Field.AsInteger(); }
}  // namespace

TTodayState& TDMServices::Today() { return LDM.Today(); }

TAlarmSettings TDMServices::AlarmSettings() {
    TAlarmSettings s;
    // Each flag is on only when its property is exactly 1; any other value, 0 or 2 alike, is off.
    s.Azan = LDM.PropertyInt("Azan") == 1;
    s.AzanToDo = LDM.PropertyInt("AzanToDo") == 1;
    s.AzanPlay = LDM.PropertyInt("AzanPlay") == 1;
    s.AzanToDoTime = LDM.PropertyInt("AzanToDoTime");
    s.AzanFile = LDM.PropertyText("AzanFile");
    return s;
}

std::vector<TToDoAlarm> TDMServices::ToDoAlarms() {
    std::vector<TToDoAlarm> rows;
    voz::TVOZQuery& q = *LDM.QryToDo;
    if (!q.Active()) return rows;
    // Walks from the first row and leaves the query at Eof, so any later reader that needs a
    // current row must move it back first.
    for (q.First(); !q.Eof(); q.Next()) {
        TToDoAlarm a;
        a.WTime = Text(q.FieldByName("WTime"));
        a.TDate = Text(q.FieldByName("TDate"));
        a.TTime = Text(q.FieldByName("TTime"));
        a.TTitle = Text(q.FieldByName("TTitle"));
        a.DoPlay = Int(q.FieldByName("DoPlay")) == 1;
        a.PlayFile = Text(q.FieldByName("PlayFile"));
        rows.push_back(a);
    }
    return rows;
}

void TDMServices::NextCall() { LDM.SetAzanTime(LDM.TodayDay, LDM.TodayMonth); }
bool TDMServices::CheckNewDay() { return LDM.CheckNewDay(); }

namespace {
TDesignRow ReadDesignRow(voz::TVOZQuery& q) {
    TDesignRow r;
    r.ID = Int(q.FieldByName("ID"));
    r.PHeight = Int(q.FieldByName("PHeight"));
    r.PWidth = Int(q.FieldByName("PWidth"));
    r.PLeft = Int(q.FieldByName("PLeft"));
    r.PUp = Int(q.FieldByName("PUp"));
    r.FontName = Text(q.FieldByName("FontName"));
    r.FontSize = Int(q.FieldByName("FontSize"));
    r.FontColor = Text(q.FieldByName("FontColor"));
    return r;
}
}  // namespace

std::vector<TDesignRow> TDMServices::DesignRows() {
    std::vector<TDesignRow> rows;
    voz::TVOZQuery& q = *LDM.QryDefult;
    // Reopens the shared query, replacing whatever result DesignRow left in it.
    TDM::OpenQuery(q, GadgetDesignSql(QStringLiteral("ID < 13")));
    for (q.First(); !q.Eof(); q.Next()) rows.push_back(ReadDesignRow(q));
    return rows;
}

std::optional<TDesignRow> TDMServices::DesignRow(int32_t ID) {
    voz::TVOZQuery& q = *LDM.QryDefult;
    TDM::OpenQuery(q, GadgetDesignSql(QStringLiteral("ID = %1").arg(ID)));
    q.First();
    // An empty result puts First at Eof straight away; with several rows of one ID, only the first
    // is read.
    if (q.Eof()) return std::nullopt;
    return ReadDesignRow(q);
}

QByteArray TDMServices::Picture(int32_t PicID) {
    voz::TVOZTable& t = *LDM.tbPic;
    // Locate moves tbPic's current row; a closed table or an unknown PicID yields empty bytes,
    // which callers treat as no picture.
    if (!t.Active() || !t.Locate("PicID", rtl::Variant(PicID), 0)) return {};
    const db::TField& pic = t.FieldByName("Pic");
    if (pic.IsNull()) return {};
    const std::vector<uint8_t> bytes = pic.AsBytes();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

bool TDMServices::ReadOnly() { return LDM.Database->ReadOnly(); }
bool TDMServices::InstallationReported() { return LDM.PropertyInt("InsSetup") == 1; }

void TDMServices::MarkInstallationReported() {
    // Writes through whichever row tbProperty currently stands on.
    LDM.tbProperty->Edit();
    LDM.tbProperty->FieldByName("InsSetup").SetAsInteger(1);
    LDM.tbProperty->Post();
}

bool TDMServices::IsConnectedToInternet() { return LDM.IsConnectedToInternet(); }
bool TDMServices::InsSetup() { return LDM.InsSetup(); }
TVersionCheck TDMServices::CheckVersion() { return LDM.CheckVersion(); }
QUrl TDMServices::DownloadAddress() { return app::DownloadAddress(LDM.NetSettings); }

}  // namespace app
