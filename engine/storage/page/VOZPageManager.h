// The page cache: the abstract page manager that every engine (disk,
// memory, temporary) builds on.
//
// A page is lent out by GetPage or AddPage (its use count goes up) as a
// TVOZPageHandle, which gives it back (PutPage) when it goes. Clean pages
// are shared by all sessions of the process in one list, found by page
// number and kept in age order for eviction; a page that a session changed
// is private to that session until it commits (ApplyChanges) or rolls back
// (CancelChanges).
//
// A page read from the storage for the first time waits on probation
// (VOZPageProbation.h): it is shared and found as any other, but when the
// ring is full (RingPages, or a quarter of a smaller cache) the oldest
// leaves for the next one read, which takes its buffer (one that somebody
// holds moves to the main part instead). A page found again while it
// waits moves to the cache's main part, and so does a page read again
// after it left probation (its number is remembered,
// VOZDroppedPageNumbers.h): a pass over a table many times the ring works
// in the ring's buffers, and the next pass fills the main part; record
// pages that come back after they left make the ring grow. B-tree pages
// wait as well: the upper ones, which every look-up passes through, and a
// leaf that a walk reads again for every key it holds, are found again
// while they wait; the leaves of look-ups at random over a large index
// (a few keys each, from pages read once) would otherwise each take a
// buffer of their own, in a fresh process fresh memory, which costs more
// than reading the few that come back again. A B-tree's page that comes
// back after it left moves to the main part without growing the ring.
// The main part and the ring together keep at most the
// cache's capacity, the oldest pages nobody holds going first, as before;
// a page a session changed, or one gone stale, leaves probation as it
// leaves the shared list. A cache too small for a ring keeps every page
// it reads, as before.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/foundation/VOZTypes.h"
#include "engine/storage/page/VOZDroppedPageNumbers.h"
#include "engine/storage/page/VOZPage.h"
#include "engine/storage/page/VOZPageBufferPool.h"
#include "engine/storage/page/VOZPageHandle.h"
#include "engine/storage/page/VOZPageProbation.h"
#include "engine/storage/page/VOZSortedPageList.h"

namespace voz {

class TVOZStream;

// A page a reader remembers between two of its reads instead of holding it:
// a page held between calls would be refused to the other sessions of the
// process (20090) and would hold up its own session's commit (20152). The
// cache tells whether the page is still the one GetPage would lend.
struct TVOZRememberedPage {
    TVOZPage* Page = nullptr;
    int32_t SessionID = 0;
    // The number the page had when remembered.
    int32_t PageNo = 0;
    // The cache's recall generation when the page was remembered; 0 is
    // never one.
    uint64_t Generation = 0;
    // How often a remembered page of the number's slot had left the cache
    // then (see TVOZPageManager::Forget).
    uint64_t Forgotten = 0;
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
    // with free memory as the engine's memory manager sees it now, until
    // SetCacheSize gives it another size.
    TVOZPageManager();
    // Frees every page; changes no session committed are dropped. Call
    // CheckUncommittedPages first where that must not pass unnoticed.
    virtual ~TVOZPageManager();
    TVOZPageManager(const TVOZPageManager&) = delete;
    TVOZPageManager& operator=(const TVOZPageManager&) = delete;

    virtual int32_t GetPageCount();
    // Whether PageNo names a page of the storage (page 0 is never a data
    // page): by the page count as it is now.
    virtual bool PageNoInStorage(int32_t PageNo) { return PageNo > 0 && PageNo < GetPageCount(); }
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
    // A commit's changed pages, in ascending number order, each written as
    // InternalWritePage writes it. The base writes them one by one; a
    // storage that can store neighbours in one call overrides it.
    virtual void InternalWritePages(const TVOZSortedPageList& Pages);
    // The page's State as the storage holds it now; only a multi-user
    // manager is asked. The base cannot tell and answers INVALID_PAGE_STATE,
    // which makes the page be read again.
    virtual int32_t InternalReadPageState(int32_t PageNo);
    // Takes PageNo out of use at the session's commit.
    virtual void RemovePage(int32_t SessionID, int32_t PageNo);
    virtual TVOZPageHandle GetPage(int32_t SessionID, int32_t PageNo, uint16_t PageType, bool SynchronizeAllowed);
    // The session's commit: WriteChanges, then FinishChanges.
    virtual void ApplyChanges(int32_t SessionID);

    TVOZPageHandle AddPage(int32_t SessionID, uint16_t PageType);
    // Remembers a page lent to the session (it holds it now). In multi-user
    // mode a page is compared with the storage at every lending, so nothing
    // is remembered there.
    TVOZRememberedPage Remember(int32_t SessionID, TVOZPage* Page);
    // The remembered page, when GetPage(SessionID, PageNo, ...) would lend
    // that very page now without reading the storage: it is still in the
    // list it was in when remembered, no changed page has joined a
    // session's list since, and no other session holds it. Nil otherwise;
    // the caller then asks GetPage. The page is not lent: it may be read
    // until the cache is next asked for anything.
    TVOZPage* Recall(const TVOZRememberedPage& Memo, int32_t SessionID, int32_t PageNo) const {
        TVOZPage* page = Memo.Page;
        // The page is looked at only once it is known to be alive: a page
        // that left the cache counted its number's slot up.
        if (!page || Memo.PageNo != PageNo || Memo.Generation != FRecallGeneration ||
            Memo.Forgotten != FForgotten[ForgetSlot(PageNo)] || Memo.SessionID != SessionID || FMultiUser)
            return nullptr;
        if (page->FPageNo != PageNo || (page->FUseCount > 0 && page->FSessionID != SessionID)) return nullptr;
        DebugCheckRecall(page, SessionID);
        return page;
    }
    // The remembered page lent to the session as GetPage(SessionID, PageNo,
    // PageType, ...) would lend it, when Recall finds it: without the
    // look-up by number. An empty handle when Recall does not find it; the
    // caller then asks GetPage.
    TVOZPageHandle LendRecalled(const TVOZRememberedPage& Memo, int32_t SessionID, int32_t PageNo,
                                uint16_t PageType);
    virtual void CancelChanges(int32_t SessionID);
    // 20097 when a session still has changed pages.
    void CheckUncommittedPages() const;
    // Asserts the cache's own rules (debug builds; a no-op under NDEBUG): every
    // page is in exactly one place (the shared list, one session's changed
    // pages, or the stale pages still held), stands in its list under its
    // own number with its list as parent, and has a use count of zero or
    // more; a shared page nobody holds is unchanged; a changed page belongs
    // to the session whose list holds it; a stale page is still held. The
    // sanitizer build runs it after every commit and roll-back, and checks
    // the page concerned at every lending and give-back.
    void CheckInvariants() const;

    int32_t AddNewSession(int32_t SessionID);
    bool FindSession(int32_t SessionID, int32_t& SessionNo) const;
    bool FindPage(TVOZSortedPageList* Pages, int32_t PageNo, TVOZPage*& Page) const;
    // Takes the page of that number out of the list and frees it, or, when
    // it is still in use, leaves it to its holders as a stale page.
    void RemovePageIfExists(TVOZSortedPageList* Pages, int32_t PageNo);

    uint16_t PageSize() const { return FPageSize; }
    uint16_t PageHeaderSize() const { return FPageHeaderSize; }
    uint16_t PageDataSize() const { return FPageDataSize; }
    bool MultiUser() const { return FMultiUser; }
    void SetMultiUser(bool Value) { FMultiUser = Value; }
    bool IgnoreCRCErrors() const { return FIgnoreCRCErrors; }
    void SetIgnoreCRCErrors(bool Value) { FIgnoreCRCErrors = Value; }
    int32_t CacheCapacity() const { return FCacheCapacity; }
    // Pages that may wait on probation at once now (0: none wait), and the
    // shared pages waiting now.
    size_t ProbationBound() const { return FProbation.Bound(); }
    size_t ProbationCount() const;
    // Sizes the cache in bytes (a database file's setting): then it keeps at
    // most min(free memory / 64 KB, Bytes / page size) shared pages, free
    // memory as the constructor saw it. Call once the page size is known;
    // a cache grown too full lets its oldest pages go at the next give-back.
    void SetCacheSize(int64_t Bytes);
    const TVOZSortedPageList& SharedPages() const { return *FSharedPages; }
    // The session's changed pages; nil for a session not seen yet.
    const TVOZSortedPageList* SessionDirtyPages(int32_t SessionID) const;
    // The session has removed, added or changed pages to commit.
    bool HasChangesToApply(int32_t SessionID) const;

    // The pool of the page buffers (nil before the first buffer it handed
    // out, and for a manager that takes them from the heap).
    const TVOZPageBufferPool* BufferPool() const { return FBufferPool ? &*FBufferPool : nullptr; }

    // Called as AddPage records the new number for the session's roll-back;
    // a test makes the recording fail by raising from it.
    std::function<void(int32_t PageNo)> OnRecordAddedPage;

protected:
    // Refuses a commit of the session that ApplyChanges would refuse, before
    // anything is written: a page of the session still in use (20152, also
    // 20086), a change made to a copy gone stale (30507), a listed page that
    // is not changed (20085).
    void CheckCanApplyChanges(int32_t SessionID) const;
    // The first half of a commit: gives the storage back the pages the
    // session removed and writes every page it changed, lowest number
    // first. The session's lists keep all of it until FinishChanges: a
    // storage that undoes a commit cut short (the disk engine's roll-back)
    // leaves a failed commit's changes whole in the session, to be
    // committed again or cancelled, never a part of them (each step is one
    // that may be taken again).
    void WriteChanges(int32_t SessionID);
    // The second half, once the storage holds the changes for good: the
    // session's lists are emptied and its changed pages shared as the
    // storage's own.
    void FinishChanges(int32_t SessionID);
    // The session's changes dropped without giving its pages back to the
    // storage: a commit that may be in the storage for good, or not, left
    // them to whoever settles it (the disk engine's next open).
    void AbandonChanges(int32_t SessionID);
    // Every shared page nobody holds leaves the cache; the next that asks
    // for one reads it again from the storage.
    void ForgetCleanPages();
    // The pages' buffers come from a pool of the manager's own from now on
    // (see TVOZPageBufferPool): for a manager that reads its pages whole
    // from a file, thousands of them in a run. The memory and temporary
    // managers lend most pages buffers of their own store and take a block
    // of the heap for each of the others.
    void UseBufferPool() { FUseBufferPool = true; }
    // The pool of buffers of the page size, for a storage that reads many
    // pages at once into buffers side by side; nil as for the pages'
    // buffers.
    TVOZPageBufferPool* PagePool() { return PoolForPageSize(); }

    int32_t FCacheCapacity = 0;
    // The page count that free memory allows, as the constructor saw it.
    int32_t FFreeMemoryPages = 0;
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
    friend class TVOZPage;

    // A buffer of PageSize bytes for a page about to be read whole from the
    // storage: one a freed page left, its old bytes still in it, or a new
    // one; Pooled tells whether it is the pool's (GiveBackBuffer) or a block
    // of the memory manager.
    uint8_t* TakeBufferForRead(bool& Pooled);
    // A page of this manager, from its store of page objects where its
    // buffers come from a pool, else from the heap.
    std::unique_ptr<TVOZPage> NewPageObject();
    // A zeroed buffer of PageSize bytes, the same way.
    uint8_t* TakeZeroedBuffer(bool& Pooled);
    // A buffer of the pool that a page no longer uses.
    void GiveBackBuffer(uint8_t* Buffer);
    // The pool for buffers of PageSize bytes; nil when the manager uses
    // none, or while buffers of an earlier page size are still in use.
    // Asked twice at every page read: the pool there already is answered
    // inline.
    TVOZPageBufferPool* PoolForPageSize() {
        if (FUseBufferPool && FBufferPool && FBufferPool->BufferSize() == FPageSize) return &*FBufferPool;
        return MakePoolForPageSize();
    }
    // The same, the pool made first (or one of another page size let go).
    TVOZPageBufferPool* MakePoolForPageSize();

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
    // Sizes the probation ring for the cache's capacity; every page waiting
    // moves to the main part, and no dropped number is remembered.
    void ResetProbation();
    // The page the ring's slot names, while it still waits there.
    TVOZPage* WaitingIn(const TVOZPageProbation::TSlot& Slot) const {
        if (Slot.Stamp == 0) return nullptr;
        TVOZPage* page = FSharedPages->Find(Slot.PageNo);
        return page && page->FProbationStamp == Slot.Stamp ? page : nullptr;
    }
    // Whether a page PageNo of PageType read now waits on probation (not
    // one read again after it left); when it does, the
    // ring's next slot is made free: the oldest page waiting leaves the
    // cache (its buffer and page object free for the read), or, while
    // somebody holds it, moves to the main part.
    bool MakeRoomOnProbation(int32_t PageNo, uint16_t PageType);
    void FreeNextProbationSlot();
    // The page just read waits on probation.
    void EnterProbation(TVOZPage* Page);
    void FreePage(TVOZPage* Page);
    // The page just lent stands in its list under its number.
    void DebugCheckPage(const TVOZPage* Page) const;
    void DebugCheckInvariants() const {
#ifndef NDEBUG
        CheckInvariants();
#endif
    }

    // A remembered page leaves its list or is freed: no memo may recall it.
    // Only the memos of its number's slot go, not every memo of the cache:
    // a cache that drops a page at every read (a pass through its probation
    // ring) would otherwise void the memos of the pages every look-up
    // passes through, the roots of the indexes among them.
    void Forget(const TVOZPage* Page) {
        if (Page->FRemembered) ++FForgotten[ForgetSlot(Page->FPageNo)];
    }
    static size_t ForgetSlot(int32_t PageNo) { return static_cast<uint32_t>(PageNo) % ForgetSlots; }
    // A page joins a session's changed pages, where GetPage looks first:
    // no memo may recall a shared page of that number.
    void ForgetAll() { FRecallGeneration = NewRecallGeneration(); }
    // Generations are unique in the process, so that a memo of a cache gone
    // never matches a new cache made at the same address.
    static uint64_t NewRecallGeneration();
    // The recalled page is the one GetPage would find.
    void DebugCheckRecall(const TVOZPage* Page, int32_t SessionID) const;

    uint64_t FRecallGeneration = NewRecallGeneration();
    // Counts of remembered pages gone from the cache, by slot of their
    // numbers (64 bits: a count never comes round to a memo's again).
    static constexpr size_t ForgetSlots = 512;
    std::array<uint64_t, ForgetSlots> FForgotten{};
    // Stale pages still held by someone; owned here until their last PutPage.
    std::vector<TVOZPage*> FStalePages;
    // Buffers of freed pages, kept for the next pages read: a read from the
    // storage overwrites a buffer whole, so it needs neither a new block
    // nor one zeroed. Owned here; at most MaxSpareBuffers of them.
    std::vector<uint8_t*> FSpareBuffers;
    static constexpr size_t MaxSpareBuffers = 64;
    bool FUseBufferPool = false;
    // Outlives every page of the manager: the pages go in the destructor's
    // body, and pages kept by a derived manager go before it.
    // Held in the manager itself, as the store below: a manager is made at
    // every open of a file, and a block of the heap for each would be taken
    // and freed with it.
    std::optional<TVOZPageBufferPool> FBufferPool;
    TVOZPageProbation FProbation;
    TVOZDroppedPageNumbers FDroppedPages;
    // The store of the page objects the cache makes, where the buffers come
    // from the pool too (outliving every page as the pool does); none until
    // the first one.
    std::optional<TVOZPageBufferPool> FPageObjects;
};

}  // namespace voz
