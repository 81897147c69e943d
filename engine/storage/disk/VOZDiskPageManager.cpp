// TVOZDiskPageManager: life cycle, the records of the file's head, create, open and close.
#include "engine/storage/disk/VOZDiskPageManager.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>

#include "engine/foundation/VOZCompression.h"
#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/VOZBaseEngine.h"
#include "engine/storage/disk/VOZDiskPageManagerDetail.h"
#include "platform/rtl/Endian.h"
#include "platform/rtl/Random.h"
#include "platform/rtl/Sleep.h"
#include "platform/rtl/UTF.h"

namespace voz {

using diskdetail::DesignTimeBracket;
using diskdetail::HeaderLockHolder;
using diskdetail::MapGeometryFits;
using diskdetail::RaiseDamaged;
using diskdetail::ScopeExit;

TVOZDiskPageManager::TVOZDiskPageManager()
    : FDatabaseFile(std::make_unique<TVOZDatabaseFile>()),
      FTablePagesCacheManager(std::make_unique<TVOZDiskTablePagesCacheManager>()) {
    InitHeaders();
    FJournal.OnPause = [this](uint32_t ms) { Pause(ms); };
    // A file's pages are read whole and kept until the cache is full: a run
    // that reads thousands takes memory for each.
    UseBufferPool();
}

TVOZDiskPageManager::~TVOZDiskPageManager() {
    try {
        CloseDatabase();
    } catch (...) {
    }
}

void TVOZDiskPageManager::InitHeaders() {
    FDBHeader = TVOZDBHeader{};
    std::memcpy(FDBHeader.Signature, VOZDatabaseSignature, dbheader::SignatureSize);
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

bool TVOZDiskPageManager::IsOpened() const { return FDatabaseFile->IsOpened(); }

void TVOZDiskPageManager::CheckOpened(const TVOZNativeError& Error) const {
    if (!FDatabaseFile->IsOpened() && !IsDesignMode) throw EVOZException(Error);
}

void TVOZDiskPageManager::OpenFileForDesignTime() {
    if (IsDesignMode) FDatabaseFile->OpenFileForDesignTime();
}

void TVOZDiskPageManager::CloseFileForDesignTime() {
    if (IsDesignMode) FDatabaseFile->CloseFileForDesignTime();
}

void TVOZDiskPageManager::Pause(uint32_t ms) {
    if (OnPause)
        OnPause(ms);
    else
        rtl::Sleep(ms);
}

void TVOZDiskPageManager::WriteStep(TVOZWriteStep Step) {
    if (OnWriteStep) OnWriteStep(Step);
}

void TVOZDiskPageManager::ForgetSecrets() {
    FPassword.Clear();
    FPageKey.Reset();
    VOZWipe(FCryptoHeader.ControlBlock, sizeof(FCryptoHeader.ControlBlock));
    VOZClearCipherKeyCache();
}

void TVOZDiskPageManager::SetPassword(const TVOZPassword& Password) {
    FPassword = Password;
    FPageKey.Reset();
    VOZClearCipherKeyCache();
}

void TVOZDiskPageManager::ReadHeadRecord(const TVOZNativeError& Closed, uint8_t* Bytes, int32_t Size, int64_t Offset,
                                         const TVOZNativeError& Failed) {
    CheckOpened(Closed);
    auto bracket = DesignTimeBracket(this);
    std::memset(Bytes, 0, static_cast<size_t>(Size));
    FDatabaseFile->ReadBuffer(Bytes, Size, Offset, Failed);
}

void TVOZDiskPageManager::WriteHeadRecord(const TVOZNativeError& Closed, const uint8_t* Bytes, int32_t Size,
                                          int64_t Offset, const TVOZNativeError& Failed) {
    CheckOpened(Closed);
    auto bracket = DesignTimeBracket(this);
    FDatabaseFile->WriteBuffer(Bytes, Size, Offset, Failed);
}

void TVOZDiskPageManager::LoadDBHeader() {
    uint8_t bytes[TVOZDBHeader::Size];
    ReadHeadRecord(err::E10459, bytes, TVOZDBHeader::Size, FOffsetToDBHeader, err::E10464);
    TakeDBHeader(bytes);
}

void TVOZDiskPageManager::TakeDBHeader(const uint8_t* Bytes) {
    FDBHeader.Load(Bytes);
    FStoredState = FDBHeader.State;
    FStoredCommitId = FDBHeader.CommitId;
    FStoredDatabaseId = FDBHeader.DatabaseId;
    // A commit under way that is not ours: its writer may have died (the
    // header lock is ours now). Its journal tells.
    if (FDBHeader.WriteChangesState != WriteChangesFinished && FLockDBHeaderCount > 0 && FDatabaseFreeSpaceManager &&
        !FCommitting && !FRollingBack)
        RollBackJournalIfNeeded();
}

void TVOZDiskPageManager::SetFileObserver(TVOZFileObserver Observer) {
    FDatabaseFile->OnChange = Observer;
    FJournal.OnChange = Observer;
    if (FJournal.File()) FJournal.File()->OnChange = Observer;
}

void TVOZDiskPageManager::SetFileFault(TVOZFileFault Fault) {
    FDatabaseFile->OnFault = Fault;
    FJournal.OnFault = Fault;
    if (FJournal.File()) FJournal.File()->OnFault = Fault;
}

void TVOZDiskPageManager::SaveDBHeader(bool PerformExternalAppUpdateCheck) {
    CheckOpened(err::E10460);
    auto bracket = DesignTimeBracket(this);
    if (IsDesignMode) {
        uint8_t bytes[TVOZDBHeader::Size] = {};
        FDatabaseFile->ReadBuffer(bytes, TVOZDBHeader::Size, FOffsetToDBHeader, err::E20195);
        TVOZDBHeader onDisk;
        onDisk.Load(bytes);
        if (onDisk.State != FDBHeader.State && onDisk.WriteChangesState == WriteChangesStarted &&
            PerformExternalAppUpdateCheck)
            throw EVOZException(err::E20196);
    }
    // Only the commit moves State (and CommitId): every other header write
    // (the counters of an allocation, a cut, the write state) writes back
    // the state it read. A rollback journal's tie to its commit rests on it.
    assert(FMovingState || (FDBHeader.State == FStoredState && FDBHeader.CommitId == FStoredCommitId &&
                            FDBHeader.DatabaseId == FStoredDatabaseId));
    uint8_t bytes[TVOZDBHeader::Size];
    FDBHeader.Store(bytes);
    WriteHeadRecord(err::E10460, bytes, TVOZDBHeader::Size, FOffsetToDBHeader, err::E10462);
    FStoredState = FDBHeader.State;
    FStoredCommitId = FDBHeader.CommitId;
    FStoredDatabaseId = FDBHeader.DatabaseId;
}

void TVOZDiskPageManager::GiveIdentity() {
    if (FDBHeader.DatabaseId != 0 || FDatabaseFile->AccessMode() != amReadWrite) return;
    // The header as it is now (another process may have given it one, or
    // committed, since it was read).
    LoadDBHeader();
    if (FDBHeader.DatabaseId != 0) return;
    FDBHeader.DatabaseId = diskdetail::DrawId();
    FDBHeader.CommitId = diskdetail::DrawId();
    FMovingState = true;
    ScopeExit done([this] { FMovingState = false; });
    SaveDBHeader(false);
    FDatabaseFile->FlushFileBuffers();
}

void TVOZDiskPageManager::LoadCryptoHeader(std::span<const uint8_t> Head) {
    if (FOffsetToCryptoHeader + TVOZCryptoHeader::Size <= static_cast<int64_t>(Head.size())) {
        FCryptoHeader.Load(Head.data() + FOffsetToCryptoHeader);
        return;
    }
    uint8_t bytes[TVOZCryptoHeader::Size];
    ReadHeadRecord(err::E30436, bytes, TVOZCryptoHeader::Size, FOffsetToCryptoHeader, err::E30439);
    FCryptoHeader.Load(bytes);
}

void TVOZDiskPageManager::SaveCryptoHeader() {
    uint8_t bytes[TVOZCryptoHeader::Size];
    FCryptoHeader.Store(bytes);
    WriteHeadRecord(err::E30437, bytes, TVOZCryptoHeader::Size, FOffsetToCryptoHeader, err::E30438);
}

void TVOZDiskPageManager::LoadLockedBytes(std::span<const uint8_t> Head) {
    // Only the size is read back: the other bytes are lock bytes, held by
    // whoever holds them, and mean nothing.
    uint8_t bytes[lockedbytes::LockedByteSize + 2];
    if (FOffsetToLockedBytes + static_cast<int64_t>(sizeof bytes) <= static_cast<int64_t>(Head.size()))
        std::memcpy(bytes, Head.data() + FOffsetToLockedBytes, sizeof bytes);
    else
        ReadHeadRecord(err::E30441, bytes, sizeof bytes, FOffsetToLockedBytes, err::E30442);
    FLockedBytes.LockedByteSize = rtl::LoadI16(bytes + lockedbytes::LockedByteSize);
}

void TVOZDiskPageManager::SaveLockedBytes() {
    uint8_t bytes[TVOZLockedBytes::Size];
    FLockedBytes.Store(bytes);
    WriteHeadRecord(err::E30443, bytes, TVOZLockedBytes::Size, FOffsetToLockedBytes, err::E30444);
}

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

bool TVOZDiskPageManager::FileHoldsAllPages() const { return HoldsAllPages(FDatabaseFile->GetSize()); }

bool TVOZDiskPageManager::HoldsAllPages(int64_t FileSize) const {
    return FileSize >= FOffsetToFirstPage + int64_t(FDBHeader.TotalPageCount) * FPageSize;
}

void TVOZDiskPageManager::InitLayout() {
    InitHeaders();
    FOffsetToDBHeader = 0;
    FOffsetToCryptoHeader = TVOZDBHeader::Size;
    FOffsetToLockedBytes = FOffsetToCryptoHeader + TVOZCryptoHeader::Size;
    FOffsetToLastObjectID = FOffsetToLockedBytes + TVOZLockedBytes::Size;
    FOffsetToFirstPage = FOffsetToLastObjectID + LastObjectIDSize;
    FLockDBHeaderCount = 0;
    FUnfinishedHeadSeen = false;
}

void TVOZDiskPageManager::CreateAndOpenDatabase(const std::u16string& DatabaseFileName, const TVOZPassword& Password,
                                                uint16_t PageSize, uint16_t ExtentPageCount) {
    if (FDatabaseFile->IsOpened()) throw EVOZException::Fmt(err::E10461, FDatabaseFile->FileName());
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
    // A journal of an earlier file of that name is no journal of this one.
    FJournal.SetDatabaseFileName(DatabaseFileName);
    if (FJournal.FileExists()) rtl::DeleteFile(rtl::UTF16ToUTF8(FJournal.FileName()));
    auto bracket = DesignTimeBracket(this);
    FDBHeader.Encrypted = FPassword.IsEmpty() ? 0 : 0xFF;
    FDBHeader.DatabaseId = diskdetail::DrawId();
    FDBHeader.CommitId = diskdetail::DrawId();
    FStoredState = FDBHeader.State;
    FStoredCommitId = FDBHeader.CommitId;
    FStoredDatabaseId = FDBHeader.DatabaseId;
    FDBHeader.PageSize = PageSize;
    FDBHeader.PageCountInExtent = ExtentPageCount;
    if (!FPassword.IsEmpty()) {
        FCryptoHeader.CryptoAlgorithm = FPassword.CryptoAlgorithm;
        for (uint8_t& b : FCryptoHeader.ControlBlock) b = static_cast<uint8_t>(rtl::CurrentRandom().Next() % 255);
        FCryptoHeader.ControlBlockCRC = CRC32(0, FCryptoHeader.ControlBlock, VOZ_CONTROL_BLOCK_SIZE);
        if (!VOZInternalEncryptBuffer(FPassword.CryptoAlgorithm, FCryptoHeader.ControlBlock, VOZ_CONTROL_BLOCK_SIZE,
                                      FPassword.Password))
            throw EVOZException(err::E20302);
    } else {
        FPassword.Clear();
    }
    SaveDBHeader(true);
    SaveCryptoHeader();
    SaveLockedBytes();
    InitObjectID(5, 100);
    FDatabaseFreeSpaceManager = std::make_unique<TVOZDatabaseFreeSpaceManager>(this);
}

bool TVOZDiskPageManager::IsFileReadOnly(const std::u16string& DatabaseFileName, bool& MultiUser) {
    const std::string name = rtl::UTF16ToUTF8(DatabaseFileName);
    if (rtl::FileIsReadOnly(name)) {
        MultiUser = false;
        return true;
    }
    // Single-user, the probe admits no other open of the file: a database
    // open in another process (or through another handle) is then read-only.
    // A file the system lets this process open for writing (its mode, the
    // file system, the file's attributes all decide at the open) takes
    // writes: the probe writes nothing, so that an open that only reads
    // leaves the file, its modification time included, as it found it.
    rtl::File probe;
    const int refused =
        probe.Open(name, rtl::FileAccess::ReadWrite, MultiUser ? rtl::FileShare::DenyNone : rtl::FileShare::Exclusive);
    if (refused == 0) probe.Close();
    return RefusalMeansReadOnly(refused);
}

bool TVOZDiskPageManager::RefusalMeansReadOnly(int Refused) {
    // No file there (or a folder) is not a read-only file: the open that
    // follows reports it.
    return Refused != 0 && Refused != ENOENT && Refused != ENOTDIR && Refused != EISDIR;
}

void TVOZDiskPageManager::OpenDatabase(const std::u16string& DatabaseFileName, const TVOZPassword& Password,
                                       bool& ReadOnly, bool& RepairNeeded, bool Exclusive, bool& aMultiUser,
                                       std::optional<bool> LookedReadOnly) {
    if (FDatabaseFile->IsOpened()) throw EVOZException::Fmt(err::E10462, FDatabaseFile->FileName());
    try {
        OpenDatabaseFile(DatabaseFileName, Password, ReadOnly, RepairNeeded, Exclusive, aMultiUser, LookedReadOnly);
    } catch (...) {
        // The file stays open for the caller to close; the password does
        // not stay behind.
        ForgetSecrets();
        throw;
    }
}

void TVOZDiskPageManager::OpenDatabaseFile(const std::u16string& DatabaseFileName, const TVOZPassword& Password,
                                           bool& ReadOnly, bool& RepairNeeded, bool Exclusive, bool& aMultiUser,
                                           std::optional<bool> LookedReadOnly) {
    FPassword = Password;
    // The open that may write is its own test of IsFileReadOnly: it opens
    // the file as the probe would, then shares it as asked.
    bool opened = false;
    // The name as the system takes it serves the look, the open and the
    // journal's name: made once.
    const std::string osName = rtl::UTF16ToUTF8(DatabaseFileName);
    if (!ReadOnly && (LookedReadOnly ? *LookedReadOnly : rtl::FileIsReadOnly(osName))) {
        aMultiUser = false;
        ReadOnly = true;
    } else if (!ReadOnly) {
        const int refused = FDatabaseFile->OpenFileProbed(DatabaseFileName, osName,
                                                          aMultiUser ? smShareDenyNone : smExclusive,
                                                          Exclusive ? smExclusive : smShareDenyNone);
        opened = refused == 0;
        ReadOnly = RefusalMeansReadOnly(refused);
    }
    FMultiUser = aMultiUser;
    // Exclusive only when the file is really held so: opened read-only it
    // is shared with writers, and the table locks an exclusive open skips
    // are needed.
    FExclusive = Exclusive && !ReadOnly;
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
    if (!opened) FDatabaseFile->OpenFile(DatabaseFileName, access, share);
    FJournal.SetDatabaseFileName(DatabaseFileName, osName);
    if (IsDesignMode) FDatabaseFile->CloseFile();

    {
        auto bracket = DesignTimeBracket(this);
        int64_t H = 0;
        if (!TryUsingTimeOut([this] { return LockDBHeader(); }, DBHeaderLockRetries, DBHeaderLockDelay, OnPause))
            throw EVOZException(err::E20230);
        // One hold of the header lock serves the whole head: the header, the
        // records behind it, the roll-back of a commit cut short and the
        // pages of dead writers. A commit cut short is so rolled back before
        // anything of the file is read but its head (which commits never
        // change but for the header).
        auto holder = HeaderLockHolder(this);
        // A head at 0 is read once, by the search, under the lock held now:
        // it is the header (and the records behind it) this open takes.
        uint8_t head[TVOZDatabaseFile::HeadReadSize];
        bool headRead = false;
        FDatabaseFile->FindSignature(H, head, headRead);
        FOffsetToDBHeader = H;
        if (H != 0) {
            headRead = false;
            // A database further in the file has its lock byte behind its
            // own header, where every commit takes it: the header is read
            // under that byte, not under a byte of the data before it.
            UnlockDBHeader();
            FOffsetToCryptoHeader = H + TVOZDBHeader::Size;
            FOffsetToLockedBytes = FOffsetToCryptoHeader + TVOZCryptoHeader::Size;
            if (!TryUsingTimeOut([this] { return LockDBHeader(); }, DBHeaderLockRetries, DBHeaderLockDelay, OnPause))
                throw EVOZException(err::E20230);
        }
        const std::span<const uint8_t> headBytes = headRead ? std::span<const uint8_t>(head) : std::span<const uint8_t>();
        if (headRead)
            TakeDBHeader(head);
        else
            LoadDBHeader();
        // A version that is no number at all asks for repair as well.
        RepairNeeded = FDBHeader.WriteChangesState != WriteChangesFinished ||
                       !(FDBHeader.Version >= VOZLowestCurrentVersion);
        if (std::memcmp(FDBHeader.Signature, VOZDatabaseSignature, dbheader::SignatureSize) != 0) {
            char found[dbheader::SignatureSize + 1] = {};
            std::memcpy(found, FDBHeader.Signature, dbheader::SignatureSize);
            throw EVOZException::Fmt(err::E10470, std::string(found), std::string(VOZDatabaseSignature));
        }
        // Every field that positions or sizes anything is checked before use.
        if (FDBHeader.HeaderSize < TVOZDBHeader::Size || !MapGeometryFits(FDBHeader.PageSize, FDBHeader.PageCountInExtent))
            throw EVOZException(err::E20237);
        FPageSize = FDBHeader.PageSize;
        FPageHeaderSize = diskpage::HeaderSize;
        FPageDataSize = static_cast<uint16_t>(FPageSize - diskpage::HeaderSize);
        FOffsetToCryptoHeader = H + FDBHeader.HeaderSize;
        if (const int64_t lockedBytes = FOffsetToCryptoHeader + TVOZCryptoHeader::Size;
            lockedBytes != FOffsetToLockedBytes) {
            // A longer header moves the lock byte along: the hold moves with
            // it, so that it is let go where it is held.
            UnlockDBHeader();
            FOffsetToLockedBytes = lockedBytes;
            if (!TryUsingTimeOut([this] { return LockDBHeader(); }, DBHeaderLockRetries, DBHeaderLockDelay, OnPause))
                throw EVOZException(err::E20230);
        }
        LoadCryptoHeader(headBytes);
        if (FDBHeader.Encrypted != 0) {
            if (FCryptoHeader.CryptoAlgorithm > craSquare) throw EVOZException(err::E20237);
            FPassword.CryptoAlgorithm = static_cast<TVOZCryptoAlgorithm>(FCryptoHeader.CryptoAlgorithm);
            VOZInternalDecryptBuffer(FPassword.CryptoAlgorithm, FCryptoHeader.ControlBlock, VOZ_CONTROL_BLOCK_SIZE,
                                     FPassword.Password);
            if (CRC32(0, FCryptoHeader.ControlBlock, VOZ_CONTROL_BLOCK_SIZE) != FCryptoHeader.ControlBlockCRC)
                throw EVOZException(err::E30445);
        } else {
            // Nothing is encrypted: the text is of no use and is not kept.
            FPassword.Clear();
        }
        if (FOffsetToCryptoHeader + FCryptoHeader.CryptoHeaderSize != FOffsetToLockedBytes)
            throw EVOZException(err::E20237);
        LoadLockedBytes(headBytes);
        if (FLockedBytes.LockedByteSize < OffsetToDBHeaderLockByte + 1) throw EVOZException(err::E20237);
        FOffsetToLastObjectID = FOffsetToLockedBytes + FLockedBytes.LockedByteSize;
        FOffsetToFirstPage = FOffsetToLastObjectID + LastObjectIDSize;
        if (FDBHeader.TotalPageCount < 0 || FDBHeader.LastUsedPageNo < -1) throw EVOZException(err::E20237);
        // One look for the journal serves the roll-back and the pages of
        // dead writers below, all under this one hold: a journal made after
        // the look is a living writer's, which takes no page before the
        // lock is ours no more, and holds its journal.
        const bool journalThere = FJournal.FileExists();
        if (journalThere && RollBackJournalIfNeeded()) {
            LoadDBHeader();
            RepairNeeded = FDBHeader.WriteChangesState != WriteChangesFinished ||
                           !(FDBHeader.Version >= VOZLowestCurrentVersion);
        }
        // A file made before the identity existed gets one now, with
        // no journal of its own left to apply.
        GiveIdentity();
        // Counters that disagree (a crash while the file shrank) are for
        // the repair to set right; nothing is allocated from them
        // meanwhile.
        if (FDBHeader.LastUsedPageNo >= FDBHeader.TotalPageCount) RepairNeeded = true;
        // A file cut short (by a power cut while it grew, say) is
        // repaired, not refused; its missing pages cannot be read
        // meanwhile.
        // The look at the file's length tells its identity and times too,
        // for what is kept of its internal files between opens.
        FFileStatus = FDatabaseFile->GetStatus();
        if (!HoldsAllPages(FFileStatus.Size)) RepairNeeded = true;
        FDatabaseFreeSpaceManager = std::make_unique<TVOZDatabaseFreeSpaceManager>(this);
        // The probe of a writable single-user open admitted no other open of
        // the file: no other process writes it while this one holds it.
        FStateKnown = opened && !ReadOnly && !FMultiUser && !RepairNeeded && !IsDesignMode;
        if (!RepairNeeded) {
            GivePagesBack();
            if (journalThere) GiveBackDeadWritersPages();
        }
        FPagesToGiveBack.clear();
    }
}

void TVOZDiskPageManager::SetSoleWriter(bool Value) {
    // A hold that ends, or that could not be had, lets others write the
    // file: the header read at the open no longer tells its state.
    if (!Value) FStateKnown = false;
    if (Value == FSoleWriter) return;
    // Others may write the file once the hold ends: what it held goes
    // first.
    if (!Value) WriteHeldMaps();
    FSoleWriter = Value;
    ++FSoleWriterStamp;
}

void TVOZDiskPageManager::SetMarksAhead(bool Value) {
    FMarksAhead = Value;
    if (FDatabaseFreeSpaceManager) FDatabaseFreeSpaceManager->SetMarksAhead(Value);
}

std::optional<TVOZKeptFileStamp> TVOZDiskPageManager::KeptState(int32_t SessionID) const {
    if (!FStateKnown || FCommitting || FRollingBack || FWritesClosed || FRepairMode) return std::nullopt;
    if (FDBHeader.WriteChangesState != WriteChangesFinished || FDBHeader.DatabaseId == 0 || FDBHeader.CommitId == 0)
        return std::nullopt;
    // A session sees its own changes: what it reads is not the committed state.
    if (HasChangesToApply(SessionID)) return std::nullopt;
    TVOZKeptFileStamp stamp;
    stamp.File = FFileStatus.Id;
    stamp.FileSize = FFileStatus.Size;
    stamp.ModifiedNs = FFileStatus.ModifiedNs;
    stamp.ChangedNs = FFileStatus.ChangedNs;
    stamp.DatabaseId = FDBHeader.DatabaseId;
    stamp.State = FDBHeader.State;
    stamp.CommitId = FDBHeader.CommitId;
    stamp.PageSize = FPageSize;
    return stamp;
}

void TVOZDiskPageManager::CloseDatabase() {
    FStateKnown = false;
    FRepairMode = false;
    FWritesClosed = false;
    FClosedBecause.clear();
    if (FDatabaseFreeSpaceManager && FDatabaseFile->IsOpened() && FDatabaseFile->AccessMode() == amReadWrite) {
        FDatabaseFreeSpaceManager->ReleaseMarkedAhead();
        WriteHeldMaps();
        // The last open that held the journal outlived every writer that
        // may have died meanwhile without a journal to undo (killed before
        // its commit wrote one): their pages go back now.
        if (FJournal.IsOpened()) GiveBackDeadWritersPages();
    }
    // The last open of the file removes the journal it holds no commit in.
    FJournal.Close(FDatabaseFile->IsOpened() && FDatabaseFile->AccessMode() == amReadWrite);
    ForgetReadOnlyObjectIDs();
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
    // The pages read stand for the file as it was while open: the manager
    // opened again (on a file another process may have changed or made
    // anew meanwhile) reads them afresh, and the plain text of an
    // encrypted file does not outlive its password here.
    ForgetCleanPages();
    ForgetSecrets();
}

}  // namespace voz
