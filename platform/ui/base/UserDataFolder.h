// Where an installed program keeps what it writes.
//
// The program reads and writes everything under its folder (the database,
// contact photos, the album). Built by hand that folder is the build's and
// the user's own; installed system-wide (`cmake --install`, under
// /usr/local) it belongs to root and the user cannot write there. Then the
// program's folder becomes the user's data folder, $XDG_DATA_HOME/kovenal
// (~/.local/share/kovenal when the variable is unset), and the shipped
// files are copied there at the first start: every later start, and every
// other user, finds its own copy.
//
// The copy never overwrites a file that is already there (the user's
// database and photos outlive a reinstall), writes each file under a
// temporary name first and renames it into place, and writes the database
// last, with its commit journal before it when the shipped folder has one:
// the copy's first open then rolls a half-done commit back before reading
// anything, as it would have at the shipped place. A start interrupted
// halfway copies what is still missing the next time.
#pragma once

#include <QString>

namespace ui {

// The folder of the running executable, absolute.
QString ExecutableFolder();

// Whether the program can write its data in Folder: the folder itself and,
// when it is there, the database file.
bool ProgramFolderIsWritable(const QString& Folder);

// $XDG_DATA_HOME/kovenal, else $HOME/.local/share/kovenal.
QString UserDataFolder();

// Copies every file under Source that Target lacks, as described above;
// the file named SkipFile (the executable) stays behind. Raises with the
// file named when a copy fails.
void CopyMissingProgramFiles(const QString& Source, const QString& Target, const QString& SkipFile);

}  // namespace ui
