#include "engine/storage/page/VOZPageManager.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <set>

#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZMemory.h"
#include "platform/rtl/Endian.h"
#include "platform/rtl/Random.h"

namespace voz {

// ---------------------------------------------------------------------------
// TVOZPageManager

TVOZPageManager::TVOZPageManager() : FSharedPages(std::make_unique<TVOZSortedPageList>()) {
    const int64_t free = MemoryManager().GetFreeMemorySize();
    FFreeMemoryPages = static_cast<int32_t>(std::clamp<int64_t>(free / 65536, 0, INT32_MAX));
    FCacheCapacity = std::min(FFreeMemoryPages, 1000);
    ResetProbation();
}

uint64_t TVOZPageManager::NewRecallGeneration() {
    static std::atomic<uint64_t> generations{0};
    return generations.fetch_add(1, std::memory_order_relaxed) + 1;
}

TVOZRememberedPage TVOZPageManager::Remember(int32_t SessionID, TVOZPage* Page) {
    assert(Page->LPageManager == this && Page->FUseCount > 0);
    // A stale page stands for nothing any more.
    if (FMultiUser || !Page->FParentList) return {};
    Page->FRemembered = true;
    return {Page, SessionID, Page->FPageNo, FRecallGeneration, FForgotten[ForgetSlot(Page->FPageNo)]};
}

TVOZPageHandle TVOZPageManager::LendRecalled(const TVOZRememberedPage& Memo, int32_t SessionID, int32_t PageNo,
                                             uint16_t PageType) {
    // Recall holds only outside multi-user mode, where GetPage neither
    // compares a page with the storage nor tags it: it only checks the
    // type and counts the use.
    TVOZPage* page = Recall(Memo, SessionID, PageNo);
    if (!page) return {};
    CheckPageType(page, PageType);
    page->FSessionID = SessionID;
    ++page->FUseCount;
    DebugCheckPage(page);
    return TVOZPageHandle(this, page);
}

void TVOZPageManager::DebugCheckRecall(const TVOZPage* Page, int32_t SessionID) const {
#ifndef NDEBUG
    const TVOZSortedPageList* dirty = SessionDirtyPages(SessionID);
    const TVOZPage* own = dirty ? dirty->Find(Page->FPageNo) : nullptr;
    assert((own ? own : FSharedPages->Find(Page->FPageNo)) == Page && "a recalled page that GetPage would not lend");
#else
    (void)Page;
    (void)SessionID;
#endif
}

void TVOZPageManager::SetCacheSize(int64_t Bytes) {
    const int64_t pages = FPageSize > 0 ? std::max<int64_t>(Bytes, 0) / FPageSize : 0;
    FCacheCapacity = static_cast<int32_t>(std::min<int64_t>(FFreeMemoryPages, pages));
    ResetProbation();
}

void TVOZPageManager::ResetProbation() {
    FSharedPages->ForEachPage([](TVOZPage* Page) { Page->FProbationStamp = 0; });
    FProbation.Reset(FCacheCapacity);
    FDroppedPages.Clear(static_cast<size_t>(std::max(FCacheCapacity, 0)));
}

size_t TVOZPageManager::ProbationCount() const {
    size_t count = 0;
    for (const TVOZPageProbation::TSlot& slot : FProbation.Slots())
        if (WaitingIn(slot)) ++count;
    return count;
}

void TVOZPageManager::FreeNextProbationSlot() {
    TVOZPage* oldest = WaitingIn(FProbation.Next());
    if (!oldest) return;
    oldest->FProbationStamp = 0;
    // The read that follows frees the slot again as it enters its page.
    FProbation.VacateNext();
    // A page in use is wanted again: it stays, in the main part. A shared
    // page nobody holds is unchanged (see CheckInvariants).
    if (oldest->FUseCount > 0) return;
    assert(!oldest->FIsDirty);
    // Remembered first: a failure to take the table leaves the page cached.
    FDroppedPages.Add(oldest->FPageNo);
    FProbation.NoteLeft();
    FSharedPages->Delete(oldest->FPageNo);
    FreePage(oldest);
}

bool TVOZPageManager::MakeRoomOnProbation(int32_t PageNo, uint16_t PageType) {
    if (FProbation.Bound() == 0) return false;
    if (FDroppedPages.Contains(PageNo)) {
        // Wanted again after it left: the ring may be too short for this
        // work. A B-tree's page says nothing of that: look-ups come back
        // to the leaves they share, and the leaf now kept in the main part
        // is all they need; grown for them, the ring would hold every
        // record page the look-ups read once, in a fresh process in fresh
        // memory.
        if (PageType != ptTableIndex) FProbation.NoteCameBack();
        return false;
    }
    // Before anything changes: the page then enters without taking memory.
    FProbation.PrepareEntry();
    FreeNextProbationSlot();
    return true;
}

void TVOZPageManager::EnterProbation(TVOZPage* Page) {
    // Made free before the read; a read that lent pages of its own (a map
    // of the storage's) may have taken the slot since.
    // The page stands in the shared list already: a ring that cannot make
    // room for it (the room taken before the read went to a page that read
    // lent, and no more memory can be had) leaves it in the main part
    // rather than failing a read that succeeded.
    try {
        FreeNextProbationSlot();
        Page->FProbationStamp = FProbation.Enter(Page->FPageNo);
    } catch (const EVOZException&) {
        Page->FProbationStamp = 0;
    }
}

TVOZPageBufferPool* TVOZPageManager::MakePoolForPageSize() {
    if (!FUseBufferPool || FPageSize == 0) return nullptr;
    if (FBufferPool && FBufferPool->BufferSize() != FPageSize) {
        // A pool of another page size goes once its last buffer is back;
        // until then the heap serves.
        if (FBufferPool->Outstanding() > 0) return nullptr;
        FBufferPool.reset();
    }
    if (!FBufferPool) FBufferPool.emplace(FPageSize);
    return &*FBufferPool;
}

std::unique_ptr<TVOZPage> TVOZPageManager::NewPageObject() {
    if (!FUseBufferPool) return std::make_unique<TVOZPage>(this);
    if (!FPageObjects) {
        // Whole lines of the processor's cache: the store cuts its buffers
        // one after the other from a page boundary, so every page object
        // starts a line, and the fields a hit reads (TVOZPage) lie on it.
        static_assert(TVOZPage::HotBytes % alignof(std::max_align_t) == 0);
        constexpr size_t line = TVOZPage::HotBytes;
        FPageObjects.emplace(static_cast<uint32_t>((sizeof(TVOZPage) + line - 1) / line * line));
    }
    std::unique_ptr<TVOZPage> page(new (*FPageObjects) TVOZPage(this));
    page->LObjectStore = &*FPageObjects;
    return page;
}

void TVOZPageManager::GiveBackBuffer(uint8_t* Buffer) {
    assert(FBufferPool && FBufferPool->Owns(Buffer) && "a page buffer given back to a manager that did not lend it");
    FBufferPool->GiveBack(Buffer);
}

uint8_t* TVOZPageManager::TakeBufferForRead(bool& Pooled) {
    if (TVOZPageBufferPool* pool = PoolForPageSize()) {
        uint8_t* buffer = pool->TakeUncleared();
        Pooled = true;
        return buffer;
    }
    Pooled = false;
    while (!FSpareBuffers.empty()) {
        uint8_t* buffer = FSpareBuffers.back();
        FSpareBuffers.pop_back();
        // A buffer of a page size the manager had before does not fit.
        if (MemoryManager().GetMemoryBufferSize(buffer) == FPageSize) return buffer;
        MemoryManager().FreeAndNillMem(buffer);
    }
    // The read writes every byte before anyone reads one.
    return static_cast<uint8_t*>(MemoryManager().GetMemUncleared(FPageSize));
}

uint8_t* TVOZPageManager::TakeZeroedBuffer(bool& Pooled) {
    if (TVOZPageBufferPool* pool = PoolForPageSize()) {
        uint8_t* buffer = pool->TakeZeroed();
        Pooled = true;
        return buffer;
    }
    Pooled = false;
    if (FSpareBuffers.empty()) return static_cast<uint8_t*>(MemoryManager().AllocMem(FPageSize));
    uint8_t* buffer = TakeBufferForRead(Pooled);
    std::memset(buffer, 0, FPageSize);
    return buffer;
}

TVOZPageManager::~TVOZPageManager() {
    // The lists themselves never touch their pages once the pages are gone.
    for (auto& s : FSessions) s.DirtyPages->ForEachPage([](TVOZPage* p) { delete p; });
    FSharedPages->ForEachPage([](TVOZPage* p) { delete p; });
    for (TVOZPage* p : FStalePages) delete p;
    for (uint8_t* b : FSpareBuffers) MemoryManager().FreeAndNillMem(b);
}

void TVOZPageManager::CheckInvariants() const {
#ifndef NDEBUG
    std::set<const TVOZPage*> seen;
    auto checkList = [&](const TVOZSortedPageList* List) {
        List->CheckInvariants();
        for (int32_t i = 0; i < List->Count(); ++i) {
            const TVOZPage* p = List->Items(i);
            assert(seen.insert(p).second && "a page in two places of the cache");
            assert(p->FParentList == List);
            assert(p->FUseCount >= 0);
            assert(p->LPageManager == this);
            assert((List == FSharedPages.get() || !p->FProbationStamp) && "a page on probation outside the shared list");
            assert((!p->FPooledBuffer || (p->FOwnBuffer && FBufferPool && FBufferPool->Owns(p->FPageBuffer))) &&
                   "a page with a pooled buffer its manager's pool did not hand out");
        }
    };
    const TVOZSortedPageList* shared = FSharedPages.get();
    checkList(shared);
    for (int32_t i = 0; i < shared->Count(); ++i) {
        const TVOZPage* p = shared->Items(i);
        assert(!p->FIsStale);
        assert((p->FUseCount > 0 || !p->FIsDirty) && "a changed shared page that nobody holds");
    }
    // Every page on probation has its slot in the ring, and the ring holds
    // no more than its bound.
    size_t waiting = 0;
    shared->ForEachPage([&](const TVOZPage* p) { waiting += p->FProbationStamp != 0; });
    assert(waiting == ProbationCount() && waiting <= FProbation.Bound() && "a page on probation without its slot");
    for (const TVOZSessionPageInfo& s : FSessions) {
        checkList(s.DirtyPages.get());
        for (int32_t i = 0; i < s.DirtyPages->Count(); ++i) assert(s.DirtyPages->Items(i)->FSessionID == s.SessionID);
    }
    for (const TVOZPage* p : FStalePages) {
        assert(seen.insert(p).second && "a stale page still listed");
        assert(!p->FParentList && p->FIsStale);
        assert(p->FUseCount > 0 && "a stale page kept after its last holder");
    }
#endif
}

void TVOZPageManager::DebugCheckPage(const TVOZPage* Page) const {
#ifndef NDEBUG
    assert(Page->LPageManager == this);
    assert(Page->FUseCount > 0);
    assert(Page->FParentList && Page->FParentList->Find(Page->FPageNo) == Page);
#else
    (void)Page;
#endif
}

void TVOZPageManager::CheckUncommittedPages() const {
    for (const auto& s : FSessions)
        if (s.DirtyPages->Count() > 0) throw EVOZException(err::E20097);
}

int32_t TVOZPageManager::GetPageCount() { return FPageCount; }
bool TVOZPageManager::IsSafeNotToSyncPage(int32_t, TVOZPage*) { return false; }
void TVOZPageManager::UpdatePageTableState(int32_t, TVOZPage*) {}
void TVOZPageManager::LoadFromStream(TVOZStream*) {}
void TVOZPageManager::SaveToStream(TVOZStream*) {}
int32_t TVOZPageManager::InternalReadPageState(int32_t) { return INVALID_PAGE_STATE; }

int32_t TVOZPageManager::AddNewSession(int32_t SessionID) {
    TVOZSessionPageInfo info;
    info.SessionID = SessionID;
    info.DirtyPages = std::make_unique<TVOZSortedPageList>();
    FSessions.push_back(std::move(info));
    return static_cast<int32_t>(FSessions.size()) - 1;
}

bool TVOZPageManager::FindSession(int32_t SessionID, int32_t& SessionNo) const {
    for (size_t i = 0; i < FSessions.size(); ++i) {
        if (FSessions[i].SessionID == SessionID) {
            SessionNo = static_cast<int32_t>(i);
            return true;
        }
    }
    return false;
}

TVOZSessionPageInfo& TVOZPageManager::SessionInfo(int32_t SessionID) {
    int32_t no = 0;
    if (!FindSession(SessionID, no)) no = AddNewSession(SessionID);
    return FSessions[static_cast<size_t>(no)];
}

const TVOZSortedPageList* TVOZPageManager::SessionDirtyPages(int32_t SessionID) const {
    int32_t no = 0;
    return FindSession(SessionID, no) ? FSessions[static_cast<size_t>(no)].DirtyPages.get() : nullptr;
}

bool TVOZPageManager::FindPage(TVOZSortedPageList* Pages, int32_t PageNo, TVOZPage*& Page) const {
    Page = Pages ? Pages->Find(PageNo) : nullptr;
    return Page != nullptr;
}

void TVOZPageManager::FreePage(TVOZPage* Page) {
    Forget(Page);
    // A buffer of the page size from the heap (not one enlarged, not a
    // borrowed one, not the pool's) is kept for the next page read; the
    // pool's goes back to the pool as the page goes.
    if (Page->FOwnBuffer && !Page->FPooledBuffer && Page->FPageBuffer && FSpareBuffers.size() < MaxSpareBuffers &&
        MemoryManager().GetMemoryBufferSize(Page->FPageBuffer) == FPageSize) {
        FSpareBuffers.push_back(Page->FPageBuffer);
        Page->FPageBuffer = nullptr;
    }
    delete Page;
}

void TVOZPageManager::Discard(TVOZPage* Page) {
    Forget(Page);
    Page->FProbationStamp = 0;
    Page->FParentList = nullptr;
    Page->FIsStale = true;
    if (Page->FUseCount == 0)
        FreePage(Page);
    else
        FStalePages.push_back(Page);
}

void TVOZPageManager::RemovePageIfExists(TVOZSortedPageList* Pages, int32_t PageNo) {
    TVOZPage* page = nullptr;
    if (!FindPage(Pages, PageNo, page)) return;
    Pages->Delete(PageNo);
    Discard(page);
}

void TVOZPageManager::SupersedeCopies(int32_t SessionID, int32_t PageNo) {
    RemovePageIfExists(FSharedPages.get(), PageNo);
    // Another session's change was made to the contents the number had
    // before; committing it would write that old page over the new one.
    for (auto& s : FSessions)
        if (s.SessionID != SessionID)
            if (TVOZPage* p = s.DirtyPages->Find(PageNo)) p->FIsStale = true;
}

void TVOZPageManager::CheckPageType(const TVOZPage* Page, uint16_t PageType) const {
    if (FIgnoreCRCErrors || FPageHeaderSize < diskpage::HeaderSize || PageType == ptAnyPage) return;
    if (Page->HeaderPageType() != PageType) throw EVOZException::Fmt(err::E20153, PageType, Page->HeaderPageType());
}

void TVOZPageManager::RemovePage(int32_t SessionID, int32_t PageNo) {
    SessionInfo(SessionID).RemovedPageNumbers.Append(PageNo);
}

TVOZPageHandle TVOZPageManager::AddPage(int32_t SessionID, uint16_t PageType) {
    SessionInfo(SessionID);
    auto page = NewPageObject();
    InternalAddPage(page.get());
    const int32_t no = page->FPageNo;
    // A number the session has changed already is in use; handing it out
    // again would put two pages of one number in its list.
    if (no == -1 || SessionInfo(SessionID).DirtyPages->Find(no)) throw EVOZException(err::E20064);
    // Until the page stands in the session's list a failure gives the number
    // back to the storage, as the session's roll-back would, and leaves
    // nothing of the session that names the page.
    bool recorded = false;
    try {
        if (!page->FPageBuffer) page->AllocPageBuffer();
        if (OnRecordAddedPage) OnRecordAddedPage(no);
        SessionInfo(SessionID).AddedPageNumbers.Append(no);
        recorded = true;
        ++page->FUseCount;
        page->FIsDirty = true;
        page->FReloaded = false;
        if (FPageHeaderSize >= diskpage::HeaderSize) {
            page->SetHeaderPageType(PageType);
            page->SetHeaderState(static_cast<int32_t>(rtl::CurrentRandom().Next() % 0x3FFFFFFF));  // 0 to 3FFFFFFE hex
        }
        // Any copy of a number the storage hands out again is a copy of a
        // released page: nobody may find it any more, and it is freed as
        // soon as nobody holds it.
        SupersedeCopies(SessionID, no);
        TVOZSortedPageList* dirty = SessionInfo(SessionID).DirtyPages.get();
        page->FParentList = dirty;
        page->FSessionID = SessionID;
        // No memo is made void here: the only page of this number that a
        // memo of this session could recall instead of the new one, the
        // shared copy, has just been discarded, and a remembered page
        // leaving its list moves the generation (Forget); another session
        // still finds its own copy where its memos find it.
        dirty->Insert(page.get());
    } catch (...) {
        if (recorded) {
            TVOZIntegerArray& added = SessionInfo(SessionID).AddedPageNumbers;
            added.SetSize(added.ItemCount - 1);
        }
        InternalRemovePage(no);
        throw;
    }
    DebugCheckPage(page.get());
    return TVOZPageHandle(this, page.release());
}

TVOZPageHandle TVOZPageManager::GetPage(int32_t SessionID, int32_t PageNo, uint16_t PageType, bool SynchronizeAllowed) {
    if (SessionID == INVALID_SESSION_ID) throw EVOZException(err::E20186);
    TVOZSessionPageInfo& session = SessionInfo(SessionID);
    TVOZSortedPageList* shared = FSharedPages.get();
    TVOZPage* page = session.DirtyPages->Find(PageNo);
    if (page) {
        // The session's own change is held to the type asked for like any
        // other copy: a link to a page of another type is refused whoever
        // changed the page last.
        CheckPageType(page, PageType);
    } else {
        page = shared->Find(PageNo);
        if (page) {
            // Refused before anything touches the buffer that the other
            // session is working on.
            if (page->FUseCount > 0 && page->FSessionID != SessionID) throw EVOZException(err::E20090);
            // Wanted again: a page waiting on probation stays in the cache.
            page->FProbationStamp = 0;
            if (SynchronizeAllowed && !IsSafeNotToSyncPage(SessionID, page)) {
                try {
                    page->Synchronize();
                } catch (...) {
                    // What a failed read (a CRC failure, say) left in the
                    // buffer must not be found again and taken for the page.
                    shared->Delete(PageNo);
                    Discard(page);
                    throw;
                }
                UpdatePageTableState(SessionID, page);
            }
            // A cached page is held to the type asked for as a page read from
            // the storage is: a link that leads to a page of another type is
            // refused whether or not the page happens to be cached.
            CheckPageType(page, PageType);
        } else {
            // Before the page object and its buffer are taken, so that the
            // ones of the page that leaves probation serve.
            const bool onProbation = MakeRoomOnProbation(PageNo, PageType);
            auto fresh = NewPageObject();
            fresh->FPageNo = PageNo;
            fresh->FSessionID = SessionID;
            shared->Insert(fresh.get());
            try {
                if (!InternalReadPage(fresh.get()) || !fresh->FPageBuffer)
                    throw EVOZException::Fmt(err::E20299, PageNo, PageType);
                CheckPageType(fresh.get(), PageType);
            } catch (...) {
                shared->Delete(PageNo);
                throw;
            }
            page = fresh.release();
            if (onProbation) EnterProbation(page);
            UpdatePageTableState(SessionID, page);
        }
        page->FParentList = shared;
    }
    if (page->FUseCount > 0 && page->FSessionID != SessionID) throw EVOZException(err::E20090);
    page->FSessionID = SessionID;
    ++page->FUseCount;
    DebugCheckPage(page);
    return TVOZPageHandle(this, page);
}

void TVOZPageManager::EvictOldPages() {
    TVOZSortedPageList* shared = FSharedPages.get();
    TVOZPage* page = shared->FirstByLRU();
    while (page && shared->Count() > FCacheCapacity) {
        if (page->FUseCount == 0) {
            if (page->FProbationStamp) {
                FDroppedPages.Add(page->FPageNo);
                FProbation.NoteLeft();
            }
            shared->Delete(page->FPageNo);
            FreePage(page);
        }
        page = shared->NextByLRU();
    }
}

void TVOZPageManager::ForgetCleanPages() {
    // In no order: sorting the pages of a whole cache to let them go would
    // cost a copy of the list and the sort.
    FSharedPages->TakeOutUnless([](const TVOZPage* Page) { return Page->FUseCount > 0; },
                                [this](TVOZPage* Page) { FreePage(Page); });
    DebugCheckInvariants();
}

void TVOZPageManager::PutPage(TVOZPage* aPage) {
    assert(aPage->FUseCount > 0 && "a page given back more often than it was lent");
    assert((aPage->FParentList ? aPage->FParentList->Find(aPage->FPageNo) == aPage
                               : std::find(FStalePages.begin(), FStalePages.end(), aPage) != FStalePages.end()) &&
           "a page given back that the cache did not lend");
    if (aPage->FUseCount > 0) --aPage->FUseCount;
    if (aPage->FUseCount == 0) aPage->FReloaded = false;

    if (!aPage->FParentList) {
        // A stale page: it stands for nothing in the cache any more.
        if (aPage->FUseCount > 0) return;
        FStalePages.erase(std::find(FStalePages.begin(), FStalePages.end(), aPage));
        if (!aPage->FIsDirty) {
            FreePage(aPage);
            return;
        }
        // Changed after another session had committed the page: the change
        // rests on an old copy. The session keeps it as its change, and its
        // commit is refused.
        TVOZSortedPageList* dirty = SessionInfo(aPage->FSessionID).DirtyPages.get();
        if (TVOZPage* own = dirty->Find(aPage->FPageNo)) {
            own->FIsStale = true;
            FreePage(aPage);
        } else {
            aPage->FParentList = dirty;
            ForgetAll();
            dirty->Insert(aPage);
        }
        return;
    }

    TVOZSortedPageList* shared = FSharedPages.get();
    if (aPage->FUseCount == 0 && aPage->FParentList == shared) {
        if (aPage->FIsDirty) {
            shared->Delete(aPage->FPageNo);
            aPage->FProbationStamp = 0;
            TVOZSortedPageList* dirty = SessionInfo(aPage->FSessionID).DirtyPages.get();
            ForgetAll();
            dirty->Insert(aPage);
            aPage->FParentList = dirty;
        } else {
            shared->Renew(aPage);
        }
    }
    if (aPage->FParentList == shared && shared->Count() > FCacheCapacity) EvictOldPages();
}

void TVOZPageManager::FileCommittedPage(int32_t SessionID, TVOZPage* Page) {
    TVOZSortedPageList* shared = FSharedPages.get();
    Page->FIsDirty = false;
    Page->FProbationStamp = 0;
    // Another session may have read the number from the storage while this
    // one held it changed; that copy is out of date now and must go.
    SupersedeCopies(SessionID, Page->FPageNo);
    if (shared->Count() < FCacheCapacity) {
        shared->Insert(Page);
        Page->FParentList = shared;
    } else {
        FreePage(Page);
    }
}

void TVOZPageManager::CheckCanApplyChanges(int32_t SessionID) const {
    const TVOZSortedPageList* shared = FSharedPages.get();
    for (int32_t i = 0; i < shared->Count(); ++i) {
        const TVOZPage* p = shared->Items(i);
        if (p->FSessionID == SessionID && p->FUseCount > 0) throw EVOZException(err::E20152);
    }
    // A copy that went stale while the session held it is still one of its
    // pages in use.
    for (const TVOZPage* p : FStalePages)
        if (p->FSessionID == SessionID) throw EVOZException(err::E20152);
    const TVOZSortedPageList* dirty = SessionDirtyPages(SessionID);
    if (!dirty) return;
    for (int32_t i = 0; i < dirty->Count(); ++i)
        if (dirty->Items(i)->FIsStale) throw EVOZException::Fmt(err::E30507, dirty->Items(i)->FPageNo);
    // Found here rather than halfway through the writes.
    for (int32_t i = 0; i < dirty->Count(); ++i) {
        if (!dirty->Items(i)->FIsDirty) throw EVOZException(err::E20085);
        if (dirty->Items(i)->FUseCount > 0) throw EVOZException(err::E20086);
    }
}

bool TVOZPageManager::HasChangesToApply(int32_t SessionID) const {
    int32_t no = 0;
    if (!FindSession(SessionID, no)) return false;
    const TVOZSessionPageInfo& session = FSessions[static_cast<size_t>(no)];
    return session.DirtyPages->Count() > 0 || session.AddedPageNumbers.ItemCount > 0 ||
           session.RemovedPageNumbers.ItemCount > 0;
}

void TVOZPageManager::ApplyChanges(int32_t SessionID) {
    WriteChanges(SessionID);
    FinishChanges(SessionID);
}

void TVOZPageManager::WriteChanges(int32_t SessionID) {
    CheckCanApplyChanges(SessionID);
    int32_t no = 0;
    if (!FindSession(SessionID, no)) return;
    TVOZSessionPageInfo& session = FSessions[static_cast<size_t>(no)];
    TVOZSortedPageList* dirty = session.DirtyPages.get();
    const TVOZIntegerArray& removed = session.RemovedPageNumbers;
    for (int32_t i = 0; i < removed.ItemCount; ++i) {
        const int32_t PageNo = removed[i];
        InternalRemovePage(PageNo);
        // What the session changed on a page it gives back is not stored.
        RemovePageIfExists(dirty, PageNo);
        SupersedeCopies(SessionID, PageNo);
    }
    for (int32_t i = 0; i < dirty->Count(); ++i) {
        const TVOZPage* page = dirty->Items(i);
        if (!page->FIsDirty) throw EVOZException(err::E20085);
        if (page->FUseCount > 0) throw EVOZException(err::E20086);
    }
    InternalWritePages(*dirty);
}

void TVOZPageManager::InternalWritePages(const TVOZSortedPageList& Pages) {
    for (int32_t i = 0; i < Pages.Count(); ++i) InternalWritePage(Pages.Items(i));
}

void TVOZPageManager::FinishChanges(int32_t SessionID) {
    int32_t no = 0;
    if (!FindSession(SessionID, no)) return;
    TVOZSessionPageInfo& session = FSessions[static_cast<size_t>(no)];
    TVOZSortedPageList* dirty = session.DirtyPages.get();
    session.RemovedPageNumbers.SetSize(0);
    session.AddedPageNumbers.SetSize(0);
    while (dirty->Count() > 0) {
        TVOZPage* page = dirty->Items(0);
        assert(page->FIsDirty && page->FUseCount == 0 && "a page changed or lent during its commit");
        Forget(page);
        dirty->Delete(page->FPageNo);
        FileCommittedPage(SessionID, page);
    }
    DebugCheckInvariants();
}

void TVOZPageManager::AbandonChanges(int32_t SessionID) {
    int32_t no = 0;
    if (!FindSession(SessionID, no)) return;
    TVOZSessionPageInfo& session = FSessions[static_cast<size_t>(no)];
    TVOZSortedPageList* dirty = session.DirtyPages.get();
    while (dirty->Count() > 0) {
        TVOZPage* page = dirty->Items(0);
        assert(page->FUseCount == 0 && "a page changed or lent during its commit");
        dirty->Delete(page->FPageNo);
        FreePage(page);
    }
    session.AddedPageNumbers.SetSize(0);
    session.RemovedPageNumbers.SetSize(0);
    DebugCheckInvariants();
}

void TVOZPageManager::CancelChanges(int32_t SessionID) {
    int32_t no = 0;
    if (!FindSession(SessionID, no)) return;
    TVOZSessionPageInfo& session = FSessions[static_cast<size_t>(no)];
    TVOZSortedPageList* dirty = session.DirtyPages.get();
    while (dirty->Count() > 0) {
        TVOZPage* page = dirty->Items(0);
        if (!page->FIsDirty) throw EVOZException(err::E20087);
        if (page->FUseCount > 0) throw EVOZException(err::E20088);
        dirty->Delete(page->FPageNo);
        FreePage(page);
    }
    TVOZIntegerArray& added = session.AddedPageNumbers;
    int32_t done = 0;
    try {
        for (; done < added.ItemCount; ++done) InternalRemovePage(added[done]);
    } catch (...) {
        while (done-- > 0) added.Delete(0);
        throw;
    }
    added.SetSize(0);
    session.RemovedPageNumbers.SetSize(0);
    DebugCheckInvariants();
}

}  // namespace voz
