// The record page index and the BLOB page index: what their values mean.

#include "engine/foundation/VOZErrors.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/VOZPage.h"
#include "engine/storage/btree/VOZBTreePageIndex.h"

namespace voz {

// ---------------------------------------------------------------------------
// Record pages

bool TVOZBTreeRecordPageIndex::GetFirstRecordPage(int32_t SessionID, int32_t& PageNo) {
    // Returns false only when the index yields no first position, and PageNo is then left as the
    // caller passed it.
    TVOZKeyPath path;
    if (!GetFirstPosition(SessionID, path)) return false;
    PageNo = GetPageNo(SessionID, path);
    return true;
}

bool TVOZBTreeRecordPageIndex::GetLastRecordPage(int32_t SessionID, int32_t& PageNo) {
    TVOZKeyPath path;
    if (!GetLastPosition(SessionID, path)) return false;
    PageNo = GetPageNo(SessionID, path);
    return true;
}

bool TVOZBTreeRecordPageIndex::GetNextRecordPage(int32_t SessionID, int32_t CurrentPageNo, int32_t& NextPageNo) {
    TVOZKeyPath path;
    // A current page the index does not list is an error, not the end of the walk. False below
    // only means no page follows it.
    if (!GetPosition(SessionID, CurrentPageNo, path)) throw EVOZException(err::E20104);
    if (!GetNextPosition(SessionID, path)) return false;
    NextPageNo = GetPageNo(SessionID, path);
    return true;
}

bool TVOZBTreeRecordPageIndex::GetPriorRecordPage(int32_t SessionID, int32_t CurrentPageNo, int32_t& PriorPageNo) {
    TVOZKeyPath path;
    if (!GetPosition(SessionID, CurrentPageNo, path)) throw EVOZException(err::E20105);
    if (!GetPriorPosition(SessionID, path)) return false;
    PriorPageNo = GetPageNo(SessionID, path);
    return true;
}

// Walks the listed pages in order, keeping a running total of their record counts; the first page
// that takes the total past RecNo holds the record. Example: counts 10, 5, 8 and RecNo 12 give
// total 10 after the first page, then 10+5=15>12, so the second page and RecNoOnPage 12-10=2. A
// negative RecNo, or one at or beyond the sum, throws E20113.
void TVOZBTreeRecordPageIndex::GetRecordByRecNo(int32_t SessionID, int64_t RecNo, int32_t& PageNo,
                                                int32_t& RecNoOnPage) {
    bool found = false;
    if (RecNo >= 0) {
        int64_t total = 0;
        // The callback returns false to end the walk once the page is found and true to go on.
        ForEachListedPage(SessionID, [&](int32_t page, uint16_t count) {
            if (total + count > RecNo) {
                PageNo = page;
                RecNoOnPage = static_cast<int32_t>(RecNo - total);
                found = true;
                return false;
            }
            total += count;
            return true;
        });
    }
    if (!found) throw EVOZException(err::E20113);
}

// Sums the counts of the pages met before the first listed page whose number is not below PageNo.
// The page counts as found only if that page is PageNo itself. RecNoOnPage is added unchecked, so
// with listed pages 3(10), 7(5), 9(8), PageNo 9 and RecNoOnPage 2 give RecNo 17.
void TVOZBTreeRecordPageIndex::GetRecNoByRecord(int32_t SessionID, int32_t PageNo, int32_t RecNoOnPage,
                                                int64_t& RecNo) {
    bool found = false;
    int64_t below = 0;
    ForEachListedPage(SessionID, [&](int32_t page, uint16_t count) {
        if (page >= PageNo) {
            found = page == PageNo;
            return false;
        }
        below += count;
        return true;
    });
    if (!found) throw EVOZException(err::E20114);
    RecNo = below + RecNoOnPage;
}

// The record counts of all listed pages must add up to the stored count. Otherwise E20292 reports
// both numbers.
void TVOZBTreeRecordPageIndex::Validate(int32_t SessionID, int64_t StoredRecordCount) {
    int64_t sum = 0;
    ForEachListedPage(SessionID, [&](int32_t, uint16_t count) {
        sum += count;
        return true;
    });
    if (sum != StoredRecordCount) throw EVOZException::Fmt(err::E20292, sum, StoredRecordCount);
}

// ---------------------------------------------------------------------------
// Small-BLOB pages

int64_t TVOZBTreeBlobPageIndex::GreatestValueWithRoom(int32_t NewItemSize) const {
    // OldValue + NewItemSize < PageDataSize - 2.
    return int64_t(LPageManager->PageDataSize()) - 3 - NewItemSize;
}

// Returns -1 for a page the BLOB index does not list; otherwise it returns the value the index
// keeps for that page.
int32_t TVOZBTreeBlobPageIndex::GetBlobPageAllocatedSpace(int32_t SessionID, int32_t PageNo) {
    TVOZKeyPath path;
    if (!GetPosition(SessionID, PageNo, path)) return -1;
    return GetPageValue(SessionID, path);
}

}  // namespace voz
