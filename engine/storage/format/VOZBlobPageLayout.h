// The BLOB pages of a table (page type ptTableBlob). A stored value is the
// compressed block chain of the value, with its block count and plain size.
//
// Stored value header (TVOZDiskBLOBHeader, 22 bytes):
//   0  BlobID            UInt16, the value's number on a small-BLOB page
//   2  NumBlocks         Int32, compressed blocks in the chain
//   6  BlobSize          Int64, stored bytes (the chain)
//  14  UncompressedSize  Int64, plain size of the value
//
// Small-BLOB page, page data:
//   0  BlobCount         UInt16
//   2  header of value 0, then its BlobSize stored bytes, then value 1 ...
//      packed without gaps in the order the values were added; free after
//      the last. A value is found by its BlobID, not by its position.
//
// Large value: a header page whose data holds
//   0  TVOZDiskBLOBHeader (BlobID not used)
//  22  TVOZPageListLink (10 bytes):
//        0 PageNo    Int32, first page of the page list
//        4 PageOffset UInt16, where the list starts in that page's data
//        6 PageCount Int32, number of data pages
//  32  the first stored bytes
// and further data pages, full from offset 0 except the last. The page
// list holds the Int32 numbers of all data pages, the header page first.
// It starts in the last data page right after its data (when a byte is
// free there) or at offset 0 of a new page, takes (PageDataSize - offset)
// div 4 entries per page and goes on at offset 0 of further pages, each
// named as NextPageNo in the page header of the list page before it.
//
// Every BLOB page names its table in the page header's ObjectID. The pages
// of a large value (data and list pages) also carry the value's header
// page number in RecordIDPageNo and FFFF hex in RecordIDPageItemNo, so
// that a delete can tell them from the pages of anything else before it
// frees a single one.
#pragma once

#include <cstdint>

namespace voz {

namespace blobpage {
// Small-BLOB page.
inline constexpr int32_t BlobCount = 0;
inline constexpr int32_t FirstHeader = 2;
// Header.
inline constexpr int32_t HeaderSize = 22;
inline constexpr int32_t HdrBlobID = 0;
inline constexpr int32_t HdrNumBlocks = 2;
inline constexpr int32_t HdrBlobSize = 6;
inline constexpr int32_t HdrUncompressedSize = 14;
// Large value's header page.
inline constexpr int32_t LargeHeader = 0;
inline constexpr int32_t LargeLink = 22;
inline constexpr int32_t LargeData = 32;
// Page list link.
inline constexpr int32_t LinkSize = 10;
inline constexpr int32_t LinkPageNo = 0;
inline constexpr int32_t LinkPageOffset = 4;
inline constexpr int32_t LinkPageCount = 6;
inline constexpr int32_t PageListEntrySize = 4;
// Room a small value needs besides its stored bytes in an empty page: the
// count and its header.
inline constexpr int32_t SmallOverhead = FirstHeader + HeaderSize;
}  // namespace blobpage

struct TVOZDiskBLOBHeader {
    uint16_t BlobID = 0;
    int32_t NumBlocks = 0;
    int64_t BlobSize = 0;
    int64_t UncompressedSize = 0;

    void SaveTo(uint8_t* p) const;
    static TVOZDiskBLOBHeader LoadFrom(const uint8_t* p);
};

struct TVOZPageListLink {
    int32_t PageNo = 0;
    uint16_t PageOffset = 0;
    int32_t PageCount = 0;

    void SaveTo(uint8_t* p) const;
    static TVOZPageListLink LoadFrom(const uint8_t* p);
};

// A stored value of BlobSize bytes is small when it fits an empty page
// with one byte to spare: BlobSize + 24 < PageDataSize.
inline bool IsSmallBlobSize(int64_t BlobSize, int32_t PageDataSize) {
    return BlobSize >= 0 && BlobSize + blobpage::SmallOverhead < PageDataSize;
}

// Where the pieces of a large value of BlobSize bytes go.
struct TVOZLargeBlobLayout {
    int32_t DataPageCount = 0;     // ceil((BlobSize + 32) / PageDataSize), header page included
    int32_t LastDataEnd = 0;       // offset after the last stored byte in the last data page
    bool ListOnNewPage = false;    // the last data page is full
    int32_t ListStartOffset = 0;   // where the list starts (in the last data page, or 0)
    int32_t ListPageCount = 0;     // pages added for the list alone
};

// False when the value cannot be laid out in Int32 page counts.
bool PlanLargeBlob(int64_t BlobSize, int32_t PageDataSize, TVOZLargeBlobLayout& Layout);

// Entries of the page list that a list page holds from Offset.
inline int32_t PageListEntriesFrom(int32_t Offset, int32_t PageDataSize) {
    return Offset >= PageDataSize ? 0 : (PageDataSize - Offset) / blobpage::PageListEntrySize;
}

}  // namespace voz
