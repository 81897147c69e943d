/*
 * Builds the data module's SQL texts by concatenation and joins their lines with CR LF. The one
 * text value, the date, is passed through Quoted. Numbers go through QString::number, so neither
 * can add SQL syntax.
 */
#include "app/start/DataModuleSql.h"

#include <QStringList>

namespace app {

namespace {
const QString kCrLf = QStringLiteral("\r\n");

// Wraps Text in single quotes and doubles each quote inside it: O'Neil becomes 'O''Neil', so the
// value cannot end the literal early.
QString Quoted(const QString& Text) {
    QString doubled = Text;
    doubled.replace(u'\'', QStringLiteral("''"));
    return u'\'' + doubled + u'\'';
}
}  // namespace

QString CityNameSql(int32_t CityID) {
    return QStringLiteral("SELECT C.CityName From tbCity C") + kCrLf + QStringLiteral("Where CityID = ") +
           QString::number(CityID);
}

QString ToDoQuerySql(const QString& Date, int32_t WeekDay, int32_t MonthDay) {
    const QStringList lines = {
        QStringLiteral("Select * From tbToDo"),
        QStringLiteral("Where (TState = 1)"),
        QStringLiteral("and (((TType = 1) and (WDate = ") + Quoted(Date) + QStringLiteral("))"),
        QStringLiteral("or (TType = 2)"),
        QStringLiteral("or ((TType = 3) and (DayNum = ") + QString::number(WeekDay) + QStringLiteral("))"),
        QStringLiteral("or ((TType = 4) and (MonthDay = ") + QString::number(MonthDay) + QStringLiteral(")))"),
        QStringLiteral("and (ManageIns = 0)"),
    };
    return lines.join(kCrLf);
}

// Platform days 1 to 6 (Sunday to Friday) pass through unchanged and 7 (Saturday) becomes 0, which
// matches the table's 0 Saturday to 6 Friday.
int32_t ToDoWeekDay(int PlatformDayOfWeek) { return PlatformDayOfWeek == 7 ? 0 : PlatformDayOfWeek; }

QString GadgetDesignSql(const QString& Condition) {
    return QStringLiteral("Select * From tbGajetDesign") + kCrLf + QStringLiteral("Where ") + Condition;
}

}  // namespace app
