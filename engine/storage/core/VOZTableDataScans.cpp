// The three scans of a record search that walk an index range: on the
// cursor's own index, for a cursor in physical order, and for a cursor on
// another index. The last two keep the nearest record in the cursor's
// order, since the range comes in the order of the condition's index.
#include <algorithm>
#include <cassert>
#include <memory>

#include "engine/foundation/VOZExcept.h"
#include "engine/storage/VOZBTreePage.h"
#include "engine/storage/VOZBase.h"
#include "engine/storage/VOZExpressionIntf.h"
#include "engine/storage/core/VOZIndexManager.h"
#include "engine/storage/core/VOZRecordBitmap.h"
#include "engine/storage/core/VOZRecordManager.h"
#include "engine/storage/core/VOZTableData.h"
#include "engine/storage/core/VOZTableDataSearchImpl.h"

namespace voz {

namespace {

// An index's search state, freed on every way out.
class TVOZSearchInfoHold {
public:
    explicit TVOZSearchInfoHold(TVOZIndex& Index) : FIndex(Index), FInfo(Index.CreateSearchInfo()) {}
    ~TVOZSearchInfoHold() { FIndex.FreeSearchInfo(FInfo); }
    TVOZSearchInfoHold(const TVOZSearchInfoHold&) = delete;
    TVOZSearchInfoHold& operator=(const TVOZSearchInfoHold&) = delete;
    TVOZIndexSearchInfo* get() const { return FInfo.get(); }

private:
    TVOZIndex& FIndex;
    std::unique_ptr<TVOZIndexSearchInfo> FInfo;
};

// A scan's record buffer: the table's spare one when it is free and of the
// size asked, given back when the scan ends, whatever way it ends. Neither
// is cleared: a scan reads a record into it before it reads it.
class TVOZScanBuffer {
public:
    TVOZScanBuffer() = default;
    ~TVOZScanBuffer() {
        if (LSpare && FBuffer && !LSpare->Buffer) {
            LSpare->Buffer = std::move(FBuffer);
            LSpare->Size = FSize;
        }
    }
    TVOZScanBuffer(const TVOZScanBuffer&) = delete;
    TVOZScanBuffer& operator=(const TVOZScanBuffer&) = delete;
    void Take(TVOZSpareScanBuffer& Spare, int32_t Size) {
        assert(!FBuffer && "a scan takes one buffer");
        LSpare = &Spare;
        FSize = Size;
        if (Spare.Buffer && Spare.Size == Size)
            FBuffer = std::move(Spare.Buffer);
        else
            FBuffer = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(std::max(Size, 1)));
    }
    uint8_t* get() const { return FBuffer.get(); }

private:
    TVOZSpareScanBuffer* LSpare = nullptr;
    std::unique_ptr<uint8_t[]> FBuffer;
    int32_t FSize = 0;
};

// The conditions a scan walks between, and its private record buffer with
// every expression bound to it. A scan that reads no record (a new search
// with nothing to check past its index range) has no buffer.
struct TVOZScanSetup {
    TVOZScanSetup(const TVOZRecordScan& Scan, TVOZSpareScanBuffer& Spare, int32_t RecordBufferSize,
                  bool ReadsRecords = true)
        : Start(Scan.Conditions->Items[static_cast<size_t>(Scan.ScanConditionNo)].get()),
          End(Scan.ScanEndConditionNo == -1 ? nullptr
                                            : Scan.Conditions->Items[static_cast<size_t>(Scan.ScanEndConditionNo)].get()) {
        // A scan that tests nothing of a record evaluates no expression: the
        // expressions stay bound as they were, as when the chosen conditions
        // had left them.
        bool expressions = false;
        if (!Scan.NothingElseChecked)
            for (const auto& item : Scan.Conditions->Items) expressions = expressions || (item && item->Expression);
        if (!ReadsRecords && !expressions) return;
        Buffer.Take(Spare, RecordBufferSize);
        if (!expressions) return;
        for (const auto& item : Scan.Conditions->Items)
            if (item && item->Expression) item->Expression->AssignCursorBuffer(Buffer.get(), false);
    }
    const TVOZScanSearchCondition* Start;
    const TVOZScanSearchCondition* End;
    TVOZScanBuffer Buffer;
};

}  // namespace

// Reads a record by id into Buffer; false when it is gone.
static bool ReadRecord(TVOZBaseRecordManager& Records, int32_t SessionID, const TVOZPageItemID& RecordID,
                       uint8_t* Buffer, TVOZPageItemID* ReadID = nullptr) {
    TVOZNavigationInfo info;
    info.GetRecordMode = grmCurrent;
    info.IndexID = -1;
    info.RecordID = RecordID;
    info.RecordBuffer = Buffer;
    Records.GetRecordBuffer(SessionID, info);
    if (ReadID) *ReadID = info.RecordID;
    return info.GetRecordResult == grrOK;
}

bool TVOZTableData::FindRecordByScanWithConditionAndConditionIndex(const TVOZRecordScan& Scan,
                                                                   TVOZPageItemID& ResultRecordID) {
    const bool check = !Scan.NothingElseChecked &&
                       NeedToCheckOtherConditions(*Scan.Conditions, Scan.ScanConditionNo, Scan.ScanEndConditionNo,
                                                  Scan.FilterCursor != nullptr);
    // A new search reads a record only to check it; going on from the
    // current record may need that record's key.
    TVOZScanSetup setup(Scan, FSpareScanBuffer, FRecordManager->RecordBufferSize(),
                        !Scan.Restart || check || Scan.ForceFillWholeBitmap);
    TVOZIndex* index = FIndexManager->OpenIndex(setup.Start->IndexID);
    if (!index) throw EVOZException(err::E20273);
    TVOZSearchInfoHold info(*index);
    auto* tree = info.get()->AsBTree();
    const int32_t tableState = FRecordManager->ChangeStamp();
    // Going on from the current record needs its entry: known from the
    // cursor's last step while the table is unchanged, else found by the
    // record's key.
    if (tree && Scan.PositionCache) {
        tree->RangeCache = Scan.PositionCache;
        tree->TableState = tableState;
    }
    if (!Scan.Restart && tree && Scan.PositionCache &&
        Scan.PositionCache->IsValidFor(Scan.CurrentIndexID, Scan.CurrentRecordID, tableState))
        tree->KnownOwnPosition = &Scan.PositionCache->Position;
    else if (!Scan.Restart &&
             !ReadRecord(*FRecordManager, Scan.SessionID, Scan.CurrentRecordID, setup.Buffer.get()))
        return false;
    // A view that asks nothing of a record but its range keeps the entries
    // after the one it finds, up to the range's end: it needs that end.
    const bool keepsAhead = Scan.EntriesAhead && !check;
    // Otherwise, with nothing more to check and no bitmap to fill, the
    // first entry found is the answer: the index takes no step after it.
    if (tree && !check && !Scan.ForceFillWholeBitmap && !keepsAhead) tree->FirstEntryOnly = true;
    TVOZPageItemID id = Scan.CurrentRecordID;
    for (bool first = true;; first = false) {
        if (!index->FindRecord(Scan.SessionID, Scan.Restart && first, Scan.GoForward, setup.Start, setup.End,
                               setup.Buffer.get(), id, info.get()))
            return false;
        if (check && (!ReadRecord(*FRecordManager, Scan.SessionID, id, setup.Buffer.get()) ||
                      !IsRecordMatchConditions(*Scan.Conditions, Scan.ScanConditionNo, Scan.ScanEndConditionNo,
                                               Scan.FilterCursor, setup.Buffer.get(), id)))
            continue;
        if (Scan.RecordBitmap) {
            // The scan stands on the entry: its path is the bit number.
            const auto* state = info.get()->AsBTree();
            TVOZKeyPath position;
            if (state && state->CurrentPosition)
                position.Assign(*state->CurrentPosition);
            else if (!GetIndexPositionByRecordID(Scan.SessionID, Scan.CurrentIndexID, id, position))
                throw EVOZException::Fmt(err::E10432, Scan.CurrentIndexID, id.PageNo, id.PageItemNo);
            Scan.RecordBitmap->ShowRecord(Scan.CurrentIndexID, position);
        }
        if (!Scan.ForceFillWholeBitmap) {
            if (Scan.PositionCache && tree && tree->CurrentPosition) {
                Scan.PositionCache->Position.Assign(*tree->CurrentPosition);
                Scan.PositionCache->IndexID = Scan.CurrentIndexID;
                Scan.PositionCache->RecordID = id;
                Scan.PositionCache->TableState = tableState;
                // A view that asks nothing of a record but its range takes
                // its next steps from the rest of the leaf.
                auto* btree = keepsAhead ? index->AsBTree() : nullptr;
                // Entries kept past a search that skipped the range's end
                // would run past that end.
                assert(!(btree && tree->FirstEntryOnly) && "entries kept ahead need the range's end");
                if (btree)
                    btree->FillEntriesAhead(Scan.SessionID, *tree->CurrentPosition, id, tree->EndPosition.get(),
                                            Scan.GoForward, FRecordManager.get(), tableState, *Scan.ViewKey,
                                            *Scan.EntriesAhead);
            }
            ResultRecordID = id;
            return true;
        }
    }
}

bool TVOZTableData::FindRecordByScanWithConditionAndWihtoutCurrentIndex(const TVOZRecordScan& Scan,
                                                                        TVOZPageItemID& ResultRecordID) {
    TVOZScanSetup setup(Scan, FSpareScanBuffer, FRecordManager->RecordBufferSize());
    TVOZIndex* index = FIndexManager->OpenIndex(setup.Start->IndexID);
    if (!index) throw EVOZException(err::E20273);
    const bool oneColumn = index->IndexDef() && index->IndexDef()->GetColumnCount() == 1;
    const bool mayReturnFirstFoundRecord = setup.Start->Condition == scEqual && !setup.Start->PartialCompare && oneColumn;
    // Equal keys of a one-column index lie in record id order, so going on
    // from the current record finds the next ones; any other range may
    // hold the next record anywhere.
    const bool findRestart = Scan.Restart || setup.Start->Condition != scEqual || !oneColumn;
    // Such a scan goes on from the entry of the record it found last: the
    // cursor's position cache keeps that entry while the table is unchanged
    // (its change stamp is compared at every take), so going on does not
    // look for it; otherwise the entry is found by the record's key. The
    // range's ends are kept there for every range, under a key that holds
    // the stamp: found once, by the estimate that chose the range or by the
    // first scan.
    TVOZSearchInfoHold info(*index);
    auto* tree = info.get()->AsBTree();
    TVOZIndexPositionCache* cache = mayReturnFirstFoundRecord && tree ? Scan.PositionCache : nullptr;
    const int32_t tableState = tree && Scan.PositionCache ? FRecordManager->ChangeStamp() : 0;
    if (tree && Scan.PositionCache) {
        tree->RangeCache = Scan.PositionCache;
        tree->TableState = tableState;
    }
    const bool knownOwn =
        !findRestart && cache && cache->IsValidFor(setup.Start->IndexID, Scan.CurrentRecordID, tableState);
    if (knownOwn) {
#ifndef NDEBUG
        TVOZPageItemID atKept;
        index->GetRecordIDByIndexPosition(Scan.SessionID, cache->Position, atKept);
        assert(atKept == Scan.CurrentRecordID && "a kept index position must still lead to its record");
#endif
        tree->KnownOwnPosition = &cache->Position;
    }
    // A search that stops at its first record leaves the bitmap inactive,
    // for the next read that needs it to build: a bit shown here would be
    // read by nobody, and would cost a bitmap as large as the record's
    // number, that is, as the table.
    const bool showsRecords =
        Scan.RecordBitmap && !(Scan.Restart && mayReturnFirstFoundRecord && !Scan.ForceFillWholeBitmap);
    if (!findRestart && !knownOwn &&
        !ReadRecord(*FRecordManager, Scan.SessionID, Scan.CurrentRecordID, setup.Buffer.get()))
        return false;
    if (Scan.Restart && Scan.RecordBitmap) InitRecordBitmap(*Scan.RecordBitmap, -1);
    const bool check = !Scan.NothingElseChecked &&
                       NeedToCheckOtherConditions(*Scan.Conditions, Scan.ScanConditionNo, Scan.ScanEndConditionNo,
                                                  Scan.FilterCursor != nullptr);
    // A walk over the whole range with no record read between its steps
    // reads each leaf's ids at once.
    if (tree && !check && (Scan.ForceFillWholeBitmap || !mayReturnFirstFoundRecord)) tree->ReadsLeafIDs = true;
    // A new search that returns the first record it finds, with nothing to
    // check of it, takes no step after that entry: the index does not look
    // for the range's end.
    if (tree && !check && Scan.Restart && mayReturnFirstFoundRecord && !Scan.ForceFillWholeBitmap)
        tree->FirstEntryOnly = true;
    bool haveCandidate = false, stoppedEarly = false;
    TVOZPageItemID candidate;
    TVOZKeyPath candidatePosition;
    TVOZPageItemID id = Scan.CurrentRecordID;
    auto better = [&](const TVOZPageItemID& RecordID) {
        const int32_t order = FRecordManager->CompareRecordID(RecordID, candidate);
        return !haveCandidate || (Scan.GoForward ? order < 0 : order > 0);
    };
    for (bool first = true;
         index->FindRecord(Scan.SessionID, findRestart && first, Scan.GoForward, setup.Start, setup.End,
                           setup.Buffer.get(), id, info.get());
         first = false) {
        if (check && (!ReadRecord(*FRecordManager, Scan.SessionID, id, setup.Buffer.get()) ||
                      !IsRecordMatchConditions(*Scan.Conditions, Scan.ScanConditionNo, Scan.ScanEndConditionNo,
                                               Scan.FilterCursor, setup.Buffer.get(), id)))
            continue;
        if (showsRecords) Scan.RecordBitmap->ShowRecord(id);
        if (Scan.ForceFillWholeBitmap) continue;
        bool taken = false;
        if (Scan.Restart) {
            taken = better(id);
        } else {
            const int32_t order = FRecordManager->CompareRecordID(id, Scan.CurrentRecordID);
            taken = (Scan.GoForward ? order > 0 : order < 0) && better(id);
        }
        if (taken) {
            candidate = id;
            haveCandidate = true;
            if (cache && tree->CurrentPosition) candidatePosition.Assign(*tree->CurrentPosition);
        }
        // Equal keys of a one-column index lie in record id order: the
        // first record found is the nearest, from the start or from the
        // current record alike.
        if (mayReturnFirstFoundRecord && (Scan.Restart || taken)) {
            stoppedEarly = Scan.Restart;
            break;
        }
    }
    if (Scan.Restart && Scan.RecordBitmap && !Scan.ForceFillWholeBitmap && !stoppedEarly)
        Scan.RecordBitmap->SetActive(true);
    if (!haveCandidate || Scan.ForceFillWholeBitmap) return false;
    if (cache) {
        cache->Position.Assign(candidatePosition);
        cache->IndexID = setup.Start->IndexID;
        cache->RecordID = candidate;
        cache->TableState = tableState;
    }
    ResultRecordID = candidate;
    return true;
}

bool TVOZTableData::FindRecordByEqualEntry(const TVOZRecordScan& Scan, TVOZPageItemID& ResultRecordID) {
    const TVOZScanSearchCondition& condition = *Scan.Conditions->Items[static_cast<size_t>(Scan.ScanConditionNo)];
    assert(Scan.Restart && Scan.ScanEndConditionNo == -1 && !Scan.ForceFillWholeBitmap && !Scan.FilterCursor &&
           Scan.PositionCache && condition.Condition == scEqual && !condition.PartialCompare &&
           (Scan.CurrentIndexID == -1 ? condition.KeyFieldCount == 1
                                      : Scan.CurrentIndexID == condition.IndexID && !Scan.RecordBitmap) &&
           "an equal entry answers a new scan that takes its first entry alone");
    TVOZIndex* index = FIndexManager->OpenIndex(condition.IndexID);
    if (!index) throw EVOZException(err::E20273);
    TVOZBTreeRecordIndex* tree = index->AsBTree();
    if (!tree) return FindRecordByScan(Scan, ResultRecordID);
    // The scan in record order leaves a bitmap made anew and inactive: a
    // bit shown for the one record would be read by nobody.
    if (Scan.RecordBitmap) InitRecordBitmap(*Scan.RecordBitmap, -1);
    // The entry found goes straight to the cursor's position cache, for
    // the step that goes on from the record; a search that finds none
    // (or fails) leaves the cache telling of no record, so a path written
    // part way is never taken.
    TVOZIndexPositionCache& cache = *Scan.PositionCache;
    cache.IndexID = -1;
    // Noted before the search, as the scans note it: a change meanwhile
    // leaves the path older than its stamp, never the other way round.
    const int32_t tableState = FRecordManager->ChangeStamp();
    TVOZPageItemID id;
    if (!tree->FindEqualEntry(Scan.SessionID, Scan.GoForward, condition, cache.Position, id)) {
        // As the scan ends when it meets no entry: its empty bitmap is
        // whole.
        if (Scan.RecordBitmap) Scan.RecordBitmap->SetActive(true);
        return false;
    }
    cache.IndexID = condition.IndexID;
    cache.RecordID = id;
    cache.TableState = tableState;
    ResultRecordID = id;
    return true;
}

bool TVOZTableData::FindRecordByScanWithConditionAndNonConditionIndex(const TVOZRecordScan& Scan,
                                                                      TVOZPageItemID& ResultRecordID) {
    TVOZScanSetup setup(Scan, FSpareScanBuffer, FRecordManager->RecordBufferSize());
    TVOZIndex* index = FIndexManager->OpenIndex(setup.Start->IndexID);
    TVOZIndex* order = FIndexManager->OpenIndex(Scan.CurrentIndexID);
    if (!index || !order) throw EVOZException(err::E20273);
    const TVOZPageItemID& current = Scan.CurrentRecordID;
    TVOZKeyPath currentPosition;
    if (!Scan.Restart) {
        TVOZPageItemID readID;
        if (!ReadRecord(*FRecordManager, Scan.SessionID, current, setup.Buffer.get(), &readID))
            throw EVOZException::Fmt(err::E10387, Scan.CurrentIndexID, current.PageNo, current.PageItemNo);
        if (readID != current)
            throw EVOZException::Fmt(err::E10415, Scan.CurrentIndexID, current.PageNo, current.PageItemNo);
        if (!order->GetIndexPosition(Scan.SessionID, current, setup.Buffer.get(), currentPosition))
            throw EVOZException::Fmt(err::E10386, Scan.CurrentIndexID, current.PageNo, current.PageItemNo);
        TVOZPageItemID atPosition;
        order->GetRecordIDByIndexPosition(Scan.SessionID, currentPosition, atPosition);
        if (atPosition != current) throw EVOZException(err::E10414);
    }
    if (Scan.Restart && Scan.RecordBitmap) InitRecordBitmap(*Scan.RecordBitmap, Scan.CurrentIndexID);
    TVOZSearchInfoHold info(*index);
    // The range's ends are kept with the cursor under a key that holds the
    // table's change stamp: found once, by the estimate that chose the
    // range or by the first walk.
    if (auto* tree = info.get()->AsBTree(); tree && Scan.PositionCache) {
        tree->RangeCache = Scan.PositionCache;
        tree->TableState = FRecordManager->ChangeStamp();
    }
    bool haveCandidate = false;
    TVOZKeyPath candidatePosition;
    TVOZPageItemID candidate;
    TVOZPageItemID id = current;
    // The range comes in the condition index's order, the answer is the
    // nearest in the cursor's: the whole range is walked every time.
    for (bool first = true;
         index->FindRecord(Scan.SessionID, first, Scan.GoForward, setup.Start, setup.End, setup.Buffer.get(), id,
                           info.get());
         first = false) {
        if (!ReadRecord(*FRecordManager, Scan.SessionID, id, setup.Buffer.get()) ||
            !IsRecordMatchConditions(*Scan.Conditions, Scan.ScanConditionNo, Scan.ScanEndConditionNo,
                                     Scan.FilterCursor, setup.Buffer.get(), id))
            continue;
        TVOZKeyPath position;
        if (!order->GetIndexPosition(Scan.SessionID, id, setup.Buffer.get(), position))
            throw EVOZException::Fmt(err::E10432, Scan.CurrentIndexID, id.PageNo, id.PageItemNo);
        if (Scan.RecordBitmap) Scan.RecordBitmap->ShowRecord(Scan.CurrentIndexID, position);
        if (Scan.ForceFillWholeBitmap) continue;
        if (!Scan.Restart) {
            const int32_t fromCurrent = order->CompareRecordPositionsInIndex(&position, &currentPosition);
            if (Scan.GoForward ? fromCurrent <= 0 : fromCurrent >= 0) continue;
        }
        if (haveCandidate) {
            const int32_t fromCandidate = order->CompareRecordPositionsInIndex(&position, &candidatePosition);
            if (Scan.GoForward ? fromCandidate >= 0 : fromCandidate <= 0) continue;
        }
        candidatePosition.Assign(position);
        candidate = id;
        haveCandidate = true;
    }
    if (Scan.Restart && Scan.RecordBitmap && !Scan.ForceFillWholeBitmap) Scan.RecordBitmap->SetActive(true);
    if (!haveCandidate || Scan.ForceFillWholeBitmap) return false;
    ResultRecordID = candidate;
    return true;
}

}  // namespace voz
