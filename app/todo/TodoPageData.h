// What the to-do page and its editor need of the data module: the table
// and its data source, the database's read-only state, reopening the
// running day's to-do query, today's date and the clock's time, the time
// check, and the date picker.
#pragma once

#include <functional>

#include <QString>

namespace db {
class TDataSet;
class TDataSource;
}  // namespace db

namespace app {

struct TTodoPageData {
    db::TDataSet* ToDo = nullptr;
    db::TDataSource* ToDoDS = nullptr;
    std::function<bool()> ReadOnly = [] { return false; };
    std::function<void()> ReopenToDoQuery = [] {};
    std::function<QString()> Today;      // YYYY/MM/DD
    std::function<QString()> Now;        // HH:MM
    std::function<QString(const QString&)> CheckTime = [](const QString& T) { return T; };
    // The date picker: the date chosen (YYYY/MM/DD), empty when none.
    std::function<QString()> PickDate = [] { return QString(); };
};

}  // namespace app
