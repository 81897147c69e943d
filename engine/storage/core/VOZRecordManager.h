// The records of one table, as every engine keeps them: the abstract record
// manager that the disk, memory and temporary engines fill in.
//
// A record id (TVOZPageItemID) means something only to the engine that
// issued it. Reads follow one set of position rules for all engines, so
// that the table data and the indexes above can walk any of them alike:
//   - from FirstPosition: grmNext gives the first record, grmPrior grrBOF,
//     grmCurrent grrError;
//   - from LastPosition: grmPrior gives the last record, grmNext grrEOF,
//     grmCurrent grrError;
//   - otherwise grmCurrent rereads RecordID (grrError when it is gone), and
//     grmNext / grmPrior step to the neighbouring stored record (grrEOF /
//     grrBOF past the ends);
//   - an empty table answers grrEOF to every request.
// A successful move clears both position flags.
#pragma once

#include <atomic>
#include <cassert>
#include <cstdint>

#include "engine/foundation/VOZTypes.h"

namespace voz {

class TVOZReadAhead;

class TVOZBaseRecordManager {
public:
    TVOZBaseRecordManager() = default;
    TVOZBaseRecordManager(const TVOZBaseRecordManager&) = delete;
    TVOZBaseRecordManager& operator=(const TVOZBaseRecordManager&) = delete;
    // A mirror of the stamp reads "no table" from here on.
    virtual ~TVOZBaseRecordManager() {
        if (FStampMirror) FStampMirror->store(-1, std::memory_order_release);
    }

    // Removes every record.
    virtual void Empty(int32_t SessionID) = 0;
    // Stores a new record (memory form) and returns its id; false when it
    // could not be stored.
    virtual bool AddRecord(int32_t SessionID, const uint8_t* RecordBuffer, TVOZPageItemID& RecordID) = 0;
    // Replaces a stored record.
    virtual bool UpdateRecord(int32_t SessionID, const uint8_t* RecordBuffer, const TVOZPageItemID& RecordID) = 0;
    // Removes a record; an engine may move RecordID to tell the caller where
    // the cursor now stands.
    virtual bool DeleteRecord(int32_t SessionID, TVOZPageItemID& RecordID) = 0;
    // Fetches the record NavigationInfo asks for, by the rules above.
    virtual void GetRecordBuffer(int32_t SessionID, TVOZNavigationInfo& NavigationInfo) = 0;
    // 0 when equal, 1 when RecordID1 comes after RecordID2 in physical
    // order, -1 otherwise.
    virtual int32_t CompareRecordID(const TVOZPageItemID& RecordID1, const TVOZPageItemID& RecordID2) = 0;
    // An approximate 1-based position in physical order; -1 when unknown.
    virtual int64_t GetApproximateRecNo(int32_t SessionID, const TVOZPageItemID& RecordID) = 0;
    // Records that follow After in physical order (on its page, for an
    // engine that keeps records in pages), in memory form, into ReadAhead;
    // After is the record a grmNext read of this session has just given.
    // False, with nothing kept, where the engine keeps none ready or none
    // follow.
    virtual bool FillReadAhead(int32_t SessionID, const TVOZPageItemID& After, TVOZReadAhead& ReadAhead);
    // Whether reads would still give the records ReadAhead keeps: this
    // manager filled it, no record changed since and (for an engine that
    // keeps records in pages) the page is the one a read would find.
    // Asked at every step a read-ahead serves: inline, in VOZReadAhead.h.
    inline bool ReadAheadCurrent(int32_t SessionID, const TVOZReadAhead& ReadAhead) const;
    // Whether the copies a fill made stay true exactly as long as the
    // change stamp stands (no page to ask about besides): a cursor may then
    // serve them without the table's lock, as it serves copies of lent
    // records (VOZReadAhead.h). Base: false.
    virtual bool CopiesStandWithStamp() const { return false; }

    int64_t RecordCount() const { return FRecordCount; }
    void SetRecordCount(int64_t Value) { FRecordCount = Value; }
    // Counts changes of the records; whoever remembers a value treats any
    // difference as out of date. A disk table stores it with its counters
    // and reloads it, so it goes back to an older value when a change is
    // undone or a transaction rolled back.
    int32_t TableState() const { return FTableState; }
    void SetTableState(int32_t Value) {
        if (Value != FTableState) MoveChangeStamp();
        FTableState = Value;
    }
    // One more change of the records; wraps past the Int32 range rather
    // than overflowing, since only inequality is ever asked.
    void IncTableState() { SetTableState(static_cast<int32_t>(static_cast<uint32_t>(FTableState) + 1u)); }
    // What a cursor stamps its record bitmap and cached index positions
    // with: it moves whenever TableState moves, back or forth, and never
    // comes back to a value any record manager of this process had (until
    // 2^32 moves later), so that after a roll-back, which takes TableState
    // back to a value the cursor may have stamped with, everything the
    // cursor remembered is out of date. Kept in memory only.
    int32_t ChangeStamp() const { return FChangeStamp; }
    // From here on every move of the change stamp is stored in Mirror too,
    // and -1 when the manager goes, so that it can be compared without the
    // table's lock (a cursor's copies of records this manager lent, see
    // VOZReadAhead.h). One mirror per manager: its table's.
    void MirrorChangeStamp(std::atomic<int32_t>& Mirror) {
        assert((!FStampMirror || FStampMirror == &Mirror) && "a record manager mirrored in two places");
        FStampMirror = &Mirror;
        Mirror.store(FChangeStamp, std::memory_order_release);
    }
    // Bytes of one record in memory form.
    int32_t RecordBufferSize() const { return FRecordBufferSize; }
    void SetRecordBufferSize(int32_t Value) { FRecordBufferSize = Value; }

protected:
    // The records moved in memory without changing: whatever was lent of
    // them (a read-ahead) is out of date, TableState stays.
    void RecordsMoved() { MoveChangeStamp(); }
    // The page part of ReadAheadCurrent.
    virtual bool ReadAheadPageCurrent(int32_t SessionID, const TVOZReadAhead& ReadAhead) const;

    int64_t FRecordCount = 0;
    int32_t FRecordBufferSize = 0;

private:
    // The one place the stamp moves.
    void MoveChangeStamp() {
        FChangeStamp = NextChangeStamp();
        if (FStampMirror) FStampMirror->store(FChangeStamp, std::memory_order_release);
    }
    // The next stamp of the process; never -1, the stamp of "no table".
    static int32_t NextChangeStamp() {
        static std::atomic<uint32_t> last{0};
        for (;;) {
            const uint32_t next = last.fetch_add(1, std::memory_order_relaxed) + 1u;
            if (static_cast<int32_t>(next) != -1) return static_cast<int32_t>(next);
        }
    }

    int32_t FTableState = 0;
    int32_t FChangeStamp = NextChangeStamp();
    std::atomic<int32_t>* FStampMirror = nullptr;
};

}  // namespace voz
