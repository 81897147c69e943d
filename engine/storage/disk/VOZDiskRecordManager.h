// The record manager of a disk table: places records in the table's record
// pages, finds them again, walks them in physical order, keeps the table's
// record count and change counter, and keeps the record page index (page
// number -> records on the page).
//
// A record's id is (record page, slot); slots are reused, so ids recur.
// Every call runs under the database lock held by the calling cursor; the
// manager takes no lock of its own. Pages are borrowed through handles, so
// each goes back on every path; pages changed before a failure stay in the
// session's changed pages for the caller to commit or cancel.
//
// The record count and the change counter move only after the pages and the
// index agree: a failed insert leaves them as they were. The change counter
// never goes back, not even when the table is emptied, so that a page
// cached under an old value can never pass as current.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/foundation/VOZTypes.h"
#include "engine/storage/VOZPage.h"
#include "engine/storage/btree/VOZBTreePageIndex.h"
#include "engine/storage/core/VOZRecordManager.h"
#include "engine/storage/page/VOZPageMemoTable.h"

namespace rtl {
class TStream;
}

namespace voz {

class TVOZFieldDefs;
class TVOZPage;
class TVOZPageManager;
class TVOZDiskPageManager;
class TVOZSmallRecordPage;

class TVOZDiskRecordManager : public TVOZBaseRecordManager {
public:
    // The field definitions (kept by the table's field manager) lay out
    // both forms of a record; TableID marks the table's pages as its own.
    TVOZDiskRecordManager(TVOZPageManager* PageManager, const TVOZFieldDefs* FieldDefs, int32_t TableID);
    ~TVOZDiskRecordManager() override;

    // Sizes of a record in both forms; the records per page N follow
    // (20174 when not one record fits). The counters start at 0.
    void Init(int32_t RecordBufferSize, int32_t DiskRecordBufferSize, int32_t FieldCount);

    // The record part of the table's most-updated file at Buf + Offset: the
    // change counter (Int32) and the record count (Int32, its low half);
    // Offset moves on by 8.
    void LoadMostUpdated(const uint8_t* Buf, int32_t& Offset);
    void SaveMostUpdated(uint8_t* Buf, int32_t& Offset) const;
    // The record part of the table's metadata: the page index's root page.
    void LoadMetadata(rtl::TStream& Stream);
    void SaveMetadata(rtl::TStream& Stream) const;
    // A new empty record page index, as the system session.
    void CreateRecordPageIndex();

    void Empty(int32_t SessionID) override;
    // Empties the table and drops its page index.
    void Delete(int32_t SessionID);
    // Raises the failure's own error rather than answering false.
    bool AddRecord(int32_t SessionID, const uint8_t* RecordBuffer, TVOZPageItemID& RecordID) override;
    bool UpdateRecord(int32_t SessionID, const uint8_t* RecordBuffer, const TVOZPageItemID& RecordID) override;
    bool DeleteRecord(int32_t SessionID, TVOZPageItemID& RecordID) override;
    void GetRecordBuffer(int32_t SessionID, TVOZNavigationInfo& NavigationInfo) override;
    // Page numbers as signed numbers first, then slots.
    int32_t CompareRecordID(const TVOZPageItemID& RecordID1, const TVOZPageItemID& RecordID2) override;
    // Half the record count, whatever the record.
    int64_t GetApproximateRecNo(int32_t SessionID, const TVOZPageItemID& RecordID) override;
    // From the page the last read remembered, when the cache would still
    // lend it; the records are counted as read (DiskRecordReads).
    bool FillReadAhead(int32_t SessionID, const TVOZPageItemID& After, TVOZReadAhead& ReadAhead) override;

    // 1-based record numbers in physical order.
    void SetRecNo(int32_t SessionID, TVOZPageItemID& RecordID, int64_t RecNo);
    void GetRecNo(int32_t SessionID, const TVOZPageItemID& RecordID, int64_t& RecNo);

    // Lists anew every page of the file that is a used record page of this
    // table; the record count becomes the sum of their records.
    void RebuildRecordPageIndex(int32_t SessionID);
    // 20292 unless the index's counts add up to the record count and every
    // listed page is a record page of this table, in use, holding the
    // count listed for it.
    void ValidateRecordPageIndex(int32_t SessionID);
    // Whether a page read without a type check is a live record page of
    // this table (always so for old files and sessions that suppress
    // header errors).
    bool IsRecordPageValid(const TVOZPage* Page) const;

    TVOZBTreeRecordPageIndex& RecordPageIndex() { return *FRecordPageIndex; }
    TVOZPageManager* PageManager() const { return LPageManager; }
    int32_t MaxRecordsOnPage() const { return FMaxRecordsOnPage; }
    int32_t DiskRecordBufferSize() const { return FDiskRecordBufferSize; }
    int32_t TableID() const { return FTableID; }
    std::vector<int64_t>& LastAutoIncValues() { return FLastAutoIncValues; }

protected:
    bool ReadAheadPageCurrent(int32_t SessionID, const TVOZReadAhead& ReadAhead) const override;

private:
    struct TempBufferFree {
        void operator()(uint8_t* p) const noexcept;
    };

    TVOZSmallRecordPage View(TVOZPage* Page) const;
    // The page of a record id read without a type check, when it is a live
    // record page of this table; an empty handle otherwise.
    TVOZPageHandle GetOwnRecordPage(int32_t SessionID, int32_t PageNo);
    // The same for one read: the page remembered from the last read, or
    // from an earlier read of that page (FReadPageMemos), when the cache
    // would lend that very page, else the page lent into Lent (and
    // remembered). Nil when it is no record page of ours.
    TVOZPage* RecordPageForRead(int32_t SessionID, int32_t PageNo, TVOZPageHandle& Lent);
    // RecordPageForRead past the page of the last read.
    TVOZPage* RecordPageReadBefore(int32_t SessionID, int32_t PageNo, TVOZPageHandle& Lent);
    bool PageNoInFile(int32_t PageNo);
    // Converts the slot's record, read where it stands, into the
    // navigation's record buffer when one is asked for; sets the result and
    // clears the flags.
    bool CopyOut(const TVOZSmallRecordPage& Page, const TVOZPageItemID& RecordID, TVOZNavigationInfo& Info);
    void FetchFirst(int32_t SessionID, TVOZNavigationInfo& Info);
    void FetchLast(int32_t SessionID, TVOZNavigationInfo& Info);
    void FetchNext(int32_t SessionID, TVOZNavigationInfo& Info);
    void FetchPrior(int32_t SessionID, TVOZNavigationInfo& Info);
    void FetchCurrent(int32_t SessionID, TVOZNavigationInfo& Info);
    void CheckInitialised() const;

    std::unique_ptr<TVOZBTreeRecordPageIndex> FRecordPageIndex;
    TVOZPageManager* LPageManager;
    // LPageManager as a file's page manager (nil otherwise), found once:
    // every record read checks its page against the file's header.
    TVOZDiskPageManager* LDiskPageManager;
    const TVOZFieldDefs* LFieldDefs;
    int32_t FMaxRecordsOnPage = 0;
    std::vector<int64_t> FLastAutoIncValues;
    int32_t FDiskRecordBufferSize = 0;
    std::unique_ptr<uint8_t, TempBufferFree> FTempDiskRecordBuffer;
    int32_t FTableID;
    // The record page of the last read, for the next one (shared by every
    // session and cursor of the table: the memo knows its session).
    TVOZRememberedPage FLastPage;
    // Record pages read before, by page number modulo their count (made at
    // the first read by id), for reads by id that come back to a page while
    // the cache keeps it (look-ups of records here and there): taken as
    // FLastPage is, through the cache's recall check: a page that leaves
    // the cache moves the forget count of its number's slot there, which
    // voids a memo of it wherever the memo stands.
    TVOZPageMemoTable FReadPageMemos{1024};
    // The record page the last record went on, for the next add: rows added
    // one after another mostly fill one page, which the cache then lends
    // without a look-up while the memo holds (Recall).
    TVOZRememberedPage FAddPage;
    // The slot numbers of a read-ahead's fill, kept for the next fill.
    std::vector<uint16_t> FReadAheadSlots;
};

// The number of records the disk engine has copied out of their pages in
// this process, whatever asked for them: a test reads it before and after
// one search to see how many records the search read (one for a search an
// index serves, every record for a scan).
int64_t DiskRecordReads();

}  // namespace voz
