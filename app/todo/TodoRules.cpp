/*
 * Carries out the to-do table's rules on a db::TDataSet. InsertReminder leaves a new row in insert
 * state with default values for the editor to fill. PostReminder later finishes that row, or an
 * edited one, by writing the captions and the play flag and posting it.
 */
#include "app/todo/TodoRules.h"

#include "platform/db/DataSet.h"
#include "platform/db/Field.h"

namespace app {

namespace {

void SetText(db::TDataSet& T, const char* Name, const QString& Value) {
    T.FieldByName(Name).SetAsWideString(Value.toStdU16String());
}

}  // namespace

// Only "1", "3" and "4" enable a control; "2" and an empty kind leave all three false, so only the
// alarm time stays editable.
TKindControls KindControls(const QString& TType) {
    TKindControls c;
    c.AlarmDate = TType == QLatin1String("1");
    c.WeekDay = TType == QLatin1String("3");
    c.MonthDay = TType == QLatin1String("4");
    return c;
}

bool IsManagedReminder(const db::TDataSet& ToDo) {
    const db::TField* f = ToDo.FindField("ManageIns");
    // A missing ManageIns field, or a null value in it, counts as the user's own row.
    return f != nullptr && !f->IsNull() && f->AsInteger() == 1;
}

void InsertReminder(db::TDataSet& ToDo, const QString& Today, const QString& Now) {
    ToDo.Insert();
    SetText(ToDo, "TDate", Today);
    SetText(ToDo, "WDate", Today);
    SetText(ToDo, "TTime", Now.left(5));
    SetText(ToDo, "WTime", QStringLiteral("00:00"));
    ToDo.FieldByName("TState").SetAsInteger(1);
    ToDo.FieldByName("ManageIns").SetAsInteger(0);
}

void PostReminder(db::TDataSet& ToDo, const QString& DayName, const QString& TypeName, bool DoPlay) {
    if (ToDo.State() != db::dsInsert && ToDo.State() != db::dsEdit) ToDo.Edit();
    SetText(ToDo, "DayName", DayName);
    SetText(ToDo, "TypeName", TypeName);
    ToDo.FieldByName("DoPlay").SetAsInteger(DoPlay ? 1 : 0);
    ToDo.Post();
}

}  // namespace app
