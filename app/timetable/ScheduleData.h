// What the timetable's windows need of the data module: tbSchedule and its
// data source, the database's read-only state, the time check of typed
// times, and the to-do list's table and editor for the reminder made from
// an entry.
#pragma once

#include <functional>

#include <QString>

#include "app/todo/TodoPageData.h"

namespace db {
class TDataSet;
class TDataSource;
}  // namespace db

namespace app {

struct TScheduleData {
    db::TDataSet* Schedule = nullptr;
    db::TDataSource* ScheduleDS = nullptr;
    std::function<bool()> ReadOnly = [] { return false; };
    std::function<QString(const QString&)> CheckTime = [](const QString& T) { return T; };
    TTodoPageData ToDo;
};

}  // namespace app
