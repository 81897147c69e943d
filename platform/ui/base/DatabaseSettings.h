// Where the program's database is and which password opens it.
//
// The password is a setting, never a constant scattered through the code:
// the program that opens the database and the build-time generator that
// writes it both ask DatabasePassword(), so the two can never disagree. Its
// value comes from the program's configuration file (key "Database/Password"
// of $XDG_CONFIG_HOME/kovenal/kovenal.conf, an INI file) and, when that
// names none, is the documented default of five characters. The value is
// handed to the database component only; nothing here writes it anywhere,
// and no message or log may carry it.
#pragma once

#include <QString>

#include <string>

namespace ui {

// The database file under the program's folder, in the documented form
// (ProgramPath turns it into a path).
inline constexpr const char* kDatabaseFile = "Database\\LumbraxDB.VOZ";

// The password of the shipped database when the configuration names none.
inline constexpr const char16_t* kDefaultDatabasePassword = u"Kv7Lb";

// The program's configuration file: $XDG_CONFIG_HOME/kovenal/kovenal.conf
// ($HOME/.config when XDG_CONFIG_HOME is unset or not absolute).
QString ConfigurationFile();

// The database password: the configuration's "Database/Password" when it is
// set and not empty, else kDefaultDatabasePassword. Give it to the database
// component with SetPasswordText, which refuses a character the database's
// code page cannot hold.
std::u16string DatabasePassword();

}  // namespace ui
