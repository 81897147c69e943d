// A short-lived view of one small-BLOB page (layout in
// format/VOZBlobPageLayout.h). Every count, size and header read from the
// page is checked against the page data before it is used: a damaged page
// raises 20188 instead of leading a copy past the page.
#pragma once

#include <cstdint>

#include "engine/foundation/VOZTypes.h"
#include "engine/storage/format/VOZBlobPageLayout.h"

namespace voz {

class TVOZPage;
struct TVOZDiskBLOBCache;

class TVOZSmallBlobPage {
public:
    explicit TVOZSmallBlobPage(TVOZPage* Page) : LPage(Page) {}

    int32_t GetBlobCount() const;
    void SetBlobCount(int32_t Value);
    // The offset in the page data of the header of the value at position
    // Index (0 <= Index <= count: Index = count gives the end of the values).
    int32_t BlobHeader(int32_t Index) const;
    int32_t BlobData(int32_t Index) const { return BlobHeader(Index) + blobpage::HeaderSize; }
    // Offset after the last value.
    int32_t EndOfBlobs() const { return BlobHeader(GetBlobCount()); }
    // A number no value of the page has: the count, or the next free one
    // upwards, wrapping from FFFE hex to 0 (20172 when none is free).
    uint16_t GetNewBlobID() const;
    // Appends the entry's stored bytes after the last value; the caller has
    // checked the room.
    void AddBlob(const TVOZDiskBLOBCache& BlobCache, TVOZPageItemID& PageItemID);
    // Removes the value (20171 when its number is not on the page) and
    // moves the later ones down; BlobSize is the bytes freed (22 + size).
    void DeleteBlob(const TVOZPageItemID& PageItemID, int32_t& BlobSize);
    // Fills the entry from the value; false when its number is not there.
    bool ReadBlob(TVOZDiskBLOBCache& BlobCache, const TVOZPageItemID& PageItemID) const;

private:
    // The position of the value numbered BlobID; -1 when there is none.
    int32_t FindBlob(uint16_t BlobID) const;
    TVOZDiskBLOBHeader HeaderAt(int32_t Offset) const;
    [[noreturn]] void Corrupt() const;

    TVOZPage* LPage;
};

}  // namespace voz
