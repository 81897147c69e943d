// The inner join held in memory: the driving input's rows in a hash table
// by their keys, the probe input read once in its table's own order, and
// the pairs given in the merge's order from the values read on the way.
//
// Why the merge's order comes out: the driving input is read in its order
// (its keys ascending, which the pass checks), so its groups of equal keys
// come in the order the merge meets them; the probe rows of one group are
// sorted by record id, which is how an index of exactly the key columns
// lists equal keys. Each driving row of a group is shown with every probe
// row of the group, as the merge rewinds the probe to the group's start.
#include <algorithm>
#include <atomic>
#include <cassert>
#include <string>
#include <unordered_map>

#include "engine/components/table/VOZTable.h"
#include "engine/foundation/VOZTypes.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/sql/expr/VOZExpression.h"
#include "engine/sql/plan/join/VOZAOJoin.h"
#include "engine/storage/cursor/VOZCursor.h"
#include "engine/storage/defs/VOZDefinitions.h"

namespace voz {

namespace {

// Enough for the rows of a join of a few hundred thousand rows with a few
// shown columns; a value costs some tens of bytes.
std::atomic<int64_t> gHeldValuesLimit{4'000'000};
std::atomic<int64_t> gRunsInMemory{0};
std::atomic<int64_t> gInputsReadFromRecords{0};

// Large values stay where they are: the merge reads them once per pair.
bool Holdable(TVOZAdvancedFieldType Type) {
    const TVOZBaseFieldType t = AdvancedFieldTypeToBaseFieldType(Type);
    return t != bftBlob && t != bftClob && t != bftWideClob && t != bftBFile;
}

std::string KeyBytes(const std::vector<int64_t>& Key) {
    return std::string(reinterpret_cast<const char*>(Key.data()), Key.size() * sizeof(int64_t));
}

}  // namespace

int64_t TVOZAOJoin::HeldValuesLimit() { return gHeldValuesLimit.load(std::memory_order_relaxed); }

void TVOZAOJoin::SetHeldValuesLimit(int64_t Value) { gHeldValuesLimit.store(Value, std::memory_order_relaxed); }

bool TVOZAOJoin::MayHoldInMemory() {
    if (HeldValuesLimit() <= 0) return false;
    if (FJoinType != ajtInner || FIsNatural || !FFieldsLink || FFields1.ItemCount == 0) return false;
    if (FJoinCondition && !FJoinCondition->IsEmpty()) return false;
    // Under a window the merge reads no more pairs than it shows.
    if (FTopRowCount >= 0) return false;
    for (int32_t k = 0; k < FFields1.ItemCount; ++k)
        if (!IsWholeNumberType(FieldLink(FFields1[k]).FieldType) ||
            !IsWholeNumberType(FieldLink(FFields2[k]).FieldType))
            return false;
    for (int32_t i = 0; i < FieldCount(); ++i)
        if (HoldsLink(i) && !Holdable(FieldLink(i).FieldType)) return false;
    return true;
}

bool TVOZAOJoin::CanHoldInMemory() {
    if (!MayHoldInMemory()) return false;
    // The probe's index must list equal keys by record id: one of exactly
    // the key columns (a longer one orders them by its further columns).
    // A probe left unordered has none of more columns (see
    // OrderInputsLeftUnordered), and the one made for it would be that.
    if (FRightAO->DistinctApplied()) return false;
    TVOZTable* probe = FRightAO->ResultDataset();
    if (!probe || !probe->Active() || !probe->Handle()) return false;
    if (std::find(FUnorderedInputs.begin(), FUnorderedInputs.end(), FRightAO.get()) != FUnorderedInputs.end())
        return true;
    if (probe->IndexName().empty()) return false;
    TVOZCursor& cursor = *probe->Handle();
    if (!cursor.IsIndexApplied() || !cursor.IndexDefs()) return false;
    const auto* index = static_cast<const TVOZIndexDef*>(cursor.IndexDefs()->GetDefByObjectId(cursor.IndexID()));
    return index && index->GetColumnCount() == FFields2.ItemCount;
}

bool TVOZAOJoin::HoldsLink(int32_t LinkNo) const {
    const TVOZFieldLink& link = FieldLink(LinkNo);
    if (link.AO != FLeftAO.get() && link.AO != FRightAO.get()) return false;
    if (!link.IsHidden) return true;
    // A filter or a computed column here reads a column its input shows
    // through a link hidden here; a key column hidden for the result alone
    // is read by nothing.
    if (link.AO->FieldLink(link.FieldNo).IsHidden) return false;
    return !(FKeysHiddenForResult && (FFields1.IsValueExists(LinkNo) || FFields2.IsValueExists(LinkNo)));
}

bool TVOZAOJoin::FindHeldColumns(TVOZAO& Input, bool Driving, const std::vector<THeldLink>& Links) {
    FHeldKeyColumns.clear();
    FHeldValueColumns.clear();
    TVOZTable* table = Input.ResultDataset();
    if (!Input.IsAOTable() || !table || !table->Active() || !table->Handle()) return false;
    const TVOZFieldDefs& defs = *table->Handle()->FieldDefs();
    // The leaf's column as its GetFieldValue reads it: the table's field
    // of that number, from the cursor's record.
    const auto column = [&](int32_t ChildFieldNo, std::vector<THeldColumn>& Into) {
        if (ChildFieldNo < 0 || ChildFieldNo >= Input.FieldCount()) return false;
        const TVOZFieldLink& link = Input.FieldLink(ChildFieldNo);
        if (link.IsExpression || link.AO || link.Dataset != table) return false;
        if (link.FieldNo < 0 || link.FieldNo >= defs.GetCount()) return false;
        const TVOZFieldDef* def = defs.GetDef(link.FieldNo);
        // A BLOB is read from its stream.
        if (IsBLOBFieldType(def->BaseFieldType()) || def->MemoryDataSize() <= 0) return false;
        Into.push_back({link.FieldNo, def->MemoryOffset(), def->MemoryDataSize(), def->BaseFieldType()});
        return true;
    };
    const TVOZIntegerArray& keys = Driving ? FFields1 : FFields2;
    for (int32_t k = 0; k < keys.ItemCount; ++k)
        if (!column(FieldLink(keys[k]).FieldNo, FHeldKeyColumns)) return false;
    for (const THeldLink& link : Links)
        if (!column(link.ChildFieldNo, FHeldValueColumns)) return false;
    return true;
}

void TVOZAOJoin::VisitHeldInput(TVOZAO& Input, bool Driving, const std::vector<THeldLink>& Links,
                                const std::function<bool(const TVOZPageItemID&)>& Row) {
    if (FindHeldColumns(Input, Driving, Links)) {
        // The scan's buffers go with it: nothing may point into them after.
        struct TForget {
            const uint8_t*& Record;
            TVOZVariant& Key;
            ~TForget() {
                Record = nullptr;
                Key.Clear(bftUnknown);
            }
        } forget{FHeldRecord, FLeftKey};
        const bool scanned = Input.ResultDataset()->ScanRecords([&](const uint8_t* Record, const TVOZPageItemID& ID) {
            FHeldRecord = Record;
            return Row(ID);
        });
        if (scanned) {
            gInputsReadFromRecords.fetch_add(1, std::memory_order_relaxed);
            return;
        }
    }
    FHeldRecord = nullptr;
    TVOZTable* table = Input.ResultDataset();
    const int32_t bookmarkOffset = table && table->Handle() ? table->Handle()->BookmarkOffset() : -1;
    for (Input.First(); !Input.GetEof(); Input.Next()) {
        const TVOZPageItemID id =
            bookmarkOffset >= 0 ? TVOZPageItemID::LoadFrom(table->ActiveBuffer() + bookmarkOffset) : TVOZPageItemID{};
        if (!Row(id)) return;
    }
}

TVOZAOJoin::THeldKeyRead TVOZAOJoin::ReadHeldKey(TVOZAO& Input, bool Driving) {
    const TVOZIntegerArray& keys = Driving ? FFields1 : FFields2;
    FHeldKey.resize(static_cast<size_t>(keys.ItemCount));
    for (int32_t k = 0; k < keys.ItemCount; ++k) {
        if (FHeldRecord) {
            const THeldColumn& c = FHeldKeyColumns[static_cast<size_t>(k)];
            if (CheckNullFlag(c.FieldNo, FHeldRecord)) return hkrNull;
            // Linked, not copied: the record stays put while it is read.
            FLeftKey.SetData(const_cast<uint8_t*>(FHeldRecord + c.Offset), c.Size, c.Type, false);
        } else {
            Input.GetFieldValue(FLeftKey, FieldLink(keys[k]).FieldNo, false, true);
        }
        // NULL keys never match.
        if (FLeftKey.IsNull()) return hkrNull;
        if (!WholeNumberOf(FLeftKey, FHeldKey[static_cast<size_t>(k)])) return hkrOtherKind;
    }
    return hkrKey;
}

void TVOZAOJoin::StoreHeldValues(TVOZAO& Input, const std::vector<THeldLink>& Links,
                                 std::vector<TVOZHeldValue>& Values, std::vector<uint8_t>& Bytes) {
    if (FHeldRecord) {
        for (const THeldColumn& c : FHeldValueColumns) {
            TVOZHeldValue& value = Values.emplace_back();
            value.Null = CheckNullFlag(c.FieldNo, FHeldRecord);
            // A NULL reads as a NULL of no type, as the cursor gives it.
            value.Type = value.Null ? bftUnknown : c.Type;
            value.Size = value.Null ? 0 : c.Size;
            if (value.Size > 0) Bytes.insert(Bytes.end(), FHeldRecord + c.Offset, FHeldRecord + c.Offset + c.Size);
        }
        return;
    }
    for (const THeldLink& link : Links) {
        Input.GetFieldValue(FHeldRead, link.ChildFieldNo, false, true);
        TVOZHeldValue& value = Values.emplace_back();
        value.Type = FHeldRead.DataType();
        value.Null = FHeldRead.IsNull();
        value.Size = value.Null ? 0 : FHeldRead.DataSize();
        const auto* bytes = static_cast<const uint8_t*>(FHeldRead.pData());
        if (value.Size > 0) Bytes.insert(Bytes.end(), bytes, bytes + value.Size);
    }
}

void TVOZAOJoin::PlaceHeldBytes(std::vector<TVOZHeldValue>& Values, const std::vector<uint8_t>& Bytes) {
    // The first byte gives a value of no bytes an address: at none it
    // would read as NULL.
    const uint8_t* at = Bytes.data() + 1;
    for (TVOZHeldValue& value : Values) {
        value.Data = at;
        at += value.Size;
    }
    assert(at == Bytes.data() + Bytes.size());
}

void TVOZAOJoin::OrderHeldProbeRows(const std::vector<uint32_t>& Groups, const std::vector<TVOZPageItemID>& RecordIDs) {
    const size_t rows = Groups.size();
    const size_t width = FHeldProbeLinks.size();
    // Each group's rows in the scan's order, then by record id where the
    // scan met them otherwise.
    FHeldProbeStarts.assign(FHeldGroups.size() + 1, 0);
    for (const uint32_t group : Groups) ++FHeldProbeStarts[group + 1];
    for (size_t g = 1; g < FHeldProbeStarts.size(); ++g) FHeldProbeStarts[g] += FHeldProbeStarts[g - 1];
    std::vector<uint32_t> order(rows);
    std::vector<size_t> next(FHeldProbeStarts.begin(), FHeldProbeStarts.end() - 1);
    for (size_t row = 0; row < rows; ++row) order[next[Groups[row]]++] = static_cast<uint32_t>(row);
    const auto byRecordID = [&](uint32_t a, uint32_t b) { return RecordIDs[a] < RecordIDs[b]; };
    for (size_t g = 0; g + 1 < FHeldProbeStarts.size(); ++g) {
        const auto first = order.begin() + static_cast<std::ptrdiff_t>(FHeldProbeStarts[g]);
        const auto last = order.begin() + static_cast<std::ptrdiff_t>(FHeldProbeStarts[g + 1]);
        if (!std::is_sorted(first, last, byRecordID)) std::sort(first, last, byRecordID);
    }
    if (width == 0) return;
    // The values and their bytes gathered into that order once, so that
    // the rows are then shown from memory read straight through.
    std::vector<size_t> byteStarts(rows + 1, 1);
    for (size_t row = 0; row < rows; ++row) {
        size_t size = 0;
        for (size_t j = 0; j < width; ++j) size += static_cast<size_t>(FHeldProbeValues[row * width + j].Size);
        byteStarts[row + 1] = byteStarts[row] + size;
    }
    std::vector<TVOZHeldValue> values;
    values.reserve(FHeldProbeValues.size());
    std::vector<uint8_t> bytes;
    bytes.reserve(FHeldProbeBytes.size());
    bytes.push_back(0);
    constexpr size_t kAhead = 8;
    for (size_t k = 0; k < rows; ++k) {
        if (k + kAhead < rows) {
            const uint32_t ahead = order[k + kAhead];
            __builtin_prefetch(&FHeldProbeValues[ahead * width]);
            __builtin_prefetch(FHeldProbeBytes.data() + byteStarts[ahead]);
        }
        const uint32_t row = order[k];
        values.insert(values.end(), FHeldProbeValues.begin() + static_cast<std::ptrdiff_t>(row * width),
                      FHeldProbeValues.begin() + static_cast<std::ptrdiff_t>((row + 1) * width));
        bytes.insert(bytes.end(), FHeldProbeBytes.begin() + static_cast<std::ptrdiff_t>(byteStarts[row]),
                     FHeldProbeBytes.begin() + static_cast<std::ptrdiff_t>(byteStarts[row + 1]));
    }
    FHeldProbeValues = std::move(values);
    FHeldProbeBytes = std::move(bytes);
}

bool TVOZAOJoin::HoldInMemory() {
    TVOZAO& driving = *FLeftAO;
    TVOZAO& probe = *FRightAO;
    for (int32_t i = 0; i < FieldCount(); ++i) {
        if (!HoldsLink(i)) continue;
        const TVOZFieldLink& link = FieldLink(i);
        if (link.AO == &driving) FHeldDrivingLinks.push_back({i, link.FieldNo});
        if (link.AO == &probe) FHeldProbeLinks.push_back({i, link.FieldNo});
    }
    FHeldDrivingBytes.assign(1, 0);
    FHeldProbeBytes.assign(1, 0);
    const int64_t limit = HeldValuesLimit();
    const int64_t perDriving = std::max<int64_t>(1, static_cast<int64_t>(FHeldDrivingLinks.size()));
    const int64_t perProbe = std::max<int64_t>(1, static_cast<int64_t>(FHeldProbeLinks.size()));
    if (driving.GetRecordCount() > limit / perDriving) return false;
    int64_t held = 0;

    // The driving rows, by groups of equal keys in the input's order.
    const bool oneKey = FFields1.ItemCount == 1;
    std::unordered_map<int64_t, uint32_t> groupByNumber;
    std::unordered_map<std::string, uint32_t> groupByKey;
    std::vector<int64_t> previous;
    uint32_t rows = 0;
    bool complete = true;
    VisitHeldInput(driving, true, FHeldDrivingLinks, [&](const TVOZPageItemID&) {
        const THeldKeyRead read = ReadHeldKey(driving, true);
        if (read == hkrNull) return true;
        // Keys out of order: the merge would pair otherwise.
        if (read == hkrOtherKind || (!FHeldGroups.empty() && FHeldKey < previous)) {
            complete = false;
            return false;
        }
        if (FHeldGroups.empty() || FHeldKey != previous) {
            const auto group = static_cast<uint32_t>(FHeldGroups.size());
            if (oneKey)
                groupByNumber.emplace(FHeldKey[0], group);
            else
                groupByKey.emplace(KeyBytes(FHeldKey), group);
            FHeldGroups.emplace_back();
            previous = FHeldKey;
        }
        held += perDriving;
        if (held > limit) {
            complete = false;
            return false;
        }
        FHeldGroups.back().push_back(rows++);
        StoreHeldValues(driving, FHeldDrivingLinks, FHeldDrivingValues, FHeldDrivingBytes);
        return true;
    });
    if (!complete) return false;
    PlaceHeldBytes(FHeldDrivingValues, FHeldDrivingBytes);
    FHeldProbeStarts.assign(FHeldGroups.size() + 1, 0);
    if (FHeldGroups.empty()) return true;

    // The probe rows with partners, read in their table's order.
    TVOZTable& table = *probe.ResultDataset();
    const std::string index = table.IndexName();
    // Room for every probe row (up to the limit): a vector grown row by
    // row copies itself over and over.
    const auto expected = static_cast<size_t>(
        std::max<int64_t>(0, std::min<int64_t>(probe.GetRecordCount(), (limit - held) / perProbe + 1)));
    std::vector<uint32_t> groups;
    std::vector<TVOZPageItemID> recordIDs;
    groups.reserve(expected);
    recordIDs.reserve(expected);
    FHeldProbeValues.reserve(expected * FHeldProbeLinks.size());
    FHeldProbeBytes.reserve(1 + expected * FHeldProbeLinks.size() * sizeof(int32_t));
    if (!index.empty()) table.SetIndexName("");
    try {
        VisitHeldInput(probe, false, FHeldProbeLinks, [&](const TVOZPageItemID& RecordID) {
            const THeldKeyRead read = ReadHeldKey(probe, false);
            if (read == hkrOtherKind) {
                complete = false;
                return false;
            }
            if (read == hkrNull) return true;
            uint32_t group = 0;
            if (oneKey) {
                const auto it = groupByNumber.find(FHeldKey[0]);
                if (it == groupByNumber.end()) return true;
                group = it->second;
            } else {
                const auto it = groupByKey.find(KeyBytes(FHeldKey));
                if (it == groupByKey.end()) return true;
                group = it->second;
            }
            held += perProbe;
            if (held > limit) {
                complete = false;
                return false;
            }
            groups.push_back(group);
            recordIDs.push_back(RecordID);
            StoreHeldValues(probe, FHeldProbeLinks, FHeldProbeValues, FHeldProbeBytes);
            return true;
        });
    } catch (...) {
        if (!index.empty()) table.SetIndexName(index);
        throw;
    }
    if (!index.empty()) table.SetIndexName(index);
    if (!complete) return false;
    OrderHeldProbeRows(groups, recordIDs);
    PlaceHeldBytes(FHeldProbeValues, FHeldProbeBytes);
    return true;
}

int64_t TVOZAOJoin::RunsInMemory() { return gRunsInMemory.load(std::memory_order_relaxed); }

int64_t TVOZAOJoin::InputsReadFromRecords() { return gInputsReadFromRecords.load(std::memory_order_relaxed); }

bool TVOZAOJoin::StartHeldPairs() {
    if (!HoldInMemory()) {
        DropHeldRows();
        return false;
    }
    gRunsInMemory.fetch_add(1, std::memory_order_relaxed);
    FHeldValues.assign(static_cast<size_t>(FieldCount()), nullptr);
    SeekHeldGroup(0);
    ShowHeldPair();
    return true;
}

void TVOZAOJoin::SeekHeldGroup(size_t From) {
    FHeldGroup = From;
    while (FHeldGroup < FHeldGroups.size() && FHeldProbeStarts[FHeldGroup] == FHeldProbeStarts[FHeldGroup + 1])
        ++FHeldGroup;
    FHeldDrivingAt = 0;
    FHeldProbeAt = FHeldGroup < FHeldGroups.size() ? FHeldProbeStarts[FHeldGroup] : 0;
}

void TVOZAOJoin::StepHeld() {
    if (FEof) return;
    if (++FHeldProbeAt == FHeldProbeStarts[FHeldGroup + 1]) {
        // The group's next driving row meets the group's probe rows again.
        FHeldProbeAt = FHeldProbeStarts[FHeldGroup];
        if (++FHeldDrivingAt == FHeldGroups[FHeldGroup].size()) SeekHeldGroup(FHeldGroup + 1);
    }
    ShowHeldPair();
}

void TVOZAOJoin::ShowHeldPair() {
    FLeftAONull = false;
    FRightAONull = false;
    FEof = FHeldGroup >= FHeldGroups.size();
    if (FEof) return;
    const size_t drivingWidth = FHeldDrivingLinks.size();
    const TVOZHeldValue* driving =
        FHeldDrivingValues.data() + size_t{FHeldGroups[FHeldGroup][FHeldDrivingAt]} * drivingWidth;
    for (size_t j = 0; j < drivingWidth; ++j)
        FHeldValues[static_cast<size_t>(FHeldDrivingLinks[j].LinkNo)] = driving + j;
    const size_t probeWidth = FHeldProbeLinks.size();
    const TVOZHeldValue* probe = FHeldProbeValues.data() + FHeldProbeAt * probeWidth;
    for (size_t j = 0; j < probeWidth; ++j) FHeldValues[static_cast<size_t>(FHeldProbeLinks[j].LinkNo)] = probe + j;
}

void TVOZAOJoin::DropHeldRows() {
    FHeldValues.clear();
    FHeldDrivingLinks.clear();
    FHeldProbeLinks.clear();
    FHeldDrivingValues.clear();
    FHeldProbeValues.clear();
    FHeldDrivingBytes.clear();
    FHeldProbeBytes.clear();
    FHeldGroups.clear();
    FHeldProbeStarts.clear();
    FHeldGroup = FHeldDrivingAt = FHeldProbeAt = 0;
    FHeldRead.Clear(bftUnknown);
}

void TVOZAOJoin::BeforeChildrenFreed() { DropHeldRows(); }

}  // namespace voz
