// The BLOB manager of a disk table. A BLOB field of a record holds the id
// of its stored value: (small-BLOB page, value number) for a value that
// shares a page with others, (header page, FFFF hex) for a large value
// with pages of its own (layouts in format/VOZBlobPageLayout.h). The
// manager keeps an in-memory copy of a value for each record buffer that
// read or changed it (the BLOB cache), moves stored bytes between streams,
// the cache and the pages unchanged (it never compresses), and keeps the
// BLOB page index (small-BLOB page -> bytes allocated on it).
//
// BLOB field in a memory record buffer, at the field's memory offset:
//   0  PageNo      Int32, 0 or -1: no stored value
//   4  PageItemNo  UInt16, FFFF hex for a large value
//   6  cache       UInt32 handle of the field's cache entry, 0 for none
// (a disk record keeps only the first 6 bytes). The entries live in the
// process's BLOB cache; the manager lists the handles of its own, and a
// handle read from a record buffer counts only while it is on that list.
//
// Every call runs under the database lock of the calling cursor.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "engine/foundation/VOZTypes.h"
#include "engine/storage/btree/VOZBTreePageIndex.h"
#include "engine/storage/disk/VOZDiskBlobCache.h"
#include "engine/storage/format/VOZBlobPageLayout.h"

namespace rtl {
class TStream;
}

namespace voz {

class TVOZCompressedBLOBStream;
class TVOZDiskRecordManager;
class TVOZFieldDefs;
class TVOZPageManager;

namespace blobfield {
inline constexpr int32_t PageNo = 0;
inline constexpr int32_t PageItemNo = 4;
}  // namespace blobfield

class TVOZDiskBlobManager {
public:
    // The field definitions give each BLOB field's place in a record; the
    // record manager walks the records and names the table's pages.
    TVOZDiskBlobManager(TVOZPageManager* PageManager, const TVOZFieldDefs* FieldDefs,
                        TVOZDiskRecordManager* RecordManager);
    // Drops whatever entries are left; call Destroy first to be told.
    ~TVOZDiskBlobManager();
    TVOZDiskBlobManager(const TVOZDiskBlobManager&) = delete;
    TVOZDiskBlobManager& operator=(const TVOZDiskBlobManager&) = delete;

    // 20150 while cache entries are left (a changed value not posted).
    void Destroy();

    void LoadMetadata(rtl::TStream& Stream);
    void SaveMetadata(rtl::TStream& Stream) const;
    void CreateBlobPageIndex();
    // Deletes the stored values of every record, then empties the index;
    // nothing for a table without BLOB fields.
    void Empty(int32_t SessionID);
    void Delete(int32_t SessionID);

    // Reads the field's stored value into a new cache entry when it has none.
    void ReadBlob(int32_t SessionID, uint8_t* RecordBuffer, int32_t FieldNo);
    // Writes a changed entry as a new stored value (after deleting the old
    // one) and releases the entry; an empty value leaves no stored value.
    void WriteBlob(int32_t SessionID, uint8_t* RecordBuffer, int32_t FieldNo);
    void WriteBlobs(int32_t SessionID, uint8_t* RecordBuffer);
    void DeleteBlob(int32_t SessionID, uint8_t* RecordBuffer, int32_t FieldNo);
    void DeleteBlobs(int32_t SessionID, uint8_t* RecordBuffer);

    // The field's stored bytes into Stream, with their block count and
    // plain size in the descriptor (both 0 for a NULL field).
    void CopyBlobFromRecordBufferToStream(int32_t SessionID, uint8_t* RecordBuffer, int32_t FieldNo,
                                          TVOZBLOBDescriptor& BLOBDescriptor, rtl::TStream& Stream);
    // A changed stream's chain becomes the field's new cache entry; a
    // stream of size 0 makes the field NULL. Nothing when not Modified.
    void CopyBlobFromStreamToRecordBuffer(uint8_t* RecordBuffer, int32_t FieldNo, TVOZCompressedBLOBStream& Stream,
                                          bool Modified);
    void ClearBlobInRecordBuffer(uint8_t* RecordBuffer, int32_t FieldNo, bool ForceClear);
    // The stored bytes without recompressing, for copies between tables;
    // pBlobData stays owned by the entry.
    void GetDirectBlobInfoFromRecordBuffer(int32_t SessionID, uint8_t* RecordBuffer, uint8_t*& pBlobData,
                                           TVOZPartialTemporaryBLOBDescriptor& BLOBDescriptor, int32_t FieldNo);
    void SetDirectBlobInfoFromRecordBuffer(int32_t SessionID, uint8_t* RecordBuffer, const uint8_t* pBlobData,
                                           const TVOZPartialTemporaryBLOBDescriptor& BLOBDescriptor,
                                           int32_t FieldNo);

    // Cache helpers. GetBlobInfo gives the entry only while it is live.
    void GetBlobInfo(const uint8_t* RecordBuffer, int32_t FieldNo, TVOZPageItemID& PageItemID,
                     TVOZDiskBLOBCache*& BlobCache) const;
    void SetBlobInfo(uint8_t* RecordBuffer, int32_t FieldNo, const TVOZPageItemID& PageItemID) const;
    TVOZDiskBLOBCache* CreateBlobCache(uint8_t* RecordBuffer, int32_t FieldNo);
    void FreeBlobCache(uint8_t* RecordBuffer, int32_t FieldNo, bool ForceClear);
    static void StreamToBlobCache(TVOZCompressedBLOBStream& Stream, TVOZDiskBLOBCache& BlobCache);
    static void BlobCacheToStream(const TVOZDiskBLOBCache* BlobCache, rtl::TStream& Stream);

    // Page level: stored values by id.
    bool IsSmallBlob(int64_t BlobSize) const;
    void InternalWriteBlob(int32_t SessionID, const TVOZDiskBLOBCache& BlobCache, TVOZPageItemID& PageItemID);
    void InternalReadBlob(int32_t SessionID, TVOZDiskBLOBCache& BlobCache, const TVOZPageItemID& PageItemID);
    void InternalDeleteBlob(int32_t SessionID, TVOZPageItemID& PageItemID);
    bool IsProbablyLargeBlob(int32_t SessionID, const TVOZPageItemID& PageItemID);

    TVOZBTreeBlobPageIndex& BlobPageIndex() { return *FBlobPageIndex; }
    int32_t CacheCount() const { return static_cast<int32_t>(FBlobCacheList.size()); }
    bool HasBlobFields() const;

private:
    void InternalWriteSmallBlob(int32_t SessionID, const TVOZDiskBLOBCache& BlobCache, TVOZPageItemID& PageItemID);
    void InternalWriteLargeBlob(int32_t SessionID, const TVOZDiskBLOBCache& BlobCache, TVOZPageItemID& PageItemID);
    void InternalReadSmallBlob(int32_t SessionID, TVOZDiskBLOBCache& BlobCache, const TVOZPageItemID& PageItemID);
    void InternalReadLargeBlob(int32_t SessionID, TVOZDiskBLOBCache& BlobCache, const TVOZPageItemID& PageItemID);
    void InternalDeleteSmallBlob(int32_t SessionID, TVOZPageItemID& PageItemID);
    void InternalDeleteLargeBlob(int32_t SessionID, TVOZPageItemID& PageItemID);

    // A large value's header and page list, checked against each other.
    struct LargeBlobInfo {
        TVOZDiskBLOBHeader Header;
        TVOZPageListLink Link;
        std::vector<int32_t> DataPages;  // the header page first
        std::vector<int32_t> ListPages;  // pages that hold the list, in order
    };
    void ReadLargeBlobInfo(int32_t SessionID, int32_t HeaderPageNo, LargeBlobInfo& Info);
    // Marks a new page as the table's, and as a page of the large value
    // whose header page is LargeHeaderPageNo (0: a small-BLOB page).
    void MarkPage(TVOZPage* Page, int32_t LargeHeaderPageNo) const;
    bool PageNoInFile(int32_t PageNo);
    uint8_t* Field(uint8_t* RecordBuffer, int32_t FieldNo) const;
    const uint8_t* Field(const uint8_t* RecordBuffer, int32_t FieldNo) const;
    bool IsNull(const uint8_t* RecordBuffer, int32_t FieldNo) const;
    bool IsBlobField(int32_t FieldNo) const;
    static bool HasStoredValue(const TVOZPageItemID& Id) { return Id.PageNo != 0 && Id.PageNo != -1; }

    TVOZPageManager* LPageManager;
    const TVOZFieldDefs* LFieldDefs;
    TVOZDiskRecordManager* LRecordManager;
    std::unordered_set<TVOZBlobCacheHandle> FBlobCacheList;
    std::unique_ptr<TVOZBTreeBlobPageIndex> FBlobPageIndex;
};

}  // namespace voz
