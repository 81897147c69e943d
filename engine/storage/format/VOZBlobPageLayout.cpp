/*
 * Encodes the stored-value header and the page-list link at the offsets in blobpage, using the rtl
 * endian helpers. The header's fields take 2+4+8+8 = 22 bytes and the link's 4+2+4 = 10 bytes.
 * PlanLargeBlob works out how many data pages and list pages a large value needs.
 */
#include "engine/storage/format/VOZBlobPageLayout.h"

#include <limits>

#include "platform/rtl/Endian.h"

namespace voz {

void TVOZDiskBLOBHeader::SaveTo(uint8_t* p) const {
    rtl::StoreU16(p + blobpage::HdrBlobID, BlobID);
    rtl::StoreLE<int32_t>(p + blobpage::HdrNumBlocks, NumBlocks);
    rtl::StoreLE<int64_t>(p + blobpage::HdrBlobSize, BlobSize);
    rtl::StoreLE<int64_t>(p + blobpage::HdrUncompressedSize, UncompressedSize);
}

TVOZDiskBLOBHeader TVOZDiskBLOBHeader::LoadFrom(const uint8_t* p) {
    TVOZDiskBLOBHeader h;
    h.BlobID = rtl::LoadU16(p + blobpage::HdrBlobID);
    h.NumBlocks = rtl::LoadI32(p + blobpage::HdrNumBlocks);
    h.BlobSize = rtl::LoadI64(p + blobpage::HdrBlobSize);
    h.UncompressedSize = rtl::LoadI64(p + blobpage::HdrUncompressedSize);
    return h;
}

void TVOZPageListLink::SaveTo(uint8_t* p) const {
    rtl::StoreLE<int32_t>(p + blobpage::LinkPageNo, PageNo);
    rtl::StoreU16(p + blobpage::LinkPageOffset, PageOffset);
    rtl::StoreLE<int32_t>(p + blobpage::LinkPageCount, PageCount);
}

TVOZPageListLink TVOZPageListLink::LoadFrom(const uint8_t* p) {
    TVOZPageListLink l;
    l.PageNo = rtl::LoadI32(p + blobpage::LinkPageNo);
    l.PageOffset = rtl::LoadU16(p + blobpage::LinkPageOffset);
    l.PageCount = rtl::LoadI32(p + blobpage::LinkPageCount);
    return l;
}

bool PlanLargeBlob(int64_t BlobSize, int32_t PageDataSize, TVOZLargeBlobLayout& Layout) {
    // The header page must hold more than its 32 bytes of header and link, or there is no room for
    // data.
    if (BlobSize < 0 || PageDataSize <= blobpage::LargeData) return false;
    const int64_t total = BlobSize + blobpage::LargeData;
    // Example: BlobSize 1000 with PageDataSize 500 gives total 1032 and 3 pages. LastDataEnd is
    // 32, so the list starts at 32 in the last page and takes 117 entries, which is enough for 3:
    // no list pages are added.
    const int64_t pages = (total + PageDataSize - 1) / PageDataSize;
    if (pages > std::numeric_limits<int32_t>::max()) return false;
    Layout = {};
    Layout.DataPageCount = static_cast<int32_t>(pages);
    Layout.LastDataEnd = static_cast<int32_t>(total - (pages - 1) * PageDataSize);
    // Example: BlobSize 968 with PageDataSize 500 gives total 1000, 2 pages and LastDataEnd 500.
    // The last page is full, so the list takes a new page from offset 0, and ListPageCount is 1.
    Layout.ListOnNewPage = Layout.LastDataEnd >= PageDataSize;
    Layout.ListStartOffset = Layout.ListOnNewPage ? 0 : Layout.LastDataEnd;
    const int64_t perPage = PageListEntriesFrom(0, PageDataSize);
    const int64_t first = PageListEntriesFrom(Layout.ListStartOffset, PageDataSize);
    const int64_t rest = pages > first ? pages - first : 0;
    const int64_t listPages = (Layout.ListOnNewPage ? 1 : 0) + (rest + perPage - 1) / perPage;
    // The data and list pages together must still fit an Int32 page count.
    if (listPages + pages > std::numeric_limits<int32_t>::max()) return false;
    Layout.ListPageCount = static_cast<int32_t>(listPages);
    return true;
}

}  // namespace voz
