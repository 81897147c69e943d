/*
 * Splits page numbers between a memory page manager, made lazily, and a spill file. Numbers below
 * FMaxMemoryPageCount belong to the memory manager and numbers at or past it to the file. The
 * allocation bitmap and FAllocatedPageCount cover both ranges, and IsAllocated, IsMemoryPage and
 * FileOffset route each add, read, write and removal. Freed file numbers are reused before the
 * file grows, while freed memory numbers go back to the memory manager.
 */
#include "engine/storage/temp/VOZTemporaryPageManager.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/VOZCompression.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZMemory.h"
#include "engine/storage/memory/VOZMemoryPageManager.h"
#include "engine/storage/page/VOZPage.h"

namespace voz {

namespace {

constexpr uint16_t TemporaryPageSize = 4096;

}  // namespace

TVOZTemporaryPageManager::TVOZTemporaryPageManager(bool DisableTempFiles, bool ChangesInPlace)
    : FDisableTempFiles(DisableTempFiles),
      FChangesInPlace(ChangesInPlace) {
    FPageSize = TemporaryPageSize;
    FPageDataSize = TemporaryPageSize;
    FPageHeaderSize = 0;
    // A tenth of the free memory in whole pages: 400 MB free gives 40 MB, which is 10240 pages.
    // The clamp makes a figure below zero count as 0 and keeps a huge one within int32.
    const int64_t pages = MemoryManager().GetFreeMemorySize() / 10 / TemporaryPageSize;
    FMaxMemoryPageCount = static_cast<int32_t>(std::clamp<int64_t>(pages, 0, INT32_MAX));
}

TVOZTemporaryPageManager::~TVOZTemporaryPageManager() = default;

TVOZMemoryPageManager& TVOZTemporaryPageManager::MemoryPages() {
    if (!FMemoryPageManager) FMemoryPageManager = std::make_unique<TVOZMemoryPageManager>();
    return *FMemoryPageManager;
}

bool TVOZTemporaryPageManager::IsAllocated(int32_t PageNo) const {
    return PageNo >= 0 && PageNo < FAllocatedPageMap.Size() && FAllocatedPageMap.GetBit(PageNo);
}

int64_t TVOZTemporaryPageManager::FileOffset(int32_t PageNo) const {
    // Only for file pages, which are placed past the memory numbers: with a limit of 100 and
    // 4096-byte pages, page 100 is at offset 0 and page 102 at offset 8192.
    return (int64_t(PageNo) - FMaxMemoryPageCount) * FPageSize;
}

void TVOZTemporaryPageManager::CreatePageFile() {
    // Opened only once, by whichever comes first: the first file page or the first file write.
    if (!FTempPageFile) FTempPageFile = TVOZFileStream::CreateTemporary();
}

void TVOZTemporaryPageManager::InternalAddPage(TVOZPage* aPage) {
    // The test is on numbers handed out, not numbers in use, so freeing memory pages does not
    // bring new pages back to memory.
    if (!FDisableTempFiles && FAllocatedPageCount >= FMaxMemoryPageCount) {
        CreatePageFile();
        int32_t pageNo = 0;
        if (!FFreeFilePages.empty()) {
            pageNo = FFreeFilePages.back();
            FFreeFilePages.pop_back();
        } else {
            // The next number after all numbers so far, memory ones included, so it is always at
            // or past the limit and lands in the file.
            pageNo = FAllocatedPageCount;
            FAllocatedPageMap.SetSize(FAllocatedPageCount + 1);
            ++FAllocatedPageCount;
            // The file grows by half its size at a time.
            const int64_t needed = FileOffset(pageNo) + FPageSize;
            // The file grows by half again: when 8192 bytes are needed it is set to 12288, so the
            // next page fits without another resize.
            if (FTempPageFile->Size() < needed) FTempPageFile->SetSize(needed + needed / 2);
        }
        FAllocatedPageMap.SetBit(pageNo, true);
        ++FPageCount;
        aPage->SetPageNo(pageNo);
        aPage->AllocPageBuffer();
        return;
    }
    // The memory manager chooses the number. The bitmap and the count are stretched only when that
    // number lies past every number so far.
    MemoryPages().InternalAddPage(aPage);
    const int32_t pageNo = aPage->PageNo();
    if (pageNo >= FAllocatedPageCount) {
        FAllocatedPageMap.SetSize(pageNo + 1);
        FAllocatedPageCount = pageNo + 1;
    }
    FAllocatedPageMap.SetBit(pageNo, true);
    ++FPageCount;
    // In place the page keeps the stored buffer the memory pages lent it;
    // otherwise it gets one of its own (zero-filled, as the stored one is
    // now).
    if (!FChangesInPlace) aPage->AllocPageBuffer();
}

void TVOZTemporaryPageManager::InternalRemovePage(int32_t PageNo) {
    // A number that is unknown or already freed is ignored, so removing a page twice does not
    // lower the page count twice.
    if (!IsAllocated(PageNo)) return;
    FAllocatedPageMap.SetBit(PageNo, false);
    --FPageCount;
    // A memory number is released to the memory manager. A file number only goes on the reuse
    // list, so the file never shrinks.
    if (IsMemoryPage(PageNo))
        MemoryPages().InternalRemovePage(PageNo);
    else
        FFreeFilePages.push_back(PageNo);
}

bool TVOZTemporaryPageManager::InternalReadPage(TVOZPage* aPage) {
    const int32_t pageNo = aPage->PageNo();
    if (!IsAllocated(pageNo)) throw EVOZException(err::E10396);
    if (IsMemoryPage(pageNo)) {
        uint8_t* stored = MemoryPages().StoredBuffer(pageNo);
        if (!stored) throw EVOZException(err::E10396);
        if (FChangesInPlace) {
            // Nothing is copied: the page works on the stored buffer without owning it, so its
            // changes reach the storage at once.
            aPage->SetPageBuffer(stored, false);
            return true;
        }
        // A page with no buffer, or with one it does not own, gets its own buffer first, so the
        // copy never writes into a buffer it was lent.
        if (!aPage->PageBuffer() || !aPage->OwnBuffer()) aPage->AllocPageBuffer();
        std::memcpy(aPage->PageBuffer(), stored, FPageSize);
        return true;
    }
    if (!FTempPageFile) throw EVOZException(err::E30482);
    if (!aPage->PageBuffer() || !aPage->OwnBuffer()) aPage->AllocPageBuffer();
    FTempPageFile->SetPosition(FileOffset(pageNo));
    // A short read of the spill file returns false instead of raising.
    return FTempPageFile->Read(aPage->PageBuffer(), FPageSize) == FPageSize;
}

void TVOZTemporaryPageManager::InternalWritePage(TVOZPage* aPage) {
    const int32_t pageNo = aPage->PageNo();
    if (!IsAllocated(pageNo)) throw EVOZException(err::E10397);
    if (IsMemoryPage(pageNo)) {
        // Copies nothing for a page that works on the stored buffer.
        MemoryPages().InternalWritePage(aPage);
        return;
    }
    CreatePageFile();
    FTempPageFile->SetPosition(FileOffset(pageNo));
    SaveDataToStream(aPage->PageBuffer(), FPageSize, *FTempPageFile, err::E10210.Code);
}

}  // namespace voz
