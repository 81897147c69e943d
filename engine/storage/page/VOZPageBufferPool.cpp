#include "engine/storage/page/VOZPageBufferPool.h"

#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>
#include <utility>

#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZCryptUtil.h"
#include "engine/foundation/VOZMemory.h"
#include "engine/storage/page/VOZPageSlabKeeper.h"

namespace voz {

namespace {

size_t SystemPageSize() {
    const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<size_t>(size) : 4096;
}

size_t RoundUp(size_t Value, size_t To) { return (Value + To - 1) / To * To; }

}  // namespace

TVOZPageBufferPool::TVOZPageBufferPool(uint32_t BufferSize)
    : FBufferSize(std::max<uint32_t>(BufferSize, 1)), FSystemPageSize(SystemPageSize()) {}

TVOZPageBufferPool::~TVOZPageBufferPool() {
    assert(FOutstanding == 0 && "a page buffer outlives its pool");
    // A buffer still in use would be memory freed under its holder: slabs
    // that may hold one are left to the process.
    if (FOutstanding != 0) return;
    TVOZPageSlabKeeper* keeper = PageSlabKeeper();
    for (Slab& s : FSlabs) {
        if (s.Mapped) {
            // Back to the store of large blocks; kept there (where the host
            // lets it keep memory) only without a byte of the pages its
            // buffers held.
            s.Large.ResetWiping(s.Cut * FBufferSize);
            continue;
        }
        if (keeper) {
            // Kept for the next pool, without a byte of the pages its
            // buffers held.
            const size_t wiped = s.Cut * FBufferSize;
            SecureZero(s.First, wiped);
            if (keeper->Keep(s.Block, FBufferSize, s.Bytes, static_cast<size_t>(s.First - s.Block), wiped)) continue;
        }
        try {
            MemoryManager().FreeAndNillMem(s.Block);
        } catch (...) {
            // A slab's block is the manager's own; nothing wrote past it.
        }
    }
}

size_t TVOZPageBufferPool::NextSlabBuffers() const {
    // As many as all slabs before together, so that the slabs double what
    // the pool can hand out.
    const size_t most = FSlabBytes < HeapSlabsBytes ? MaxSlabBytes : MaxMappedSlabBytes;
    return std::min(std::max(FSlabBuffers, FirstSlabBuffers), std::max<size_t>(most / FBufferSize, 1));
}

void TVOZPageBufferPool::AddSlab(size_t Buffers) {
    try {
        // Grown by half at least, so that room for many slabs is not copied
        // at every one.
        const auto room = [](auto& List, size_t Needed) {
            if (List.capacity() < Needed) List.reserve(std::max(Needed, List.capacity() + List.capacity() / 2));
        };
        room(FSlabs, FSlabs.size() + 1);
        room(FFree, FSlabBuffers + Buffers);
    } catch (const std::bad_alloc&) {
        throw EVOZException::Fmt(err::E30015, "Out of memory");
    }
    Slab s;
#ifndef NDEBUG
    s.Out.assign(Buffers, false);
#endif
    s.Buffers = Buffers;
    if (FSlabBytes < HeapSlabsBytes) {
        // A page more, so that the buffers start on a page boundary: a
        // buffer of a page's size then lies on one page of the system's
        // memory.
        s.Bytes = Buffers * FBufferSize + FSystemPageSize;
        // The block a pool that went gave back, when one of this size is
        // kept: no heap call, and memory the processor used last.
        if (TVOZPageSlabKeeper* keeper = PageSlabKeeper()) s.Block = keeper->Take(FBufferSize, s.Bytes);
        if (!s.Block)
            s.Block = static_cast<uint8_t*>(MemoryManager().GetMemUncleared(static_cast<int64_t>(s.Bytes)));
        s.First = reinterpret_cast<uint8_t*>(RoundUp(reinterpret_cast<uintptr_t>(s.Block), FSystemPageSize));
    } else {
        // Mapped without its memory: each stretch is made present as the
        // buffers reach it (MakePresent), once.
        s.Large = LargeMemory().Take(Buffers * FBufferSize);
        s.Block = s.First = s.Large.Data();
        s.Bytes = s.Large.Bytes();
        s.Mapped = true;
        s.Zeroed = s.Large.Zeroed();
        // Whole large pages hold more buffers than asked for: they are the
        // slab's too.
        s.Buffers = s.Bytes / FBufferSize;
#ifndef NDEBUG
        s.Out.assign(s.Buffers, false);
#endif
        if (FFree.capacity() < FSlabBuffers + s.Buffers) {
            try {
                FFree.reserve(FSlabBuffers + s.Buffers);
            } catch (const std::bad_alloc&) {
                // The block goes back with s, untouched.
                throw EVOZException::Fmt(err::E30015, "Out of memory");
            }
        }
    }
    FSlabBytes += s.Bytes;
    FSlabBuffers += s.Buffers;
    FSlabs.push_back(std::move(s));
}

void TVOZPageBufferPool::MakePresent(Slab& S, size_t UpTo) const {
    if (UpTo <= S.Present) return;
    if (!S.Mapped && S.Bytes < HeapAreaBlockBytes) {
        // The C heap serves a block this small from its main area, whose
        // growth the memory manager made present when it took the block:
        // asking again would only walk pages present already, at every
        // open of a small cache.
        S.Present = S.Buffers * FBufferSize;
        return;
    }
    S.Present = MakePresentAhead(S.First, S.Present, UpTo, S.Buffers * FBufferSize);
}

uint8_t* TVOZPageBufferPool::Take(bool& Zeroed) {
    uint8_t* buffer = nullptr;
    Zeroed = false;
    if (!FFree.empty()) {
        buffer = FFree.back();
        FFree.pop_back();
    } else {
        if (FSlabs.empty() || FSlabs.back().Cut == FSlabs.back().Buffers) AddSlab(NextSlabBuffers());
        Slab& s = FSlabs.back();
        buffer = s.First + s.Cut * FBufferSize;
        ++s.Cut;
        MakePresent(s, s.Cut * FBufferSize);
        // Nobody had the bytes of a freshly mapped slab's buffer before:
        // they are as the system handed them out.
        Zeroed = s.Zeroed;
    }
    ++FOutstanding;
    DebugNoteTaken(buffer);
    return buffer;
}

uint8_t* TVOZPageBufferPool::TakeAdjoining(size_t Count) {
    assert(Count >= 1);
    if (FSlabs.empty() || FSlabs.back().Buffers - FSlabs.back().Cut < Count) {
        // The buffers the last slab has not cut are handed out before any
        // other (their room in FFree was taken with the slab); the run gets
        // a slab as the next single buffer would: from the heap while the
        // pool is small, so that a small cache never maps a large page for
        // one run, and mapped after that, where a run of fresh memory is
        // made present a stretch at a time rather than a fault per page.
        if (!FSlabs.empty()) {
            Slab& last = FSlabs.back();
            MakePresent(last, last.Buffers * FBufferSize);
            for (; last.Cut < last.Buffers; ++last.Cut) FFree.push_back(last.First + last.Cut * FBufferSize);
        }
        AddSlab(std::max(NextSlabBuffers(), Count));
    }
    Slab& s = FSlabs.back();
    assert(s.Buffers - s.Cut >= Count);
    uint8_t* first = s.First + s.Cut * FBufferSize;
    s.Cut += Count;
    MakePresent(s, s.Cut * FBufferSize);
    FOutstanding += Count;
    for (size_t i = 0; i < Count; ++i) DebugNoteTaken(first + i * FBufferSize);
    return first;
}

uint8_t* TVOZPageBufferPool::TakeUncleared() {
    bool zeroed = false;
    return Take(zeroed);
}

uint8_t* TVOZPageBufferPool::TakeZeroed() {
    bool zeroed = false;
    uint8_t* buffer = Take(zeroed);
    if (!zeroed) std::memset(buffer, 0, FBufferSize);
    return buffer;
}

void TVOZPageBufferPool::GiveBack(uint8_t* Buffer) {
    assert(Owns(Buffer) && "a buffer given back that the pool did not hand out");
    assert(FOutstanding > 0);
    DebugNoteGivenBack(Buffer);
    assert(FFree.size() < FFree.capacity());
    FFree.push_back(Buffer);
    --FOutstanding;
}

const TVOZPageBufferPool::Slab* TVOZPageBufferPool::SlabOf(const uint8_t* Buffer) const {
    for (const Slab& s : FSlabs)
        if (Buffer >= s.First && Buffer < s.First + s.Cut * FBufferSize) return &s;
    return nullptr;
}

TVOZPageBufferPool::Slab* TVOZPageBufferPool::SlabOf(const uint8_t* Buffer) {
    return const_cast<Slab*>(std::as_const(*this).SlabOf(Buffer));
}

bool TVOZPageBufferPool::InMappedSlab(const uint8_t* Buffer) const {
    const Slab* s = SlabOf(Buffer);
    return s && s->Mapped;
}

bool TVOZPageBufferPool::Owns(const uint8_t* Buffer) const {
    const Slab* s = SlabOf(Buffer);
    return s && static_cast<size_t>(Buffer - s->First) % FBufferSize == 0;
}

void TVOZPageBufferPool::DebugNoteTaken(const uint8_t* Buffer) {
#ifndef NDEBUG
    Slab* s = SlabOf(Buffer);
    assert(s && "a buffer taken outside the slabs");
    auto&& out = s->Out[static_cast<size_t>(Buffer - s->First) / FBufferSize];
    assert(!out && "a buffer handed out twice");
    out = true;
#else
    (void)Buffer;
#endif
}

void TVOZPageBufferPool::DebugNoteGivenBack(const uint8_t* Buffer) {
#ifndef NDEBUG
    Slab* s = SlabOf(Buffer);
    assert(s);
    auto&& out = s->Out[static_cast<size_t>(Buffer - s->First) / FBufferSize];
    assert(out && "a buffer given back twice");
    out = false;
#else
    (void)Buffer;
#endif
}

}  // namespace voz
