// TVOZDiskPageManager: the commit of a session's pages and their roll-back,
// the end of a repair and the cut of the file's free tail: the work that
// changes the header's counters and write state.
//
// The header's write state is the file's only record of a commit cut short:
// 1 while a commit writes its pages, 2 once they are all durable. A file
// that says anything but 2 holds whatever the cut commit had written so far;
// a later commit that set 2 again would make it open as consistent with
// half of that commit in it. So only a repair writes into such a file, and
// only the repair's end clears the mark.
#include "engine/storage/disk/VOZDiskPageManager.h"

#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/disk/VOZDiskPageManagerDetail.h"

namespace voz {

using diskdetail::DesignTimeBracket;
using diskdetail::HeaderLockHolder;

void TVOZDiskPageManager::ApplyChanges(int32_t SessionID) {
    if (!HasChangesToApply(SessionID)) return;
    // A commit the cache refuses is refused before the header says that a
    // commit is under way.
    CheckCanApplyChanges(SessionID);
    auto bracket = DesignTimeBracket(this);
    if (!TryUsingTimeOut([this] { return LockDBHeader(); }, DBHeaderLockRetries, DBHeaderLockDelay, OnPause))
        throw EVOZException(err::E20213);
    auto holder = HeaderLockHolder(this);
    LoadDBHeader();
    CheckHeaderCounters();
    const bool repairNeeded = FDBHeader.WriteChangesState != WriteChangesFinished;
    if (repairNeeded && !FRepairMode) throw EVOZException(err::E20251);
    FDBHeader.WriteChangesState = WriteChangesStarted;
    WriteStep(TVOZWriteStep::HeaderStarted);
    SaveDBHeader(true);
    WriteStep(TVOZWriteStep::FlushStarted);
    FDatabaseFile->FlushFileBuffers();
    TVOZPageManager::ApplyChanges(SessionID);
    WriteStep(TVOZWriteStep::FlushPages);
    FDatabaseFile->FlushFileBuffers();
    FDBHeader.State = static_cast<int32_t>(static_cast<uint32_t>(FDBHeader.State) + 1u);
    // A repair's commit leaves the mark it found for the repair's end.
    FDBHeader.WriteChangesState = repairNeeded ? WriteChangesStarted : WriteChangesFinished;
    WriteStep(TVOZWriteStep::HeaderFinished);
    SaveDBHeader(false);
}

void TVOZDiskPageManager::CancelChanges(int32_t SessionID) {
    TVOZPageManager::CancelChanges(SessionID);
    ForgetCleanPages();
}

void TVOZDiskPageManager::FlushFileMetadata() {
    auto bracket = DesignTimeBracket(this);
    WriteStep(TVOZWriteStep::FlushMetadata);
    FDatabaseFile->FlushFileMetadata();
}

void TVOZDiskPageManager::MarkRepaired() {
    if (!FRepairMode) throw EVOZException(err::E20251);
    auto bracket = DesignTimeBracket(this);
    if (!TryUsingTimeOut([this] { return LockDBHeader(); }, DBHeaderLockRetries, DBHeaderLockDelay, OnPause))
        throw EVOZException(err::E20289);
    auto holder = HeaderLockHolder(this);
    LoadDBHeader();
    CheckHeaderCounters();
    if (FDBHeader.WriteChangesState == WriteChangesFinished) return;
    WriteStep(TVOZWriteStep::FlushPages);
    FDatabaseFile->FlushFileBuffers();
    FDBHeader.WriteChangesState = WriteChangesFinished;
    WriteStep(TVOZWriteStep::HeaderFinished);
    SaveDBHeader(false);
    FDatabaseFile->FlushFileBuffers();
}

void TVOZDiskPageManager::TruncateDatabase() {
    auto bracket = DesignTimeBracket(this);
    // The header in memory is only what this manager read last; the file's
    // may count pages another process has added since.
    if (!TryUsingTimeOut([this] { return LockDBHeader(); }, DBHeaderLockRetries, DBHeaderLockDelay, OnPause))
        throw EVOZException(err::E20271);
    auto holder = HeaderLockHolder(this);
    LoadDBHeader();
    CheckHeaderCounters();
    const int32_t count = FDBHeader.TotalPageCount - 1 - FDBHeader.LastUsedPageNo;
    if (count > 0) TruncateFile(count);
}

}  // namespace voz
