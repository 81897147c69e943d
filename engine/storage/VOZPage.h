// The engine's pages in memory and the page cache that every engine (disk,
// memory, temporary) builds on.
//
// A page is lent out by GetPage or AddPage (its use count goes up) as a
// TVOZPageHandle, which gives it back (PutPage) when it goes. Clean pages
// are shared by all sessions of the process in one list, ordered by page
// number and kept in age order for eviction; a page that a session changed
// is private to that session until it commits (ApplyChanges) or rolls back
// (CancelChanges).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/foundation/VOZTypes.h"
#include "engine/storage/format/VOZPageHeader.h"

namespace voz {

class TVOZPageManager;
class TVOZSortedPageList;
class TVOZStream;

// The table state under which a session last used a page.
struct TVOZPageTableStateInfo {
    int32_t TableState = 0;
    bool IsTableStateValueAssigned = false;
    // The table whose counter TableState is: the counters of different
    // tables run on their own and often meet.
    int32_t TableID = -1;
};

class TVOZPage {
public:
    explicit TVOZPage(TVOZPageManager* PageManager);
    ~TVOZPage();
    TVOZPage(const TVOZPage&) = delete;
    TVOZPage& operator=(const TVOZPage&) = delete;

    // A zeroed buffer of PageSize bytes with an empty header.
    void AllocPageBuffer();
    // "VOZP", State 0, type 0, no next page, no owner, no record.
    void InitHeader();
    void ClearPageBuffer();
    void FreeAndNilPageBuffer();
    // Makes the buffer NewSize bytes (not less than PageSize), owned by the
    // page from then on.
    void EnlargePageBuffer(int32_t NewSize);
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
    // Lends the page a buffer of PageSize bytes (Own: the page frees it).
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

    // The header's State and PageType (pages with a header only).
    int32_t HeaderState() const;
    void SetHeaderState(int32_t Value);
    uint16_t HeaderPageType() const;
    void SetHeaderPageType(uint16_t Value);

private:
    friend class TVOZPageManager;
    friend class TVOZSortedPageList;

    TVOZPageManager* LPageManager;
    int32_t FPageNo = -1;
    uint8_t* FPageBuffer = nullptr;
    bool FOwnBuffer = true;
    bool FIsDirty = false;
    int32_t FUseCount = 0;
    TVOZSortedPageList* FParentList = nullptr;  // nil once stale
    int32_t FSessionID = 0;
    bool FReloaded = false;
    bool FEncryptionEnabled = true;
    bool FIsStale = false;
    std::vector<TVOZPageTableStateInfo> FTableStates;
    // Age order within the list that holds the page: oldest first.
    TVOZPage* FLRUPrev = nullptr;
    TVOZPage* FLRUNext = nullptr;
    int64_t FLRUCount = 0;
};

// A page lent by the cache. The handle gives the page back when it is
// destroyed or reset, so no way out of a caller can keep a page in use;
// moving the handle moves that duty with it.
class TVOZPageHandle {
public:
    TVOZPageHandle() noexcept = default;
    // Takes over the give-back of a page the manager lent.
    TVOZPageHandle(TVOZPageManager* Manager, TVOZPage* Page) noexcept : LManager(Manager), LPage(Page) {}
    TVOZPageHandle(TVOZPageHandle&& Other) noexcept;
    TVOZPageHandle& operator=(TVOZPageHandle&& Other) noexcept;
    TVOZPageHandle(const TVOZPageHandle&) = delete;
    TVOZPageHandle& operator=(const TVOZPageHandle&) = delete;
    // A failure to give the page back is not raised from here, where it
    // would replace an error already unwinding; Reset raises it.
    ~TVOZPageHandle();

    TVOZPage* Page() const noexcept { return LPage; }
    TVOZPage* operator->() const noexcept { return LPage; }
    explicit operator bool() const noexcept { return LPage != nullptr; }
    // Gives the page back now; the handle is empty afterwards.
    void Reset();
    // The caller takes over the give-back; the handle is empty afterwards.
    TVOZPage* Release() noexcept;

private:
    TVOZPageManager* LManager = nullptr;
    TVOZPage* LPage = nullptr;
};

// Base of the classes that interpret a page's bytes; forwards to the page.
class TVOZPageController {
public:
    explicit TVOZPageController(TVOZPage* Page = nullptr) : LPage(Page) {}
    virtual ~TVOZPageController() = default;

    TVOZPage* Page() const { return LPage; }
    void SetPage(TVOZPage* Value) { LPage = Value; }
    int32_t PageNo() const { return LPage->PageNo(); }
    uint16_t PageSize() const { return LPage->PageSize(); }
    uint8_t* PageBuffer() const { return LPage->PageBuffer(); }
    bool OwnBuffer() const { return LPage->OwnBuffer(); }
    bool IsDirty() const { return LPage->IsDirty(); }
    void SetIsDirty(bool Value) { LPage->SetIsDirty(Value); }
    int32_t UseCount() const { return LPage->UseCount(); }
    TVOZPageManager* PageManager() const { return LPage->PageManager(); }
    uint8_t* PageData() const { return LPage->PageData(); }
    uint16_t PageDataSize() const { return LPage->PageDataSize(); }
    void EnlargePageBuffer(int32_t NewSize) { LPage->EnlargePageBuffer(NewSize); }

protected:
    TVOZPage* LPage;
};

// Pages ordered by number (binary search), and at the same time by age: each
// insert or UpdateLRU stamps the page with the list's next stamp and moves it
// to the young end of an age chain threaded through the pages, so walking
// from the oldest page costs nothing per step. The list does not own its
// pages.
class TVOZSortedPageList {
public:
    TVOZSortedPageList() = default;
    TVOZSortedPageList(const TVOZSortedPageList&) = delete;
    TVOZSortedPageList& operator=(const TVOZSortedPageList&) = delete;

    // The page's number must not be in the list yet.
    void Insert(TVOZPage* Page);
    void Delete(int32_t PageNo);
    TVOZPage* Find(int32_t PageNo) const;
    void UpdateLRU(TVOZPage* Page);
    // The oldest page, then each next older one; nil at the end. Pages taken
    // out or renewed while walking do not disturb the walk.
    TVOZPage* FirstByLRU();
    TVOZPage* NextByLRU();
    // Forgets every entry; the pages are not freed.
    void Clear();

    int32_t Count() const { return static_cast<int32_t>(KeyItems.size()); }
    // The Index-th page in ascending number order.
    TVOZPage* Items(int32_t Index) const { return ValueItems[static_cast<size_t>(Index)]; }
    int64_t LRUCount() const { return FLRUCount; }
    // The stamp of a page of this list (a larger stamp is younger).
    static int64_t StampOf(const TVOZPage* Page);

private:
    size_t LowerBound(int32_t PageNo) const;
    void Link(TVOZPage* Page);
    void Unlink(TVOZPage* Page);

    std::vector<int32_t> KeyItems;  // ascending page numbers
    std::vector<TVOZPage*> ValueItems;
    TVOZPage* FOldest = nullptr;
    TVOZPage* FYoungest = nullptr;
    int64_t FLRUCount = 0;
    int64_t FLRULastFound = 0;
    // The page last returned by the age walk; nil before the oldest.
    TVOZPage* FLRUCursor = nullptr;
};

struct TVOZSessionPageInfo {
    int32_t SessionID = 0;
    std::unique_ptr<TVOZSortedPageList> DirtyPages;
    TVOZIntegerArray AddedPageNumbers{0, 10, 100};
    TVOZIntegerArray RemovedPageNumbers{0, 10, 100};
};

class TVOZPageManager {
public:
    // The cache keeps at most min(free memory / 64 KB, 1000) shared pages,
    // with free memory as the engine's memory manager sees it now.
    TVOZPageManager();
    // Frees every page; changes no session committed are dropped. Call
    // CheckUncommittedPages first where that must not pass unnoticed.
    virtual ~TVOZPageManager();
    TVOZPageManager(const TVOZPageManager&) = delete;
    TVOZPageManager& operator=(const TVOZPageManager&) = delete;

    virtual int32_t GetPageCount();
    // Whether a shared page may be used without comparing it with the
    // storage, and the tag that makes it so; only the multi-user disk engine
    // knows. The base answers false and does nothing.
    virtual bool IsSafeNotToSyncPage(int32_t SessionID, TVOZPage* Page);
    virtual void UpdatePageTableState(int32_t SessionID, TVOZPage* Page);
    virtual void LoadFromStream(TVOZStream* Stream);
    virtual void SaveToStream(TVOZStream* Stream);
    // The storage: give the new page a number and a buffer; give a number
    // back; read a page (false when it cannot); write a page.
    virtual void InternalAddPage(TVOZPage* aPage) = 0;
    virtual void InternalRemovePage(int32_t PageNo) = 0;
    virtual bool InternalReadPage(TVOZPage* aPage) = 0;
    virtual void InternalWritePage(TVOZPage* aPage) = 0;
    // The page's State as the storage holds it now; only a multi-user
    // manager is asked. The base cannot tell and answers INVALID_PAGE_STATE,
    // which makes the page be read again.
    virtual int32_t InternalReadPageState(int32_t PageNo);
    // Takes PageNo out of use at the session's commit.
    virtual void RemovePage(int32_t SessionID, int32_t PageNo);
    virtual TVOZPageHandle GetPage(int32_t SessionID, int32_t PageNo, uint16_t PageType, bool SynchronizeAllowed);
    virtual void ApplyChanges(int32_t SessionID);

    TVOZPageHandle AddPage(int32_t SessionID, uint16_t PageType);
    void CancelChanges(int32_t SessionID);
    // 20097 when a session still has changed pages.
    void CheckUncommittedPages() const;

    int32_t AddNewSession(int32_t SessionID);
    bool FindSession(int32_t SessionID, int32_t& SessionNo) const;
    bool FindPage(TVOZSortedPageList* Pages, int32_t PageNo, TVOZPage*& Page) const;
    // Takes the page of that number out of the list and frees it, or, when
    // it is still in use, leaves it to its holders as a stale page.
    void RemovePageIfExists(TVOZSortedPageList* Pages, int32_t PageNo);

    uint16_t PageSize() const { return FPageSize; }
    uint16_t PageHeaderSize() const { return FPageHeaderSize; }
    uint16_t PageDataSize() const { return FPageDataSize; }
    int32_t PageCount() { return GetPageCount(); }
    bool MultiUser() const { return FMultiUser; }
    void SetMultiUser(bool Value) { FMultiUser = Value; }
    bool IgnoreCRCErrors() const { return FIgnoreCRCErrors; }
    void SetIgnoreCRCErrors(bool Value) { FIgnoreCRCErrors = Value; }
    int32_t CacheCapacity() const { return FCacheCapacity; }
    const TVOZSortedPageList& SharedPages() const { return *FSharedPages; }
    // The session's changed pages; nil for a session not seen yet.
    const TVOZSortedPageList* SessionDirtyPages(int32_t SessionID) const;

protected:
    // Refuses a commit of the session that ApplyChanges would refuse, before
    // anything is written: a page of the session still in use (20152, also
    // 20086), a change made to a copy gone stale (30507), a listed page that
    // is not changed (20085).
    void CheckCanApplyChanges(int32_t SessionID) const;
    // The session has removed, added or changed pages to commit.
    bool HasChangesToApply(int32_t SessionID) const;

    int32_t FCacheCapacity = 0;
    std::unique_ptr<TVOZSortedPageList> FSharedPages;
    std::vector<TVOZSessionPageInfo> FSessions;
    uint16_t FPageSize = 0;
    uint16_t FPageHeaderSize = 0;
    uint16_t FPageDataSize = 0;
    int32_t FPageCount = 0;
    bool FMultiUser = false;
    bool FIgnoreCRCErrors = false;

private:
    friend class TVOZPageHandle;

    // Gives back a page lent by GetPage or AddPage; only a handle does.
    void PutPage(TVOZPage* aPage);
    TVOZSessionPageInfo& SessionInfo(int32_t SessionID);
    // Takes a page out of whatever it stands for: freed at once when nobody
    // holds it, else marked stale and freed by its last PutPage.
    void Discard(TVOZPage* Page);
    // A committed page takes the place of any shared copy of its number.
    void FileCommittedPage(int32_t SessionID, TVOZPage* Page);
    // The number now stands for new contents (committed or released by the
    // session, or handed out again by the storage): the shared copy goes,
    // and other sessions' changes of the old contents cannot be committed.
    void SupersedeCopies(int32_t SessionID, int32_t PageNo);
    // 20153 when the page's header names another type than the one asked for.
    void CheckPageType(const TVOZPage* Page, uint16_t PageType) const;
    void EvictOldPages();
    void FreePage(TVOZPage* Page);

    // Stale pages still held by someone; owned here until their last PutPage.
    std::vector<TVOZPage*> FStalePages;
};

}  // namespace voz
