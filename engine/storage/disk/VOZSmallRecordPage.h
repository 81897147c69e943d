// A short-lived view of one record page: the presence bitmap and the fixed
// slots laid out in format/VOZRecordPageLayout.h. It is made for one
// operation on a page that the caller holds and keeps nothing but the page
// reference.
//
// Slot numbers come from record ids, which come from bookmarks, indexes and
// other sessions; a slot number at or past the page's slot count is never
// used to test a bit or copy a slot: it names no record.
#pragma once

#include <cstdint>

#include "engine/foundation/VOZTypes.h"

namespace voz {

class TVOZPage;

class TVOZSmallRecordPage {
public:
    // 20140 when the bitmap and MaxRecordsOnPage slots of RecordBufferSize
    // bytes do not fit in the page data.
    TVOZSmallRecordPage(TVOZPage* Page, int32_t MaxRecordsOnPage, int32_t RecordBufferSize);

    // The lowest free slot; false when all are used.
    bool FindUnusedRecordSlot(int32_t& SlotNo) const;
    int64_t GetRecordCount() const;
    // Takes the lowest free slot (20141 when there is none).
    void AddRecord(const uint8_t* RecordBuffer, TVOZPageItemID& RecordID);
    // The same without the record's bytes: the slot taken, whose
    // RecordBufferSize bytes the caller then writes, every one, before
    // anything else reads the page (a record converted straight into its
    // place instead of through a buffer of its own).
    uint8_t* AddRecordInPlace(TVOZPageItemID& RecordID);
    // False, and nothing written, when the slot holds no record.
    bool UpdateRecord(const uint8_t* RecordBuffer, const TVOZPageItemID& RecordID);
    // False when the slot holds no record; the slot's bytes stay.
    bool DeleteRecord(const TVOZPageItemID& RecordID);
    bool GetRecordBuffer(const TVOZPageItemID& RecordID, uint8_t* RecordBuffer) const;
    // The bytes of the record in RecordID's slot where they stand on the
    // page, for as long as the caller holds it; nil when the slot holds no
    // record. A read converts them straight into its own form.
    const uint8_t* RecordBytes(const TVOZPageItemID& RecordID) const;
    // The used slots after slot After, in order, at most Room of them:
    // their numbers into Slots, their bytes into Bytes one record after
    // the other. How many.
    int32_t CopyRecordsAfter(int32_t After, int32_t Room, uint16_t* Slots, uint8_t* Bytes) const;
    // The lowest / highest used slot: 20143 / 20144 when there is none.
    void GetFirstRecordID(TVOZPageItemID& RecordID) const;
    void GetLastRecordID(TVOZPageItemID& RecordID) const;
    // The first used slot after / the last before RecordID's slot; false,
    // the slot number unchanged, when there is none.
    bool GetNextRecordID(TVOZPageItemID& RecordID) const;
    bool GetPriorRecordID(TVOZPageItemID& RecordID) const;
    // The used slot of 0-based rank RecNoOnPage (20146 when there is none).
    void GetRecordID(int32_t RecNoOnPage, TVOZPageItemID& RecordID) const;
    // The number of used slots before RecordID's slot; 20185 for a slot
    // number past the page's slots.
    void GetRecNoOnPage(const TVOZPageItemID& RecordID, int32_t& RecNoOnPage) const;

    bool IsSlotUsed(int32_t SlotNo) const;
    int32_t MaxRecordsOnPage() const { return FMaxRecordsOnPage; }
    int32_t RecordDataOffset() const { return FRecordDataOffset; }

private:
    bool ValidSlot(int32_t SlotNo) const { return SlotNo >= 0 && SlotNo < FMaxRecordsOnPage; }
    void SetSlotUsed(int32_t SlotNo, bool Used);
    uint8_t* Slot(int32_t SlotNo) const;

    TVOZPage* LPage;
    int32_t FRecordBufferSize;
    int32_t FMaxRecordsOnPage;
    int32_t FRecordDataOffset;
};

}  // namespace voz
