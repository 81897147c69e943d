// The program's folder and the documented paths under it.
//
// The documents write paths the way the original desktop did: relative,
// with "\" between the parts ("Files\Azan\01.mp3"). ProgramPath turns such
// a path into one under the program's folder with "/" between the parts
// and every name exactly as written: Linux file names are case-sensitive,
// so the shipped files must be named as the program asks for them, and a
// lookup that guessed another case could open a file nobody meant. A path
// that would leave the folder ("..", an absolute path, a drive letter)
// raises instead of reaching outside it: parts of these paths come from
// the database.
#pragma once

#include <QString>

namespace ui {

// The environment variable that overrides the program's folder.
inline constexpr const char* kProgramFolderVariable = "KOVENAL_HOME";

// $KOVENAL_HOME when it is set; else ProgramFolderFor the running
// executable, decided once per run. Absolute, without a trailing "/".
QString ProgramFolder();

// The folder of a program whose executable lies in ExecutableFolder: that
// folder for a program built by hand there, while the user can write
// there; the user's data folder, with a copy of the shipped files, for an
// installed program (its folder holds the install marker) and for a
// folder the user cannot write (UserDataFolder.h).
QString ProgramFolderFor(const QString& ExecutableFolder, const QString& ExecutableName);

// "Files\Azan\01.mp3" -> "<program folder>/Files/Azan/01.mp3".
QString ProgramPath(const QString& documentedPath);

// The same relative path with "/" separators (for the few files the
// documents read relative to the current directory). Raises as ProgramPath.
QString RelativePath(const QString& documentedPath);

}  // namespace ui
