// The file side of a database rebuild: how a rebuilt file takes the place
// of the database file without ever risking the only copy of the data.
//
// The new file is complete and durable (fsync) before it is renamed over
// the database file, and the folder is made durable after the rename, so a
// crash at any moment leaves the name on either the old file or the new
// one, each whole; the old file is never deleted first. A rebuild that may
// write into the database file while it reads it (a repair fixes a table's
// counters as it opens it) first copies the file to a backup beside it.
// The database's own file is never taken for a new or stale file: every
// such name is compared with it by device and inode.
//
// File names are the system's own text (UTF-8), as the components carry
// them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/storage/disk/VOZDatabaseFile.h"

namespace voz::rebuild_files {

// Whether both names name one existing file (device and inode).
bool SameFile(const std::string& A, const std::string& B);

// The bytes of the database file; 0 when it cannot be read.
int64_t FileSize(const std::string& Name);

// The bytes free to this process on the file system that holds (or will
// hold) the file Name. Tests replace the probe; an empty probe restores the
// file system's answer.
int64_t FreeBytesFor(const std::string& Name);
using TFreeSpaceProbe = std::function<int64_t(const std::string& Name)>;
void SetFreeSpaceProbe(TFreeSpaceProbe Probe);

// A test that plays the disk is told every step the replacement of a file
// takes (its flush, the removal of a journal, the folder's flush, the
// rename), by the file's operating-system name, before the step is taken;
// raising stops it there. An empty observer tells nobody.
void SetFileObserver(TVOZFileObserver Observer);

// Makes the file's data and metadata durable; raises when it cannot.
void FlushFile(const std::string& Name);

// Renames NewName over OldName (atomically, replacing it) after making
// NewName durable and removing OldName's rollback journal (and NewName's),
// the removal made durable (the folder synced) before the rename; then makes
// the folder durable. Raises when any step fails (a journal another open
// still holds among them); OldName is then still the old file.
void ReplaceFile(const std::string& NewName, const std::string& OldName);

// Copies the file to a new name beside it (Name + ".bak", else
// Name + ".<n>.bak" for the first number free), made durable; the name.
std::string MakeBackup(const std::string& Name);

// Deletes a new or stale file of a rebuild, unless it is the database file
// itself; quiet.
void RemoveRebuildFile(const std::string& Name, const std::string& DatabaseFileName);

}  // namespace voz::rebuild_files
