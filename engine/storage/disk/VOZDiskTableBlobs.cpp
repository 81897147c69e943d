// The disk table's BLOB operations for cursors: the stream that reads or
// writes one BLOB field, the field's cache entry, and the stored bytes
// copied between tables without recompressing.
#include <memory>

#include "engine/foundation/VOZCompression.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/storage/VOZBase.h"
#include "engine/storage/VOZDiskEngine.h"
#include "engine/storage/core/VOZFieldManager.h"
#include "engine/storage/core/VOZRecordBuffer.h"
#include "engine/storage/cursor/VOZCursor.h"
#include "engine/storage/disk/VOZDiskTableData.h"
#include "engine/storage/session/VOZBaseSession.h"

namespace voz {

namespace {

// Exists so that the owning pointer can be a base listed ahead of TVOZCompressedBLOBStream. Bases
// are built in the order they are listed and members only after all bases, so a plain member would
// still be empty when its pointer was handed to the compressed stream's constructor.
struct TemporaryStreamHolder {
    std::unique_ptr<TVOZTemporaryStream> FTemporary;
};

// A BLOB field's plain bytes over a temporary stream of its own that holds
// the stored bytes (the holder comes first, so the stream outlives the
// compressed view of it). Any write or resize marks it modified.
class TVOZDiskTableBLOBStream : private TemporaryStreamHolder, public TVOZCompressedBLOBStream {
public:
    // The temporary stream is moved into the holder before the compressed base is built, so
    // FTemporary.get() hands it the stream that was passed in. ToCreate true starts the stream
    // with no stored value; false reads the blocks that Descriptor describes.
    TVOZDiskTableBLOBStream(std::unique_ptr<TVOZTemporaryStream> Temporary, const TVOZBLOBDescriptor& Descriptor,
                            bool ToCreate)
        : TemporaryStreamHolder{std::move(Temporary)},
          TVOZCompressedBLOBStream(FTemporary.get(), Descriptor, ToCreate, false) {}

    // The stream is marked before the write is done, so a write that throws still leaves it
    // counted as changed; WriteBLOBFieldToRecordBuffer passes that mark on to the BLOB manager.
    int32_t Write(const void* Buffer, int32_t Count) override {
        SetModified(true);
        return TVOZCompressedBLOBStream::Write(Buffer, Count);
    }
    // Any resize counts as a change, even one to the current size or one that only truncates.
    void SetSize(int64_t NewSize) override {
        SetModified(true);
        TVOZCompressedBLOBStream::SetSize(NewSize);
    }
};

}  // namespace

void TVOZDiskTableData::ClearBlobsCacheInRecordBuffer(uint8_t* Buffer) {
    // Called for every row a cursor steps to. The field definitions cannot
    // change while a cursor has the table open (its buffers are laid out by
    // them), so a table without BLOB fields has nothing cached and needs no
    // lock to say so.
    if (!Buffer || !FFieldManager || !FFieldManager->FieldDefs().HasBlobFields()) return;
    // The lock is taken only here; ClearBLOBFieldsInRecordBuffer takes none itself, and each
    // per-field clear it makes takes the table data's lock again inside this one.
    TVOZTableDataLock lock(*this);
    ClearBLOBFieldsInRecordBuffer(Buffer);
}

// Third argument false, unlike ClearModifiedBLOBFieldsInRecordBuffer's true, which drops only
// unsaved changes. Without a BLOB manager the call does nothing.
void TVOZDiskTableData::ClearBLOBFieldInRecordBuffer(uint8_t* RecordBuffer, int32_t FieldNo) {
    TVOZTableDataLock lock(*this);
    if (FBlobManager) FBlobManager->ClearBlobInRecordBuffer(RecordBuffer, FieldNo, false);
}

// Only fields whose base type is a BLOB type reach the manager. A null buffer or a missing field
// manager returns at once.
void TVOZDiskTableData::ClearBLOBFieldsInRecordBuffer(uint8_t* RecordBuffer) {
    if (!FFieldManager || !RecordBuffer) return;
    const TVOZFieldDefs& defs = FFieldManager->FieldDefs();
    for (int32_t i = 0; i < defs.GetCount(); ++i)
        if (IsBLOBFieldType(defs.GetDef(i)->BaseFieldType())) ClearBLOBFieldInRecordBuffer(RecordBuffer, i);
}

// The checks run under the lock. Each BLOB field goes straight to the manager with true, keeping
// what was already stored.
void TVOZDiskTableData::ClearModifiedBLOBFieldsInRecordBuffer(uint8_t* RecordBuffer) {
    TVOZTableDataLock lock(*this);
    if (!FFieldManager || !FBlobManager || !RecordBuffer) return;
    const TVOZFieldDefs& defs = FFieldManager->FieldDefs();
    for (int32_t i = 0; i < defs.GetCount(); ++i)
        if (IsBLOBFieldType(defs.GetDef(i)->BaseFieldType())) FBlobManager->ClearBlobInRecordBuffer(RecordBuffer, i, true);
}

// ToInsert is not used. FFieldManager must exist, because it is dereferenced before any check.
TVOZStream* TVOZDiskTableData::InternalCreateBlobStream(TVOZCursor* Cursor, bool, int32_t FieldNo,
                                                        TVOZBLOBOpenMode OpenMode) {
    TVOZTableDataLock lock(*this);
    const TVOZFieldDefs& defs = FFieldManager->FieldDefs();
    if (FieldNo < 0 || FieldNo >= defs.GetCount())
        throw EVOZException::Fmt(err::E10000, FieldNo, defs.GetCount());
    const TVOZFieldDef* def = defs.GetDef(FieldNo);
    TVOZBLOBDescriptor descriptor;
    descriptor.CompressionAlgorithm = def->BLOBCompressionAlgorithm();
    descriptor.CompressionMode = def->BLOBCompressionMode();
    descriptor.BlockSize = def->BLOBBlockSize();
    descriptor.StartPosition = 0;
    // Refused before the temporary stream is made, so nothing is allocated for a field with no
    // block size.
    if (descriptor.BlockSize == 0) throw EVOZException(err::E20149);
    auto temporary = std::make_unique<TVOZTemporaryStream>(FDisableTempFiles);
    uint8_t* buffer = Cursor->CurrentRecordBuffer();
    // Opening for writing never reads the stored value, and neither does a cursor with no current
    // record or a field that is null in it. Each of these gets an empty stream with 0 blocks and 0
    // bytes, created fresh.
    if (OpenMode == bomWrite || !buffer || !GetFieldData(FieldNo, defs, nullptr, buffer)) {
        descriptor.NumBlocks = 0;
        descriptor.UncompressedSize = 0;
        return new TVOZDiskTableBLOBStream(std::move(temporary), descriptor, true);
    }
    try {
        // The stored bytes are copied as they are, still compressed, and the manager fills the
        // rest of descriptor. The stream is then rewound so that the compressed view starts
        // reading at the first block.
        FBlobManager->CopyBlobFromRecordBufferToStream(SessionIDOf(Cursor), buffer, FieldNo, descriptor, *temporary);
        temporary->SetPosition(0);
        if (descriptor.UncompressedSize < 0) throw EVOZException(err::E20248);
        return new TVOZDiskTableBLOBStream(std::move(temporary), descriptor, false);
    } catch (...) {
        FBlobManager->FreeBlobCache(buffer, FieldNo, true);
        throw;
    }
}

// Only streams built on TVOZCompressedBLOBStream, such as those from InternalCreateBlobStream, are
// accepted; any other stream raises 20161 before the record buffer is touched.
void TVOZDiskTableData::WriteBLOBFieldToRecordBuffer(TVOZCursor* Cursor, int32_t FieldNo, TVOZStream* BLOBStream) {
    TVOZTableDataLock lock(*this);
    auto* compressed = dynamic_cast<TVOZCompressedBLOBStream*>(BLOBStream);
    if (!compressed) throw EVOZException(err::E20161);
    FBlobManager->CopyBlobFromStreamToRecordBuffer(Cursor->CurrentRecordBuffer(), FieldNo, *compressed,
                                                   BLOBStream->Modified());
}

// A direct read of the field's stored data under the table data's lock; pBlobData and
// BLOBDescriptor are filled by the BLOB manager.
void TVOZDiskTableData::GetDirectBlobData(TVOZCursor* Cursor, int32_t FieldNo, uint8_t* RecordBuffer,
                                          TVOZPartialTemporaryBLOBDescriptor& BLOBDescriptor, uint8_t*& pBlobData) {
    TVOZTableDataLock lock(*this);
    FBlobManager->GetDirectBlobInfoFromRecordBuffer(SessionIDOf(Cursor), RecordBuffer, pBlobData, BLOBDescriptor,
                                                    FieldNo);
}

void TVOZDiskTableData::SetDirectBlobData(TVOZCursor* Cursor, int32_t FieldNo, uint8_t* RecordBuffer,
                                          TVOZPartialTemporaryBLOBDescriptor& BLOBDescriptor, uint8_t*& pBlobData) {
    TVOZTableDataLock lock(*this);
    FBlobManager->SetDirectBlobInfoFromRecordBuffer(SessionIDOf(Cursor), RecordBuffer, pBlobData, BLOBDescriptor,
                                                    FieldNo);
}

// Only the field's cache entry is dropped (flag false); the cursor, descriptor and pointer
// arguments are not used.
void TVOZDiskTableData::FreeDirectBlobData(TVOZCursor*, int32_t FieldNo, uint8_t* RecordBuffer,
                                           TVOZPartialTemporaryBLOBDescriptor&, uint8_t*&) {
    TVOZTableDataLock lock(*this);
    FBlobManager->FreeBlobCache(RecordBuffer, FieldNo, false);
}

}  // namespace voz
