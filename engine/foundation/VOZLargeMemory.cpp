#include "engine/foundation/VOZLargeMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <utility>

#include "engine/foundation/VOZCryptUtil.h"
#include "engine/foundation/VOZExcept.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define VOZ_POISON(Address, Size) ASAN_POISON_MEMORY_REGION(Address, Size)
#define VOZ_UNPOISON(Address, Size) ASAN_UNPOISON_MEMORY_REGION(Address, Size)
#else
#define VOZ_POISON(Address, Size) ((void)(Address), (void)(Size))
#define VOZ_UNPOISON(Address, Size) ((void)(Address), (void)(Size))
#endif

namespace voz {

namespace {

size_t RoundUp(size_t Value, size_t To) { return (Value + To - 1) / To * To; }

size_t SystemPageSize() {
    const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<size_t>(size) : 4096;
}

}  // namespace

TVOZLargeBlock& TVOZLargeBlock::operator=(TVOZLargeBlock&& Other) noexcept {
    if (this != &Other) {
        Reset();
        FStore = std::exchange(Other.FStore, nullptr);
        FData = std::exchange(Other.FData, nullptr);
        FBytes = std::exchange(Other.FBytes, 0);
        FPresent = std::exchange(Other.FPresent, 0);
        FZeroed = std::exchange(Other.FZeroed, false);
    }
    return *this;
}

void TVOZLargeBlock::Reset() { ResetWiping(0); }

void TVOZLargeBlock::ResetWiping(size_t Dirty) noexcept {
    if (!FData) return;
    FStore->GiveBack(FData, FBytes, std::min(Dirty, FBytes));
    FStore = nullptr;
    FData = nullptr;
    FBytes = 0;
    FPresent = 0;
    FZeroed = false;
}

void TVOZLargeBlock::MakePresent(size_t UpTo) {
    if (FData) FPresent = MakePresentAhead(FData, FPresent, UpTo, FBytes);
}

size_t MakePresentAhead(uint8_t* Base, size_t Present, size_t UpTo, size_t End) {
    if (UpTo <= Present) return Present;
    const size_t to = std::min(End, std::max(UpTo, Present + TVOZLargeMemory::PresentStepBytes));
#if defined(MADV_POPULATE_WRITE)
    static const size_t page = SystemPageSize();
    const size_t from = RoundUp(Present, page);
    const size_t upTo = to / page * page;
    if (upTo > from) (void)::madvise(Base + from, upTo - from, MADV_POPULATE_WRITE);
#else
    (void)Base;
#endif
    return to;
}

TVOZLargeMemory::~TVOZLargeMemory() {
    assert(FOutstandingBytes == 0 && "a large block outlives its store");
    std::lock_guard<std::mutex> g(FLock);
    TrimTo(0);
}

uint8_t* TVOZLargeMemory::Map(size_t Bytes) {
    // Room for one large page more, so that the block can start on a
    // boundary of one; the stretches before and after it go back at once.
    const size_t room = Bytes + LargePageBytes - SystemPageSize();
    void* block = ::mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw EVOZException::Fmt(err::E30015, "Out of memory");
    uint8_t* const start = static_cast<uint8_t*>(block);
    uint8_t* const first = reinterpret_cast<uint8_t*>(RoundUp(reinterpret_cast<uintptr_t>(start), LargePageBytes));
    if (first > start) (void)::munmap(start, static_cast<size_t>(first - start));
    uint8_t* const end = start + room;
    if (end > first + Bytes) (void)::munmap(first + Bytes, static_cast<size_t>(end - (first + Bytes)));
    assert(reinterpret_cast<uintptr_t>(first) % LargePageBytes == 0);
    return first;
}

void TVOZLargeMemory::Unmap(uint8_t* Data, size_t Bytes) {
    // The sanitizer's marks of the stretch would outlive the mapping and
    // fall on whatever is mapped there next.
    VOZ_UNPOISON(Data, Bytes);
    (void)::munmap(Data, Bytes);
}

TVOZLargeBlock TVOZLargeMemory::Take(size_t Bytes) {
    const size_t wanted = RoundUp(std::max<size_t>(Bytes, 1), LargePageBytes);
    TVOZLargeBlock block;
    {
        std::lock_guard<std::mutex> g(FLock);
        // The smallest waiting block that holds the bytes.
        auto best = FWaiting.end();
        for (auto it = FWaiting.begin(); it != FWaiting.end(); ++it)
            if (it->Bytes >= wanted && (best == FWaiting.end() || it->Bytes < best->Bytes)) best = it;
        if (best != FWaiting.end()) {
            block.FData = best->Data;
            block.FBytes = best->Bytes;
            FWaitingBytes -= best->Bytes;
            FWaiting.erase(best);
            FOutstandingBytes += block.FBytes;
            block.FStore = this;
        }
    }
    if (!block) {
        // Mapped outside the lock: the system's call may take a while.
        block.FData = Map(wanted);
        block.FBytes = wanted;
        block.FZeroed = true;
        std::lock_guard<std::mutex> g(FLock);
        FOutstandingBytes += wanted;
        block.FStore = this;
    }
    VOZ_UNPOISON(block.FData, block.FBytes);
    return block;
}

void TVOZLargeMemory::GiveBack(uint8_t* Data, size_t Bytes, size_t Dirty) {
    std::unique_lock<std::mutex> g(FLock);
    assert(FOutstandingBytes >= Bytes && "a large block given back twice");
    FOutstandingBytes -= Bytes;
    if (FWaitingBytes + Bytes <= FKeptBytes) {
        try {
            FWaiting.reserve(FWaiting.size() + 1);
            // Wiped before anyone can take it: under the lock.
            SecureZero(Data, Dirty);
            FWaiting.push_back({Data, Bytes});
            FWaitingBytes += Bytes;
            VOZ_POISON(Data, Bytes);
            return;
        } catch (...) {
            // No room to note it: it goes back to the system.
        }
    }
    g.unlock();
    Unmap(Data, Bytes);
}

void TVOZLargeMemory::TrimTo(size_t Limit) {
    // The oldest first: the latest given back is likeliest to be asked for
    // again.
    size_t gone = 0;
    while (gone < FWaiting.size() && FWaitingBytes > Limit) {
        Unmap(FWaiting[gone].Data, FWaiting[gone].Bytes);
        FWaitingBytes -= FWaiting[gone].Bytes;
        ++gone;
    }
    FWaiting.erase(FWaiting.begin(), FWaiting.begin() + static_cast<ptrdiff_t>(gone));
}

void TVOZLargeMemory::SetKeptBytes(size_t Bytes) {
    std::lock_guard<std::mutex> g(FLock);
    FKeptBytes = Bytes;
    TrimTo(Bytes);
}

size_t TVOZLargeMemory::KeptBytes() const {
    std::lock_guard<std::mutex> g(FLock);
    return FKeptBytes;
}

size_t TVOZLargeMemory::WaitingBytes() const {
    std::lock_guard<std::mutex> g(FLock);
    return FWaitingBytes;
}

size_t TVOZLargeMemory::OutstandingBytes() const {
    std::lock_guard<std::mutex> g(FLock);
    return FOutstandingBytes;
}

TVOZLargeMemory& LargeMemory() {
    // Never destroyed: a block held by an object that ends after the
    // statics (a table of the open-database list) still has its store to go
    // back to. What waits is unmapped when the runtime ends.
    static TVOZLargeMemory* const store = new TVOZLargeMemory;
    return *store;
}

TVOZWorkBuffer::TVOZWorkBuffer(size_t Bytes) : FBytes(Bytes) {
    if (Bytes == 0) return;
    if (Bytes < TVOZLargeMemory::LargeFromBytes) {
        try {
            FHeap = std::make_unique_for_overwrite<uint8_t[]>(Bytes);
        } catch (const std::bad_alloc&) {
            throw EVOZException::Fmt(err::E30015, "Out of memory");
        }
        FData = FHeap.get();
        return;
    }
    FLarge = LargeMemory().Take(Bytes);
    FData = FLarge.Data();
    // Past the bytes asked for the block is nobody's.
    VOZ_POISON(FData + Bytes, FLarge.Bytes() - Bytes);
}

}  // namespace voz
