// The page storage of one open database file.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/VOZCipherKey.h"
#include "engine/foundation/VOZErrors.h"
#include "engine/foundation/VOZSecurity.h"
#include "engine/foundation/VOZTypes.h"
#include "engine/storage/VOZPage.h"
#include "engine/storage/disk/VOZCommitWrites.h"
#include "engine/storage/disk/VOZDatabaseFile.h"
#include "engine/storage/disk/VOZFreeSpaceManager.h"
#include "engine/storage/disk/VOZKeptInternalFiles.h"
#include "engine/storage/disk/VOZPageReadRun.h"
#include "engine/storage/disk/VOZRollbackJournal.h"
#include "engine/storage/disk/VOZTablePagesCacheManager.h"
#include "engine/storage/format/VOZDatabaseHeader.h"

namespace voz {

// The points of a commit and of page writes where a test can make the next
// step fail, as a power cut or a full disk would.
// JournalWrite, JournalSync: the commit's journal is about to be written,
// made durable. HeaderStarted: the header's write state 1. Page: a page
// write. FlushPages: the pages are about to be made durable.
// HeaderFinished, FlushHeader: the final header is about to be written,
// made durable. JournalInvalidate: the journal is about to be invalidated.
// RollBack: a journal is about to be rolled back into the file.
// FileCut: a shrinking file has its new header saved and is about to be cut.
// FlushMetadata: a flush of the file with its metadata, asked for after a
// commit. FlushGrowth: the file's new length and new map pages are about
// to be made durable, before a header that counts them is written.
enum class TVOZWriteStep {
    JournalWrite,
    JournalSync,
    HeaderStarted,
    Page,
    FlushPages,
    HeaderFinished,
    FlushHeader,
    JournalInvalidate,
    RollBack,
    FileCut,
    FlushMetadata,
    FlushGrowth
};

// The page storage of one open database file: its headers, page I/O with
// encryption and CRC, lock bytes, object numbers, allocation through the
// free-space maps, and the commit of a session's changed pages.
//
// A commit is all or nothing across a crash: before it writes anything in
// place it makes durable, in the rollback journal beside the file, the
// stored image of every page it overwrites and the header as it was (see
// VOZDiskPageManagerCommit.cpp). Whoever next takes the header lock and
// finds a commit cut short rolls it back from the journal before it reads
// anything; the write state 1 left in the header is what tells a process
// of this machine to look.
class TVOZDiskPageManager : public TVOZPageManager {
public:
    TVOZDiskPageManager();
    ~TVOZDiskPageManager() override;

    void InitHeaders();
    void CreateAndOpenDatabase(const std::u16string& DatabaseFileName, const TVOZPassword& Password,
                               uint16_t PageSize, uint16_t ExtentPageCount);
    // LookedReadOnly: the file's read-only attribute as a look the caller
    // took just now found it (rtl::FileLook); none: the open looks itself.
    void OpenDatabase(const std::u16string& DatabaseFileName, const TVOZPassword& Password, bool& ReadOnly,
                      bool& RepairNeeded, bool Exclusive, bool& aMultiUser,
                      std::optional<bool> LookedReadOnly = std::nullopt);
    // Closes the file and wipes the password and every cached key schedule.
    void CloseDatabase();
    bool IsFileReadOnly(const std::u16string& DatabaseFileName, bool& MultiUser);
    // Whether a writing open refused with the system error Refused leaves
    // the file to be opened read-only (a missing file is left for the open
    // to report).
    static bool RefusalMeansReadOnly(int Refused);
    // Replaces the password held for the open file (the caller re-encrypts);
    // the old text and the cached key schedules are wiped.
    void SetPassword(const TVOZPassword& Password);

    bool IsOpened() const;
    TVOZDBHeader* DBHeader() { return &FDBHeader; }
    TVOZPassword* GetPassword() { return &FPassword; }
    bool Encrypted() const { return FDBHeader.Encrypted != 0; }
    const TVOZCryptoHeader& CryptoHeader() const { return FCryptoHeader; }

    void LoadDBHeader();
    // LoadDBHeader with the header's bytes read already, under the header
    // lock held now.
    void TakeDBHeader(const uint8_t* Bytes);
    void SaveDBHeader(bool PerformExternalAppUpdateCheck);
    // Both read their record from the file, or from Head where Head (the
    // file's first bytes, as TVOZDatabaseFile::FindSignature read them)
    // holds it.
    void LoadCryptoHeader(std::span<const uint8_t> Head = {});
    void SaveCryptoHeader();
    void LoadLockedBytes(std::span<const uint8_t> Head = {});
    void SaveLockedBytes();
    void OpenFileForDesignTime();
    void CloseFileForDesignTime();

    int64_t GetPageOffset(int32_t PageNo) const;
    TVOZPageHandle GetPage(int32_t SessionID, int32_t PageNo, uint16_t PageType, bool SynchronizeAllowed) override;
    void RemovePage(int32_t SessionID, int32_t PageNo) override;
    void InternalAddPage(TVOZPage* aPage) override;
    void InternalRemovePage(int32_t PageNo) override;
    bool InternalReadPage(TVOZPage* aPage) override;
    void InternalWritePage(TVOZPage* aPage) override;
    // Neighbouring pages go to the file in one write (see WritePageRun).
    void InternalWritePages(const TVOZSortedPageList& Pages) override;
    int32_t InternalReadPageState(int32_t PageNo) override;
    void InternalWritePageState(int32_t PageNo, int32_t PageState);
    void ReadPageRegion(void* Buffer, int32_t PageNo, uint16_t Offset, uint16_t Count);
    void WritePageRegion(const void* Buffer, int32_t PageNo, uint16_t Offset, uint16_t Count);
    int32_t GetPageCount() override;
    // In single-user mode a page under the count in memory is in the file
    // without reading the header (see the definition); otherwise, and above
    // that count, the header is read afresh.
    bool PageNoInStorage(int32_t PageNo) override;
    bool IsSafeNotToSyncPage(int32_t SessionID, TVOZPage* Page) override;
    void UpdatePageTableState(int32_t SessionID, TVOZPage* Page) override;
    void ExtendFile(int32_t PageCount);
    // Makes the grown file durable (its length and the map pages written
    // for it), before the header counts the new pages.
    void FlushGrowth();
    void TruncateFile(int32_t PageCount);
    // Cuts the file's free tail after its last used page, by the header in
    // the file (another process may have grown it), under the header lock
    // (20271 when it cannot be had).
    void TruncateDatabase();
    // The commit. A file that asks for repair (its write state is not 2
    // and no journal explains it) is refused with 20251 before anything is
    // written, unless the manager is in repair mode; so is a commit whose
    // journal cannot be made (20207). A commit that fails halfway is
    // rolled back from its journal at once; when that fails too, the
    // journal and the write state 1 stay for the next one to take the
    // header lock, the session's changes are dropped and this open writes
    // nothing more (20015, CloseForWriting). The writes kept for the
    // session's commit (CommitWrites) are made first, into its pages.
    void ApplyChanges(int32_t SessionID) override;
    // The roll-back of a session's pages, which also forgets every clean
    // page of the cache: a change writes into the page it borrowed and only
    // then marks it changed, so a change that failed in between (a leaf
    // that took a key, then could not split for want of a new page) leaves
    // its writes in a page that still passes as the file's. Read again,
    // each is the file's. The writes kept for the session's commit are
    // dropped.
    void CancelChanges(int32_t SessionID) override;
    // What the tables keep for the commit of a session (see
    // VOZCommitWrites.h).
    TVOZCommitWrites& CommitWrites() { return FCommitWrites; }

    // Repair mode: the commits of a repair (the repair of a table at open,
    // the rebuild operations) write into a file that asks for repair. The
    // file keeps asking for repair after them, so that a repair cut short
    // is still noticed; MarkRepaired, at the end of the repair, clears it.
    bool RepairMode() const { return FRepairMode; }
    void SetRepairMode(bool Value) { FRepairMode = Value; }
    // Makes the repair's pages durable, then writes write state 2. Outside
    // repair mode it is refused (20251); on a sound file it writes nothing;
    // 20289 when the header lock cannot be had.
    void MarkRepaired();

    // Whether a commit may have written the page: its stored header is a
    // page's and not a deleted one. A page the file does not hold whole, or
    // that holds no page header, or a deleted one, was written by no commit
    // since it was last given out; a read that fails answers true.
    bool StoredPageWritten(int32_t PageNo);
    // StoredPageWritten for each of PageNos (ascending, each once), the
    // heads of pages less than StoredHeadsRunBytes apart read together.
    std::vector<bool> StoredPagesWritten(const std::vector<int32_t>& PageNos);
    static constexpr int64_t StoredHeadsRunBytes = 256 * 1024;

    // The header lock. Its take (from no hold of this open) first writes
    // what the free-space maps hold in memory (TVOZDatabaseFreeSpaceManager::
    // HoldsChanges): whoever takes it, a commit, a header read or a map
    // change of its own, finds the file's header and maps as this open
    // sees them. A failed write lets the lock go and raises.
    bool LockDBHeader();
    // The header's commit count (State) as the file holds it now, read
    // under the header lock: every commit of any process moves it. False
    // when the header lock could not be had.
    bool ReadCommitState(int32_t& State);
    bool UnlockDBHeader();
    bool LockTables();
    bool UnlockTables();
    bool LockFreeSpaceManager();
    bool UnlockFreeSpaceManager();
    bool LockLastObjectID();
    bool UnlockLastObjectID();
    // Count bytes from Offset, locked and unlocked as one range.
    bool LockPageByte(int32_t PageNo, uint16_t Offset, uint16_t Count = 1);
    bool UnlockPageByte(int32_t PageNo, uint16_t Offset, uint16_t Count = 1);
    bool IsPageByteLocked(int32_t PageNo, uint16_t Offset);
    bool IsPageRegionLocked(int32_t PageNo, uint16_t Offset, uint16_t Count);

    // The next object number. Read-write: the stored counter + 1, written
    // back. Read-only: nothing is written; the numbers come from a counter
    // of this process that starts a random step (below 10,000) above the
    // stored value and only rises, shared by the managers of this process
    // that have the file open, so no two calls give the same number.
    int32_t GetNextObjectID(int32_t TryCount, int32_t DelayMS);
    void InitObjectID(int32_t TryCount, int32_t DelayMS);

    TVOZDatabaseFile* DatabaseFile() { return FDatabaseFile.get(); }
    const TVOZLockedBytes& LockedBytes() const { return FLockedBytes; }
    int64_t OffsetToFirstPage() const { return FOffsetToFirstPage; }
    int64_t OffsetToLockedBytes() const { return FOffsetToLockedBytes; }
    int64_t OffsetToDBHeader() const { return FOffsetToDBHeader; }
    TVOZDatabaseFreeSpaceManager* FreeSpaceManager() { return FDatabaseFreeSpaceManager.get(); }
    // Whether long runs of allocations mark pages ahead (see
    // TVOZDatabaseFreeSpaceManager::SetMarksAhead); kept across opens.
    bool MarksAhead() const { return FMarksAhead; }
    void SetMarksAhead(bool Value);
    TVOZDiskTablePagesCacheManager* TablePagesCacheManager() { return FTablePagesCacheManager.get(); }
    bool Exclusive() const { return FExclusive; }
    // This open holds the file's single-user connection for writing (its
    // database says so while it holds it): no other process changes the
    // file meanwhile, as another single-user connection is refused, a
    // multi-user one finds no session byte free and an exclusive open no
    // share of the file. SoleWriterStamp moves each time the hold starts
    // or ends: what was kept of the file during a hold is the file's only
    // while the stamp is the one it was kept under.
    bool SoleWriter() const { return FSoleWriter; }
    // The end of a hold first writes what the maps hold (under the header
    // lock); when that fails they are forgotten (see DropHeld).
    void SetSoleWriter(bool Value);
    uint64_t SoleWriterStamp() const { return FSoleWriterStamp; }
    // The committed state a read of SessionID sees, as far as it is known to
    // be the file's now (StartPageNo and PageType left for the caller): an
    // open that may write in single-user mode (its probe admits no other
    // writer while it is open, and no hold has ended since), the header read
    // at this open with any journal rolled back, or written by this open's
    // own commits since; no commit or roll-back under way, none that failed
    // half-way, no repair; the session has no change of its own to commit;
    // DatabaseId and CommitId given. Nothing otherwise: then nothing kept is
    // taken, and nothing read is kept.
    std::optional<TVOZKeptFileStamp> KeptState(int32_t SessionID) const;
    int32_t LockDBHeaderCount() const { return FLockDBHeaderCount; }
    // A commit or a roll-back of this manager is under way: what it
    // changes it writes at once, under its lock.
    bool CommittingOrRollingBack() const { return FCommitting || FRollingBack; }
    // The counters of the header just read must describe the file (30508);
    // RequireAllPages: the file must also be long enough for them.
    void CheckHeaderCounters(bool RequireAllPages = true) const;
    // The file is long enough for the header's page count.
    bool FileHoldsAllPages() const;
    // Whether a file of FileSize bytes holds every page the header counts.
    bool HoldsAllPages(int64_t FileSize) const;

    // Called before each durable step of a commit and before every page
    // write; a test makes a step fail by raising from it.
    std::function<void(TVOZWriteStep)> OnWriteStep;
    // Told of every change made to the database file and its journal
    // (a test that plays the disk; see TVOZDatabaseFile::OnChange).
    void SetFileObserver(TVOZFileObserver Observer);
    // Asked before every OS step on the database file and its journal (a
    // test that plays a failing disk; see TVOZDatabaseFile::OnFault).
    void SetFileFault(TVOZFileFault Fault);
    // The journal beside the file.
    TVOZRollbackJournal& Journal() { return FJournal; }
    // Under the header lock, with the header just read: rolls back the
    // commit a journal holds when the journal is the file's own (it names
    // the database, State and CommitId the header names) and holds every
    // record it counts, whole. True when it rolled one back; 20239 when one
    // is to be rolled back and the file is open without write access. A
    // journal of the commit that made the header's state (stale) or of any
    // other state or database (foreign) is never applied, and a writable
    // open invalidates it durably; a foreign one is reported
    // (ReportJournal). The file's own journal that misses a record, or
    // whose head does not fit the file, is not applied either: the file
    // keeps its write state 1 and asks for repair, or, when its header
    // says finished (the journal's sync never ended, nothing was written
    // in place), the journal is invalidated.
    bool RollBackJournalIfNeeded();

    // Makes the file durable with its metadata (after a commit that asks
    // for it; the commit itself is durable without it).
    void FlushFileMetadata();

    // The wait between two tries of every lock retry of this file (header,
    // object numbers, sessions file, table and record locks). The database
    // that owns the manager lets its own lock go for the wait; nil: rtl::Sleep.
    TVOZRetryPause OnPause;
    void Pause(uint32_t ms);

private:
    void CreateDatabaseFile(const std::u16string& DatabaseFileName, const TVOZPassword& Password, uint16_t PageSize,
                            uint16_t ExtentPageCount);
    void OpenDatabaseFile(const std::u16string& DatabaseFileName, const TVOZPassword& Password, bool& ReadOnly,
                          bool& RepairNeeded, bool Exclusive, bool& aMultiUser,
                          std::optional<bool> LookedReadOnly);
    // A new file's header values and positions, before a file is made or read.
    void InitLayout();
    void WriteStep(TVOZWriteStep Step);
    // GetPage is about to read the page, or its state, from the file.
    bool GoesToTheFile(int32_t SessionID, int32_t PageNo, bool SynchronizeAllowed);
    // Before a page is read from a file another process may write: a
    // commit that process left cut short is rolled back first (see the
    // definition); 20236 when the header lock cannot be had.
    void RollBackADeadWriter();
    // The commit's steps around its page writes (VOZDiskPageManagerCommit.cpp).
    void JournalCommit(int32_t SessionID);
    void WriteCommit(int32_t SessionID, bool RepairNeeded);
    // The stored bytes of a page as the file of FileSize bytes holds them
    // now (zeros past its end) go into the commit's journal.
    void AddToJournal(int32_t PageNo, int64_t FileSize);
    // Before an in-place write during a commit: a page its journal does not
    // hold yet is added and the journal made durable again first.
    void JournalBeforeWrite(const std::vector<int32_t>& PageNos);
    // A page the committing session added since its last commit: the
    // journal keeps no image of it (JournalCommit says why).
    bool IsNewInCommit(int32_t PageNo) const;
    // An in-place write of the page during a commit needs its old image
    // in the journal first.
    bool NeedsJournal(int32_t PageNo) const;
    // Writes the journal's images and the old header back, restores the
    // file's length, marks the pages the commit was given as never written,
    // makes that durable and invalidates the journal.
    void RollBack(const TVOZJournalContent& Content);
    // Writes the deleted state into each listed page that lies within the
    // file's first FileSize bytes and is no map page.
    void MarkUnwritten(const std::vector<int32_t>& PageNos, int64_t FileSize);
    // After a failed commit whose roll-back failed too: the session's
    // changes are dropped, its pages left to the journal's verdict at the
    // next header lock, and every later commit or allocation of this open
    // refused; raises 20015 naming the commit's failure.
    [[noreturn]] void CloseForWriting(int32_t SessionID, const std::exception_ptr& Failure);
    // 20015 once CloseForWriting has run.
    void CheckOpenForWriting() const;
    // At a writable open, and at the close of an open that held the
    // journal: when no other open holds the journal, every process that
    // used it is gone, and with it every page it had been given and not
    // committed; those pages are given back (GiveBackUnwritten) under the
    // header lock, which every allocation takes after its process holds
    // the journal (InternalAddPage). A failure leaves them marked and is
    // not raised.
    void GiveBackDeadWritersPages();
    // Writes what the free-space maps hold, under the header lock taken for
    // it; a failure (or a lock that cannot be had) forgets it instead, and
    // is not raised.
    void WriteHeldMaps();
    // Gives the pages of FPagesToGiveBack back to the free-space maps (once
    // there are maps, on a file that does not ask for repair); a failure
    // leaves them marked and is not raised.
    void GivePagesBack();
    // The head of the file's own journal fits the file: its page size and
    // position, the old header's geometry and counters, the file length
    // it restores.
    bool JournalFits(const TVOZJournalContent& Content, const TVOZDBHeader& Old, const TVOZDBHeader& Now) const;
    // A file without a DatabaseId (made before it existed) gets one, and a
    // CommitId, durably, before any journal is written for it; under the
    // header lock, with the header just read, on a writable file.
    void GiveIdentity();
    // One record of the file's head, read (zeroed first) or written whole;
    // Closed when the file is not open, Failed for a failed transfer.
    void ReadHeadRecord(const TVOZNativeError& Closed, uint8_t* Bytes, int32_t Size, int64_t Offset,
                        const TVOZNativeError& Failed);
    void WriteHeadRecord(const TVOZNativeError& Closed, const uint8_t* Bytes, int32_t Size, int64_t Offset,
                         const TVOZNativeError& Failed);
    // Checks every header field read at open before anything relies on it.
    void CheckOpenedHeaders();
    void CheckOpened(const TVOZNativeError& Error) const;
    void ForgetSecrets();
    void ForgetReadOnlyObjectIDs();
    // The manager's own buffer of one page: what a page write hands to the
    // file (the page coded, while the page in memory stays plain) and where
    // a page that holds data is read again before it takes the bytes.
    uint8_t* PageIOBuffer();
    // The bytes a page is stored as, at the step of its write: its journal
    // image taken first where the commit has none yet, its state moved on,
    // its data coded into Coded (FPageSize bytes) when the file is
    // encrypted. Answers Coded, or the page's own buffer where nothing is
    // coded.
    const uint8_t* StoredImage(TVOZPage* aPage, uint8_t* Coded);
    // The steps of StoredImage but the coding: answers the key the page's
    // data are to be coded with into Coded (its header copied there
    // already), or nil where the page is stored as it is. Raises E10001
    // when no key can be had.
    const TVOZCipherKey* PageWriteSteps(TVOZPage* aPage, uint8_t* Coded);
    // Pages [First, End) of a commit's list, numbers that follow one
    // another, stored in one write of the file (TVOZDatabaseFile::WritePages).
    void WritePageRun(const TVOZSortedPageList& Pages, int32_t First, int32_t End);
    // The page key for Alg and the password as it is now (see
    // TVOZCipherKey::Take); nil when the cipher could not be set up.
    const TVOZCipherKey* PageKey(TVOZCryptoAlgorithm Alg);

    std::unique_ptr<TVOZDatabaseFreeSpaceManager> FDatabaseFreeSpaceManager;
    std::unique_ptr<TVOZDatabaseFile> FDatabaseFile;
    TVOZDBHeader FDBHeader;
    TVOZCryptoHeader FCryptoHeader;
    TVOZPassword FPassword;
    // The key the pages are coded with, kept from page to page; taken
    // through PageKey, which sets it afresh once FPassword has changed.
    TVOZCipherKey FPageKey;
    TVOZLockedBytes FLockedBytes;
    int32_t FLockDBHeaderCount = 0;
    bool FExclusive = false;
    bool FSoleWriter = false;
    uint64_t FSoleWriterStamp = 0;
    // Set by a writable single-user open whose probe admitted no other
    // open; cleared when a hold ends (or could not be had) and at the close.
    bool FStateKnown = false;
    // The file's identity, size and times, from the open's one look at its
    // size (after any roll-back).
    rtl::FileStatus FFileStatus;
    bool FRepairMode = false;
    bool FMarksAhead = false;
    TVOZRollbackJournal FJournal;
    TVOZCommitWrites FCommitWrites;
    // A commit of this manager is between its journal and its end: its
    // in-place writes are journaled first, and the write state 1 it put in
    // the header is its own, not one to roll back.
    bool FCommitting = false;
    // The pages the committing session added, sorted, while it commits.
    std::vector<int32_t> FNewInCommit;
    // A roll-back is under way (its own header reads look no further).
    bool FRollingBack = false;
    // The new pages of a commit rolled back by somebody other than its
    // session, until the free-space maps take them back (GivePagesBack; at
    // an open, once the maps are read).
    std::vector<int32_t> FPagesToGiveBack;
    // A commit failed and could not be undone (CloseForWriting): nothing
    // more is written until the file is opened again.
    bool FWritesClosed = false;
    std::string FClosedBecause;
    // The header last found, under the header lock, with a write state
    // other than 2 and no commit to roll back (a file that asks for repair).
    bool FUnfinishedHeadSeen = false;
    uint8_t FUnfinishedHead[TVOZDBHeader::Size] = {};
    // The pages the old header of the commit under way counts: a page from
    // there on holds nothing of the old state and gets no journal record.
    int32_t FJournalPageLimit = 0;
    // The header's identity as last read or written: only the commit's
    // final header, a roll-back and the giving of an identity change it
    // (asserted at every other header write).
    int32_t FStoredState = 0;
    uint64_t FStoredCommitId = 0;
    uint64_t FStoredDatabaseId = 0;
    bool FMovingState = false;
    // The nonce of the last journal reported as not applied, so that a
    // header read again and again reports it once.
    uint64_t FReportedJournal = 0;
    // The file's entry in the process's counter of read-only object
    // numbers, once this manager handed one out.
    std::optional<std::pair<uint64_t, uint64_t>> FReadOnlyObjectIDsKey;
    std::unique_ptr<TVOZDiskTablePagesCacheManager> FTablePagesCacheManager;
    std::vector<uint8_t> FPageIOBuffer;
    // The stored images of one run of neighbouring pages; it keeps the size
    // of the longest run written (WriteRunBytes at most).
    std::vector<uint8_t> FWriteRun;
    // The run's pages to be coded: their data in memory and where in
    // FWriteRun their coded data go (filled afresh by every run).
    std::vector<const void*> FWriteRunPlain;
    std::vector<void*> FWriteRunCoded;
    // Pages read ahead for a pass that reads the file in sequence.
    TVOZPageReadRun FReadRun;
    int64_t FOffsetToDBHeader = 0;
    int64_t FOffsetToCryptoHeader = dbheader::Size;
    int64_t FOffsetToLockedBytes = FOffsetToCryptoHeader + cryptoheader::Size;
    int64_t FOffsetToLastObjectID = FOffsetToLockedBytes + lockedbytes::Size;
    int64_t FOffsetToFirstPage = FOffsetToLastObjectID + LastObjectIDSize;
};

}  // namespace voz
