// The temporary table's BLOB values: the append-only BLOB store, the
// streams through which cursors read and write a field, and the stored
// bytes copied between tables without recompressing.
#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/foundation/VOZCompression.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZMemory.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/storage/VOZBase.h"
#include "engine/storage/core/VOZFieldManager.h"
#include "engine/storage/cursor/VOZCursor.h"
#include "engine/storage/memory/VOZEngineBLOBStream.h"
#include "engine/storage/temp/VOZTemporaryTableData.h"
#include "platform/rtl/Endian.h"

namespace voz {

namespace {

// A store held in memory starts with this much room; a temporary store
// moves to a file past it.
constexpr int32_t BLOBStoreMemorySize = 1048576;
// Bytes copied per transfer.
constexpr int32_t CopyChunk = 65536;

// Reads the 8-byte store offset that SetOffset put at the start of the field's slot in the record
// buffer; ReadBlobDescriptor checks it against the store before it is used.
int64_t OffsetOf(const TVOZFieldDef& Def, const uint8_t* RecordBuffer) {
    return rtl::LoadI64(RecordBuffer + Def.MemoryOffset());
}

// Writes the offset into the slot's first 8 bytes and zeroes the rest of the field's memory size,
// so equal values leave equal record bytes. With a data size of 16, bytes 8 to 15 are cleared; a
// size of 8 or less clears nothing, because the max with 0 keeps the length from going negative.
void SetOffset(const TVOZFieldDef& Def, uint8_t* RecordBuffer, int64_t Offset) {
    uint8_t* slot = RecordBuffer + Def.MemoryOffset();
    rtl::StoreI64(slot, Offset);
    std::memset(slot + 8, 0, static_cast<size_t>(std::max(Def.MemoryDataSize() - 8, 0)));
}

}  // namespace

// Replaces the store with an empty one: a memory stream with 1 MiB of room when temporary files
// are disabled, else a temporary stream. With no field manager or no BLOB fields no store is made,
// and the BLOB calls below then throw their own errors.
void TVOZTemporaryTableData::CreateBLOBFile() {
    // Asked at every emptying of a result table: the table's answer is kept
    // under its definitions' stamp (a table without fields has no store).
    if (!FFieldManager || !TVOZTableData::HasBlobFields()) return;
    // The old store and every value in it go before the new one is made, so offsets kept in
    // earlier records point into nothing.
    FBLOBFile.reset();
    if (FDisableTempFiles)
        FBLOBFile = std::make_unique<TVOZMemoryStream>(nullptr, BLOBStoreMemorySize);
    else
        FBLOBFile = std::make_unique<TVOZTemporaryStream>(false);
}

void TVOZTemporaryTableData::DeleteBLOBFile() { FBLOBFile.reset(); }

// Appends one value at the end of the store: the descriptor head of StoredSize bytes, then
// CompressedSize bytes taken from Data when it is given, else from Source. Returns the head's
// offset, which is what the record's field keeps. With neither Data nor Source, only the head is
// written.
int64_t TVOZTemporaryTableData::AppendBlobValue(const TVOZPartialTemporaryBLOBDescriptor& Descriptor,
                                                const uint8_t* Data, rtl::TStream* Source,
                                                const TVOZNativeError& PositionError,
                                                const TVOZNativeError& WriteError) {
    rtl::TStream& store = *FBLOBFile;
    const int64_t offset = store.Size();
    // The store's position is shared with the reads, which leave it anywhere, so it is set to the
    // end before each append.
    SetStreamPosition(store, PositionError.Code, offset);
    uint8_t head[TVOZPartialTemporaryBLOBDescriptor::StoredSize];
    Descriptor.SaveTo(head);
    SaveDataToStream(head, sizeof head, store, WriteError.Code);
    if (Data) {
        // Copies in chunks of CopyChunk bytes: a CompressedSize of 150000 goes as 65536, 65536 and
        // 18928.
        for (int64_t done = 0; done < Descriptor.CompressedSize;) {
            const auto n = static_cast<int32_t>(std::min<int64_t>(Descriptor.CompressedSize - done, CopyChunk));
            SaveDataToStream(Data + done, n, store, WriteError.Code);
            done += n;
        }
    } else if (Source) {
        std::unique_ptr<uint8_t[]> chunk(new uint8_t[CopyChunk]);
        // Source is read from its start, whatever its position was left at by whoever filled it.
        Source->SetPosition(0);
        for (int64_t done = 0; done < Descriptor.CompressedSize;) {
            const auto n = static_cast<int32_t>(std::min<int64_t>(Descriptor.CompressedSize - done, CopyChunk));
            LoadDataFromStream(chunk.get(), n, *Source, WriteError.Code);
            SaveDataToStream(chunk.get(), n, store, WriteError.Code);
            done += n;
        }
    }
    return offset;
}

// Reads and checks the head at Offset and leaves the store positioned just after it, so the caller
// can read the compressed bytes straight on. An Offset equal to the size passes the first check,
// and the head's read then fails with ReadError.
TVOZPartialTemporaryBLOBDescriptor TVOZTemporaryTableData::ReadBlobDescriptor(int64_t Offset,
                                                                              const TVOZNativeError& PositionError,
                                                                              const TVOZNativeError& ReadError) {
    rtl::TStream& store = *FBLOBFile;
    const int64_t size = store.Size();
    if (Offset < 0 || Offset > size) throw EVOZException::Fmt(PositionError, Offset, store.Position(), size);
    SetStreamPosition(store, PositionError.Code, Offset);
    uint8_t head[TVOZPartialTemporaryBLOBDescriptor::StoredSize];
    LoadDataFromStream(head, sizeof head, store, ReadError.Code);
    TVOZPartialTemporaryBLOBDescriptor descriptor = TVOZPartialTemporaryBLOBDescriptor::LoadFrom(head);
    // A value that claims more bytes than the store holds after it is not
    // one this table wrote.
    const int64_t room = size - Offset - TVOZPartialTemporaryBLOBDescriptor::StoredSize;
    // room is what the store holds after the head: with size 1000, Offset 900 and a head of H
    // bytes it is 100 - H, and a larger CompressedSize is refused.
    if (descriptor.CompressedSize < 0 || descriptor.CompressedSize > room || descriptor.NumBlocks < 0 ||
        descriptor.UncompressedSize < 0)
        throw EVOZException::Fmt(ReadError, Offset, size, TVOZPartialTemporaryBLOBDescriptor::StoredSize,
                                 std::max<int64_t>(room, 0));
    return descriptor;
}

// Gives the caller, who takes the returned stream, a stream over a copy of the field's compressed
// bytes, or an empty stream marked new. That is the case on insert, in write mode, with no current
// record or with a null field.
TVOZStream* TVOZTemporaryTableData::InternalCreateBlobStream(TVOZCursor* Cursor, bool ToInsert, int32_t FieldNo,
                                                             TVOZBLOBOpenMode OpenMode) {
    TVOZTableDataLock lock(*this);
    if (!FBLOBFile) throw EVOZException(err::E10140);
    const TVOZFieldDefs& defs = FFieldManager->FieldDefs();
    if (FieldNo < 0 || FieldNo >= defs.GetCount()) throw EVOZException::Fmt(err::E10000, FieldNo, defs.GetCount());
    const TVOZFieldDef& def = *defs.GetDef(FieldNo);
    TVOZBLOBDescriptor descriptor;
    descriptor.BlockSize = def.BLOBBlockSize();
    descriptor.CompressionAlgorithm = def.BLOBCompressionAlgorithm();
    descriptor.CompressionMode = def.BLOBCompressionMode();
    descriptor.StartPosition = 0;
    auto temporary = std::make_unique<TVOZTemporaryStream>(FDisableTempFiles);
    const uint8_t* buffer = Cursor->CurrentRecordBuffer();
    if (ToInsert || OpenMode == bomWrite || !buffer || CheckNullFlag(FieldNo, buffer))
        return new TVOZEngineBLOBStream(std::move(temporary), descriptor, true);
    const TVOZPartialTemporaryBLOBDescriptor stored = ReadBlobDescriptor(OffsetOf(def, buffer), err::E10141, err::E10142);
    std::unique_ptr<uint8_t[]> chunk(new uint8_t[CopyChunk]);
    // No positioning is needed here, because ReadBlobDescriptor left the store at the first data
    // byte.
    for (int64_t done = 0; done < stored.CompressedSize;) {
        const auto n = static_cast<int32_t>(std::min<int64_t>(stored.CompressedSize - done, CopyChunk));
        LoadDataFromStream(chunk.get(), n, *FBLOBFile, err::E10142.Code);
        temporary->WriteBuffer(chunk.get(), n);
        done += n;
    }
    // Rewound so that the engine stream reads the copied blocks from their start.
    temporary->SetPosition(0);
    descriptor.NumBlocks = stored.NumBlocks;
    descriptor.UncompressedSize = stored.UncompressedSize;
    return new TVOZEngineBLOBStream(std::move(temporary), descriptor, false);
}

// Stores a changed stream's value: an empty value only sets the null flag, and anything else is
// appended as the stream's compressed blocks. The store is only ever appended to, so the bytes of
// the field's earlier value stay in it.
void TVOZTemporaryTableData::WriteBLOBFieldToRecordBuffer(TVOZCursor* Cursor, int32_t FieldNo,
                                                          TVOZStream* BLOBStream) {
    TVOZTableDataLock lock(*this);
    if (!FBLOBFile) throw EVOZException(err::E10144);
    if (!BLOBStream || !BLOBStream->Modified()) return;
    TVOZCompressedBLOBStream* compressed = AsCompressedBLOBStream(BLOBStream);
    if (!compressed) throw EVOZException(err::E10448);
    uint8_t* buffer = Cursor->CurrentRecordBuffer();
    const TVOZFieldDef& def = *FFieldManager->FieldDefs().GetDef(FieldNo);
    if (compressed->Size() == 0) {
        SetNullFlag(true, FieldNo, buffer);
        return;
    }
    rtl::TStream* blocks = compressed->CompressedStream();
    TVOZPartialTemporaryBLOBDescriptor descriptor;
    // The descriptor comes from the stream's own block count and uncompressed size, while
    // CompressedSize is the length of its compressed block stream.
    descriptor.NumBlocks = static_cast<int32_t>(compressed->BLOBDescriptor().NumBlocks);
    descriptor.UncompressedSize = compressed->BLOBDescriptor().UncompressedSize;
    descriptor.CompressedSize = blocks->Size();
    const int64_t offset = AppendBlobValue(descriptor, nullptr, blocks, err::E10422, err::E10145);
    SetOffset(def, buffer, offset);
    SetNullFlag(false, FieldNo, buffer);
}

// Hands out a field's stored head and compressed bytes as they are, for copying into another table
// without recompressing. Both outputs are cleared first, so a null field returns an empty
// descriptor and no data. The bytes come from the engine memory manager and go back through
// FreeDirectBlobData.
void TVOZTemporaryTableData::GetDirectBlobData(TVOZCursor*, int32_t FieldNo, uint8_t* RecordBuffer,
                                               TVOZPartialTemporaryBLOBDescriptor& BLOBDescriptor,
                                               uint8_t*& pBlobData) {
    TVOZTableDataLock lock(*this);
    BLOBDescriptor = TVOZPartialTemporaryBLOBDescriptor{};
    pBlobData = nullptr;
    if (CheckNullFlag(FieldNo, RecordBuffer)) return;
    const int64_t offset = OffsetOf(*FFieldManager->FieldDefs().GetDef(FieldNo), RecordBuffer);
    if (!FBLOBFile) throw EVOZException::Fmt(err::E10509, offset, 0, 0);
    const int64_t before = FBLOBFile->Position();
    BLOBDescriptor = ReadBlobDescriptor(offset, err::E10509, err::E10510);
    if (BLOBDescriptor.CompressedSize > 0) {
        uint8_t* data = static_cast<uint8_t*>(MemoryManager().GetMem(BLOBDescriptor.CompressedSize));
        try {
            FBLOBFile->ReadBuffer(data, BLOBDescriptor.CompressedSize);
        } catch (...) {
            MemoryManager().FreeAndNillMem(data);
            throw;
        }
        pBlobData = data;
    }
    // Puts the store's position back where it was before this read.
    FBLOBFile->SetPosition(before);
}

// Appends bytes that GetDirectBlobData gave out, head and data verbatim, and points the field at
// them. An uncompressed size of 0 makes the field null. A negative CompressedSize, or a positive
// one with no data, is refused.
void TVOZTemporaryTableData::SetDirectBlobData(TVOZCursor*, int32_t FieldNo, uint8_t* RecordBuffer,
                                               TVOZPartialTemporaryBLOBDescriptor& BLOBDescriptor,
                                               uint8_t*& pBlobData) {
    TVOZTableDataLock lock(*this);
    if (!FBLOBFile) throw EVOZException(err::E10506);
    const TVOZFieldDef& def = *FFieldManager->FieldDefs().GetDef(FieldNo);
    if (BLOBDescriptor.UncompressedSize == 0) {
        SetNullFlag(true, FieldNo, RecordBuffer);
        return;
    }
    if (BLOBDescriptor.CompressedSize < 0 || (BLOBDescriptor.CompressedSize > 0 && !pBlobData))
        throw EVOZException(err::E10506);
    const int64_t offset = AppendBlobValue(BLOBDescriptor, pBlobData, nullptr, err::E10507, err::E10508);
    SetOffset(def, RecordBuffer, offset);
    SetNullFlag(false, FieldNo, RecordBuffer);
}

// Frees the buffer of GetDirectBlobData; a null pointer, as a null field leaves it, frees nothing.
void TVOZTemporaryTableData::FreeDirectBlobData(TVOZCursor*, int32_t, uint8_t*, TVOZPartialTemporaryBLOBDescriptor&,
                                                uint8_t*& pBlobData) {
    TVOZTableDataLock lock(*this);
    if (pBlobData) MemoryManager().FreeAndNillMem(pBlobData);
}

}  // namespace voz
