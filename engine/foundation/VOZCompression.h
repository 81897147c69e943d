// The engine's streams: a base with block size, progress and whole-stream
// copies; a memory stream over one engine-memory buffer; a file stream; a
// temporary stream that moves from memory to an unnamed temporary file when
// it grows past its limit; and the checked single transfers that every
// stored format of the engine writes and reads its fields through.
//
// Buffer compression: the algorithm enumeration and names, the dispatch
// pair that turns every failure into a false result, CRC32 and the 10-byte
// header in front of a compressed internal file.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "engine/foundation/VOZTypes.h"
#include "platform/rtl/Streams.h"

namespace voz {

inline constexpr int32_t DefaultTemporaryBlockSize = 102400;
inline constexpr int32_t DefaultTemporaryLimit = 1048576;
inline constexpr int32_t DefaultMemoryBlockSize = 102400;
inline constexpr int32_t DefaultFileBlockSize = 102400;
inline constexpr int32_t DefaultBLOBBlockSize = 102400;
inline constexpr int32_t BlockSizeForFastest = 524288;
inline constexpr int32_t BlockSizeForNormal = 1048576;
inline constexpr int32_t BlockSizeForMax = 1572864;

// The largest memory stream: sizes and positions of a memory stream must fit
// a signed 32-bit number.
inline constexpr int64_t MaxMemoryStreamSize = INT32_MAX;

class TVOZStream;

// Progress from 0 to 100; the handler cannot cancel.
using TVOZNoCancelProgressEvent = std::function<void(TVOZStream* Sender, double PercentDone)>;

class TVOZStream : public rtl::TStream {
public:
    TVOZStream();

    virtual void Lock();
    virtual void Unlock();

    int32_t BlockSize() const { return FBlockSize; }
    void SetBlockSize(int32_t v) { FBlockSize = v; }
    const TVOZNoCancelProgressEvent& OnProgress() const { return FOnProgress; }
    void SetOnProgress(TVOZNoCancelProgressEvent handler) { FOnProgress = std::move(handler); }
    bool Modified() const { return FModified; }
    void SetModified(bool v) { FModified = v; }

    void DoOnProgress(double PercentDone);

    // Copies the whole content to Stream at Stream's position; both
    // positions are the same afterwards (unless a transfer failed).
    void SaveToStream(rtl::TStream& Stream);
    void LoadFromStream(rtl::TStream& Stream);
    // Replaces the content by StreamSize bytes of Stream from FromPosition.
    void LoadFromStreamWithPosition(rtl::TStream& Stream, int64_t StreamSize, int64_t FromPosition);
    void LoadFromFile(const std::u16string& FileName);
    void SaveToFile(const std::u16string& FileName);

protected:
    std::recursive_mutex FCSect;
    int32_t FBlockSize;
    TVOZNoCancelProgressEvent FOnProgress;
    bool FModified = false;
};

// The bytes live in one buffer of the engine memory manager. The capacity
// doubles past each request that does not fit, so appending in small pieces
// reallocates a logarithmic number of times. Sizes and positions are
// computed in 64 bits; a size past MaxMemoryStreamSize is refused.
class TVOZMemoryStream : public TVOZStream {
public:
    // Without Buffer and with DefaultAllocatedSize 0: empty, no buffer. With
    // DefaultAllocatedSize > 0: an empty stream of that capacity. With a
    // Buffer of the engine memory manager: adopts it (owned from now on), its
    // size and capacity being the block's size.
    explicit TVOZMemoryStream(void* Buffer = nullptr, int32_t DefaultAllocatedSize = 0);
    ~TVOZMemoryStream() override;

    int64_t GetSize() override { return FBufferSize; }
    void SetSize(int64_t NewSize) override;
    int32_t Read(void* Buffer, int32_t Count) override;
    int32_t Write(const void* Buffer, int32_t Count) override;
    int64_t Seek(int64_t Offset, rtl::TSeekOrigin Origin) override;

    uint8_t* Buffer() const { return FBuffer; }
    int64_t AllocatedBufferSize() const { return FAllocatedBufferSize; }

private:
    uint8_t* FBuffer = nullptr;
    int64_t FBufferSize = 0;
    int64_t FAllocatedBufferSize = 0;
    int64_t FPosition = 0;
};

// A file by name, or an unnamed temporary file. File positions are 64-bit.
class TVOZFileStream : public TVOZStream {
public:
    // Mode fmCreate (FF00 hex) creates the file (an existing one is
    // truncated), raising 10104 on failure; a temporary file is unlinked at
    // once, so it lives only as long as the stream. Any other Mode opens an
    // existing file with the access of its low bits (0 read, 1 write, 2 read
    // and write), raising 10105 on failure; the sharing bits are accepted
    // and not enforced (the platform has no share modes).
    TVOZFileStream(const std::u16string& FileName, uint16_t Mode, bool IsTemporary);
    ~TVOZFileStream() override;

    // A read-write file of the private temporary folder that never has a
    // name; raises 10104 when it cannot be made.
    static std::unique_ptr<TVOZFileStream> CreateTemporary();

    int64_t GetSize() override;
    void SetSize(int64_t NewSize) override;
    int32_t Read(void* Buffer, int32_t Count) override;
    int32_t Write(const void* Buffer, int32_t Count) override;
    int64_t Seek(int64_t Offset, rtl::TSeekOrigin Origin) override;

    int Handle() const { return FHandle; }
    uint16_t Mode() const { return FMode; }
    const std::u16string& FileName() const { return FFileName; }
    bool IsTemporary() const { return FIsTemporary; }

private:
    TVOZFileStream(int Handle, uint16_t Mode);

    int FHandle = -1;
    std::u16string FFileName;
    uint16_t FMode;
    bool FIsTemporary;
};

// Memory up to MemoryLimit bytes, then an unnamed temporary file. It moves
// once, on a write that would take the size past the limit, and never back;
// a stream of exactly MemoryLimit bytes stays in memory.
class TVOZTemporaryStream : public TVOZStream {
public:
    explicit TVOZTemporaryStream(bool DisableTempFiles = false);
    ~TVOZTemporaryStream() override;

    int64_t GetSize() override;
    void SetSize(int64_t NewSize) override;
    int32_t Read(void* Buffer, int32_t Count) override;
    int32_t Write(const void* Buffer, int32_t Count) override;
    int64_t Seek(int64_t Offset, rtl::TSeekOrigin Origin) override;

    TVOZFileStream* FileStream() const { return FFileStream.get(); }
    TVOZMemoryStream* MemoryStream() const { return FMemoryStream.get(); }
    // The spill file has no name, so this stays empty.
    const std::u16string& FileName() const { return FFileName; }
    bool InMemory() const { return FInMemory; }
    int32_t MemoryLimit() const { return FMemoryLimit; }
    void SetMemoryLimit(int32_t v) { FMemoryLimit = v; }

private:
    void MoveToFile();
    rtl::TStream& Current();

    int32_t FMemoryLimit;
    std::unique_ptr<TVOZMemoryStream> FMemoryStream;
    std::unique_ptr<TVOZFileStream> FFileStream;
    std::u16string FFileName;
    bool FInMemory = true;
    bool FDisableTempFiles;
};

// Creates a new empty file "VOZ<hex>.TMP" in the private temporary folder
// and returns its full path.
std::u16string GetTempFileName();

// Writes / reads exactly DataSize bytes at Stream's position, or raises
// ErrorCode with the position before the transfer, the stream's size,
// DataSize and the bytes moved.
void SaveDataToStream(const void* Data, int32_t DataSize, rtl::TStream& Stream, int32_t ErrorCode);
void LoadDataFromStream(void* Data, int32_t DataSize, rtl::TStream& Stream, int32_t ErrorCode);
// Sets the position; raises ErrorCode when it does not read back.
void SetStreamPosition(rtl::TStream& Stream, int32_t ErrorCode, int64_t NewPosition);

// One byte wherever it is stored.
enum TVOZCompressionAlgorithm : uint8_t { acaNone = 0, acaZLIB = 1, acaBZIP = 2, acaPPM = 3 };

enum TVOZCompressionLevel : uint8_t { aclNone = 0, aclFastest = 1, aclNormal = 2, aclMaximum = 3 };

// Kept in field definitions (3 bytes).
struct TVOZCompression {
    TVOZCompressionAlgorithm CompressionAlgorithm = acaNone;
    uint8_t CompressionMode = 0;
    TVOZCompressionLevel CompressionLevel = aclNone;
};

extern const std::array<std::u16string, 4> VOZCompressionAlgorithmNames;

// Blocks returned by the compression routines come from the platform heap;
// this deleter lets a caller hold them in a unique_ptr.
struct TVOZHeapDeleter {
    void operator()(void* p) const noexcept { std::free(p); }
};
using TVOZHeapBuffer = std::unique_ptr<uint8_t, TVOZHeapDeleter>;

// Compresses InSize bytes with the algorithm at the mode (ZLIB: deflate
// level 0..9; BZIP: block size 1..9; PPM: clamped to 1..9). OutSize := 0
// first; false at once for acaNone or an empty input (OutBuf untouched).
// On success OutBuf is a new platform-heap block of OutSize bytes that the
// caller frees with std::free.
bool VOZInternalCompressBuffer(TVOZCompressionAlgorithm CompressionAlgorithm, uint8_t CompressionMode,
                               const void* InBuf, int32_t InSize, uint8_t*& OutBuf, int32_t& OutSize);

// Decompresses InSize bytes. On entry OutSize is the expected plain size
// (0 = unknown, allowed for ZLIB and BZIP; PPM needs it). On success OutBuf
// is a platform-heap block holding OutSize plain bytes; on failure OutBuf
// is nil.
bool VOZInternalDecompressBuffer(TVOZCompressionAlgorithm CompressionAlgorithm, const void* InBuf, int32_t InSize,
                                 uint8_t*& OutBuf, int32_t& OutSize);

// The same for a ZLIB stream of Plain bytes (Plain > 0) that the caller
// has room for: inflated straight into Out. Answers the OutSize that
// VOZInternalDecompressBuffer would give (0 where it answers false, with
// the same last-error text); Out holds the plain bytes only when the
// answer is Plain.
int32_t VOZInternalInflateInto(const void* InBuf, int32_t InSize, void* Out, int32_t Plain);

// The reflected CRC-32 (polynomial EDB88320) from the start value CRC, with
// no inversion before or after. Every caller passes 0.
uint32_t CRC32(uint32_t CRC, const void* Data, uint32_t DataSize);

// "NONE", "ZLIB", "BZIP", "PPM" in any letter case; anything else acaNone.
TVOZCompressionAlgorithm GetCompressionAlgorithm(const std::u16string& Name);

// The last-error text: changes only after a failed ZLIB call.
std::u16string VOZCompressionGetLastError();
// Back to the start state (empty texts); the end of the process does this.
void VOZCompressionClearLastError();

// The header in front of the stored bytes of a compressed internal file
// (little-endian, 10 bytes).
struct TVOZInternalFileCompressionHeader {
    static constexpr uint8_t Size = 10;
    uint8_t HeaderSize = Size;
    int32_t StoredSize = 0;  // bytes that follow (compressed, or plain for acaNone)
    int32_t PlainSize = 0;   // size before compression
    TVOZCompressionAlgorithm CompressionAlgorithm = acaNone;

    void SaveTo(uint8_t* p) const;
    static TVOZInternalFileCompressionHeader LoadFrom(const uint8_t* p);
    // Header size 10, sizes not negative, a known algorithm, and for acaNone
    // the stored size equal to the plain size.
    bool IsValid() const;
};

// ---------------------------------------------------------------------------
// TVOZCompressedBLOBStream: the plain bytes of one BLOB (size, position,
// read, write, truncate) over a chain of compressed blocks kept in an
// underlying stream that it borrows, from the descriptor's start position.
// Each block is a 20-byte header (TVOZCompressedStreamBlockHeader) and the
// block's plain bytes compressed as one buffer; every block but the last
// holds exactly BlockSize plain bytes. With acaNone it is a plain window
// onto the underlying stream.
//
// Writes happen only at or past the end: a write that starts before the
// plain size writes nothing and returns 0. A read decompresses only the
// blocks it touches; nothing is cached between calls.
class TVOZCompressedBLOBStream : public TVOZStream {
public:
    // ToCreate starts an empty BLOB (a block size of 0 is chosen from the
    // mode); otherwise the stored chain's headers are read and checked (not
    // the blocks' data). ToRepair keeps the blocks found in a chain shorter
    // than the descriptor says.
    TVOZCompressedBLOBStream(rtl::TStream* Stream, const TVOZBLOBDescriptor& BLOBDescriptor, bool ToCreate,
                             bool ToRepair = false);

    int64_t GetSize() override { return FUncompressedSize; }
    void SetSize(int64_t NewSize) override;
    int32_t Read(void* Buffer, int32_t Count) override;
    int32_t Write(const void* Buffer, int32_t Count) override;
    int64_t Seek(int64_t Offset, rtl::TSeekOrigin Origin) override;

    // The size of the underlying stream: the BLOB's stored size when the
    // stream holds this BLOB alone.
    int64_t CompressedSize() { return FCompressedStream->Size(); }
    double CompressionRate();
    TVOZCompressionAlgorithm CompressionAlgorithm() const { return FCompressionAlgorithm; }
    uint8_t CompressionMode() const { return FCompressionMode; }
    rtl::TStream* CompressedStream() const { return FCompressedStream; }
    // The owner stores NumBlocks and UncompressedSize from here after writing.
    const TVOZBLOBDescriptor& BLOBDescriptor() const { return FBLOBDescriptor; }
    const TVOZCompressedStreamBlockHeadersArray& Headers() const { return *FHeaders; }

    // The block size of a new BLOB whose descriptor leaves it 0.
    static int32_t BlockSizeForMode(uint8_t CompressionMode);

private:
    bool Compressed() const { return FCompressionAlgorithm != acaNone; }
    void LoadHeaders();
    TVOZHeapBuffer LoadBlock(int64_t i);
    TVOZCompressedStreamBlockHeader CompressBlock(const uint8_t* Plain, int32_t n, TVOZHeapBuffer& Packed);
    // Seeks to HeaderPos and writes the header and the compressed bytes,
    // raising the given codes for a failed seek and short writes.
    void WriteBlockAt(int64_t HeaderPos, const TVOZCompressedStreamBlockHeader& Header, const uint8_t* Packed,
                      int32_t ErrSeek, int32_t ErrHeader, int32_t ErrData, bool PlainWriteError);
    void ExtendTo(int64_t NewSize);
    void Shrink(int64_t NewSize);
    void UpdateRate();

    bool FRepair;
    std::unique_ptr<TVOZCompressedStreamBlockHeadersArray> FHeaders;
    int64_t FUncompressedSize = 0;
    int64_t FCompressedSize = 0;
    int64_t FStartPosition = 0;
    int32_t FCurrentHeader = 0;
    int64_t FPosition = 0;
    uint8_t FCompressionMode = 0;
    TVOZCompressionAlgorithm FCompressionAlgorithm = acaNone;
    double FCompressionRate = 0;
    rtl::TStream* FCompressedStream;
    TVOZBLOBDescriptor FBLOBDescriptor;
};

}  // namespace voz
