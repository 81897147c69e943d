// The fonts the layouts name, mapped to fonts Debian ships.
//
// The design tables and windows name Windows and Iranian commercial fonts
// (Tahoma, B Yekan, IRNazanin, IRLotus, IRBadr, ...). None of them is on a
// Debian desktop, and letting fontconfig pick a fallback gives whatever
// happens to be installed. The table below chooses, for each, a free font
// of the same kind from fonts-farsiweb, fonts-noto-core or fonts-dejavu,
// and InstallFontSubstitutions makes every QFont that names one use it.
#pragma once

#include <span>

#include <QString>

namespace ui {

struct TFontSubstitution {
    const char* Named;       // as the layouts write it
    const char* Substitute;  // the family used in its place
    const char* Package;     // the Debian package that ships it
};

std::span<const TFontSubstitution> FontSubstitutions();

// The family to use for a named font (the name itself when the table has
// no entry for it; names match ignoring case).
QString SubstituteFontName(const QString& named);

// Registers the table with Qt for the whole program.
void InstallFontSubstitutions();

}  // namespace ui
