// One page of the engine in memory: its buffer, its header (disk pages) and
// the state the cache keeps for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "engine/foundation/VOZTypes.h"
#include "engine/storage/format/VOZPageHeader.h"

namespace voz {

class TVOZPageManager;
class TVOZSortedPageList;

// The table state under which a session last used a page.
struct TVOZPageTableStateInfo {
    int32_t TableState = 0;
    bool IsTableStateValueAssigned = false;
    // The table whose counter TableState is: the counters of different
    // tables run on their own and often meet.
    int32_t TableID = -1;
};

class TVOZPageBufferPool;

class TVOZPage {
public:
    explicit TVOZPage(TVOZPageManager* PageManager);
    ~TVOZPage();

    // A page comes from the heap, or from a store of page objects (its
    // manager's, TVOZPageManager::NewPageObject): a cache that reads a
    // whole table makes thousands of pages, and the heap lays each on
    // memory the process never had. A page deleted goes back where it came
    // from, whoever deletes it.
    // Out of line: the compiler, seeing the plain heap's new inline, takes
    // the destroying delete below for a mismatch.
    static void* operator new(size_t Bytes);
    static void* operator new(size_t Bytes, TVOZPageBufferPool& Store);
    // For a constructor that fails.
    static void operator delete(void* Memory, TVOZPageBufferPool& Store) noexcept;
    void operator delete(TVOZPage* Page, std::destroying_delete_t) noexcept;
    TVOZPage(const TVOZPage&) = delete;
    TVOZPage& operator=(const TVOZPage&) = delete;

    // A zeroed buffer of PageSize bytes with an empty header.
    void AllocPageBuffer();
    // A buffer of PageSize bytes for a page about to be read whole from the
    // storage, its bytes as its last user left them: the read writes every
    // one before anybody reads one.
    void TakeBufferForRead();
    // "VOZP", State 0, type 0, no next page, no owner, no record.
    void InitHeader();
    void ClearPageBuffer();
    void FreeAndNilPageBuffer();
    // Makes the buffer NewSize bytes (not less than PageSize), owned by the
    // page from then on.
    void EnlargePageBuffer(int32_t NewSize);
    // Back into a buffer of PageSize bytes, such as a take lends, once an
    // enlarged page holds no more than a page again (a split's first half):
    // an enlarged block kept for the page's life in the cache would grow
    // the heap by a block per split. Does nothing to any other buffer, and
    // nothing when no page-sized buffer can be had (the grown one serves).
    void FitPageBuffer();
    // In multi-user mode: compares the page's State with the storage's and
    // reads the page again when they differ.
    void Synchronize();
    bool GetTableState(int32_t SessionID, int32_t& TableState) const;
    // The same, with the table the tag was taken for.
    bool GetTableState(int32_t SessionID, int32_t& TableState, int32_t& TableID) const;
    void SetTableState(int32_t SessionID, int32_t TableState, int32_t TableID = -1);

    int32_t PageNo() const { return FPageNo; }
    void SetPageNo(int32_t Value) { FPageNo = Value; }
    uint16_t PageSize() const;
    uint8_t* PageBuffer() const { return FPageBuffer; }
    // Lends the page a buffer of PageSize bytes (Own: a block of the
    // engine's memory manager, which the page frees).
    void SetPageBuffer(uint8_t* Value, bool Own);
    bool OwnBuffer() const { return FOwnBuffer; }
    bool IsDirty() const { return FIsDirty; }
    void SetIsDirty(bool Value) { FIsDirty = Value; }
    int32_t UseCount() const { return FUseCount; }
    TVOZPageManager* PageManager() const { return LPageManager; }
    uint8_t* PageHeader() const { return FPageBuffer; }
    uint16_t PageHeaderSize() const;
    uint8_t* PageData() const;
    uint16_t PageDataSize() const;
    TVOZSortedPageList* ParentList() const { return FParentList; }
    int32_t SessionID() const { return FSessionID; }
    bool Reloaded() const { return FReloaded; }
    void SetReloaded(bool Value) { FReloaded = Value; }
    bool EncryptionEnabled() const { return FEncryptionEnabled; }
    void SetEncryptionEnabled(bool Value) { FEncryptionEnabled = Value; }
    // The page no longer stands for its number: another session committed
    // or released the number meanwhile, or reading it again failed. Its
    // holders may finish with it; it is freed when the last one puts it
    // back, and a session that changed it cannot commit.
    bool IsStale() const { return FIsStale; }
    // A shared page read from the storage once, waiting on probation to be
    // wanted again (see VOZPageProbation.h); false for a page of the
    // cache's main part and for any page outside the shared list.
    bool OnProbation() const { return FProbationStamp != 0; }

    // The fields the cache touches at every lending and give-back lie in
    // the first HotBytes (a line of the processor's cache) of the object.
    static constexpr size_t HotBytes = 64;

    // The header's State and PageType (pages with a header only).
    int32_t HeaderState() const;
    void SetHeaderState(int32_t Value);
    uint16_t HeaderPageType() const;
    void SetHeaderPageType(uint16_t Value);

private:
    friend class TVOZPageManager;
    friend class TVOZSortedPageList;

    // What the cache and the readers of a page touch at every lending,
    // give-back and look at a remembered page (its number, holders, state,
    // buffer, list, probation, neighbours by age, and its manager, which
    // tells the page's sizes) comes first, in the first 64 bytes: a cache
    // of thousands of pages finds most of them outside the processor's
    // caches, and its store lays each page object on a line of its own
    // (NewPageObject), so a hit misses one line of the object and not two
    // (asserted in the constructor). The age stamp, only written (at every
    // give-back), is the one left out: a store that misses does not hold
    // up the code after it as a load does.
    int32_t FPageNo = -1;
    int32_t FUseCount = 0;
    int32_t FSessionID = 0;
    bool FIsDirty = false;
    bool FReloaded = false;
    // Some reader has remembered the page (TVOZRememberedPage): its cache
    // moves its recall generation on when the page leaves its list.
    bool FRemembered = false;
    bool FIsStale = false;
    uint8_t* FPageBuffer = nullptr;
    TVOZSortedPageList* FParentList = nullptr;  // nil once stale
    // The stamp the page entered its cache's probation ring under; 0 when
    // it is not on probation.
    uint64_t FProbationStamp = 0;
    // Age order within the list that holds the page: oldest first.
    TVOZPage* FLRUPrev = nullptr;
    TVOZPage* FLRUNext = nullptr;
    TVOZPageManager* LPageManager;

    int64_t FLRUCount = 0;
    // The store the page's memory came from; nil: the heap.
    TVOZPageBufferPool* LObjectStore = nullptr;
    bool FOwnBuffer = true;
    // The page's own buffer is one of its manager's pool (given back there),
    // not a block of the memory manager.
    bool FPooledBuffer = false;
    bool FEncryptionEnabled = true;
    std::vector<TVOZPageTableStateInfo> FTableStates;
};

}  // namespace voz
