// Where the program's database is and how it is unlocked.
//
// The database file ships encrypted; its password is a setting of the
// installation, not a constant compiled into the program: the environment
// variable KOVENAL_DB_PASSWORD when it is set, else the entry Password of
// the group [Database] in "Kovenal.ini" in the program's folder, else
// empty (an unencrypted file). The generator of the shipped database reads
// the same setting.
#pragma once

#include <QString>

namespace app {

inline constexpr const char* kDatabasePasswordVariable = "KOVENAL_DB_PASSWORD";

// "<program folder>/Database/LumbraxDB.VOZ".
QString DatabaseFilePath();
// The password as typed in the setting (the database component refuses a
// character its code page cannot hold).
QString DatabasePassword();

}  // namespace app
