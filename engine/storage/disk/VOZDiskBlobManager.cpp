// The BLOB cache of record buffers and the record-level BLOB operations of
// the disk BLOB manager.
#include "engine/storage/disk/VOZDiskBlobManager.h"

#include <cassert>
#include <cstring>

#include "engine/foundation/VOZCompression.h"
#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZErrors.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZMemory.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/storage/VOZBase.h"
#include "engine/storage/VOZBaseEngine.h"
#include "engine/storage/VOZPage.h"
#include "engine/storage/disk/VOZDiskRecordManager.h"
#include "platform/rtl/Endian.h"

namespace voz {

// The page manager, field definitions and record manager are kept by pointer and not owned. Only
// the BLOB page index is owned, built over the same page manager.
TVOZDiskBlobManager::TVOZDiskBlobManager(TVOZPageManager* PageManager, const TVOZFieldDefs* FieldDefs,
                                         TVOZDiskRecordManager* RecordManager)
    : LPageManager(PageManager),
      LFieldDefs(FieldDefs),
      LRecordManager(RecordManager),
      FBlobPageIndex(std::make_unique<TVOZBTreeBlobPageIndex>(PageManager)) {}

TVOZDiskBlobManager::~TVOZDiskBlobManager() {
    // Drops every cache entry still registered with this manager, so entries that record buffers
    // never freed go back to the process cache.
    for (TVOZBlobCacheHandle h : FBlobCacheList) TVOZBlobCache::Drop(h);
}

void TVOZDiskBlobManager::Destroy() {
    // Raises 20150 while any entry created here is still registered, that is, not yet freed
    // through FreeBlobCache.
    if (!FBlobCacheList.empty()) throw EVOZException(err::E20150);
}

void TVOZDiskBlobManager::LoadMetadata(rtl::TStream& Stream) {
    uint8_t b[4];
    // The metadata is 4 bytes: the root page number of the BLOB page index. 20154 is the error
    // code handed to the load.
    LoadDataFromStream(b, 4, Stream, err::E20154.Code);
    FBlobPageIndex->OpenIndex(rtl::LoadI32(b));
}

void TVOZDiskBlobManager::SaveMetadata(rtl::TStream& Stream) const {
    uint8_t b[4];
    // The same 4 bytes that LoadMetadata reads back.
    rtl::StoreLE<int32_t>(b, FBlobPageIndex->RootPageNo());
    SaveDataToStream(b, 4, Stream, err::E20163.Code);
}

void TVOZDiskBlobManager::CreateBlobPageIndex() { FBlobPageIndex->CreateIndex(SYSTEM_SESSION_ID); }

bool TVOZDiskBlobManager::IsBlobField(int32_t FieldNo) const {
    // An out-of-range number answers false instead of indexing past the definitions, so the loops
    // below and the asserts in Field can rely on it.
    return FieldNo >= 0 && FieldNo < LFieldDefs->Count() && IsBLOBFieldType(LFieldDefs->GetDef(FieldNo)->BaseFieldType());
}

bool TVOZDiskBlobManager::HasBlobFields() const {
    for (int32_t i = 0; i < LFieldDefs->Count(); ++i)
        if (IsBlobField(i)) return true;
    return false;
}

uint8_t* TVOZDiskBlobManager::Field(uint8_t* RecordBuffer, int32_t FieldNo) const {
    // Field numbers come from the table's own code, never from a file.
    assert(IsBlobField(FieldNo));
    // The field's in-memory slot holds the stored item's page number at blobfield::PageNo and its
    // item number at blobfield::PageItemNo, next to the cache handle.
    return RecordBuffer + LFieldDefs->GetDef(FieldNo)->MemoryOffset();
}

const uint8_t* TVOZDiskBlobManager::Field(const uint8_t* RecordBuffer, int32_t FieldNo) const {
    assert(IsBlobField(FieldNo));
    return RecordBuffer + LFieldDefs->GetDef(FieldNo)->MemoryOffset();
}

bool TVOZDiskBlobManager::IsNull(const uint8_t* RecordBuffer, int32_t FieldNo) const {
    return CheckNullFlag(FieldNo, RecordBuffer);
}

void TVOZDiskBlobManager::GetBlobInfo(const uint8_t* RecordBuffer, int32_t FieldNo, TVOZPageItemID& PageItemID,
                                      TVOZDiskBLOBCache*& BlobCache) const {
    const uint8_t* f = Field(RecordBuffer, FieldNo);
    PageItemID = {rtl::LoadI32(f + blobfield::PageNo), rtl::LoadU16(f + blobfield::PageItemNo)};
    const TVOZBlobCacheHandle handle = GetBlobCacheHandle(*LFieldDefs->GetDef(FieldNo), RecordBuffer);
    // A handle counts only when this manager registered it. Any other handle yields a null cache
    // rather than an entry this manager does not track.
    BlobCache = handle != NoBlobCacheHandle && FBlobCacheList.count(handle)
                    ? static_cast<TVOZDiskBLOBCache*>(TVOZBlobCache::Find(handle))
                    : nullptr;
}

void TVOZDiskBlobManager::SetBlobInfo(uint8_t* RecordBuffer, int32_t FieldNo, const TVOZPageItemID& PageItemID) const {
    uint8_t* f = Field(RecordBuffer, FieldNo);
    rtl::StoreLE<int32_t>(f + blobfield::PageNo, PageItemID.PageNo);
    rtl::StoreU16(f + blobfield::PageItemNo, PageItemID.PageItemNo);
}

TVOZDiskBLOBCache* TVOZDiskBlobManager::CreateBlobCache(uint8_t* RecordBuffer, int32_t FieldNo) {
    auto entry = std::make_unique<TVOZDiskBLOBCache>();
    TVOZDiskBLOBCache* result = entry.get();
    // Add hands out a new handle. If registering it fails, the entry is dropped again so it does
    // not stay in the process cache.
    const TVOZBlobCacheHandle handle = TVOZBlobCache::Add(std::move(entry));
    try {
        FBlobCacheList.insert(handle);
    } catch (...) {
        TVOZBlobCache::Drop(handle);
        throw;
    }
    // The handle is written into the record only after registration succeeded, so a record never
    // names an unregistered handle.
    SetBlobCacheHandle(*LFieldDefs->GetDef(FieldNo), RecordBuffer, handle);
    return result;
}

void TVOZDiskBlobManager::FreeBlobCache(uint8_t* RecordBuffer, int32_t FieldNo, bool ForceClear) {
    TVOZPageItemID id;
    TVOZDiskBLOBCache* cache = nullptr;
    GetBlobInfo(RecordBuffer, FieldNo, id, cache);
    // There is nothing to free without a registered entry. An entry whose changes are not yet
    // stored (Modified) is kept unless ForceClear is set, so pending data is not lost by a plain
    // clear.
    if (!cache || (cache->Modified && !ForceClear)) return;
    const TVOZBlobCacheHandle handle = GetBlobCacheHandle(*LFieldDefs->GetDef(FieldNo), RecordBuffer);
    FBlobCacheList.erase(handle);
    TVOZBlobCache::Drop(handle);
    // Resetting the handle in the record stops GetBlobInfo from reaching the dropped entry.
    SetBlobCacheHandle(*LFieldDefs->GetDef(FieldNo), RecordBuffer, NoBlobCacheHandle);
}

void TVOZDiskBlobManager::ClearBlobInRecordBuffer(uint8_t* RecordBuffer, int32_t FieldNo, bool ForceClear) {
    // A null buffer is accepted and does nothing.
    if (RecordBuffer) FreeBlobCache(RecordBuffer, FieldNo, ForceClear);
}

void TVOZDiskBlobManager::StreamToBlobCache(TVOZCompressedBLOBStream& Stream, TVOZDiskBLOBCache& BlobCache) {
    const TVOZBLOBDescriptor& d = Stream.BLOBDescriptor();
    BlobCache.NumBlocks = static_cast<int32_t>(d.NumBlocks);
    BlobCache.UncompressedSize = d.UncompressedSize;
    // Copies only the descriptor and the compressed block chain. The entry is marked Modified so
    // that WriteBlob will store it.
    BlobCache.Modified = true;
    BlobCache.ClearData();
    rtl::TStream* chain = Stream.CompressedStream();
    const int64_t size = chain->Size();
    // An empty chain leaves the entry with no bytes (BlobSize 0), but still Modified.
    if (size <= 0) return;
    BlobCache.SetData(nullptr, size);
    chain->Seek(0, rtl::soBeginning);
    // The chain is read from its start into the block just allocated; its size is narrowed to
    // int32_t for the load.
    LoadDataFromStream(BlobCache.BlobData.get(), static_cast<int32_t>(size), *chain, err::E20154.Code);
}

void TVOZDiskBlobManager::BlobCacheToStream(const TVOZDiskBLOBCache* BlobCache, rtl::TStream& Stream) {
    // A missing entry raises 20161. An entry with no bytes writes nothing to Stream.
    if (!BlobCache) throw EVOZException(err::E20161);
    if (BlobCache->BlobSize > 0)
        SaveDataToStream(BlobCache->BlobData.get(), static_cast<int32_t>(BlobCache->BlobSize), Stream,
                         err::E20163.Code);
}

void TVOZDiskBlobManager::ReadBlob(int32_t SessionID, uint8_t* RecordBuffer, int32_t FieldNo) {
    TVOZPageItemID id;
    TVOZDiskBLOBCache* cache = nullptr;
    GetBlobInfo(RecordBuffer, FieldNo, id, cache);
    // An existing entry wins over the stored value, modified or not. With no stored item there is
    // nothing to read, and no entry is made.
    if (cache || !HasStoredValue(id)) return;
    // Read into a free-standing entry first: a failed read leaves no entry.
    TVOZDiskBLOBCache read;
    InternalReadBlob(SessionID, read, id);
    // The entry is registered, and its handle put in the record, only after the read succeeded.
    cache = CreateBlobCache(RecordBuffer, FieldNo);
    cache->TakeFrom(read);
}

void TVOZDiskBlobManager::WriteBlob(int32_t SessionID, uint8_t* RecordBuffer, int32_t FieldNo) {
    TVOZPageItemID id;
    TVOZDiskBLOBCache* cache = nullptr;
    GetBlobInfo(RecordBuffer, FieldNo, id, cache);
    // Only entries changed since they were read or stored are written.
    if (!cache || !cache->Modified) return;
    if (HasStoredValue(id)) {
        InternalDeleteBlob(SessionID, id);
        // The record is updated with id as it stands after the delete, before the write below, so
        // a failed write does not leave the record naming the removed item.
        SetBlobInfo(RecordBuffer, FieldNo, id);
    }
    // An empty value writes nothing, and id stays as the delete left it.
    if (cache->UncompressedSize > 0) InternalWriteBlob(SessionID, *cache, id);
    SetBlobInfo(RecordBuffer, FieldNo, id);
    cache->Modified = false;
    // Once stored, the entry is no longer Modified, so this non-forced clear frees it; the next
    // read fetches the value from disk again.
    ClearBlobInRecordBuffer(RecordBuffer, FieldNo, false);
}

void TVOZDiskBlobManager::WriteBlobs(int32_t SessionID, uint8_t* RecordBuffer) {
    for (int32_t i = 0; i < LFieldDefs->Count(); ++i)
        if (IsBlobField(i)) WriteBlob(SessionID, RecordBuffer, i);
}

void TVOZDiskBlobManager::DeleteBlob(int32_t SessionID, uint8_t* RecordBuffer, int32_t FieldNo) {
    // A null field has no stored value to delete.
    if (IsNull(RecordBuffer, FieldNo)) return;
    TVOZPageItemID id;
    TVOZDiskBLOBCache* cache = nullptr;
    GetBlobInfo(RecordBuffer, FieldNo, id, cache);
    if (HasStoredValue(id)) {
        InternalDeleteBlob(SessionID, id);
        SetBlobInfo(RecordBuffer, FieldNo, id);
    }
    // The entry stays registered but is no longer Modified, so WriteBlob will not store it again
    // and a plain clear can free it.
    if (cache) cache->Modified = false;
}

void TVOZDiskBlobManager::DeleteBlobs(int32_t SessionID, uint8_t* RecordBuffer) {
    for (int32_t i = 0; i < LFieldDefs->Count(); ++i)
        if (IsBlobField(i)) DeleteBlob(SessionID, RecordBuffer, i);
}

void TVOZDiskBlobManager::Empty(int32_t SessionID) {
    if (!HasBlobFields()) return;
    const int32_t size = LRecordManager->RecordBufferSize();
    // A scratch record buffer of the record manager's size, freed through the same deleter as BLOB
    // data.
    std::unique_ptr<uint8_t, TVOZBlobDataFree> record(static_cast<uint8_t*>(MemoryManager().AllocMem(size)));
    TVOZNavigationInfo info;
    info.GetRecordMode = grmNext;
    info.FirstPosition = true;
    info.IndexID = -1;
    info.RecordBuffer = record.get();
    // Starting at the first record (grmNext with FirstPosition, IndexID -1), each record's stored
    // BLOBs are deleted until the record manager answers anything but grrOK.
    for (LRecordManager->GetRecordBuffer(SessionID, info); info.GetRecordResult == grrOK;
         LRecordManager->GetRecordBuffer(SessionID, info))
        DeleteBlobs(SessionID, record.get());
    // Only after every stored value was deleted record by record is the page index emptied.
    FBlobPageIndex->EmptyIndex(SessionID);
}

void TVOZDiskBlobManager::Delete(int32_t SessionID) {
    if (!HasBlobFields()) return;
    Empty(SessionID);
    // Stored values are removed first; the index itself is dropped afterwards.
    FBlobPageIndex->DropIndex(SessionID);
}

void TVOZDiskBlobManager::CopyBlobFromRecordBufferToStream(int32_t SessionID, uint8_t* RecordBuffer,
                                                           int32_t FieldNo, TVOZBLOBDescriptor& BLOBDescriptor,
                                                           rtl::TStream& Stream) {
    // A null field copies nothing and reports an empty descriptor.
    if (IsNull(RecordBuffer, FieldNo)) {
        BLOBDescriptor.NumBlocks = 0;
        BLOBDescriptor.UncompressedSize = 0;
        return;
    }
    TVOZPageItemID id;
    TVOZDiskBLOBCache* cache = nullptr;
    GetBlobInfo(RecordBuffer, FieldNo, id, cache);
    if (!cache) {
        ReadBlob(SessionID, RecordBuffer, FieldNo);
        // The second GetBlobInfo picks up the handle that ReadBlob stored in the record.
        GetBlobInfo(RecordBuffer, FieldNo, id, cache);
    }
    // Still no entry means the record names no stored item, which raises 20162.
    if (!cache) throw EVOZException(err::E20162);
    BlobCacheToStream(cache, Stream);
    BLOBDescriptor.NumBlocks = cache->NumBlocks;
    BLOBDescriptor.UncompressedSize = cache->UncompressedSize;
}

void TVOZDiskBlobManager::CopyBlobFromStreamToRecordBuffer(uint8_t* RecordBuffer, int32_t FieldNo,
                                                           TVOZCompressedBLOBStream& Stream, bool Modified) {
    // An unchanged stream leaves the record's current entry as it is.
    if (!Modified) return;
    // Any old entry goes even if Modified, since the stream's value replaces it.
    FreeBlobCache(RecordBuffer, FieldNo, true);
    // Filled aside first, so that a failed copy leaves no half entry.
    TVOZDiskBLOBCache filled;
    StreamToBlobCache(Stream, filled);
    CreateBlobCache(RecordBuffer, FieldNo)->TakeFrom(filled);
    // The field becomes null exactly when the stream's Size is 0.
    SetNullFlag(Stream.Size() == 0, FieldNo, RecordBuffer);
}

void TVOZDiskBlobManager::GetDirectBlobInfoFromRecordBuffer(int32_t SessionID, uint8_t* RecordBuffer,
                                                            uint8_t*& pBlobData,
                                                            TVOZPartialTemporaryBLOBDescriptor& BLOBDescriptor,
                                                            int32_t FieldNo) {
    pBlobData = nullptr;
    // Outputs are reset first, so a null field answers a nil pointer and a zeroed descriptor.
    BLOBDescriptor = {};
    if (IsNull(RecordBuffer, FieldNo)) return;
    TVOZPageItemID id;
    TVOZDiskBLOBCache* cache = nullptr;
    GetBlobInfo(RecordBuffer, FieldNo, id, cache);
    if (!cache) {
        ReadBlob(SessionID, RecordBuffer, FieldNo);
        GetBlobInfo(RecordBuffer, FieldNo, id, cache);
    }
    // The value could not be read into an entry, which raises 20291.
    if (!cache) throw EVOZException(err::E20291);
    BLOBDescriptor.NumBlocks = cache->NumBlocks;
    BLOBDescriptor.UncompressedSize = cache->UncompressedSize;
    BLOBDescriptor.CompressedSize = cache->BlobSize;
    // The pointer leads into the cached entry's block. It stays valid only until that entry is
    // freed or replaced, for example by FreeBlobCache or a later SetData.
    pBlobData = cache->BlobData.get();
}

void TVOZDiskBlobManager::SetDirectBlobInfoFromRecordBuffer(int32_t, uint8_t* RecordBuffer,
                                                            const uint8_t* pBlobData,
                                                            const TVOZPartialTemporaryBLOBDescriptor& BLOBDescriptor,
                                                            int32_t FieldNo) {
    // The old entry is dropped even when Modified, since the given bytes replace its value.
    FreeBlobCache(RecordBuffer, FieldNo, true);
    TVOZDiskBLOBCache filled;
    filled.NumBlocks = BLOBDescriptor.NumBlocks;
    filled.UncompressedSize = BLOBDescriptor.UncompressedSize;
    filled.Modified = true;
    // The bytes are copied, so the caller keeps ownership of pBlobData; a zero CompressedSize
    // leaves the entry without data.
    if (BLOBDescriptor.CompressedSize > 0) filled.SetData(pBlobData, BLOBDescriptor.CompressedSize);
    CreateBlobCache(RecordBuffer, FieldNo)->TakeFrom(filled);
    // The null flag follows the compressed size: zero bytes makes the field null whatever
    // UncompressedSize says.
    SetNullFlag(BLOBDescriptor.CompressedSize == 0, FieldNo, RecordBuffer);
}

}  // namespace voz
