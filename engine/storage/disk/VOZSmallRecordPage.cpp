/*
 * Handles one page of fixed-size records: a bitmap at recordpage::Bitmap with one bit per slot,
 * then FMaxRecordsOnPage slots of FRecordBufferSize bytes from FRecordDataOffset. The constructor
 * raises 20140 when that layout does not fit the page data. A record id is the page number plus
 * the slot number, and a slot counts as used while its bit is set. Adding sets the lowest clear
 * bit and deleting clears a bit, leaving the slot's bytes in place. Navigation and the rank
 * methods scan the bitmap to move between slots and positions among the used slots.
 */
#include "engine/storage/disk/VOZSmallRecordPage.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/foundation/VOZErrors.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/VOZPage.h"
#include "engine/storage/format/VOZRecordPageLayout.h"

namespace voz {

TVOZSmallRecordPage::TVOZSmallRecordPage(TVOZPage* Page, int32_t MaxRecordsOnPage, int32_t RecordBufferSize)
    : LPage(Page),
      FRecordBufferSize(RecordBufferSize),
      FMaxRecordsOnPage(MaxRecordsOnPage),
      FRecordDataOffset(recordpage::RecordDataOffset(MaxRecordsOnPage)) {
    if (!recordpage::Fits(Page->PageDataSize(), MaxRecordsOnPage, RecordBufferSize))
        throw EVOZException(err::E20140);
}

bool TVOZSmallRecordPage::IsSlotUsed(int32_t SlotNo) const {
    // A slot that ValidSlot rejects counts as unused, and the bitmap is then never read.
    return ValidSlot(SlotNo) && CheckNullFlag(SlotNo, LPage->PageData() + recordpage::Bitmap);
}

void TVOZSmallRecordPage::SetSlotUsed(int32_t SlotNo, bool Used) {
    SetNullFlag(Used, SlotNo, LPage->PageData() + recordpage::Bitmap);
}

uint8_t* TVOZSmallRecordPage::Slot(int32_t SlotNo) const {
    // The product is taken in 64 bits. No range check is made here, so callers pass slots already
    // known to be used or free.
    return LPage->PageData() + FRecordDataOffset + static_cast<int64_t>(SlotNo) * FRecordBufferSize;
}

bool TVOZSmallRecordPage::FindUnusedRecordSlot(int32_t& SlotNo) const {
    // Every insert asks, and a page fills from its first slot: whole bytes
    // of used slots are passed at once.
    const uint8_t* bits = LPage->PageData() + recordpage::Bitmap;
    for (int32_t i = 0; i < FMaxRecordsOnPage; i += 8) {
        const uint8_t used = bits[i / 8];
        if (used == 0xFF) continue;
        // countr_one gives the lowest clear bit of the byte: 0b00000111 gives 3, so the slot is
        // i+3.
        const int32_t slot = i + std::countr_one(used);
        // Clear bits past the last slot in the final byte are not slots. With 10 slots and a
        // second byte of 0b00000011 the result is 10, which is rejected.
        if (slot >= FMaxRecordsOnPage) return false;
        SlotNo = slot;
        return true;
    }
    return false;
}

int64_t TVOZSmallRecordPage::GetRecordCount() const {
    const uint8_t* bits = LPage->PageData() + recordpage::Bitmap;
    const int32_t full = FMaxRecordsOnPage / 8;
    int64_t n = 0;
    for (int32_t i = 0; i < full; ++i) n += std::popcount(bits[i]);
    // Whole bytes are counted with popcount, and the remaining slots bit by bit so the unused bits
    // of the last byte are never counted. With 13 slots, that is one byte, then slots 8 to 12.
    for (int32_t i = full * 8; i < FMaxRecordsOnPage; ++i) n += IsSlotUsed(i) ? 1 : 0;
    return n;
}

void TVOZSmallRecordPage::AddRecord(const uint8_t* RecordBuffer, TVOZPageItemID& RecordID) {
    std::memcpy(AddRecordInPlace(RecordID), RecordBuffer, static_cast<size_t>(FRecordBufferSize));
}

// The slot is marked used and the page dirty before any bytes are written. The caller must fill
// FRecordBufferSize bytes at the returned pointer. A full page raises 20141.
uint8_t* TVOZSmallRecordPage::AddRecordInPlace(TVOZPageItemID& RecordID) {
    int32_t slot = 0;
    if (!FindUnusedRecordSlot(slot)) throw EVOZException(err::E20141);
    SetSlotUsed(slot, true);
    LPage->SetIsDirty(true);
    RecordID.PageNo = LPage->PageNo();
    RecordID.PageItemNo = static_cast<uint16_t>(slot);
    return Slot(slot);
}

bool TVOZSmallRecordPage::UpdateRecord(const uint8_t* RecordBuffer, const TVOZPageItemID& RecordID) {
    // An unused or invalid slot returns false and leaves the page untouched.
    if (!IsSlotUsed(RecordID.PageItemNo)) return false;
    std::memcpy(Slot(RecordID.PageItemNo), RecordBuffer, static_cast<size_t>(FRecordBufferSize));
    LPage->SetIsDirty(true);
    return true;
}

bool TVOZSmallRecordPage::DeleteRecord(const TVOZPageItemID& RecordID) {
    if (!IsSlotUsed(RecordID.PageItemNo)) return false;
    // Only the bit is cleared; the old bytes stay in the slot until it is reused.
    SetSlotUsed(RecordID.PageItemNo, false);
    LPage->SetIsDirty(true);
    return true;
}

const uint8_t* TVOZSmallRecordPage::RecordBytes(const TVOZPageItemID& RecordID) const {
    // The pointer is into the page data itself; it is null for an unused slot.
    return IsSlotUsed(RecordID.PageItemNo) ? Slot(RecordID.PageItemNo) : nullptr;
}

bool TVOZSmallRecordPage::GetRecordBuffer(const TVOZPageItemID& RecordID, uint8_t* RecordBuffer) const {
    if (!IsSlotUsed(RecordID.PageItemNo)) return false;
    std::memcpy(RecordBuffer, Slot(RecordID.PageItemNo), static_cast<size_t>(FRecordBufferSize));
    return true;
}

int32_t TVOZSmallRecordPage::CopyRecordsAfter(int32_t After, int32_t Room, uint16_t* Slots, uint8_t* Bytes) const {
    // A walk's read of a page's records: the page's data found once.
    const uint8_t* data = LPage->PageData();
    const uint8_t* bitmap = data + recordpage::Bitmap;
    const auto size = static_cast<size_t>(FRecordBufferSize);
    int32_t n = 0;
    // Starts after After, clamped to 0 so -1 starts at the first slot. Slots and Bytes must have
    // room for Room entries. With After 4, Room 2 and used slots 2, 5, 7 and 9, slots 5 and 7 are
    // copied and 2 is returned.
    for (int32_t i = std::max(After + 1, 0); i < FMaxRecordsOnPage && n < Room; ++i) {
        if (!((bitmap[i / 8] >> (i % 8)) & 1)) continue;
        Slots[n] = static_cast<uint16_t>(i);
        std::memcpy(Bytes + static_cast<size_t>(n) * size, data + FRecordDataOffset + static_cast<size_t>(i) * size, size);
        ++n;
    }
    return n;
}

void TVOZSmallRecordPage::GetFirstRecordID(TVOZPageItemID& RecordID) const {
    for (int32_t i = 0; i < FMaxRecordsOnPage; ++i)
        if (IsSlotUsed(i)) {
            RecordID = {LPage->PageNo(), static_cast<uint16_t>(i)};
            return;
        }
    // An empty page raises 20143, with the page number and the count.
    throw EVOZException::Fmt(err::E20143, LPage->PageNo(), GetRecordCount());
}

void TVOZSmallRecordPage::GetLastRecordID(TVOZPageItemID& RecordID) const {
    for (int32_t i = FMaxRecordsOnPage - 1; i >= 0; --i)
        if (IsSlotUsed(i)) {
            RecordID = {LPage->PageNo(), static_cast<uint16_t>(i)};
            return;
        }
    throw EVOZException(err::E20144);
}

bool TVOZSmallRecordPage::GetNextRecordID(TVOZPageItemID& RecordID) const {
    // The page number is set even when no later record is found; PageItemNo then stays as it was.
    RecordID.PageNo = LPage->PageNo();
    for (int32_t i = RecordID.PageItemNo + 1; i < FMaxRecordsOnPage; ++i)
        if (IsSlotUsed(i)) {
            RecordID.PageItemNo = static_cast<uint16_t>(i);
            return true;
        }
    return false;
}

bool TVOZSmallRecordPage::GetPriorRecordID(TVOZPageItemID& RecordID) const {
    RecordID.PageNo = LPage->PageNo();
    // A slot past the page's slots has every slot of the page before it.
    const int32_t from = std::min<int32_t>(RecordID.PageItemNo, FMaxRecordsOnPage);
    for (int32_t i = from - 1; i >= 0; --i)
        if (IsSlotUsed(i)) {
            RecordID.PageItemNo = static_cast<uint16_t>(i);
            return true;
        }
    return false;
}

// RecNoOnPage is a 0-based rank among the used slots. With used slots 1, 4 and 6, rank 2 gives
// slot 6, and a negative rank or one past the last raises 20146.
void TVOZSmallRecordPage::GetRecordID(int32_t RecNoOnPage, TVOZPageItemID& RecordID) const {
    int32_t rank = 0;
    if (RecNoOnPage >= 0)
        for (int32_t i = 0; i < FMaxRecordsOnPage; ++i)
            if (IsSlotUsed(i)) {
                if (rank == RecNoOnPage) {
                    RecordID = {LPage->PageNo(), static_cast<uint16_t>(i)};
                    return;
                }
                ++rank;
            }
    throw EVOZException(err::E20146);
}

void TVOZSmallRecordPage::GetRecNoOnPage(const TVOZPageItemID& RecordID, int32_t& RecNoOnPage) const {
    if (!ValidSlot(RecordID.PageItemNo))
        throw EVOZException::Fmt(err::E20185, LPage->PageNo(), RecordID.PageItemNo, FMaxRecordsOnPage);
    int32_t n = 0;
    // Counts the used slots below the given one, which need not itself be used: with used slots 1,
    // 4 and 6, slot 5 gives 2.
    for (int32_t i = 0; i < RecordID.PageItemNo; ++i) n += IsSlotUsed(i) ? 1 : 0;
    RecNoOnPage = n;
}

}  // namespace voz
