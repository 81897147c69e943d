// The page storage of the temporary engine, and of the temporary indexes
// of disk tables: pages in memory up to a limit, then in a spill file.
//
// The limit is a tenth of the free memory (as the engine memory manager
// sees it when the manager is made; tests install the figure through
// rtl::ScopedFreeMemory) in 4096-byte pages. Page numbers below the limit
// are pages of a memory page manager; once that many numbers have been
// handed out, every new page is a page of the spill file, also when memory
// pages have been freed meanwhile. With temporary files disabled every
// page stays in memory.
//
// The spill file is an unnamed file of the private temporary folder,
// opened only when the first page needs it: it has no name from the
// start, so nothing of it is reachable through the file system or left
// behind when the process dies. A file page's place is (page number -
// limit) x page size: the numbers kept in memory take no room in it. A
// freed file page's place is taken again by the next file page.
//
// Unlike the memory engine's own pages, a page lent here has a buffer of
// its own, copied from the storage when read and into it when the session
// commits: a session's changes that are cancelled never reach the storage,
// so a failed change of a disk table leaves its temporary indexes as they
// were. A manager made with ChangesInPlace (a table of "TEMP", whose
// changes are applied after every operation and never cancelled) lends its
// memory pages as the memory engine does, working on the stored buffers:
// a change is in the storage at once and a commit copies nothing. Its file
// pages are copied as above.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/foundation/VOZTypes.h"
#include "engine/storage/page/VOZPageManager.h"

namespace voz {

class TVOZFileStream;
class TVOZMemoryPageManager;

class TVOZTemporaryPageManager : public TVOZPageManager {
public:
    explicit TVOZTemporaryPageManager(bool DisableTempFiles, bool ChangesInPlace = false);
    // The spill file goes with the manager.
    ~TVOZTemporaryPageManager() override;

    void InternalAddPage(TVOZPage* aPage) override;
    void InternalRemovePage(int32_t PageNo) override;
    // 10396 for a number not in use; 30482 for a file page without a file.
    bool InternalReadPage(TVOZPage* aPage) override;
    // 10397 for a number not in use; a short write of the spill file
    // raises 10210.
    void InternalWritePage(TVOZPage* aPage) override;

    bool IsMemoryPage(int32_t PageNo) const { return FDisableTempFiles || PageNo < FMaxMemoryPageCount; }
    int32_t AllocatedPageCount() const { return FAllocatedPageCount; }
    int32_t MaxMemoryPageCount() const { return FMaxMemoryPageCount; }
    bool DisableTempFiles() const { return FDisableTempFiles; }
    bool ChangesInPlace() const { return FChangesInPlace; }
    // The spill file, nil until the first file page.
    TVOZFileStream* TempPageFile() const { return FTempPageFile.get(); }

private:
    bool IsAllocated(int32_t PageNo) const;
    // The memory pages' store, made with the first memory page: a table
    // that never adds a page (a query's result without an index) needs
    // none.
    TVOZMemoryPageManager& MemoryPages();
    void CreatePageFile();
    int64_t FileOffset(int32_t PageNo) const;

    TVOZBitsArray FAllocatedPageMap;
    int32_t FAllocatedPageCount = 0;
    std::unique_ptr<TVOZFileStream> FTempPageFile;
    int32_t FMaxMemoryPageCount = 0;
    std::unique_ptr<TVOZMemoryPageManager> FMemoryPageManager;
    bool FDisableTempFiles;
    bool FChangesInPlace;
    // Freed file page numbers, taken again before the count grows.
    std::vector<int32_t> FFreeFilePages;
};

}  // namespace voz
