#include "engine/storage/disk/VOZPageReadRun.h"

#include <cassert>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/storage/disk/VOZDatabaseFile.h"
#include "engine/storage/page/VOZPageBufferPool.h"

namespace voz {

bool TVOZPageReadRun::Holds(const TVOZDatabaseFile& File, int32_t PageNo, int32_t PageSize) const {
    return FCount > 0 && FBytesPageSize == PageSize && FStamp == File.ChangeStamp() && PageNo >= FFirst &&
           int64_t(PageNo) < int64_t(FFirst) + FCount;
}

void TVOZPageReadRun::ReleaseBytes() {
    FCount = 0;
    if (FPool)
        for (int32_t i = 0; i < RunPages; ++i) FPool->GiveBack(FBytes + size_t(i) * size_t(FBytesPageSize));
    FPool = nullptr;
    FHeapBytes.reset();
    FBytes = nullptr;
    FBytesPageSize = 0;
}

TVOZPageReadRun& TVOZPageReadRun::operator=(TVOZPageReadRun&& Other) noexcept {
    if (this == &Other) return *this;
    ReleaseBytes();
    FBytes = std::exchange(Other.FBytes, nullptr);
    FPool = std::exchange(Other.FPool, nullptr);
    FHeapBytes = std::move(Other.FHeapBytes);
    FBytesPageSize = std::exchange(Other.FBytesPageSize, 0);
    FFirst = Other.FFirst;
    FCount = std::exchange(Other.FCount, 0);
    FStamp = Other.FStamp;
    FNextMiss = std::exchange(Other.FNextMiss, -1);
    FStreak = std::exchange(Other.FStreak, 0);
    FRunsRead = Other.FRunsRead;
    FPagesTaken = Other.FPagesTaken;
    return *this;
}

bool TVOZPageReadRun::ReadRun(TVOZDatabaseFile& File, int32_t PageNo, int64_t Offset, int32_t PageSize,
                              TVOZPageBufferPool* Pool) {
    FCount = 0;
    if (!FBytes || FBytesPageSize != PageSize) {
        ReleaseBytes();
        if (Pool && Pool->BufferSize() == uint32_t(PageSize)) {
            FBytes = Pool->TakeAdjoining(RunPages);
            FPool = Pool;
        } else {
            FHeapBytes = std::make_unique_for_overwrite<uint8_t[]>(size_t(RunPages) * size_t(PageSize));
            FBytes = FHeapBytes.get();
        }
        FBytesPageSize = PageSize;
    }
    int64_t done = 0;
    // The stamp before the read: a change the read itself sets off (a
    // reopen of a handle gone bad) leaves the run unused.
    const uint64_t stamp = File.ChangeStamp();
    if (!File.ReadBuffer(FBytes, int64_t(RunPages) * PageSize, Offset, done)) return false;
    ++FRunsRead;
    FFirst = PageNo;
    FCount = static_cast<int32_t>(done / PageSize);
    FStamp = stamp;
    return FCount > 0;
}

const uint8_t* TVOZPageReadRun::Read(TVOZDatabaseFile& File, int32_t PageNo, int64_t Offset, int32_t PageSize,
                                     uint8_t* Aside, int64_t& Done, bool Alone, TVOZPageBufferPool* Pool) {
    // A miss in sequence: the page after the one missed before.
    const bool inSequence = int64_t(PageNo) == FNextMiss;
    FStreak = inSequence ? FStreak + 1 : 0;
    FNextMiss = int64_t(PageNo) + 1;
    if (!Alone) FCount = 0;
    if (Alone && !Holds(File, PageNo, PageSize) && FStreak >= SequenceToRead)
        (void)ReadRun(File, PageNo, Offset, PageSize, Pool);
    // The failing disk of a test is asked about the page as about a read
    // of its own; what it refuses is read (and refused) as usual.
    if (Alone && Holds(File, PageNo, PageSize) && File.ReadFault(Offset, PageSize) == 0) {
        const uint8_t* bytes = FBytes + size_t(PageNo - FFirst) * size_t(PageSize);
        Done = PageSize;
        ++FPagesTaken;
#ifndef NDEBUG
        // The run stands for the file: the page read now is the same.
        std::vector<uint8_t> again(static_cast<size_t>(PageSize));
        int64_t done = 0;
        assert(File.Handle().Read(again.data(), PageSize, Offset, done) == 0 && done == PageSize &&
               std::memcmp(again.data(), bytes, size_t(PageSize)) == 0 && "a read-ahead page the file no longer holds");
#endif
        return bytes;
    }
    return File.ReadBuffer(Aside, PageSize, Offset, Done) ? Aside : nullptr;
}

void TVOZPageReadRun::Reset() {
    ReleaseBytes();
    FNextMiss = -1;
    FStreak = 0;
}

}  // namespace voz
