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
// An installed program always works there, whoever starts it: the install
// step leaves a marker file beside the executable (kInstalledMarker), and a
// program that finds it never writes into its own folder, not even when
// root starts it (`sudo kovenal` would otherwise put the user's database
// into the install prefix).
//
// The copy never overwrites a file that is already there (the user's
// database and photos outlive a reinstall), writes each file under a
// temporary name first, makes its bytes durable, renames it into place and
// makes the folder's entry durable, and writes the database last, with its
// commit journal before it when the shipped folder has one: the database's
// presence says the copy is whole, so a power cut anywhere in between
// never leaves an empty or partial database taken for a complete one. The
// copy's first open then rolls a half-done commit back before reading
// anything, as it would have at the shipped place. A start interrupted
// halfway copies what is still missing the next time.
#pragma once

#include <cstdint>
#include <functional>

#include <QString>

namespace ui {

// The file the install step writes beside the installed executable.
inline constexpr char kInstalledMarker[] = "kovenal.installed";

// Whether Folder holds an installed program (the marker is there).
bool IsInstalledProgramFolder(const QString& Folder);

// The folder of the running executable, absolute.
QString ExecutableFolder();

// Whether the program can write its data in Folder: the folder itself and,
// when it is there, the database file.
bool ProgramFolderIsWritable(const QString& Folder);

// $XDG_DATA_HOME/kovenal, else $HOME/.local/share/kovenal.
QString UserDataFolder();

// The steps of one file's copy, in their order.
enum class TCopyStep { Copied, FileSynced, Renamed, FolderSynced };
// Told of every step just done, with the file's final path; a test records
// the order or raises to cut the copy there.
using TCopyStepSeam = std::function<void(TCopyStep, const QString&)>;

// A change the copy is about to make under Target, told before the system
// call: a test that plays the disk records each and stops the copy at a
// chosen one by raising (a power cut). Create: the file at the path is made
// anew, empty; Write: Count bytes at Position; Sync: its bytes made durable;
// Remove: its name removed; Rename: the file takes the name NewPath,
// replacing any file of that name; SyncFolder: the entries of the path's
// folder made durable.
struct TFileChange {
    enum TKind { Create, Write, Sync, Remove, Rename, SyncFolder };
    TKind Kind = Write;
    int64_t Position = 0;
    const void* Bytes = nullptr;
    int64_t Count = 0;
    QString NewPath;
};
using TFileChangeSeam = std::function<void(const QString& Path, const TFileChange& Change)>;

// Copies every file under Source that Target lacks, as described above;
// the file named SkipFile (the executable) and the install marker stay
// behind. Raises with the file named when a copy or a sync fails.
void CopyMissingProgramFiles(const QString& Source, const QString& Target, const QString& SkipFile,
                             const TCopyStepSeam& Seam = {}, const TFileChangeSeam& Changes = {});

}  // namespace ui
