/*
 * Keeps a temporary table's records in arrival order, numbered from 0, and a record's number is
 * also its record ID. The first FMaxCachedRecordCount records live in a memory cache made of
 * blocks. Later records pass through a one-page write buffer into a spill file. Alternatively the
 * whole table can be a computed source that makes records on demand, and it is turned into stored
 * records (StoreComputed) before any append. Every change moves the table state, and read-aheads
 * are sealed with the change stamp so their lent or copied records can be checked against the
 * table.
 */
#include "engine/storage/temp/VOZTemporaryRecordManager.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/foundation/VOZCompression.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZMemory.h"
#include "engine/storage/core/VOZReadAhead.h"

namespace voz {

TVOZTemporaryRecordManager::TVOZTemporaryRecordManager(int32_t RecordBufferSize, int32_t RecordsPerPage,
                                                       int32_t AllocRecordsBy, bool DisableTempFiles)
    : FRecordsPerPage(std::max(RecordsPerPage, 1)),
      FAllocRecordsBy(std::max(AllocRecordsBy, 1)),
      FDisableTempFiles(DisableTempFiles) {
    // Checked before any count or division below uses the size.
    if (RecordBufferSize <= 0) throw EVOZException(err::E10124);
    FRecordBufferSize = RecordBufferSize;
    // The cache limit is a tenth of free memory, counted in records: 100 MB free and 100-byte
    // records allow 104857 records.
    const int64_t records = MemoryManager().GetFreeMemorySize() / 10 / RecordBufferSize;
    FMaxCachedRecordCount = static_cast<int32_t>(std::clamp<int64_t>(records, 0, INT32_MAX));
    // The page is RecordsPerPage records, capped at INT32_MAX bytes. The line after recomputes the
    // count from the capped size, so a page always holds whole records.
    FPageSize = static_cast<int32_t>(std::min<int64_t>(int64_t(FRecordsPerPage) * RecordBufferSize, INT32_MAX));
    FRecordsPerPage = FPageSize / RecordBufferSize;
}

TVOZTemporaryRecordManager::~TVOZTemporaryRecordManager() = default;

// The low 32 bits go to PageNo and the next 16 to PageItemNo: record 2^32 + 1 becomes page 1, item
// 1. RecordNoOf reverses this for any number below 2^48.
TVOZPageItemID TVOZTemporaryRecordManager::RecordIDOf(int64_t RecordNo) {
    const auto n = static_cast<uint64_t>(RecordNo);
    return TVOZPageItemID{static_cast<int32_t>(static_cast<uint32_t>(n)), static_cast<uint16_t>(n >> 32)};
}

int64_t TVOZTemporaryRecordManager::RecordNoOf(const TVOZPageItemID& RecordID) {
    return static_cast<int64_t>(uint64_t(static_cast<uint32_t>(RecordID.PageNo)) | (uint64_t(RecordID.PageItemNo) << 32));
}

// Drops the computed source, every count and the spill file, then moves the state. The table is
// left empty, but its first cache block is kept.
void TVOZTemporaryRecordManager::Empty(int32_t) {
    FComputed.reset();
    FRecordCount = 0;
    FTempPageRecordCount = 0;
    FCachedRecordCount = 0;
    // The cache's first block stays: a table emptied to be filled again (a
    // query's result, run after run) would otherwise allocate it anew for
    // every fill. The blocks past it go.
    if (FChunks.size() > 1) {
        FChunks.erase(FChunks.begin() + 1, FChunks.end());
        FHeapBlocks.erase(FHeapBlocks.begin() + 1, FHeapBlocks.end());
        // Arenas hold only blocks after the first (the first is a heap block from GrowFirstBlock),
        // so all of them go.
        FArenas.clear();
        FArenaCut = 0;
        // Only the last block is ever short: the first, grown to a whole
        // block before a second came, is whole.
        FAllocatedRecordCount = FAllocRecordsBy;
        // Resets the counts to the kept whole first block, so the next AddBlock starts from a
        // multiple of the block size.
        FHeapBlockBytes = size_t(FAllocRecordsBy) * static_cast<size_t>(FRecordBufferSize);
    }
    FTempPageFile.reset();
    IncTableState();
}

bool TVOZTemporaryRecordManager::AddRecord(int32_t, const uint8_t* RecordBuffer, TVOZPageItemID& RecordID) {
    // A computed table is first turned into stored records. If that fails, nothing is added and
    // the source stays.
    if (FComputed && !StoreComputed()) return false;
    if (!AppendRecord(RecordBuffer, RecordID)) return false;
    IncTableState();
    return true;
}

bool TVOZTemporaryRecordManager::AddRecords(int32_t, const uint8_t* Records, size_t Stride, int32_t Count,
                                            TVOZPageItemID& RecordID) {
    // A zero count leaves a computed table computed.
    if (FComputed && Count > 0 && !StoreComputed()) return false;
    int32_t added = 0;
    // Moves the state once by the number actually added, also when a failure stops the loop part
    // way. The sum is done unsigned, so it wraps instead of overflowing.
    const auto moveState = [&] {
        if (added > 0)
            SetTableState(static_cast<int32_t>(static_cast<uint32_t>(TableState()) + static_cast<uint32_t>(added)));
    };
    const auto size = static_cast<size_t>(FRecordBufferSize);
    while (added < Count) {
        const uint8_t* record = Records + static_cast<size_t>(added) * Stride;
        const int64_t k = FRecordCount;
        // Within the cache's last block: as many records as it has room
        // for, their bytes in one piece where they lie one after another.
        if (IsCached(k) && FCachedRecordCount < FAllocatedRecordCount) {
            // The copy is limited by the room left in the block and, unless files are disabled, by
            // the cache limit. With 1000-record blocks, 990 cached and a 64-record batch, 10 are
            // copied here and the remaining 54 on later turns.
            int64_t run = std::min<int64_t>(Count - added, FAllocatedRecordCount - FCachedRecordCount);
            if (!FDisableTempFiles) run = std::min<int64_t>(run, int64_t(FMaxCachedRecordCount) - k);
            assert(run > 0 && k == FCachedRecordCount);
            uint8_t* to = CachedRecord(k);
            // Records that lie end to end are copied with one memcpy; otherwise they are copied
            // one by one.
            if (Stride == size) {
                std::memcpy(to, record, static_cast<size_t>(run) * size);
            } else {
                for (int64_t r = 0; r < run; ++r)
                    std::memcpy(to + r * FRecordBufferSize, record + static_cast<size_t>(r) * Stride, size);
            }
            FCachedRecordCount += static_cast<int32_t>(run);
            FRecordCount += run;
            added += static_cast<int32_t>(run);
            RecordID = RecordIDOf(FRecordCount - 1);
            continue;
        }
        // When the block is full, or the record lies past the cache, one record at a time goes
        // through AppendRecord, which grows the cache or spills to the file.
        if (!AppendRecord(record, RecordID)) {
            moveState();
            return false;
        }
        ++added;
    }
    moveState();
    return true;
}

bool TVOZTemporaryRecordManager::AppendRecord(const uint8_t* RecordBuffer, TVOZPageItemID& RecordID) {
    assert(!FComputed);
    try {
        const int64_t k = FRecordCount;
        // Numbers stay below 2^48 - 1, within the 48 bits a record ID carries.
        if (k >= (int64_t(1) << 48) - 1) return false;
        if (IsCached(k)) {
            if (FCachedRecordCount >= FAllocatedRecordCount) {
                // The first block doubles until it is whole. After that, each full cache gets
                // another block, and AddBlock's false at the count limit refuses the record.
                if (FChunks.size() <= 1 && FAllocatedRecordCount < FAllocRecordsBy)
                    GrowFirstBlock();
                else if (!AddBlock())
                    return false;
            }
            std::memcpy(CachedRecord(k), RecordBuffer, static_cast<size_t>(FRecordBufferSize));
            ++FCachedRecordCount;
        } else {
            // The spill file and the one-page write buffer are made with the first spilled record.
            if (!FTempPageFile) FTempPageFile = TVOZFileStream::CreateTemporary();
            if (!FTempPage) FTempPage.reset(static_cast<uint8_t*>(MemoryManager().GetMem(FPageSize)));
            // A full buffer is written only when a further record needs its room, so the last page
            // of records stays in memory and ReadRecord serves it from there.
            if (FTempPageRecordCount >= FRecordsPerPage) SaveTempPage();
            std::memcpy(FTempPage.get() + int64_t(FTempPageRecordCount) * FRecordBufferSize, RecordBuffer,
                        static_cast<size_t>(FRecordBufferSize));
            ++FTempPageRecordCount;
        }
        RecordID = RecordIDOf(k);
        ++FRecordCount;
        return true;
    } catch (...) {
        return false;
    }
}

int64_t TVOZTemporaryRecordManager::CacheRoom(int64_t Count) const {
    // With files disabled the cache has no limit. Otherwise the request is cut at the limit: with
    // a limit of 2500, 2000 allocated and 1000 asked, it gives 500.
    if (FDisableTempFiles) return Count;
    return std::min<int64_t>(Count, int64_t(FMaxCachedRecordCount) - FAllocatedRecordCount);
}

void TVOZTemporaryRecordManager::GrowFirstBlock() {
    // Twice the records it holds, from FirstBlockRecords, up to a whole
    // block; the records held move with it (a thousand at the most, once).
    const int64_t target = std::min<int64_t>(FAllocRecordsBy, FAllocatedRecordCount == 0
                                                                   ? int64_t(FirstBlockRecords)
                                                                   : 2 * int64_t(FAllocatedRecordCount));
    // CacheRoom can stop the growth at the cache limit, which leaves the first block short.
    const int64_t count = FAllocatedRecordCount + CacheRoom(target - FAllocatedRecordCount);
    // Uncleared: a record's place is written whole before it is read.
    assert(FChunks.size() <= 1 && FArenas.empty());
    FChunks.reserve(1);
    FHeapBlocks.reserve(1);
    TBlock block(static_cast<uint8_t*>(MemoryManager().GetMemUncleared(count * FRecordBufferSize)));
    if (!FChunks.empty()) {
        // Only the FCachedRecordCount records written so far are copied. Replacing the owner frees
        // the old block, and RecordsMoved is called because the cached records now lie at new
        // addresses.
        std::memcpy(block.get(), FChunks[0], static_cast<size_t>(FCachedRecordCount) * FRecordBufferSize);
        FChunks[0] = block.get();
        FHeapBlocks[0] = std::move(block);
        RecordsMoved();
    } else {
        FChunks.push_back(block.get());
        FHeapBlocks.push_back(std::move(block));
    }
    FAllocatedRecordCount = static_cast<int32_t>(count);
    FHeapBlockBytes = static_cast<size_t>(count) * static_cast<size_t>(FRecordBufferSize);
}

bool TVOZTemporaryRecordManager::AddBlock() {
    // One more block: the records held stay where they are.
    if (FAllocatedRecordCount >= INT32_MAX - FAllocRecordsBy) return false;
    assert(FAllocatedRecordCount % FAllocRecordsBy == 0 && "a block added after a short one");
    // A block is cut short where it meets the cache limit.
    const int64_t count = CacheRoom(FAllocRecordsBy);
    FChunks.push_back(TakeBlockBytes(static_cast<size_t>(count) * static_cast<size_t>(FRecordBufferSize)));
    FAllocatedRecordCount += static_cast<int32_t>(count);
    return true;
}

uint8_t* TVOZTemporaryRecordManager::TakeBlockBytes(size_t Bytes) {
    // Room for the block's pointer first, so that nothing taken is lost
    // when the list cannot grow.
    FChunks.reserve(FChunks.size() + 1);
    // Plain heap blocks are used while their total stays within the large-memory threshold. Once
    // an arena exists, every later block is cut from arenas.
    if (FArenas.empty() && FHeapBlockBytes + Bytes <= TVOZLargeMemory::LargeFromBytes) {
        FHeapBlocks.reserve(FHeapBlocks.size() + 1);
        TBlock block(static_cast<uint8_t*>(MemoryManager().GetMemUncleared(static_cast<int64_t>(Bytes))));
        uint8_t* const bytes = block.get();
        FHeapBlocks.push_back(std::move(block));
        FHeapBlockBytes += Bytes;
        return bytes;
    }
    // Each block cut where the heap's would start: on 16 bytes.
    const size_t at = (FArenaCut + 15) & ~size_t(15);
    if (FArenas.empty() || at + Bytes > FArenas.back().Bytes()) {
        FArenas.reserve(FArenas.size() + 1);
        const size_t held = ArenaBytes();
        // A new arena is at least the block's size, and otherwise the bytes all arenas already
        // hold, clamped between a large page and MaxArenaBytes. The arena total therefore roughly
        // doubles until the cap is reached.
        const size_t wanted = std::max(Bytes, std::clamp(held, TVOZLargeMemory::LargePageBytes, MaxArenaBytes));
        FArenas.push_back(LargeMemory().Take(wanted));
        // The block starts at the new arena's beginning; whatever the previous arena had left is
        // not used.
        FArenaCut = Bytes;
        FArenas.back().MakePresent(FArenaCut);
        return FArenas.back().Data();
    }
    FArenaCut = at + Bytes;
    FArenas.back().MakePresent(FArenaCut);
    return FArenas.back().Data() + at;
}

size_t TVOZTemporaryRecordManager::ArenaBytes() const {
    size_t bytes = 0;
    for (const TVOZLargeBlock& arena : FArenas) bytes += arena.Bytes();
    return bytes;
}

bool TVOZTemporaryRecordManager::TakeComputed(std::unique_ptr<TVOZComputedRecords>& Records,
                                              TVOZPageItemID& RecordID) {
    // Accepted only by an empty table without a source, whose record size covers every byte the
    // source writes and whose count fits a record ID. On refusal, Records stays with the caller.
    if (!Records || FRecordCount != 0 || FComputed ||
        Records->LeastBytes() > static_cast<size_t>(FRecordBufferSize) || Records->Count() < 0 ||
        Records->Count() >= (int64_t(1) << 48) - 1)
        return false;
    assert(FCachedRecordCount == 0 && FTempPageRecordCount == 0);
    FRecordCount = Records->Count();
    FComputed = std::move(Records);
    // RecordID becomes the last record's ID; an empty source leaves it as it was.
    if (FRecordCount > 0) RecordID = RecordIDOf(FRecordCount - 1);
    IncTableState();
    return true;
}

bool TVOZTemporaryRecordManager::StoreComputed() {
    assert(FComputed && FCachedRecordCount == 0 && FTempPageRecordCount == 0);
    // Taken out first, so the AddRecords call below appends normally instead of calling
    // StoreComputed again.
    std::unique_ptr<TVOZComputedRecords> computed = std::move(FComputed);
    const int64_t count = FRecordCount;
    FRecordCount = 0;
    const auto size = static_cast<size_t>(FRecordBufferSize);
    // Records are made ReadAheadRecords at a time into one reused buffer, and each batch is
    // appended as packed records.
    std::vector<uint8_t> batch(size * size_t{ReadAheadRecords});
    TVOZPageItemID id;
    for (int64_t n = 0; n < count; n += ReadAheadRecords) {
        const int64_t run = std::min<int64_t>(ReadAheadRecords, count - n);
        computed->Compose(n, run, batch.data(), size, size);
        if (!AddRecords(0, batch.data(), size, static_cast<int32_t>(run), id)) {
            // Back to what was: the records stored so far are let go.
            Empty(0);
            FRecordCount = count;
            FComputed = std::move(computed);
            return false;
        }
    }
    // The same records, stored now: what was read of them stays true, but
    // the read-aheads were copies made for their readers, and the state
    // moved with every batch.
    RecordsMoved();
    return true;
}

void TVOZTemporaryRecordManager::RemoveLastRecord() {
    if (FRecordCount == 0) return;
    if (FComputed) {
        // The records before it are made as they were.
        --FRecordCount;
        IncTableState();
        return;
    }
    const int64_t last = FRecordCount - 1;
    // A cached record is dropped by lowering the cache count, and a record waiting in the write
    // buffer by lowering the buffer's count.
    if (IsCached(last))
        --FCachedRecordCount;
    else if (FTempPageRecordCount > 0)
        --FTempPageRecordCount;
    // A spilled record already written stays in the file, where the next
    // record overwrites it.
    --FRecordCount;
    IncTableState();
}

void TVOZTemporaryRecordManager::SaveTempPage() {
    if (FTempPageRecordCount == 0) return;
    // More records waiting than a page holds raises 10126 with both counts instead of writing past
    // the page.
    if (FTempPageRecordCount > FRecordsPerPage)
        throw EVOZException::Fmt(err::E10126, FTempPageRecordCount, FRecordsPerPage);
    if (!FTempPageFile) throw EVOZException(err::E10125);
    // The buffer's first record is number FRecordCount - FTempPageRecordCount, and the buffer is
    // written at that record's file offset.
    SetStreamPosition(*FTempPageFile, err::E10128.Code, FileOffset(FRecordCount - FTempPageRecordCount));
    const int32_t bytes = FTempPageRecordCount * FRecordBufferSize;
    if (FTempPageFile->Write(FTempPage.get(), bytes) != bytes) throw EVOZException(err::E10125);
    FTempPageRecordCount = 0;
}

bool TVOZTemporaryRecordManager::FillComputedReadAhead(int64_t From, const TVOZPageItemID& After,
                                                       TVOZReadAhead& ReadAhead) {
    // At most ReadAheadRecords records from From, none past the end. Fewer than ReadAheadLeast
    // records left means no read-ahead is made.
    const int64_t end = std::min<int64_t>(FRecordCount, From + ReadAheadRecords);
    if (From <= 0 || end - From < ReadAheadLeast) return false;
    ReadAhead.Start(FRecordBufferSize, After);
    // Computed records are made in one Compose call into room that the read-ahead owns, so they
    // are copies, not lent.
    uint8_t* const to = ReadAhead.Reserve(static_cast<size_t>(end - From));
    FComputed->Compose(From, end - From, to, static_cast<size_t>(FRecordBufferSize),
                       static_cast<size_t>(FRecordBufferSize));
    for (int64_t n = From; n < end; ++n) ReadAhead.Append(RecordIDOf(n));
    ReadAhead.Seal(this, ChangeStamp());
    return ReadAhead.HasNext();
}

bool TVOZTemporaryRecordManager::FillReadAhead(int32_t, const TVOZPageItemID& After, TVOZReadAhead& ReadAhead) {
    ReadAhead.Clear();
    const int64_t from = RecordNoOf(After) + 1;
    if (FComputed) return FillComputedReadAhead(from, After, ReadAhead);
    // Only cached records are lent, and only those below the cache limit unless files are
    // disabled.
    int64_t end = std::min<int64_t>({FRecordCount, FCachedRecordCount, from + ReadAheadRecords});
    if (!FDisableTempFiles) end = std::min<int64_t>(end, FMaxCachedRecordCount);
    // Lent where they are, up to the end of their block: the cache's
    // records move (a first block grown, blocks let go) and change only
    // with the change stamp.
    if (from > 0) end = std::min<int64_t>(end, (from / FAllocRecordsBy + 1) * FAllocRecordsBy);
    if (from <= 0 || end - from < ReadAheadLeast) return false;
    ReadAhead.Start(FRecordBufferSize, After);
    // Lent, not copied: the read-ahead points into the cache block itself.
    ReadAhead.Lend(CachedRecord(from));
    for (int64_t n = from; n < end; ++n) ReadAhead.Append(RecordIDOf(n));
    ReadAhead.Seal(this, ChangeStamp());
    return ReadAhead.HasNext();
}

// The checks run only in debug builds, where the next kept record is made again or compared with
// the cache. Every build returns true.
bool TVOZTemporaryRecordManager::ReadAheadPageCurrent(int32_t, const TVOZReadAhead& ReadAhead) const {
#ifndef NDEBUG
    // With the stamp unmoved, the next record kept is the cached record
    // (lent) or a copy of it.
    const int64_t n = RecordNoOf(ReadAhead.NextID());
    if (FComputed) {
        std::vector<uint8_t> made(static_cast<size_t>(FRecordBufferSize));
        assert(n == RecordNoOf(ReadAhead.Before()) + 1 && n < FRecordCount && !ReadAhead.RecordsLent() &&
               ReadAhead.RecordSize() == FRecordBufferSize);
        FComputed->Compose(n, 1, made.data(), made.size(), made.size());
        assert(std::memcmp(made.data(), ReadAhead.NextRecord(), made.size()) == 0 &&
               "a computed record made otherwise than its read-ahead copy");
        return true;
    }
    assert(n == RecordNoOf(ReadAhead.Before()) + 1 && n < FCachedRecordCount && IsCached(n) &&
           ReadAhead.RecordSize() == FRecordBufferSize &&
           (ReadAhead.RecordsLent() ? CachedRecord(n) == ReadAhead.NextRecord()
                                    : std::memcmp(CachedRecord(n), ReadAhead.NextRecord(),
                                                  static_cast<size_t>(FRecordBufferSize)) == 0) &&
           "a kept record that a read would not give");
#else
    (void)ReadAhead;
#endif
    return true;
}

bool TVOZTemporaryRecordManager::ReadRecord(uint8_t* RecordBuffer, int64_t RecordNo) {
    // Any number outside 0 to FRecordCount - 1 raises 10127, whatever the storage.
    if (RecordNo < 0 || RecordNo >= FRecordCount) throw EVOZException(err::E10127);
    if (FComputed) {
        FComputed->Compose(RecordNo, 1, RecordBuffer, static_cast<size_t>(FRecordBufferSize),
                           static_cast<size_t>(FRecordBufferSize));
        return true;
    }
    if (IsCached(RecordNo)) {
        if (RecordNo >= FCachedRecordCount) throw EVOZException(err::E10127);
        std::memcpy(RecordBuffer, CachedRecord(RecordNo), static_cast<size_t>(FRecordBufferSize));
        return true;
    }
    // Spilled records at or past this number are still in the write buffer: with 25 records and 5
    // waiting, record 22 is buffer slot 2.
    const int64_t firstWaiting = FRecordCount - FTempPageRecordCount;
    if (RecordNo >= firstWaiting) {
        // Still in the write buffer.
        std::memcpy(RecordBuffer, FTempPage.get() + (RecordNo - firstWaiting) * FRecordBufferSize,
                    static_cast<size_t>(FRecordBufferSize));
        return true;
    }
    if (!FTempPageFile) throw EVOZException(err::E10127);
    const int64_t position = FileOffset(RecordNo);
    SetStreamPosition(*FTempPageFile, err::E10129.Code, position);
    const int32_t read = FTempPageFile->Read(RecordBuffer, FRecordBufferSize);
    // A short read raises 10130 with the position, the file size, the record size and the bytes
    // read.
    if (read != FRecordBufferSize)
        throw EVOZException::Fmt(err::E10130, position, FTempPageFile->Size(), FRecordBufferSize, read);
    return true;
}

void TVOZTemporaryRecordManager::GetRecordBuffer(int32_t, TVOZNavigationInfo& NavigationInfo) {
    // An empty table answers EOF in every mode.
    if (FRecordCount == 0) {
        NavigationInfo.GetRecordResult = grrEOF;
        return;
    }
    const TVOZGetRecordMode mode = NavigationInfo.GetRecordMode;
    int64_t n = -1;
    TVOZGetRecordResult miss = grrError;
    // Before the first record only Next reaches one (record 0); Prior there gives BOF and Current
    // gives an error. After the last record only Prior reaches one, the last record.
    if (NavigationInfo.FirstPosition) {
        if (mode == grmNext) n = 0;
        miss = mode == grmPrior ? grrBOF : grrError;
    } else if (NavigationInfo.LastPosition) {
        if (mode == grmPrior) n = FRecordCount - 1;
        miss = mode == grmNext ? grrEOF : grrError;
    } else {
        // From a record, Prior from a number past the end clamps to the last record: current 50
        // with 40 records gives 39.
        const int64_t current = RecordNoOf(NavigationInfo.RecordID);
        switch (mode) {
            case grmCurrent:
                if (current < FRecordCount) n = current;
                miss = grrError;
                break;
            case grmNext:
                if (current < FRecordCount - 1) n = current + 1;
                miss = grrEOF;
                break;
            case grmPrior:
                if (current > 0) n = std::min(current, FRecordCount) - 1;
                miss = grrBOF;
                break;
        }
    }
    if (n < 0) {
        NavigationInfo.GetRecordResult = miss;
        return;
    }
    // With no record buffer, only the position moves to record n.
    if (NavigationInfo.RecordBuffer && !ReadRecord(NavigationInfo.RecordBuffer, n)) {
        NavigationInfo.GetRecordResult = grrError;
        return;
    }
    NavigationInfo.RecordID = RecordIDOf(n);
    NavigationInfo.FirstPosition = false;
    NavigationInfo.LastPosition = false;
    NavigationInfo.GetRecordResult = grrOK;
}

// Record IDs order as their record numbers, whichever of the two fields differs.
int32_t TVOZTemporaryRecordManager::CompareRecordID(const TVOZPageItemID& RecordID1, const TVOZPageItemID& RecordID2) {
    const int64_t a = RecordNoOf(RecordID1);
    const int64_t b = RecordNoOf(RecordID2);
    if (a == b) return 0;
    return a > b ? 1 : -1;
}

int64_t TVOZTemporaryRecordManager::GetApproximateRecNo(int32_t, const TVOZPageItemID& RecordID) {
    const int64_t n = RecordNoOf(RecordID);
    // The approximate number counts from 1, so record 0 gives 1; a number past the end gives -1.
    return n < FRecordCount ? n + 1 : -1;
}

}  // namespace voz
