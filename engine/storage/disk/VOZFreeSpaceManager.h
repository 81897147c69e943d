// The free-space maps of a database file.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "engine/foundation/VOZErrors.h"
#include "engine/storage/VOZPage.h"

namespace voz {

class TVOZDiskPageManager;

// Which pages of the database file are in use: PFS pages hold one bit per
// page, EAM pages two bits per extent. The maps are written straight to the
// file, outside the page cache and outside transactions, under the
// database header's byte lock (a copy is kept in memory, see MapPage), and
// the page counters are re-read from the file's header at the start of
// every allocation and release; while no other process can change the
// file the changes are held in memory until the next header lock instead
// (HoldsChanges). An allocation marks its page in the map before the
// header counts it.
class TVOZDatabaseFreeSpaceManager {
public:
    explicit TVOZDatabaseFreeSpaceManager(TVOZDiskPageManager* aPageManager);

    // A page now flagged as used: a free one, or a new one at the end of the
    // file (DesiredStartPageNo is not used).
    int32_t GetPage(int32_t DesiredStartPageNo);

    // Marking ahead: once a run of allocations since the last release is
    // long (a bulk insert adds thousands of pages), an allocation that finds
    // a free page marks the free pages after it in its extent used as well,
    // in one write of each map page and of the header, and the next
    // allocations hand them out with no lock and no file access. The maps
    // say they are used, so no other process takes them; nothing links to
    // them. Off unless the page manager's owner asks for it.
    static constexpr int32_t ReserveAfter = 8;
    void SetMarksAhead(bool Value) { FMarksAhead = Value; }
    int32_t MarkedAheadCount() const { return static_cast<int32_t>(FReserved.size() - FNextReserved); }
    // The pages marked ahead and not handed out are flagged free again
    // (the file is not cut): after a commit, a roll-back and before the
    // file is closed. A failure leaves them marked (used by nobody) and is
    // not raised: the work it follows is done.
    void ReleaseMarkedAhead();
    // The pages marked ahead and not handed out yet, in the order they
    // would be.
    std::vector<int32_t> MarkedAheadPages() const;
    // Forgets the pages marked ahead without flagging them free: the
    // journal of a commit that could not be undone lists them, and its
    // roll-back gives them back.
    void DropMarkedAhead();
    // Flags free each of Pages that the PFS marks used (a page outside the
    // file, a map page or a free one is passed over) and moves the header's
    // last used page down after them: the pages a dead writer's session was
    // given, once its commit is rolled back. The file is not cut.
    void GiveBack(const std::vector<int32_t>& Pages);
    // Gives back every page the maps mark used that no commit wrote: its
    // stored header is not a page's, or says the page was deleted, or the
    // file does not hold it (TVOZDiskPageManager::StoredPageWritten). Only
    // while no process that may hold such a page is alive; returns how many.
    int32_t GiveBackUnwritten();
    // Flags the page as free and shrinks the file when enough of its end is free.
    void FreePage(int32_t PageNo);
    // 30434 for a map page.
    void CheckPageNoForSystemPages(int32_t PageNo) const;
    bool IsPagePfsOrEam(int32_t PageNo) const;
    bool GetPageUsageFromPFS(int32_t PageNo);

    int32_t AddPagesStep() const;
    int32_t DelPagesStep() const;

    int32_t PfsPageNoForPageNo(int32_t PageNo) const;
    int32_t PfsPageNoForPfsPagePosition(int32_t Position) const;
    int32_t GetLastPfsPagePosition() const;
    int32_t EamPageNoForPageNo(int32_t PageNo) const;
    int32_t EamPageNoForEamPagePosition(int32_t Position) const;
    int32_t EamPageNoToEamPagePosition(int32_t EamPageNo) const;
    int32_t GetLastEamPagePosition() const;
    int32_t GetLastEamPageNo() const;
    int32_t CorrectEamPageNo(int32_t PageNo) const;
    int32_t UncorrectEamPageNo(int32_t PageNo) const;
    // The PFS positions of the first and last page of the extent.
    void PfsPositionsForExtentPosition(int32_t ExtentPosition, int32_t& FirstPfsPosition,
                                       int32_t& LastPfsPosition) const;

    // Drops the map pages kept in memory (the file's were written by
    // someone else: a roll-back, a cut of its free tail). Nothing may be
    // held then (see HoldsChanges).
    void ForgetMaps();

    // Held changes. While no other process can change the file (KeepsMaps)
    // and this one is not under the header lock, committing or rolling
    // back, an allocation or release changes the maps and the counters in
    // memory only: no header lock, no write, no sync. They reach the file
    // at the next take of the header lock (TVOZDiskPageManager::
    // LockDBHeader: every commit, every header read and every other map
    // change takes it first) or at the end of the hold, in the order single
    // operations keep: the changed map pages, lowest first; a sync when the
    // file grew meanwhile (no header may count pages whose length and maps
    // are not durable); the free tail cut; the header's counters. What is
    // held is never part of a committed state (a commit's own releases are
    // written under its lock), so a process killed before it leaves the
    // maps and counters of its last commit and at most a longer file.
    bool HoldsChanges() const { return FHeld; }
    // Under the header lock, just taken.
    void WriteHeld();
    // Forgets what is held, unwritten: at the end of a hold whose write
    // failed. The maps then mark used pages that no commit wrote, as after
    // a process killed, and the next open or last close gives them back.
    void DropHeld();

    int32_t PageCountInExtent() const { return FPageCountInExtent; }
    int32_t PFSPage_PagesAddressed() const { return FPFSPage_PagesAddressed; }
    int32_t EAMPage_ExtentsAddressed() const { return FEAMPage_ExtentsAddressed; }
    int32_t EAMPage_PagesAddressed() const { return FEAMPage_PagesAddressed; }
    int32_t LastUsedPageNo() const { return FLastUsedPageNo; }
    int32_t TotalPageCount() const { return FTotalPageCount; }
    bool SuppressDBHeaderErrors() const { return FSuppressDBHeaderErrors; }
    void SetSuppressDBHeaderErrors(bool Value) { FSuppressDBHeaderErrors = Value; }

private:
    // Map pages in memory: never in the page cache, never encrypted.
    std::unique_ptr<TVOZPage> NewPage(int32_t PageNo);
    std::unique_ptr<TVOZPage> ReadPage(int32_t PageNo);
    // The map pages as the file holds them, kept here: every allocation
    // read the same two or three pages several times. Under the header
    // lock no other process changes them, so they are kept for one
    // operation; between operations only while no other process can
    // change it (an exclusive open, or one holding the single-user
    // connection for writing), and only under the hold they were kept in
    // (TakeKeptMaps, at every take). A page changed here is
    // written at once (WriteMapPage), so the file's bytes and their order
    // are what they were; a failed operation and a roll-back of the
    // journal forget them all, a cut of the file those past its end.
    bool KeepsMaps() const;
    void TakeKeptMaps();
    TVOZPage& MapPage(int32_t PageNo);
    TVOZPage& NewMapPage(int32_t PageNo);
    void WriteMapPage(TVOZPage& Page);
    // While FDeferWrites is set a changed map page stays changed here;
    // WriteChangedMaps writes them all, lowest number first, before the
    // header is saved.
    void WriteChangedMaps();
    // Marks the free pages after PageNo in its extent and keeps them in
    // FReserved.
    void MarkRestOfExtent(int32_t PageNo);
    void ForgetMapsFrom(int32_t PageNo);

    // Header lock with retries, counters re-read; the counters are saved and
    // the lock released on the way out, also after a failure.
    template <class Work>
    void UnderHeaderLock(const TVOZNativeError& LockError, Work work);
    // The work held in memory when it may be (CanHold), else under the
    // header lock.
    template <class Work>
    void Operate(const TVOZNativeError& LockError, Work work);
    // No other process can change the file, and no header lock, commit or
    // roll-back of this open is under way.
    bool CanHold() const;
    // The counters read under the header lock unless they were during this
    // hold of the file (FCountersStamp): held work starts from the file's.
    void TakeCounters(const TVOZNativeError& LockError);
    void LoadCounters();
    void SaveCounters();

    bool FindAndReusePage(int32_t& PageNo);
    bool SearchEamPage(int32_t EamPosition, int32_t& PageNo);
    int32_t AddNewPageAndExtentFile();
    void SetPageUsage(int32_t PageNo, bool UsedFlag);
    // Marks a page above the header's last used page (a new one, or a new
    // EAM page) used, taking a bit already set as the leftover of an
    // allocation cut short before the header counted it.
    void MarkUsedAfterTheHeader(int32_t PageNo);
    // The page's bit as the PFS page holds it, whatever the counters say.
    bool PfsBitSet(int32_t PageNo);
    void UpdateEamEntry(int32_t PageNo);
    int32_t FindLastUsedPageNo();
    void TruncateFile();

    TVOZDiskPageManager* LPageManager;
    int32_t FPageCountInExtent = 0;
    int32_t FPFSPage_PagesAddressed = 0;
    int32_t FEAMPage_ExtentsAddressed = 0;
    int32_t FEAMPage_PagesAddressed = 0;
    int32_t FLastUsedPageNo = -1;
    int32_t FTotalPageCount = 0;
    bool FSuppressDBHeaderErrors = false;
    // The counters as the header held them when the work began.
    int32_t FHeaderLastUsedPageNo = -1;
    int32_t FHeaderTotalPageCount = 0;
    // Every page fetch asks whether its page is a map page. When an EAM
    // stretch is a whole number of PFS stretches, map pages are only the
    // first two of a PFS stretch, so the answer for the rest of the stretch
    // of the page last asked about needs no division: FMapFreeStart is the
    // first page of that stretch's remainder (-1: none yet; never when the
    // stretches do not nest).
    bool FStretchesNest = false;
    mutable std::atomic<int32_t> FMapFreeStart{-1};
    std::map<int32_t, std::unique_ptr<TVOZPage>> FMapPages;
    // The page manager's SoleWriterStamp the kept maps were read under.
    uint64_t FMapsStamp = 0;
    // The SoleWriterStamp of the hold the counters were last read under
    // the header lock in (none: not read under a hold).
    std::optional<uint64_t> FCountersStamp;
    bool FDeferWrites = false;
    // The operation under way is held (Operate); something is held.
    bool FHolding = false;
    bool FHeld = false;
    // The file grew since the held changes were last written; a page was
    // freed (its free tail is cut when they are).
    bool FGrown = false;
    bool FFreedHeld = false;
    bool FMarksAhead = false;
    // The pages marked ahead, handed out from FNextReserved on.
    std::vector<int32_t> FReserved;
    size_t FNextReserved = 0;
    // Pages handed out since the last release.
    int32_t FHandedOut = 0;
};

}  // namespace voz
