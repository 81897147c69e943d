// TVOZDiskPageManager: the commit of a session's pages and their roll-back,
// the roll-back of a commit cut short, the end of a repair and the cut of
// the file's free tail: the work that changes the header's counters and
// write state.
//
// A commit, under the header lock, in this order:
//   0. as the lock is taken, what the free-space maps of an open alone on
//      the file hold in memory (TVOZDatabaseFreeSpaceManager::HoldsChanges):
//      the changed map pages, one sync when the file grew, the header's
//      counters, just as the single allocations would have left them
//      before the commit began;
//   1. the journal: the header as stored (its DatabaseId, CommitId and
//      State name the state the commit starts from) and the stored image of
//      every page the commit will write but those the session added since
//      its last commit and those past the old header's page count (nothing
//      committed is on them), written with a head that counts them and made
//      durable (fdatasync) once;
//   2. the header's write state 1 (it tells the processes of this machine
//      that a commit is under way: who finds it without its writer rolls
//      the journal back);
//   3. the pages, in place, lowest number first; a page the journal does
//      not hold yet (a map page of a freed page) is journaled first, in a
//      later batch: its records made durable, then its seal (which counts
//      them) made durable, before the page is written;
//   4. fdatasync; the final header (State + 1, CommitId the journal's
//      nonce, write state 2); fdatasync;
//   5. the journal invalidated (not synced: a journal whose commit the
//      header shows finished, State one above the journal's and CommitId
//      its nonce, is stale).
// A commit that fails in steps 2 to 4 is rolled back at once from its
// journal; whatever step failed, the session keeps every change it had
// (the pages stay its own until step 4 is done), so that the same commit
// asked again writes all of it, never the part the failed one had not
// reached. When that roll-back fails too, the commit may be in the file
// or not (the final header's flush may have failed after the header
// reached the disk): the transaction is over, its pages left to the
// journal's verdict, and the open commits nothing more (CloseForWriting).
// The journal lists the pages the session was given since its last
// commit: whoever else rolls the commit back gives them back. A crash anywhere leaves either a journal that is not sound or
// not whole (and nothing written in place: the header still says write
// state 2), a stale one, or one that the next process to take the header
// lock rolls back; and an open always looks, so that a power cut that lost
// the write state 1 but kept some pages is undone too. A journal is applied
// only to the state it names (RollBackJournalIfNeeded): any other (an older
// commit's, another database's, one left beside a copy put in the file's
// place) is foreign, never applied, and invalidated durably by a writable
// open.
//
// What the argument assumes, and where it is made to hold:
// - A write of one sector either reaches the disk whole or leaves that
//   sector as it was, and tears no other sector. The journal never writes
//   again into a sector that holds a synced record of the commit under way:
//   the head goes out once, with the first batch; a later batch starts at
//   the next multiple of journal::SectorSize (4096, the largest sector in
//   use) with a sector of its own kept for its seal (VOZJournalLayout.h).
//   The database header (76 bytes at the file's start) lies in one sector.
// - Only the commit moves State and CommitId (asserted at every other
//   header write, SaveDBHeader): a header that names the journal's state
//   is the file the journal was written for, as it was or with the commit's
//   write state 1.
// - Every open of the journal holds a shared lock on it while it reads or
//   writes it, and a journal is removed only under the exclusive lock with
//   its head looked at under that lock (TVOZRollbackJournal::Close): a
//   journal that holds a commit, or that a commit is writing, is never
//   removed. Who meets that lock waits and tries again.
// - A process holds the journal from the first page it is given until its
//   close, and takes pages only under the header lock: an open or a close
//   that, under the header lock, finds no other open holding the journal
//   knows that every page the maps mark used and no commit wrote belongs
//   to a process that is gone (GiveBackDeadWritersPages). A page a commit
//   writes always carries the page signature and a state other than the
//   deleted one; a page given out and never committed does not: the
//   roll-back of a commit that wrote it marks it deleted again, in the
//   same flush as the old pages it puts back.
// - fdatasync makes a file's written bytes durable; the journal's folder is
//   synced when the journal is made, and a name removed or renamed over
//   (a rebuild's new file, VOZRebuildFiles.cpp) is durable once its folder
//   is synced.
//
// The write state other than 2 is kept for what a roll-back cannot explain
// (no sound journal, or one that misses records: damage, or a repair under
// way). Only a repair writes into such a file, and only the repair's end
// clears the mark.
#include "engine/storage/disk/VOZDiskPageManager.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <iterator>

#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/disk/VOZDiskPageManagerDetail.h"
#include "platform/rtl/Endian.h"
#include "platform/rtl/Random.h"
#include "platform/rtl/UTF.h"

namespace voz {

using diskdetail::DesignTimeBracket;
using diskdetail::HeaderLockHolder;

void TVOZDiskPageManager::ApplyChanges(int32_t SessionID) {
    // Also a commit with nothing to write: the changes of the transaction
    // whose commit closed the open were dropped, and it must not pass for
    // stored.
    CheckOpenForWriting();
    FCommitWrites.WriteAll(SessionID);
    if (!HasChangesToApply(SessionID)) return;
    // A commit the cache refuses is refused before the header says that a
    // commit is under way.
    CheckCanApplyChanges(SessionID);
    auto bracket = DesignTimeBracket(this);
    if (!TryUsingTimeOut([this] { return LockDBHeader(); }, DBHeaderLockRetries, DBHeaderLockDelay, OnPause))
        throw EVOZException(err::E20213);
    auto holder = HeaderLockHolder(this);
    LoadDBHeader();
    CheckHeaderCounters();
    const bool repairNeeded = FDBHeader.WriteChangesState != WriteChangesFinished;
    if (repairNeeded && !FRepairMode) throw EVOZException(err::E20251);
    // A journal must name the database it belongs to.
    GiveIdentity();
    FJournalPageLimit = FDBHeader.TotalPageCount;
    JournalCommit(SessionID);
    // A commit that fails leaves the session every change it had (the
    // writes keep them listed until the end): with the file rolled back,
    // the same changes are committed again, or cancelled, whole.
    FCommitting = true;
    try {
        WriteCommit(SessionID, repairNeeded);
    } catch (...) {
        FCommitting = false;
        FNewInCommit.clear();
        const std::exception_ptr failure = std::current_exception();
        const TVOZJournalContent content = FJournal.Content();
        try {
            RollBack(content);
        } catch (...) {
            CloseForWriting(SessionID, failure);
        }
        std::rethrow_exception(failure);
    }
    FCommitting = false;
    FNewInCommit.clear();
    FinishChanges(SessionID);
    // The commit is durable; a journal left sound is stale from now on.
    try {
        WriteStep(TVOZWriteStep::JournalInvalidate);
        FJournal.Invalidate(false);
    } catch (...) {
        FJournal.Forget();
    }
    if (FDatabaseFreeSpaceManager) FDatabaseFreeSpaceManager->ReleaseMarkedAhead();
}

void TVOZDiskPageManager::CloseForWriting(int32_t SessionID, const std::exception_ptr& Failure) {
    // Neither done nor undone: the final header may have reached the disk
    // or not, and only the journal, sound in the file, can tell: whoever
    // next takes the header lock (this manager included) rolls it back and
    // gives the commit's new pages back, or finds it stale when the commit
    // is there whole, its new pages in use. Kept, the session's changes
    // would be committed a second time over the first, or cancelled, which
    // gives back pages the commit may use. So the transaction is over, its
    // pages left to that verdict, and this open commits nothing more.
    FJournal.Forget();
    AbandonChanges(SessionID);
    ForgetCleanPages();
    if (FDatabaseFreeSpaceManager) {
        FDatabaseFreeSpaceManager->DropMarkedAhead();
        FDatabaseFreeSpaceManager->ForgetMaps();
    }
    FWritesClosed = true;
    std::string why;
    try {
        std::rethrow_exception(Failure);
    } catch (const EVOZException& e) {
        why = e.what();
        // A file whose locks were lost is closed for good already, and
        // says so.
        if (e.NativeError == err::E20253.Code) throw;
    } catch (const std::exception& e) {
        why = e.what();
    } catch (...) {
        why = "unknown error";
    }
    FClosedBecause = why;
    throw EVOZException::Fmt(err::E20015, FDatabaseFile->FileName(), rtl::UTF8Text{why});
}

void TVOZDiskPageManager::CheckOpenForWriting() const {
    if (FWritesClosed)
        throw EVOZException::Fmt(err::E20015, FDatabaseFile->FileName(), rtl::UTF8Text{FClosedBecause});
}

void TVOZDiskPageManager::JournalCommit(int32_t SessionID) {
    try {
        FJournal.OpenForWriting();
        uint8_t head[TVOZDBHeader::Size] = {};
        FDatabaseFile->ReadBuffer(head, TVOZDBHeader::Size, FOffsetToDBHeader, err::E10464);
        FJournal.Begin(rtl::CurrentRandom().Next(), FDBHeader.State, FPageSize, FDatabaseFile->GetSize(),
                       FOffsetToDBHeader, head);
        // Every page the commit writes whose stored bytes a committed state
        // may hold: its changed pages, the pages it frees and their map
        // pages. A page the session added since its last commit holds
        // nothing of any committed state: it was free in the map when it was
        // handed out (a freed page, or new room at the end of the file), the
        // maps keep it the session's until the session commits or gives it
        // back, and nothing committed links to it, a roll-back of this commit
        // included. Its old bytes are not worth a read and a journal record
        // (a bulk insert adds thousands of pages); a roll-back leaves it
        // with whatever the commit wrote, as unreached as before, and the
        // session gives it back. A page it added and frees again is
        // journaled as a freed one.
        std::vector<int32_t> nos;
        FNewInCommit.clear();
        // The pages nothing committed uses, which the maps mark used all
        // the same: the session's new ones (those it frees again too) and
        // those marked ahead. Whoever rolls this commit back while its
        // session cannot (its writer died, or gave the commit up) gives
        // them back.
        std::vector<int32_t> given;
        if (FDatabaseFreeSpaceManager) given = FDatabaseFreeSpaceManager->MarkedAheadPages();
        int32_t no = 0;
        if (FindSession(SessionID, no)) {
            const TVOZSessionPageInfo& session = FSessions[static_cast<size_t>(no)];
            for (int32_t i = 0; i < session.AddedPageNumbers.ItemCount; ++i)
                FNewInCommit.push_back(session.AddedPageNumbers[i]);
            given.insert(given.end(), FNewInCommit.begin(), FNewInCommit.end());
            for (int32_t i = 0; i < session.RemovedPageNumbers.ItemCount; ++i) {
                const int32_t pageNo = session.RemovedPageNumbers[i];
                nos.push_back(pageNo);
                if (FDatabaseFreeSpaceManager) {
                    nos.push_back(FDatabaseFreeSpaceManager->PfsPageNoForPageNo(pageNo));
                    nos.push_back(FDatabaseFreeSpaceManager->EamPageNoForPageNo(pageNo));
                }
            }
            std::sort(FNewInCommit.begin(), FNewInCommit.end());
            std::sort(nos.begin(), nos.end());
            std::vector<int32_t> kept;
            std::set_difference(FNewInCommit.begin(), FNewInCommit.end(), nos.begin(), nos.end(),
                                std::back_inserter(kept));
            FNewInCommit.swap(kept);
            for (int32_t i = 0; i < session.DirtyPages->Count(); ++i) {
                const int32_t pageNo = session.DirtyPages->Items(i)->PageNo();
                if (!IsNewInCommit(pageNo)) nos.push_back(pageNo);
            }
        }
        std::sort(nos.begin(), nos.end());
        nos.erase(std::unique(nos.begin(), nos.end()), nos.end());
        std::sort(given.begin(), given.end());
        given.erase(std::unique(given.begin(), given.end()), given.end());
        FJournal.SetNewPages(std::move(given));
        const int64_t size = FDatabaseFile->GetSize();
        FJournal.Reserve(nos.size());
        for (int32_t pageNo : nos)
            if (pageNo >= 0 && pageNo < FJournalPageLimit) AddToJournal(pageNo, size);
        WriteStep(TVOZWriteStep::JournalWrite);
        FJournal.Write();
        WriteStep(TVOZWriteStep::JournalSync);
        FJournal.Sync();
    } catch (...) {
        // Nothing is written in place yet: a journal written in part is
        // one that no open will find sound or current.
        FJournal.Forget();
        FNewInCommit.clear();
        throw;
    }
}

bool TVOZDiskPageManager::IsNewInCommit(int32_t PageNo) const {
    return std::binary_search(FNewInCommit.begin(), FNewInCommit.end(), PageNo);
}

bool TVOZDiskPageManager::NeedsJournal(int32_t PageNo) const {
    // A page past the old header's count is no page of the old state: the
    // roll-back cuts the file back and nothing of that state reaches it.
    return FCommitting && PageNo < FJournalPageLimit && !FJournal.Holds(PageNo) && !IsNewInCommit(PageNo);
}

void TVOZDiskPageManager::WriteCommit(int32_t SessionID, bool RepairNeeded) {
    FDBHeader.WriteChangesState = WriteChangesStarted;
    WriteStep(TVOZWriteStep::HeaderStarted);
    SaveDBHeader(true);
    WriteChanges(SessionID);
    WriteStep(TVOZWriteStep::FlushPages);
    FDatabaseFile->FlushFileBuffers();
    // The header in memory moves to the final one only as it is written: a
    // failure before leaves State the journal's. This is the one place a
    // commit moves the header's state: the journal's nonce names the state
    // it made, so that its journal is then stale.
    WriteStep(TVOZWriteStep::HeaderFinished);
    FDBHeader.State = static_cast<int32_t>(static_cast<uint32_t>(FDBHeader.State) + 1u);
    FDBHeader.CommitId = FJournal.Content().Nonce;
    // A repair's commit leaves the mark it found for the repair's end.
    FDBHeader.WriteChangesState = RepairNeeded ? WriteChangesStarted : WriteChangesFinished;
    FMovingState = true;
    diskdetail::ScopeExit moved([this] { FMovingState = false; });
    SaveDBHeader(false);
    WriteStep(TVOZWriteStep::FlushHeader);
    FDatabaseFile->FlushFileBuffers();
}

void TVOZDiskPageManager::AddToJournal(int32_t PageNo, int64_t FileSize) {
    // Read straight into the journal's record: no page-sized block of its
    // own per page, no copy.
    const int64_t at = GetPageOffset(PageNo);
    uint8_t* image = FJournal.AddPageImage(PageNo);
    try {
        if (at < FileSize)
            FDatabaseFile->ReadBuffer(image, std::min<int64_t>(FPageSize, FileSize - at), at, err::E10464);
    } catch (...) {
        // A roll-back must not take the zeros for the page's bytes.
        FJournal.DropLastPage();
        throw;
    }
}

void TVOZDiskPageManager::JournalBeforeWrite(const std::vector<int32_t>& PageNos) {
    if (!FCommitting) return;
    bool added = false;
    const int64_t size = FDatabaseFile->GetSize();
    for (int32_t pageNo : PageNos) {
        if (pageNo < 0 || pageNo >= FJournalPageLimit || FJournal.Holds(pageNo) || IsNewInCommit(pageNo)) continue;
        AddToJournal(pageNo, size);
        added = true;
    }
    if (!added) return;
    WriteStep(TVOZWriteStep::JournalWrite);
    FJournal.Write();
    WriteStep(TVOZWriteStep::JournalSync);
    FJournal.Sync();
}

bool TVOZDiskPageManager::RollBackJournalIfNeeded() {
    if (FCommitting || FRollingBack || !FJournal.FileExists()) return false;
    const bool writable = FDatabaseFile->AccessMode() == amReadWrite;
    const std::string name = rtl::UTF16ToUTF8(FDatabaseFile->FileName());
    const std::string journal = rtl::UTF16ToUTF8(FJournal.FileName());
    if (!FJournal.OpenExisting(writable)) {
        // Removed meanwhile by another open's last close: it held nothing.
        if (!FJournal.FileExists()) return false;
        // A journal we cannot even read may hold a commit to undo.
        if (!writable) throw EVOZException::Fmt(err::E20239, rtl::UTF8Text{name}, rtl::UTF8Text{journal});
        throw EVOZException::Fmt(err::E20207, rtl::UTF8Text{journal}, "it cannot be opened to roll it back");
    }
    TVOZJournalContent content;
    const TVOZJournalState state = FJournal.Read(content);
    if (state == TVOZJournalState::None) return false;
    // The header as the file holds it now: the journal belongs to the
    // state it names, or to none.
    uint8_t bytes[TVOZDBHeader::Size] = {};
    FDatabaseFile->ReadBuffer(bytes, TVOZDBHeader::Size, FOffsetToDBHeader, err::E10464);
    TVOZDBHeader now;
    now.Load(bytes);
    if (std::memcmp(now.Signature, VOZDatabaseSignature, dbheader::SignatureSize) != 0) return false;
    TVOZDBHeader old;
    old.Load(content.OldHead);
    const auto report = [&](const std::string& What) {
        if (content.Nonce != 0 && content.Nonce == FReportedJournal) return;
        FReportedJournal = content.Nonce;
        ReportJournal(rtl::Format("the journal '%s' beside the database '%s' %s", journal, name, What));
    };
    std::string foreign;
    if (state == TVOZJournalState::OldVersion)
        foreign = "is of an earlier version of the program";
    else if (old.DatabaseId == 0 || old.DatabaseId != now.DatabaseId)
        foreign = "is another database's (or another copy's)";
    else if (now.State == static_cast<int32_t>(static_cast<uint32_t>(old.State) + 1u) &&
             now.CommitId == content.Nonce) {
        // The commit it holds is finished: stale. A writable open makes it
        // go for good, so that no file later put under this name meets it.
        if (writable) FJournal.Invalidate(true);
        return false;
    } else if (now.State != old.State || now.CommitId != old.CommitId)
        foreign = rtl::Format("is of another state of this database (its commit %d, the file's %d)",
                              old.State, now.State);
    if (!foreign.empty()) {
        report(foreign + ": it was not applied" + (writable ? " and is invalidated" : ""));
        if (writable) FJournal.Invalidate(true);
        return false;
    }
    // The journal of the state the file is in: applied only whole.
    std::string damaged;
    if (state == TVOZJournalState::Unfit || !JournalFits(content, old, now))
        damaged = "has a head whose values do not fit the file";
    else if (state == TVOZJournalState::Incomplete)
        damaged = "does not hold every record it counts, whole";
    if (!damaged.empty()) {
        if (now.WriteChangesState == WriteChangesFinished) {
            // Its commit wrote nothing in place (the write state 1 comes
            // after the journal's sync): the file is the committed one.
            report(damaged + ": its commit never wrote into the file; it was not applied" +
                   (writable ? " and is invalidated" : ""));
            if (writable) FJournal.Invalidate(true);
        } else {
            // Pages may be half-written: the file keeps asking for repair.
            report(damaged + ": it was not applied and the database needs repair");
        }
        return false;
    }
    if (!writable) throw EVOZException::Fmt(err::E20239, rtl::UTF8Text{name}, rtl::UTF8Text{journal});
    RollBack(content);
    // The pages its session was given are nobody's now: at an open, once
    // the free-space maps are read.
    FPagesToGiveBack = std::move(content.NewPages);
    GivePagesBack();
    return true;
}

void TVOZDiskPageManager::GiveBackDeadWritersPages() {
    if (FDatabaseFile->AccessMode() != amReadWrite || !FDatabaseFreeSpaceManager) return;
    try {
        if (!TryUsingTimeOut([this] { return LockDBHeader(); }, DBHeaderLockRetries, DBHeaderLockDelay, OnPause))
            return;
        auto holder = HeaderLockHolder(this);
        // Under the header lock: a process that opens the journal after
        // the look takes no page before the lock is ours no more.
        if (!FJournal.FileExists() || !FJournal.LeftUnheld()) return;
        LoadDBHeader();
        if (FDBHeader.WriteChangesState != WriteChangesFinished) return;
        FDatabaseFreeSpaceManager->GiveBackUnwritten();
        // Held from now on, so that this open's last close removes it and
        // no later open looks again.
        FJournal.OpenExisting(true);
    } catch (...) {
        // Left marked: pages nobody uses.
    }
}

void TVOZDiskPageManager::GivePagesBack() {
    if (!FDatabaseFreeSpaceManager || FPagesToGiveBack.empty()) return;
    const std::vector<int32_t> pages = std::move(FPagesToGiveBack);
    FPagesToGiveBack.clear();
    // A file that asks for repair is the repair's to set right.
    if (FDBHeader.WriteChangesState != WriteChangesFinished) return;
    try {
        FDatabaseFreeSpaceManager->GiveBack(pages);
    } catch (...) {
        // Left marked: pages nobody uses, which cost room and nothing else.
        // The roll-back they follow is done.
    }
}

bool TVOZDiskPageManager::JournalFits(const TVOZJournalContent& Content, const TVOZDBHeader& Old,
                                      const TVOZDBHeader& Now) const {
    if (Content.PageSize != FPageSize || Content.HeadOffset != FOffsetToDBHeader) return false;
    if (std::memcmp(Old.Signature, VOZDatabaseSignature, dbheader::SignatureSize) != 0 ||
        Old.HeaderSize != Now.HeaderSize || Old.PageSize != Now.PageSize ||
        Old.PageCountInExtent != Now.PageCountInExtent || Old.Encrypted != Now.Encrypted ||
        Old.TotalPageCount < 0 || Old.LastUsedPageNo < -1 || Old.LastUsedPageNo >= std::max(Old.TotalPageCount, 0) ||
        (Old.WriteChangesState != WriteChangesStarted && Old.WriteChangesState != WriteChangesFinished))
        return false;
    // The length it restores holds every page the old header counts (a
    // commit starts only on such a file), and is at most what the file is
    // now or what an interrupted growth can have left behind the old pages.
    const int64_t needed = FOffsetToFirstPage + int64_t(Old.TotalPageCount) * FPageSize;
    const int64_t slack = (int64_t(Old.TotalPageCount) + 64 * int64_t(Old.PageCountInExtent)) * FPageSize;
    return Content.DatabaseSize >= needed &&
           Content.DatabaseSize <= std::max(FDatabaseFile->GetSize(), needed + slack);
}

void TVOZDiskPageManager::RollBack(const TVOZJournalContent& Content) {
    FRollingBack = true;
    diskdetail::ScopeExit done([this] { FRollingBack = false; });
    WriteStep(TVOZWriteStep::RollBack);
    if (FDatabaseFile->GetSize() != Content.DatabaseSize) FDatabaseFile->SetSize(Content.DatabaseSize);
    for (size_t i = 0; i < Content.PageNos.size(); ++i)
        FDatabaseFile->WriteBuffer(Content.Image(i), Content.PageSize, GetPageOffset(Content.PageNos[i]),
                                   err::E10469);
    // The pages the commit was given hold nothing committed, but a commit
    // that reached them wrote them whole, as a committed page looks. The
    // maps give them back only after this roll-back is durable and its
    // journal gone; should the disk lose that, the open that finds them
    // still marked used must see them as pages no commit wrote
    // (GiveBackDeadWritersPages), so they are marked so with the rest of
    // the roll-back.
    MarkUnwritten(Content.NewPages, Content.DatabaseSize);
    // The header last: a process of this machine that finds the write
    // state 2 again finds every page back as well.
    FDatabaseFile->WriteBuffer(Content.OldHead, journalhead::OldHeadSize, Content.HeadOffset, err::E10462);
    FDatabaseFile->FlushFileBuffers();
    FJournal.Invalidate(true);
    FDBHeader.Load(Content.OldHead);
    FStoredState = FDBHeader.State;
    FStoredCommitId = FDBHeader.CommitId;
    FStoredDatabaseId = FDBHeader.DatabaseId;
    // Pages of the undone commit may be cached as the file's, map pages too.
    ForgetCleanPages();
    if (FDatabaseFreeSpaceManager) FDatabaseFreeSpaceManager->ForgetMaps();
}

void TVOZDiskPageManager::MarkUnwritten(const std::vector<int32_t>& PageNos, int64_t FileSize) {
    if (PageNos.empty()) return;
    // The maps' geometry, also at an open that has no maps yet.
    const TVOZDatabaseFreeSpaceManager geometry(this);
    uint8_t bytes[4];
    rtl::StoreI32(bytes, DELETED_PAGE_STATE);
    for (int32_t pageNo : PageNos) {
        if (pageNo < 0 || geometry.IsPagePfsOrEam(pageNo) || GetPageOffset(pageNo) + FPageSize > FileSize) continue;
        FDatabaseFile->WriteBuffer(bytes, 4, GetPageOffset(pageNo) + diskpage::State, err::E20198);
    }
}

void TVOZDiskPageManager::CancelChanges(int32_t SessionID) {
    FCommitWrites.DropAll(SessionID);
    TVOZPageManager::CancelChanges(SessionID);
    ForgetCleanPages();
    if (FDatabaseFreeSpaceManager) FDatabaseFreeSpaceManager->ReleaseMarkedAhead();
}

void TVOZDiskPageManager::FlushFileMetadata() {
    auto bracket = DesignTimeBracket(this);
    WriteStep(TVOZWriteStep::FlushMetadata);
    FDatabaseFile->FlushFileMetadata();
}

void TVOZDiskPageManager::MarkRepaired() {
    if (!FRepairMode) throw EVOZException(err::E20251);
    auto bracket = DesignTimeBracket(this);
    if (!TryUsingTimeOut([this] { return LockDBHeader(); }, DBHeaderLockRetries, DBHeaderLockDelay, OnPause))
        throw EVOZException(err::E20289);
    auto holder = HeaderLockHolder(this);
    LoadDBHeader();
    CheckHeaderCounters();
    if (FDBHeader.WriteChangesState == WriteChangesFinished) return;
    WriteStep(TVOZWriteStep::FlushPages);
    FDatabaseFile->FlushFileBuffers();
    FDBHeader.WriteChangesState = WriteChangesFinished;
    WriteStep(TVOZWriteStep::HeaderFinished);
    SaveDBHeader(false);
    FDatabaseFile->FlushFileBuffers();
}

void TVOZDiskPageManager::TruncateDatabase() {
    auto bracket = DesignTimeBracket(this);
    // The header in memory is only what this manager read last; the file's
    // may count pages another process has added since.
    if (!TryUsingTimeOut([this] { return LockDBHeader(); }, DBHeaderLockRetries, DBHeaderLockDelay, OnPause))
        throw EVOZException(err::E20271);
    auto holder = HeaderLockHolder(this);
    LoadDBHeader();
    CheckHeaderCounters();
    const int32_t count = FDBHeader.TotalPageCount - 1 - FDBHeader.LastUsedPageNo;
    if (count > 0) TruncateFile(count);
    if (FDatabaseFreeSpaceManager) FDatabaseFreeSpaceManager->ForgetMaps();
}

}  // namespace voz
