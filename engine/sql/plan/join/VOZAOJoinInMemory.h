// The inner join held in memory: the rows of a join's two inputs read once
// into memory, the pairs then given from there in the merge's order (see
// VOZAOJoin.h for when a join takes this way).
//
// It is one part of its join and serves it alone: it reads the join's
// inputs, key pairs and links, and shows each pair through the join's
// held values (FHeldValues) and end flag, so it sees the join's inner
// state as the join's own stepping does (a friend of TVOZAOJoin).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/foundation/VOZLargeMemory.h"
#include "engine/foundation/VOZTypes.h"
#include "engine/foundation/VOZVariant.h"
#include "engine/sql/plan/VOZAO.h"

namespace voz {

class TVOZAOJoin;
class TVOZResultRecordSink;
class TVOZResultRowWriter;

class TVOZAOJoinInMemory {
public:
    explicit TVOZAOJoinInMemory(TVOZAOJoin& Join) : FJoin(Join) {}
    TVOZAOJoinInMemory(const TVOZAOJoinInMemory&) = delete;
    TVOZAOJoinInMemory& operator=(const TVOZAOJoinInMemory&) = delete;

    // What the memory way asks of the join itself, its inputs aside.
    bool MayHoldInMemory();
    // And of its inputs as they stand once executed.
    bool CanHoldInMemory();
    // Holds the rows and shows the first pair; false (nothing held) when
    // HoldInMemory gives way to the merge.
    bool StartHeldPairs();
    void StepHeld();
    // Writes the pairs from the current one to the last into Sink through
    // Writer (see TVOZAO::WriteRemainingRows): each driving row's columns
    // once, into a record kept as the start of each of its pairs, whose
    // probe columns alone are then written. Where the probe's columns are
    // all their bytes, the starts and the probe rows held go over to the
    // sink's table as records made when read (VOZJoinPairRecords.h), the
    // probe rows then no longer held here; a table that does not take them
    // so gets them written. False, nothing written, where a column is
    // neither side's held value.
    bool WritePairs(TVOZResultRowWriter& Writer, TVOZResultRecordSink& Sink);
    void DropHeldRows();

private:
    struct THeldLink {
        int32_t LinkNo;
        int32_t ChildFieldNo;
    };
    enum THeldKeyRead { hkrKey, hkrNull, hkrOtherKind };
    // A column of an input read straight from its table's records, as the
    // cursor reads it for the data set: a null flag, else MemoryDataSize
    // bytes at its offset of the field's base type.
    struct THeldColumn {
        int32_t FieldNo;
        int32_t Offset;
        int32_t Size;
        TVOZBaseFieldType Type;
    };
    // Whether the values of link LinkNo are held: a column of an input
    // that something reads here.
    bool HoldsLink(int32_t LinkNo) const;
    // The values held so far (a row without a held column counting one)
    // and the most that may be.
    struct THeldCount {
        int64_t Limit;
        int64_t Values;
    };
    class TKeyGroups;
    // Reads both inputs into memory. False past the limit, or when a key
    // is no whole number or the driving keys are out of order: the caller
    // drops what was read and the merge runs.
    bool HoldInMemory();
    // Its steps: which links' values are held, of the driving input and
    // of the probe; the driving rows, read in their order into groups of
    // equal keys; the probe rows with partners, read in their table's
    // order and then ordered as they are shown.
    void ChooseHeldLinks();
    bool HoldDrivingRows(TKeyGroups& Groups, THeldCount& Held);
    bool HoldProbeRows(const TKeyGroups& Groups, THeldCount& Held);
    // Visits Input's rows in its order (its filter applied), Row getting
    // each row's record id and answering whether to go on: straight from
    // its table's records when Input is a leaf whose columns read here are
    // its table's own (FHeldRecord then shows the row), else through the
    // operator. Driving: the driving input's key links, else the probe's.
    // Row is called directly, once per row of a pass.
    template <class TRow>
    void VisitHeldInput(TVOZAO& Input, bool Driving, const std::vector<THeldLink>& Links, const TRow& Row);
    // The columns of Input's table behind its key links (Driving as above)
    // and Links into FHeldKeyColumns and FHeldValueColumns; false when one
    // is not a plain column of the table the leaf reads.
    bool FindHeldColumns(TVOZAO& Input, bool Driving, const std::vector<THeldLink>& Links);
    // Reads the key values of Input's current row (Driving as above) into
    // FHeldKey: one whole-number key of a record at once, any other
    // through ReadAnyHeldKey.
    THeldKeyRead ReadHeldKey(TVOZAO& Input, bool Driving);
    THeldKeyRead ReadAnyHeldKey(TVOZAO& Input, bool Driving);
    // Copies the values of Links of Input's current row to Values, their
    // bytes to Bytes (the values' Data is set by PlaceHeldBytes).
    void StoreHeldValues(TVOZAO& Input, const std::vector<THeldLink>& Links, std::vector<TVOZHeldValue>& Values,
                         std::vector<uint8_t>& Bytes);
    // Points each value's Data at its bytes, which follow one another in
    // Bytes in the order of the values after one byte that is no value's.
    static void PlaceHeldBytes(std::vector<TVOZHeldValue>& Values, const std::vector<uint8_t>& Bytes);
    // Copies the values of the probe's current row: in the fixed layout
    // below when its records are read straight from its table, else as
    // StoreHeldValues does. StartProbeRows chooses the layout at the first
    // row held and makes room for Expected rows (untouched memory until
    // rows are written into it).
    void StartProbeRows(size_t Expected);
    void StoreProbeRow(TVOZAO& Probe);
    // Doubles the room for probe rows in the fixed layout: rare, so kept
    // out of the row's own steps, which every probe row takes.
    [[gnu::noinline]] void GrowProbeRows();
    // The driving rows and pairs from the pair shown to the last.
    void CountPairsLeft(uint64_t& DrivingRows, uint64_t& Pairs) const;
    // The room present for Rows rows and a step more (once a step).
    [[gnu::noinline]] void MakeProbeRowsPresent(size_t Rows);
    // The first NULL of the fixed layout: its flags made, every row before
    // it not NULL.
    [[gnu::noinline]] void StartProbeNulls();
    // Puts the probe rows read (their groups in Groups, in the order of
    // the scan, which is that of their record ids) in the order they are
    // shown: by group, within a group in the scan's order.
    class TProbeGroups;
    void OrderHeldProbeRows(const TProbeGroups& Groups);
    // The number of groups of equal driving keys.
    size_t HeldGroupCount() const { return FHeldDrivingStarts.empty() ? 0 : FHeldDrivingStarts.size() - 1; }
    // The null flags of the probe's row Row in the fixed layout.
    const uint8_t* ProbeNulls(size_t Row) const {
        return FHeldProbeNulls.empty() ? FHeldProbeNoNulls.data()
                                       : FHeldProbeNulls.data() + Row * FHeldProbeColumns.size();
    }
    // The first group from From on that has probe rows, its first pair.
    void SeekHeldGroup(size_t From);
    // Shows the current pair, or the end.
    void ShowHeldPair();

    TVOZAOJoin& FJoin;
    std::vector<THeldLink> FHeldDrivingLinks;
    std::vector<THeldLink> FHeldProbeLinks;
    // The values copied out, a row's values one after another in the
    // order of its input's links, the driving rows in the order they were
    // read, the probe rows in the order they are shown (once the probe is
    // read); their bytes in one block per input (no allocation per value).
    std::vector<TVOZHeldValue> FHeldDrivingValues;
    std::vector<TVOZHeldValue> FHeldProbeValues;
    std::vector<uint8_t> FHeldDrivingBytes;
    std::vector<uint8_t> FHeldProbeBytes;
    // The probe's values read straight from its table's records: every
    // column has one size and type, so a row is its columns' bytes one
    // after another (at FHeldProbePlaces within the row, a NULL's bytes
    // as the record had them) in FHeldProbeRowBytes, a value costing its
    // bytes rather than a TVOZHeldValue of its own; a null flag per value
    // in FHeldProbeNulls from the first NULL on (none before: every row
    // reads FHeldProbeNoNulls). The pair shown reads its probe values
    // through FHeldProbeShown, filled from there at each step.
    bool FHeldProbeFixed = false;
    std::vector<THeldColumn> FHeldProbeColumns;
    std::vector<int32_t> FHeldProbePlaces;
    size_t FHeldProbeRowSize = 0;
    // The rows written into FHeldProbeRowBytes (and FHeldProbeNulls), and
    // the rows they have room for while the probe is read: the room is
    // made uncleared, so that only the rows written touch memory, and a
    // large one on large pages (a fresh process faults each small page).
    size_t FHeldProbeRows = 0;
    size_t FHeldProbeRoom = 0;
    // Bytes of FHeldProbeRowBytes made present: the rows are written into
    // it from the start, each past the mark making a step more present
    // (TVOZWorkBuffer::MakePresent) rather than a fault per page.
    size_t FHeldProbePresent = 0;
    TVOZWorkBuffer FHeldProbeRowBytes;
    std::vector<uint8_t> FHeldProbeNulls;
    std::vector<uint8_t> FHeldProbeNoNulls;
    std::vector<TVOZHeldValue> FHeldProbeShown;
    // Per group of equal keys, in the driving input's order of keys: where
    // its driving rows start (the driving rows of a group follow one
    // another, as they are read) and where its probe rows start (the next
    // group's start ends them, in both).
    std::vector<uint32_t> FHeldDrivingStarts;
    std::vector<size_t> FHeldProbeStarts;
    // The current pair: its group, driving row and probe row (their
    // numbers among the rows held).
    size_t FHeldGroup = 0;
    size_t FHeldDrivingAt = 0;
    size_t FHeldProbeAt = 0;
    // The driving row whose values the join shows (nullptr: none yet).
    const TVOZHeldValue* FHeldDrivingShown = nullptr;
    TVOZVariant FHeldRead;
    // A key as read through the operator, or linked to a record's bytes.
    TVOZVariant FHeldKeyRead;
    std::vector<int64_t> FHeldKey;
    // While an input's records are visited straight from its table: the
    // record and the columns read of it (its key links', its held links').
    const uint8_t* FHeldRecord = nullptr;
    std::vector<THeldColumn> FHeldKeyColumns;
    std::vector<THeldColumn> FHeldValueColumns;
};

}  // namespace voz
