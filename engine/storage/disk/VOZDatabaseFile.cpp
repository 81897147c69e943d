#include "engine/storage/disk/VOZDatabaseFile.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <cstring>

#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZMemory.h"
#include "engine/storage/VOZBaseEngine.h"
#include "engine/storage/format/VOZDatabaseHeader.h"
#include "platform/rtl/Endian.h"
#include "platform/rtl/Sleep.h"
#include "platform/rtl/UTF.h"

namespace voz {

namespace {

constexpr int64_t kScanBlockSize = 10000;

rtl::FileAccess ToOS(TVOZAccessMode mode) {
    switch (mode) {
        case amReadOnly: return rtl::FileAccess::Read;
        case amReadWrite: return rtl::FileAccess::ReadWrite;
    }
    throw EVOZException::Fmt(err::E30366, static_cast<int>(mode));
}

rtl::FileShare ToOS(TVOZShareMode mode) {
    switch (mode) {
        case smExclusive: return rtl::FileShare::Exclusive;
        case smShareDenyNone: return rtl::FileShare::DenyNone;
        case smShareDenyWrite: return rtl::FileShare::DenyWrite;
    }
    throw EVOZException::Fmt(err::E30367, static_cast<int>(mode));
}

bool IsHeaderAt(const uint8_t* p) {
    return std::memcmp(p + dbheader::Signature, VOZDatabaseSignature, dbheader::SignatureSize) == 0 &&
           rtl::LoadI16(p + dbheader::HeaderSize) == dbheader::Size;
}

}  // namespace

bool TryUsingTimeOut(const std::function<bool()>& Func, int32_t TryCount, int32_t DelayMS,
                     const TVOZRetryPause& Pause) {
    const int32_t tries = LockRetries(TryCount);
    const uint32_t ms = static_cast<uint32_t>(DelayMS > 0 ? DelayMS : 0);
    for (int32_t i = 0; i < tries; ++i) {
        if (Func()) return true;
        if (Pause)
            Pause(ms);
        else
            rtl::Sleep(ms);
    }
    return false;
}

TVOZDatabaseFile::~TVOZDatabaseFile() {
    if (FIsOpened) FHandle.Close();
}

uint64_t TVOZDatabaseFile::NewChangeStamp() {
    // Drawn from one counter for all files: a file object made anew (after
    // a close that failed) never repeats a stamp an old one handed out.
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

void TVOZDatabaseFile::CheckOpened(const char* Operation) const {
    if (!FIsOpened) throw EVOZException::Fmt(err::E30376, Operation);
}

void TVOZDatabaseFile::CheckClosed(const char* Operation) const {
    if (FIsOpened) throw EVOZException::Fmt(err::E30377, Operation);
}

void TVOZDatabaseFile::SetFileName(const std::u16string& FileName, const std::string* OSFileName) {
    assert(!OSFileName || *OSFileName == rtl::UTF16ToUTF8(FileName));
    if (OSFileName)
        FOSName.assign(*OSFileName);
    else
        FOSName = rtl::UTF16ToUTF8(FileName);
    FFileName = FileName;
}

template <class Step>
int TVOZDatabaseFile::Retry(Step step) {
    int err = step();
    if (err != 0 && ReopenDatabaseFile()) err = step();
    if (err != 0) FLastError = err;
    return err;
}

void TVOZDatabaseFile::CheckLocksKept() {
    if (FHandle.LocksLost()) throw EVOZException::Fmt(err::E20253, rtl::UTF8Text{OSName()});
}

void TVOZDatabaseFile::CreateAndOpenFile(const std::u16string& FileName) {
    FChangeStamp = NewChangeStamp();
    CheckClosed("CreateFile");
    if (FileName.empty()) throw EVOZException(err::E30374);
    const std::string name = rtl::UTF16ToUTF8(FileName);
    // A file that is in use elsewhere is not deleted, and creating over it
    // below is then refused as well.
    if (rtl::FileExists(name)) rtl::DeleteFile(name);
    SetFileName(FileName, &name);
    FAccessMode = amReadWrite;
    FShareMode = smExclusive;
    if (int err = FHandle.Create(name); err != 0) {
        FLastError = err;
        throw EVOZException::Fmt(err::E30361, rtl::UTF8Text{name}, err, rtl::UTF8Text{rtl::SysErrorMessage(err)});
    }
    FIsOpened = true;
    FWasCriticalError = false;
}

void TVOZDatabaseFile::OpenFile(const std::u16string& FileName, TVOZAccessMode AccessMode, TVOZShareMode ShareMode) {
    FChangeStamp = NewChangeStamp();
    CheckClosed("OpenFile");
    if (&FileName != &FFileName) SetFileName(FileName);
    FAccessMode = AccessMode;
    FShareMode = ShareMode;
    const rtl::FileAccess access = ToOS(AccessMode);
    const rtl::FileShare share = ToOS(ShareMode);
    const std::string name = OSName();
    if (int err = FHandle.Open(name, access, share); err != 0) {
        FLastError = err;
        throw EVOZException::Fmt(err::E30364, rtl::UTF8Text{name}, err, rtl::UTF8Text{rtl::SysErrorMessage(err)});
    }
    FIsOpened = true;
    FWasCriticalError = false;
}

int TVOZDatabaseFile::OpenFileProbed(const std::u16string& FileName, const std::string& OSFileName,
                                     TVOZShareMode Probe, TVOZShareMode ShareMode) {
    FChangeStamp = NewChangeStamp();
    CheckClosed("OpenFile");
    const rtl::FileShare probe = ToOS(Probe);
    const rtl::FileShare share = ToOS(ShareMode);
    SetFileName(FileName, &OSFileName);
    const std::string& name = OSName();
    if (int err = FHandle.Open(name, rtl::FileAccess::ReadWrite, probe); err != 0) return err;
    if (int err = FHandle.Reshare(share); err != 0) {
        FHandle.Close();
        FLastError = err;
        throw EVOZException::Fmt(err::E30364, rtl::UTF8Text{name}, err, rtl::UTF8Text{rtl::SysErrorMessage(err)});
    }
    FAccessMode = amReadWrite;
    FShareMode = ShareMode;
    FIsOpened = true;
    FWasCriticalError = false;
    return 0;
}

void TVOZDatabaseFile::CloseFile() {
    FChangeStamp = NewChangeStamp();
    CheckOpened("CloseFile");
    if (int err = FHandle.Close(); err != 0) {
        FLastError = err;
        // The descriptor is gone all the same; the page manager clears the
        // open state itself when it closes the database.
        throw EVOZException::Fmt(err::E30365, rtl::UTF8Text{OSName()}, err, rtl::UTF8Text{rtl::SysErrorMessage(err)});
    }
    FIsOpened = false;
}

void TVOZDatabaseFile::OpenFileForDesignTime() {
    if (DesignOpenCount == 0) OpenFile(FFileName, FAccessMode, FShareMode);
    ++DesignOpenCount;
}

void TVOZDatabaseFile::CloseFileForDesignTime() {
    if (DesignOpenCount < 1) return;
    if (--DesignOpenCount == 0) CloseFile();
}

bool TVOZDatabaseFile::ReopenDatabaseFile() {
    FChangeStamp = NewChangeStamp();
    int64_t size = 0;
    if (FHandle.GetSize(size) == 0) return true;  // the handle is intact
    for (int32_t attempt = 1; attempt <= ReopenDatabaseFileRetries; ++attempt) {
        if (FHandle.Reopen() == 0) break;
        // A lock another process took meanwhile does not come back by
        // waiting: whatever it protected may have changed already.
        if (FHandle.LocksLost()) return false;
        if (attempt < ReopenDatabaseFileRetries) rtl::Sleep(ReopenDatabaseFileDelay);
    }
    if (!FHandle.IsOpen()) return false;
    FWasCriticalError = false;
    return true;
}

void TVOZDatabaseFile::Seek(int64_t Offset, const TVOZNativeError& Error) {
    CheckOpened("Seek");
    if (Retry([&] { return FHandle.Seek(Offset); }) != 0) {
        CheckLocksKept();
        const std::string name = OSName();
        const int64_t position = GetPosition();
        const int64_t size = GetSize();
        throw EVOZException::Fmt(Error.Code, std::string(err::E30372.Message), Offset,
                                 rtl::UTF8Text{name}, position, size);
    }
}

void TVOZDatabaseFile::SetPosition(int64_t Value) {
    CheckOpened("SetPosition");
    Seek(Value);
}

int64_t TVOZDatabaseFile::GetPosition() {
    CheckOpened("GetPosition");
    int64_t position = 0;
    if (int err = Retry([&] { return FHandle.GetPosition(position); }); err != 0) {
        CheckLocksKept();
        throw EVOZException::Fmt(err::E30373, rtl::UTF8Text{OSName()}, err, rtl::UTF8Text{rtl::SysErrorMessage(err)});
    }
    return position;
}

void TVOZDatabaseFile::SetSize(int64_t NewSize) {
    FChangeStamp = NewChangeStamp();
    CheckOpened("SetSize");
    Tell({TVOZFileChange::SetSize, NewSize, nullptr, 0});
    Seek(NewSize);
    const auto step = [&] {
        const int fault = Fault(TVOZFileCall::SetSize, NewSize, 0);
        return fault != 0 ? fault : FHandle.SetSize(NewSize);
    };
    if (int err = Retry(step); err != 0) {
        CheckLocksKept();
        throw EVOZException::Fmt(err::E30370, rtl::UTF8Text{OSName()}, NewSize, err,
                                 rtl::UTF8Text{rtl::SysErrorMessage(err)});
    }
}

int64_t TVOZDatabaseFile::GetSize() {
    CheckOpened("GetSize");
    int64_t size = 0;
    if (int err = Retry([&] { return FHandle.GetSize(size); }); err != 0) {
        CheckLocksKept();
        throw EVOZException::Fmt(err::E30371, rtl::UTF8Text{OSName()}, err, rtl::UTF8Text{rtl::SysErrorMessage(err)});
    }
    return size;
}

rtl::FileStatus TVOZDatabaseFile::GetStatus() {
    CheckOpened("GetSize");
    rtl::FileStatus status;
    if (int err = Retry([&] { return FHandle.GetStatus(status); }); err != 0) {
        CheckLocksKept();
        throw EVOZException::Fmt(err::E30371, rtl::UTF8Text{OSName()}, err, rtl::UTF8Text{rtl::SysErrorMessage(err)});
    }
    return status;
}

bool TVOZDatabaseFile::ReadStep(void* Buffer, int64_t Count, int64_t Position, int64_t& Done) {
    return Retry([&] {
               const int fault = Fault(TVOZFileCall::Read, Position, Count);
               return fault != 0 ? fault : FHandle.Read(Buffer, Count, Position, Done);
           }) == 0;
}

bool TVOZDatabaseFile::ReadBuffer(void* Buffer, int64_t Count, int64_t Position) {
    int64_t done = 0;
    return ReadBuffer(Buffer, Count, Position, done);
}

bool TVOZDatabaseFile::ReadBuffer(void* Buffer, int64_t Count, int64_t Position, int64_t& Done) {
    CheckOpened("ReadBuffer");
    return ReadStep(Buffer, Count, Position, Done);
}

void TVOZDatabaseFile::RaiseTransfer(const TVOZNativeError& Error, const char* Verb, int64_t Position, int64_t Count,
                                     int OSError) {
    CheckLocksKept();
    const std::string name = OSName();
    const int64_t position = GetPosition();
    const int64_t size = GetSize();
    throw EVOZException::Fmt(Error.Code,
                             std::string("Cannot ") + Verb +
                                 " file: '%s' Position = %d, Count = %d, FilePosition = %d, FileSize = %d, "
                                 "ErrorCode:%d. ErrorMessage: %s",
                             rtl::UTF8Text{name}, Position, Count, position, size, OSError,
                             rtl::UTF8Text{rtl::SysErrorMessage(OSError)});
}

void TVOZDatabaseFile::ReadBuffer(void* Buffer, int64_t Count, int64_t Position, const TVOZNativeError& Error) {
    CheckOpened("ReadBuffer");
    // A read is tried twice before the handle is examined: a transient
    // failure (a busy network share) often clears on its own.
    int64_t done = 0;
    auto step = [&] { return ReadStep(Buffer, Count, Position, done) || ReadStep(Buffer, Count, Position, done); };
    bool ok = step();
    if (!ok && ReopenDatabaseFile()) ok = step();
    if (!ok) RaiseTransfer(Error, "Read from", Position, Count, FLastError);
}

void TVOZDatabaseFile::WriteBuffer(const void* Buffer, int64_t Count, int64_t Position,
                                   const TVOZNativeError& Error) {
    FChangeStamp = NewChangeStamp();
    CheckOpened("WriteBuffer");
    Tell({TVOZFileChange::Write, Position, Buffer, Count});
    Seek(Position, Error);
    const auto step = [&] {
        const int fault = Fault(TVOZFileCall::Write, Position, Count);
        return fault != 0 ? fault : FHandle.Write(Buffer, Count, Position);
    };
    if (int err = Retry(step); err != 0) RaiseTransfer(Error, "Write to", Position, Count, err);
}

void TVOZDatabaseFile::WritePages(const void* Buffer, int32_t PageSize, int32_t Count, int64_t Position,
                                  const TVOZNativeError& Error) {
    FChangeStamp = NewChangeStamp();
    CheckOpened("WriteBuffer");
    const auto* bytes = static_cast<const uint8_t*>(Buffer);
    const auto page = [&](int32_t k) { return bytes + static_cast<size_t>(k) * PageSize; };
    const auto at = [&](int32_t k) { return Position + int64_t(k) * PageSize; };
    Seek(Position, Error);
    // The pages the disk takes, told and asked in order up to the first it
    // refuses, go in one write.
    int32_t taken = 0;
    int fault = 0;
    for (; taken < Count; ++taken) {
        Tell({TVOZFileChange::Write, at(taken), page(taken), PageSize});
        if ((fault = Fault(TVOZFileCall::Write, at(taken), PageSize)) != 0) break;
    }
    if (taken > 0 && FHandle.Write(bytes, int64_t(taken) * PageSize, Position) != 0) {
        // Tried again page by page, after a reopen where the handle went
        // bad, so that the page that fails is the one reported.
        for (int32_t k = 0; k < taken; ++k) {
            const auto step = [&] { return FHandle.Write(page(k), PageSize, at(k)); };
            if (int err = Retry(step); err != 0) RaiseTransfer(Error, "Write to", at(k), PageSize, err);
        }
    }
    if (taken == Count) return;
    // The refused page's first try answered the fault; its second try, and
    // every page after it, are WriteBuffer's.
    bool tried = false;
    const auto step = [&] {
        if (!tried) {
            tried = true;
            return fault;
        }
        const int again = Fault(TVOZFileCall::Write, at(taken), PageSize);
        return again != 0 ? again : FHandle.Write(page(taken), PageSize, at(taken));
    };
    if (int err = Retry(step); err != 0) RaiseTransfer(Error, "Write to", at(taken), PageSize, err);
    for (int32_t k = taken + 1; k < Count; ++k) WriteBuffer(page(k), PageSize, at(k), Error);
}

void TVOZDatabaseFile::FlushFileBuffers() {
    CheckOpened("FlushFileBuffers");
    Tell({TVOZFileChange::Sync, 0, nullptr, 0});
    FlushStep(false);
}

void TVOZDatabaseFile::StartWriteBack(int64_t Position, int64_t Count) noexcept {
    if (FHandle.IsOpen()) (void)FHandle.StartWriteBack(Position, Count);
}

void TVOZDatabaseFile::FlushFileMetadata() {
    CheckOpened("FlushFileMetadata");
    Tell({TVOZFileChange::Sync, 0, nullptr, 0});
    FlushStep(true);
}

void TVOZDatabaseFile::FlushStep(bool Metadata) {
    const auto step = [&] {
        const int fault = Fault(TVOZFileCall::Sync, 0, 0);
        if (fault != 0) return fault;
        return Metadata ? FHandle.FlushAll() : FHandle.Flush();
    };
    // A flush that failed on a sound handle is final: the system may have
    // dropped the written data it could not store and a second flush then
    // reports success for what is no longer there. Only a handle that had
    // gone bad (a dropped share) is reopened and flushed again.
    int err = step();
    if (err != 0) {
        int64_t size = 0;
        if (FHandle.GetSize(size) != 0 && ReopenDatabaseFile()) err = step();
    }
    if (err != 0) {
        FLastError = err;
        CheckLocksKept();
        throw EVOZException::Fmt(err::E30379, rtl::UTF8Text{OSName()}, err, rtl::UTF8Text{rtl::SysErrorMessage(err)});
    }
}

bool TVOZDatabaseFile::LockStep(int64_t Offset, int32_t Count, bool Unlock) {
    auto attempt = [&] { return Unlock ? FHandle.Unlock(Offset, Count) : FHandle.Lock(Offset, Count); };
    int err = attempt();
    if (err == 0) return true;
    if (rtl::IsCriticalFileError(err)) FWasCriticalError = true;
    // A refusal on a healthy handle (another open holds the byte) is final
    // after this check, which costs one fstat and no pause. A broken handle
    // is reopened and the lock tried once more; only a lock really taken
    // counts. A lock lost with the handle is let go all the same: nobody
    // of ours holds it any more.
    if (!ReopenDatabaseFile()) return Unlock && FHandle.LocksLost() && attempt() == 0;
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

bool TVOZDatabaseFile::FindSignature(int64_t& Offset) {
    bool headRead = false;
    return FindSignature(Offset, {}, headRead);
}

bool TVOZDatabaseFile::FindSignature(int64_t& Offset, std::span<uint8_t> Head, bool& HeadRead) {
    HeadRead = false;
    const int64_t saved = GetPosition();
    bool found = false;
    int64_t foundAt = 0;
    try {
        // A candidate counts only when its whole header lies in the file, so
        // its HeaderSize is always the file's own bytes. Nearly every file
        // starts with its header: the scan's block is taken only when it
        // does not, and an open touches no more memory than the head it
        // reads anyway; the bytes that read got tell that the header lies in
        // the file, without asking for its size.
        static_assert(HeadReadSize == dbheader::Size + cryptoheader::Size + lockedbytes::LockedByteSize + 2);
        uint8_t head[std::max<int32_t>(HeadReadSize, dbheader::SignatureSize + dbheader::Size)] = {};
        int64_t headBytes = 0;
        if (ReadBuffer(head, sizeof head, 0, headBytes) && headBytes >= dbheader::Size && IsHeaderAt(head)) {
            found = true;
            if (!Head.empty() && Head.size() <= sizeof head) {
                std::memcpy(Head.data(), head, Head.size());
                HeadRead = true;
            }
        } else {
            const int64_t size = GetSize();
            auto valid = [&](const uint8_t* p, int64_t at) { return at + dbheader::Size <= size && IsHeaderAt(p); };
            // Two bytes beyond the block keep the HeaderSize of a signature
            // that ends the block within reach.
            struct Buffer {
                uint8_t* p = static_cast<uint8_t*>(MemoryManager().AllocMem(kScanBlockSize + 2));
                ~Buffer() { MemoryManager().FreeAndNillMem(p); }
            } buffer;
            uint8_t* p = buffer.p;
            // Consecutive blocks overlap by the signature's length, so a
            // signature across a block's end is whole in the next block.
            const int64_t step = kScanBlockSize - dbheader::SignatureSize;
            for (int64_t block = 0; block < size && !found; block += step) {
                if (!ReadBuffer(p, kScanBlockSize + 2, block)) continue;
                const int64_t inBlock = std::min<int64_t>(size - block, kScanBlockSize);
                for (int64_t i = 0; i + dbheader::SignatureSize <= inBlock; ++i) {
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

}  // namespace voz
