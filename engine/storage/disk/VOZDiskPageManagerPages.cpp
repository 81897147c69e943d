// TVOZDiskPageManager: page input and output, lock bytes and object numbers.
#include "engine/storage/disk/VOZDiskPageManager.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

#include "engine/foundation/VOZCompression.h"
#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/VOZBaseEngine.h"
#include "engine/storage/disk/VOZDiskPageManagerDetail.h"
#include "platform/rtl/Endian.h"
#include "platform/rtl/Random.h"
#include "platform/rtl/UTF.h"

namespace voz {

namespace {

// The object numbers handed out on read-only databases, per file (device
// and inode) for as long as a manager of this process that handed some out
// has it open: the random start above the stored value, the last number
// given and the managers that share the counter.
struct TReadOnlyObjectIDs {
    int64_t Start = 0;
    int64_t Last = 0;
    int32_t Users = 0;
};

std::mutex& ReadOnlyObjectIDsLock() {
    static std::mutex lock;
    return lock;
}

std::map<std::pair<uint64_t, uint64_t>, TReadOnlyObjectIDs>& ReadOnlyObjectIDs() {
    static std::map<std::pair<uint64_t, uint64_t>, TReadOnlyObjectIDs> ids;
    return ids;
}

}  // namespace

using diskdetail::DesignTimeBracket;
using diskdetail::HeaderLockHolder;
using diskdetail::MapGeometryFits;
using diskdetail::RaiseDamaged;
using diskdetail::ScopeExit;

int64_t TVOZDiskPageManager::GetPageOffset(int32_t PageNo) const {
    if (PageNo < 0) throw EVOZException::Fmt(err::E10471, PageNo);
    return FOffsetToFirstPage + int64_t(PageNo) * FPageSize;
}

TVOZPageHandle TVOZDiskPageManager::GetPage(int32_t SessionID, int32_t PageNo, uint16_t PageType, bool SynchronizeAllowed) {
    if (FDatabaseFreeSpaceManager) FDatabaseFreeSpaceManager->CheckPageNoForSystemPages(PageNo);
    if (GoesToTheFile(SessionID, PageNo, SynchronizeAllowed)) RollBackADeadWriter();
    return TVOZPageManager::GetPage(SessionID, PageNo, PageType, SynchronizeAllowed);
}

bool TVOZDiskPageManager::GoesToTheFile(int32_t SessionID, int32_t PageNo, bool SynchronizeAllowed) {
    // Only another process can leave a commit cut short in the file while
    // this one has it open, and only a multi-user open shares it with a
    // writer. Under the header lock the header's read has looked already,
    // and a commit or roll-back of this manager is the writer itself.
    if (!FMultiUser || FLockDBHeaderCount > 0 || FCommitting || FRollingBack) return false;
    // The lending the base is about to make: the session's own change and a
    // shared copy that a table lock vouches for are not read from the file.
    const TVOZSortedPageList* dirty = SessionDirtyPages(SessionID);
    if (dirty && dirty->Find(PageNo)) return false;
    TVOZPage* shared = FSharedPages->Find(PageNo);
    if (!shared) return true;
    return SynchronizeAllowed && !IsSafeNotToSyncPage(SessionID, shared);
}

void TVOZDiskPageManager::RollBackADeadWriter() {
    // The header as it stands, read without the lock: a commit under way
    // shows the write state 1 from before its first page to after its last
    // (its process orders the writes so). A live writer holds the header
    // lock until it is done and its table locks keep this process off its
    // pages; a dead one left its pages half-written, and a process that
    // read one (an index page, the table's counters, a page that links to
    // a page the dead commit never wrote) would build its own commit on it.
    // So the lock is waited for, and under it the header's read rolls the
    // dead commit back (and forgets every page cached meanwhile) before a
    // page is read.
    uint8_t bytes[TVOZDBHeader::Size] = {};
    int64_t done = 0;
    auto bracket = DesignTimeBracket(this);
    if (!FDatabaseFile->ReadBuffer(bytes, TVOZDBHeader::Size, FOffsetToDBHeader, done) || done != TVOZDBHeader::Size)
        return;
    TVOZDBHeader now;
    now.Load(bytes);
    if (now.WriteChangesState == WriteChangesFinished) return;
    // A file that asks for repair keeps its write state 1 with no journal
    // to roll back; the header once found so under the lock is not looked
    // at again until it changes.
    if (FUnfinishedHeadSeen && std::memcmp(FUnfinishedHead, bytes, TVOZDBHeader::Size) == 0) return;
    if (!TryUsingTimeOut([this] { return LockDBHeader(); }, DBHeaderLockRetries, DBHeaderLockDelay, OnPause))
        throw EVOZException(err::E20236);
    auto holder = HeaderLockHolder(this);
    LoadDBHeader();
    FUnfinishedHeadSeen = FDBHeader.WriteChangesState != WriteChangesFinished &&
                          FDatabaseFile->ReadBuffer(FUnfinishedHead, TVOZDBHeader::Size, FOffsetToDBHeader, done) &&
                          done == TVOZDBHeader::Size;
}

void TVOZDiskPageManager::RemovePage(int32_t SessionID, int32_t PageNo) {
    if (FDatabaseFreeSpaceManager) FDatabaseFreeSpaceManager->CheckPageNoForSystemPages(PageNo);
    TVOZPageManager::RemovePage(SessionID, PageNo);
}

void TVOZDiskPageManager::InternalAddPage(TVOZPage* aPage) {
    if (!FDatabaseFreeSpaceManager) throw EVOZException(err::E10459);
    CheckOpenForWriting();
    // The journal is held from before the first page this process is
    // given: an open that finds it held leaves the pages in use alone
    // (GiveBackDeadWritersPages).
    if (!FJournal.IsOpened() && FDatabaseFile->AccessMode() == amReadWrite) FJournal.OpenForWriting();
    aPage->SetPageNo(FDatabaseFreeSpaceManager->GetPage(-1));
    aPage->AllocPageBuffer();
}

void TVOZDiskPageManager::InternalRemovePage(int32_t PageNo) {
    if (!FDatabaseFreeSpaceManager) throw EVOZException(err::E10459);
    FDatabaseFreeSpaceManager->CheckPageNoForSystemPages(PageNo);
    InternalWritePageState(PageNo, DELETED_PAGE_STATE);
    FDatabaseFreeSpaceManager->FreePage(PageNo);
}

uint8_t* TVOZDiskPageManager::PageIOBuffer() {
    if (FPageIOBuffer.size() != FPageSize) FPageIOBuffer.assign(FPageSize, 0);
    return FPageIOBuffer.data();
}

const TVOZCipherKey* TVOZDiskPageManager::PageKey(TVOZCryptoAlgorithm Alg) {
    return FPageKey.Take(Alg, FPassword) ? &FPageKey : nullptr;
}

bool TVOZDiskPageManager::InternalReadPage(TVOZPage* aPage) {
    auto bracket = DesignTimeBracket(this);
    const int64_t offset = GetPageOffset(aPage->PageNo());
    // A page the file does not hold whole is no page: the read tells how
    // much of it the file holds at this moment. The stored bytes are read
    // aside, then copied (decoded) into the page's buffer only when whole:
    // a page that holds data (a copy read again) keeps them when the read
    // comes short, and a new page's buffer is first written by the engine,
    // not by the system's read (see TVOZPageReadRun::Read).
    int64_t done = 0;
    uint8_t* aside = PageIOBuffer();
    const uint8_t* stored = nullptr;
    if (aPage->PageBuffer()) {
        if (FDatabaseFile->ReadBuffer(aside, FPageSize, offset, done)) stored = aside;
    } else {
        aPage->TakeBufferForRead();
        // A pass that misses pages in sequence reads them in runs; only in
        // single-user mode, where the cache trusts its pages as read, as
        // the run trusts its bytes.
        stored = FReadRun.Read(*FDatabaseFile, aPage->PageNo(), offset, FPageSize, aside, done, !FMultiUser,
                               PagePool());
    }
    aPage->SetReloaded(true);
    if (!stored || done != FPageSize) {
        aPage->SetHeaderState(DELETED_PAGE_STATE);
        return false;
    }
    uint8_t* buffer = aPage->PageBuffer();
    const bool mapPage = FDatabaseFreeSpaceManager && FDatabaseFreeSpaceManager->IsPagePfsOrEam(aPage->PageNo());
    if (!Encrypted() || mapPage) {
        std::memcpy(buffer, stored, FPageSize);
        return true;
    }
    std::memcpy(buffer, stored, FPageHeaderSize);
    uint8_t* data = buffer + FPageHeaderSize;
    // A page the cipher could not decode is left as read: its CRC refuses
    // it below.
    const TVOZCipherKey* key = PageKey(static_cast<TVOZCryptoAlgorithm>(stored[diskpage::Cipherype]));
    if (!key || !key->DecryptTo(stored + FPageHeaderSize, data, FPageDataSize))
        std::memcpy(data, stored + FPageHeaderSize, FPageDataSize);
    if (!FIgnoreCRCErrors && CRC32(0, data, FPageDataSize) != rtl::LoadU32(buffer + diskpage::CRC32))
        throw EVOZException::Fmt(err::E30446, aPage->PageNo());
    return true;
}

const TVOZCipherKey* TVOZDiskPageManager::PageWriteSteps(TVOZPage* aPage, uint8_t* Coded) {
    uint8_t* buffer = aPage->PageBuffer();
    WriteStep(TVOZWriteStep::Page);
    if (NeedsJournal(aPage->PageNo())) JournalBeforeWrite({aPage->PageNo()});
    int64_t state = int64_t(aPage->HeaderState()) + 1;
    if (state < 0 || state >= LAST_VALID_PAGE_STATE) state = 0;
    aPage->SetHeaderState(static_cast<int32_t>(state));
    const bool mapPage = FDatabaseFreeSpaceManager && FDatabaseFreeSpaceManager->IsPagePfsOrEam(aPage->PageNo());
    const bool encrypt = Encrypted() && !mapPage && aPage->EncryptionEnabled();
    if (!encrypt) {
        buffer[diskpage::Cipherype] = 0;
        rtl::StoreU32(buffer + diskpage::CRC32, 0);
        return nullptr;
    }
    const TVOZCryptoAlgorithm alg = FPassword.CryptoAlgorithm;
    buffer[diskpage::Cipherype] = alg;
    rtl::StoreU32(buffer + diskpage::CRC32, CRC32(0, buffer + FPageHeaderSize, FPageDataSize));
    // The page is coded into a buffer of the manager's: the page in memory
    // stays plain, and nothing is to be undone when the write fails.
    std::memcpy(Coded, buffer, FPageHeaderSize);
    // A page the cipher could not code must not reach the file as if it had
    // been: its CRC would fail on the next read and the page would be lost.
    const TVOZCipherKey* key = PageKey(alg);
    if (!key) throw EVOZException::Fmt(err::E10001, aPage->PageNo());
    return key;
}

const uint8_t* TVOZDiskPageManager::StoredImage(TVOZPage* aPage, uint8_t* Coded) {
    const TVOZCipherKey* key = PageWriteSteps(aPage, Coded);
    if (!key) return aPage->PageBuffer();
    if (!key->EncryptTo(aPage->PageBuffer() + FPageHeaderSize, Coded + FPageHeaderSize, FPageDataSize))
        throw EVOZException::Fmt(err::E10001, aPage->PageNo());
    return Coded;
}

void TVOZDiskPageManager::InternalWritePage(TVOZPage* aPage) {
    auto bracket = DesignTimeBracket(this);
    const uint8_t* image = StoredImage(aPage, PageIOBuffer());
    FDatabaseFile->WriteBuffer(image, FPageSize, GetPageOffset(aPage->PageNo()), err::E10469);
}

namespace {

// The most one write of neighbouring pages takes: a bulk insert's commit
// writes thousands of pages, mostly in long runs, and a call per page cost
// more system time than the copying a run needs; past a few dozen pages a
// longer run saves nothing more.
constexpr int64_t WriteRunBytes = 128 * 1024;

// A commit's pages are all written before one flush makes them durable. A
// bulk insert's commit writes megabytes, and the disk, left idle until that
// flush, would then store them while the commit waits: every stretch this
// long is handed to the disk as soon as it is written, so that it stores
// while the next pages are coded and written.
constexpr int64_t WriteBackBytes = 1024 * 1024;

}  // namespace

void TVOZDiskPageManager::InternalWritePages(const TVOZSortedPageList& Pages) {
    const int32_t count = Pages.Count();
    const int32_t most = static_cast<int32_t>(std::max<int64_t>(1, WriteRunBytes / FPageSize));
    // The stretch written since the disk was last asked to start on it.
    int64_t stretchFrom = -1;
    int64_t stretchTo = -1;
    for (int32_t first = 0; first < count;) {
        int32_t end = first + 1;
        while (end < count && end - first < most && Pages.Items(end)->PageNo() == Pages.Items(end - 1)->PageNo() + 1)
            ++end;
        if (end - first == 1) InternalWritePage(Pages.Items(first));
        else WritePageRun(Pages, first, end);
        // The pages go lowest number first: the stretch only grows upward.
        const int64_t from = GetPageOffset(Pages.Items(first)->PageNo());
        const int64_t to = from + int64_t(end - first) * FPageSize;
        if (stretchFrom < 0) stretchFrom = from;
        stretchTo = std::max(stretchTo, to);
        if (stretchTo - stretchFrom >= WriteBackBytes) {
            FDatabaseFile->StartWriteBack(stretchFrom, stretchTo - stretchFrom);
            stretchFrom = -1;
        }
        first = end;
    }
}

void TVOZDiskPageManager::WritePageRun(const TVOZSortedPageList& Pages, int32_t First, int32_t End) {
    auto bracket = DesignTimeBracket(this);
    const int32_t count = End - First;
    const size_t size = static_cast<size_t>(count) * FPageSize;
    if (FWriteRun.size() < size) FWriteRun.resize(size);
    FWriteRunPlain.clear();
    FWriteRunCoded.clear();
    // Each page takes its steps (the seam, the journal, its state, its
    // CRC) in order, as when written alone; the pages to be coded are then
    // coded in one call, which codes several side by side, and the file
    // stores them all at once. A step that fails leaves the run's earlier
    // pages unwritten where one by one they would have been written: either
    // way the journal holds, durably, every page the commit overwrites
    // before the first is written, and the failed commit is rolled back
    // from it.
    const TVOZCipherKey* key = nullptr;
    int32_t firstCoded = -1;
    for (int32_t k = 0; k < count; ++k) {
        TVOZPage* page = Pages.Items(First + k);
        assert(k == 0 || page->PageNo() == Pages.Items(First + k - 1)->PageNo() + 1);
        uint8_t* at = FWriteRun.data() + static_cast<size_t>(k) * FPageSize;
        const TVOZCipherKey* pageKey = PageWriteSteps(page, at);
        if (!pageKey) {
            std::memcpy(at, page->PageBuffer(), FPageSize);
            continue;
        }
        // One password codes the whole run: every page takes the same key.
        assert(!key || key == pageKey);
        key = pageKey;
        if (firstCoded < 0) firstCoded = page->PageNo();
        FWriteRunPlain.push_back(page->PageBuffer() + FPageHeaderSize);
        FWriteRunCoded.push_back(at + FPageHeaderSize);
    }
    // The key codes all pages alike, so a failure is the first page's: none
    // of them was coded as it must be, and none is written.
    if (key && !key->EncryptManyTo(FWriteRunPlain.data(), FWriteRunCoded.data(),
                                   static_cast<int32_t>(FWriteRunPlain.size()), FPageDataSize))
        throw EVOZException::Fmt(err::E10001, firstCoded);
    FDatabaseFile->WritePages(FWriteRun.data(), FPageSize, count, GetPageOffset(Pages.Items(First)->PageNo()),
                              err::E10469);
}

bool TVOZDiskPageManager::StoredPageWritten(int32_t PageNo) {
    auto bracket = DesignTimeBracket(this);
    uint8_t head[diskpage::State + 4] = {};
    int64_t done = 0;
    try {
        if (!FDatabaseFile->ReadBuffer(head, sizeof head, GetPageOffset(PageNo), done)) return true;
    } catch (...) {
        return true;
    }
    if (done < int64_t(sizeof head)) return false;
    return std::memcmp(head + diskpage::Signature, "VOZP", 4) == 0 &&
           rtl::LoadI32(head + diskpage::State) != DELETED_PAGE_STATE;
}

std::vector<bool> TVOZDiskPageManager::StoredPagesWritten(const std::vector<int32_t>& PageNos) {
    assert(std::adjacent_find(PageNos.begin(), PageNos.end(), std::greater_equal<int32_t>()) == PageNos.end());
    std::vector<bool> written(PageNos.size(), true);
    if (PageNos.empty()) return written;
    auto bracket = DesignTimeBracket(this);
    // A read of a few bytes costs a system call like a read of many pages:
    // the heads of the pages close together come in one read.
    const int64_t runPages = std::max<int64_t>(1, StoredHeadsRunBytes / FPageSize);
    constexpr int64_t head = diskpage::State + 4;
    std::vector<uint8_t> run;
    for (size_t i = 0; i < PageNos.size();) {
        const int32_t first = PageNos[i];
        size_t end = i + 1;
        while (end < PageNos.size() && int64_t(PageNos[end]) - first < runPages) ++end;
        const int64_t count = (int64_t(PageNos[end - 1]) - first) * FPageSize + head;
        run.assign(static_cast<size_t>(count), 0);
        int64_t done = 0;
        bool read = false;
        try {
            read = FDatabaseFile->ReadBuffer(run.data(), count, GetPageOffset(first), done);
        } catch (...) {
        }
        for (size_t k = i; k < end; ++k) {
            // A failed read is tried again page by page, each failure
            // answering true as StoredPageWritten's does.
            if (!read) {
                written[k] = StoredPageWritten(PageNos[k]);
                continue;
            }
            const int64_t at = (int64_t(PageNos[k]) - first) * FPageSize;
            const uint8_t* p = run.data() + at;
            written[k] = done >= at + head && std::memcmp(p + diskpage::Signature, "VOZP", 4) == 0 &&
                         rtl::LoadI32(p + diskpage::State) != DELETED_PAGE_STATE;
        }
        i = end;
    }
    return written;
}

int32_t TVOZDiskPageManager::InternalReadPageState(int32_t PageNo) {
    try {
        auto bracket = DesignTimeBracket(this);
        const int64_t at = GetPageOffset(PageNo) + diskpage::State;
        uint8_t bytes[4] = {};
        int64_t done = 0;
        // A read that fails is tried once more, as a checked read is: a
        // transient failure must not pass the page off as deleted.
        const bool ok = FDatabaseFile->ReadBuffer(bytes, 4, at, done) || FDatabaseFile->ReadBuffer(bytes, 4, at, done);
        // A page another process cut off the file has no state; a read past
        // the end would answer 0, a state a cached copy may well have.
        if (!ok || done < 4) return DELETED_PAGE_STATE;
        return rtl::LoadI32(bytes);
    } catch (...) {
        return DELETED_PAGE_STATE;
    }
}

void TVOZDiskPageManager::InternalWritePageState(int32_t PageNo, int32_t PageState) {
    auto bracket = DesignTimeBracket(this);
    if (NeedsJournal(PageNo)) JournalBeforeWrite({PageNo});
    uint8_t bytes[4];
    rtl::StoreI32(bytes, PageState);
    FDatabaseFile->WriteBuffer(bytes, 4, GetPageOffset(PageNo) + diskpage::State, err::E20198);
}

void TVOZDiskPageManager::ReadPageRegion(void* Buffer, int32_t PageNo, uint16_t Offset, uint16_t Count) {
    if (int32_t(Offset) + Count > FPageSize) throw EVOZException::Fmt(err::E10476, int32_t(Offset) + Count, FPageSize);
    auto bracket = DesignTimeBracket(this);
    FDatabaseFile->ReadBuffer(Buffer, Count, GetPageOffset(PageNo) + Offset, err::E10474);
}

void TVOZDiskPageManager::WritePageRegion(const void* Buffer, int32_t PageNo, uint16_t Offset, uint16_t Count) {
    if (int32_t(Offset) + Count > FPageSize) throw EVOZException::Fmt(err::E10477, int32_t(Offset) + Count, FPageSize);
    auto bracket = DesignTimeBracket(this);
    FDatabaseFile->WriteBuffer(Buffer, Count, GetPageOffset(PageNo) + Offset, err::E10475);
}

int32_t TVOZDiskPageManager::GetPageCount() {
    // In multi-user mode every record read asks for the count, also the
    // read that follows a committed change: another process holding the
    // header lock for its own commit is waited for as every other taker of
    // the lock waits, so that a change already committed is never reported
    // as failed because its record could not be read back at once.
    if (!TryUsingTimeOut([this] { return LockDBHeader(); }, DBHeaderLockRetries, DBHeaderLockDelay, OnPause))
        throw EVOZException(err::E20236);
    auto holder = HeaderLockHolder(this);
    LoadDBHeader();
    // A file cut short still tells its count (a repair asks for it).
    CheckHeaderCounters(false);
    return FDBHeader.TotalPageCount;
}

bool TVOZDiskPageManager::ReadCommitState(int32_t& State) {
    if (!TryUsingTimeOut([this] { return LockDBHeader(); }, DBHeaderLockRetries, DBHeaderLockDelay, OnPause))
        return false;
    auto holder = HeaderLockHolder(this);
    LoadDBHeader();
    State = FDBHeader.State;
    return true;
}

bool TVOZDiskPageManager::PageNoInStorage(int32_t PageNo) {
    if (PageNo <= 0) return false;
    // In single-user mode no other process grows or cuts the file, and this
    // one grows the file before it counts the new pages and counts pages
    // down before it cuts them: the count in memory never exceeds the
    // file's. Reading the header (a lock, a read and an unlock) for every
    // record fetched cost more than the fetch itself.
    if (!FMultiUser && PageNo < FDBHeader.TotalPageCount) return true;
    return PageNo < GetPageCount();
}

bool TVOZDiskPageManager::IsSafeNotToSyncPage(int32_t SessionID, TVOZPage* Page) {
    if (!FMultiUser) return true;
    return FTablePagesCacheManager->IsSafeNotToSyncPage(SessionID, Page);
}

void TVOZDiskPageManager::UpdatePageTableState(int32_t SessionID, TVOZPage* Page) {
    if (FMultiUser) FTablePagesCacheManager->UpdatePageTableState(SessionID, Page);
}

void TVOZDiskPageManager::ExtendFile(int32_t PageCount) {
    if (PageCount < 1) return;
    const int64_t total = int64_t(FDBHeader.TotalPageCount) + PageCount;
    if (total > INT32_MAX) RaiseDamaged(rtl::Format("the file cannot grow beyond %d pages", FDBHeader.TotalPageCount));
    auto bracket = DesignTimeBracket(this);
    // The size follows from the page count, so that a file left longer by an
    // interrupted growth does not shift the new pages.
    const int64_t size = FOffsetToFirstPage + total * FPageSize;
    FDatabaseFile->SetSize(std::max(size, FDatabaseFile->GetSize()));
    FDBHeader.TotalPageCount = static_cast<int32_t>(total);
}

void TVOZDiskPageManager::FlushGrowth() {
    auto bracket = DesignTimeBracket(this);
    WriteStep(TVOZWriteStep::FlushGrowth);
    FDatabaseFile->FlushFileBuffers();
}

void TVOZDiskPageManager::TruncateFile(int32_t PageCount) {
    if (PageCount < 1 || PageCount > FDBHeader.TotalPageCount) return;
    auto bracket = DesignTimeBracket(this);
    // A commit that frees the file's tail cuts it: the map pages cut off
    // go into its journal first (the free pages cut off hold nothing of
    // the old file; the journal restores the old length).
    if (FCommitting) {
        std::vector<int32_t> maps;
        for (int32_t no = FDBHeader.TotalPageCount - PageCount; no < FDBHeader.TotalPageCount; ++no)
            if (FDatabaseFreeSpaceManager && FDatabaseFreeSpaceManager->IsPagePfsOrEam(no)) maps.push_back(no);
        JournalBeforeWrite(maps);
    }
    FDBHeader.TotalPageCount -= PageCount;
    // The header first: a file longer than its header says is sound, a
    // shorter one is not.
    SaveDBHeader(true);
    WriteStep(TVOZWriteStep::FileCut);
    FDatabaseFile->SetSize(FOffsetToFirstPage + int64_t(FDBHeader.TotalPageCount) * FPageSize);
}

bool TVOZDiskPageManager::LockDBHeader() {
    if (FLockDBHeaderCount == 0 && !FDatabaseFile->LockByte(FOffsetToLockedBytes + OffsetToDBHeaderLockByte, 1))
        return false;
    ++FLockDBHeaderCount;
    if (FLockDBHeaderCount == 1 && FDatabaseFreeSpaceManager && FDatabaseFreeSpaceManager->HoldsChanges()) {
        try {
            FDatabaseFreeSpaceManager->WriteHeld();
        } catch (...) {
            UnlockDBHeader();
            throw;
        }
    }
    return true;
}

void TVOZDiskPageManager::WriteHeldMaps() {
    if (!FDatabaseFreeSpaceManager || !FDatabaseFreeSpaceManager->HoldsChanges()) return;
    try {
        if (TryUsingTimeOut([this] { return LockDBHeader(); }, DBHeaderLockRetries, DBHeaderLockDelay, OnPause)) {
            UnlockDBHeader();
            return;
        }
    } catch (...) {
    }
    FDatabaseFreeSpaceManager->DropHeld();
}

bool TVOZDiskPageManager::UnlockDBHeader() {
    if (FLockDBHeaderCount <= 0) return false;
    if (--FLockDBHeaderCount > 0) return true;
    return FDatabaseFile->UnlockByte(FOffsetToLockedBytes + OffsetToDBHeaderLockByte, 1);
}

bool TVOZDiskPageManager::LockTables() { return FDatabaseFile->LockByte(FOffsetToLockedBytes + OffsetToTablesLockByte, 1); }
bool TVOZDiskPageManager::UnlockTables() {
    return FDatabaseFile->UnlockByte(FOffsetToLockedBytes + OffsetToTablesLockByte, 1);
}
bool TVOZDiskPageManager::LockFreeSpaceManager() {
    return FDatabaseFile->LockByte(FOffsetToLockedBytes + OffsetToFreeSpaceManagerLockByte, 1);
}
bool TVOZDiskPageManager::UnlockFreeSpaceManager() {
    return FDatabaseFile->UnlockByte(FOffsetToLockedBytes + OffsetToFreeSpaceManagerLockByte, 1);
}
bool TVOZDiskPageManager::LockLastObjectID() { return FDatabaseFile->LockByte(FOffsetToLastObjectID, 1); }
bool TVOZDiskPageManager::UnlockLastObjectID() { return FDatabaseFile->UnlockByte(FOffsetToLastObjectID, 1); }
bool TVOZDiskPageManager::LockPageByte(int32_t PageNo, uint16_t Offset, uint16_t Count) {
    return FDatabaseFile->LockByte(GetPageOffset(PageNo) + Offset, Count);
}
bool TVOZDiskPageManager::UnlockPageByte(int32_t PageNo, uint16_t Offset, uint16_t Count) {
    return FDatabaseFile->UnlockByte(GetPageOffset(PageNo) + Offset, Count);
}
bool TVOZDiskPageManager::IsPageByteLocked(int32_t PageNo, uint16_t Offset) {
    return FDatabaseFile->IsByteLocked(GetPageOffset(PageNo) + Offset);
}
bool TVOZDiskPageManager::IsPageRegionLocked(int32_t PageNo, uint16_t Offset, uint16_t Count) {
    return FDatabaseFile->IsRegionLocked(GetPageOffset(PageNo) + Offset, Count);
}

int32_t TVOZDiskPageManager::GetNextObjectID(int32_t, int32_t) {
    CheckOpened(err::E30399);
    auto bracket = DesignTimeBracket(this);
    if (!TryUsingTimeOut([this] { return LockLastObjectID(); }, LockLastObjectIDRetries, LockLastObjectIDDelay, OnPause))
        throw EVOZException(err::E30401);
    ScopeExit unlock([this] { UnlockLastObjectID(); });
    uint8_t bytes[LastObjectIDSize] = {};
    FDatabaseFile->ReadBuffer(bytes, LastObjectIDSize, FOffsetToLastObjectID, err::E30400);
    const int64_t next = int64_t(rtl::LoadI32(bytes)) + 1;
    if (FDatabaseFile->AccessMode() == amReadWrite) {
        if (next > INT32_MAX) RaiseDamaged("the object numbers are used up");
        rtl::StoreI32(bytes, static_cast<int32_t>(next));
        FDatabaseFile->WriteBuffer(bytes, LastObjectIDSize, FOffsetToLastObjectID, err::E30404);
        return static_cast<int32_t>(next);
    }
    // Nothing is written, so the stored value does not move: the numbers
    // come from a counter of this process that starts a random step above
    // it and only rises, so that no two calls give the same number.
    std::lock_guard<std::mutex> guard(ReadOnlyObjectIDsLock());
    if (!FReadOnlyObjectIDsKey) {
        rtl::FileId id;
        FDatabaseFile->Handle().GetId(id);
        FReadOnlyObjectIDsKey = {id.Device, id.Inode};
        auto [entry, fresh] = ReadOnlyObjectIDs().try_emplace(*FReadOnlyObjectIDsKey);
        if (fresh) entry->second.Start = static_cast<int64_t>(rtl::CurrentRandom().Next() % 10000);
        ++entry->second.Users;
    }
    const auto entry = ReadOnlyObjectIDs().find(*FReadOnlyObjectIDsKey);
    const int64_t handed = std::max(next + entry->second.Start, entry->second.Last + 1);
    if (handed > INT32_MAX) RaiseDamaged("the object numbers are used up");
    entry->second.Last = handed;
    return static_cast<int32_t>(handed);
}

void TVOZDiskPageManager::ForgetReadOnlyObjectIDs() {
    if (!FReadOnlyObjectIDsKey) return;
    std::lock_guard<std::mutex> guard(ReadOnlyObjectIDsLock());
    const auto entry = ReadOnlyObjectIDs().find(*FReadOnlyObjectIDsKey);
    if (entry != ReadOnlyObjectIDs().end() && --entry->second.Users <= 0) ReadOnlyObjectIDs().erase(entry);
    FReadOnlyObjectIDsKey.reset();
}

void TVOZDiskPageManager::InitObjectID(int32_t, int32_t) {
    auto bracket = DesignTimeBracket(this);
    if (!TryUsingTimeOut([this] { return LockLastObjectID(); }, LockLastObjectIDRetries, LockLastObjectIDDelay, OnPause)) return;
    ScopeExit unlock([this] { UnlockLastObjectID(); });
    if (FDatabaseFile->AccessMode() != amReadWrite) return;
    const uint8_t zero[LastObjectIDSize] = {};
    FDatabaseFile->WriteBuffer(zero, LastObjectIDSize, FOffsetToLastObjectID, err::E30406);
}

}  // namespace voz
