/*
 * Keeps the memory engine's pages in one engine-memory buffer per page number, with a bit map that
 * marks the numbers in use. Adding a page takes the lowest clear bit, or grows the map by the
 * growth step. It then clears that number's buffer and lends it to the page without giving the
 * page ownership. Reading lends the same stored buffer again, and writing copies only when a page
 * works on a buffer of its own. The cache of shared pages must be emptied before the buffers are
 * freed or replaced, which happens both in the destructor and in a load.
 */
#include "engine/storage/memory/VOZMemoryPageManager.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "engine/foundation/VOZCompression.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZMemory.h"
#include "engine/storage/page/VOZPage.h"
#include "platform/rtl/Endian.h"

namespace voz {

namespace {

// Serves as both the page size and the data size, because the constructor sets no page header.
constexpr uint16_t MemoryPageSize = 4096;

// Writes the figure in its fixed width through the stream helper and passes that figure's own
// error code on for a short write.
void SaveI32(rtl::TStream& Stream, int32_t Value, const TVOZNativeError& Error) {
    uint8_t b[4];
    rtl::StoreI32(b, Value);
    SaveDataToStream(b, 4, Stream, Error.Code);
}

void SaveU16(rtl::TStream& Stream, uint16_t Value, const TVOZNativeError& Error) {
    uint8_t b[2];
    rtl::StoreU16(b, Value);
    SaveDataToStream(b, 2, Stream, Error.Code);
}

// Reads back what SaveI32 wrote, handing the figure's error code to the stream helper for a short
// read.
int32_t LoadI32(rtl::TStream& Stream, const TVOZNativeError& Error) {
    uint8_t b[4];
    LoadDataFromStream(b, 4, Stream, Error.Code);
    return rtl::LoadI32(b);
}

uint16_t LoadU16(rtl::TStream& Stream, const TVOZNativeError& Error) {
    uint8_t b[2];
    LoadDataFromStream(b, 2, Stream, Error.Code);
    return rtl::LoadU16(b);
}

// A figure read that the others contradict: the read error of that figure,
// as a short read of it would report.
[[noreturn]] void Contradiction(rtl::TStream& Stream, const TVOZNativeError& Error, int32_t Width) {
    // Position() - Width points back at the start of the figure just read, so the error names the
    // offset where the bad value begins. For example, a page count read at bytes 20..23 leaves the
    // position at 24 and reports offset 20.
    throw EVOZException::Fmt(Error, Stream.Position() - Width, Stream.Size(), Width, Width);
}

}  // namespace

// unique_ptr calls this deleter from destructors and from vector reallocation, so a failing free
// is swallowed rather than thrown.
void TVOZMemoryPageManager::BufferFree::operator()(uint8_t* p) const noexcept {
    try {
        MemoryManager().FreeAndNillMem(p);
    } catch (...) {
    }
}

// The allocation is owned from the moment it is made, so a throw later in the caller frees it.
TVOZMemoryPageManager::TPageBuffer TVOZMemoryPageManager::NewBuffer(int32_t Size) {
    return TPageBuffer(static_cast<uint8_t*>(MemoryManager().AllocMem(Size)));
}

TVOZMemoryPageManager::TVOZMemoryPageManager() {
    FPageSize = MemoryPageSize;
    FPageDataSize = MemoryPageSize;
    FPageHeaderSize = 0;
}

TVOZMemoryPageManager::~TVOZMemoryPageManager() {
    // The cache's pages point into the buffers; they go first.
    DropCachedPages();
}

void TVOZMemoryPageManager::DropCachedPages() {
    // Each pass removes item 0 by its page number, so the loop ends only when the cache is empty.
    // In debug builds, a page that someone still holds stops it.
    while (FSharedPages->Count() > 0) {
        assert(FSharedPages->Items(0)->UseCount() == 0 && "a page still lent while its storage goes");
        RemovePageIfExists(FSharedPages.get(), FSharedPages->Items(0)->PageNo());
    }
}

void TVOZMemoryPageManager::GrowBuffers(size_t Count) {
    // Reserving first means the push_backs below reallocate, and move the owners, at most once.
    FDataPtrs.reserve(Count);
    while (FDataPtrs.size() < Count) FDataPtrs.push_back(NewBuffer(FPageSize));
}

bool TVOZMemoryPageManager::IsPageAllocated(int32_t PageNo) const {
    // The range test comes before GetBit, so a negative number or one past the map reads as free
    // without touching the map.
    return PageNo >= 0 && PageNo < FAllocatedPageMap.Size() && FAllocatedPageMap.GetBit(PageNo);
}

uint8_t* TVOZMemoryPageManager::StoredBuffer(int32_t PageNo) const {
    // Returns null for a free number, or for one past the buffer array; the read and write paths
    // turn that null into their errors.
    return IsPageAllocated(PageNo) && static_cast<size_t>(PageNo) < FDataPtrs.size()
               ? FDataPtrs[static_cast<size_t>(PageNo)].get()
               : nullptr;
}

void TVOZMemoryPageManager::InternalAddPage(TVOZPage* aPage) {
    int32_t pageNo = 0;
    // The lowest clear bit is used first; the map grows only when every bit is set. Example: step
    // 50 with pages 0..49 all in use makes FindBit fail, so pageNo becomes 50, the map grows to
    // 100 bits and FAllocatedPageCount becomes 100. An empty map goes the same way, from 0 to 50.
    if (!FAllocatedPageMap.FindBit(false, pageNo)) {
        pageNo = FAllocatedPageCount == 0 ? 0 : LastAllocatedPageNo + 1;
        if (pageNo >= FAllocatedPageCount) {
            FAllocatedPageMap.SetSize(FAllocatedPageCount + FAllocateBy);
            FAllocatedPageCount += FAllocateBy;
        }
    }
    // Only a map that went wrong gives a number in use; handing it out
    // would give one buffer to two pages.
    if (FAllocatedPageMap.GetBit(pageNo)) throw EVOZException(err::E20037);
    // The buffers grow at least by the step, or up to pageNo itself when it lies further out, so
    // the buffer array keeps pace with the map.
    if (static_cast<size_t>(pageNo) >= FDataPtrs.size())
        GrowBuffers(std::max<size_t>(static_cast<size_t>(pageNo) + 1, FDataPtrs.size() + FAllocateBy));
    uint8_t* buffer = FDataPtrs[static_cast<size_t>(pageNo)].get();
    // A number handed out again keeps its buffer, not what was in it: a
    // new page starts empty wherever it comes from.
    std::memset(buffer, 0, FPageSize);
    // The bit is set only after the buffer exists and has been cleared, so a failed allocation
    // leaves the number free.
    FAllocatedPageMap.SetBit(pageNo, true);
    ++FPageCount;
    LastAllocatedPageNo = std::max(LastAllocatedPageNo, pageNo);
    aPage->SetPageNo(pageNo);
    // false lends the stored buffer without ownership, so the page's changes land in storage
    // directly.
    aPage->SetPageBuffer(buffer, false);
}

void TVOZMemoryPageManager::InternalRemovePage(int32_t PageNo) {
    // A number not in use is not counted out twice.
    if (!IsPageAllocated(PageNo)) return;
    // LastAllocatedPageNo is not lowered, so growth that follows still starts after the highest
    // number ever handed out.
    FAllocatedPageMap.SetBit(PageNo, false);
    --FPageCount;
}

bool TVOZMemoryPageManager::InternalReadPage(TVOZPage* aPage) {
    uint8_t* buffer = StoredBuffer(aPage->PageNo());
    if (!buffer) throw EVOZException(err::E10392);
    // SetPageBuffer frees a buffer the page owned before.
    aPage->SetPageBuffer(buffer, false);
    return true;
}

void TVOZMemoryPageManager::InternalWritePage(TVOZPage* aPage) {
    uint8_t* buffer = StoredBuffer(aPage->PageNo());
    if (!buffer) throw EVOZException(err::E10393);
    // Only a page that holds a buffer of its own needs copying; a page lent the stored buffer has
    // already written into it.
    if (aPage->OwnBuffer() && aPage->PageBuffer() && aPage->PageBuffer() != buffer)
        std::memcpy(buffer, aPage->PageBuffer(), FPageSize);
}

void TVOZMemoryPageManager::SaveToStream(TVOZStream* Stream) {
    rtl::TStream& s = *Stream;
    // The figures go out in the order LoadFromStream reads them. The loader's checks rely on this:
    // the map size equals the allocated count, and its set bits equal the page count.
    SaveI32(s, FAllocatedPageCount, err::E10362);
    SaveI32(s, LastAllocatedPageNo, err::E10363);
    SaveI32(s, FAllocateBy, err::E10364);
    SaveU16(s, FPageSize, err::E10365);
    SaveU16(s, FPageHeaderSize, err::E10366);
    SaveI32(s, FPageCount, err::E10367);
    if (FAllocatedPageMap.Size() > 0) {
        FAllocatedPageMap.SaveToStream(s);
    } else {
        // The bits array has no form of its own for no bits: the two counts.
        SaveI32(s, 0, err::E10398);
        SaveI32(s, 0, err::E10427);
    }
    // One page-size block is written for every allocated number, in use or not, so the loader can
    // check the stream against allocated × page size. A number without a buffer is written as
    // zeros.
    for (int32_t i = 0; i < FAllocatedPageCount; ++i) {
        const uint8_t* buffer = static_cast<size_t>(i) < FDataPtrs.size() ? FDataPtrs[static_cast<size_t>(i)].get()
                                                                          : nullptr;
        if (buffer) {
            SaveDataToStream(buffer, FPageSize, s, err::E10368.Code);
        } else {
            const std::vector<uint8_t> zeros(FPageSize, 0);
            SaveDataToStream(zeros.data(), FPageSize, s, err::E10368.Code);
        }
    }
}

void TVOZMemoryPageManager::LoadFromStream(TVOZStream* Stream) {
    rtl::TStream& s = *Stream;
    const int32_t allocated = LoadI32(s, err::E10369);
    if (allocated < 0) Contradiction(s, err::E10369, 4);
    const int32_t last = LoadI32(s, err::E10370);
    // The last number must lie inside the allocated range, and must be 0 when none are allocated;
    // for example, 100 allocated allows 0..99.
    if (last < 0 || (allocated == 0 ? last != 0 : last >= allocated)) Contradiction(s, err::E10370, 4);
    const int32_t allocateBy = LoadI32(s, err::E10371);
    if (allocateBy < 1) Contradiction(s, err::E10371, 4);
    const uint16_t pageSize = LoadU16(s, err::E10372);
    if (pageSize == 0) Contradiction(s, err::E10372, 2);
    const uint16_t headerSize = LoadU16(s, err::E10373);
    // The header may equal the page size, giving a data size of 0, but may not exceed it, so the
    // subtraction below never goes negative.
    if (headerSize > pageSize) Contradiction(s, err::E10373, 2);
    const int32_t pageCount = LoadI32(s, err::E10374);
    if (pageCount < 0 || pageCount > allocated) Contradiction(s, err::E10374, 4);

    TVOZBitsArray map;
    map.LoadFromStream(s);
    // The map covers every allocated number and marks the pages in use.
    if (map.Size() != allocated) Contradiction(s, err::E10369, 4);
    if (map.NonZeroBitCount() != pageCount) Contradiction(s, err::E10374, 4);
    // Never take buffers for pages the stream does not hold.
    const int64_t needed = int64_t(allocated) * pageSize;
    if (s.Size() - s.Position() < needed)
        throw EVOZException::Fmt(err::E10375, s.Position(), s.Size(), pageSize, std::max<int64_t>(0, s.Size() - s.Position()));
    // The new buffers stay owned by this local vector until the move at the end, so a failed read
    // frees every one of them.
    std::vector<TPageBuffer> buffers;
    buffers.reserve(static_cast<size_t>(allocated));
    for (int32_t i = 0; i < allocated; ++i) {
        buffers.push_back(NewBuffer(pageSize));
        LoadDataFromStream(buffers.back().get(), pageSize, s, err::E10375.Code);
    }

    // This runs only after every read has succeeded. Cached pages point into the old buffers, and
    // the move below frees those buffers.
    DropCachedPages();
    // Setting size 0 first ensures no bit of the old map survives into the new one.
    FAllocatedPageMap.SetSize(0);
    FAllocatedPageMap.SetSize(allocated);
    for (int32_t i = 0; i < allocated; ++i)
        if (map.GetBit(i)) FAllocatedPageMap.SetBit(i, true);
    FAllocatedPageCount = allocated;
    LastAllocatedPageNo = last;
    FAllocateBy = allocateBy;
    FPageSize = pageSize;
    FPageHeaderSize = headerSize;
    FPageDataSize = static_cast<uint16_t>(pageSize - headerSize);
    FPageCount = pageCount;
    FDataPtrs = std::move(buffers);
}

}  // namespace voz
