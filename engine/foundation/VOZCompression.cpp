/*
 * Provides the engine's stream types and the compression routines beneath compressed storage.
 * TVOZStream copies a whole stream to or from another one block by block, with progress calls.
 * TVOZMemoryStream keeps its bytes in engine memory, TVOZFileStream works on a POSIX file handle,
 * and TVOZTemporaryStream starts in memory and moves to a nameless temporary file once it would
 * pass its limit. The free routines turn short reads, short writes and failed seeks into
 * exceptions that carry the caller's code. They also dispatch buffers to zlib, bzip2 or PPM,
 * compute CRC32 and encode a ten-byte file compression header, and zlib failures leave their text
 * in a last-error string kept under a mutex.
 */
#include "engine/foundation/VOZCompression.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/foundation/VOZBZip2.h"
#include "engine/foundation/VOZCrc32Clmul.h"
#include "engine/foundation/VOZErrors.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZMemory.h"
#include "engine/foundation/VOZPPM.h"
#include "engine/foundation/VOZZlib.h"
#include "platform/rtl/Endian.h"
#include "platform/rtl/TempFiles.h"
#include "platform/rtl/UTF.h"

namespace voz {

namespace {

// The message texts shared by every short transfer (the caller's code).
const std::string SCannotReadFromStream(err::E10146.Message);
const std::string SCannotWriteToStream(err::E10147.Message);
const std::string SCannotSetStreamPosition("Cannot set stream position to %d. Position = %d, Size = %d");

// POSIX calls take byte paths, so names are converted to UTF-8 first.
std::string Utf8(const std::u16string& s) { return rtl::UTF16ToUTF8(s); }

}  // namespace

// ---------------------------------------------------------------------------
// TVOZStream

TVOZStream::TVOZStream() : FBlockSize(DefaultMemoryBlockSize) {}

// Lock and Unlock bracket a caller's use of the stream with its mutex and must be paired; none of
// the stream methods here take it themselves.
void TVOZStream::Lock() { FCSect.lock(); }
void TVOZStream::Unlock() { FCSect.unlock(); }

// Without a handler, progress is not reported.
void TVOZStream::DoOnProgress(double PercentDone) {
    if (FOnProgress) FOnProgress(this, PercentDone);
}

// Copies this stream from its start into Stream, at Stream's position, in FBlockSize pieces, then
// puts both positions back. A size of 10000 with block 4096 gives pieces of 4096, 4096 and 1808
// and progress of 40.96, 81.92 and 100, then a closing 100. Any short read or write throws.
void TVOZStream::SaveToStream(rtl::TStream& Stream) {
    if (FBlockSize <= 0) throw EVOZException(err::E10418);
    const int64_t oldPos = Position();
    const int64_t oldStreamPos = Stream.Position();
    SetPosition(0);
    int64_t done = 0;
    DoOnProgress(0);
    const int64_t size = Size();
    std::vector<uint8_t> block(static_cast<size_t>(FBlockSize));
    while (done < size) {
        const int32_t n = FBlockSize < size - done ? FBlockSize : static_cast<int32_t>(size - done);
        const int64_t readPos = Position();
        const int32_t got = Read(block.data(), n);
        if (got != n) throw EVOZException::Fmt(err::E10146, readPos, Size(), n, got);
        const int64_t writePos = Stream.Position();
        const int32_t put = Stream.Write(block.data(), n);
        if (put != n) throw EVOZException::Fmt(err::E10147, writePos, Stream.Size(), n, put);
        done += n;
        DoOnProgress(static_cast<double>(done) / static_cast<double>(size) * 100.0);
    }
    SetPosition(oldPos);
    Stream.SetPosition(oldStreamPos);
    DoOnProgress(100);
}

void TVOZStream::LoadFromStream(rtl::TStream& Stream) { LoadFromStreamWithPosition(Stream, Stream.Size(), 0); }

// Replaces this stream's content with StreamSize bytes of Stream, starting at FromPosition, in
// FBlockSize pieces, then puts both positions back. Progress is the source position over the
// source's whole size, so a range ending before the source's end reaches 100 only at the closing
// call.
void TVOZStream::LoadFromStreamWithPosition(rtl::TStream& Stream, int64_t StreamSize, int64_t FromPosition) {
    if (FBlockSize <= 0) throw EVOZException(err::E10419);
    const int64_t oldPos = Position();
    const int64_t oldStreamPos = Stream.Position();
    Stream.SetPosition(FromPosition);
    SetSize(0);
    SetPosition(0);
    DoOnProgress(0);
    std::vector<uint8_t> block(static_cast<size_t>(FBlockSize));
    const int64_t end = FromPosition + StreamSize;
    int64_t pos = Stream.Position();
    while (pos < end) {
        const int32_t n = FBlockSize < end - pos ? FBlockSize : static_cast<int32_t>(end - pos);
        const int32_t got = Stream.Read(block.data(), n);
        if (got != n) throw EVOZException::Fmt(err::E10148, pos, Stream.Size(), n, got);
        const int64_t writePos = Position();
        const int32_t put = Write(block.data(), n);
        if (put != n) throw EVOZException::Fmt(err::E10149, writePos, Size(), n, put);
        pos = Stream.Position();
        const int64_t streamSize = Stream.Size();
        if (streamSize > 0) DoOnProgress(static_cast<double>(pos) / static_cast<double>(streamSize) * 100.0);
    }
    SetPosition(oldPos);
    Stream.SetPosition(oldStreamPos);
    DoOnProgress(100);
}

void TVOZStream::LoadFromFile(const std::u16string& FileName) {
    // Reading needs no write access: read-only files load too.
    TVOZFileStream file(FileName, rtl::fmOpenRead | rtl::fmShareDenyWrite, false);
    LoadFromStream(file);
}

void TVOZStream::SaveToFile(const std::u16string& FileName) {
    // fmCreate makes the file or empties an existing one.
    TVOZFileStream file(FileName, rtl::fmCreate, false);
    SaveToStream(file);
}

// ---------------------------------------------------------------------------
// TVOZMemoryStream

TVOZMemoryStream::TVOZMemoryStream(void* Buffer, int32_t DefaultAllocatedSize) {
    // A given buffer becomes the stream's own: its size is the memory manager's block size for it,
    // and the destructor frees it through the manager. Without a buffer, DefaultAllocatedSize
    // bytes are reserved while the size stays 0.
    if (Buffer) {
        FBuffer = static_cast<uint8_t*>(Buffer);
        FBufferSize = FAllocatedBufferSize = MemoryManager().GetMemoryBufferSize(Buffer);
    } else if (DefaultAllocatedSize > 0) {
        FBuffer = static_cast<uint8_t*>(MemoryManager().GetMem(DefaultAllocatedSize));
        FAllocatedBufferSize = DefaultAllocatedSize;
    }
}

TVOZMemoryStream::~TVOZMemoryStream() { MemoryManager().FreeAndNillMem(FBuffer); }

// A size of 0 or less frees the buffer. Growth past the reserve doubles the new size, capped at
// MaxMemoryStreamSize: with a reserve of 1000 and a new size of 1500, 3000 is reserved. Shrinking
// keeps the reserve and only lowers the size.
void TVOZMemoryStream::SetSize(int64_t NewSize) {
    if (NewSize <= 0) {
        MemoryManager().FreeAndNillMem(FBuffer);
        FBufferSize = FAllocatedBufferSize = 0;
    } else {
        // The same refusal the memory manager gives a block that large.
        if (NewSize > MaxMemoryStreamSize) throw EVOZException::Fmt(err::E30015, "Out of memory");
        if (!FBuffer) {
            FBuffer = static_cast<uint8_t*>(MemoryManager().GetMem(NewSize));
            FAllocatedBufferSize = NewSize;
        } else if (NewSize > FAllocatedBufferSize) {
            const int64_t capacity = std::min<int64_t>(NewSize * 2, MaxMemoryStreamSize);
            MemoryManager().ReallocMem(FBuffer, capacity);
            FAllocatedBufferSize = capacity;
        }
        // Bytes that come into view read as zero, whatever the buffer held
        // there before (a gap left by a seek past the end, an earlier
        // shrink).
        if (NewSize > FBufferSize)
            std::memset(FBuffer + FBufferSize, 0, static_cast<size_t>(NewSize - FBufferSize));
        FBufferSize = NewSize;
    }
    if (FPosition > FBufferSize) FPosition = FBufferSize;
}

int32_t TVOZMemoryStream::Read(void* Buffer, int32_t Count) {
    // Reads up to Count bytes from the position, fewer near the end, and none at or past it.
    if (Count < 1 || FPosition >= FBufferSize) return 0;
    const int64_t n = std::min<int64_t>(Count, FBufferSize - FPosition);
    std::memcpy(Buffer, FBuffer + FPosition, static_cast<size_t>(n));
    FPosition += n;
    return static_cast<int32_t>(n);
}

// A write past the end grows the stream first, so a gap left by a seek past the end reads as
// zeros. Either all Count bytes are taken or none are.
int32_t TVOZMemoryStream::Write(const void* Buffer, int32_t Count) {
    if (Count < 1) return 0;
    const int64_t end = FPosition + Count;
    // A stream that cannot grow that far takes nothing.
    if (end > MaxMemoryStreamSize) return 0;
    if (end > FBufferSize) SetSize(end);
    std::memcpy(FBuffer + FPosition, Buffer, static_cast<size_t>(Count));
    FPosition = end;
    return Count;
}

int64_t TVOZMemoryStream::Seek(int64_t Offset, rtl::TSeekOrigin Origin) {
    int64_t base;
    switch (Origin) {
        case rtl::soBeginning: base = 0; break;
        case rtl::soCurrent: base = FPosition; break;
        case rtl::soEnd: base = FBufferSize; break;
        default: return FPosition;
    }
    // A position outside 0 .. MaxMemoryStreamSize is refused: the position
    // stays, and a caller that checks (SetStreamPosition) sees the failure.
    if ((Offset > 0 && base > MaxMemoryStreamSize - Offset) || base + Offset < 0) return FPosition;
    FPosition = base + Offset;
    return FPosition;
}

// ---------------------------------------------------------------------------
// TVOZFileStream

TVOZFileStream::TVOZFileStream(const std::u16string& FileName, uint16_t Mode, bool IsTemporary)
    : FFileName(FileName), FMode(Mode), FIsTemporary(IsTemporary) {
    FBlockSize = DefaultFileBlockSize;
    const std::string path = Utf8(FileName);
    // fmCreate makes or empties the file for reading and writing; a temporary file gets owner-only
    // access.
    if (Mode == rtl::fmCreate) {
        FHandle = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, IsTemporary ? 0600 : 0666);
        if (FHandle < 0) throw EVOZException::Fmt(err::E10104, rtl::UTF8Text{path});
        // The name goes at once: the data lives only as long as the handle.
        if (IsTemporary) unlink(path.c_str());
    } else {
        int flags;
        // Other modes open an existing file with the access in their low four bits; the remaining
        // bits are not looked at here.
        switch (Mode & 0x0F) {
            case rtl::fmOpenRead: flags = O_RDONLY; break;
            case rtl::fmOpenWrite: flags = O_WRONLY; break;
            case rtl::fmOpenReadWrite: flags = O_RDWR; break;
            default: flags = -1; break;
        }
        if (flags >= 0) FHandle = open(path.c_str(), flags | O_CLOEXEC);
        if (FHandle < 0) throw EVOZException::Fmt(err::E10105, rtl::UTF8Text{path}, Mode);
        struct stat st;
        // POSIX lets a directory open for reading, so it is refused here, and its handle is closed
        // before throwing.
        if (fstat(FHandle, &st) != 0 || S_ISDIR(st.st_mode)) {
            close(FHandle);
            FHandle = -1;
            throw EVOZException::Fmt(err::E10105, rtl::UTF8Text{path}, Mode);
        }
    }
}

// Adopts an already open handle as a temporary stream; the destructor closes it.
TVOZFileStream::TVOZFileStream(int Handle, uint16_t Mode) : FHandle(Handle), FMode(Mode), FIsTemporary(true) {
    FBlockSize = DefaultFileBlockSize;
}

// Makes a stream on a nameless temporary file, turning the library's I/O error into the engine's
// create error.
std::unique_ptr<TVOZFileStream> TVOZFileStream::CreateTemporary() {
    int fd;
    try {
        fd = rtl::CreateAnonymousTemporaryFile();
    } catch (const rtl::EInOutError& e) {
        throw EVOZException::Fmt(err::E10104, rtl::UTF8Text{e.Message()});
    }
    return std::unique_ptr<TVOZFileStream>(new TVOZFileStream(fd, rtl::fmCreate));
}

TVOZFileStream::~TVOZFileStream() {
    if (FHandle >= 0) close(FHandle);
}

// Returns -1 when fstat fails.
int64_t TVOZFileStream::GetSize() {
    struct stat st;
    if (fstat(FHandle, &st) != 0) return -1;
    return st.st_size;
}

// Cuts or extends the file, and moves a position past the new end back to it. A negative size or a
// failed ftruncate throws an I/O error with the system code and text.
void TVOZFileStream::SetSize(int64_t NewSize) {
    const int64_t pos = Position();
    if (NewSize < 0 || ftruncate(FHandle, NewSize) != 0) {
        const int err = NewSize < 0 ? EINVAL : errno;
        throw rtl::EInOutError(rtl::Format("System Error. Code: %d. %s", err, std::strerror(err)), err);
    }
    if (NewSize < pos) SetPosition(NewSize);
}

// Loops until Count bytes are read, retrying calls cut short by a signal. End of file or an error
// stops the loop and the bytes read so far are returned, so a short count is the only sign of
// failure.
int32_t TVOZFileStream::Read(void* Buffer, int32_t Count) {
    int32_t done = 0;
    while (done < Count) {
        const ssize_t n = read(FHandle, static_cast<uint8_t*>(Buffer) + done, static_cast<size_t>(Count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<int32_t>(n);
    }
    return done;
}

// Loops like Read: it retries interrupted calls and returns a short count when write fails or
// makes no progress.
int32_t TVOZFileStream::Write(const void* Buffer, int32_t Count) {
    int32_t done = 0;
    while (done < Count) {
        const ssize_t n =
            write(FHandle, static_cast<const uint8_t*>(Buffer) + done, static_cast<size_t>(Count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<int32_t>(n);
    }
    return done;
}

// An unknown origin gives -1, as does a failed lseek.
int64_t TVOZFileStream::Seek(int64_t Offset, rtl::TSeekOrigin Origin) {
    int whence;
    switch (Origin) {
        case rtl::soBeginning: whence = SEEK_SET; break;
        case rtl::soCurrent: whence = SEEK_CUR; break;
        case rtl::soEnd: whence = SEEK_END; break;
        default: return -1;
    }
    return lseek(FHandle, Offset, whence);
}

// ---------------------------------------------------------------------------
// TVOZTemporaryStream

TVOZTemporaryStream::TVOZTemporaryStream(bool DisableTempFiles)
    : FMemoryLimit(DefaultTemporaryLimit),
      FMemoryStream(std::make_unique<TVOZMemoryStream>(nullptr, 0)),
      FDisableTempFiles(DisableTempFiles) {
    FBlockSize = DefaultTemporaryBlockSize;
}

TVOZTemporaryStream::~TVOZTemporaryStream() = default;

// Gives the memory stream until MoveToFile and the file after it; the memory stream no longer
// exists then.
rtl::TStream& TVOZTemporaryStream::Current() {
    if (FInMemory) return *FMemoryStream;
    return *FFileStream;
}

int64_t TVOZTemporaryStream::GetSize() { return Current().GetSize(); }
void TVOZTemporaryStream::SetSize(int64_t NewSize) { Current().SetSize(NewSize); }
int32_t TVOZTemporaryStream::Read(void* Buffer, int32_t Count) { return Current().Read(Buffer, Count); }
int64_t TVOZTemporaryStream::Seek(int64_t Offset, rtl::TSeekOrigin Origin) { return Current().Seek(Offset, Origin); }

void TVOZTemporaryStream::MoveToFile() {
    // Build the file completely before giving up the memory copy, so that a
    // failure leaves the stream as it was.
    std::unique_ptr<TVOZFileStream> file = TVOZFileStream::CreateTemporary();
    file->LoadFromStream(*FMemoryStream);
    // LoadFromStream puts the memory stream's position back, so it can still be read here to place
    // the file at the same position.
    file->SetPosition(FMemoryStream->Position());
    FFileStream = std::move(file);
    FMemoryStream.reset();
    FInMemory = false;
}

int32_t TVOZTemporaryStream::Write(const void* Buffer, int32_t Count) {
    // Moves to a file before a write that would take the memory stream past FMemoryLimit, measured
    // as current size plus Count. With a limit of 1000, 900 bytes plus a write of 200 spill to the
    // file. Once on file the stream stays there, and with temporary files disabled it never leaves
    // memory.
    if (FInMemory && !FDisableTempFiles && FMemoryStream->Size() + Count > FMemoryLimit) MoveToFile();
    return Current().Write(Buffer, Count);
}

// ---------------------------------------------------------------------------
// Free routines

std::u16string GetTempFileName() { return rtl::UTF8ToUTF16(rtl::CreateTemporaryFileName("VOZ")); }

// Writes exactly DataSize bytes, or throws ErrorCode with the position, size, asked count and
// written count.
void SaveDataToStream(const void* Data, int32_t DataSize, rtl::TStream& Stream, int32_t ErrorCode) {
    const int64_t pos = Stream.Position();
    const int32_t put = Stream.Write(Data, DataSize);
    if (put != DataSize) throw EVOZException::Fmt(ErrorCode, SCannotWriteToStream, pos, Stream.Size(), DataSize, put);
}

void LoadDataFromStream(void* Data, int32_t DataSize, rtl::TStream& Stream, int32_t ErrorCode) {
    const int32_t got = Stream.Read(Data, DataSize);
    // Where the read began only matters to the message: a definition is
    // read a field at a time, and asking for the position costs a seek.
    if (got != DataSize) {
        // Subtracting the bytes got from the end position gives the start: 100 bytes asked, 40 got
        // and position 540 give 500.
        const int64_t pos = Stream.Position() - std::max(got, 0);
        throw EVOZException::Fmt(ErrorCode, SCannotReadFromStream, pos, Stream.Size(), DataSize, got);
    }
}

// Moves the stream, and throws ErrorCode when the position read back differs, as a refused seek
// leaves it.
void SetStreamPosition(rtl::TStream& Stream, int32_t ErrorCode, int64_t NewPosition) {
    const int64_t before = Stream.Position();
    Stream.SetPosition(NewPosition);
    if (Stream.Position() != NewPosition)
        throw EVOZException::Fmt(ErrorCode, SCannotSetStreamPosition, NewPosition, before, Stream.Size());
}

// Indexed by algorithm value; GetCompressionAlgorithm compares names against these.
const std::array<std::u16string, 4> VOZCompressionAlgorithmNames = {u"NONE", u"ZLIB", u"BZIP", u"PPM"};

namespace {

// The mutex and the text are function statics, built on first use.
std::mutex& LastErrorLock() {
    static std::mutex m;
    return m;
}
std::u16string& LastError() {
    static std::u16string s;
    return s;
}

// The wrapper texts are ASCII.
void TakeZlibLastError() {
    std::string z = zlib_last_error();
    std::lock_guard<std::mutex> g(LastErrorLock());
    LastError().assign(z.begin(), z.end());
}

// Compressor output is released with std::free.
void FreeAndNil(uint8_t*& p) {
    std::free(p);
    p = nullptr;
}

}  // namespace

// Compresses InBuf with the given algorithm and mode into a buffer the compressor allocates. It
// returns true only with a non-empty result, which then goes to OutBuf and OutSize. Empty input, a
// null buffer, acaNone, an unknown id, an exception or empty output give false, with OutSize 0 and
// OutBuf untouched. A zlib failure leaves its text for VOZCompressionGetLastError.
bool VOZInternalCompressBuffer(TVOZCompressionAlgorithm CompressionAlgorithm, uint8_t CompressionMode,
                               const void* InBuf, int32_t InSize, uint8_t*& OutBuf, int32_t& OutSize) {
    OutSize = 0;
    if (CompressionAlgorithm == acaNone || InSize <= 0 || InBuf == nullptr) return false;
    uint8_t* out = nullptr;
    int32_t outSize = 0;
    try {
        switch (CompressionAlgorithm) {
            case acaZLIB:
                try {
                    ZLIBCompressBuf(InBuf, InSize, out, outSize, CompressionMode);
                } catch (...) {
                    TakeZlibLastError();
                    throw;
                }
                break;
            case acaBZIP:
                BZCompressBuf(InBuf, InSize, out, outSize, CompressionMode);
                break;
            case acaPPM:
                PPMCompressBuf(InBuf, InSize, out, outSize, CompressionMode);
                break;
            default:
                return false;
        }
    } catch (...) {
        return false;
    }
    if (outSize <= 0) {
        FreeAndNil(out);
        return false;
    }
    OutBuf = out;
    OutSize = outSize;
    return true;
}

// OutSize comes in as the expected plain size, which zlib and bzip2 are given; PPM finds the size
// on its own. When decoding fails, OutBuf is null and OutSize is 0.
bool VOZInternalDecompressBuffer(TVOZCompressionAlgorithm CompressionAlgorithm, const void* InBuf, int32_t InSize,
                                 uint8_t*& OutBuf, int32_t& OutSize) {
    if (CompressionAlgorithm == acaNone || InSize <= 0 || InBuf == nullptr) return false;
    const int32_t expected = OutSize;
    uint8_t* out = nullptr;
    int32_t outSize = expected;
    bool ok = false;
    try {
        switch (CompressionAlgorithm) {
            case acaZLIB:
                ZLIBDecompressBuf(InBuf, InSize, expected, out, outSize);
                ok = outSize > 0;
                if (!ok) TakeZlibLastError();
                break;
            case acaBZIP:
                BZDecompressBuf(InBuf, InSize, expected, out, outSize);
                ok = outSize > 0;
                break;
            case acaPPM:
                PPMDecompressBuf(InBuf, InSize, out, outSize);
                ok = outSize > 0;
                break;
            default:
                break;
        }
    } catch (...) {
        ok = false;
    }
    if (!ok) {
        FreeAndNil(out);
        OutBuf = nullptr;
        OutSize = 0;
        return false;
    }
    OutBuf = out;
    OutSize = outSize;
    return true;
}

// Inflates zlib data straight into the caller's buffer of Plain bytes. Returns the bytes produced,
// or 0 for empty or null arguments and for any failure.
int32_t VOZInternalInflateInto(const void* InBuf, int32_t InSize, void* Out, int32_t Plain) {
    if (InSize <= 0 || InBuf == nullptr || Plain <= 0 || Out == nullptr) return 0;
    int32_t produced = 0;
    try {
        produced = ZLIBDecompressInto(InBuf, InSize, static_cast<uint8_t*>(Out), Plain);
        if (produced <= 0) TakeZlibLastError();
    } catch (...) {
        produced = 0;
    }
    return std::max(produced, 0);
}

// Continues CRC over DataSize more bytes. Passing one call's result into the next call over the
// rest of the data gives the CRC of the whole; start with 0.
uint32_t CRC32(uint32_t CRC, const void* Data, uint32_t DataSize) {
    // Nothing to add keeps the value (zlib would answer its own start value
    // for a missing buffer).
    if (DataSize == 0) return CRC;
    const auto* bytes = static_cast<const uint8_t*>(Data);
    // Every byte by folding, the last ones of a length no multiple of 16
    // too; short runs by tables.
    if (DataSize >= compression_detail::CrcFoldMinimum && compression_detail::CrcInstructionsUsed())
        return compression_detail::CrcFold(CRC, bytes, DataSize);
    // zlib inverts the value before and after; inverting around its call
    // leaves the bare CRC that every stored checksum holds. zlib computes it
    // several bytes at a time.
    return ~ZLIBCrc32(~CRC, bytes, DataSize);
}

// Matches names ignoring ASCII case; an unknown name gives acaNone.
TVOZCompressionAlgorithm GetCompressionAlgorithm(const std::u16string& Name) {
    std::u16string up = Name;
    for (char16_t& c : up)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    for (size_t i = 0; i < VOZCompressionAlgorithmNames.size(); ++i)
        if (up == VOZCompressionAlgorithmNames[i]) return static_cast<TVOZCompressionAlgorithm>(i);
    return acaNone;
}

// Returns a copy taken under the lock.
std::u16string VOZCompressionGetLastError() {
    std::lock_guard<std::mutex> g(LastErrorLock());
    return LastError();
}

// Clears both this text and zlib's own last error.
void VOZCompressionClearLastError() {
    {
        std::lock_guard<std::mutex> g(LastErrorLock());
        LastError().clear();
    }
    ClearZlibLastError();
}

// Writes ten bytes: the header size, stored size, plain size and algorithm at offsets 0, 1, 5 and
// 9. LoadFrom reads the same layout.
void TVOZInternalFileCompressionHeader::SaveTo(uint8_t* p) const {
    p[0] = HeaderSize;
    rtl::StoreI32(p + 1, StoredSize);
    rtl::StoreI32(p + 5, PlainSize);
    p[9] = CompressionAlgorithm;
}

TVOZInternalFileCompressionHeader TVOZInternalFileCompressionHeader::LoadFrom(const uint8_t* p) {
    TVOZInternalFileCompressionHeader h;
    h.HeaderSize = p[0];
    h.StoredSize = rtl::LoadI32(p + 1);
    h.PlainSize = rtl::LoadI32(p + 5);
    h.CompressionAlgorithm = static_cast<TVOZCompressionAlgorithm>(p[9]);
    return h;
}

// Valid when the stored header size equals Size, both sizes are non-negative and the algorithm is
// at most acaPPM. An acaNone header must also have equal sizes or a plain size of 0.
bool TVOZInternalFileCompressionHeader::IsValid() const {
    if (HeaderSize != Size || StoredSize < 0 || PlainSize < 0) return false;
    if (CompressionAlgorithm > acaPPM) return false;
    return CompressionAlgorithm != acaNone || StoredSize == PlainSize || PlainSize == 0;
}

}  // namespace voz
