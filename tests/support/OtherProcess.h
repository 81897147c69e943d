// A child process that stands for another program using the same files.
//
// fork() copies this process's engine state into the child: the list of
// open databases and every database object in it, with its open file
// description (whose byte-range locks a forked child shares, not contends
// for), its page cache and its table definitions. A child that opened the
// file through that list would be the parent's engine in a copy, and a test
// of locking, of a roll-back by another opener or of definitions read again
// would prove nothing. So the child forgets the file databases it inherited
// before it runs: every open in it makes database objects of its own, as
// another program's would. The inherited objects are neither closed nor
// freed (their files and locks are the parent's); the child leaves with
// _exit, so nothing of the parent's state is torn down twice.
//
// What the child's code reaches by reference (a table or database object
// the parent opened) is still the parent's: a child stands for another
// process only when it opens everything it uses itself.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

#include "engine/storage/disk/VOZDiskDatabaseData.h"
#include "engine/storage/session/VOZDBDataList.h"

namespace voztest {

// Forgets, in this process, every file database the list of open databases
// holds (nothing without a storage runtime: then there is no list). The
// process-wide databases stay.
inline void ForgetInheritedDatabases() {
    voz::TVOZDBDataList* list = nullptr;
    try {
        list = &voz::DBDataList();
    } catch (const std::logic_error&) {
        return;
    }
    voz::TVOZDBDataListLock lock(*list);
    std::vector<voz::TVOZDatabaseData*> files;
    for (int32_t i = 0; i < list->Count(); ++i)
        if (dynamic_cast<voz::TVOZDiskDatabaseData*>(list->Item(i))) files.push_back(list->Item(i));
    for (voz::TVOZDatabaseData* d : files) list->Remove(d);
}

// fork() for a child that stands for another process: as fork(), and in the
// child the inherited file databases are forgotten first.
inline pid_t ForkOtherProcess() {
    const pid_t pid = fork();
    if (pid == 0) ForgetInheritedDatabases();
    return pid;
}

}  // namespace voztest
