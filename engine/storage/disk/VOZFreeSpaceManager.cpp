#include "engine/storage/disk/VOZFreeSpaceManager.h"

#include <algorithm>
#include <cassert>

#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/VOZBaseEngine.h"
#include "engine/storage/disk/VOZDiskPageManager.h"
#include "engine/storage/disk/VOZDiskPageManagerDetail.h"
#include "engine/storage/format/VOZFreeSpaceMapLayout.h"
#include "engine/storage/format/VOZPageTypeNames.h"

namespace voz {

using diskdetail::RaiseDamaged;
using diskdetail::ToPageNumber;

TVOZDatabaseFreeSpaceManager::TVOZDatabaseFreeSpaceManager(TVOZDiskPageManager* aPageManager)
    : LPageManager(aPageManager) {
    const TVOZDBHeader* h = LPageManager->DBHeader();
    FPageCountInExtent = h->PageCountInExtent;
    FLastUsedPageNo = h->LastUsedPageNo;
    FTotalPageCount = h->TotalPageCount;
    FMarksAhead = LPageManager->MarksAhead();
    const int32_t data = LPageManager->PageDataSize();
    FPFSPage_PagesAddressed = data * fsmpage::PfsPagesPerByte;
    FEAMPage_ExtentsAddressed = data * fsmpage::EamExtentsPerByte;
    FEAMPage_PagesAddressed = data * fsmpage::EamExtentsPerByte * FPageCountInExtent;
    FStretchesNest = FPFSPage_PagesAddressed > 2 && FEAMPage_PagesAddressed > 0 &&
                     FEAMPage_PagesAddressed % FPFSPage_PagesAddressed == 0;
}

int32_t TVOZDatabaseFreeSpaceManager::AddPagesStep() const {
    if (FTotalPageCount <= 0) return 6;
    return std::max(FTotalPageCount / 10, FPageCountInExtent);
}

int32_t TVOZDatabaseFreeSpaceManager::DelPagesStep() const { return AddPagesStep(); }

int32_t TVOZDatabaseFreeSpaceManager::PfsPageNoForPageNo(int32_t PageNo) const {
    return PageNo / FPFSPage_PagesAddressed * FPFSPage_PagesAddressed;
}

int32_t TVOZDatabaseFreeSpaceManager::PfsPageNoForPfsPagePosition(int32_t Position) const {
    return ToPageNumber(int64_t(Position) * FPFSPage_PagesAddressed, "PFS page");
}

int32_t TVOZDatabaseFreeSpaceManager::GetLastPfsPagePosition() const {
    return std::max(FTotalPageCount - 1, 0) / FPFSPage_PagesAddressed;
}

int32_t TVOZDatabaseFreeSpaceManager::CorrectEamPageNo(int32_t PageNo) const {
    return PageNo % FPFSPage_PagesAddressed == 0 ? ToPageNumber(int64_t(PageNo) + 1, "EAM page") : PageNo;
}

int32_t TVOZDatabaseFreeSpaceManager::UncorrectEamPageNo(int32_t PageNo) const {
    return PageNo / FEAMPage_PagesAddressed * FEAMPage_PagesAddressed;
}

int32_t TVOZDatabaseFreeSpaceManager::EamPageNoForPageNo(int32_t PageNo) const {
    return CorrectEamPageNo(PageNo / FEAMPage_PagesAddressed * FEAMPage_PagesAddressed);
}

int32_t TVOZDatabaseFreeSpaceManager::EamPageNoForEamPagePosition(int32_t Position) const {
    return CorrectEamPageNo(ToPageNumber(int64_t(Position) * FEAMPage_PagesAddressed, "EAM page"));
}

int32_t TVOZDatabaseFreeSpaceManager::EamPageNoToEamPagePosition(int32_t EamPageNo) const {
    return UncorrectEamPageNo(EamPageNo) / FEAMPage_PagesAddressed;
}

int32_t TVOZDatabaseFreeSpaceManager::GetLastEamPagePosition() const {
    return std::max(FTotalPageCount - 1, 0) / FEAMPage_PagesAddressed;
}

int32_t TVOZDatabaseFreeSpaceManager::GetLastEamPageNo() const {
    return EamPageNoForEamPagePosition(GetLastEamPagePosition());
}

void TVOZDatabaseFreeSpaceManager::PfsPositionsForExtentPosition(int32_t ExtentPosition, int32_t& FirstPfsPosition,
                                                                 int32_t& LastPfsPosition) const {
    const int64_t first = int64_t(ExtentPosition) * FPageCountInExtent;
    const int64_t last = first + FPageCountInExtent - 1;
    FirstPfsPosition = static_cast<int32_t>(first / FPFSPage_PagesAddressed);
    LastPfsPosition = static_cast<int32_t>(last / FPFSPage_PagesAddressed);
}

bool TVOZDatabaseFreeSpaceManager::IsPagePfsOrEam(int32_t PageNo) const {
    if (PageNo < 0) return false;
    const int32_t freeStart = FMapFreeStart.load(std::memory_order_relaxed);
    // The remainder of a PFS stretch: past its first two pages, before the next stretch.
    if (freeStart >= 0 && PageNo >= freeStart && int64_t(PageNo) - freeStart < FPFSPage_PagesAddressed - 2)
        return false;
    const int32_t inStretch = PageNo % FPFSPage_PagesAddressed;
    if (FStretchesNest && inStretch >= 2) {
        FMapFreeStart.store(PageNo - inStretch + 2, std::memory_order_relaxed);
        return false;
    }
    if (inStretch == 0 || PageNo % FEAMPage_PagesAddressed == 0) return true;
    const int32_t before = PageNo - 1;
    return before % FPFSPage_PagesAddressed == 0 && before % FEAMPage_PagesAddressed == 0;
}

void TVOZDatabaseFreeSpaceManager::CheckPageNoForSystemPages(int32_t PageNo) const {
    if (IsPagePfsOrEam(PageNo)) throw EVOZException::Fmt(err::E30434, PageNo);
}

std::unique_ptr<TVOZPage> TVOZDatabaseFreeSpaceManager::NewPage(int32_t PageNo) {
    auto page = std::make_unique<TVOZPage>(LPageManager);
    page->SetPageNo(PageNo);
    page->AllocPageBuffer();
    page->SetEncryptionEnabled(false);
    page->SetIsDirty(true);
    return page;
}

std::unique_ptr<TVOZPage> TVOZDatabaseFreeSpaceManager::ReadPage(int32_t PageNo) {
    if (PageNo < 0 || PageNo >= FTotalPageCount)
        RaiseDamaged(rtl::Format("free-space map page %d lies outside the file's %d pages", PageNo, FTotalPageCount));
    // A page with no buffer yet: the read takes one uncleared and writes
    // it once. One zeroed first would be written twice, and the maps are
    // read several times for every page handed out.
    auto page = std::make_unique<TVOZPage>(LPageManager);
    page->SetPageNo(PageNo);
    page->SetEncryptionEnabled(false);
    if (!LPageManager->InternalReadPage(page.get()))
        RaiseDamaged(rtl::Format("free-space map page %d cannot be read", PageNo));
    return page;
}

bool TVOZDatabaseFreeSpaceManager::KeepsMaps() const {
    // An open of the file alone, or one holding its single-user connection
    // for writing: no other process hands out pages meanwhile. A
    // single-user open that does not hold the connection shares the file
    // with writers, and a kept map would hand their pages out a second
    // time.
    return LPageManager->Exclusive() || LPageManager->SoleWriter();
}

void TVOZDatabaseFreeSpaceManager::TakeKeptMaps() {
    // Kept under another hold of the single-user connection (or before
    // one): another process may have written the maps between the two.
    const uint64_t stamp = LPageManager->SoleWriterStamp();
    // The hold ends only once what it held is written (SetSoleWriter).
    assert(FMapsStamp == stamp || !FHeld);
    if (FMapsStamp != stamp) {
        FMapPages.clear();
        FMapsStamp = stamp;
    }
    // Between operations (no header lock) a kept map is the file's only
    // while no other process can change it.
    assert(FMapPages.empty() || LPageManager->LockDBHeaderCount() > 0 || KeepsMaps());
}

TVOZPage& TVOZDatabaseFreeSpaceManager::MapPage(int32_t PageNo) {
    if (PageNo < 0 || PageNo >= FTotalPageCount)
        RaiseDamaged(rtl::Format("free-space map page %d lies outside the file's %d pages", PageNo, FTotalPageCount));
    TakeKeptMaps();
    auto& kept = FMapPages[PageNo];
    if (!kept) {
        try {
            kept = ReadPage(PageNo);
        } catch (...) {
            FMapPages.erase(PageNo);
            throw;
        }
    }
    return *kept;
}

TVOZPage& TVOZDatabaseFreeSpaceManager::NewMapPage(int32_t PageNo) {
    TakeKeptMaps();
    auto& kept = FMapPages[PageNo];
    kept = NewPage(PageNo);
    return *kept;
}

void TVOZDatabaseFreeSpaceManager::WriteMapPage(TVOZPage& Page) {
    if (!Page.IsDirty() || FDeferWrites || FHolding) return;
    LPageManager->InternalWritePage(&Page);
    Page.SetIsDirty(false);
}

void TVOZDatabaseFreeSpaceManager::WriteChangedMaps() {
    FDeferWrites = false;
    for (auto& [no, page] : FMapPages)
        if (page) WriteMapPage(*page);
}

void TVOZDatabaseFreeSpaceManager::ForgetMaps() {
    assert(!FHeld && "held map changes forgotten unwritten");
    FMapPages.clear();
    FCountersStamp.reset();
}

bool TVOZDatabaseFreeSpaceManager::CanHold() const {
    // A commit or roll-back writes what it changes under its own lock; a
    // process that holds the header lock writes through as well, so that
    // nothing is held that the lock's take did not see.
    return KeepsMaps() && !IsDesignMode && LPageManager->LockDBHeaderCount() == 0 &&
           !LPageManager->CommittingOrRollingBack();
}

void TVOZDatabaseFreeSpaceManager::TakeCounters(const TVOZNativeError& LockError) {
    if (FCountersStamp == LPageManager->SoleWriterStamp()) return;
    // Read before this hold: another process may have changed them.
    if (!TryUsingTimeOut([this] { return LPageManager->LockDBHeader(); }, DBHeaderLockRetries, DBHeaderLockDelay,
                         LPageManager->OnPause))
        throw EVOZException(LockError);
    auto holder = diskdetail::HeaderLockHolder(LPageManager);
    LoadCounters();
}

void TVOZDatabaseFreeSpaceManager::WriteHeld() {
    if (!FHeld) return;
    assert(LPageManager->LockDBHeaderCount() > 0 && !FHolding);
    TakeKeptMaps();
    // The order of single operations: every map page before the header
    // that counts its pages, the growth durable before that header.
    for (auto& [no, page] : FMapPages)
        if (page && page->IsDirty()) {
            LPageManager->InternalWritePage(page.get());
            page->SetIsDirty(false);
        }
    if (FGrown) {
        LPageManager->FlushGrowth();
        FGrown = false;
    }
    if (FFreedHeld) TruncateFile();
    FFreedHeld = false;
    SaveCounters();
    FHeld = false;
}

void TVOZDatabaseFreeSpaceManager::DropHeld() {
    FHeld = false;
    FGrown = false;
    FFreedHeld = false;
    ForgetMaps();
}

void TVOZDatabaseFreeSpaceManager::ForgetMapsFrom(int32_t PageNo) {
    FMapPages.erase(FMapPages.lower_bound(PageNo), FMapPages.end());
}

void TVOZDatabaseFreeSpaceManager::LoadCounters() {
    LPageManager->LoadDBHeader();
    LPageManager->CheckHeaderCounters();
    const TVOZDBHeader* h = LPageManager->DBHeader();
    FLastUsedPageNo = FHeaderLastUsedPageNo = h->LastUsedPageNo;
    FTotalPageCount = FHeaderTotalPageCount = h->TotalPageCount;
    // Read under the lock during a hold: no other process changes them
    // until it ends.
    if (KeepsMaps())
        FCountersStamp = LPageManager->SoleWriterStamp();
    else
        FCountersStamp.reset();
}

void TVOZDatabaseFreeSpaceManager::SaveCounters() {
    TVOZDBHeader* h = LPageManager->DBHeader();
    if (FLastUsedPageNo == FHeaderLastUsedPageNo && FTotalPageCount == FHeaderTotalPageCount &&
        h->LastUsedPageNo == FLastUsedPageNo && h->TotalPageCount == FTotalPageCount)
        return;
    h->LastUsedPageNo = FLastUsedPageNo;
    h->TotalPageCount = FTotalPageCount;
    LPageManager->SaveDBHeader(true);
    FHeaderLastUsedPageNo = FLastUsedPageNo;
    FHeaderTotalPageCount = FTotalPageCount;
}

template <class Work>
void TVOZDatabaseFreeSpaceManager::UnderHeaderLock(const TVOZNativeError& LockError, Work work) {
    if (!TryUsingTimeOut([this] { return LPageManager->LockDBHeader(); }, DBHeaderLockRetries, DBHeaderLockDelay,
                         LPageManager->OnPause))
        throw EVOZException(LockError);
    bool loaded = false;
    try {
        LoadCounters();
        loaded = true;
        work();
        SaveCounters();
    } catch (...) {
        // A write that failed may have left a kept page unlike the file's.
        ForgetMaps();
        // The counters as far as the work got are saved all the same: the
        // maps were written page by page and the header must cover them.
        if (loaded) try {
                SaveCounters();
            } catch (...) {
            }
        try {
            LPageManager->UnlockDBHeader();
        } catch (...) {
        }
        throw;
    }
    if (!KeepsMaps()) ForgetMaps();
    LPageManager->UnlockDBHeader();
}

template <class Work>
void TVOZDatabaseFreeSpaceManager::Operate(const TVOZNativeError& LockError, Work work) {
    if (!CanHold()) {
        UnderHeaderLock(LockError, work);
        return;
    }
    TakeCounters(LockError);
    TakeKeptMaps();
    FHolding = true;
    // Whatever the work got to is held: a change it made in memory is
    // written with the rest (a page marked and not handed out is one no
    // commit wrote).
    FHeld = true;
    try {
        work();
    } catch (...) {
        FHolding = false;
        FDeferWrites = false;
        throw;
    }
    FHolding = false;
    // The header in memory is this process's view of the file's: it counts
    // the held pages as well (PageNoInStorage).
    TVOZDBHeader* h = LPageManager->DBHeader();
    h->LastUsedPageNo = FLastUsedPageNo;
    h->TotalPageCount = FTotalPageCount;
}

int32_t TVOZDatabaseFreeSpaceManager::GetPage(int32_t) {
    if (FNextReserved < FReserved.size()) {
        ++FHandedOut;
        return FReserved[FNextReserved++];
    }
    FReserved.clear();
    FNextReserved = 0;
    const bool ahead = FMarksAhead && FHandedOut >= ReserveAfter;
    int32_t result = -1;
    Operate(err::E20231, [&] {
        bool found = false;
        try {
            // The page and those marked ahead go to the file in one write
            // of each map page, before the header counts them.
            FDeferWrites = ahead;
            found = FindAndReusePage(result);
            if (found && ahead) MarkRestOfExtent(result);
            WriteChangedMaps();
        } catch (...) {
            FDeferWrites = false;
            FReserved.clear();
            throw;
        }
        if (!found) result = AddNewPageAndExtentFile();
        FLastUsedPageNo = std::max(FLastUsedPageNo, result);
        for (int32_t no : FReserved) FLastUsedPageNo = std::max(FLastUsedPageNo, no);
    });
    ++FHandedOut;
    return result;
}

void TVOZDatabaseFreeSpaceManager::MarkRestOfExtent(int32_t PageNo) {
    // The page was the first free one of its PFS page, so the free pages
    // after it in its extent are the ones the next allocations would find,
    // in this order. Their extent's EAM entry ends as those allocations
    // would leave it: full once all are handed out, and after a release
    // worked out again from the PFS bits. (Marking further extents ahead
    // would leave an untouched extent's entry changed by its release.)
    const int64_t end = std::min<int64_t>((int64_t(PageNo) / FPageCountInExtent + 1) * FPageCountInExtent, FTotalPageCount);
    for (int64_t n = int64_t(PageNo) + 1; n < end; ++n) {
        const int32_t no = static_cast<int32_t>(n);
        if (IsPagePfsOrEam(no) || PfsBitSet(no)) continue;
        SetPageUsage(no, true);
        FReserved.push_back(no);
    }
}

void TVOZDatabaseFreeSpaceManager::ReleaseMarkedAhead() {
    FHandedOut = 0;
    if (FNextReserved >= FReserved.size()) {
        FReserved.clear();
        FNextReserved = 0;
        return;
    }
    const std::vector<int32_t> unused(FReserved.begin() + static_cast<std::ptrdiff_t>(FNextReserved), FReserved.end());
    FReserved.clear();
    FNextReserved = 0;
    try {
        Operate(err::E20232, [&] {
            try {
                FDeferWrites = true;
                for (int32_t no : unused) SetPageUsage(no, false);
                WriteChangedMaps();
            } catch (...) {
                FDeferWrites = false;
                throw;
            }
            FLastUsedPageNo = FindLastUsedPageNo();
        });
    } catch (...) {
        // Left marked: pages nobody uses, as after a process killed with
        // pages it had not committed.
    }
}

std::vector<int32_t> TVOZDatabaseFreeSpaceManager::MarkedAheadPages() const {
    return {FReserved.begin() + static_cast<std::ptrdiff_t>(FNextReserved), FReserved.end()};
}

void TVOZDatabaseFreeSpaceManager::DropMarkedAhead() {
    FReserved.clear();
    FNextReserved = 0;
    FHandedOut = 0;
}

void TVOZDatabaseFreeSpaceManager::GiveBack(const std::vector<int32_t>& Pages) {
    if (Pages.empty()) return;
    UnderHeaderLock(err::E20232, [&] {
        try {
            FDeferWrites = true;
            for (int32_t no : Pages)
                if (no >= 0 && no < FTotalPageCount && !IsPagePfsOrEam(no) && PfsBitSet(no)) SetPageUsage(no, false);
            WriteChangedMaps();
        } catch (...) {
            FDeferWrites = false;
            throw;
        }
        FLastUsedPageNo = FindLastUsedPageNo();
    });
}

int32_t TVOZDatabaseFreeSpaceManager::GiveBackUnwritten() {
    std::vector<int32_t> unwritten;
    UnderHeaderLock(err::E20232, [&] {
        std::vector<int32_t> used;
        const int32_t dataSize = LPageManager->PageDataSize();
        for (int32_t p = 0; p <= GetLastPfsPagePosition(); ++p) {
            const int32_t pfsNo = PfsPageNoForPfsPagePosition(p);
            if (pfsNo >= FTotalPageCount) break;
            const TVOZPage& pfs = MapPage(pfsNo);
            CheckPageType(pfs.HeaderPageType(), ptPFS, err::E30432);
            for (int32_t i = 0; i < dataSize; ++i) {
                const uint8_t byte = pfs.PageData()[i];
                if (byte == 0) continue;
                for (int32_t k = 0; k < fsmpage::PfsPagesPerByte; ++k) {
                    if (!((byte >> k) & 1)) continue;
                    const int64_t n = int64_t(pfsNo) + int64_t(i) * fsmpage::PfsPagesPerByte + k;
                    if (n >= FTotalPageCount) continue;
                    const int32_t no = static_cast<int32_t>(n);
                    if (!IsPagePfsOrEam(no)) used.push_back(no);
                }
            }
        }
        // Every used page of the file is asked about: one read per run of
        // pages, not one per page.
        const std::vector<bool> written = LPageManager->StoredPagesWritten(used);
        for (size_t k = 0; k < used.size(); ++k)
            if (!written[k]) unwritten.push_back(used[k]);
        if (unwritten.empty()) return;
        try {
            FDeferWrites = true;
            for (int32_t no : unwritten) SetPageUsage(no, false);
            WriteChangedMaps();
        } catch (...) {
            FDeferWrites = false;
            throw;
        }
        FLastUsedPageNo = FindLastUsedPageNo();
    });
    return static_cast<int32_t>(unwritten.size());
}

void TVOZDatabaseFreeSpaceManager::FreePage(int32_t PageNo) {
    CheckPageNoForSystemPages(PageNo);
    Operate(err::E20232, [&] {
        SetPageUsage(PageNo, false);
        FLastUsedPageNo = FindLastUsedPageNo();
        // Held, the file is cut when the header is written (WriteHeld).
        if (FHolding)
            FFreedHeld = true;
        else
            TruncateFile();
    });
}

bool TVOZDatabaseFreeSpaceManager::GetPageUsageFromPFS(int32_t PageNo) {
    if (PageNo < 0) return false;
    const int32_t pfsNo = PfsPageNoForPageNo(PageNo);
    if (pfsNo > FLastUsedPageNo || pfsNo >= FTotalPageCount || PageNo >= FTotalPageCount) return false;
    // Asked outside the header lock: a map kept is the file's only while no
    // other process can change it.
    std::unique_ptr<TVOZPage> read;
    const TVOZPage* page = nullptr;
    if (KeepsMaps()) {
        page = &MapPage(pfsNo);
    } else {
        read = ReadPage(pfsNo);
        page = read.get();
    }
    CheckPageType(page->HeaderPageType(), ptPFS, err::E30430);
    const int32_t bit = PageNo % FPFSPage_PagesAddressed;
    return (page->PageData()[bit / fsmpage::PfsPagesPerByte] >> (bit % fsmpage::PfsPagesPerByte)) & 1;
}

bool TVOZDatabaseFreeSpaceManager::PfsBitSet(int32_t PageNo) {
    const TVOZPage& pfs = MapPage(PfsPageNoForPageNo(PageNo));
    CheckPageType(pfs.HeaderPageType(), ptPFS, err::E30424);
    const int32_t bit = PageNo % FPFSPage_PagesAddressed;
    return (pfs.PageData()[bit / fsmpage::PfsPagesPerByte] >> (bit % fsmpage::PfsPagesPerByte)) & 1;
}

bool TVOZDatabaseFreeSpaceManager::FindAndReusePage(int32_t& PageNo) {
    if (FLastUsedPageNo == -1 || FTotalPageCount == 0) return false;
    const int32_t last = GetLastEamPagePosition();
    if (SearchEamPage(last, PageNo)) return true;
    for (int32_t e = 0; e < last; ++e)
        if (SearchEamPage(e, PageNo)) return true;
    return false;
}

bool TVOZDatabaseFreeSpaceManager::SearchEamPage(int32_t EamPosition, int32_t& PageNo) {
    const int32_t dataSize = LPageManager->PageDataSize();
    int64_t extent = -1;
    {
        const TVOZPage& eam = MapPage(EamPageNoForEamPagePosition(EamPosition));
        CheckPageType(eam.HeaderPageType(), ptEAM, err::E30423);
        const uint8_t* data = eam.PageData();
        for (int32_t i = 0; i < dataSize && extent < 0; ++i) {
            if (data[i] == fsmpage::FullByte) continue;
            for (int32_t j = 0; j < fsmpage::EamExtentsPerByte; ++j) {
                if (((data[i] >> (fsmpage::EamBitsPerExtent * j)) & fsmpage::EamExtentFullBit) == 0) {
                    extent = int64_t(EamPosition) * FEAMPage_ExtentsAddressed + int64_t(i) * fsmpage::EamExtentsPerByte + j;
                    break;
                }
            }
        }
    }
    // An extent past the end of the file is still searched: its PFS page is
    // searched from its start, and so finds a free page that an EAM entry
    // left marked full (a release cut short between the two maps).
    if (extent < 0 || extent > INT32_MAX) return false;
    int32_t first = 0, last = 0;
    PfsPositionsForExtentPosition(static_cast<int32_t>(extent), first, last);
    if (int64_t(first) * FPFSPage_PagesAddressed >= FTotalPageCount) return false;
    while (last > first && int64_t(last) * FPFSPage_PagesAddressed >= FTotalPageCount) --last;
    for (int32_t p = first; p <= last; ++p) {
        const TVOZPage& pfs = MapPage(PfsPageNoForPfsPagePosition(p));
        CheckPageType(pfs.HeaderPageType(), ptPFS, err::E30423);
        const uint8_t* data = pfs.PageData();
        for (int32_t i = 0; i < dataSize; ++i) {
            if (data[i] == fsmpage::FullByte) continue;
            for (int32_t k = 0; k < fsmpage::PfsPagesPerByte; ++k) {
                if ((data[i] >> k) & 1) continue;
                const int64_t found = int64_t(p) * FPFSPage_PagesAddressed + int64_t(i) * fsmpage::PfsPagesPerByte + k;
                if (found >= FTotalPageCount) return false;
                // A map page whose bit an interrupted growth left clear is
                // still no page to hand out.
                if (IsPagePfsOrEam(static_cast<int32_t>(found))) continue;
                SetPageUsage(static_cast<int32_t>(found), true);
                PageNo = static_cast<int32_t>(found);
                return true;
            }
        }
    }
    return false;
}

int32_t TVOZDatabaseFreeSpaceManager::AddNewPageAndExtentFile() {
    // Empty: no page in use but the maps. Their pages are then all written
    // afresh, so that an allocation cut short in an empty database leaves no
    // half-made map behind.
    const bool wasEmpty = FLastUsedPageNo == -1;
    const int32_t oldPfs = wasEmpty ? -1 : GetLastPfsPagePosition();
    const int32_t oldEam = wasEmpty ? -1 : GetLastEamPagePosition();

    int64_t candidate = int64_t(FLastUsedPageNo) + 1;
    while (IsPagePfsOrEam(ToPageNumber(candidate, "New page"))) ++candidate;
    int64_t increment = AddPagesStep();
    if (candidate >= FTotalPageCount + increment) increment = candidate - FTotalPageCount + 1;
    while (IsPagePfsOrEam(ToPageNumber(FTotalPageCount + increment - 1, "New page"))) ++increment;
    ToPageNumber(FTotalPageCount + increment, "Page count");

    const int32_t oldTotal = FTotalPageCount;
    LPageManager->ExtendFile(static_cast<int32_t>(increment));
    FTotalPageCount = LPageManager->DBHeader()->TotalPageCount;

    const int32_t newPfs = GetLastPfsPagePosition();
    const int32_t newEam = GetLastEamPagePosition();
    try {
        for (int32_t p = oldPfs + 1; p <= newPfs; ++p) {
            TVOZPage& page = NewMapPage(PfsPageNoForPfsPagePosition(p));
            page.SetHeaderPageType(ptPFS);
            page.PageData()[0] = fsmpage::NewMapFirstByte;
            WriteMapPage(page);
        }
        for (int32_t e = oldEam + 1; e <= newEam; ++e) {
            TVOZPage& page = NewMapPage(EamPageNoForEamPagePosition(e));
            page.SetHeaderPageType(ptEAM);
            page.PageData()[0] = fsmpage::NewMapFirstByte;
            WriteMapPage(page);
        }
        // The header saved after this allocation counts the new pages. The
        // file's new length and its new map pages are made durable first:
        // a power cut must not leave a header that counts pages the file
        // does not hold, nor map pages it never got. (A longer file with
        // the old header is sound; the next growth takes its room.) Held,
        // that is done once for every growth before the header is written.
        if (FHolding)
            FGrown = true;
        else
            LPageManager->FlushGrowth();
    } catch (...) {
        // The header must not count pages whose maps were never written;
        // the longer file is harmless, the next growth reuses its room.
        FTotalPageCount = oldTotal;
        LPageManager->DBHeader()->TotalPageCount = oldTotal;
        throw;
    }
    FLastUsedPageNo = static_cast<int32_t>(candidate);
    for (int32_t e = oldEam + 1; e <= newEam; ++e) MarkUsedAfterTheHeader(EamPageNoForEamPagePosition(e));
    for (int32_t p = oldPfs + 1; p <= newPfs; ++p) UpdateEamEntry(PfsPageNoForPfsPagePosition(p));
    MarkUsedAfterTheHeader(FLastUsedPageNo);
    return FLastUsedPageNo;
}

void TVOZDatabaseFreeSpaceManager::MarkUsedAfterTheHeader(int32_t PageNo) {
    // An allocation marks its page in the map before the header counts it
    // (the header is saved once the maps are written). A process killed in
    // between leaves the bit of a page above the header's last used page
    // set, a page nobody was given: past the end of the file when it was a
    // growth, or the file's last page when the free-page search took it.
    // Every page the search passes is then in use, so the next growth
    // comes to that page: it is new all the same. So is the bit of a new
    // EAM page that a growth cut short had marked already.
    if (PfsBitSet(PageNo))
        UpdateEamEntry(PageNo);
    else
        SetPageUsage(PageNo, true);
}

void TVOZDatabaseFreeSpaceManager::SetPageUsage(int32_t PageNo, bool UsedFlag) {
    if (PageNo < 0 || PageNo >= FTotalPageCount) throw EVOZException::Fmt(err::E30430, PageNo, FTotalPageCount);
    TVOZPage& pfs = MapPage(PfsPageNoForPageNo(PageNo));
    CheckPageType(pfs.HeaderPageType(), ptPFS, err::E30424);
    const int32_t bit = PageNo % FPFSPage_PagesAddressed;
    uint8_t& byte = pfs.PageData()[bit / fsmpage::PfsPagesPerByte];
    const uint8_t mask = static_cast<uint8_t>(1u << (bit % fsmpage::PfsPagesPerByte));
    if (UsedFlag) {
        if (byte & mask) throw EVOZException::Fmt(err::E30425, PageNo);
        byte = static_cast<uint8_t>(byte | mask);
    } else {
        if (!(byte & mask)) throw EVOZException::Fmt(err::E30427, PageNo);
        byte = static_cast<uint8_t>(byte & ~mask);
    }
    pfs.SetIsDirty(true);
    WriteMapPage(pfs);
    UpdateEamEntry(PageNo);
}

void TVOZDatabaseFreeSpaceManager::UpdateEamEntry(int32_t PageNo) {
    if (PageNo < 0 || PageNo >= FTotalPageCount) throw EVOZException::Fmt(err::E30431, PageNo, FTotalPageCount);
    const int32_t eamNo = EamPageNoForPageNo(PageNo);
    if (eamNo >= FTotalPageCount) throw EVOZException::Fmt(err::E30431, eamNo, FTotalPageCount);
    TVOZPage& eam = MapPage(eamNo);
    CheckPageType(eam.HeaderPageType(), ptEAM, err::E30428);

    const int32_t extent = PageNo / FPageCountInExtent;
    const int64_t first = int64_t(extent) * FPageCountInExtent;
    const int64_t end = first + FPageCountInExtent;
    int32_t used = 0, free = 0;
    const TVOZPage* pfs = nullptr;
    for (int64_t n = first; n < end && (used == 0 || free == 0); ++n) {
        // Pages past the end of the file count as free: an extent that the
        // file only partly holds is never recorded as full.
        if (n >= FTotalPageCount) {
            ++free;
            continue;
        }
        const int32_t pfsNo = PfsPageNoForPageNo(static_cast<int32_t>(n));
        if (!pfs || pfs->PageNo() != pfsNo) {
            pfs = &MapPage(pfsNo);
            CheckPageType(pfs->HeaderPageType(), ptPFS, err::E30424);
        }
        const int32_t bit = static_cast<int32_t>(n % FPFSPage_PagesAddressed);
        if ((pfs->PageData()[bit / fsmpage::PfsPagesPerByte] >> (bit % fsmpage::PfsPagesPerByte)) & 1)
            ++used;
        else
            ++free;
    }
    const uint8_t value = used + free == 0 ? fsmpage::EamExtentEmpty
                          : free == 0     ? fsmpage::EamExtentFull
                                          : fsmpage::EamExtentPartlyUsed;
    const int32_t index = extent % FEAMPage_ExtentsAddressed;
    uint8_t& byte = eam.PageData()[index / fsmpage::EamExtentsPerByte];
    const int shift = fsmpage::EamBitsPerExtent * (index % fsmpage::EamExtentsPerByte);
    const uint8_t updated =
        static_cast<uint8_t>((byte & ~(unsigned(fsmpage::EamEntryMask) << shift)) | (unsigned(value) << shift));
    if (updated != byte) {
        byte = updated;
        eam.SetIsDirty(true);
    }
    WriteMapPage(eam);
}

int32_t TVOZDatabaseFreeSpaceManager::FindLastUsedPageNo() {
    if (FTotalPageCount == 0) return -1;
    const int32_t dataSize = LPageManager->PageDataSize();
    for (int32_t p = GetLastPfsPagePosition(); p >= 0; --p) {
        const TVOZPage& pfs = MapPage(PfsPageNoForPfsPagePosition(p));
        CheckPageType(pfs.HeaderPageType(), ptPFS, err::E30432);
        const uint8_t* data = pfs.PageData();
        for (int32_t i = dataSize - 1; i >= 0; --i) {
            if (data[i] == 0) continue;
            for (int32_t k = fsmpage::PfsPagesPerByte - 1; k >= 0; --k) {
                if (!((data[i] >> k) & 1)) continue;
                const int64_t n = int64_t(p) * FPFSPage_PagesAddressed + int64_t(i) * fsmpage::PfsPagesPerByte + k;
                // A bit beyond the end of the file stands for no page.
                if (n >= FTotalPageCount) continue;
                if (!IsPagePfsOrEam(static_cast<int32_t>(n))) return static_cast<int32_t>(n);
            }
        }
    }
    return -1;
}

void TVOZDatabaseFreeSpaceManager::TruncateFile() {
    const int32_t step = DelPagesStep();
    const int32_t tail = FTotalPageCount - FLastUsedPageNo - 1;
    if (tail < step) return;
    int32_t newTotal = FTotalPageCount - tail / step * step;
    // The file never ends with a map page: cutting a PFS page's EAM page off
    // while the PFS page stays would leave a map that the counts say exists.
    while (newTotal - 1 > FLastUsedPageNo && IsPagePfsOrEam(newTotal - 1)) --newTotal;
    if (newTotal >= FTotalPageCount) return;
    // The truncation saves the header: it must carry the last used page
    // too, or a crash before the counters are saved leaves a last used page
    // beyond the page count.
    LPageManager->DBHeader()->LastUsedPageNo = FLastUsedPageNo;
    LPageManager->TruncateFile(FTotalPageCount - newTotal);
    FTotalPageCount = LPageManager->DBHeader()->TotalPageCount;
    ForgetMapsFrom(FTotalPageCount);
}

}  // namespace voz
