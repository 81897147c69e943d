// Records built for a temporary table a batch at a time: the builder writes
// each record in the batch's own memory (the cursor's current record while
// it is built), and the batch goes into the table in one hold of its lock
// (TVOZTemporaryTableData::AppendRecords) when it is full and when the
// builder flushes it. Rows not flushed when the batch goes are not added.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/storage/cursor/VOZCursor.h"

namespace voz {

class TVOZTemporaryTableData;

class TVOZTemporaryAppendBatch {
public:
    // Records of Cursor's record buffer size; the cursor's current record
    // buffer is the first of them until Add or Flush moves it. The caller
    // gives the cursor its own buffer back when it is done.
    TVOZTemporaryAppendBatch(TVOZTemporaryTableData& Table, TVOZCursor& Cursor);
    TVOZTemporaryAppendBatch(const TVOZTemporaryAppendBatch&) = delete;
    TVOZTemporaryAppendBatch& operator=(const TVOZTemporaryAppendBatch&) = delete;

    // The record being built.
    uint8_t* Record() { return FirstRecord() + FCount * FStride; }
    // Makes it a new record of the table, as the cursor's InternalInitRecord
    // makes one: a copy of the one it made when the batch was made (the
    // table's new record does not change while it is filled, asserted in
    // debug builds).
    void Clear();
    // Takes the record built and starts the next (made current for the
    // cursor), appending the batch when it is full: false where the table
    // refused a record.
    bool Add() {
        if (++FCount == FCapacity) return GrowOrFlush();
        FCursor.SetCurrentRecordBuffer(Record());
        return true;
    }
    // Room for the record being built and up to Count - 1 more after it,
    // Stride() bytes apart: Count becomes the records there is room for
    // (at least 1, at most as asked), which the builder writes whole and
    // takes with AddRoom.
    uint8_t* Room(size_t& Count) {
        assert(Count > 0 && FCount < FCapacity);
        Count = std::min(Count, FCapacity - FCount);
        return Record();
    }
    size_t Stride() const { return FStride; }
    // Takes the first Taken records of the room as Add takes one each.
    bool AddRoom(size_t Taken) {
        assert(Taken > 0 && FCount + Taken <= FCapacity);
        FCount += Taken;
        if (FCount == FCapacity) return GrowOrFlush();
        FCursor.SetCurrentRecordBuffer(Record());
        return true;
    }
    // Appends the records taken so far.
    bool Flush();

    // Enough records that the lock and the call are a small part of each,
    // few enough that the batch stays in the cache; room for FirstRecords
    // at first, doubled as they are built.
    static constexpr size_t Records = 64;
    static constexpr size_t FirstRecords = 4;

private:
    // Add's step when the room is full.
    bool GrowOrFlush();
    // The blank record (Clear's) comes first in the one block, the room
    // for the records after it.
    uint8_t* Blank() { return FRecords.data(); }
    uint8_t* FirstRecord() { return FRecords.data() + FStride; }

    TVOZTemporaryTableData& FTable;
    TVOZCursor& FCursor;
    size_t FStride;
    size_t FCount = 0;
    size_t FCapacity = FirstRecords;
    std::vector<uint8_t> FRecords;
};

}  // namespace voz
