// The records of a temporary table: appended only, numbered 0, 1, 2, ...
// in the order they are added, and read back by number.
//
// The first MaxCachedRecordCount records live in a cache of the engine
// memory manager, in blocks of AllocRecordsBy records each (the last one
// short where the limit falls within it): a growing cache takes one more
// block and never moves the records it holds, so a large result is copied
// into it once. Record n is in block n / AllocRecordsBy. The first block
// is sized to need: it holds FirstBlockRecords records at first and
// doubles, its records moving with it, until it is whole, before a second
// block is taken; most results (a point look-up's one row) never fill a
// block, and a whole one would be memory allocated, cleared and never used.
// The blocks come from the heap up to TVOZLargeMemory::LargeFromBytes of
// them together; the later ones are cut one after another from large
// blocks of the engine's store (VOZLargeMemory.h), each as large as all
// before it together (up to MaxArenaBytes), and made present a step ahead
// of the records cut from them (TVOZLargeBlock::MakePresent): a fresh
// process pays one call per step rather than a fault per page. The limit is a
// tenth of the free memory (as the engine memory manager sees it when the
// manager is made; tests install the figure) in records. Every later
// record goes to the spill file at (number - limit) x record size, through
// a write buffer of RecordsPerPage records that is written out when it is
// full or before a read of the file. With temporary files disabled nothing
// spills: the cache grows without limit.
//
// The spill file is an unnamed file of the private temporary folder (see
// platform/rtl/TempFiles.h), opened with the first spilled record: nothing
// of it is reachable through the file system, and nothing is left behind
// when the process dies, whenever that happens.
//
// An empty table may instead take records that are made whenever they are
// read (TakeComputed, see VOZComputedRecords.h): a join's pairs, served
// from the rows it holds rather than copied into a table of their own
// size. They fill no cache and spill nothing; a read-ahead gets copies
// made for it. A record added after them makes them stored records first,
// so that every later change works on records as above.
//
// A record id holds the record number in its 6 bytes: the low 32 bits in
// PageNo, the next 16 in PageItemNo.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/foundation/VOZLargeMemory.h"
#include "engine/foundation/VOZMemory.h"
#include "engine/storage/core/VOZRecordManager.h"
#include "engine/storage/temp/VOZComputedRecords.h"

namespace voz {

class TVOZFileStream;

class TVOZTemporaryRecordManager : public TVOZBaseRecordManager {
public:
    // 10124 for a record size of 0; RecordsPerPage 0 counts as 1.
    TVOZTemporaryRecordManager(int32_t RecordBufferSize, int32_t RecordsPerPage, int32_t AllocRecordsBy,
                               bool DisableTempFiles);
    // The spill file goes with the manager.
    ~TVOZTemporaryRecordManager() override;

    // No record, nothing waiting; the spill file goes, and so do the
    // cache's blocks past its first (the large ones back to the store),
    // which is kept for the next fill.
    void Empty(int32_t SessionID) override;
    // Appends; false when the record cannot be kept (the count is then as
    // it was).
    bool AddRecord(int32_t SessionID, const uint8_t* RecordBuffer, TVOZPageItemID& RecordID) override;
    // Records of a temporary table are never changed.
    bool UpdateRecord(int32_t, const uint8_t*, const TVOZPageItemID&) override { return false; }
    bool DeleteRecord(int32_t, TVOZPageItemID&) override { return false; }
    // The position rules of every record manager over the record numbers.
    void GetRecordBuffer(int32_t SessionID, TVOZNavigationInfo& NavigationInfo) override;
    int32_t CompareRecordID(const TVOZPageItemID& RecordID1, const TVOZPageItemID& RecordID2) override;
    // The record number + 1; -1 past the last record.
    int64_t GetApproximateRecNo(int32_t SessionID, const TVOZPageItemID& RecordID) override;
    // Up to ReadAheadRecords records after After, as far as they are in
    // the cache (a fill reads nothing from the spill file) and in After's
    // next record's block, when at least ReadAheadLeast of them are: a
    // last record alone is read as it is asked for (a fill and its copy
    // cost more than the one step they serve), while the rows of a small
    // result are served as any others. They are
    // lent where they are, not copied (the change stamp moves with every
    // move or change of the cache's records).
    bool FillReadAhead(int32_t SessionID, const TVOZPageItemID& After, TVOZReadAhead& ReadAhead) override;
    static constexpr int32_t ReadAheadRecords = 64;
    static constexpr int32_t ReadAheadLeast = 2;

    // Copies record RecordNo into RecordBuffer. 10127 for a number that is
    // not cached; 10129 / 10130 when the spill file cannot be positioned /
    // read.
    bool ReadRecord(uint8_t* RecordBuffer, int64_t RecordNo);
    // Writes the waiting records to their place in the spill file. 10126
    // for more waiting than a page holds, 10128 / 10125 when the file cannot
    // be positioned / written.
    void SaveTempPage();
    // Appends Count records laid out Stride bytes apart, each as AddRecord
    // appends one, RecordID the last one's id; the table state moves by
    // Count at once (only its inequality is asked). False where one is
    // refused, the ones before it appended.
    bool AddRecords(int32_t SessionID, const uint8_t* Records, size_t Stride, int32_t Count,
                    TVOZPageItemID& RecordID);
    // Takes the last record back (a failed insert of the table).
    void RemoveLastRecord();
    // Makes Records the table's records, RecordID the last one's id (left
    // as it is where there are none): only while the table is empty and its
    // records hold Records' least bytes, else false with Records left to
    // the caller.
    // The table state moves.
    bool TakeComputed(std::unique_ptr<TVOZComputedRecords>& Records, TVOZPageItemID& RecordID);
    // Whether the records are made when read (TakeComputed).
    bool RecordsComputed() const { return FComputed != nullptr; }

    // The records the first block holds when it is made.
    static constexpr int32_t FirstBlockRecords = 16;
    // The largest block of the store the blocks are cut from.
    static constexpr size_t MaxArenaBytes = size_t(32) << 20;
    // Bytes of the store's blocks held now (tests).
    size_t ArenaBytes() const;

    static TVOZPageItemID RecordIDOf(int64_t RecordNo);
    static int64_t RecordNoOf(const TVOZPageItemID& RecordID);

    int32_t RecordsPerPage() const { return FRecordsPerPage; }
    int32_t MaxCachedRecordCount() const { return FMaxCachedRecordCount; }
    int32_t CachedRecordCount() const { return FCachedRecordCount; }
    int32_t AllocatedRecordCount() const { return FAllocatedRecordCount; }
    int32_t TempPageRecordCount() const { return FTempPageRecordCount; }
    bool DisableTempFiles() const { return FDisableTempFiles; }
    // The spill file; nil until the first spilled record.
    TVOZFileStream* TempPageFile() const { return FTempPageFile.get(); }

    // Its records, cached or made when read, change only with the stamp.
    bool CopiesStandWithStamp() const override { return true; }

protected:
    // The cache's records change only through this manager, which moves its
    // change stamp at every change: nothing to compare but the stamp.
    bool ReadAheadPageCurrent(int32_t SessionID, const TVOZReadAhead& ReadAhead) const override;

private:
    using TBlock = TVOZMemBlock;

    // AddRecord but for the table state.
    bool AppendRecord(const uint8_t* RecordBuffer, TVOZPageItemID& RecordID);
    // Turns computed records into stored ones, as appended one after
    // another; false, still computed, where one cannot be stored.
    bool StoreComputed();
    // The computed read-ahead: copies of the records after From - 1.
    bool FillComputedReadAhead(int64_t From, const TVOZPageItemID& After, TVOZReadAhead& ReadAhead);
    // At most Count more records, as far as the cache's limit allows.
    int64_t CacheRoom(int64_t Count) const;
    // The only block made, or made twice as large with its records.
    void GrowFirstBlock();
    // One more block of AllocRecordsBy records (fewer at the limit); false
    // when the count would pass the record numbers' range.
    bool AddBlock();
    // Bytes for a block past the first: from the heap while the heap's
    // blocks are few, else cut from the store's blocks.
    uint8_t* TakeBlockBytes(size_t Bytes);

    bool IsCached(int64_t RecordNo) const { return FDisableTempFiles || RecordNo < FMaxCachedRecordCount; }
    int64_t FileOffset(int64_t RecordNo) const { return (RecordNo - FMaxCachedRecordCount) * FRecordBufferSize; }
    // A cached record's bytes; the number is below the allocated count, an
    // int32_t.
    uint8_t* CachedRecord(int64_t RecordNo) const {
        assert(RecordNo >= 0 && RecordNo < FAllocatedRecordCount);
        const auto n = static_cast<uint32_t>(RecordNo);
        const auto by = static_cast<uint32_t>(FAllocRecordsBy);
        return FChunks[n / by] + int64_t(n % by) * FRecordBufferSize;
    }

    int32_t FRecordsPerPage;
    int32_t FPageSize;
    int32_t FCachedRecordCount = 0;
    // Block n's records, in the heap's blocks (the first one first) or in
    // the store's blocks (FArenas, the last one cut up to FArenaCut bytes).
    std::vector<uint8_t*> FChunks;
    std::vector<TBlock> FHeapBlocks;
    size_t FHeapBlockBytes = 0;
    std::vector<TVOZLargeBlock> FArenas;
    size_t FArenaCut = 0;
    int32_t FAllocatedRecordCount = 0;
    // The write buffer of spilled records; made with the spill file.
    TBlock FTempPage;
    int32_t FTempPageRecordCount = 0;
    std::unique_ptr<TVOZFileStream> FTempPageFile;
    int32_t FMaxCachedRecordCount = 0;
    // Records 0 to FRecordCount - 1 when set: the cache and the spill file
    // are then empty.
    std::unique_ptr<TVOZComputedRecords> FComputed;
    int32_t FAllocRecordsBy;
    bool FDisableTempFiles;
};

}  // namespace voz
