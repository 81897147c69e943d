#include "engine/storage/VOZBTreePage.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZErrors.h"
#include "engine/foundation/VOZExcept.h"
#include "platform/rtl/Endian.h"

namespace voz {

// ---------------------------------------------------------------------------
// TVOZBTreePage

TVOZBTreePage::TVOZBTreePage(TVOZPageManager* PageManager, TVOZBTreeKeyRef* KeyRef)
    : TVOZPageController(nullptr), LKeyRef(KeyRef), LPageManager(PageManager) {}

void TVOZBTreePage::Attach(TVOZPage* Page) {
    LPage = Page;
    FDataCapacity = Page->PageDataSize();
    FHeaderSize = Page->PageHeaderSize();
    if (!Page->PageBuffer() || FDataCapacity < btreepage::HeaderSize) Corrupt();
}

void TVOZBTreePage::Corrupt() const {
    throw EVOZException::Fmt(err::E20004, LPage ? LPage->PageNo() : -1);
}

namespace {

// Views given back, kept for the next page visit of the same thread: a
// descent or a scan visits a page at every step and would otherwise make
// and free a view each time. A few suffice, as a tree operation holds
// only a handful of pages at once.
constexpr size_t SpareViewLimit = 16;
thread_local std::vector<std::unique_ptr<TVOZBTreePage>> tSpareViews;

}  // namespace

std::unique_ptr<TVOZBTreePage> TVOZBTreePage::NewView() const {
    if (tSpareViews.empty()) {
        auto view = std::make_unique<TVOZBTreePage>(LPageManager, LKeyRef);
        view->LLeafNote = LLeafNote;
        return view;
    }
    std::unique_ptr<TVOZBTreePage> view = std::move(tSpareViews.back());
    tSpareViews.pop_back();
    view->LPageManager = LPageManager;
    view->LKeyRef = LKeyRef;
    view->LLeafNote = LLeafNote;
    return view;
}

void TVOZBTreePage::AddIndexPage(int32_t SessionID, std::unique_ptr<TVOZBTreePage>& Page) {
    std::unique_ptr<TVOZBTreePage> view = NewView();
    TVOZPageHandle page = LPageManager->AddPage(SessionID, ptTableIndex);
    view->Attach(page.Page());
    view->Init();
    page.Release();  // the view gives it back in PutIndexPage
    Page = std::move(view);
}

void TVOZBTreePage::GetIndexPage(int32_t SessionID, int32_t PageNo, std::unique_ptr<TVOZBTreePage>& Page) {
    std::unique_ptr<TVOZBTreePage> view = NewView();
    TVOZPageHandle page = LPageManager->GetPage(SessionID, PageNo, ptTableIndex, true);
    view->Attach(page.Page());
    view->CheckLayout();
    if (LLeafNote && view->IsLeaf()) *LLeafNote = LPageManager->Remember(SessionID, page.Page());
    page.Release();  // the view gives it back in PutIndexPage
    Page = std::move(view);
}

bool TVOZBTreePage::GetRecalledIndexPage(int32_t SessionID, const TVOZRememberedPage& Memo, int32_t PageNo,
                                         std::unique_ptr<TVOZBTreePage>& Page) {
    TVOZPageHandle page = LPageManager->LendRecalled(Memo, SessionID, PageNo, ptTableIndex);
    if (!page) return false;
    std::unique_ptr<TVOZBTreePage> view = NewView();
    view->Attach(page.Page());
    // A recalled page is the very page whose layout GetIndexPage checked
    // (or AddIndexPage laid out) when the memo was made: the memo's
    // generation moves whenever the page leaves the cache, is read again
    // or yields to a session's copy, so every byte since is the tree's own
    // write, and those keep the layout.
    assert(view->LayoutHolds() && "a recalled index page whose layout no longer holds");
    page.Release();  // the view gives it back in PutIndexPage
    Page = std::move(view);
    return true;
}

bool TVOZBTreePagePeek::Recall(int32_t SessionID, const TVOZRememberedPage& Memo, int32_t PageNo) {
    TVOZPage* page = FView.LPageManager->Recall(Memo, SessionID, PageNo);
    if (!page) return false;
    FView.Attach(page);
    // As for GetRecalledIndexPage: the layout was checked when the memo was
    // made, and only the tree's own writes have been since.
    assert(FView.LayoutHolds() && "a recalled index page whose layout no longer holds");
    return true;
}

void TVOZBTreePage::PutIndexPage(std::unique_ptr<TVOZBTreePage>& Page) {
    if (!Page) return;
    std::unique_ptr<TVOZBTreePage> view = std::move(Page);
    TVOZPageHandle(LPageManager, view->LPage).Reset();
    view->LPage = nullptr;
    view->LLeafNote = nullptr;
    view->FDataCapacity = 0;
    view->FHeaderSize = 0;
    if (tSpareViews.size() < SpareViewLimit) tSpareViews.push_back(std::move(view));
}

void TVOZBTreePage::RemoveIndexPage(int32_t SessionID, int32_t PageNo) { LPageManager->RemovePage(SessionID, PageNo); }

TVOZBTreePageHold::~TVOZBTreePageHold() {
    try {
        FOwner.PutIndexPage(FPage);
    } catch (...) {
        // Giving a page back does not fail for a page that was lent; an
        // error here must not replace the one that is unwinding.
    }
}

void TVOZBTreePage::Init() {
    SetIsRoot(false);
    SetIsLeaf(false);
    SetLeftPageNo(-1);
    SetRightPageNo(-1);
    SetHasKeys(false);
    SetHasSuffixes(false);
    SetKeyPrefixSize(0);
    SetEntryCount(0);
    SetPagePrefixSize(0);
}

void TVOZBTreePage::InitAsRoot() {
    Init();
    SetIsRoot(true);
    SetIsLeaf(true);
    SetHasKeys(true);
    SetHasSuffixes(false);
    SetPagePrefixSize(0);
    CheckKeySize(*LKeyRef, LPage->PageDataSize());
    SetKeyPrefixSize(static_cast<uint16_t>(LKeyRef->FShortKeySize));
}

int32_t TVOZBTreePage::MaxShortKeySize(int32_t PageDataSize, int32_t ReferenceSize) {
    // Splits halve pages and a root split puts two node entries on the
    // root: with fewer than four entries to a page either would leave a
    // page that cannot hold what it must.
    const int32_t reference = std::max(ReferenceSize, int32_t(btreepage::NodeReferenceSize));
    return std::max((PageDataSize - btreepage::HeaderSize) / 4 - reference, int32_t(0));
}

void TVOZBTreePage::CheckKeySize(const TVOZBTreeKeyRef& KeyRef, int32_t PageDataSize) {
    const int32_t max = MaxShortKeySize(PageDataSize, KeyRef.FReferenceSize);
    if (KeyRef.FShortKeySize < 1 || KeyRef.FShortKeySize > max)
        throw EVOZException::Fmt(err::E20036, KeyRef.FShortKeySize, max);
}

int32_t TVOZBTreePage::LeftPageNo() const { return rtl::LoadI32(Header() + btreepage::LeftPageNo); }
void TVOZBTreePage::SetLeftPageNo(int32_t v) { rtl::StoreI32(Header() + btreepage::LeftPageNo, v); }
int32_t TVOZBTreePage::RightPageNo() const { return rtl::LoadI32(Header() + btreepage::RightPageNo); }
void TVOZBTreePage::SetRightPageNo(int32_t v) { rtl::StoreI32(Header() + btreepage::RightPageNo, v); }
void TVOZBTreePage::SetKeyPrefixSize(uint16_t v) { rtl::StoreU16(Header() + btreepage::KeyPrefixSize, v); }
void TVOZBTreePage::SetEntryCount(uint16_t v) { rtl::StoreU16(Header() + btreepage::EntryCount, v); }
void TVOZBTreePage::SetPagePrefixSize(uint16_t v) { rtl::StoreU16(Header() + btreepage::PagePrefixSize, v); }

void TVOZBTreePage::CheckLayout() const {
    if (!LayoutHolds()) Corrupt();
}

bool TVOZBTreePage::LayoutHolds() const {
    // Run at every page got by number, through the inline accessors; the
    // data area is the one Attach has just found.
    assert(FDataCapacity == LPage->PageDataSize());
    const uint8_t* h = Header();
    if ((h[btreepage::IsRoot] | h[btreepage::IsLeaf] | h[btreepage::HasKeys] | h[btreepage::HasSuffixes]) > 1)
        return false;
    const int64_t count = EntryCount();
    const int32_t entrySize = EntrySize();
    // A stored page never overflows: the entries end within the data area.
    if (EntriesOffset() + count * entrySize > FDataCapacity) return false;
    // Entries hold the tree's short keys; an empty page may not say so yet.
    return count == 0 || (KeyPrefixSize() == LKeyRef->FShortKeySize && entrySize != 0);
}

void TVOZBTreePage::UpdateKey(int32_t Position, const uint8_t* Key) {
    std::memcpy(GetPKey(Position), Key, KeyPrefixSize());
}

void TVOZBTreePage::UpdateReference(int32_t Position, const uint8_t* Reference) {
    std::memcpy(GetPReference(Position), Reference, static_cast<size_t>(ReferenceSize()));
}

void TVOZBTreePage::CopyFrom(const TVOZBTreePage& Source, int32_t StartNo, int32_t Count) {
    Source.CheckEntries(StartNo, Count);
    if (StartNo + int64_t(Count) > Source.EntryCount()) Source.Corrupt();
    const int32_t offset = Source.EntriesOffset();
    if (offset > FDataCapacity) Corrupt();
    // The source's entries are read before this page's header changes:
    // both views may stand on one page.
    // The copied header gives this page the source's layout: the entries
    // must fit that layout here before anything of this page changes.
    const int32_t size = Source.EntrySize();
    if (offset + int64_t(Count) * size > FDataCapacity) Corrupt();
    const uint8_t* from = Source.Header() + offset + static_cast<int64_t>(StartNo) * size;
    std::memmove(Header(), Source.Header(), static_cast<size_t>(offset));
    std::memmove(Header() + offset, from, static_cast<size_t>(Count) * static_cast<size_t>(size));
    SetEntryCount(static_cast<uint16_t>(Count));
}

void TVOZBTreePage::CheckAddedEntries(const TVOZBTreePage& Source, int32_t StartNo, int32_t Count) const {
    Source.CheckEntries(StartNo, Count);
    if (StartNo + int64_t(Count) > Source.EntryCount() || Source.EntrySize() != EntrySize()) Source.Corrupt();
    if (EntryCount() + int64_t(Count) > std::numeric_limits<uint16_t>::max()) Corrupt();
}

void TVOZBTreePage::AppendFrom(const TVOZBTreePage& Source, int32_t StartNo, int32_t Count) {
    CheckAddedEntries(Source, StartNo, Count);
    const int32_t here = EntryCount();
    CheckEntries(here, Count);
    std::memmove(Header() + EntriesOffset() + static_cast<int64_t>(here) * EntrySize(),
                 Source.Header() + Source.EntriesOffset() + static_cast<int64_t>(StartNo) * EntrySize(),
                 static_cast<size_t>(Count) * static_cast<size_t>(EntrySize()));
    SetEntryCount(static_cast<uint16_t>(here + Count));
}

void TVOZBTreePage::InsertFrom(const TVOZBTreePage& Source, int32_t StartNo, int32_t Count) {
    CheckAddedEntries(Source, StartNo, Count);
    const int32_t here = EntryCount();
    CheckEntries(0, here + int64_t(Count));
    const size_t size = static_cast<size_t>(EntrySize());
    uint8_t* entries = Header() + EntriesOffset();
    std::memmove(entries + Count * size, entries, static_cast<size_t>(here) * size);
    std::memmove(entries, Source.Header() + Source.EntriesOffset() + static_cast<int64_t>(StartNo) * EntrySize(),
                 static_cast<size_t>(Count) * size);
    SetEntryCount(static_cast<uint16_t>(here + Count));
}

void TVOZBTreePage::EnlargePageBuffer(int32_t NewSize) {
    TVOZPageController::EnlargePageBuffer(NewSize);
    FDataCapacity = NewSize - LPage->PageHeaderSize();
}

void TVOZBTreePage::FitPageBuffer() {
    if (FDataCapacity <= LPage->PageDataSize() ||
        EntriesOffset() + int64_t(EntryCount()) * EntrySize() > LPage->PageDataSize())
        return;
    LPage->FitPageBuffer();
    FDataCapacity = LPage->PageDataSize();
}

// ---------------------------------------------------------------------------
// TVOZKeyPath

void TVOZKeyPath::CheckLevel(int32_t Level) {
    if (Level < 0 || Level >= MaxKeyPathLevels) throw EVOZException::Fmt(err::E20003, Level);
}

void TVOZKeyPath::Clear() {
    Count = 0;
    ItemNo = 0;
}

void TVOZKeyPath::Assign(const TVOZKeyPath& KeyPath) {
    if (KeyPath.Count < 0 || KeyPath.Count > MaxKeyPathLevels) CheckLevel(KeyPath.Count);
    Count = KeyPath.Count;
    ItemNo = KeyPath.ItemNo;
    PositionType = KeyPath.PositionType;
    IndexState = KeyPath.IndexState;
    for (int32_t i = 0; i < Count; ++i) Items[static_cast<size_t>(i)] = KeyPath.Items[static_cast<size_t>(i)];
}

void TVOZKeyPath::AddItem(int32_t aPageNo, int32_t aEntryNo, int32_t aEntryCount) {
    CheckLevel(ItemNo);
    CheckLevel(Count);
    Items[static_cast<size_t>(ItemNo)] = {aPageNo, aEntryNo, aEntryCount};
    ++ItemNo;
    ++Count;
}

void TVOZKeyPath::DeleteLastItem() {
    CheckLevel(Count - 1);
    --ItemNo;
    --Count;
}

int32_t TVOZKeyPath::GetCurrentPageNo() const {
    CheckLevel(ItemNo);
    return Items[static_cast<size_t>(ItemNo)].PageNo;
}

void TVOZKeyPath::SetCurrentPageNo(int32_t Value) {
    CheckLevel(ItemNo);
    Items[static_cast<size_t>(ItemNo)].PageNo = Value;
}

bool TVOZKeyPath::PageExists(int32_t aPageNo) const {
    for (int32_t i = 0; i < Count && i < MaxKeyPathLevels; ++i)
        if (Items[static_cast<size_t>(i)].PageNo == aPageNo) return true;
    return false;
}

int32_t TVOZKeyPath::Compare(const TVOZKeyPath& aKeyPath) const {
    if (Count != aKeyPath.Count) throw EVOZException(err::E20051);
    for (int32_t i = 0; i < Count && i < MaxKeyPathLevels; ++i) {
        const TVOZKeyPathItem& a = Items[static_cast<size_t>(i)];
        const TVOZKeyPathItem& b = aKeyPath.Items[static_cast<size_t>(i)];
        if (a.PageNo != b.PageNo) throw EVOZException(err::E20052);
        if (a.EntryNo != b.EntryNo) return a.EntryNo < b.EntryNo ? -1 : 1;
    }
    return 0;
}

double TVOZKeyPath::GetApproxRecNoInPercents() const {
    // In floating point: 32 levels of up to 65535 entries pass any integer.
    long double r = 0, w = 1;
    for (int32_t i = (Count < MaxKeyPathLevels ? Count : MaxKeyPathLevels) - 1; i >= 0; --i) {
        const TVOZKeyPathItem& item = Items[static_cast<size_t>(i)];
        r += item.EntryNo * w;
        w *= item.EntryCount;
    }
    // A path without entry counts (a bitmap position) tells nothing.
    if (!(w > 0) || !(r >= 0)) return 0;
    const double result = static_cast<double>(r / w);
    return result < 1 ? result : std::nextafter(1.0, 0.0);
}

int64_t TVOZKeyPath::GetBitmapRecNoByIndexPosition(int32_t MaxEntriesPerPage) const {
    if (MaxEntriesPerPage < 1) throw EVOZException::Fmt(err::E20005, MaxEntriesPerPage);
    const int64_t base = int64_t(MaxEntriesPerPage) + 1;
    int64_t result = 0;
    for (int32_t i = 0; i < Count && i < MaxKeyPathLevels; ++i) {
        const int32_t entry = Items[static_cast<size_t>(i)].EntryNo;
        if (entry < 0 || entry >= MaxEntriesPerPage) throw EVOZException::Fmt(err::E20005, entry);
        if (__builtin_mul_overflow(result, base, &result) || __builtin_add_overflow(result, int64_t(entry) + 1, &result))
            throw EVOZException::Fmt(err::E20005, entry);
    }
    return result;
}

void TVOZKeyPath::FillItemsByBitmapRecNo(int64_t RecordNo, int32_t MaxEntriesPerPage) {
    // The error text shows a 32-bit value: a number past it shows as such.
    const auto shown = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    if (RecordNo < 1) throw EVOZException::Fmt(err::E20005, shown(RecordNo));
    if (MaxEntriesPerPage < 1) throw EVOZException::Fmt(err::E20005, MaxEntriesPerPage);
    const int64_t base = int64_t(MaxEntriesPerPage) + 1;
    // A digit 0 names no entry: no position of a tree has such a number.
    int32_t digits = 0;  // at most 63, for a base of 2
    for (int64_t n = RecordNo; n > 0; n /= base, ++digits)
        if (n % base == 0) throw EVOZException::Fmt(err::E20005, shown(RecordNo));
    if (digits > MaxKeyPathLevels) throw EVOZException::Fmt(err::E20005, shown(RecordNo));
    Clear();
    Count = digits;
    int64_t n = RecordNo;
    for (int32_t i = digits - 1; i >= 0; --i) {
        Items[static_cast<size_t>(i)] = {-1, static_cast<int32_t>(n % base) - 1, 0};
        n /= base;
    }
}

}  // namespace voz
