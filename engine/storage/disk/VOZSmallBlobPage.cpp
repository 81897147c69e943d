/*
 * Reads and changes one page of small values, stored back to back from blobpage::FirstHeader after
 * a 16-bit count, each as a header followed by its bytes. Values are found by walking the headers
 * from the first one, and every step of a walk goes through GetBlobCount and HeaderAt. Those two
 * check the count and each header against the page data size and raise 20188 through Corrupt.
 * AddBlob appends after the last value, and DeleteBlob closes the gap by moving the later bytes
 * down. A value is addressed by the page number plus a 16-bit number that no other value on the
 * page has.
 */
#include "engine/storage/disk/VOZSmallBlobPage.h"

#include <cstring>
#include <vector>

#include "engine/foundation/VOZErrors.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/VOZPage.h"
#include "engine/storage/disk/VOZDiskBlobCache.h"
#include "platform/rtl/Endian.h"

namespace voz {

void TVOZSmallBlobPage::Corrupt() const { throw EVOZException::Fmt(err::E20188, LPage->PageNo()); }

int32_t TVOZSmallBlobPage::GetBlobCount() const {
    const int32_t n = rtl::LoadU16(LPage->PageData() + blobpage::BlobCount);
    // Every value takes at least its header.
    if (n > (LPage->PageDataSize() - blobpage::FirstHeader) / blobpage::HeaderSize) Corrupt();
    return n;
}

void TVOZSmallBlobPage::SetBlobCount(int32_t Value) {
    rtl::StoreU16(LPage->PageData() + blobpage::BlobCount, static_cast<uint16_t>(Value));
}

TVOZDiskBLOBHeader TVOZSmallBlobPage::HeaderAt(int32_t Offset) const {
    // The header itself must lie wholly inside the page data before it is loaded.
    if (Offset + blobpage::HeaderSize > LPage->PageDataSize()) Corrupt();
    TVOZDiskBLOBHeader h = TVOZDiskBLOBHeader::LoadFrom(LPage->PageData() + Offset);
    // The size must also fit in the bytes after the header, so offset plus header plus size never
    // passes the page end. This keeps every walk and every copy of the value inside the page.
    if (h.BlobSize < 0 || h.BlobSize > LPage->PageDataSize() - Offset - blobpage::HeaderSize) Corrupt();
    return h;
}

int32_t TVOZSmallBlobPage::BlobHeader(int32_t Index) const {
    int32_t offset = blobpage::FirstHeader;
    // Walks Index headers, each checked by HeaderAt; Index equal to the count lands just after the
    // last value.
    for (int32_t i = 0; i < Index; ++i) offset += blobpage::HeaderSize + static_cast<int32_t>(HeaderAt(offset).BlobSize);
    return offset;
}

int32_t TVOZSmallBlobPage::FindBlob(uint16_t BlobID) const {
    const int32_t count = GetBlobCount();
    int32_t offset = blobpage::FirstHeader;
    // Returns the position, not the offset; callers then walk again with BlobHeader to get the
    // offset.
    for (int32_t i = 0; i < count; ++i) {
        const TVOZDiskBLOBHeader h = HeaderAt(offset);
        if (h.BlobID == BlobID) return i;
        offset += blobpage::HeaderSize + static_cast<int32_t>(h.BlobSize);
    }
    return -1;
}

uint16_t TVOZSmallBlobPage::GetNewBlobID() const {
    const int32_t count = GetBlobCount();
    // One flag for every possible 16-bit number, so indexing by a stored BlobID is always in
    // range.
    std::vector<bool> taken(0x10000, false);
    int32_t offset = blobpage::FirstHeader;
    for (int32_t i = 0; i < count; ++i) {
        const TVOZDiskBLOBHeader h = HeaderAt(offset);
        taken[h.BlobID] = true;
        offset += blobpage::HeaderSize + static_cast<int32_t>(h.BlobSize);
    }
    // The count first, then upwards, FFFE hex followed by 0; FFFF hex marks
    // a large value and is never given to a small one.
    uint32_t candidate = static_cast<uint32_t>(count);
    // 0xFFFF tries visit each of 0 to FFFE once. With count 3 and numbers 0, 1 and 3 taken, 3 is
    // tried and then 4 is returned.
    for (uint32_t tries = 0; tries < 0xFFFF; ++tries) {
        if (candidate >= 0xFFFF) candidate = 0;
        if (!taken[candidate]) return static_cast<uint16_t>(candidate);
        ++candidate;
    }
    throw EVOZException(err::E20172);
}

void TVOZSmallBlobPage::AddBlob(const TVOZDiskBLOBCache& BlobCache, TVOZPageItemID& PageItemID) {
    const int32_t count = GetBlobCount();
    const int32_t offset = EndOfBlobs();
    // A value that would run past the page data raises 20188 instead of being written.
    if (offset + blobpage::HeaderSize + BlobCache.BlobSize > LPage->PageDataSize()) Corrupt();
    TVOZDiskBLOBHeader h;
    // The number is chosen before the new header is written and the count raised, so the new value
    // takes no part in the search.
    h.BlobID = GetNewBlobID();
    h.NumBlocks = BlobCache.NumBlocks;
    h.BlobSize = BlobCache.BlobSize;
    h.UncompressedSize = BlobCache.UncompressedSize;
    h.SaveTo(LPage->PageData() + offset);
    // No bytes are copied for an empty value.
    if (BlobCache.BlobSize > 0)
        std::memcpy(LPage->PageData() + offset + blobpage::HeaderSize, BlobCache.BlobData.get(),
                    static_cast<size_t>(BlobCache.BlobSize));
    // The count rises only once the header and bytes are in place, so FindBlob never meets a
    // half-written value.
    SetBlobCount(count + 1);
    LPage->SetIsDirty(true);
    PageItemID = {LPage->PageNo(), h.BlobID};
}

void TVOZSmallBlobPage::DeleteBlob(const TVOZPageItemID& PageItemID, int32_t& BlobSize) {
    // For this page, PageItemNo is the value's 16-bit number, not a position.
    const int32_t index = FindBlob(PageItemID.PageItemNo);
    if (index < 0) throw EVOZException(err::E20171);
    const int32_t start = BlobHeader(index);
    const int32_t size = blobpage::HeaderSize + static_cast<int32_t>(HeaderAt(start).BlobSize);
    // Everything after the value moves down, to the end of the page data.
    std::memmove(LPage->PageData() + start, LPage->PageData() + start + size,
                 static_cast<size_t>(LPage->PageDataSize() - start - size));
    // The count is read again through GetBlobCount, so it is checked once more before being
    // lowered.
    SetBlobCount(GetBlobCount() - 1);
    LPage->SetIsDirty(true);
    BlobSize = size;
}

bool TVOZSmallBlobPage::ReadBlob(TVOZDiskBLOBCache& BlobCache, const TVOZPageItemID& PageItemID) const {
    const int32_t index = FindBlob(PageItemID.PageItemNo);
    if (index < 0) return false;
    const int32_t start = BlobHeader(index);
    const TVOZDiskBLOBHeader h = HeaderAt(start);
    // The header's fields go to the entry as stored, and Modified is cleared because the entry now
    // matches the page.
    BlobCache.NumBlocks = h.NumBlocks;
    BlobCache.UncompressedSize = h.UncompressedSize;
    BlobCache.Modified = false;
    BlobCache.SetData(LPage->PageData() + start + blobpage::HeaderSize, h.BlobSize);
    return true;
}

}  // namespace voz
