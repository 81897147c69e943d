/*
 * Presents a BLOB held in an underlying stream from a start position, either as plain bytes passed
 * straight through or as a chain of compressed blocks. In the compressed form each block is a
 * header followed by its packed bytes, and an offset links it to the next header. For a compressed
 * BLOB the constructor reads every header into FHeaders with its position. Reads find a position's
 * block by position div block size, unpack it and check its CRC. Writes only append: they refill a
 * partial last block in place and add new blocks after it, while growing writes zero bytes through
 * Write and shrinking repacks the new last block. Every change updates FBLOBDescriptor's block
 * count and plain size.
 */
#include "engine/foundation/VOZCompression.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/foundation/VOZErrors.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZMemory.h"
#include "platform/rtl/Endian.h"

namespace voz {

// ---------------------------------------------------------------------------
// TVOZCompressedBLOBStream

namespace {

// Every block starts with a header of this many bytes, so a block's packed bytes begin this far
// past its header position.
constexpr int32_t HeaderBytes = TVOZCompressedStreamBlockHeader::StoredSize;

// The message text WriteBlockAt formats with the position, stream size, asked count and written
// count of a short write.
std::string WriteText() { return std::string(err::E10147.Message); }

// Engine memory released on every way out.
struct EngineBuffer {
    // Takes n bytes from the engine memory manager; the destructor hands them back even when an
    // unpack or write in between throws.
    explicit EngineBuffer(int64_t n) : P(static_cast<uint8_t*>(MemoryManager().GetMem(n))) {}
    ~EngineBuffer() {
        // An error from the free is swallowed so that it cannot escape a destructor while an
        // exception is already unwinding.
        try {
            MemoryManager().FreeAndNillMem(P);
        } catch (...) {
        }
    }
    EngineBuffer(const EngineBuffer&) = delete;
    EngineBuffer& operator=(const EngineBuffer&) = delete;
    uint8_t* P;
};

}  // namespace

// Block size for a new compressed BLOB by compression mode: 0 takes the default BLOB block size, 1
// to 3 the fastest size, 4 to 6 the normal size, and 7 and up the size for maximum compression.
int32_t TVOZCompressedBLOBStream::BlockSizeForMode(uint8_t CompressionMode) {
    if (CompressionMode == 0) return DefaultBLOBBlockSize;
    if (CompressionMode <= 3) return BlockSizeForFastest;
    if (CompressionMode <= 6) return BlockSizeForNormal;
    return BlockSizeForMax;
}

TVOZCompressedBLOBStream::TVOZCompressedBLOBStream(rtl::TStream* Stream, const TVOZBLOBDescriptor& BLOBDescriptor,
                                                   bool ToCreate, bool ToRepair)
    : FRepair(ToRepair), FCompressedStream(Stream), FBLOBDescriptor(BLOBDescriptor) {
    FCompressionAlgorithm = static_cast<TVOZCompressionAlgorithm>(FBLOBDescriptor.CompressionAlgorithm);
    FCompressionMode = FBLOBDescriptor.CompressionMode;
    // The underlying stream must stand at the BLOB's start before headers or plain bytes are read;
    // both branches below check this position.
    SetStreamPosition(*FCompressedStream, err::E10103.Code, FBLOBDescriptor.StartPosition);
    FStartPosition = FBLOBDescriptor.StartPosition;
    if (Compressed()) {
        FHeaders = std::make_unique<TVOZCompressedStreamBlockHeadersArray>();
        if (ToCreate) {
            // A new BLOB keeps a block size already in the descriptor and starts with no blocks,
            // so LoadHeaders reads nothing and both sizes stay 0.
            if (FBLOBDescriptor.BlockSize == 0) FBLOBDescriptor.BlockSize = BlockSizeForMode(FCompressionMode);
            FBLOBDescriptor.NumBlocks = 0;
        }
        // Positions are found by position div block size: a stored block
        // size that is not positive cannot describe any chain.
        if (FBLOBDescriptor.BlockSize <= 0)
            throw EVOZException::Fmt(err::E10082, FCompressedStream->Size(), FStartPosition + HeaderBytes);
        FBlockSize = FBLOBDescriptor.BlockSize;
        FUncompressedSize = 0;
        FCompressedSize = 0;
        // LoadHeaders adds up both sizes from the headers it accepts, which is why they start at 0
        // here.
        LoadHeaders();
        FCurrentHeader = 0;
        FPosition = 0;
    } else {
        FBlockSize = FBLOBDescriptor.BlockSize;
        const int64_t pos = FCompressedStream->Position();
        if (pos != FStartPosition)
            throw EVOZException::Fmt(err::E10079, FStartPosition, pos, FCompressedStream->Size());
        if (ToCreate) {
            FUncompressedSize = 0;
        } else {
            FUncompressedSize = FBLOBDescriptor.UncompressedSize;
            const int64_t size = FCompressedStream->Size();
            // An existing plain BLOB must fit in the stream: with start 100 and plain size 500 the
            // stream needs at least 600 bytes. A repair opens it even when the stream is shorter.
            if (!FRepair && (FUncompressedSize < 0 || size < FStartPosition + FUncompressedSize))
                throw EVOZException::Fmt(err::E10081, size, FStartPosition + FUncompressedSize);
        }
        // Plain bytes are stored as they are, so both sizes are the same and UpdateRate gives 0.
        FCompressedSize = FUncompressedSize;
        FPosition = 0;
    }
    UpdateRate();
}

// Walks the header chain from the start position for NumBlocks headers, checking each against the
// stream's size before keeping it with its position and adding its sizes to the totals. An
// ordinary open throws at the first header that fails. A repair keeps the blocks before it and
// writes the count it kept back into the descriptor.
void TVOZCompressedBLOBStream::LoadHeaders() {
    rtl::TStream& s = *FCompressedStream;
    if (s.Position() != FStartPosition)
        throw EVOZException::Fmt(err::E10080, FStartPosition, s.Position(), s.Size());
    FHeaders->SetSize(0);
    const int64_t size = s.Size();
    const int64_t blockSize = FBLOBDescriptor.BlockSize;
    // A negative stored count reads as no blocks.
    const int64_t numBlocks = std::max<int64_t>(FBLOBDescriptor.NumBlocks, 0);
    // A header that cannot be part of a chain ends a repair at that block and
    // fails an ordinary open with the error of the field concerned.
    auto stopOrRaise = [&](const EVOZException& e) {
        // In a repair the lambda returns, and the caller's break ends the walk with the blocks
        // accepted so far.
        if (!FRepair) throw e;
    };
    for (int64_t i = 0; i < numBlocks; ++i) {
        const int64_t pos = s.Position();
        if (size - pos < HeaderBytes) {
            stopOrRaise(EVOZException::Fmt(err::E10082, size, pos + HeaderBytes));
            break;
        }
        uint8_t raw[HeaderBytes];
        LoadDataFromStream(raw, HeaderBytes, s, err::E10082.Code);
        const TVOZCompressedStreamBlockHeader h = TVOZCompressedStreamBlockHeader::LoadFrom(raw);
        // Sizes must be positive and within the bytes left; every block but
        // the last holds exactly the block size of plain bytes.
        if (h.CompressedSize <= 0 || h.CompressedSize > size - pos - HeaderBytes) {
            stopOrRaise(EVOZException::Fmt(err::E10086, pos + HeaderBytes, size, h.CompressedSize,
                                           std::max<int64_t>(0, std::min<int64_t>(h.CompressedSize, size - pos - HeaderBytes))));
            break;
        }
        if (h.UncompressedSize <= 0 || h.UncompressedSize > blockSize) {
            stopOrRaise(EVOZException::Fmt(err::E10088, blockSize, h.UncompressedSize));
            break;
        }
        // The next header lies after this block's data (appending to the
        // last block starts there too); a link that points back, into the
        // header or into the data would overwrite or never end.
        if (h.OffsetToNextHeader < int64_t(h.CompressedSize) + HeaderBytes || h.OffsetToNextHeader > size - pos) {
            stopOrRaise(EVOZException::Fmt(err::E10083, pos + h.OffsetToNextHeader, pos, size));
            break;
        }
        FUncompressedSize += h.UncompressedSize;
        FCompressedSize += h.CompressedSize;
        FHeaders->AppendItem(h, pos);
        // Seeks only when another header follows, so after the loop the stream stands just past
        // the last header read.
        if (i + 1 < numBlocks) SetStreamPosition(s, err::E10083.Code, pos + h.OffsetToNextHeader);
    }
    // Reads find a position's block by position div block size: every block
    // but the last must hold exactly the block size.
    for (int64_t i = 0; i + 1 < FHeaders->ItemCount; ++i) {
        // With block size 4096 and blocks of 4096, 1000 and 4096 plain bytes, an ordinary open
        // throws; a repair keeps the first two blocks and recomputes totals of 5096 plain bytes
        // and their packed sizes.
        const int32_t n = FHeaders->Items[static_cast<size_t>(i)].UncompressedSize;
        if (n == blockSize) continue;
        if (!FRepair) throw EVOZException::Fmt(err::E10088, blockSize, n);
        FHeaders->SetSize(i + 1);
        FUncompressedSize = FCompressedSize = 0;
        for (int64_t k = 0; k <= i; ++k) {
            FUncompressedSize += FHeaders->Items[static_cast<size_t>(k)].UncompressedSize;
            FCompressedSize += FHeaders->Items[static_cast<size_t>(k)].CompressedSize;
        }
        break;
    }
    // Only a repair changes the descriptor's count; an ordinary open has either kept every block
    // or thrown.
    if (FRepair) FBLOBDescriptor.NumBlocks = FHeaders->ItemCount;
}

// Reads block i's packed bytes from just past its header and unpacks them, asking for the header's
// plain size. The result must have exactly that size and the CRC the header stored, or it throws.
// The plain bytes are returned in a heap buffer.
TVOZHeapBuffer TVOZCompressedBLOBStream::LoadBlock(int64_t i) {
    rtl::TStream& s = *FCompressedStream;
    const TVOZCompressedStreamBlockHeader& h = FHeaders->Items[static_cast<size_t>(i)];
    const int64_t dataPos = FHeaders->Positions[static_cast<size_t>(i)] + HeaderBytes;
    const int64_t size = s.Size();
    // Checked again here: the underlying stream may have been cut since.
    if (h.CompressedSize <= 0 || h.CompressedSize > size - dataPos)
        throw EVOZException::Fmt(err::E10086, dataPos, size, h.CompressedSize, 0);
    EngineBuffer packed(h.CompressedSize);
    SetStreamPosition(s, err::E10086.Code, dataPos);
    LoadDataFromStream(packed.P, h.CompressedSize, s, err::E10086.Code);
    uint8_t* plain = nullptr;
    // The decompressor takes the expected plain size in and gives the produced size back through
    // the same variable.
    int32_t plainSize = h.UncompressedSize;
    if (!VOZInternalDecompressBuffer(FCompressionAlgorithm, packed.P, h.CompressedSize, plain, plainSize))
        throw EVOZException::Fmt(err::E10087, static_cast<int32_t>(FCompressionAlgorithm), h.CompressedSize,
                                 h.UncompressedSize);
    TVOZHeapBuffer result(plain);
    if (plainSize != h.UncompressedSize) throw EVOZException::Fmt(err::E10088, plainSize, h.UncompressedSize);
    const uint32_t crc = CRC32(0, plain, static_cast<uint32_t>(plainSize));
    if (crc != h.Crc32)
        throw EVOZException::Fmt(err::E10089, static_cast<int32_t>(crc), static_cast<int32_t>(h.Crc32));
    return result;
}

// Packs n plain bytes into Packed and fills a header for them. The CRC is of the plain bytes, and
// the next header is placed right after the packed bytes, so blocks written one after another lie
// back to back. Throws when the compressor produces nothing.
TVOZCompressedStreamBlockHeader TVOZCompressedBLOBStream::CompressBlock(const uint8_t* Plain, int32_t n,
                                                                        TVOZHeapBuffer& Packed) {
    TVOZCompressedStreamBlockHeader h;
    h.UncompressedSize = n;
    h.Crc32 = CRC32(0, Plain, static_cast<uint32_t>(n));
    uint8_t* out = nullptr;
    int32_t outSize = 0;
    if (!VOZInternalCompressBuffer(FCompressionAlgorithm, FCompressionMode, Plain, n, out, outSize))
        throw EVOZException::Fmt(err::E10085, static_cast<int32_t>(FCompressionAlgorithm),
                                 static_cast<int32_t>(FCompressionMode), n, outSize);
    Packed.reset(out);
    h.CompressedSize = outSize;
    h.OffsetToNextHeader = int64_t(outSize) + HeaderBytes;
    return h;
}

// Seeks to HeaderPos, then writes the header followed by its packed bytes, each checked for a full
// write. The three codes let Write and Shrink report their own failures. PlainWriteError picks a
// fixed text instead of one with position, size and counts.
void TVOZCompressedBLOBStream::WriteBlockAt(int64_t HeaderPos, const TVOZCompressedStreamBlockHeader& Header,
                                            const uint8_t* Packed, int32_t ErrSeek, int32_t ErrHeader,
                                            int32_t ErrData, bool PlainWriteError) {
    rtl::TStream& s = *FCompressedStream;
    SetStreamPosition(s, ErrSeek, HeaderPos);
    uint8_t raw[HeaderBytes];
    Header.SaveTo(raw);
    auto put = [&](const void* p, int32_t n, int32_t code) {
        const int64_t pos = s.Position();
        const int32_t done = s.Write(p, n);
        if (done == n) return;
        if (PlainWriteError) throw EVOZException(code, "Error writing to stream");
        throw EVOZException::Fmt(code, WriteText(), pos, s.Size(), n, done);
    };
    put(raw, HeaderBytes, ErrHeader);
    put(Packed, Header.CompressedSize, ErrData);
}

int32_t TVOZCompressedBLOBStream::Read(void* Buffer, int32_t Count) {
    // Plain BLOBs read straight from the underlying stream, and the position is taken back from
    // it, relative to the start.
    if (!Compressed()) {
        const int32_t n = FCompressedStream->Read(Buffer, Count);
        FPosition = FCompressedStream->Position() - FStartPosition;
        return n;
    }
    // A position at or past the end, which Seek can leave, reads nothing.
    if (Count <= 0 || FPosition < 0 || FPosition >= FUncompressedSize) return 0;
    uint8_t* out = static_cast<uint8_t*>(Buffer);
    // With block size 4096, position 5000, size 20000 and Count 8000, the loop copies 3192 bytes
    // from block 1 at offset 904, then 4096 from block 2 and 712 from block 3, and returns 8000.
    int64_t block = FPosition / FBlockSize;
    int32_t done = 0;
    while (FPosition < FUncompressedSize && done < Count) {
        // Each pass unpacks a whole block, even when only a few of its bytes are wanted.
        TVOZHeapBuffer plain = LoadBlock(block);
        const int64_t offset = FPosition % FBlockSize;
        const int64_t n = std::min<int64_t>({FBlockSize - offset, int64_t(Count) - done, FUncompressedSize - FPosition});
        if (n <= 0) throw EVOZException::Fmt(err::E10090, n);
        std::memcpy(out + done, plain.get() + offset, static_cast<size_t>(n));
        done += static_cast<int32_t>(n);
        // FCurrentHeader ends at the last block touched; the block index moves on only while bytes
        // are still wanted.
        FCurrentHeader = static_cast<int32_t>(block);
        if (done < Count) ++block;
        FPosition += n;
    }
    return done;
}

int32_t TVOZCompressedBLOBStream::Write(const void* Buffer, int32_t Count) {
    // Plain BLOBs write through and take size and position back from the underlying stream.
    if (!Compressed()) {
        const int32_t n = FCompressedStream->Write(Buffer, Count);
        FUncompressedSize = FCompressedStream->Size() - FStartPosition;
        FPosition = FCompressedStream->Position() - FStartPosition;
        FCompressedSize = FUncompressedSize;
        FBLOBDescriptor.UncompressedSize = FUncompressedSize;
        return n;
    }
    int64_t written = 0;
    // A compressed BLOB grows only at its end: a write starting before the end writes nothing and
    // returns 0. A position past the end is first filled with zeros by ExtendTo, which must leave
    // both position and size at the old position.
    if (Count > 0 && FPosition >= FUncompressedSize) {
        if (FPosition > FUncompressedSize) {
            const int64_t oldPosition = FPosition;
            ExtendTo(oldPosition);
            if (FPosition != oldPosition)
                throw EVOZException::Fmt(err::E10091, oldPosition, FPosition, FUncompressedSize);
            if (FUncompressedSize != oldPosition) throw EVOZException::Fmt(err::E10092, FUncompressedSize, oldPosition);
        }
        const uint8_t* in = static_cast<const uint8_t*>(Buffer);
        auto account = [&](int64_t n) {
            written += n;
            FUncompressedSize += n;
            FPosition += n;
        };
        // With block size 4096, size 5000 and Count 10000, the offset is 904. Block 1 is refilled
        // with 3192 bytes and rewritten, and the other 6808 bytes go into new blocks of 4096 and
        // 2712.
        const int64_t offset = FUncompressedSize % FBlockSize;
        if (offset > 0) {
            // The last block is partial: fill it up and rewrite it in place.
            const int64_t last = FHeaders->ItemCount - 1;
            TVOZHeapBuffer plain = LoadBlock(last);
            const int32_t n = static_cast<int32_t>(std::min<int64_t>(Count, FBlockSize - offset));
            EngineBuffer block(offset + n);
            std::memcpy(block.P, plain.get(), static_cast<size_t>(offset));
            std::memcpy(block.P + offset, in, static_cast<size_t>(n));
            TVOZHeapBuffer packed;
            TVOZCompressedStreamBlockHeader h = CompressBlock(block.P, static_cast<int32_t>(offset + n), packed);
            const int64_t pos = FHeaders->Positions[static_cast<size_t>(last)];
            WriteBlockAt(pos, h, packed.get(), err::E10099.Code, err::E10100.Code, err::E10101.Code, false);
            // The total follows the rewritten block's new packed size, which may be larger or
            // smaller than the old one.
            FCompressedSize += int64_t(h.CompressedSize) - FHeaders->Items[static_cast<size_t>(last)].CompressedSize;
            FHeaders->Items[static_cast<size_t>(last)] = h;
            FCurrentHeader = static_cast<int32_t>(last);
            account(n);
        }
        if (written < Count) {
            // New blocks follow the last block's link, or begin at the start position when there
            // are no blocks.
            int64_t pos = FStartPosition;
            if (FHeaders->ItemCount > 0) {
                const size_t last = static_cast<size_t>(FHeaders->ItemCount - 1);
                pos = FHeaders->Positions[last] + FHeaders->Items[last].OffsetToNextHeader;
            }
            SetStreamPosition(*FCompressedStream, err::E10102.Code, pos);
            while (written < Count) {
                const int32_t n = static_cast<int32_t>(std::min<int64_t>(Count - written, FBlockSize));
                TVOZHeapBuffer packed;
                TVOZCompressedStreamBlockHeader h = CompressBlock(in + written, n, packed);
                WriteBlockAt(pos, h, packed.get(), err::E10099.Code, err::E10100.Code, err::E10101.Code, false);
                FHeaders->AppendItem(h, pos);
                FCompressedSize += h.CompressedSize;
                FCurrentHeader = static_cast<int32_t>(FHeaders->ItemCount - 1);
                FBLOBDescriptor.NumBlocks = FHeaders->ItemCount;
                pos += h.OffsetToNextHeader;
                account(n);
            }
        }
        FBLOBDescriptor.NumBlocks = FHeaders->ItemCount;
    }
    // The descriptor's size is set on every call, including one that wrote nothing.
    FBLOBDescriptor.UncompressedSize = FUncompressedSize;
    UpdateRate();
    return static_cast<int32_t>(written);
}

// Grows the BLOB to NewSize with zero bytes by appending through Write, at most one block size per
// call. The position moves to the old end first and ends at NewSize, and NewSize must exceed the
// current size. From 5000 bytes with block 4096 to 12000, it writes 4096 and then 2904 bytes, and
// Write splits them along block borders.
void TVOZCompressedBLOBStream::ExtendTo(int64_t NewSize) {
    if (NewSize <= FUncompressedSize)
        throw EVOZException::Fmt(err::E10098, NewSize, FUncompressedSize, NewSize - FUncompressedSize);
    FPosition = FUncompressedSize;
    const int32_t piece = static_cast<int32_t>(std::min<int64_t>(FBlockSize, NewSize - FUncompressedSize));
    // One zero buffer of the largest piece serves every call.
    std::vector<uint8_t> zeros(static_cast<size_t>(piece), 0);
    while (FUncompressedSize < NewSize) {
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(piece, NewSize - FUncompressedSize));
        const int64_t pos = FPosition;
        const int32_t done = Write(zeros.data(), n);
        if (done != n) throw EVOZException::Fmt(err::E10097, pos, FUncompressedSize, n, done);
    }
}

// Cuts the compressed BLOB to NewSize. Whole blocks below NewSize stay; a partial last block is
// unpacked, its first bytes are repacked, the stream is cut at its header, and the block is
// written there. With block size 4096 and NewSize 5000, block 0 stays and block 1's first 904
// bytes become the new last block.
void TVOZCompressedBLOBStream::Shrink(int64_t NewSize) {
    const int64_t kept = NewSize / FBlockSize;
    const int64_t rest = NewSize % FBlockSize;
    TVOZHeapBuffer packed;
    TVOZCompressedStreamBlockHeader h;
    if (rest > 0) {
        // The block is loaded before the header list and the stream are cut, because LoadBlock
        // reads it through both.
        TVOZHeapBuffer plain = LoadBlock(kept);
        h = CompressBlock(plain.get(), static_cast<int32_t>(rest), packed);
    }
    const int64_t count = kept + (rest > 0 ? 1 : 0);
    FHeaders->SetSize(count);
    FBLOBDescriptor.NumBlocks = count;
    // Only when a partial block remains is the underlying stream cut and written; otherwise only
    // the header list and count change.
    if (rest > 0) {
        rtl::TStream& s = *FCompressedStream;
        const int64_t pos = FHeaders->Positions[static_cast<size_t>(kept)];
        s.SetSize(pos);
        if (s.Size() != pos) throw EVOZException::Fmt(err::E10093, s.Size(), pos);
        WriteBlockAt(pos, h, packed.get(), err::E10094.Code, err::E10095.Code, err::E10096.Code, true);
        FHeaders->Items[static_cast<size_t>(kept)] = h;
    }
    FCompressedSize = 0;
    for (int64_t i = 0; i < FHeaders->ItemCount; ++i) FCompressedSize += FHeaders->Items[static_cast<size_t>(i)].CompressedSize;
    FCurrentHeader = static_cast<int32_t>(std::max<int64_t>(0, count - 1));
}

void TVOZCompressedBLOBStream::SetSize(int64_t NewSize) {
    if (NewSize < 0) NewSize = 0;
    // The same size changes nothing: no block is reloaded or rewritten.
    if (NewSize == FUncompressedSize) return;
    if (!Compressed()) {
        FCompressedStream->SetSize(FStartPosition + NewSize);
        FUncompressedSize = NewSize;
        FCompressedSize = NewSize;
        FBLOBDescriptor.UncompressedSize = NewSize;
        FPosition = FCompressedStream->Position() - FStartPosition;
        return;
    }
    // Growing leaves the position at the new end, since ExtendTo moves it there; shrinking only
    // pulls a position beyond the new end back to it.
    if (NewSize > FUncompressedSize) {
        ExtendTo(NewSize);
    } else {
        Shrink(NewSize);
    }
    FUncompressedSize = NewSize;
    FBLOBDescriptor.UncompressedSize = NewSize;
    UpdateRate();
    if (FPosition > NewSize) FPosition = NewSize;
}

// For a compressed BLOB the position is only recorded, clamped at 0. It may pass the end, where
// Read gives nothing and Write first fills the gap with zeros. Plain BLOBs seek the underlying
// stream and report the position it reached. An unknown origin leaves the position unchanged.
int64_t TVOZCompressedBLOBStream::Seek(int64_t Offset, rtl::TSeekOrigin Origin) {
    int64_t target;
    switch (Origin) {
        case rtl::soBeginning: target = Offset; break;
        case rtl::soCurrent: target = FPosition + Offset; break;
        case rtl::soEnd: target = FUncompressedSize + Offset; break;
        default: return FPosition;
    }
    if (target < 0) target = 0;
    if (!Compressed()) {
        FCompressedStream->Seek(FStartPosition + target, rtl::soBeginning);
        FPosition = FCompressedStream->Position() - FStartPosition;
        return FPosition;
    }
    FPosition = target;
    return FPosition;
}

// The rate is the share saved, in percent: 1000 packed bytes for 4000 plain bytes give 75. A plain
// or empty BLOB gives 0, and data that grew when packed gives a negative rate.
void TVOZCompressedBLOBStream::UpdateRate() {
    if (!Compressed() || FUncompressedSize == 0)
        FCompressionRate = 0;
    else
        FCompressionRate = (1.0 - static_cast<double>(FCompressedSize) / static_cast<double>(FUncompressedSize)) * 100.0;
}

// Adds the packed sizes up afresh from the headers before computing the rate.
double TVOZCompressedBLOBStream::CompressionRate() {
    if (Compressed()) {
        FCompressedSize = 0;
        for (int64_t i = 0; i < FHeaders->ItemCount; ++i) FCompressedSize += FHeaders->Items[static_cast<size_t>(i)].CompressedSize;
    }
    UpdateRate();
    return FCompressionRate;
}

}  // namespace voz
