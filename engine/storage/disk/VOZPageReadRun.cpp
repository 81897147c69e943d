#include "engine/storage/disk/VOZPageReadRun.h"

#include <cassert>
#include <cstring>
#include <vector>

#include "engine/storage/disk/VOZDatabaseFile.h"

namespace voz {

bool TVOZPageReadRun::Holds(const TVOZDatabaseFile& File, int32_t PageNo, int32_t PageSize) const {
    return FCount > 0 && FBytesPageSize == PageSize && FStamp == File.ChangeStamp() && PageNo >= FFirst &&
           int64_t(PageNo) < int64_t(FFirst) + FCount;
}

bool TVOZPageReadRun::ReadRun(TVOZDatabaseFile& File, int32_t PageNo, int64_t Offset, int32_t PageSize) {
    FCount = 0;
    if (!FBytes || FBytesPageSize != PageSize) {
        FBytes.reset();
        FBytesPageSize = 0;
        FBytes = std::make_unique_for_overwrite<uint8_t[]>(size_t(RunPages) * size_t(PageSize));
        FBytesPageSize = PageSize;
    }
    int64_t done = 0;
    // The stamp before the read: a change the read itself sets off (a
    // reopen of a handle gone bad) leaves the run unused.
    const uint64_t stamp = File.ChangeStamp();
    if (!File.ReadBuffer(FBytes.get(), int64_t(RunPages) * PageSize, Offset, done)) return false;
    ++FRunsRead;
    FFirst = PageNo;
    FCount = static_cast<int32_t>(done / PageSize);
    FStamp = stamp;
    return FCount > 0;
}

bool TVOZPageReadRun::Read(TVOZDatabaseFile& File, int32_t PageNo, int64_t Offset, int32_t PageSize,
                           uint8_t* Buffer, int64_t& Done, bool Alone) {
    // A miss in sequence: the page after the one missed before.
    const bool inSequence = int64_t(PageNo) == FNextMiss;
    FStreak = inSequence ? FStreak + 1 : 0;
    FNextMiss = int64_t(PageNo) + 1;
    if (!Alone) FCount = 0;
    if (Alone && !Holds(File, PageNo, PageSize) && FStreak >= SequenceToRead)
        (void)ReadRun(File, PageNo, Offset, PageSize);
    // The failing disk of a test is asked about the page as about a read
    // of its own; what it refuses is read (and refused) as usual.
    if (Alone && Holds(File, PageNo, PageSize) && File.ReadFault(Offset, PageSize) == 0) {
        std::memcpy(Buffer, FBytes.get() + size_t(PageNo - FFirst) * size_t(PageSize), size_t(PageSize));
        Done = PageSize;
        ++FPagesTaken;
#ifndef NDEBUG
        // The run stands for the file: the page read now is the same.
        std::vector<uint8_t> again(static_cast<size_t>(PageSize));
        int64_t done = 0;
        assert(File.Handle().Read(again.data(), PageSize, Offset, done) == 0 && done == PageSize &&
               std::memcmp(again.data(), Buffer, size_t(PageSize)) == 0 && "a read-ahead page the file no longer holds");
#endif
        return true;
    }
    return File.ReadBuffer(Buffer, PageSize, Offset, Done);
}

void TVOZPageReadRun::Reset() {
    FCount = 0;
    FNextMiss = -1;
    FStreak = 0;
}

}  // namespace voz
