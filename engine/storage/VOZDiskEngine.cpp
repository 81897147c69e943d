/*
 * Keeps a database inside one file. TVOZDatabaseFile wraps the OS handle: a failed call is tried
 * once more after a broken handle is reopened, and it takes the byte locks that processes share.
 * TVOZDiskPageManager lays the file out as a database header, a crypto header, a lock-byte record
 * and the last object number, followed by fixed-size pages. It reads, writes, encrypts and commits
 * those pages through the file object. TVOZDatabaseFreeSpaceManager hands out and frees page
 * numbers from two maps kept in pages of the file: PFS pages hold one used bit per page, and EAM
 * pages hold two bits per extent. It changes them only while the header lock byte is held.
 * TVOZDiskTablePagesCacheManager records, per session, which tables are locked and at which state,
 * so that a multi-user page manager can tell when a cached page need not be synchronized.
 */
#include "engine/storage/VOZDiskEngine.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/foundation/VOZCompression.h"
#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZMemory.h"
#include "engine/storage/VOZBaseEngine.h"
#include "engine/storage/VOZPage.h"
#include "platform/rtl/Endian.h"
#include "platform/rtl/Random.h"
#include "platform/rtl/Sleep.h"
#include "platform/rtl/UTF.h"

namespace voz {

namespace {

// The 16 bytes that IsHeaderAt compares when FindSignature looks for a database header in the
// file.
constexpr char kSignature[] = "VOZDATABASEFILE0";
constexpr int kSignatureSize = 16;
// The HeaderSize value that must follow the signature. It equals the bytes TVOZDBHeader::Store
// writes: 16+2+8+2+2+4+4+4+1+1+32 = 76.
constexpr int16_t kHeaderSize = 76;
// FindSignature reads the file in blocks of this many bytes, plus two.
constexpr int64_t kScanBlockSize = 10000;

// Maps the engine's access mode onto the OS flag. A value outside the enumeration falls out of the
// switch and is raised as an error rather than opening with a guessed mode.
rtl::FileAccess ToOS(TVOZAccessMode mode) {
    switch (mode) {
        case amReadOnly: return rtl::FileAccess::Read;
        case amReadWrite: return rtl::FileAccess::ReadWrite;
    }
    throw EVOZException::Fmt(err::E30366, static_cast<int>(mode));
}

// The same for the share mode: each of the three modes has its OS flag, and any other value
// raises.
rtl::FileShare ToOS(TVOZShareMode mode) {
    switch (mode) {
        case smExclusive: return rtl::FileShare::Exclusive;
        case smShareDenyNone: return rtl::FileShare::DenyNone;
        case smShareDenyWrite: return rtl::FileShare::DenyWrite;
    }
    throw EVOZException::Fmt(err::E30367, static_cast<int>(mode));
}

// A candidate must match all 16 signature bytes and carry 76 in the two bytes after them, so the
// caller must have at least 18 readable bytes at p.
bool IsHeaderAt(const uint8_t* p) {
    return std::memcmp(p, kSignature, kSignatureSize) == 0 && rtl::LoadI16(p + kSignatureSize) == kHeaderSize;
}

}  // namespace

// Calls Func up to TryCount times and returns true at the first success. After each failure, the
// last included, it sleeps DelayMS, and a negative delay counts as 0. With TryCount <= 0 Func is
// not called and the result is false. Example: three failing tries at 100 ms cost about 300 ms.
bool TryUsingTimeOut(const std::function<bool()>& Func, int32_t TryCount, int32_t DelayMS) {
    for (int32_t i = 0; i < TryCount; ++i) {
        if (Func()) return true;
        rtl::Sleep(static_cast<uint32_t>(DelayMS > 0 ? DelayMS : 0));
    }
    return false;
}

// The handle is closed only if this object has it open. A close error is not reported here.
TVOZDatabaseFile::~TVOZDatabaseFile() {
    if (FIsOpened) FHandle.Close();
}

// Guards used by every public file operation; Operation names the call in the error text.
void TVOZDatabaseFile::CheckOpened(const char* Operation) const {
    if (!FIsOpened) throw EVOZException::Fmt(err::E30376, Operation);
}

void TVOZDatabaseFile::CheckClosed(const char* Operation) const {
    if (FIsOpened) throw EVOZException::Fmt(err::E30377, Operation);
}

// FFileName is kept as UTF-16; each OS call and each error text gets it converted to UTF-8.
std::string TVOZDatabaseFile::OSName() const { return rtl::UTF16ToUTF8(FFileName); }

// Runs step once, and once more only if ReopenDatabaseFile reports a usable handle. A nonzero OS
// error that remains is stored in FLastError and returned; success leaves FLastError as it was.
template <class Step>
int TVOZDatabaseFile::Retry(Step step) {
    int err = step();
    if (err != 0 && ReopenDatabaseFile()) err = step();
    if (err != 0) FLastError = err;
    return err;
}

// Creates a new empty file opened read-write and exclusive. An existing file of that name is
// deleted first.
void TVOZDatabaseFile::CreateAndOpenFile(const std::u16string& FileName) {
    CheckClosed("CreateFile");
    if (FileName.empty()) throw EVOZException(err::E30374);
    const std::string name = rtl::UTF16ToUTF8(FileName);
    // A file that is in use elsewhere is not deleted, and creating over it
    // below is then refused as well.
    if (rtl::FileExists(name)) rtl::DeleteFile(name);
    // The name and modes are stored before Create, so a later design-time open uses them, and each
    // newly opened handle starts with FWasCriticalError clear.
    FFileName = FileName;
    FAccessMode = amReadWrite;
    FShareMode = smExclusive;
    if (int err = FHandle.Create(name); err != 0) {
        FLastError = err;
        throw EVOZException::Fmt(err::E30361, name, err, rtl::SysErrorMessage(err));
    }
    FIsOpened = true;
    FWasCriticalError = false;
}

// The name and modes are stored even if the open fails, so OpenFileForDesignTime can try again
// with the same arguments.
void TVOZDatabaseFile::OpenFile(const std::u16string& FileName, TVOZAccessMode AccessMode, TVOZShareMode ShareMode) {
    CheckClosed("OpenFile");
    FFileName = FileName;
    FAccessMode = AccessMode;
    FShareMode = ShareMode;
    // Both modes are converted before the OS call, so an invalid mode raises while the file is
    // still closed.
    const rtl::FileAccess access = ToOS(AccessMode);
    const rtl::FileShare share = ToOS(ShareMode);
    const std::string name = OSName();
    if (int err = FHandle.Open(name, access, share); err != 0) {
        FLastError = err;
        throw EVOZException::Fmt(err::E30364, name, err, rtl::SysErrorMessage(err));
    }
    FIsOpened = true;
    FWasCriticalError = false;
}

void TVOZDatabaseFile::CloseFile() {
    CheckOpened("CloseFile");
    if (int err = FHandle.Close(); err != 0) {
        FLastError = err;
        // The descriptor is gone all the same; the page manager clears the
        // open state itself when it closes the database.
        throw EVOZException::Fmt(err::E30365, OSName(), err, rtl::SysErrorMessage(err));
    }
    FIsOpened = false;
}

// Design-time opens are counted. Only the first opens the file with the stored name and modes, and
// only the matching last close closes it; a close at count 0 does nothing. Example: open, open,
// close leaves the count at 1 and the file open.
void TVOZDatabaseFile::OpenFileForDesignTime() {
    if (DesignOpenCount == 0) OpenFile(FFileName, FAccessMode, FShareMode);
    ++DesignOpenCount;
}

void TVOZDatabaseFile::CloseFileForDesignTime() {
    if (DesignOpenCount < 1) return;
    if (--DesignOpenCount == 0) CloseFile();
}

// Returns true when the handle can be used after the call. A handle that still answers GetSize is
// left alone. Otherwise Reopen is tried up to ReopenDatabaseFileRetries times, with
// ReopenDatabaseFileDelay between tries but not after the last. Success clears FWasCriticalError.
bool TVOZDatabaseFile::ReopenDatabaseFile() {
    int64_t size = 0;
    if (FHandle.GetSize(size) == 0) return true;  // the handle is intact
    for (int32_t attempt = 1; attempt <= ReopenDatabaseFileRetries; ++attempt) {
        if (FHandle.Reopen() == 0) break;
        if (attempt < ReopenDatabaseFileRetries) rtl::Sleep(ReopenDatabaseFileDelay);
    }
    if (!FHandle.IsOpen()) return false;
    FWasCriticalError = false;
    return true;
}

// ErrorCode 0 selects E30372's own code, and the text is E30372's either way. It reports the
// wanted offset with the current position and size, and either of those calls can raise on its
// own.
void TVOZDatabaseFile::Seek(int64_t Offset, int32_t ErrorCode) {
    CheckOpened("Seek");
    if (Retry([&] { return FHandle.Seek(Offset); }) != 0) {
        const std::string name = OSName();
        const int64_t position = GetPosition();
        const int64_t size = GetSize();
        throw EVOZException::Fmt(ErrorCode != 0 ? ErrorCode : err::E30372.Code, std::string(err::E30372.Message), Offset,
                                 name, position, size);
    }
}

// Goes through Seek with error code 0, so a failure reports the default code.
void TVOZDatabaseFile::SetPosition(int64_t Value) {
    CheckOpened("SetPosition");
    Seek(Value, 0);
}

int64_t TVOZDatabaseFile::GetPosition() {
    CheckOpened("GetPosition");
    int64_t position = 0;
    if (int err = Retry([&] { return FHandle.GetPosition(position); }); err != 0)
        throw EVOZException::Fmt(err::E30373, OSName(), err, rtl::SysErrorMessage(err));
    return position;
}

// The position is moved to NewSize before the size is set, and each of the two steps gets its own
// retry.
void TVOZDatabaseFile::SetSize(int64_t NewSize) {
    CheckOpened("SetSize");
    Seek(NewSize, 0);
    if (int err = Retry([&] { return FHandle.SetSize(NewSize); }); err != 0)
        throw EVOZException::Fmt(err::E30370, OSName(), NewSize, err, rtl::SysErrorMessage(err));
}

int64_t TVOZDatabaseFile::GetSize() {
    CheckOpened("GetSize");
    int64_t size = 0;
    if (int err = Retry([&] { return FHandle.GetSize(size); }); err != 0)
        throw EVOZException::Fmt(err::E30371, OSName(), err, rtl::SysErrorMessage(err));
    return size;
}

// One read attempt wrapped in Retry, so a broken handle is reopened once and the OS error is left
// in FLastError.
bool TVOZDatabaseFile::ReadStep(void* Buffer, int64_t Count, int64_t Position) {
    int64_t done = 0;
    return Retry([&] { return FHandle.Read(Buffer, Count, Position, done); }) == 0;
}

// The non-throwing variant: it returns false on failure. FindSignature relies on it to skip blocks
// it cannot read.
bool TVOZDatabaseFile::ReadBuffer(void* Buffer, int64_t Count, int64_t Position) {
    CheckOpened("ReadBuffer");
    return ReadStep(Buffer, Count, Position);
}

// Builds the error for a failed read or write. It asks for the current position and size first, so
// a handle that has failed for good may raise from GetPosition or GetSize instead.
void TVOZDatabaseFile::RaiseTransfer(int32_t ErrorCode, const char* Verb, int64_t Position, int64_t Count, int Error) {
    const std::string name = OSName();
    const int64_t position = GetPosition();
    const int64_t size = GetSize();
    throw EVOZException::Fmt(ErrorCode,
                             std::string("Cannot ") + Verb +
                                 " file: '%s' Position = %d, Count = %d, FilePosition = %d, FileSize = %d, "
                                 "ErrorCode:%d. ErrorMessage: %s",
                             name, Position, Count, position, size, Error, rtl::SysErrorMessage(Error));
}

// The throwing variant reports ErrorCode together with the OS error that Retry last stored in
// FLastError.
void TVOZDatabaseFile::ReadBuffer(void* Buffer, int64_t Count, int64_t Position, int32_t ErrorCode) {
    CheckOpened("ReadBuffer");
    // A read is tried twice before the handle is examined: a transient
    // failure (a busy network share) often clears on its own.
    auto step = [&] { return ReadStep(Buffer, Count, Position) || ReadStep(Buffer, Count, Position); };
    // Each ReadStep already includes Retry's own reopen; the outer reopen check gives the pair of
    // reads one more round.
    bool ok = step();
    if (!ok && ReopenDatabaseFile()) ok = step();
    if (!ok) RaiseTransfer(ErrorCode, "Read from", Position, Count, FLastError);
}

// Seeks to Position with the caller's error code, then writes at Position. A write error is
// reported with that same code.
void TVOZDatabaseFile::WriteBuffer(const void* Buffer, int64_t Count, int64_t Position, int32_t ErrorCode) {
    CheckOpened("WriteBuffer");
    Seek(Position, ErrorCode);
    if (int err = Retry([&] { return FHandle.Write(Buffer, Count, Position); }); err != 0)
        RaiseTransfer(ErrorCode, "Write to", Position, Count, err);
}

// Forces buffered writes out to the device; ApplyChanges calls it before and after the page writes
// of a commit.
void TVOZDatabaseFile::FlushFileBuffers() {
    CheckOpened("FlushFileBuffers");
    if (int err = Retry([&] { return FHandle.Flush(); }); err != 0)
        throw EVOZException::Fmt(err::E30379, OSName(), err, rtl::SysErrorMessage(err));
}

// Shared by LockByte and UnlockByte. An OS error judged critical sets FWasCriticalError, which
// stays set until a reopen or a new open clears it.
bool TVOZDatabaseFile::LockStep(int64_t Offset, int32_t Count, bool Unlock) {
    auto attempt = [&] { return Unlock ? FHandle.Unlock(Offset, Count) : FHandle.Lock(Offset, Count); };
    int err = attempt();
    if (err == 0) return true;
    if (rtl::IsCriticalFileError(err)) FWasCriticalError = true;
    // A refusal on a healthy handle (another open holds the byte) is final
    // after this check, which costs one fstat and no pause. A broken handle
    // is reopened and the lock tried once more; only a lock really taken
    // counts.
    if (!ReopenDatabaseFile()) return false;
    err = attempt();
    if (err == 0) return true;
    if (rtl::IsCriticalFileError(err)) FWasCriticalError = true;
    FLastError = err;
    return false;
}

bool TVOZDatabaseFile::LockByte(int64_t Offset, int32_t Count) {
    CheckOpened("LockByte");
    return LockStep(Offset, Count, false);
}

bool TVOZDatabaseFile::UnlockByte(int64_t Offset, int32_t Count) {
    CheckOpened("UnlockByte");
    const bool ok = LockStep(Offset, Count, true);
    return ok || IsDesignMode;
}

// Shared by IsByteLocked and IsRegionLocked; TestLock's answer counts only when the call itself
// succeeds.
bool TVOZDatabaseFile::RegionLocked(int64_t Offset, int64_t Count) {
    bool locked = true;
    // A question that cannot be answered counts as "locked": nobody may then
    // act as if the bytes were free.
    if (Retry([&] { return FHandle.TestLock(Offset, Count, locked); }) != 0) return true;
    return locked;
}

bool TVOZDatabaseFile::IsByteLocked(int64_t Offset) {
    CheckOpened("IsByteLocked");
    return RegionLocked(Offset, 1);
}

bool TVOZDatabaseFile::IsRegionLocked(int64_t Offset, int32_t Count) {
    CheckOpened("IsRegionLocked");
    return RegionLocked(Offset, Count);
}

// Finds the first offset where a valid database header begins: offset 0 is tried first, then the
// whole file in overlapping blocks. The file position is restored on every way out. Offset is
// written only when a header is found, so a caller's 0 stays 0 otherwise.
bool TVOZDatabaseFile::FindSignature(int64_t& Offset) {
    const int64_t saved = GetPosition();
    bool found = false;
    int64_t foundAt = 0;
    try {
        const int64_t size = GetSize();
        // A candidate counts only when its whole header lies in the file, so
        // its HeaderSize is always the file's own bytes.
        auto valid = [&](const uint8_t* p, int64_t at) { return at + kHeaderSize <= size && IsHeaderAt(p); };
        // Two bytes beyond the block keep the HeaderSize of a signature that
        // ends the block within reach.
        struct Buffer {
            uint8_t* p = static_cast<uint8_t*>(MemoryManager().AllocMem(kScanBlockSize + 2));
            ~Buffer() { MemoryManager().FreeAndNillMem(p); }
        } buffer;
        uint8_t* p = buffer.p;
        // The quick check covers a file whose database starts at its first byte; a header found
        // there leaves foundAt at 0.
        if (ReadBuffer(p, kSignatureSize + kHeaderSize, 0) && valid(p, 0)) {
            found = true;
        } else {
            // Consecutive blocks overlap by the signature's length, so a
            // signature across a block's end is whole in the next block.
            const int64_t step = kScanBlockSize - kSignatureSize;
            for (int64_t block = 0; block < size && !found; block += step) {
                // A block that cannot be read is skipped, and the scan goes on with the next one.
                if (!ReadBuffer(p, kScanBlockSize + 2, block)) continue;
                // Only bytes inside the file are tested: for a last block holding 300 bytes of the
                // file, i stops at 284.
                const int64_t inBlock = std::min<int64_t>(size - block, kScanBlockSize);
                for (int64_t i = 0; i + kSignatureSize <= inBlock; ++i) {
                    if (valid(p + i, block + i)) {
                        found = true;
                        foundAt = block + i;
                        break;
                    }
                }
            }
        }
    } catch (...) {
        SetPosition(saved);
        throw;
    }
    SetPosition(saved);
    if (found) Offset = foundAt;
    return found;
}

// ---------------------------------------------------------------------------
// Table page-state tracking

TVOZDTPCTableInfo* TVOZDTPCSessionInfo::GetTableInfo(int32_t TableID) {
    // Looks the table up by a linear search and creates its record on first use, so every caller
    // gets a record. Records stay until ClearSessionInfo.
    for (auto& t : FTableInfo)
        if (t->TableID == TableID) return t.get();
    FTableInfo.push_back(std::make_unique<TVOZDTPCTableInfo>(TableID));
    return FTableInfo.back().get();
}

// Session infos live in a vector indexed by SessionID + 2 and grown on demand, so any id from
// SYSTEM_SESSION_ID up has a slot; a smaller id is refused. Example: id 5 grows the vector to at
// least 8 entries and uses slot 7.
TVOZDTPCSessionInfo* TVOZDiskTablePagesCacheManager::GetSessionInfo(int32_t SessionID) {
    if (SessionID < SYSTEM_SESSION_ID) throw EVOZException(err::E20186);
    const size_t index = static_cast<size_t>(int64_t(SessionID) + 2);
    while (FSessionInfo.size() <= index) FSessionInfo.push_back(std::make_unique<TVOZDTPCSessionInfo>());
    return FSessionInfo[index].get();
}

// Replaces the session's info with a fresh one, dropping its table records and its work-table
// list.
void TVOZDiskTablePagesCacheManager::ClearSessionInfo(int32_t SessionID) {
    *GetSessionInfo(SessionID) = TVOZDTPCSessionInfo();
}

// Shared and read-write table locks are counted separately, and either kind may be nested.
void TVOZDiskTablePagesCacheManager::Locked(int32_t SessionID, int32_t TableID, bool RW) {
    TVOZDTPCTableInfo* t = GetSessionInfo(SessionID)->GetTableInfo(TableID);
    // A new lock period starts with the counter unknown.
    if (!t->IsTableLockedFromModification()) t->Clear();
    ++(RW ? t->TableRWLockCount : t->TableSLockCount);
}

// A count does not drop below zero, so an unmatched unlock changes nothing. Once
// IsTableLockedFromModification no longer holds, the table's record is cleared.
void TVOZDiskTablePagesCacheManager::Unlocked(int32_t SessionID, int32_t TableID, bool RW) {
    TVOZDTPCTableInfo* t = GetSessionInfo(SessionID)->GetTableInfo(TableID);
    int32_t& count = RW ? t->TableRWLockCount : t->TableSLockCount;
    if (count > 0) --count;
    if (!t->IsTableLockedFromModification()) t->Clear();
}

// Thin entry points that name the lock kind for Locked and Unlocked.
void TVOZDiskTablePagesCacheManager::TableIsSLocked(int32_t SessionID, int32_t TableID) {
    Locked(SessionID, TableID, false);
}
void TVOZDiskTablePagesCacheManager::TableIsSUnlocked(int32_t SessionID, int32_t TableID) {
    Unlocked(SessionID, TableID, false);
}
void TVOZDiskTablePagesCacheManager::TableIsRWLocked(int32_t SessionID, int32_t TableID) {
    Locked(SessionID, TableID, true);
}
void TVOZDiskTablePagesCacheManager::TableIsRWUnlocked(int32_t SessionID, int32_t TableID) {
    Unlocked(SessionID, TableID, true);
}

bool TVOZDiskTablePagesCacheManager::GetIsMostUpdatedLoaded(int32_t SessionID, int32_t TableID) {
    return GetSessionInfo(SessionID)->GetTableInfo(TableID)->IsMostUpdatedLoaded;
}

// The first state set after a Clear is kept; later calls change nothing until the record is
// cleared again.
void TVOZDiskTablePagesCacheManager::SetIsMostUpdatedLoaded(int32_t SessionID, int32_t TableID, int32_t TableState) {
    TVOZDTPCTableInfo* t = GetSessionInfo(SessionID)->GetTableInfo(TableID);
    if (t->IsMostUpdatedLoaded) return;
    t->IsMostUpdatedLoaded = true;
    t->TableState = TableState;
}

// Work tables form a stack per session, and WorkTable answers the last one begun. A table begun
// twice must be ended twice. EndWorkWithTable removes the first matching entry, and ending a table
// that is not there does nothing.
void TVOZDiskTablePagesCacheManager::BeginWorkWithTable(int32_t SessionID, int32_t TableID) {
    GetSessionInfo(SessionID)->FWorkTableIDs.push_back(TableID);
}

void TVOZDiskTablePagesCacheManager::EndWorkWithTable(int32_t SessionID, int32_t TableID) {
    auto& ids = GetSessionInfo(SessionID)->FWorkTableIDs;
    auto it = std::find(ids.begin(), ids.end(), TableID);
    if (it != ids.end()) ids.erase(it);
}

// nullptr when the session works with no table.
TVOZDTPCTableInfo* TVOZDiskTablePagesCacheManager::WorkTable(int32_t SessionID) {
    TVOZDTPCSessionInfo* s = GetSessionInfo(SessionID);
    return s->FWorkTableIDs.empty() ? nullptr : s->GetTableInfo(s->FWorkTableIDs.back());
}

// WorkTableState is set whenever a work table exists. The result is true only if that table is
// locked against change and its most recent state has been loaded.
bool TVOZDiskTablePagesCacheManager::GetWorkTableState(int32_t SessionID, int32_t& WorkTableState) {
    const TVOZDTPCTableInfo* t = WorkTable(SessionID);
    if (!t) return false;
    WorkTableState = t->TableState;
    return t->IsTableLockedFromModification() && t->IsMostUpdatedLoaded;
}

// A page may go unsynchronized only when the work table qualifies as above and the page recorded
// that same state for that same table.
bool TVOZDiskTablePagesCacheManager::IsSafeNotToSyncPage(int32_t SessionID, const TVOZPage* Page) {
    int32_t S = 0, T = 0, TagTable = 0;
    return GetWorkTableState(SessionID, S) && Page->GetTableState(SessionID, T, TagTable) && S == T &&
           TagTable == WorkTable(SessionID)->TableID;
}

// Stamps the page with the work table's state and id, but only when GetWorkTableState vouches for
// that state.
void TVOZDiskTablePagesCacheManager::UpdatePageTableState(int32_t SessionID, TVOZPage* Page) {
    int32_t S = 0;
    if (GetWorkTableState(SessionID, S)) Page->SetTableState(SessionID, S, WorkTable(SessionID)->TableID);
}

// ---------------------------------------------------------------------------
// File format records

void TVOZDBHeader::Store(uint8_t* b) const {
    // Writes the 76-byte on-disk form field by field at fixed offsets through the endian helpers,
    // so the layout depends neither on struct padding nor on host byte order. The buffer must hold
    // 76 bytes.
    std::memcpy(b, Signature, 16);
    rtl::StoreI16(b + 16, HeaderSize);
    uint64_t bits = 0;
    // Version travels as its 8 raw bytes. They are copied into an integer so that StoreU64 can set
    // their byte order.
    std::memcpy(&bits, &Version, 8);
    rtl::StoreU64(b + 18, bits);
    rtl::StoreU16(b + 26, PageSize);
    rtl::StoreU16(b + 28, PageCountInExtent);
    rtl::StoreI32(b + 30, TotalPageCount);
    rtl::StoreI32(b + 34, LastUsedPageNo);
    rtl::StoreI32(b + 38, State);
    b[42] = WriteChangesState;
    b[43] = Encrypted;
    std::memcpy(b + 44, Reserved, 32);
}

// The exact inverse of Store. No field is checked here; OpenDatabaseFile checks them.
void TVOZDBHeader::Load(const uint8_t* b) {
    std::memcpy(Signature, b, 16);
    HeaderSize = rtl::LoadI16(b + 16);
    const uint64_t bits = rtl::LoadU64(b + 18);
    std::memcpy(&Version, &bits, 8);
    PageSize = rtl::LoadU16(b + 26);
    PageCountInExtent = rtl::LoadU16(b + 28);
    TotalPageCount = rtl::LoadI32(b + 30);
    LastUsedPageNo = rtl::LoadI32(b + 34);
    State = rtl::LoadI32(b + 38);
    WriteChangesState = b[42];
    Encrypted = b[43];
    std::memcpy(Reserved, b + 44, 32);
}

// On-disk form: size, then the algorithm and mode bytes, the control block from offset 4, its CRC
// at 260 and 16 reserved bytes at 264.
void TVOZCryptoHeader::Store(uint8_t* b) const {
    rtl::StoreI16(b, CryptoHeaderSize);
    b[2] = CryptoAlgorithm;
    b[3] = CryptoMode;
    std::memcpy(b + 4, ControlBlock, VOZ_CONTROL_BLOCK_SIZE);
    rtl::StoreU32(b + 260, ControlBlockCRC);
    std::memcpy(b + 264, Reserverd, 16);
}

void TVOZCryptoHeader::Load(const uint8_t* b) {
    CryptoHeaderSize = rtl::LoadI16(b);
    CryptoAlgorithm = b[2];
    CryptoMode = b[3];
    std::memcpy(ControlBlock, b + 4, VOZ_CONTROL_BLOCK_SIZE);
    ControlBlockCRC = rtl::LoadU32(b + 260);
    std::memcpy(Reserverd, b + 264, 16);
}

// Looks the name up in VOZPageTypeNames. A type above ptLastType raises instead of reading past
// the table.
std::string PageTypeToStr(uint16_t PageType) {
    if (PageType > ptLastType) throw EVOZException::Fmt(err::E30382, PageType);
    return std::string(VOZPageTypeNames[PageType]);
}

namespace {

[[noreturn]] void RaiseDamaged(const std::string& Why) { throw EVOZException::Fmt(err::E30508, Why); }

// Converts a 64-bit page number or count to int32 and raises the damaged-database error when the
// value is negative or above INT32_MAX. Callers compute in 64 bits first, so an overflow reaches
// this check instead of wrapping.
int32_t ToPageNumber(int64_t Value, const char* What) {
    if (Value < 0 || Value > INT32_MAX)
        RaiseDamaged(rtl::Format("%s %d is outside the page numbers of a database", What, Value));
    return static_cast<int32_t>(Value);
}

// The largest page count an EAM page can cover must be a page number.
bool MapGeometryFits(uint16_t PageSize, uint16_t PageCountInExtent) {
    // With D data bytes per page and E pages per extent, an EAM page covers 4*D*E pages. With D =
    // 4000 and E = 8 that is 128000, far below INT32_MAX. Pages below MinPageSize and empty
    // extents are refused outright.
    if (PageSize < MinPageSize || PageCountInExtent < 1) return false;
    const int64_t data = PageSize - diskpage::HeaderSize;
    return data * 4 * PageCountInExtent <= INT32_MAX;
}

}  // namespace

// Each map operation passes its own ErrorCode, so the error tells which operation met the wrong
// page.
void CheckPageType(uint16_t FoundType, uint16_t WantedType, int32_t ErrorCode) {
    if (FoundType == WantedType) return;
    // A type that has no name (a damaged page) is reported as unknown.
    throw EVOZException::Fmt(ErrorCode, "Wrong page type. Found '%s', but expecting: '%s'", PageTypeToStr(FoundType),
                             PageTypeToStr(WantedType));
}

// ---------------------------------------------------------------------------
// TVOZDatabaseFreeSpaceManager

TVOZDatabaseFreeSpaceManager::TVOZDatabaseFreeSpaceManager(TVOZDiskPageManager* aPageManager)
    : LPageManager(aPageManager) {
    // The geometry is taken from the page manager's header when this manager is made. Each PFS
    // data byte covers 8 pages, and each EAM data byte covers 4 extents of PageCountInExtent
    // pages. Example: 4000 data bytes and 8 pages per extent give 32000 pages per PFS page and
    // 16000 extents, that is 128000 pages, per EAM page.
    const TVOZDBHeader* h = LPageManager->GetDbHeader();
    FPageCountInExtent = h->PageCountInExtent;
    FLastUsedPageNo = h->LastUsedPageNo;
    FTotalPageCount = h->TotalPageCount;
    const int32_t data = LPageManager->PageDataSize();
    FPFSPage_PagesAddressed = data * 8;
    FEAMPage_ExtentsAddressed = data * 4;
    FEAMPage_PagesAddressed = data * 4 * FPageCountInExtent;
}

// The growth step is a tenth of the file, but at least one extent; an empty file grows by 6.
// Example: with 8 pages per extent, 1000 pages grow by 100 and 50 pages grow by 8.
int32_t TVOZDatabaseFreeSpaceManager::AddPagesStep() const {
    if (FTotalPageCount <= 0) return 6;
    return std::max(FTotalPageCount / 10, FPageCountInExtent);
}

// Truncation uses the same step, so the file shrinks only in whole steps.
int32_t TVOZDatabaseFreeSpaceManager::DelPagesStep() const { return AddPagesStep(); }

// A PFS page is the first page of the range it covers: with 32000 pages per PFS page, page 40000
// is mapped by PFS page 32000.
int32_t TVOZDatabaseFreeSpaceManager::PfsPageNoForPageNo(int32_t PageNo) const {
    return PageNo / FPFSPage_PagesAddressed * FPFSPage_PagesAddressed;
}

int32_t TVOZDatabaseFreeSpaceManager::PfsPageNoForPfsPagePosition(int32_t Position) const {
    return ToPageNumber(int64_t(Position) * FPFSPage_PagesAddressed, "PFS page");
}

// The highest PFS position any page of the file needs; an empty file still gets position 0.
int32_t TVOZDatabaseFreeSpaceManager::GetLastPfsPagePosition() const {
    return std::max(FTotalPageCount - 1, 0) / FPFSPage_PagesAddressed;
}

// An EAM page whose natural number is already a PFS page moves to the next page. EAM position 0
// would be page 0, PFS page 0, so it becomes page 1. With 32000 and 128000 pages per PFS and EAM
// page, EAM position 1 becomes page 128001.
int32_t TVOZDatabaseFreeSpaceManager::CorrectEamPageNo(int32_t PageNo) const {
    return PageNo % FPFSPage_PagesAddressed == 0 ? ToPageNumber(int64_t(PageNo) + 1, "EAM page") : PageNo;
}

// Rounds down to the EAM boundary, which undoes CorrectEamPageNo's +1 as long as an EAM page
// covers more than one page.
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

// An extent may straddle two PFS pages when the PFS range is no multiple of the extent. With 8
// pages per extent and 32000 pages per PFS page, extent 5000 holds pages 40000..40007, all under
// PFS position 1.
void TVOZDatabaseFreeSpaceManager::PfsPositionsForExtentPosition(int32_t ExtentPosition, int32_t& FirstPfsPosition,
                                                                 int32_t& LastPfsPosition) const {
    const int64_t first = int64_t(ExtentPosition) * FPageCountInExtent;
    const int64_t last = first + FPageCountInExtent - 1;
    FirstPfsPosition = static_cast<int32_t>(first / FPFSPage_PagesAddressed);
    LastPfsPosition = static_cast<int32_t>(last / FPFSPage_PagesAddressed);
}

// True for every PFS page, every uncorrected EAM position, and the page right after a page that is
// both, where CorrectEamPageNo puts the EAM page. With 32000 and 128000 pages per PFS and EAM
// page, pages 0, 1, 32000, 128000 and 128001 are map pages.
bool TVOZDatabaseFreeSpaceManager::IsPagePfsOrEam(int32_t PageNo) const {
    if (PageNo < 0) return false;
    if (PageNo % FPFSPage_PagesAddressed == 0 || PageNo % FEAMPage_PagesAddressed == 0) return true;
    const int32_t before = PageNo - 1;
    return before % FPFSPage_PagesAddressed == 0 && before % FEAMPage_PagesAddressed == 0;
}

// Map pages are no data pages. GetPage, RemovePage and FreePage use this guard, so the maps cannot
// be reached through the page cache.
void TVOZDatabaseFreeSpaceManager::CheckPageNoForSystemPages(int32_t PageNo) const {
    if (IsPagePfsOrEam(PageNo)) throw EVOZException::Fmt(err::E30434, PageNo);
}

// A fresh map-page buffer. Map pages are kept out of encryption, and the page is dirty so that
// WriteAndFreePage writes it.
std::unique_ptr<TVOZPage> TVOZDatabaseFreeSpaceManager::NewPage(int32_t PageNo) {
    auto page = std::make_unique<TVOZPage>(LPageManager);
    page->SetPageNo(PageNo);
    page->AllocPageBuffer();
    page->SetEncryptionEnabled(false);
    page->SetIsDirty(true);
    return page;
}

// Reads a map page straight from the file, bypassing the page cache. A number outside the file, or
// a read that fails, raises the damaged-database error.
std::unique_ptr<TVOZPage> TVOZDatabaseFreeSpaceManager::ReadPage(int32_t PageNo) {
    if (PageNo < 0 || PageNo >= FTotalPageCount)
        RaiseDamaged(rtl::Format("free-space map page %d lies outside the file's %d pages", PageNo, FTotalPageCount));
    auto page = NewPage(PageNo);
    page->SetIsDirty(false);
    if (!LPageManager->InternalReadPage(page.get()))
        RaiseDamaged(rtl::Format("free-space map page %d cannot be read", PageNo));
    return page;
}

// Writes the page only if it is dirty, then frees it; Page is empty afterwards.
void TVOZDatabaseFreeSpaceManager::WriteAndFreePage(std::unique_ptr<TVOZPage>& Page) {
    if (Page->IsDirty()) LPageManager->InternalWritePage(Page.get());
    Page.reset();
}

// Reloads the header and takes its counters both as working values and as the last saved ones, so
// that SaveCounters can tell what changed.
void TVOZDatabaseFreeSpaceManager::LoadCounters() {
    LPageManager->LoadDBHeader();
    LPageManager->CheckHeaderCounters();
    const TVOZDBHeader* h = LPageManager->GetDbHeader();
    FLastUsedPageNo = FHeaderLastUsedPageNo = h->LastUsedPageNo;
    FTotalPageCount = FHeaderTotalPageCount = h->TotalPageCount;
}

// Writes the header only if the working counters moved or the held header no longer matches them.
void TVOZDatabaseFreeSpaceManager::SaveCounters() {
    TVOZDBHeader* h = LPageManager->GetDbHeader();
    if (FLastUsedPageNo == FHeaderLastUsedPageNo && FTotalPageCount == FHeaderTotalPageCount &&
        h->LastUsedPageNo == FLastUsedPageNo && h->TotalPageCount == FTotalPageCount)
        return;
    h->LastUsedPageNo = FLastUsedPageNo;
    h->TotalPageCount = FTotalPageCount;
    LPageManager->SaveDBHeader(true);
    FHeaderLastUsedPageNo = FLastUsedPageNo;
    FHeaderTotalPageCount = FTotalPageCount;
}

// Runs work on freshly loaded counters while the header lock byte is held. The lock is taken with
// retries, and LockError is raised if it cannot be had. The counters are saved after the work, and
// the lock is released on every way out. Errors from that cleanup are swallowed, so the first
// error is the one raised.
template <class Work>
void TVOZDatabaseFreeSpaceManager::UnderHeaderLock(const TVOZNativeError& LockError, Work work) {
    if (!TryUsingTimeOut([this] { return LPageManager->LockDBHeader(); }, DBHeaderLockRetries, DBHeaderLockDelay))
        throw EVOZException(LockError);
    bool loaded = false;
    try {
        LoadCounters();
        loaded = true;
        work();
        SaveCounters();
    } catch (...) {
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
    LPageManager->UnlockDBHeader();
}

// Hands out one page number: first a free page recorded in the maps, otherwise a new page from
// growing the file. The argument is not used, and FLastUsedPageNo can only grow here.
int32_t TVOZDatabaseFreeSpaceManager::GetPage(int32_t) {
    int32_t result = -1;
    UnderHeaderLock(err::E20231, [&] {
        if (!FindAndReusePage(result)) result = AddNewPageAndExtentFile();
        if (result > FLastUsedPageNo) FLastUsedPageNo = result;
    });
    return result;
}

// Clears the page's used bit and finds the last used page again by scanning the maps. It then
// shrinks the file if enough free pages follow that page.
void TVOZDatabaseFreeSpaceManager::FreePage(int32_t PageNo) {
    CheckPageNoForSystemPages(PageNo);
    UnderHeaderLock(err::E20232, [&] {
        SetPageUsage(PageNo, false);
        FLastUsedPageNo = FindLastUsedPageNo();
        TruncateFile();
    });
}

// Reads one used bit. A page beyond the file, or whose PFS page lies past the last used page,
// answers false without any read.
bool TVOZDatabaseFreeSpaceManager::GetPageUsageFromPFS(int32_t PageNo) {
    if (PageNo < 0) return false;
    const int32_t pfsNo = PfsPageNoForPageNo(PageNo);
    if (pfsNo > FLastUsedPageNo || pfsNo >= FTotalPageCount || PageNo >= FTotalPageCount) return false;
    auto page = ReadPage(pfsNo);
    CheckPageType(page->HeaderPageType(), ptPFS, 30430);
    const int32_t bit = PageNo % FPFSPage_PagesAddressed;
    return (page->PageData()[bit / 8] >> (bit % 8)) & 1;
}

// The last EAM page is searched first, then the others from the start.
bool TVOZDatabaseFreeSpaceManager::FindAndReusePage(int32_t& PageNo) {
    if (FLastUsedPageNo == -1 || FTotalPageCount == 0) return false;
    const int32_t last = GetLastEamPagePosition();
    if (SearchEamPage(last, PageNo)) return true;
    for (int32_t e = 0; e < last; ++e)
        if (SearchEamPage(e, PageNo)) return true;
    return false;
}

// Works in two passes. The EAM page gives the first extent whose entry lacks the full bit, and the
// PFS pages over that extent are then searched from their start for the first clear bit, which is
// marked used. Only that first extent is tried; if no usable page turns up, the result for this
// EAM page is false.
bool TVOZDatabaseFreeSpaceManager::SearchEamPage(int32_t EamPosition, int32_t& PageNo) {
    const int32_t dataSize = LPageManager->PageDataSize();
    int64_t extent = -1;
    {
        auto eam = ReadPage(EamPageNoForEamPagePosition(EamPosition));
        CheckPageType(eam->HeaderPageType(), ptEAM, 30423);
        const uint8_t* data = eam->PageData();
        // A byte of 0xFF holds four full extents and is skipped. In each pair of bits the higher
        // bit marks the extent full. Example: in byte 0x3F extents 0 to 2 are full and extent 3
        // has entry 0, so extent i*4+3 is chosen.
        for (int32_t i = 0; i < dataSize && extent < 0; ++i) {
            if (data[i] == 0xFF) continue;
            for (int32_t j = 0; j < 4; ++j) {
                if (((data[i] >> (2 * j)) & 2) == 0) {
                    extent = int64_t(EamPosition) * FEAMPage_ExtentsAddressed + int64_t(i) * 4 + j;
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
    // A first PFS position that lies past the file yields nothing; positions past the file are
    // then dropped from the end, keeping at least the first.
    if (int64_t(first) * FPFSPage_PagesAddressed >= FTotalPageCount) return false;
    while (last > first && int64_t(last) * FPFSPage_PagesAddressed >= FTotalPageCount) --last;
    for (int32_t p = first; p <= last; ++p) {
        auto pfs = ReadPage(PfsPageNoForPfsPagePosition(p));
        CheckPageType(pfs->HeaderPageType(), ptPFS, 30423);
        const uint8_t* data = pfs->PageData();
        for (int32_t i = 0; i < dataSize; ++i) {
            if (data[i] == 0xFF) continue;
            for (int32_t k = 0; k < 8; ++k) {
                if ((data[i] >> k) & 1) continue;
                const int64_t found = int64_t(p) * FPFSPage_PagesAddressed + int64_t(i) * 8 + k;
                // Bits are visited in rising page order, so the first clear bit beyond the file
                // ends the search.
                if (found >= FTotalPageCount) return false;
                // A map page whose bit an interrupted growth left clear is
                // still no page to hand out.
                if (IsPagePfsOrEam(static_cast<int32_t>(found))) continue;
                // The local PFS copy is dropped unwritten before SetPageUsage reads, changes and
                // writes its own copy of that page.
                pfs.reset();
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
    // The map positions that existed before the growth; every position after them gets a new page
    // below.
    const int32_t oldPfs = wasEmpty ? -1 : GetLastPfsPagePosition();
    const int32_t oldEam = wasEmpty ? -1 : GetLastEamPagePosition();

    // The new page is the first non-map page after the last used one, even when free pages lie
    // before it.
    int64_t candidate = int64_t(FLastUsedPageNo) + 1;
    while (IsPagePfsOrEam(ToPageNumber(candidate, "New page"))) ++candidate;
    int64_t increment = AddPagesStep();
    // The file grows by the step, or just far enough to hold the candidate, and then on until its
    // last page is no map page. Example, an empty file: the candidate runs from 0 past map pages 0
    // and 1 to 2, and a step of 6 ends on page 5, which is no map page, so 6 pages are added.
    if (candidate >= FTotalPageCount + increment) increment = candidate - FTotalPageCount + 1;
    while (IsPagePfsOrEam(ToPageNumber(FTotalPageCount + increment - 1, "New page"))) ++increment;
    // The result is unused; the call only checks that the new count is a valid page number.
    ToPageNumber(FTotalPageCount + increment, "Page count");

    const int32_t oldTotal = FTotalPageCount;
    // ExtendFile changes the count in the held header, and the manager's counter is read back from
    // there.
    LPageManager->ExtendFile(static_cast<int32_t>(increment));
    FTotalPageCount = LPageManager->GetDbHeader()->TotalPageCount;

    const int32_t newPfs = GetLastPfsPagePosition();
    const int32_t newEam = GetLastEamPagePosition();
    try {
        // A new PFS page marks its own bit, bit 0 of byte 0, since a PFS page is the first page it
        // covers. A new EAM page starts with its first extent's entry at 1, the value
        // UpdateEamEntry gives an extent that still has free pages.
        for (int32_t p = oldPfs + 1; p <= newPfs; ++p) {
            auto page = NewPage(PfsPageNoForPfsPagePosition(p));
            page->SetHeaderPageType(ptPFS);
            page->PageData()[0] = 0x01;
            WriteAndFreePage(page);
        }
        for (int32_t e = oldEam + 1; e <= newEam; ++e) {
            auto page = NewPage(EamPageNoForEamPagePosition(e));
            page->SetHeaderPageType(ptEAM);
            page->PageData()[0] = 0x01;
            WriteAndFreePage(page);
        }
    } catch (...) {
        // The header must not count pages whose maps were never written;
        // the longer file is harmless, the next growth reuses its room.
        FTotalPageCount = oldTotal;
        LPageManager->GetDbHeader()->TotalPageCount = oldTotal;
        throw;
    }
    // The maps are then completed through the normal setters: each new EAM page's used bit, the
    // EAM entry for each new PFS page, and last the handed-out page. In the empty example this
    // marks page 1, updates extent 0 and marks page 2 used.
    FLastUsedPageNo = static_cast<int32_t>(candidate);
    for (int32_t e = oldEam + 1; e <= newEam; ++e) SetPageUsage(EamPageNoForEamPagePosition(e), true);
    for (int32_t p = oldPfs + 1; p <= newPfs; ++p) UpdateEamEntry(PfsPageNoForPfsPagePosition(p));
    SetPageUsage(FLastUsedPageNo, true);
    return FLastUsedPageNo;
}

// Flips one PFS bit, then refreshes the extent's EAM entry. Setting a bit that is already set, or
// clearing one that is already clear, raises, so a page cannot be handed out or freed twice.
void TVOZDatabaseFreeSpaceManager::SetPageUsage(int32_t PageNo, bool UsedFlag) {
    if (PageNo < 0 || PageNo >= FTotalPageCount) throw EVOZException::Fmt(err::E30430, PageNo, FTotalPageCount);
    auto pfs = ReadPage(PfsPageNoForPageNo(PageNo));
    CheckPageType(pfs->HeaderPageType(), ptPFS, 30424);
    const int32_t bit = PageNo % FPFSPage_PagesAddressed;
    uint8_t& byte = pfs->PageData()[bit / 8];
    const uint8_t mask = static_cast<uint8_t>(1u << (bit % 8));
    if (UsedFlag) {
        if (byte & mask) throw EVOZException::Fmt(err::E30425, PageNo);
        byte = static_cast<uint8_t>(byte | mask);
    } else {
        if (!(byte & mask)) throw EVOZException::Fmt(err::E30427, PageNo);
        byte = static_cast<uint8_t>(byte & ~mask);
    }
    pfs->SetIsDirty(true);
    WriteAndFreePage(pfs);
    UpdateEamEntry(PageNo);
}

// Recomputes an extent's two-bit entry from the PFS bits of its pages: 3 when every page is used,
// 1 when any is free, 0 when none is counted. The scan stops as soon as it has seen both a used
// and a free page.
void TVOZDatabaseFreeSpaceManager::UpdateEamEntry(int32_t PageNo) {
    if (PageNo < 0 || PageNo >= FTotalPageCount) throw EVOZException::Fmt(err::E30431, PageNo, FTotalPageCount);
    const int32_t eamNo = EamPageNoForPageNo(PageNo);
    if (eamNo >= FTotalPageCount) throw EVOZException::Fmt(err::E30431, eamNo, FTotalPageCount);
    auto eam = ReadPage(eamNo);
    CheckPageType(eam->HeaderPageType(), ptEAM, 30428);

    const int32_t extent = PageNo / FPageCountInExtent;
    const int64_t first = int64_t(extent) * FPageCountInExtent;
    const int64_t end = first + FPageCountInExtent;
    int32_t used = 0, free = 0;
    std::unique_ptr<TVOZPage> pfs;
    for (int64_t n = first; n < end && (used == 0 || free == 0); ++n) {
        // Pages past the end of the file count as free: an extent that the
        // file only partly holds is never recorded as full.
        if (n >= FTotalPageCount) {
            ++free;
            continue;
        }
        const int32_t pfsNo = PfsPageNoForPageNo(static_cast<int32_t>(n));
        // Consecutive pages mostly share one PFS page, so it is read again only when the PFS page
        // number changes.
        if (!pfs || pfs->PageNo() != pfsNo) {
            pfs = ReadPage(pfsNo);
            CheckPageType(pfs->HeaderPageType(), ptPFS, 30424);
        }
        const int32_t bit = static_cast<int32_t>(n % FPFSPage_PagesAddressed);
        if ((pfs->PageData()[bit / 8] >> (bit % 8)) & 1)
            ++used;
        else
            ++free;
    }
    // Example: an extent of 8 pages with all 8 bits set gives 3; with 7 set and one clear it gives
    // 1.
    const uint8_t value = used + free == 0 ? 0 : free == 0 ? 3 : 1;
    const int32_t index = extent % FEAMPage_ExtentsAddressed;
    uint8_t& byte = eam->PageData()[index / 4];
    const int shift = 2 * (index % 4);
    // Only the entry's two bits are replaced. The page is marked dirty, and so written, only if
    // the byte changed.
    const uint8_t updated = static_cast<uint8_t>((byte & ~(3u << shift)) | (unsigned(value) << shift));
    if (updated != byte) {
        byte = updated;
        eam->SetIsDirty(true);
    }
    WriteAndFreePage(eam);
}

// Scans the PFS pages from the last down, and each page's bytes and bits from the top. It returns
// the highest used page that is no map page, or -1 when only map pages are used.
int32_t TVOZDatabaseFreeSpaceManager::FindLastUsedPageNo() {
    if (FTotalPageCount == 0) return -1;
    const int32_t dataSize = LPageManager->PageDataSize();
    for (int32_t p = GetLastPfsPagePosition(); p >= 0; --p) {
        auto pfs = ReadPage(PfsPageNoForPfsPagePosition(p));
        CheckPageType(pfs->HeaderPageType(), ptPFS, 30432);
        const uint8_t* data = pfs->PageData();
        for (int32_t i = dataSize - 1; i >= 0; --i) {
            if (data[i] == 0) continue;
            for (int32_t k = 7; k >= 0; --k) {
                if (!((data[i] >> k) & 1)) continue;
                const int64_t n = int64_t(p) * FPFSPage_PagesAddressed + int64_t(i) * 8 + k;
                // A bit beyond the end of the file stands for no page.
                if (n >= FTotalPageCount) continue;
                if (!IsPagePfsOrEam(static_cast<int32_t>(n))) return static_cast<int32_t>(n);
            }
        }
    }
    return -1;
}

// Cuts whole steps of free pages off the end. Example: 1000 pages, last used page 700 and a step
// of 100 leave a tail of 299 free pages, so 200 pages go and 800 remain, fewer if a map page would
// end the file.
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
    LPageManager->GetDbHeader()->LastUsedPageNo = FLastUsedPageNo;
    LPageManager->TruncateFile(FTotalPageCount - newTotal);
    // The page manager's TruncateFile lowered the held count, and the counter is read back from
    // there.
    FTotalPageCount = LPageManager->GetDbHeader()->TotalPageCount;
}

// ---------------------------------------------------------------------------
// TVOZDiskPageManager

namespace {

// Runs its action on every way out of a scope. A failure of the action is
// swallowed: it must not replace an error already on its way.
template <class Action>
class ScopeExit {
public:
    explicit ScopeExit(Action a) : FAction(std::move(a)) {}
    ~ScopeExit() {
        try {
            FAction();
        } catch (...) {
        }
    }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    Action FAction;
};

// Every file access of the page manager is bracketed, so that in a form
// designer the file is open only while it is used.
auto DesignTimeBracket(TVOZDiskPageManager* Manager) {
    Manager->OpenFileForDesignTime();
    return ScopeExit([Manager] { Manager->CloseFileForDesignTime(); });
}

// Releases a counted header lock on every way out.
auto HeaderLockHolder(TVOZDiskPageManager* Manager) {
    return ScopeExit([Manager] { Manager->UnlockDBHeader(); });
}

}  // namespace

// Owns the file object and the table-state tracker. The headers start out as those of an empty
// database: no pages, and LastUsedPageNo -1.
TVOZDiskPageManager::TVOZDiskPageManager()
    : FDatabaseFile(std::make_unique<TVOZDatabaseFile>()),
      FTablePagesCacheManager(std::make_unique<TVOZDiskTablePagesCacheManager>()) {
    InitHeaders();
}

// Closing while destroyed must not throw, so any error is dropped.
TVOZDiskPageManager::~TVOZDiskPageManager() {
    try {
        CloseDatabase();
    } catch (...) {
    }
}

// Resets each header to its defaults: the signature, VOZVersion, no pages, LastUsedPageNo -1 and
// WriteChangesFinished. The size fields are set so that each record states its own length.
void TVOZDiskPageManager::InitHeaders() {
    FDBHeader = TVOZDBHeader{};
    std::memcpy(FDBHeader.Signature, VOZDatabaseSignature, 16);
    FDBHeader.HeaderSize = TVOZDBHeader::Size;
    FDBHeader.Version = VOZVersion;
    FDBHeader.TotalPageCount = 0;
    FDBHeader.LastUsedPageNo = -1;
    FDBHeader.WriteChangesState = WriteChangesFinished;
    FLockedBytes = TVOZLockedBytes{};
    FLockedBytes.LockedByteSize = TVOZLockedBytes::Size;
    FCryptoHeader = TVOZCryptoHeader{};
    FCryptoHeader.CryptoHeaderSize = TVOZCryptoHeader::Size;
}

bool TVOZDiskPageManager::GetIsOpened() const { return FDatabaseFile->IsOpened(); }

// In design mode the file is closed between operations, so a closed file is no error then.
void TVOZDiskPageManager::CheckOpened(const TVOZNativeError& Error) const {
    if (!FDatabaseFile->IsOpened() && !IsDesignMode) throw EVOZException(Error);
}

void TVOZDiskPageManager::OpenFileForDesignTime() {
    if (IsDesignMode) FDatabaseFile->OpenFileForDesignTime();
}

void TVOZDiskPageManager::CloseFileForDesignTime() {
    if (IsDesignMode) FDatabaseFile->CloseFileForDesignTime();
}

// OnWriteStep, if it is set, is told of each stage of a page write, a commit or a truncation
// before that stage runs.
void TVOZDiskPageManager::WriteStep(TVOZWriteStep Step) {
    if (OnWriteStep) OnWriteStep(Step);
}

// Clears the password, wipes the decrypted control block and empties the cipher key cache. It runs
// on close and on every failed create or open.
void TVOZDiskPageManager::ForgetSecrets() {
    FPassword.Clear();
    VOZWipe(FCryptoHeader.ControlBlock, sizeof(FCryptoHeader.ControlBlock));
    VOZClearCipherKeyCache();
}

// The key cache is emptied so that nothing cached under the previous password stays in use.
void TVOZDiskPageManager::SetPassword(const TVOZPassword& Password) {
    FPassword = Password;
    VOZClearCipherKeyCache();
}

// Reads one fixed head record at its offset. The buffer is zeroed first, so any part the read does
// not fill holds zeros.
void TVOZDiskPageManager::ReadHeadRecord(const TVOZNativeError& Closed, uint8_t* Bytes, int32_t Size, int64_t Offset,
                                         int32_t ErrorCode) {
    CheckOpened(Closed);
    auto bracket = DesignTimeBracket(this);
    std::memset(Bytes, 0, static_cast<size_t>(Size));
    FDatabaseFile->ReadBuffer(Bytes, Size, Offset, ErrorCode);
}

void TVOZDiskPageManager::WriteHeadRecord(const TVOZNativeError& Closed, const uint8_t* Bytes, int32_t Size,
                                          int64_t Offset, int32_t ErrorCode) {
    CheckOpened(Closed);
    auto bracket = DesignTimeBracket(this);
    FDatabaseFile->WriteBuffer(Bytes, Size, Offset, ErrorCode);
}

// Replaces the held header with the file's copy; callers in this file take the header lock first.
void TVOZDiskPageManager::LoadDBHeader() {
    uint8_t bytes[TVOZDBHeader::Size];
    ReadHeadRecord(err::E10459, bytes, TVOZDBHeader::Size, FOffsetToDBHeader, 10464);
    FDBHeader.Load(bytes);
}

// Within this file only the end of ApplyChanges passes false; its own start has written the
// started state.
void TVOZDiskPageManager::SaveDBHeader(bool PerformExternalAppUpdateCheck) {
    CheckOpened(err::E10460);
    auto bracket = DesignTimeBracket(this);
    // Only in design mode is the file's header read back first. If it shows a commit started under
    // a state other than the one held here, the save is refused rather than write over it.
    if (IsDesignMode) {
        uint8_t bytes[TVOZDBHeader::Size] = {};
        FDatabaseFile->ReadBuffer(bytes, TVOZDBHeader::Size, FOffsetToDBHeader, 20195);
        TVOZDBHeader onDisk;
        onDisk.Load(bytes);
        if (onDisk.State != FDBHeader.State && onDisk.WriteChangesState == WriteChangesStarted &&
            PerformExternalAppUpdateCheck)
            throw EVOZException(err::E20196);
    }
    uint8_t bytes[TVOZDBHeader::Size];
    FDBHeader.Store(bytes);
    WriteHeadRecord(err::E10460, bytes, TVOZDBHeader::Size, FOffsetToDBHeader, 10462);
}

void TVOZDiskPageManager::LoadCryptoHeader() {
    uint8_t bytes[TVOZCryptoHeader::Size];
    ReadHeadRecord(err::E30436, bytes, TVOZCryptoHeader::Size, FOffsetToCryptoHeader, 30439);
    FCryptoHeader.Load(bytes);
}

void TVOZDiskPageManager::SaveCryptoHeader() {
    uint8_t bytes[TVOZCryptoHeader::Size];
    FCryptoHeader.Store(bytes);
    WriteHeadRecord(err::E30437, bytes, TVOZCryptoHeader::Size, FOffsetToCryptoHeader, 30438);
}

void TVOZDiskPageManager::LoadLockedBytes() {
    // Only the size is read back: the other bytes are lock bytes, held by
    // whoever holds them, and mean nothing.
    uint8_t bytes[2];
    ReadHeadRecord(err::E30441, bytes, 2, FOffsetToLockedBytes, 30442);
    FLockedBytes.LockedByteSize = rtl::LoadI16(bytes);
}

// The whole record is written so that its lock bytes exist in the file; LockDBHeader and the other
// lock calls take OS byte locks at offsets inside it.
void TVOZDiskPageManager::SaveLockedBytes() {
    uint8_t bytes[TVOZLockedBytes::Size] = {};
    rtl::StoreI16(bytes, FLockedBytes.LockedByteSize);
    bytes[2] = FLockedBytes.FSMByte;
    bytes[3] = FLockedBytes.TablesByte;
    bytes[4] = FLockedBytes.DBHeaderByte;
    std::memcpy(bytes + 5, FLockedBytes.Reserved, 15);
    WriteHeadRecord(err::E30443, bytes, TVOZLockedBytes::Size, FOffsetToLockedBytes, 30444);
}

// Checks the held header against what this manager was opened with. The page size and extent
// length must be unchanged, the counters in range (LastUsedPageNo from -1 to TotalPageCount - 1),
// and, when RequireAllPages is set, the file long enough for every page.
void TVOZDiskPageManager::CheckHeaderCounters(bool RequireAllPages) const {
    const TVOZDBHeader& h = FDBHeader;
    if (h.PageSize != FPageSize || h.PageCountInExtent == 0 ||
        (FDatabaseFreeSpaceManager && h.PageCountInExtent != FDatabaseFreeSpaceManager->PageCountInExtent()))
        RaiseDamaged(rtl::Format("the header's page size %d or pages per extent %d changed", h.PageSize,
                                 h.PageCountInExtent));
    if (h.TotalPageCount < 0 || h.LastUsedPageNo < -1 || h.LastUsedPageNo >= std::max(h.TotalPageCount, 0))
        RaiseDamaged(rtl::Format("TotalPageCount = %d, LastUsedPageNo = %d", h.TotalPageCount, h.LastUsedPageNo));
    if (RequireAllPages && !FileHoldsAllPages()) {
        const int64_t needed = FOffsetToFirstPage + int64_t(h.TotalPageCount) * FPageSize;
        RaiseDamaged(rtl::Format("the file holds %d bytes, its %d pages need %d", FDatabaseFile->GetSize(),
                                 h.TotalPageCount, needed));
    }
}

// Example: with pages of 4096 bytes, 10 pages need FOffsetToFirstPage + 40960 bytes.
bool TVOZDiskPageManager::FileHoldsAllPages() const {
    return FDatabaseFile->GetSize() >= FOffsetToFirstPage + int64_t(FDBHeader.TotalPageCount) * FPageSize;
}

// A fresh layout: headers back to their defaults, then the DB header at 0, the crypto header, the
// lock-byte record, the 4-byte last object number, and the pages after them. OpenDatabaseFile
// later moves these offsets to where the file's own header lies.
void TVOZDiskPageManager::InitLayout() {
    InitHeaders();
    FOffsetToDBHeader = 0;
    FOffsetToCryptoHeader = TVOZDBHeader::Size;
    FOffsetToLockedBytes = FOffsetToCryptoHeader + TVOZCryptoHeader::Size;
    FOffsetToLastObjectID = FOffsetToLockedBytes + TVOZLockedBytes::Size;
    FOffsetToFirstPage = FOffsetToLastObjectID + 4;
    FLockDBHeaderCount = 0;
}

// Validates before touching the file: the map geometry must fit, and a password's algorithm must
// be known. Any failure during creation wipes the secrets.
void TVOZDiskPageManager::CreateAndOpenDatabase(const std::u16string& DatabaseFileName, const TVOZPassword& Password,
                                                uint16_t PageSize, uint16_t ExtentPageCount) {
    if (FDatabaseFile->IsOpened()) throw EVOZException::Fmt(err::E10461, rtl::UTF16ToUTF8(FDatabaseFile->FileName()));
    if (!MapGeometryFits(PageSize, ExtentPageCount))
        RaiseDamaged(rtl::Format("page size %d with %d pages per extent cannot be used", PageSize, ExtentPageCount));
    if (!Password.IsEmpty() && Password.CryptoAlgorithm > craSquare)
        RaiseDamaged(rtl::Format("unknown crypto algorithm %d", static_cast<int>(Password.CryptoAlgorithm)));
    try {
        CreateDatabaseFile(DatabaseFileName, Password, PageSize, ExtentPageCount);
    } catch (...) {
        ForgetSecrets();
        throw;
    }
}

void TVOZDiskPageManager::CreateDatabaseFile(const std::u16string& DatabaseFileName, const TVOZPassword& Password,
                                             uint16_t PageSize, uint16_t ExtentPageCount) {
    FPageSize = PageSize;
    FPageHeaderSize = diskpage::HeaderSize;
    FPageDataSize = static_cast<uint16_t>(PageSize - diskpage::HeaderSize);
    FPassword = Password;
    InitLayout();

    FDatabaseFile->CreateAndOpenFile(DatabaseFileName);
    auto bracket = DesignTimeBracket(this);
    FDBHeader.Encrypted = FPassword.IsEmpty() ? 0 : 0xFF;
    FDBHeader.PageSize = PageSize;
    FDBHeader.PageCountInExtent = ExtentPageCount;
    if (!FPassword.IsEmpty()) {
        FCryptoHeader.CryptoAlgorithm = FPassword.CryptoAlgorithm;
        // With a password, a random control block is made, the CRC of its plain bytes is stored,
        // and the block is encrypted with the password. Opening decrypts it and compares the CRC
        // to tell whether the password matches.
        for (uint8_t& b : FCryptoHeader.ControlBlock) b = static_cast<uint8_t>(rtl::CurrentRandom().Next() % 255);
        FCryptoHeader.ControlBlockCRC = CRC32(0, FCryptoHeader.ControlBlock, VOZ_CONTROL_BLOCK_SIZE);
        if (!VOZInternalEncryptBuffer(FPassword.CryptoAlgorithm, FCryptoHeader.ControlBlock, VOZ_CONTROL_BLOCK_SIZE,
                                      FPassword.Password))
            throw EVOZException(err::E20302);
    } else {
        FPassword.Clear();
    }
    // The new file gets every head record and a zeroed last object number, then a free-space
    // manager over its zero pages.
    SaveDBHeader(true);
    SaveCryptoHeader();
    SaveLockedBytes();
    InitObjectID(5, 100);
    FDatabaseFreeSpaceManager = std::make_unique<TVOZDatabaseFreeSpaceManager>(this);
}

// Answers true when the file cannot be written: its read-only attribute, a failed read-write open,
// or a one-byte write that fails. The probe writes back the byte it read, so the content stays the
// same. If that byte cannot be read the answer is false. MultiUser is cleared only for the
// read-only attribute.
bool TVOZDiskPageManager::IsFileReadOnly(const std::u16string& DatabaseFileName, bool& MultiUser) {
    const std::string name = rtl::UTF16ToUTF8(DatabaseFileName);
    if (rtl::FileIsReadOnly(name)) {
        MultiUser = false;
        return true;
    }
    // Single-user, the probe admits no other open of the file: a database
    // open in another process (or through another handle) is then read-only.
    rtl::File probe;
    if (probe.Open(name, rtl::FileAccess::ReadWrite, MultiUser ? rtl::FileShare::DenyNone : rtl::FileShare::Exclusive) !=
        0)
        return true;
    uint8_t b = 0;
    int64_t done = 0;
    bool result = false;
    if (probe.Read(&b, 1, 0, done) == 0 && done == 1) result = probe.Write(&b, 1, 0) != 0;
    probe.Close();
    return result;
}

void TVOZDiskPageManager::OpenDatabase(const std::u16string& DatabaseFileName, const TVOZPassword& Password,
                                       bool& ReadOnly, bool& RepairNeeded, bool Exclusive, bool& aMultiUser) {
    if (FDatabaseFile->IsOpened()) throw EVOZException::Fmt(err::E10462, rtl::UTF16ToUTF8(FDatabaseFile->FileName()));
    try {
        OpenDatabaseFile(DatabaseFileName, Password, ReadOnly, RepairNeeded, Exclusive, aMultiUser);
    } catch (...) {
        // The file stays open for the caller to close; the password does
        // not stay behind.
        ForgetSecrets();
        throw;
    }
}

void TVOZDiskPageManager::OpenDatabaseFile(const std::u16string& DatabaseFileName, const TVOZPassword& Password,
                                           bool& ReadOnly, bool& RepairNeeded, bool Exclusive, bool& aMultiUser) {
    // The file is probed only when it exists and ReadOnly is not already asked for, and the probe
    // may turn ReadOnly on.
    FPassword = Password;
    if (!ReadOnly && rtl::FileExists(rtl::UTF16ToUTF8(DatabaseFileName)))
        ReadOnly = IsFileReadOnly(DatabaseFileName, aMultiUser);
    FMultiUser = aMultiUser;
    // Exclusive only when the file is really held so: opened read-only it
    // is shared with writers, and the table locks an exclusive open skips
    // are needed.
    FExclusive = Exclusive && !ReadOnly;
    // A read-only open shares with everyone. A read-write open shares too, unless Exclusive, which
    // also ends multi-user mode.
    TVOZAccessMode access = amReadOnly;
    TVOZShareMode share = smShareDenyNone;
    if (!ReadOnly) {
        access = amReadWrite;
        if (Exclusive) {
            share = smExclusive;
            FMultiUser = false;
        }
    }
    InitLayout();
    // In design mode the file is closed right after the open has shown that it works; the bracket
    // below reopens it for the header reads.
    FDatabaseFile->OpenFile(DatabaseFileName, access, share);
    if (IsDesignMode) FDatabaseFile->CloseFile();

    {
        auto bracket = DesignTimeBracket(this);
        int64_t H = 0;
        // The lock byte is first taken at the default layout's offset, with retries, before the
        // signature search.
        if (!TryUsingTimeOut([this] { return LockDBHeader(); }, DBHeaderLockRetries, DBHeaderLockDelay))
            throw EVOZException(err::E20230);
        {
            auto holder = HeaderLockHolder(this);
            FDatabaseFile->FindSignature(H);
            FOffsetToDBHeader = H;
            if (H != 0) {
                // A database further in the file has its lock byte behind its
                // own header, where every commit takes it: the header is read
                // under that byte, not under a byte of the data before it.
                UnlockDBHeader();
                FOffsetToCryptoHeader = H + TVOZDBHeader::Size;
                FOffsetToLockedBytes = FOffsetToCryptoHeader + TVOZCryptoHeader::Size;
                if (!TryUsingTimeOut([this] { return LockDBHeader(); }, DBHeaderLockRetries, DBHeaderLockDelay))
                    throw EVOZException(err::E20230);
            }
            LoadDBHeader();
            // A version that is no number at all asks for repair as well.
            RepairNeeded = FDBHeader.WriteChangesState != WriteChangesFinished ||
                           !(FDBHeader.Version >= VOZLowestCurrentVersion);
        }
        // The signature is checked once the header lock is released; a mismatch reports the found
        // and the expected text.
        if (std::memcmp(FDBHeader.Signature, VOZDatabaseSignature, 16) != 0) {
            char found[17] = {};
            std::memcpy(found, FDBHeader.Signature, 16);
            throw EVOZException::Fmt(err::E10470, std::string(found), std::string(VOZDatabaseSignature));
        }
        // Every field that positions or sizes anything is checked before use.
        if (FDBHeader.HeaderSize < TVOZDBHeader::Size || !MapGeometryFits(FDBHeader.PageSize, FDBHeader.PageCountInExtent))
            throw EVOZException(err::E20237);
        FPageSize = FDBHeader.PageSize;
        FPageHeaderSize = diskpage::HeaderSize;
        FPageDataSize = static_cast<uint16_t>(FPageSize - diskpage::HeaderSize);
        // The offsets after the header follow the file's own HeaderSize, so any header bytes
        // beyond this build's fields are stepped over.
        FOffsetToCryptoHeader = H + FDBHeader.HeaderSize;
        FOffsetToLockedBytes = FOffsetToCryptoHeader + TVOZCryptoHeader::Size;
        LoadCryptoHeader();
        if (FDBHeader.Encrypted != 0) {
            if (FCryptoHeader.CryptoAlgorithm > craSquare) throw EVOZException(err::E20237);
            // The algorithm comes from the file, not from the caller's password.
            FPassword.CryptoAlgorithm = static_cast<TVOZCryptoAlgorithm>(FCryptoHeader.CryptoAlgorithm);
            VOZInternalDecryptBuffer(FPassword.CryptoAlgorithm, FCryptoHeader.ControlBlock, VOZ_CONTROL_BLOCK_SIZE,
                                     FPassword.Password);
            if (CRC32(0, FCryptoHeader.ControlBlock, VOZ_CONTROL_BLOCK_SIZE) != FCryptoHeader.ControlBlockCRC)
                throw EVOZException(err::E30445);
        } else {
            // Nothing is encrypted: the text is of no use and is not kept.
            FPassword.Clear();
        }
        // The recorded crypto header size must equal TVOZCryptoHeader::Size, since the lock-byte
        // record is placed right after it.
        if (FOffsetToCryptoHeader + FCryptoHeader.CryptoHeaderSize != FOffsetToLockedBytes)
            throw EVOZException(err::E20237);
        LoadLockedBytes();
        // The lock-byte record must be long enough to hold the header lock byte.
        if (FLockedBytes.LockedByteSize < OffsetToDBHeaderLockByte + 1) throw EVOZException(err::E20237);
        FOffsetToLastObjectID = FOffsetToLockedBytes + FLockedBytes.LockedByteSize;
        FOffsetToFirstPage = FOffsetToLastObjectID + 4;
        if (FDBHeader.TotalPageCount < 0 || FDBHeader.LastUsedPageNo < -1) throw EVOZException(err::E20237);
        // Counters that disagree (a crash while the file shrank) are for the
        // repair to set right; nothing is allocated from them meanwhile.
        if (FDBHeader.LastUsedPageNo >= FDBHeader.TotalPageCount) RepairNeeded = true;
        // A file cut short (by a power cut while it grew, say) is repaired,
        // not refused; its missing pages cannot be read meanwhile.
        if (!FileHoldsAllPages()) RepairNeeded = true;
        // The free-space manager is made last, from the header that has just been checked.
        FDatabaseFreeSpaceManager = std::make_unique<TVOZDatabaseFreeSpaceManager>(this);
    }
}

// Leaves the file alone when it is not open. The lock count, the free-space manager and the
// secrets are cleared in every case.
void TVOZDiskPageManager::CloseDatabase() {
    if (FDatabaseFile->IsOpened()) {
        try {
            FDatabaseFile->CloseFile();
        } catch (...) {
            // The descriptor is gone either way; a fresh file object is closed.
            FDatabaseFile = std::make_unique<TVOZDatabaseFile>();
        }
    }
    FLockDBHeaderCount = 0;
    FDatabaseFreeSpaceManager.reset();
    ForgetSecrets();
}

// Example: with pages of 4096 bytes, page 3 starts at FOffsetToFirstPage + 12288. A negative
// number raises.
int64_t TVOZDiskPageManager::GetPageOffset(int32_t PageNo) const {
    if (PageNo < 0) throw EVOZException::Fmt(err::E10471, PageNo);
    return FOffsetToFirstPage + int64_t(PageNo) * FPageSize;
}

// Map pages are refused here before the cache is asked, and RemovePage does the same.
TVOZPageHandle TVOZDiskPageManager::GetPage(int32_t SessionID, int32_t PageNo, uint16_t PageType, bool SynchronizeAllowed) {
    if (FDatabaseFreeSpaceManager) FDatabaseFreeSpaceManager->CheckPageNoForSystemPages(PageNo);
    return TVOZPageManager::GetPage(SessionID, PageNo, PageType, SynchronizeAllowed);
}

void TVOZDiskPageManager::RemovePage(int32_t SessionID, int32_t PageNo) {
    if (FDatabaseFreeSpaceManager) FDatabaseFreeSpaceManager->CheckPageNoForSystemPages(PageNo);
    TVOZPageManager::RemovePage(SessionID, PageNo);
}

// A new page gets its number from the free-space manager, which may grow the file; without an open
// database this raises.
void TVOZDiskPageManager::InternalAddPage(TVOZPage* aPage) {
    if (!FDatabaseFreeSpaceManager) throw EVOZException(err::E10459);
    aPage->SetPageNo(FDatabaseFreeSpaceManager->GetPage(-1));
    aPage->AllocPageBuffer();
}

// The page's state on disk is set to deleted before its bit is cleared, so a later
// InternalReadPageState reports it deleted.
void TVOZDiskPageManager::InternalRemovePage(int32_t PageNo) {
    if (!FDatabaseFreeSpaceManager) throw EVOZException(err::E10459);
    FDatabaseFreeSpaceManager->CheckPageNoForSystemPages(PageNo);
    InternalWritePageState(PageNo, DELETED_PAGE_STATE);
    FDatabaseFreeSpaceManager->FreePage(PageNo);
}

bool TVOZDiskPageManager::InternalReadPage(TVOZPage* aPage) {
    auto bracket = DesignTimeBracket(this);
    if (!aPage->PageBuffer()) aPage->AllocPageBuffer();
    uint8_t* buffer = aPage->PageBuffer();
    const int64_t offset = GetPageOffset(aPage->PageNo());
    // A page the file does not hold whole is no page: a short read would
    // leave whatever the buffer held before.
    bool ok = offset + FPageSize <= FDatabaseFile->GetSize() && FDatabaseFile->ReadBuffer(buffer, FPageSize, offset);
    // Reloaded is set even for a failed read, and the page is then marked with the deleted state.
    aPage->SetReloaded(true);
    if (!ok) {
        aPage->SetHeaderState(DELETED_PAGE_STATE);
        return false;
    }
    // Map pages are stored plain. Any other page of an encrypted database has its data part
    // decrypted with the algorithm recorded in the page header, then checked against the stored
    // CRC unless CRC errors are ignored.
    const bool mapPage = FDatabaseFreeSpaceManager && FDatabaseFreeSpaceManager->IsPagePfsOrEam(aPage->PageNo());
    if (GetEncrypted() && !mapPage) {
        uint8_t* data = buffer + FPageHeaderSize;
        VOZInternalDecryptBuffer(static_cast<TVOZCryptoAlgorithm>(buffer[diskpage::Cipherype]), data, FPageDataSize,
                                 FPassword.Password);
        if (!FIgnoreCRCErrors && CRC32(0, data, FPageDataSize) != rtl::LoadU32(buffer + diskpage::CRC32))
            throw EVOZException::Fmt(err::E30446, aPage->PageNo());
    }
    return true;
}

void TVOZDiskPageManager::InternalWritePage(TVOZPage* aPage) {
    auto bracket = DesignTimeBracket(this);
    uint8_t* buffer = aPage->PageBuffer();
    const int64_t offset = GetPageOffset(aPage->PageNo());
    WriteStep(TVOZWriteStep::Page);
    // Each write advances the page's state by one; at LAST_VALID_PAGE_STATE, or from a negative
    // value, it starts again at 0. Example: a page at LAST_VALID_PAGE_STATE - 1 is written with
    // state 0.
    int64_t state = int64_t(aPage->HeaderState()) + 1;
    if (state < 0 || state >= LAST_VALID_PAGE_STATE) state = 0;
    aPage->SetHeaderState(static_cast<int32_t>(state));
    const bool mapPage = FDatabaseFreeSpaceManager && FDatabaseFreeSpaceManager->IsPagePfsOrEam(aPage->PageNo());
    const bool encrypt = GetEncrypted() && !mapPage && aPage->EncryptionEnabled();
    uint8_t* data = buffer + FPageHeaderSize;
    // An unencrypted page carries cipher byte 0 and CRC 0.
    if (!encrypt) {
        buffer[diskpage::Cipherype] = 0;
        rtl::StoreU32(buffer + diskpage::CRC32, 0);
        FDatabaseFile->WriteBuffer(buffer, FPageSize, offset, 10469);
        return;
    }
    const TVOZCryptoAlgorithm alg = FPassword.CryptoAlgorithm;
    buffer[diskpage::Cipherype] = alg;
    // The CRC is taken over the plain data, which is what InternalReadPage checks after
    // decrypting.
    rtl::StoreU32(buffer + diskpage::CRC32, CRC32(0, data, FPageDataSize));
    // A page the cipher could not code must not reach the file as if it had
    // been: its CRC would fail on the next read and the page would be lost.
    if (!VOZInternalEncryptBuffer(alg, data, FPageDataSize, FPassword.Password))
        throw EVOZException::Fmt(err::E10001, aPage->PageNo());
    try {
        FDatabaseFile->WriteBuffer(buffer, FPageSize, offset, 10469);
    } catch (...) {
        VOZInternalDecryptBuffer(alg, data, FPageDataSize, FPassword.Password);
        throw;
    }
    // The page in memory is plain again.
    VOZInternalDecryptBuffer(alg, data, FPageDataSize, FPassword.Password);
}

// Reads only the 4-byte state of a page on disk. Any error answers DELETED_PAGE_STATE instead of
// raising.
int32_t TVOZDiskPageManager::InternalReadPageState(int32_t PageNo) {
    try {
        auto bracket = DesignTimeBracket(this);
        const int64_t at = GetPageOffset(PageNo) + diskpage::State;
        // A page another process cut off the file has no state; a read past
        // the end would answer 0, a state a cached copy may well have.
        if (at + 4 > FDatabaseFile->GetSize()) return DELETED_PAGE_STATE;
        uint8_t bytes[4] = {};
        FDatabaseFile->ReadBuffer(bytes, 4, at, 20197);
        return rtl::LoadI32(bytes);
    } catch (...) {
        return DELETED_PAGE_STATE;
    }
}

void TVOZDiskPageManager::InternalWritePageState(int32_t PageNo, int32_t PageState) {
    auto bracket = DesignTimeBracket(this);
    uint8_t bytes[4];
    rtl::StoreI32(bytes, PageState);
    FDatabaseFile->WriteBuffer(bytes, 4, GetPageOffset(PageNo) + diskpage::State, 20198);
}

// Reads or writes part of a page directly in the file. Offset + Count must stay within the page:
// 100 + 4000 against pages of 4096 raises.
void TVOZDiskPageManager::ReadPageRegion(void* Buffer, int32_t PageNo, uint16_t Offset, uint16_t Count) {
    if (int32_t(Offset) + Count > FPageSize) throw EVOZException::Fmt(err::E10476, int32_t(Offset) + Count, FPageSize);
    auto bracket = DesignTimeBracket(this);
    FDatabaseFile->ReadBuffer(Buffer, Count, GetPageOffset(PageNo) + Offset, 10474);
}

void TVOZDiskPageManager::WritePageRegion(const void* Buffer, int32_t PageNo, uint16_t Offset, uint16_t Count) {
    if (int32_t(Offset) + Count > FPageSize) throw EVOZException::Fmt(err::E10477, int32_t(Offset) + Count, FPageSize);
    auto bracket = DesignTimeBracket(this);
    FDatabaseFile->WriteBuffer(Buffer, Count, GetPageOffset(PageNo) + Offset, 10475);
}

// Reads the count from the file under the header lock, which is taken once without retries and
// released on return.
int32_t TVOZDiskPageManager::GetPageCount() {
    if (!LockDBHeader()) throw EVOZException(err::E20236);
    auto holder = HeaderLockHolder(this);
    LoadDBHeader();
    // A file cut short still tells its count (a repair asks for it).
    CheckHeaderCounters(false);
    return FDBHeader.TotalPageCount;
}

// Outside multi-user mode the answer is always true; otherwise the table-state tracker decides.
bool TVOZDiskPageManager::IsSafeNotToSyncPage(int32_t SessionID, TVOZPage* Page) {
    if (!FMultiUser) return true;
    return FTablePagesCacheManager->IsSafeNotToSyncPage(SessionID, Page);
}

void TVOZDiskPageManager::UpdatePageTableState(int32_t SessionID, TVOZPage* Page) {
    if (FMultiUser) FTablePagesCacheManager->UpdatePageTableState(SessionID, Page);
}

// Raises the held count only; the header is saved by the caller together with its counters.
// Example: 100 pages plus 6 make 106, and the file is set to FOffsetToFirstPage + 106 pages unless
// it is already longer.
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

// A count below 1 or above the page total does nothing.
void TVOZDiskPageManager::TruncateFile(int32_t PageCount) {
    if (PageCount < 1 || PageCount > FDBHeader.TotalPageCount) return;
    auto bracket = DesignTimeBracket(this);
    FDBHeader.TotalPageCount -= PageCount;
    // The header first: a file longer than its header says is sound, a
    // shorter one is not.
    SaveDBHeader(true);
    WriteStep(TVOZWriteStep::FileCut);
    FDatabaseFile->SetSize(FOffsetToFirstPage + int64_t(FDBHeader.TotalPageCount) * FPageSize);
}

// Drops every page after the last used one in one cut.
void TVOZDiskPageManager::TruncateDatabase() {
    const int32_t count = FDBHeader.TotalPageCount - 1 - FDBHeader.LastUsedPageNo;
    if (count > 0) TruncateFile(count);
}

// Commit order: the header is marked started and flushed, the base class writes the pages, they
// are flushed, then the state advances and the header is marked finished. A crash in between
// leaves WriteChangesStarted, which OpenDatabaseFile turns into RepairNeeded.
void TVOZDiskPageManager::ApplyChanges(int32_t SessionID) {
    if (!HasChangesToApply(SessionID)) return;
    // A commit the cache refuses is refused before the header says that a
    // commit is under way.
    CheckCanApplyChanges(SessionID);
    auto bracket = DesignTimeBracket(this);
    if (!TryUsingTimeOut([this] { return LockDBHeader(); }, DBHeaderLockRetries, DBHeaderLockDelay))
        throw EVOZException(err::E20213);
    auto holder = HeaderLockHolder(this);
    LoadDBHeader();
    CheckHeaderCounters();
    FDBHeader.WriteChangesState = WriteChangesStarted;
    WriteStep(TVOZWriteStep::HeaderStarted);
    SaveDBHeader(true);
    WriteStep(TVOZWriteStep::FlushStarted);
    FDatabaseFile->FlushFileBuffers();
    TVOZPageManager::ApplyChanges(SessionID);
    WriteStep(TVOZWriteStep::FlushPages);
    FDatabaseFile->FlushFileBuffers();
    // State advances with unsigned wrap-around, so from INT32_MAX it goes to INT32_MIN.
    FDBHeader.State = static_cast<int32_t>(static_cast<uint32_t>(FDBHeader.State) + 1u);
    FDBHeader.WriteChangesState = WriteChangesFinished;
    WriteStep(TVOZWriteStep::HeaderFinished);
    SaveDBHeader(false);
}

// Counted: only the first lock takes the OS byte lock, and the count rises only on success, so
// nested users in this file share one byte lock.
bool TVOZDiskPageManager::LockDBHeader() {
    if (FLockDBHeaderCount == 0 && !FDatabaseFile->LockByte(FOffsetToLockedBytes + OffsetToDBHeaderLockByte, 1))
        return false;
    ++FLockDBHeaderCount;
    return true;
}

// Only the last matching unlock releases the byte. An unlock with no lock held returns false.
bool TVOZDiskPageManager::UnlockDBHeader() {
    if (FLockDBHeaderCount <= 0) return false;
    if (--FLockDBHeaderCount > 0) return true;
    return FDatabaseFile->UnlockByte(FOffsetToLockedBytes + OffsetToDBHeaderLockByte, 1);
}

// These byte locks are not counted: each call takes or releases its byte directly.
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
// Locks a single byte within a page's range of the file, at the page's offset plus Offset.
bool TVOZDiskPageManager::LockPageByte(int32_t PageNo, uint16_t Offset) {
    return FDatabaseFile->LockByte(GetPageOffset(PageNo) + Offset, 1);
}
bool TVOZDiskPageManager::UnlockPageByte(int32_t PageNo, uint16_t Offset) {
    return FDatabaseFile->UnlockByte(GetPageOffset(PageNo) + Offset, 1);
}
bool TVOZDiskPageManager::IsPageByteLocked(int32_t PageNo, uint16_t Offset) {
    return FDatabaseFile->IsByteLocked(GetPageOffset(PageNo) + Offset);
}
bool TVOZDiskPageManager::IsPageRegionLocked(int32_t PageNo, uint16_t Offset, uint16_t Count) {
    return FDatabaseFile->IsRegionLocked(GetPageOffset(PageNo) + Offset, Count);
}

// Hands out the next object number under the last-object-number byte lock; both arguments are
// unused. A writable file stores the incremented counter: a stored 41 gives 42 and stores 42. A
// read-only file cannot store it, so it answers the counter plus one plus a random amount below
// 10000 and leaves the file as it was.
int32_t TVOZDiskPageManager::GetNextObjectID(int32_t, int32_t) {
    CheckOpened(err::E30399);
    auto bracket = DesignTimeBracket(this);
    if (!TryUsingTimeOut([this] { return LockLastObjectID(); }, LockLastObjectIDRetries, LockLastObjectIDDelay))
        throw EVOZException(err::E30401);
    ScopeExit unlock([this] { UnlockLastObjectID(); });
    uint8_t bytes[4] = {};
    FDatabaseFile->ReadBuffer(bytes, 4, FOffsetToLastObjectID, 30400);
    const int64_t next = int64_t(rtl::LoadI32(bytes)) + 1;
    if (FDatabaseFile->AccessMode() == amReadWrite) {
        if (next > INT32_MAX) RaiseDamaged("the object numbers are used up");
        rtl::StoreI32(bytes, static_cast<int32_t>(next));
        FDatabaseFile->WriteBuffer(bytes, 4, FOffsetToLastObjectID, 30404);
        return static_cast<int32_t>(next);
    }
    const int64_t handed = next + static_cast<int64_t>(rtl::CurrentRandom().Next() % 10000);
    if (handed > INT32_MAX) RaiseDamaged("the object numbers are used up");
    return static_cast<int32_t>(handed);
}

// Resets the stored counter to 0 on a writable file. If the lock cannot be had, or the file is
// read-only, the counter is left as it is and no error is raised.
void TVOZDiskPageManager::InitObjectID(int32_t, int32_t) {
    auto bracket = DesignTimeBracket(this);
    if (!TryUsingTimeOut([this] { return LockLastObjectID(); }, LockLastObjectIDRetries, LockLastObjectIDDelay)) return;
    ScopeExit unlock([this] { UnlockLastObjectID(); });
    if (FDatabaseFile->AccessMode() != amReadWrite) return;
    const uint8_t zero[4] = {};
    FDatabaseFile->WriteBuffer(zero, 4, FOffsetToLastObjectID, 30406);
}

}  // namespace voz
