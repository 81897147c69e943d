// A cursor's read-ahead: the records that follow, on the same page, the one
// a step in the table's own order has just read, copied out of the page in
// memory form under the one hold of the table's lock that read it (or, for
// an engine that keeps its records in memory form where they stay, lent
// where they are).
//
// A walk over a table steps record by record, and each step would take the
// table's lock, go down the table's read chain and find the page again; a
// page holds tens of records. The cursor serves its next steps from here
// instead, as long as the record manager that filled it says that a read
// would give the same records: its change stamp (which moves with every
// change of the table's records, a roll-back included) is the one of the
// fill, and, for a disk table, the cache would still lend the very page
// they were copied from (a page that joins a session's changed pages, or
// leaves the cache, ends that). Anything else (another place, another step, another view) drops
// what is kept.
//
// Records an owner lends (a temporary table's, which stay where they are
// while its stamp stands) may be copied out under one hold of the lock
// (CopyLent): from then on the copies are the cursor's own, and the steps
// they serve need no lock, only the owner's change stamp as its table
// mirrors it (an atomic, moved with the stamp and set to -1 when the
// owner goes) still the one of the fill.
#pragma once

#include <atomic>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/foundation/VOZTypes.h"
#include "engine/storage/core/VOZIDsAhead.h"
#include "engine/storage/core/VOZRecordManager.h"
#include "engine/storage/page/VOZPageManager.h"

namespace voz {

class TVOZBaseRecordManager;

class TVOZReadAhead : public TVOZIDsAhead<TVOZBaseRecordManager> {
public:
    // Starts a fill of records of Size bytes that follow record After.
    void Start(int32_t Size, const TVOZPageItemID& After) {
        StartAfter(After);
        assert(Size > 0);
        FRecordSize = Size;
        FLent = nullptr;
        FMirror = nullptr;
    }
    // Forgets every record.
    void Clear() {
        TVOZIDsAhead::Clear();
        FLent = nullptr;
        FMirror = nullptr;
    }
    // Room (zeroed) for the memory form of record ID, the next one.
    uint8_t* Add(const TVOZPageItemID& ID) {
        assert(!FLent && "a fill of lent records given a copied one");
        FIDs.push_back(ID);
        const size_t size = static_cast<size_t>(FRecordSize);
        if (FBytes.size() < FIDs.size() * size) FBytes.resize(FIDs.size() * size);
        uint8_t* room = FBytes.data() + (FIDs.size() - 1) * size;
        std::memset(room, 0, size);
        return room;
    }
    // Room for the bytes of Count more records, to be written by the
    // caller and then listed one by one with Append.
    uint8_t* Reserve(size_t Count) {
        assert(!FLent && "a fill of lent records given a copied one");
        const size_t size = static_cast<size_t>(FRecordSize);
        if (FBytes.size() < (FIDs.size() + Count) * size) FBytes.resize((FIDs.size() + Count) * size);
        FIDs.reserve(FIDs.size() + Count);
        return FBytes.data() + FIDs.size() * size;
    }
    void Append(const TVOZPageItemID& ID) {
        FIDs.push_back(ID);
        assert(FLent || FBytes.size() >= FIDs.size() * static_cast<size_t>(FRecordSize));
    }
    // Instead of Reserve: the records stay where their owner keeps them,
    // one after another from Bytes on, and are listed with Append. Only an
    // owner that moves or changes no record kept so while its change stamp
    // stands may lend them: the stamp compared at every take covers them.
    void Lend(const uint8_t* Bytes) {
        assert(Bytes && FIDs.empty());
        FLent = Bytes;
    }
    // Ends a fill: what it holds is true while Owner's change stamp is
    // Stamp and, for an engine whose records live in a cache's pages, the
    // cache would lend Page (as remembered).
    void Seal(const TVOZBaseRecordManager* Owner, int32_t Stamp, const TVOZRememberedPage& Page = {}) {
        SealWith(Owner, Stamp, Page);
    }

    const uint8_t* NextRecord() const {
        assert(HasNext());
        return (FLent ? FLent : FBytes.data()) + NextIndex() * static_cast<size_t>(FRecordSize);
    }
    int32_t RecordSize() const { return FRecordSize; }
    // Whether the records are their owner's, lent (else copies of ours).
    bool RecordsLent() const { return FLent != nullptr; }
    // Under the table's lock, while what is kept holds: the lent records
    // still to serve copied into our own bytes, true from then on while
    // Mirror (the owner's change stamp as its table mirrors it) reads the
    // stamp of the fill.
    void CopyLent(const std::atomic<int32_t>& Mirror) {
        assert(FLent && HasNext());
        const size_t size = static_cast<size_t>(FRecordSize);
        const size_t from = NextIndex();
        if (FBytes.size() < FIDs.size() * size) FBytes.resize(FIDs.size() * size);
        std::memcpy(FBytes.data() + from * size, FLent + from * size, (FIDs.size() - from) * size);
        FLent = nullptr;
        FMirror = &Mirror;
    }
    // Under the table's lock, while what is kept holds: the copies the
    // owner made (not lent) are served from here on while Mirror reads the
    // stamp of the fill, as CopyLent's are, for an owner whose copies stay
    // true exactly while its stamp stands.
    void MirrorCopies(const std::atomic<int32_t>& Mirror) {
        assert(!FLent && HasNext());
        FMirror = &Mirror;
    }
    // The mirror of the owner's stamp that copies of lent records are
    // checked against (nullptr: none such).
    const std::atomic<int32_t>* StampMirror() const { return FMirror; }
    // The page the records are on.
    int32_t PageNo() const { return FAfter.PageNo; }

private:
    std::vector<uint8_t> FBytes;
    // The owner's records when lent, else nullptr (they are in FBytes).
    const uint8_t* FLent = nullptr;
    const std::atomic<int32_t>* FMirror = nullptr;
    int32_t FRecordSize = 0;
};

inline bool TVOZBaseRecordManager::ReadAheadCurrent(int32_t SessionID, const TVOZReadAhead& ReadAhead) const {
    return ReadAhead.Owner() == this && ReadAhead.Stamp() == FChangeStamp && ReadAheadPageCurrent(SessionID, ReadAhead);
}

}  // namespace voz
