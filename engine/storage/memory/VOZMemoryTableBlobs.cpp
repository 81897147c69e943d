// The memory table's BLOB values: the streams through which cursors read
// and write them, the blocks a record buffer refers to and who owns them,
// and the stored bytes copied between tables without recompressing.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/foundation/VOZCompression.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZMemory.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/storage/VOZBase.h"
#include "engine/storage/core/VOZFieldManager.h"
#include "engine/storage/cursor/VOZCursor.h"
#include "engine/storage/memory/VOZEngineBLOBStream.h"
#include "engine/storage/memory/VOZMemoryBlobRegistry.h"
#include "engine/storage/memory/VOZMemoryTableData.h"
#include "platform/rtl/Endian.h"

namespace voz {

namespace {

// Reads Count bytes of Stream from its position; the bytes read.
int64_t ReadFully(rtl::TStream& Stream, uint8_t* Buffer, int64_t Count) {
    // Stream.Read takes an int32 count, so reading goes in chunks of at most INT32_MAX. A read of
    // 0 or less ends the loop early, and the caller compares the total with Count.
    int64_t done = 0;
    while (done < Count) {
        const auto chunk = static_cast<int32_t>(std::min<int64_t>(Count - done, INT32_MAX));
        const int32_t n = Stream.Read(Buffer + done, chunk);
        if (n <= 0) break;
        done += n;
    }
    return done;
}

}  // namespace

// Returns false while no field manager is attached.
bool TVOZMemoryTableData::HasBlobFields() const { return FFieldManager && FFieldManager->FieldDefs().HasBlobFields(); }

uint32_t TVOZMemoryTableData::BlobHandle(const uint8_t* RecordBuffer, int32_t FieldNo) const {
    // A null field has no handle to read; 0 is the no-value handle throughout these methods.
    if (CheckNullFlag(FieldNo, RecordBuffer)) return 0;
    return TVOZMemoryBlobRegistry::HandleOf(*FFieldManager->FieldDefs().GetDef(FieldNo), RecordBuffer);
}

// Afterwards every handle in Buffer is one this record may own. A pending handle, or the one Owner
// already holds in the same field, is kept. Any other handle, and any repeat within Buffer, is
// replaced by a fresh copy of its block.
void TVOZMemoryTableData::OwnBlobs(uint8_t* Buffer, const uint8_t* Owner) {
    if (!FFieldManager) return;
    const TVOZFieldDefs& defs = FFieldManager->FieldDefs();
    std::vector<uint32_t> seen;
    for (int32_t i = 0; i < defs.GetCount(); ++i) {
        if (!IsBLOBFieldType(defs.GetDef(i)->BaseFieldType())) continue;
        const uint32_t handle = BlobHandle(Buffer, i);
        if (handle == 0) continue;
        // A handle the registry does not know can be neither kept nor copied, so the record is
        // refused.
        if (!FBlobs->Contains(handle)) throw EVOZException(err::E10446);
        // Example: fields 2 and 5 both hold pending handle 7. Field 2 keeps 7, and field 5 finds 7
        // already seen and gets a copy.
        const bool shared = std::find(seen.begin(), seen.end(), handle) != seen.end();
        const bool ownedHere = Owner && BlobHandle(Owner, i) == handle;
        if (shared || (!FBlobs->IsPending(handle) && !ownedHere)) {
            // Another record's value (or one this record already holds in
            // another field): the record gets a copy, so that every stored
            // block has one owner.
            const int64_t size = FBlobs->BlockSize(handle);
            const uint32_t copy = FBlobs->Add(size);
            std::memcpy(FBlobs->Block(copy), FBlobs->Block(handle), static_cast<size_t>(size));
            TVOZMemoryBlobRegistry::SetHandle(*defs.GetDef(i), Buffer, copy);
            seen.push_back(copy);
            continue;
        }
        seen.push_back(handle);
    }
}

// Every handle in Buffer is marked kept first. Then each handle Old held that Buffer no longer
// names is freed, so a value carried over unchanged in an update survives it.
void TVOZMemoryTableData::KeepBlobs(const uint8_t* Buffer, const uint8_t* Old) {
    if (!FFieldManager) return;
    const TVOZFieldDefs& defs = FFieldManager->FieldDefs();
    std::vector<uint32_t> kept;
    for (int32_t i = 0; i < defs.GetCount(); ++i) {
        if (!IsBLOBFieldType(defs.GetDef(i)->BaseFieldType())) continue;
        const uint32_t handle = BlobHandle(Buffer, i);
        if (handle == 0) continue;
        FBlobs->Keep(handle);
        kept.push_back(handle);
    }
    if (!Old) return;
    for (int32_t i = 0; i < defs.GetCount(); ++i) {
        if (!IsBLOBFieldType(defs.GetDef(i)->BaseFieldType())) continue;
        const uint32_t handle = BlobHandle(Old, i);
        if (handle != 0 && std::find(kept.begin(), kept.end(), handle) == kept.end()) FBlobs->Free(handle);
    }
}

// Only stored values are freed here; pending ones are freed by the record-buffer clearing methods
// below.
void TVOZMemoryTableData::FreeStoredBlobs(const uint8_t* Record) {
    if (!FFieldManager) return;
    const TVOZFieldDefs& defs = FFieldManager->FieldDefs();
    for (int32_t i = 0; i < defs.GetCount(); ++i) {
        if (!IsBLOBFieldType(defs.GetDef(i)->BaseFieldType())) continue;
        const uint32_t handle = BlobHandle(Record, i);
        if (handle != 0 && !FBlobs->IsPending(handle)) FBlobs->Free(handle);
    }
}

void TVOZMemoryTableData::ClearBLOBFieldInRecordBuffer(uint8_t* RecordBuffer, int32_t FieldNo) {
    TVOZTableDataLock lock(*this);
    // There is nothing to clear for a null field. A non-null field whose handle is 0 contradicts
    // its null flag and raises an error.
    if (!RecordBuffer || !HasBlobFields() || CheckNullFlag(FieldNo, RecordBuffer)) return;
    const TVOZFieldDef& def = *FFieldManager->FieldDefs().GetDef(FieldNo);
    const uint32_t handle = TVOZMemoryBlobRegistry::HandleOf(def, RecordBuffer);
    if (handle == 0) throw EVOZException(err::E10446);
    // A stored value is left to the stored record that holds it; only a pending value, held by
    // this buffer alone, is freed.
    if (FBlobs->IsPending(handle)) FBlobs->Free(handle);
    TVOZMemoryBlobRegistry::SetHandle(def, RecordBuffer, 0);
    SetNullFlag(true, FieldNo, RecordBuffer);
}

// Drops every pending value from the buffer and marks those fields null. Stored values keep their
// handles, so the buffer still reads them.
void TVOZMemoryTableData::ClearBlobsCacheInRecordBuffer(uint8_t* Buffer) {
    TVOZTableDataLock lock(*this);
    if (!Buffer || !FFieldManager) return;
    const TVOZFieldDefs& defs = FFieldManager->FieldDefs();
    for (int32_t i = 0; i < defs.GetCount(); ++i) {
        if (!IsBLOBFieldType(defs.GetDef(i)->BaseFieldType())) continue;
        const uint32_t handle = BlobHandle(Buffer, i);
        if (handle == 0 || !FBlobs->IsPending(handle)) continue;
        FBlobs->Free(handle);
        TVOZMemoryBlobRegistry::SetHandle(*defs.GetDef(i), Buffer, 0);
        SetNullFlag(true, i, Buffer);
    }
}

TVOZStream* TVOZMemoryTableData::InternalCreateBlobStream(TVOZCursor* Cursor, bool, int32_t FieldNo,
                                                          TVOZBLOBOpenMode OpenMode) {
    TVOZTableDataLock lock(*this);
    const TVOZFieldDefs& defs = FFieldManager->FieldDefs();
    if (FieldNo < 0 || FieldNo >= defs.GetCount()) throw EVOZException::Fmt(err::E10000, FieldNo, defs.GetCount());
    const TVOZFieldDef& def = *defs.GetDef(FieldNo);
    if (def.BLOBBlockSize() == 0) throw EVOZException(err::E10420);
    TVOZBLOBDescriptor descriptor;
    descriptor.BlockSize = def.BLOBBlockSize();
    descriptor.CompressionAlgorithm = def.BLOBCompressionAlgorithm();
    descriptor.CompressionMode = def.BLOBCompressionMode();
    descriptor.StartPosition = 0;
    // Every stream works on a temporary copy, so nothing a cursor writes reaches the registry
    // until WriteBLOBFieldToRecordBuffer stores it.
    auto temporary = std::make_unique<TVOZTemporaryStream>(FDisableTempFiles);
    const uint8_t* buffer = Cursor->CurrentRecordBuffer();
    // A stream opened for writing starts empty, as does one for a null field or a cursor without a
    // current buffer.
    if (OpenMode == bomWrite || !buffer || CheckNullFlag(FieldNo, buffer))
        return new TVOZEngineBLOBStream(std::move(temporary), descriptor, true);
    const uint32_t handle = TVOZMemoryBlobRegistry::HandleOf(def, buffer);
    const uint8_t* block = FBlobs->Block(handle);
    if (!block) throw EVOZException(err::E10112);
    const int64_t size = FBlobs->BlockSize(handle);
    // A stored block starts with the block count (4 bytes) and the uncompressed size (8 bytes at
    // offset 4). The compressed bytes follow after MemoryBlobHeadSize and are copied into the
    // stream unchanged.
    descriptor.NumBlocks = rtl::LoadI32(block);
    descriptor.UncompressedSize = rtl::LoadI64(block + 4);
    temporary->WriteBuffer(block + MemoryBlobHeadSize, size - MemoryBlobHeadSize);
    temporary->SetPosition(0);
    return new TVOZEngineBLOBStream(std::move(temporary), descriptor, false);
}

void TVOZMemoryTableData::WriteBLOBFieldToRecordBuffer(TVOZCursor* Cursor, int32_t FieldNo, TVOZStream* BLOBStream) {
    TVOZTableDataLock lock(*this);
    // An unmodified stream, or none at all, leaves the field as it was.
    if (!BLOBStream || !BLOBStream->Modified()) return;
    TVOZCompressedBLOBStream* compressed = AsCompressedBLOBStream(BLOBStream);
    if (!compressed) throw EVOZException(err::E10447);
    uint8_t* buffer = Cursor->CurrentRecordBuffer();
    const TVOZFieldDef& def = *FFieldManager->FieldDefs().GetDef(FieldNo);
    const uint32_t old = BlobHandle(buffer, FieldNo);
    uint32_t handle = 0;
    // An empty value stores no block: the handle stays 0 and the field is set null below.
    if (compressed->Size() > 0) {
        rtl::TStream& blocks = *compressed->CompressedStream();
        const int64_t size = blocks.Size();
        // The block holds the compressed bytes plus the head, in the layout that
        // InternalCreateBlobStream and GetDirectBlobData read back.
        handle = FBlobs->Add(size + MemoryBlobHeadSize);
        uint8_t* block = FBlobs->Block(handle);
        rtl::StoreI32(block, static_cast<int32_t>(compressed->BLOBDescriptor().NumBlocks));
        rtl::StoreI64(block + 4, compressed->BLOBDescriptor().UncompressedSize);
        blocks.SetPosition(0);
        const int64_t read = ReadFully(blocks, block + MemoryBlobHeadSize, size);
        // A short read frees the new block before raising, so the registry keeps no half-filled
        // value.
        if (read != size) {
            FBlobs->Free(handle);
            throw EVOZException::Fmt(err::E10117, 0, size, size, read);
        }
    }
    // A value written before in this buffer and never stored goes now; a
    // stored record's value stays until the update replaces it.
    if (old != 0 && FBlobs->IsPending(old)) FBlobs->Free(old);
    TVOZMemoryBlobRegistry::SetHandle(def, buffer, handle);
    SetNullFlag(handle == 0, FieldNo, buffer);
}

void TVOZMemoryTableData::GetDirectBlobData(TVOZCursor*, int32_t FieldNo, uint8_t* RecordBuffer,
                                            TVOZPartialTemporaryBLOBDescriptor& BLOBDescriptor,
                                            uint8_t*& pBlobData) {
    TVOZTableDataLock lock(*this);
    // Both outputs are cleared first, so a null field yields an empty descriptor and no data.
    BLOBDescriptor = TVOZPartialTemporaryBLOBDescriptor{};
    pBlobData = nullptr;
    if (CheckNullFlag(FieldNo, RecordBuffer)) return;
    const uint32_t handle = TVOZMemoryBlobRegistry::HandleOf(*FFieldManager->FieldDefs().GetDef(FieldNo), RecordBuffer);
    const uint8_t* block = FBlobs->Block(handle);
    if (!block) throw EVOZException(err::E10511);
    BLOBDescriptor.NumBlocks = rtl::LoadI32(block);
    BLOBDescriptor.UncompressedSize = rtl::LoadI64(block + 4);
    // The stored block minus its head. A value with no compressed bytes returns the descriptor
    // without a copy.
    BLOBDescriptor.CompressedSize = FBlobs->BlockSize(handle) - MemoryBlobHeadSize;
    if (BLOBDescriptor.CompressedSize <= 0) return;
    // The caller gets its own copy from the engine memory manager, to be released through
    // FreeDirectBlobData.
    pBlobData = static_cast<uint8_t*>(MemoryManager().GetMem(BLOBDescriptor.CompressedSize));
    std::memcpy(pBlobData, block + MemoryBlobHeadSize, static_cast<size_t>(BLOBDescriptor.CompressedSize));
}

void TVOZMemoryTableData::SetDirectBlobData(TVOZCursor*, int32_t FieldNo, uint8_t* RecordBuffer,
                                            TVOZPartialTemporaryBLOBDescriptor& BLOBDescriptor,
                                            uint8_t*& pBlobData) {
    TVOZTableDataLock lock(*this);
    const TVOZFieldDef& def = *FFieldManager->FieldDefs().GetDef(FieldNo);
    const uint32_t old = BlobHandle(RecordBuffer, FieldNo);
    uint32_t handle = 0;
    // These bytes arrive already compressed and are stored in the same layout
    // WriteBLOBFieldToRecordBuffer writes, without recompressing.
    if (BLOBDescriptor.CompressedSize > 0) {
        if (!pBlobData) throw EVOZException(err::E10447);
        handle = FBlobs->Add(BLOBDescriptor.CompressedSize + MemoryBlobHeadSize);
        uint8_t* block = FBlobs->Block(handle);
        rtl::StoreI32(block, BLOBDescriptor.NumBlocks);
        rtl::StoreI64(block + 4, BLOBDescriptor.UncompressedSize);
        std::memcpy(block + MemoryBlobHeadSize, pBlobData, static_cast<size_t>(BLOBDescriptor.CompressedSize));
    }
    // The old pending value is freed only after the new block exists, so a failed Add leaves the
    // field as it was.
    if (old != 0 && FBlobs->IsPending(old)) FBlobs->Free(old);
    TVOZMemoryBlobRegistry::SetHandle(def, RecordBuffer, handle);
    SetNullFlag(handle == 0, FieldNo, RecordBuffer);
}

void TVOZMemoryTableData::FreeDirectBlobData(TVOZCursor*, int32_t, uint8_t*, TVOZPartialTemporaryBLOBDescriptor&,
                                             uint8_t*& pBlobData) {
    TVOZTableDataLock lock(*this);
    // Releases the copy that GetDirectBlobData handed out; a null pointer is skipped.
    if (pBlobData) MemoryManager().FreeAndNillMem(pBlobData);
}

}  // namespace voz
