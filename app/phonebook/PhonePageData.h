// What the phone page and its windows need of the data module: the phone
// book and group tables with their data sources and the database's
// read-only state.
#pragma once

#include <functional>

namespace db {
class TDataSet;
class TDataSource;
}  // namespace db

namespace app {

struct TPhonePageData {
    db::TDataSet* PhoneBook = nullptr;
    db::TDataSource* PhoneBookDS = nullptr;
    db::TDataSet* Group = nullptr;
    db::TDataSource* GroupDS = nullptr;
    std::function<bool()> ReadOnly = [] { return false; };
};

}  // namespace app
