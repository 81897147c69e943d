/*
 * Caches fixed-size pages for several sessions over a storage reached through the Internal
 * operations (InternalAddPage, InternalReadPage, InternalWritePage, InternalRemovePage). A clean
 * page lives in one shared list, sorted by page number and ordered by use; once a session changes
 * it and lets go, it moves to that session's dirty list. ApplyChanges then writes it back into the
 * shared list, or CancelChanges frees it. Pages are lent through TVOZPageHandle, whose end calls
 * PutPage; FUseCount counts a page's holders, and a page held by one session is refused to every
 * other. Copies outdated by another session's commit, or by a number handed out anew, are freed at
 * once or parked in FStalePages until their last holder returns them, and a session whose changes
 * rest on such a copy cannot commit.
 */
#include "engine/storage/VOZPage.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZMemory.h"
#include "platform/rtl/Endian.h"
#include "platform/rtl/Random.h"

namespace voz {

// ---------------------------------------------------------------------------
// TVOZPage

TVOZPage::TVOZPage(TVOZPageManager* PageManager) : LPageManager(PageManager) {}

// Only a buffer the page allocated or took with Own true is freed; a borrowed buffer belongs to
// whoever gave it.
TVOZPage::~TVOZPage() {
    if (FOwnBuffer && FPageBuffer) MemoryManager().FreeAndNillMem(FPageBuffer);
}

uint16_t TVOZPage::PageSize() const { return LPageManager->PageSize(); }
uint16_t TVOZPage::PageHeaderSize() const { return LPageManager->PageHeaderSize(); }
uint16_t TVOZPage::PageDataSize() const { return LPageManager->PageDataSize(); }
// Nullptr rather than an offset pointer while no buffer is set; the data follow the manager's
// header, so with a 32-byte header PageData is FPageBuffer + 32.
uint8_t* TVOZPage::PageData() const { return FPageBuffer ? FPageBuffer + PageHeaderSize() : nullptr; }

// Handing in the buffer the page already holds keeps it and only changes whether the page owns it;
// any other value first gives up the old buffer, which is freed only if owned.
void TVOZPage::SetPageBuffer(uint8_t* Value, bool Own) {
    if (FPageBuffer != Value) FreeAndNilPageBuffer();
    FPageBuffer = Value;
    FOwnBuffer = Own;
}

// Gives the page a fresh owned buffer of PageSize bytes; the bytes past the header are left as
// AllocMem returns them.
void TVOZPage::AllocPageBuffer() {
    FreeAndNilPageBuffer();
    FPageBuffer = static_cast<uint8_t*>(MemoryManager().AllocMem(PageSize()));
    FOwnBuffer = true;
    InitHeader();
}

// Sets the disk header fields to their empty values: state 0, type 0, CRC 0, and -1 for the next
// page, object and record-ID page. A manager whose header is shorter than the disk layout gets
// nothing written, since the fields would not fit.
void TVOZPage::InitHeader() {
    if (!FPageBuffer || PageHeaderSize() < diskpage::HeaderSize) return;
    uint8_t* h = FPageBuffer;
    std::memset(h, 0, diskpage::HeaderSize);
    std::memcpy(h + diskpage::Signature, "VOZP", 4);
    rtl::StoreI32(h + diskpage::State, 0);
    rtl::StoreU16(h + diskpage::PageType, 0);
    rtl::StoreI32(h + diskpage::NextPageNo, -1);
    rtl::StoreU32(h + diskpage::CRC32, 0);
    rtl::StoreI32(h + diskpage::ObjectID, -1);
    rtl::StoreI32(h + diskpage::RecordIDPageNo, -1);
    rtl::StoreU16(h + diskpage::RecordIDPageItemNo, 0);
}

void TVOZPage::ClearPageBuffer() {
    if (FPageBuffer) std::memset(FPageBuffer, 0, PageSize());
}

void TVOZPage::FreeAndNilPageBuffer() {
    if (!FPageBuffer) return;
    if (FOwnBuffer)
        MemoryManager().FreeAndNillMem(FPageBuffer);
    else
        FPageBuffer = nullptr;
}

// Grows the buffer to NewSize bytes: E20038 without a buffer, E20039 below PageSize. A borrowed
// buffer is copied into a new owned one, so the lender's memory is never reallocated; only the
// first PageSize bytes carry over.
void TVOZPage::EnlargePageBuffer(int32_t NewSize) {
    if (!FPageBuffer) throw EVOZException(err::E20038);
    if (NewSize < PageSize()) throw EVOZException(err::E20039);
    if (FOwnBuffer) {
        MemoryManager().ReallocMem(FPageBuffer, NewSize);
    } else {
        auto* owned = static_cast<uint8_t*>(MemoryManager().AllocMem(NewSize));
        std::memcpy(owned, FPageBuffer, PageSize());
        FPageBuffer = owned;
        FOwnBuffer = true;
    }
}

// These header accessors expect a buffer holding the full disk header; Synchronize checks for one
// before it uses them.
int32_t TVOZPage::HeaderState() const { return rtl::LoadI32(FPageBuffer + diskpage::State); }
void TVOZPage::SetHeaderState(int32_t Value) { rtl::StoreI32(FPageBuffer + diskpage::State, Value); }
uint16_t TVOZPage::HeaderPageType() const { return rtl::LoadU16(FPageBuffer + diskpage::PageType); }
void TVOZPage::SetHeaderPageType(uint16_t Value) { rtl::StoreU16(FPageBuffer + diskpage::PageType, Value); }

// Only in multi-user mode can the page have changed under this cache. If the storage reports the
// page deleted, or reports the state the header already holds, the contents are kept and only the
// state is stored. Any other state, or a page without a full header to compare, means the whole
// page is read again.
void TVOZPage::Synchronize() {
    if (!LPageManager->MultiUser()) return;
    const int32_t NewState = LPageManager->InternalReadPageState(FPageNo);
    const bool hasHeader = FPageBuffer && PageHeaderSize() >= diskpage::HeaderSize;
    if (hasHeader && (NewState == DELETED_PAGE_STATE || NewState == HeaderState()))
        SetHeaderState(NewState);
    else
        LPageManager->InternalReadPage(this);
}

// For callers that do not need the table ID.
bool TVOZPage::GetTableState(int32_t SessionID, int32_t& TableState) const {
    int32_t TableID = 0;
    return GetTableState(SessionID, TableState, TableID);
}

// Slots are indexed by SessionID + 2, so session IDs -2 and -1 use slots 0 and 1, and session 5
// reads slot 7. An ID below -2, a slot past the end, or a slot that a resize created but nothing
// assigned all give false.
bool TVOZPage::GetTableState(int32_t SessionID, int32_t& TableState, int32_t& TableID) const {
    const int64_t index = int64_t(SessionID) + 2;
    if (index < 0 || index >= static_cast<int64_t>(FTableStates.size())) return false;
    const TVOZPageTableStateInfo& tag = FTableStates[static_cast<size_t>(index)];
    TableState = tag.TableState;
    TableID = tag.TableID;
    return tag.IsTableStateValueAssigned;
}

// Grows the slot array on demand: setting session 5 on an empty array resizes it to 8, leaving
// slots 0 to 6 unassigned.
void TVOZPage::SetTableState(int32_t SessionID, int32_t TableState, int32_t TableID) {
    const int64_t index = int64_t(SessionID) + 2;
    if (index < 0) return;  // no such session
    if (index >= static_cast<int64_t>(FTableStates.size())) FTableStates.resize(static_cast<size_t>(index) + 1);
    FTableStates[static_cast<size_t>(index)] = {TableState, true, TableID};
}

// ---------------------------------------------------------------------------
// TVOZSortedPageList

int64_t TVOZSortedPageList::StampOf(const TVOZPage* Page) { return Page->FLRUCount; }

// Binary search for the first key not below PageNo; KeyItems is kept ascending and without
// duplicates.
size_t TVOZSortedPageList::LowerBound(int32_t PageNo) const {
    return static_cast<size_t>(std::lower_bound(KeyItems.begin(), KeyItems.end(), PageNo) - KeyItems.begin());
}

// Appends the page at the youngest end of the intrusive LRU chain and stamps it with the list's
// next count, so stamps rise from oldest to youngest.
void TVOZSortedPageList::Link(TVOZPage* Page) {
    Page->FLRUCount = ++FLRUCount;
    Page->FLRUNext = nullptr;
    Page->FLRUPrev = FYoungest;
    if (FYoungest)
        FYoungest->FLRUNext = Page;
    else
        FOldest = Page;
    FYoungest = Page;
}

// Takes the page out of the LRU chain only; the sorted key and value arrays are left to the
// caller.
void TVOZSortedPageList::Unlink(TVOZPage* Page) {
    // The walk goes on from the page before, whose successor is then the one
    // that came after this page.
    if (FLRUCursor == Page) FLRUCursor = Page->FLRUPrev;
    // Doubly-linked removal; FOldest or FYoungest moves when the page was at that end.
    if (Page->FLRUPrev)
        Page->FLRUPrev->FLRUNext = Page->FLRUNext;
    else
        FOldest = Page->FLRUNext;
    if (Page->FLRUNext)
        Page->FLRUNext->FLRUPrev = Page->FLRUPrev;
    else
        FYoungest = Page->FLRUPrev;
    Page->FLRUPrev = Page->FLRUNext = nullptr;
}

// Both arrays insert at the same sorted position, so KeyItems[i] always names ValueItems[i]. A
// number already present is caught only by the assert. The new page becomes the youngest.
void TVOZSortedPageList::Insert(TVOZPage* Page) {
    const size_t at = LowerBound(Page->FPageNo);
    assert(at == KeyItems.size() || KeyItems[at] != Page->FPageNo);
    KeyItems.insert(KeyItems.begin() + static_cast<std::ptrdiff_t>(at), Page->FPageNo);
    ValueItems.insert(ValueItems.begin() + static_cast<std::ptrdiff_t>(at), Page);
    Link(Page);
}

// E20165 for an empty list, E20166 with the number and the count for an absent number; otherwise
// the page leaves the arrays and the LRU chain but is not freed.
void TVOZSortedPageList::Delete(int32_t PageNo) {
    if (KeyItems.empty()) throw EVOZException(err::E20165);
    const size_t at = LowerBound(PageNo);
    if (at == KeyItems.size() || KeyItems[at] != PageNo) throw EVOZException::Fmt(err::E20166, PageNo, Count());
    Unlink(ValueItems[at]);
    KeyItems.erase(KeyItems.begin() + static_cast<std::ptrdiff_t>(at));
    ValueItems.erase(ValueItems.begin() + static_cast<std::ptrdiff_t>(at));
}

TVOZPage* TVOZSortedPageList::Find(int32_t PageNo) const {
    const size_t at = LowerBound(PageNo);
    return at < KeyItems.size() && KeyItems[at] == PageNo ? ValueItems[at] : nullptr;
}

// Moves a page to the youngest end after use; E20167 when the page is null or is not the page this
// list holds under its number.
void TVOZSortedPageList::UpdateLRU(TVOZPage* Page) {
    if (!Page || Find(Page->FPageNo) != Page) throw EVOZException(err::E20167);
    Unlink(Page);
    Link(Page);
}

// Starts an LRU walk at the oldest page. The cursor lives in the list, so deleting the current
// page during the walk, as EvictOldPages does, steps the cursor back and NextByLRU still reaches
// the following page.
TVOZPage* TVOZSortedPageList::FirstByLRU() {
    FLRUCursor = FOldest;
    if (FLRUCursor) FLRULastFound = FLRUCursor->FLRUCount;
    return FLRUCursor;
}

// With a null cursor, as after the oldest page was deleted under it, the walk resumes at the
// current oldest page.
TVOZPage* TVOZSortedPageList::NextByLRU() {
    TVOZPage* next = FLRUCursor ? FLRUCursor->FLRUNext : FOldest;
    if (next) {
        FLRUCursor = next;
        FLRULastFound = next->FLRUCount;
    }
    return next;
}

// Forgets every page without freeing it; the owner must free or re-file them.
void TVOZSortedPageList::Clear() {
    for (TVOZPage* p : ValueItems) p->FLRUPrev = p->FLRUNext = nullptr;
    KeyItems.clear();
    ValueItems.clear();
    FOldest = FYoungest = FLRUCursor = nullptr;
}

// ---------------------------------------------------------------------------
// TVOZPageHandle

TVOZPageHandle::TVOZPageHandle(TVOZPageHandle&& Other) noexcept : LManager(Other.LManager), LPage(Other.LPage) {
    Other.LPage = nullptr;
}

// The page held before is moved into a temporary whose destruction returns it to its manager,
// before this handle takes over the other's page.
TVOZPageHandle& TVOZPageHandle::operator=(TVOZPageHandle&& Other) noexcept {
    if (this != &Other) {
        TVOZPageHandle old(std::move(*this));
        LManager = Other.LManager;
        LPage = Other.LPage;
        Other.LPage = nullptr;
    }
    return *this;
}

TVOZPageHandle::~TVOZPageHandle() {
    if (!LPage) return;
    try {
        LManager->PutPage(LPage);
    } catch (...) {
        // Giving back a page that was lent does not fail but for want of
        // memory; an error here must not replace the one that is unwinding.
    }
}

// Returns the page at once and, unlike the destructor, lets an exception from PutPage through.
void TVOZPageHandle::Reset() {
    TVOZPage* page = Release();
    if (page) LManager->PutPage(page);
}

// Gives up the page without returning it; the caller then owes the PutPage.
TVOZPage* TVOZPageHandle::Release() noexcept {
    TVOZPage* page = LPage;
    LPage = nullptr;
    return page;
}

// ---------------------------------------------------------------------------
// TVOZPageManager

TVOZPageManager::TVOZPageManager() : FSharedPages(std::make_unique<TVOZSortedPageList>()) {
    // One cache page per 64 KiB of free memory, clamped to 0..1000: 32 MiB free gives 512, and 64
    // MiB or more gives 1000.
    const int64_t free = MemoryManager().GetFreeMemorySize();
    FCacheCapacity = static_cast<int32_t>(std::clamp<int64_t>(free / 65536, 0, 1000));
}

TVOZPageManager::~TVOZPageManager() {
    // The lists themselves never touch their pages once the pages are gone.
    for (auto& s : FSessions)
        for (int32_t i = 0; i < s.DirtyPages->Count(); ++i) delete s.DirtyPages->Items(i);
    for (int32_t i = 0; i < FSharedPages->Count(); ++i) delete FSharedPages->Items(i);
    for (TVOZPage* p : FStalePages) delete p;
}

// E20097 while any session still has changed pages that were neither applied nor cancelled.
void TVOZPageManager::CheckUncommittedPages() const {
    for (const auto& s : FSessions)
        if (s.DirtyPages->Count() > 0) throw EVOZException(err::E20097);
}

int32_t TVOZPageManager::GetPageCount() { return FPageCount; }
// Defaults: no page is exempt from synchronizing, no table state is recorded, streaming does
// nothing, and the storage state of a page is unknown.
bool TVOZPageManager::IsSafeNotToSyncPage(int32_t, TVOZPage*) { return false; }
void TVOZPageManager::UpdatePageTableState(int32_t, TVOZPage*) {}
void TVOZPageManager::LoadFromStream(TVOZStream*) {}
void TVOZPageManager::SaveToStream(TVOZStream*) {}
int32_t TVOZPageManager::InternalReadPageState(int32_t) { return INVALID_PAGE_STATE; }

// Returns the new session's index in FSessions. Appending may move the vector's elements, so a
// reference from SessionInfo must be taken again after a session is added.
int32_t TVOZPageManager::AddNewSession(int32_t SessionID) {
    TVOZSessionPageInfo info;
    info.SessionID = SessionID;
    info.DirtyPages = std::make_unique<TVOZSortedPageList>();
    FSessions.push_back(std::move(info));
    return static_cast<int32_t>(FSessions.size()) - 1;
}

// Linear search by ID; SessionNo is written only when the session is found.
bool TVOZPageManager::FindSession(int32_t SessionID, int32_t& SessionNo) const {
    for (size_t i = 0; i < FSessions.size(); ++i) {
        if (FSessions[i].SessionID == SessionID) {
            SessionNo = static_cast<int32_t>(i);
            return true;
        }
    }
    return false;
}

// Creates the session's record on first use, so each method that takes a session ID works for one
// never seen before.
TVOZSessionPageInfo& TVOZPageManager::SessionInfo(int32_t SessionID) {
    int32_t no = 0;
    if (!FindSession(SessionID, no)) no = AddNewSession(SessionID);
    return FSessions[static_cast<size_t>(no)];
}

// Lookup that never creates a session; nullptr for an unknown one.
const TVOZSortedPageList* TVOZPageManager::SessionDirtyPages(int32_t SessionID) const {
    int32_t no = 0;
    return FindSession(SessionID, no) ? FSessions[static_cast<size_t>(no)].DirtyPages.get() : nullptr;
}

bool TVOZPageManager::FindPage(TVOZSortedPageList* Pages, int32_t PageNo, TVOZPage*& Page) const {
    Page = Pages ? Pages->Find(PageNo) : nullptr;
    return Page != nullptr;
}

void TVOZPageManager::FreePage(TVOZPage* Page) { delete Page; }

// Detaches the page from every list and marks it stale. It is freed now if nobody holds it;
// otherwise it waits in FStalePages until PutPage sees its last holder go.
void TVOZPageManager::Discard(TVOZPage* Page) {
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

// Drops the shared copy of PageNo and marks other sessions' dirty copies of it stale, so
// CheckCanApplyChanges refuses their commits with E30507.
void TVOZPageManager::SupersedeCopies(int32_t SessionID, int32_t PageNo) {
    RemovePageIfExists(FSharedPages.get(), PageNo);
    // Another session's change was made to the contents the number had
    // before; committing it would write that old page over the new one.
    for (auto& s : FSessions)
        if (s.SessionID != SessionID)
            if (TVOZPage* p = s.DirtyPages->Find(PageNo)) p->FIsStale = true;
}

// No check when CRC errors are ignored, when pages carry no disk header, or for ptAnyPage;
// otherwise E20153 names the wanted type and the found type.
void TVOZPageManager::CheckPageType(const TVOZPage* Page, uint16_t PageType) const {
    if (FIgnoreCRCErrors || FPageHeaderSize < diskpage::HeaderSize || PageType == ptAnyPage) return;
    if (Page->HeaderPageType() != PageType) throw EVOZException::Fmt(err::E20153, PageType, Page->HeaderPageType());
}

// Only records the number: the storage drops the page at ApplyChanges, and CancelChanges forgets
// the record.
void TVOZPageManager::RemovePage(int32_t SessionID, int32_t PageNo) {
    SessionInfo(SessionID).RemovedPageNumbers.Append(PageNo);
}

// InternalAddPage must give the page a number other than -1. The page starts held once by the
// returned handle, dirty and in the session's dirty list, and its number is recorded so that
// CancelChanges can give it back. A throw before the release lets the unique_ptr free the page.
TVOZPageHandle TVOZPageManager::AddPage(int32_t SessionID, uint16_t PageType) {
    SessionInfo(SessionID);
    auto page = std::make_unique<TVOZPage>(this);
    InternalAddPage(page.get());
    TVOZSortedPageList* dirty = SessionInfo(SessionID).DirtyPages.get();
    // A number the session has changed already is in use; handing it out
    // again would put two pages of one number in its list.
    if (page->FPageNo == -1 || dirty->Find(page->FPageNo)) throw EVOZException(err::E20064);
    // If InternalAddPage left no buffer, the page gets a fresh one with an initialized header.
    if (!page->FPageBuffer) page->AllocPageBuffer();
    ++page->FUseCount;
    page->FIsDirty = true;
    page->FReloaded = false;
    if (FPageHeaderSize >= diskpage::HeaderSize) {
        page->SetHeaderPageType(PageType);
        // The state written here is what Synchronize later compares with the state the storage
        // reports.
        page->SetHeaderState(static_cast<int32_t>(rtl::CurrentRandom().Next() % 0x3FFFFFFF));  // 0 to 3FFFFFFE hex
    }
    page->FParentList = dirty;
    page->FSessionID = SessionID;
    // Any copy of a number the storage hands out again is a copy of a
    // released page: nobody may find it any more, and it is freed as soon as
    // nobody holds it.
    SupersedeCopies(SessionID, page->FPageNo);
    dirty->Insert(page.get());
    SessionInfo(SessionID).AddedPageNumbers.Append(page->FPageNo);
    return TVOZPageHandle(this, page.release());
}

// Looks first in the session's own dirty list, so a session sees its own changes; those pages skip
// synchronizing and the type check. Then it tries the shared cache, and last the storage.
TVOZPageHandle TVOZPageManager::GetPage(int32_t SessionID, int32_t PageNo, uint16_t PageType, bool SynchronizeAllowed) {
    if (SessionID == INVALID_SESSION_ID) throw EVOZException(err::E20186);
    TVOZSessionPageInfo& session = SessionInfo(SessionID);
    TVOZSortedPageList* shared = FSharedPages.get();
    TVOZPage* page = session.DirtyPages->Find(PageNo);
    if (!page) {
        page = shared->Find(PageNo);
        if (page) {
            // Refused before anything touches the buffer that the other
            // session is working on.
            if (page->FUseCount > 0 && page->FSessionID != SessionID) throw EVOZException(err::E20090);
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
            // Filed in the shared cache before the read and taken out again if the read fails or
            // the type is wrong; the unique_ptr then frees it.
            auto fresh = std::make_unique<TVOZPage>(this);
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
            UpdatePageTableState(SessionID, page);
        }
        // A page reached through the cache is filed under the shared list; its LRU place changes
        // only when PutPage gets it back unheld.
        page->FParentList = shared;
    }
    // A page held through another session's handle is refused with E20090. Once it is returned,
    // any session may take it, and the page then carries the new holder's ID, which decides whose
    // dirty list it joins if changed.
    if (page->FUseCount > 0 && page->FSessionID != SessionID) throw EVOZException(err::E20090);
    page->FSessionID = SessionID;
    ++page->FUseCount;
    return TVOZPageHandle(this, page);
}

// Walks from the oldest page, freeing unheld pages until the cache is back at capacity. Held pages
// are passed over, so the cache can stay above capacity. Delete steps the walk's cursor back, so
// NextByLRU continues past a freed page; with capacity 0, every unheld shared page goes.
void TVOZPageManager::EvictOldPages() {
    TVOZSortedPageList* shared = FSharedPages.get();
    TVOZPage* page = shared->FirstByLRU();
    while (page && shared->Count() > FCacheCapacity) {
        if (page->FUseCount == 0) {
            shared->Delete(page->FPageNo);
            FreePage(page);
        }
        page = shared->NextByLRU();
    }
}

// Called for each handle that lets go. Only the last holder's return files the page: a dirty page
// moves to its session's dirty list, a clean one becomes the youngest in the cache.
void TVOZPageManager::PutPage(TVOZPage* aPage) {
    if (aPage->FUseCount > 0) --aPage->FUseCount;
    if (aPage->FUseCount == 0) aPage->FReloaded = false;

    if (!aPage->FParentList) {
        // A stale page: it stands for nothing in the cache any more.
        if (aPage->FUseCount > 0) return;
        // Discard parks each held stale page here, so its last return always finds it.
        FStalePages.erase(std::find(FStalePages.begin(), FStalePages.end(), aPage));
        if (!aPage->FIsDirty) {
            FreePage(aPage);
            return;
        }
        // Changed after another session had committed the page: the change
        // rests on an old copy. The session keeps it as its change, and its
        // commit is refused.
        TVOZSortedPageList* dirty = SessionInfo(aPage->FSessionID).DirtyPages.get();
        // A dirty list holds one page per number, so when the session already has its own changed
        // copy, that copy is marked stale and this one is freed.
        if (TVOZPage* own = dirty->Find(aPage->FPageNo)) {
            own->FIsStale = true;
            FreePage(aPage);
        } else {
            aPage->FParentList = dirty;
            dirty->Insert(aPage);
        }
        return;
    }

    TVOZSortedPageList* shared = FSharedPages.get();
    // Pages in a dirty list stay there whatever their count; only shared pages move when returned.
    if (aPage->FUseCount == 0 && aPage->FParentList == shared) {
        if (aPage->FIsDirty) {
            shared->Delete(aPage->FPageNo);
            TVOZSortedPageList* dirty = SessionInfo(aPage->FSessionID).DirtyPages.get();
            dirty->Insert(aPage);
            aPage->FParentList = dirty;
        } else {
            shared->UpdateLRU(aPage);
        }
    }
    // Eviction runs only after a return into the shared cache, and dirty pages never count against
    // its capacity.
    if (aPage->FParentList == shared && shared->Count() > FCacheCapacity) EvictOldPages();
}

// Takes a page just written out of the session's hands: it becomes a clean shared copy while the
// cache has room, or is freed and read from the storage when next asked for.
void TVOZPageManager::FileCommittedPage(int32_t SessionID, TVOZPage* Page) {
    TVOZSortedPageList* shared = FSharedPages.get();
    Page->FIsDirty = false;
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

// Checks before any write whatever could stop ApplyChanges. E20152 while the session holds a
// shared or stale page; E30507 for a changed page that rests on an outdated copy; E20085 or E20086
// for a dirty-list page that is clean or still held.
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

// False for a session never seen; otherwise true when it has changed pages or any pending added or
// removed number.
bool TVOZPageManager::HasChangesToApply(int32_t SessionID) const {
    int32_t no = 0;
    if (!FindSession(SessionID, no)) return false;
    const TVOZSessionPageInfo& session = FSessions[static_cast<size_t>(no)];
    return session.DirtyPages->Count() > 0 || session.AddedPageNumbers.ItemCount > 0 ||
           session.RemovedPageNumbers.ItemCount > 0;
}

// Removals go to the storage before any dirty page is written; a removed number's own dirty copy
// is dropped and other sessions' copies are superseded.
void TVOZPageManager::ApplyChanges(int32_t SessionID) {
    CheckCanApplyChanges(SessionID);
    int32_t no = 0;
    if (!FindSession(SessionID, no)) return;
    TVOZSessionPageInfo& session = FSessions[static_cast<size_t>(no)];
    TVOZSortedPageList* dirty = session.DirtyPages.get();

    // Each number leaves the list once it is done, so that a failure in the
    // middle leaves exactly the work not yet done.
    TVOZIntegerArray& removed = session.RemovedPageNumbers;
    int32_t done = 0;
    try {
        for (; done < removed.ItemCount; ++done) {
            const int32_t PageNo = removed[done];
            InternalRemovePage(PageNo);
            RemovePageIfExists(dirty, PageNo);
            SupersedeCopies(SessionID, PageNo);
        }
    } catch (...) {
        while (done-- > 0) removed.Delete(0);
        throw;
    }
    removed.SetSize(0);
    // Added numbers need no work of their own here; their pages are written with the dirty list.
    session.AddedPageNumbers.SetSize(0);

    // Pages are written in page-number order, and each leaves the dirty list only after its write,
    // so a failed write leaves that page and the rest for a later ApplyChanges or CancelChanges.
    while (dirty->Count() > 0) {
        TVOZPage* page = dirty->Items(0);
        if (!page->FIsDirty) throw EVOZException(err::E20085);
        if (page->FUseCount > 0) throw EVOZException(err::E20086);
        InternalWritePage(page);
        dirty->Delete(page->FPageNo);
        FileCommittedPage(SessionID, page);
    }
}

// Frees the session's changed pages unwritten, then gives the numbers AddPage took back to the
// storage; numbers marked by RemovePage are simply forgotten.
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
        // As in ApplyChanges, if a later number fails, the numbers already given back leave the
        // front of the list.
        for (; done < added.ItemCount; ++done) InternalRemovePage(added[done]);
    } catch (...) {
        while (done-- > 0) added.Delete(0);
        throw;
    }
    added.SetSize(0);
    session.RemovedPageNumbers.SetSize(0);
}

}  // namespace voz
