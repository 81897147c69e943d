// The disk engine: the database's operating-system file with its byte locks,
// and the bookkeeping of which cached table pages are known to be current.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/VOZErrors.h"
#include "engine/foundation/VOZSecurity.h"
#include "engine/foundation/VOZTypes.h"
#include "engine/storage/VOZPage.h"
#include "platform/rtl/Files.h"

namespace voz {

// Calls Func up to TryCount times and answers true at its first success;
// pauses DelayMS after every failure, the last one included.
bool TryUsingTimeOut(const std::function<bool()>& Func, int32_t TryCount, int32_t DelayMS);

// The engine's handle on the one file that holds a database. Positions and
// sizes are byte counts from the start of the file. An operation whose OS
// step fails tries once more after ReopenDatabaseFile, which reopens the
// file when its handle has gone bad; byte locks and tests never wait.
class TVOZDatabaseFile {
public:
    TVOZDatabaseFile() = default;
    ~TVOZDatabaseFile();
    TVOZDatabaseFile(const TVOZDatabaseFile&) = delete;
    TVOZDatabaseFile& operator=(const TVOZDatabaseFile&) = delete;

    // Replaces any file of that name by a new empty one, opened read-write
    // and exclusive.
    void CreateAndOpenFile(const std::u16string& FileName);
    void OpenFile(const std::u16string& FileName, TVOZAccessMode AccessMode, TVOZShareMode ShareMode);
    void CloseFile();
    // Counted open and close around every page-manager operation while the
    // engine runs in a form designer.
    void OpenFileForDesignTime();
    void CloseFileForDesignTime();

    void Seek(int64_t Offset, int32_t ErrorCode);
    void SetPosition(int64_t Value);
    int64_t GetPosition();
    void SetSize(int64_t NewSize);
    int64_t GetSize();

    // True when the bytes could be read; a read that meets the end of the
    // file is a success and leaves the rest of the buffer as it was.
    bool ReadBuffer(void* Buffer, int64_t Count, int64_t Position);
    // The same, raising ErrorCode when the read fails.
    void ReadBuffer(void* Buffer, int64_t Count, int64_t Position, int32_t ErrorCode);
    void WriteBuffer(const void* Buffer, int64_t Count, int64_t Position, int32_t ErrorCode);
    void FlushFileBuffers();

    // True only when the lock was taken (or released). A byte that another
    // open holds, or that this file holds already, is refused at once.
    bool LockByte(int64_t Offset, int32_t Count);
    bool UnlockByte(int64_t Offset, int32_t Count);
    // True when this file or another open holds the byte (or any byte of the
    // region), and also when the question cannot be answered. Takes and
    // releases nothing.
    bool IsByteLocked(int64_t Offset);
    bool IsRegionLocked(int64_t Offset, int32_t Count);

    // Looks for the database header in the file: at 0 first, then anywhere.
    // On success Offset is its position; otherwise Offset is left alone.
    bool FindSignature(int64_t& Offset);
    // Reopens the file when its handle has gone bad; true when a usable
    // handle is there afterwards.
    bool ReopenDatabaseFile();

    const std::u16string& FileName() const { return FFileName; }
    int64_t Size() { return GetSize(); }
    int64_t Position() { return GetPosition(); }
    bool IsOpened() const { return FIsOpened; }
    TVOZAccessMode AccessMode() const { return FAccessMode; }
    TVOZShareMode ShareMode() const { return FShareMode; }
    // A lock call last failed because the handle or its storage was gone.
    bool WasCriticalError() const { return FWasCriticalError; }
    // The OS descriptor, for the tests of the recovery path.
    rtl::File& Handle() { return FHandle; }

    int32_t DesignOpenCount = 0;

private:
    void CheckOpened(const char* Operation) const;
    void CheckClosed(const char* Operation) const;
    std::string OSName() const;
    // Runs an OS step, and once more after a successful ReopenDatabaseFile
    // when it failed; the second result is final.
    template <class Step>
    int Retry(Step step);
    bool ReadStep(void* Buffer, int64_t Count, int64_t Position);
    bool LockStep(int64_t Offset, int32_t Count, bool Unlock);
    bool RegionLocked(int64_t Offset, int64_t Count);
    [[noreturn]] void RaiseTransfer(int32_t ErrorCode, const char* Verb, int64_t Position, int64_t Count, int Error);

    std::u16string FFileName;
    TVOZAccessMode FAccessMode = amReadWrite;
    TVOZShareMode FShareMode = smExclusive;
    rtl::File FHandle;
    bool FIsOpened = false;
    bool FWasCriticalError = false;
    int FLastError = 0;
};

// One session's view of one table in multi-user mode: how many shared and
// read-write table locks it holds, and the table's state counter as read
// while they are held.
class TVOZDTPCTableInfo {
public:
    explicit TVOZDTPCTableInfo(int32_t ATableID) : TableID(ATableID) {}
    // While the session holds one of these locks, no process changes the table.
    bool IsTableLockedFromModification() const { return TableSLockCount + TableRWLockCount > 0; }
    // Forgets the state counter.
    void Clear() {
        IsMostUpdatedLoaded = false;
        TableState = -1;
    }

    int32_t TableID;
    int32_t TableSLockCount = 0;
    int32_t TableRWLockCount = 0;
    bool IsMostUpdatedLoaded = false;
    int32_t TableState = -1;
};

class TVOZDTPCSessionInfo {
public:
    // The record of the table, made on first use.
    TVOZDTPCTableInfo* GetTableInfo(int32_t TableID);

    std::vector<std::unique_ptr<TVOZDTPCTableInfo>> FTableInfo;  // in order of first use
    std::vector<int32_t> FWorkTableIDs;  // the tables being worked on, innermost last
};

// Which cached pages of a multi-user database are known to be current: a
// page is, for a session, while the session holds a shared or read-write lock
// on the table it is working on, that table's state counter was read during
// the lock, and the page was last used under that same counter value.
class TVOZDiskTablePagesCacheManager {
public:
    // The session's record (SessionID -2 upwards), made on first use.
    TVOZDTPCSessionInfo* GetSessionInfo(int32_t SessionID);
    // Forgets everything about the session. Session numbers are reused, so
    // a session starts and ends with a clean record: a new session must not
    // inherit the lock counts and counter readings of an old one.
    void ClearSessionInfo(int32_t SessionID);

    void TableIsSLocked(int32_t SessionID, int32_t TableID);
    void TableIsSUnlocked(int32_t SessionID, int32_t TableID);
    void TableIsRWLocked(int32_t SessionID, int32_t TableID);
    void TableIsRWUnlocked(int32_t SessionID, int32_t TableID);
    bool GetIsMostUpdatedLoaded(int32_t SessionID, int32_t TableID);
    // Records the counter the first time it is read in a lock period.
    void SetIsMostUpdatedLoaded(int32_t SessionID, int32_t TableID, int32_t TableState);
    void BeginWorkWithTable(int32_t SessionID, int32_t TableID);
    void EndWorkWithTable(int32_t SessionID, int32_t TableID);
    // For the innermost table being worked on: its counter, and whether that
    // counter is reliable now (locked and read during the lock). False
    // without touching WorkTableState when no table is being worked on.
    bool GetWorkTableState(int32_t SessionID, int32_t& WorkTableState);

    // What the multi-user disk page manager answers for a cached page: safe
    // when the page was last tagged under the reliable counter of the work
    // table (that table's, not another's that happens to have the same
    // value); and the tag it then gives the page.
    bool IsSafeNotToSyncPage(int32_t SessionID, const TVOZPage* Page);
    void UpdatePageTableState(int32_t SessionID, TVOZPage* Page);

    int32_t SessionInfoCount() const { return static_cast<int32_t>(FSessionInfo.size()); }

private:
    // The innermost table the session works on; nil when none.
    TVOZDTPCTableInfo* WorkTable(int32_t SessionID);
    void Locked(int32_t SessionID, int32_t TableID, bool RW);
    void Unlocked(int32_t SessionID, int32_t TableID, bool RW);

    std::vector<std::unique_ptr<TVOZDTPCSessionInfo>> FSessionInfo;  // SessionID + 2
};


// ---------------------------------------------------------------------------
// The database file format. All numbers little-endian, records packed; each
// record is kept here as plain fields and moved through explicit byte loads
// and stores.

inline constexpr char VOZDatabaseSignature[] = "VOZDATABASEFILE0";
inline constexpr double VOZVersion = 7.5;
// A file older than this asks for conversion.
inline constexpr double VOZLowestCurrentVersion = 2.99;
inline constexpr uint8_t WriteChangesStarted = 1;
inline constexpr uint8_t WriteChangesFinished = 2;
inline constexpr int32_t VOZ_CONTROL_BLOCK_SIZE = 256;
inline constexpr int32_t OffsetToFreeSpaceManagerLockByte = 2;
inline constexpr int32_t OffsetToTablesLockByte = 3;
inline constexpr int32_t OffsetToDBHeaderLockByte = 4;

struct TVOZDBHeader {
    static constexpr int32_t Size = 76;
    uint8_t Signature[16] = {};
    int16_t HeaderSize = 0;
    double Version = 0;
    uint16_t PageSize = 0;
    uint16_t PageCountInExtent = 0;
    int32_t TotalPageCount = 0;
    int32_t LastUsedPageNo = 0;
    int32_t State = 0;
    uint8_t WriteChangesState = 0;
    uint8_t Encrypted = 0;
    uint8_t Reserved[32] = {};

    void Store(uint8_t* Bytes) const;
    void Load(const uint8_t* Bytes);
};

struct TVOZCryptoHeader {
    static constexpr int32_t Size = 280;
    int16_t CryptoHeaderSize = 0;
    uint8_t CryptoAlgorithm = 0;
    uint8_t CryptoMode = 0;
    uint8_t ControlBlock[VOZ_CONTROL_BLOCK_SIZE] = {};
    uint32_t ControlBlockCRC = 0;
    uint8_t Reserverd[16] = {};

    void Store(uint8_t* Bytes) const;
    void Load(const uint8_t* Bytes);
};

struct TVOZLockedBytes {
    static constexpr int32_t Size = 20;
    int16_t LockedByteSize = 0;
    uint8_t FSMByte = 0;
    uint8_t TablesByte = 0;
    uint8_t DBHeaderByte = 0;
    uint8_t Reserved[15] = {};
};

// The name of a stored page type; 30382 above ptLastType.
std::string PageTypeToStr(uint16_t PageType);
// Raises ErrorCode with both type names when the types differ.
void CheckPageType(uint16_t FoundType, uint16_t WantedType, int32_t ErrorCode);

class TVOZDiskPageManager;

// Which pages of the database file are in use: PFS pages hold one bit per
// page, EAM pages two bits per extent. The maps are read and written straight
// in the file, outside the cache and outside transactions, under the
// database header's byte lock, and the page counters are re-read from the
// file's header at the start of every allocation and release.
class TVOZDatabaseFreeSpaceManager {
public:
    explicit TVOZDatabaseFreeSpaceManager(TVOZDiskPageManager* aPageManager);

    // A page now flagged as used: a free one, or a new one at the end of the
    // file (DesiredStartPageNo is not used).
    int32_t GetPage(int32_t DesiredStartPageNo);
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

    int32_t PageCountInExtent() const { return FPageCountInExtent; }
    int32_t PFSPage_PagesAddressed() const { return FPFSPage_PagesAddressed; }
    int32_t EAMPage_ExtentsAddressed() const { return FEAMPage_ExtentsAddressed; }
    int32_t EAMPage_PagesAddressed() const { return FEAMPage_PagesAddressed; }
    int32_t LastUsedPageNo() const { return FLastUsedPageNo; }
    int32_t TotalPageCount() const { return FTotalPageCount; }
    bool SuppressDBHeaderErrors() const { return FSuppressDBHeaderErrors; }
    void SetSuppressDBHeaderErrors(bool Value) { FSuppressDBHeaderErrors = Value; }

private:
    // Map pages in memory: never cached, never encrypted.
    std::unique_ptr<TVOZPage> NewPage(int32_t PageNo);
    std::unique_ptr<TVOZPage> ReadPage(int32_t PageNo);
    void WriteAndFreePage(std::unique_ptr<TVOZPage>& Page);

    // Header lock with retries, counters re-read; the counters are saved and
    // the lock released on the way out, also after a failure.
    template <class Work>
    void UnderHeaderLock(const TVOZNativeError& LockError, Work work);
    void LoadCounters();
    void SaveCounters();

    bool FindAndReusePage(int32_t& PageNo);
    bool SearchEamPage(int32_t EamPosition, int32_t& PageNo);
    int32_t AddNewPageAndExtentFile();
    void SetPageUsage(int32_t PageNo, bool UsedFlag);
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
};

// The points of a commit and of page writes where a test can make the next
// step fail, as a power cut or a full disk would.
// FileCut: a shrinking file has its new header saved and is about to be cut.
enum class TVOZWriteStep { HeaderStarted, FlushStarted, Page, FlushPages, HeaderFinished, FileCut };

// The page storage of one open database file: its headers, page I/O with
// encryption and CRC, lock bytes, object numbers, allocation through the
// free-space maps, and the commit of a session's changed pages.
//
// A commit writes the header's write state 1 and makes it durable, then
// writes the pages and makes them durable, and only then writes state 2: a
// commit cut short at any point leaves either the old file or one that asks
// for repair, never one that claims to be consistent and is not.
class TVOZDiskPageManager : public TVOZPageManager {
public:
    TVOZDiskPageManager();
    ~TVOZDiskPageManager() override;

    void InitHeaders();
    void CreateAndOpenDatabase(const std::u16string& DatabaseFileName, const TVOZPassword& Password,
                               uint16_t PageSize, uint16_t ExtentPageCount);
    void OpenDatabase(const std::u16string& DatabaseFileName, const TVOZPassword& Password, bool& ReadOnly,
                      bool& RepairNeeded, bool Exclusive, bool& aMultiUser);
    // Closes the file and wipes the password and every cached key schedule.
    void CloseDatabase();
    bool IsFileReadOnly(const std::u16string& DatabaseFileName, bool& MultiUser);
    // Replaces the password held for the open file (the caller re-encrypts);
    // the old text and the cached key schedules are wiped.
    void SetPassword(const TVOZPassword& Password);

    bool GetIsOpened() const;
    TVOZDBHeader* GetDbHeader() { return &FDBHeader; }
    TVOZPassword* GetPassword() { return &FPassword; }
    bool GetEncrypted() const { return FDBHeader.Encrypted != 0; }
    const TVOZCryptoHeader& CryptoHeader() const { return FCryptoHeader; }

    void LoadDBHeader();
    void SaveDBHeader(bool PerformExternalAppUpdateCheck);
    void LoadCryptoHeader();
    void SaveCryptoHeader();
    void LoadLockedBytes();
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
    int32_t InternalReadPageState(int32_t PageNo) override;
    void InternalWritePageState(int32_t PageNo, int32_t PageState);
    void ReadPageRegion(void* Buffer, int32_t PageNo, uint16_t Offset, uint16_t Count);
    void WritePageRegion(const void* Buffer, int32_t PageNo, uint16_t Offset, uint16_t Count);
    int32_t GetPageCount() override;
    bool IsSafeNotToSyncPage(int32_t SessionID, TVOZPage* Page) override;
    void UpdatePageTableState(int32_t SessionID, TVOZPage* Page) override;
    void ExtendFile(int32_t PageCount);
    void TruncateFile(int32_t PageCount);
    void TruncateDatabase();
    void ApplyChanges(int32_t SessionID) override;

    bool LockDBHeader();
    bool UnlockDBHeader();
    bool LockTables();
    bool UnlockTables();
    bool LockFreeSpaceManager();
    bool UnlockFreeSpaceManager();
    bool LockLastObjectID();
    bool UnlockLastObjectID();
    bool LockPageByte(int32_t PageNo, uint16_t Offset);
    bool UnlockPageByte(int32_t PageNo, uint16_t Offset);
    bool IsPageByteLocked(int32_t PageNo, uint16_t Offset);
    bool IsPageRegionLocked(int32_t PageNo, uint16_t Offset, uint16_t Count);

    int32_t GetNextObjectID(int32_t TryCount, int32_t DelayMS);
    void InitObjectID(int32_t TryCount, int32_t DelayMS);

    TVOZDatabaseFile* DatabaseFile() { return FDatabaseFile.get(); }
    TVOZDBHeader* DBHeader() { return &FDBHeader; }
    const TVOZLockedBytes& LockedBytes() const { return FLockedBytes; }
    bool IsOpened() const { return GetIsOpened(); }
    int64_t OffsetToFirstPage() const { return FOffsetToFirstPage; }
    int64_t OffsetToLockedBytes() const { return FOffsetToLockedBytes; }
    int64_t OffsetToDBHeader() const { return FOffsetToDBHeader; }
    TVOZDatabaseFreeSpaceManager* FreeSpaceManager() { return FDatabaseFreeSpaceManager.get(); }
    TVOZDiskTablePagesCacheManager* TablePagesCacheManager() { return FTablePagesCacheManager.get(); }
    bool Exclusive() const { return FExclusive; }
    bool Encrypted() const { return GetEncrypted(); }
    int32_t LockDBHeaderCount() const { return FLockDBHeaderCount; }
    // The counters of the header just read must describe the file (30508);
    // RequireAllPages: the file must also be long enough for them.
    void CheckHeaderCounters(bool RequireAllPages = true) const;
    // The file is long enough for the header's page count.
    bool FileHoldsAllPages() const;

    // Called before each durable step of a commit and before every page
    // write; a test makes a step fail by raising from it.
    std::function<void(TVOZWriteStep)> OnWriteStep;

private:
    void CreateDatabaseFile(const std::u16string& DatabaseFileName, const TVOZPassword& Password, uint16_t PageSize,
                            uint16_t ExtentPageCount);
    void OpenDatabaseFile(const std::u16string& DatabaseFileName, const TVOZPassword& Password, bool& ReadOnly,
                          bool& RepairNeeded, bool Exclusive, bool& aMultiUser);
    // A new file's header values and positions, before a file is made or read.
    void InitLayout();
    void WriteStep(TVOZWriteStep Step);
    // One record of the file's head, read (zeroed first) or written whole;
    // Closed when the file is not open, ErrorCode for a failed transfer.
    void ReadHeadRecord(const TVOZNativeError& Closed, uint8_t* Bytes, int32_t Size, int64_t Offset, int32_t ErrorCode);
    void WriteHeadRecord(const TVOZNativeError& Closed, const uint8_t* Bytes, int32_t Size, int64_t Offset,
                         int32_t ErrorCode);
    // Checks every header field read at open before anything relies on it.
    void CheckOpenedHeaders();
    void CheckOpened(const TVOZNativeError& Error) const;
    void ForgetSecrets();

    std::unique_ptr<TVOZDatabaseFreeSpaceManager> FDatabaseFreeSpaceManager;
    std::unique_ptr<TVOZDatabaseFile> FDatabaseFile;
    TVOZDBHeader FDBHeader;
    TVOZCryptoHeader FCryptoHeader;
    TVOZPassword FPassword;
    TVOZLockedBytes FLockedBytes;
    int32_t FLockDBHeaderCount = 0;
    bool FExclusive = false;
    std::unique_ptr<TVOZDiskTablePagesCacheManager> FTablePagesCacheManager;
    int64_t FOffsetToDBHeader = 0;
    int64_t FOffsetToCryptoHeader = 76;
    int64_t FOffsetToLockedBytes = 356;
    int64_t FOffsetToLastObjectID = 376;
    int64_t FOffsetToFirstPage = 380;
};

}  // namespace voz
