// Record fetches of the disk record manager in physical order: record pages
// in page-number order as the record page index lists them, slots in order
// within a page. The record is copied from its page at every fetch. The
// page last read is remembered (not held) for the next fetch: a walk reads
// the records of a page one after another, and so finds the page in the
// cache once per page instead of once per record.
#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstring>
#include <vector>

#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZErrors.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/VOZBaseEngine.h"
#include "engine/storage/VOZPage.h"
#include "engine/storage/core/VOZReadAhead.h"
#include "engine/storage/core/VOZRecordBuffer.h"
#include "engine/storage/disk/VOZDiskRecordManager.h"
#include "engine/storage/disk/VOZSmallRecordPage.h"

namespace voz {

namespace {

std::atomic<int64_t>& RecordReads() {
    static std::atomic<int64_t> reads{0};
    return reads;
}

}  // namespace

int64_t DiskRecordReads() { return RecordReads().load(std::memory_order_relaxed); }

bool TVOZDiskRecordManager::PageNoInFile(int32_t PageNo) { return LPageManager->PageNoInStorage(PageNo); }

TVOZPageHandle TVOZDiskRecordManager::GetOwnRecordPage(int32_t SessionID, int32_t PageNo) {
    // A record id from an old bookmark may name a page the file no longer
    // has: that is no record page of ours, not a read error.
    if (!PageNoInFile(PageNo)) return {};
    TVOZPageHandle page = LPageManager->GetPage(SessionID, PageNo, ptAnyPage, true);
    if (!IsRecordPageValid(page.Page())) return {};
    return page;
}

TVOZPage* TVOZDiskRecordManager::RecordPageForRead(int32_t SessionID, int32_t PageNo, TVOZPageHandle& Lent) {
    // A walk reads the records of one page after another: the page of the
    // last read, first and inline.
    if (TVOZPage* page = PageNoInFile(PageNo) ? LPageManager->Recall(FLastPage, SessionID, PageNo) : nullptr)
        return IsRecordPageValid(page) ? page : nullptr;
    return RecordPageReadBefore(SessionID, PageNo, Lent);
}

TVOZPage* TVOZDiskRecordManager::RecordPageReadBefore(int32_t SessionID, int32_t PageNo, TVOZPageHandle& Lent) {
    const TVOZRememberedPage* memo = FReadPageMemos.Find(PageNo);
    // The page count is asked (a lock of the file's header in multi-user
    // mode) only for a memo of this very page.
    if (memo && memo->Page && memo->PageNo == PageNo && PageNoInFile(PageNo)) {
        if (TVOZPage* page = LPageManager->Recall(*memo, SessionID, PageNo)) {
            FLastPage = *memo;
            return IsRecordPageValid(page) ? page : nullptr;
        }
    }
    Lent = GetOwnRecordPage(SessionID, PageNo);
    if (Lent) {
        FLastPage = LPageManager->Remember(SessionID, Lent.Page());
        FReadPageMemos.Put(PageNo, FLastPage);
    }
    return Lent.Page();
}

// The listed page after (Forward) or before PageNo, stepped to from the
// place the one descent for PageNo found. A page emptied by a delete of
// this session is no longer listed, yet a cursor may still stand on it: its
// neighbours are then found by a walk over the list.
static bool NeighbourPage(TVOZBTreeRecordPageIndex& Index, int32_t SessionID, int32_t PageNo, bool Forward,
                          int32_t& Result) {
    TVOZKeyPath path;
    if (Index.GetPosition(SessionID, PageNo, path)) {
        if (!(Forward ? Index.GetNextPosition(SessionID, path) : Index.GetPriorPosition(SessionID, path)))
            return false;
        Result = Index.GetPageNo(SessionID, path);
        return true;
    }
    bool found = false;
    int32_t p = 0;
    for (bool more = Index.GetFirstRecordPage(SessionID, p); more; more = Index.GetNextRecordPage(SessionID, p, p)) {
        if (Forward && p > PageNo) {
            Result = p;
            return true;
        }
        if (!Forward) {
            if (p >= PageNo) break;
            Result = p;
            found = true;
        }
    }
    return found;
}

bool TVOZDiskRecordManager::CopyOut(const TVOZSmallRecordPage& Page, const TVOZPageItemID& RecordID,
                                    TVOZNavigationInfo& Info) {
    // Converted from the slot where it stands: the page is held through
    // the copy.
    const uint8_t* bytes = Page.RecordBytes(RecordID);
    if (!bytes) return false;
    RecordReads().fetch_add(1, std::memory_order_relaxed);
    if (Info.RecordBuffer) DiskRecordBufferToMemRecordBuffer(*LFieldDefs, bytes, Info.RecordBuffer);
    Info.RecordID = RecordID;
    Info.GetRecordResult = grrOK;
    Info.FirstPosition = false;
    Info.LastPosition = false;
    return true;
}

void TVOZDiskRecordManager::GetRecordBuffer(int32_t SessionID, TVOZNavigationInfo& Info) {
    CheckInitialised();
    if (FRecordCount == 0) {
        Info.GetRecordResult = grrEOF;
        return;
    }
    if (Info.FirstPosition)
        FetchFirst(SessionID, Info);
    else if (Info.LastPosition)
        FetchLast(SessionID, Info);
    else if (Info.GetRecordMode == grmNext)
        FetchNext(SessionID, Info);
    else if (Info.GetRecordMode == grmPrior)
        FetchPrior(SessionID, Info);
    else
        FetchCurrent(SessionID, Info);
}

void TVOZDiskRecordManager::FetchFirst(int32_t SessionID, TVOZNavigationInfo& Info) {
    if (Info.GetRecordMode != grmNext) {
        Info.GetRecordResult = Info.GetRecordMode == grmPrior ? grrBOF : grrError;
        return;
    }
    int32_t pageNo = 0;
    TVOZPageHandle page;
    if (!FRecordPageIndex->GetFirstRecordPage(SessionID, pageNo) || !(page = GetOwnRecordPage(SessionID, pageNo))) {
        Info.GetRecordResult = grrError;
        return;
    }
    FLastPage = LPageManager->Remember(SessionID, page.Page());
    TVOZSmallRecordPage view = View(page.Page());
    TVOZPageItemID id;
    view.GetFirstRecordID(id);
    if (!CopyOut(view, id, Info)) throw EVOZException::Fmt(err::E20143, pageNo, view.GetRecordCount());
}

void TVOZDiskRecordManager::FetchLast(int32_t SessionID, TVOZNavigationInfo& Info) {
    if (Info.GetRecordMode != grmPrior) {
        Info.GetRecordResult = Info.GetRecordMode == grmNext ? grrEOF : grrError;
        return;
    }
    int32_t pageNo = 0;
    TVOZPageHandle page;
    if (!FRecordPageIndex->GetLastRecordPage(SessionID, pageNo) || !(page = GetOwnRecordPage(SessionID, pageNo))) {
        Info.GetRecordResult = grrError;
        return;
    }
    FLastPage = LPageManager->Remember(SessionID, page.Page());
    TVOZSmallRecordPage view = View(page.Page());
    TVOZPageItemID id;
    view.GetLastRecordID(id);
    if (!CopyOut(view, id, Info)) throw EVOZException(err::E20144);
}

void TVOZDiskRecordManager::FetchNext(int32_t SessionID, TVOZNavigationInfo& Info) {
    int32_t pageNo = Info.RecordID.PageNo;
    {
        TVOZPageHandle lent;
        TVOZPage* page = RecordPageForRead(SessionID, pageNo, lent);
        if (!page) {
            Info.GetRecordResult = grrEOF;
            return;
        }
        TVOZSmallRecordPage view = View(page);
        TVOZPageItemID id = Info.RecordID;
        if (view.GetNextRecordID(id)) {
            if (!CopyOut(view, id, Info)) throw EVOZException(err::E20145);
            return;
        }
    }
    if (!NeighbourPage(*FRecordPageIndex, SessionID, pageNo, true, pageNo)) {
        Info.GetRecordResult = grrEOF;
        return;
    }
    TVOZPageHandle page = LPageManager->GetPage(SessionID, pageNo, ptTableRecord, true);
    FLastPage = LPageManager->Remember(SessionID, page.Page());
    TVOZSmallRecordPage view = View(page.Page());
    TVOZPageItemID id;
    view.GetFirstRecordID(id);
    if (!CopyOut(view, id, Info)) throw EVOZException(err::E20146);
}

void TVOZDiskRecordManager::FetchPrior(int32_t SessionID, TVOZNavigationInfo& Info) {
    int32_t pageNo = Info.RecordID.PageNo;
    {
        TVOZPageHandle lent;
        TVOZPage* page = RecordPageForRead(SessionID, pageNo, lent);
        if (!page) {
            // The record's page is gone: the cursor lands on the last record.
            Info.GetRecordResult = grrError;
            Info.GetRecordMode = grmPrior;
            FetchLast(SessionID, Info);
            return;
        }
        TVOZSmallRecordPage view = View(page);
        TVOZPageItemID id = Info.RecordID;
        if (view.GetPriorRecordID(id)) {
            if (!CopyOut(view, id, Info)) throw EVOZException(err::E20147);
            return;
        }
    }
    if (!NeighbourPage(*FRecordPageIndex, SessionID, pageNo, false, pageNo)) {
        Info.GetRecordResult = grrBOF;
        return;
    }
    TVOZPageHandle page = LPageManager->GetPage(SessionID, pageNo, ptTableRecord, true);
    FLastPage = LPageManager->Remember(SessionID, page.Page());
    TVOZSmallRecordPage view = View(page.Page());
    TVOZPageItemID id;
    view.GetLastRecordID(id);
    if (!CopyOut(view, id, Info)) throw EVOZException(err::E20148);
}

bool TVOZDiskRecordManager::FillReadAhead(int32_t SessionID, const TVOZPageItemID& After, TVOZReadAhead& ReadAhead) {
    ReadAhead.Clear();
    // Only the page the read of After has just remembered: a fill reads no
    // page of its own.
    TVOZPage* page = FRecordBufferSize > 0 ? LPageManager->Recall(FLastPage, SessionID, After.PageNo) : nullptr;
    if (!page || !IsRecordPageValid(page)) return false;
    const TVOZSmallRecordPage view = View(page);
    ReadAhead.Start(FRecordBufferSize, After);
    // Where both forms are the same bytes, the slots are copied as they
    // stand.
    if (FDiskRecordBufferSize == FRecordBufferSize && SameFormRecordSize(*LFieldDefs) == FRecordBufferSize) {
        const int32_t room = std::max(FMaxRecordsOnPage - After.PageItemNo - 1, 0);
        FReadAheadSlots.resize(static_cast<size_t>(room));
        const int32_t n = view.CopyRecordsAfter(After.PageItemNo, room, FReadAheadSlots.data(),
                                                ReadAhead.Reserve(static_cast<size_t>(room)));
        for (int32_t i = 0; i < n; ++i) ReadAhead.Append({After.PageNo, FReadAheadSlots[static_cast<size_t>(i)]});
        RecordReads().fetch_add(n, std::memory_order_relaxed);
        ReadAhead.Seal(this, ChangeStamp(), FLastPage);
        return ReadAhead.HasNext();
    }
    // Otherwise each record through the disk buffer and its conversion.
    for (TVOZPageItemID id = After; view.GetNextRecordID(id);) {
        const uint8_t* bytes = view.RecordBytes(id);
        if (!bytes) break;
        DiskRecordBufferToMemRecordBuffer(*LFieldDefs, bytes, ReadAhead.Add(id));
    }
    RecordReads().fetch_add(static_cast<int64_t>(ReadAhead.Count()), std::memory_order_relaxed);
    ReadAhead.Seal(this, ChangeStamp(), FLastPage);
    return ReadAhead.HasNext();
}

bool TVOZDiskRecordManager::ReadAheadPageCurrent(int32_t SessionID, const TVOZReadAhead& ReadAhead) const {
    TVOZPage* page = LPageManager->Recall(ReadAhead.Page(), SessionID, ReadAhead.PageNo());
    if (!page) return false;
#ifndef NDEBUG
    // With the stamp and the page unmoved, the next record kept is the one
    // a step would read now, byte for byte.
    const TVOZSmallRecordPage view = View(page);
    TVOZPageItemID id = ReadAhead.Before();
    const bool stepped = view.GetNextRecordID(id);
    std::vector<uint8_t> disk(static_cast<size_t>(FDiskRecordBufferSize)), record(static_cast<size_t>(FRecordBufferSize));
    const bool copied = stepped && view.GetRecordBuffer(id, disk.data());
    if (copied) DiskRecordBufferToMemRecordBuffer(*LFieldDefs, disk.data(), record.data());
    assert(stepped && id == ReadAhead.NextID() && copied && ReadAhead.RecordSize() == FRecordBufferSize &&
           std::memcmp(record.data(), ReadAhead.NextRecord(), record.size()) == 0 &&
           "a kept record that a read would not give");
#endif
    return true;
}

void TVOZDiskRecordManager::FetchCurrent(int32_t SessionID, TVOZNavigationInfo& Info) {
    TVOZPageHandle lent;
    TVOZPage* page = RecordPageForRead(SessionID, Info.RecordID.PageNo, lent);
    if (!page || !CopyOut(View(page), Info.RecordID, Info)) Info.GetRecordResult = grrError;
}

}  // namespace voz
