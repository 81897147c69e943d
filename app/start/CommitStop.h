// A seam for end-to-end runs that kill the program inside a save: where in
// a commit a process dies decides what the file holds afterwards, and a
// kill timed from outside almost never lands inside one.
//
// With the setting KOVENAL_COMMIT_STOP naming a file, the program looks at
// that file before every durable step of a commit of its database and
// before every page write (the engine's write steps, TVOZWriteStep). While
// the file is missing or names no step, nothing happens. Once it holds a
// step's name and a count n ("HeaderFinished", "Page 3"; n is 1 when left
// out), the n-th step of that name from then on writes "stopped <step>"
// into the file and stops the process (SIGSTOP): a script kills it there
// with SIGKILL, or lets it go on with SIGCONT. Without the setting nothing
// is installed and the database is written as always.
#pragma once

namespace voz {
class TVOZDatabase;
}

namespace app {

inline constexpr char kCommitStopVariable[] = "KOVENAL_COMMIT_STOP";

// Installs the seam on the open database's page storage when the setting
// names a file; call it after every open.
void InstallCommitStop(voz::TVOZDatabase& Database);

}  // namespace app
