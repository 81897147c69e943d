// The inner join held in memory: the driving input's rows in a hash table
// by their keys, the probe input read once in its table's own order, and
// the pairs given in the merge's order from the values read on the way.
//
// Why the merge's order comes out: the driving input is read in its order
// (its keys ascending, which the pass checks), so its groups of equal keys
// come in the order the merge meets them; the probe rows of one group come
// by record id (the order of the probe's scan, which the pass checks),
// which is how an index of exactly the key columns lists equal keys. Each
// driving row of a group is shown with every probe row of the group, as
// the merge rewinds the probe to the group's start.
#include "engine/sql/plan/join/VOZAOJoinInMemory.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>

#include "engine/components/table/VOZTable.h"
#include "engine/foundation/VOZNumberMap.h"
#include "engine/foundation/VOZTypes.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/sql/expr/VOZExpression.h"
#include "engine/sql/plan/VOZResultRowWriter.h"
#include "engine/sql/plan/join/VOZAOJoin.h"
#include "engine/sql/plan/join/VOZJoinPairRecords.h"
#include "engine/storage/cursor/VOZCursor.h"
#include "engine/storage/defs/VOZDefinitions.h"

namespace voz {

namespace {

// Enough for the rows of a join of a few hundred thousand rows with a few
// shown columns; a value costs some tens of bytes.
std::atomic<int64_t> gHeldValuesLimit{4'000'000};
std::atomic<int64_t> gRunsInMemory{0};
std::atomic<int64_t> gInputsReadFromRecords{0};

constexpr uint32_t kNoGroup = UINT32_MAX;

// Large values stay where they are: the merge reads them once per pair.
bool Holdable(TVOZAdvancedFieldType Type) {
    const TVOZBaseFieldType t = AdvancedFieldTypeToBaseFieldType(Type);
    return t != bftBlob && t != bftClob && t != bftWideClob && t != bftBFile;
}

// A whole number as the value box reads it from a record's bytes of its
// type: false for another type, or fewer bytes than the type has (the box
// then says what is wrong).
template <class T>
bool ReadAs(const uint8_t* Bytes, int32_t Size, int64_t& Result) {
    if (Size < static_cast<int32_t>(sizeof(T))) return false;
    T value;
    std::memcpy(&value, Bytes, sizeof(T));
    Result = value;
    return true;
}

// Field FieldNo's null flag in a memory-form record, read for every column
// of every row a pass holds.
inline bool NullIn(const uint8_t* Record, int32_t FieldNo) { return CheckNullFlag(FieldNo, Record); }

inline bool WholeNumberAt(const uint8_t* Bytes, int32_t Size, TVOZBaseFieldType Type, int64_t& Result) {
    switch (Type) {
        case bftSignedInt8: return ReadAs<int8_t>(Bytes, Size, Result);
        case bftSignedInt16: return ReadAs<int16_t>(Bytes, Size, Result);
        case bftSignedInt32: return ReadAs<int32_t>(Bytes, Size, Result);
        case bftSignedInt64: return ReadAs<int64_t>(Bytes, Size, Result);
        case bftUnsignedInt8: return ReadAs<uint8_t>(Bytes, Size, Result);
        case bftUnsignedInt16: return ReadAs<uint16_t>(Bytes, Size, Result);
        case bftUnsignedInt32: return ReadAs<uint32_t>(Bytes, Size, Result);
        default: return false;
    }
}

std::string KeyBytes(const std::vector<int64_t>& Key) {
    return std::string(reinterpret_cast<const char*>(Key.data()), Key.size() * sizeof(int64_t));
}

}  // namespace

int64_t TVOZAOJoin::HeldValuesLimit() { return gHeldValuesLimit.load(std::memory_order_relaxed); }

void TVOZAOJoin::SetHeldValuesLimit(int64_t Value) { gHeldValuesLimit.store(Value, std::memory_order_relaxed); }

bool TVOZAOJoinInMemory::MayHoldInMemory() {
    if (TVOZAOJoin::HeldValuesLimit() <= 0) return false;
    if (FJoin.FJoinType != ajtInner || FJoin.FIsNatural || !FJoin.FFieldsLink || FJoin.FFields1.ItemCount == 0) return false;
    if (FJoin.FJoinCondition && !FJoin.FJoinCondition->IsEmpty()) return false;
    // Under a window the merge reads no more pairs than it shows.
    if (FJoin.FTopRowCount >= 0) return false;
    for (int32_t k = 0; k < FJoin.FFields1.ItemCount; ++k)
        if (!IsWholeNumberType(FJoin.FieldLink(FJoin.FFields1[k]).FieldType) ||
            !IsWholeNumberType(FJoin.FieldLink(FJoin.FFields2[k]).FieldType))
            return false;
    for (int32_t i = 0; i < FJoin.FieldCount(); ++i)
        if (HoldsLink(i) && !Holdable(FJoin.FieldLink(i).FieldType)) return false;
    return true;
}

bool TVOZAOJoinInMemory::CanHoldInMemory() {
    if (!MayHoldInMemory()) return false;
    // The probe's index must list equal keys by record id: one of exactly
    // the key columns (a longer one orders them by its further columns).
    // A probe left unordered has none of more columns (see
    // OrderInputsLeftUnordered), and the one made for it would be that.
    if (FJoin.FRightAO->DistinctApplied()) return false;
    TVOZTable* probe = FJoin.FRightAO->ResultDataset();
    if (!probe || !probe->Active() || !probe->Handle()) return false;
    if (std::find(FJoin.FUnorderedInputs.begin(), FJoin.FUnorderedInputs.end(), FJoin.FRightAO.get()) != FJoin.FUnorderedInputs.end())
        return true;
    if (probe->IndexName().empty()) return false;
    TVOZCursor& cursor = *probe->Handle();
    if (!cursor.IsIndexApplied() || !cursor.IndexDefs()) return false;
    const auto* index = static_cast<const TVOZIndexDef*>(cursor.IndexDefs()->GetDefByObjectId(cursor.IndexID()));
    return index && index->GetColumnCount() == FJoin.FFields2.ItemCount;
}

bool TVOZAOJoinInMemory::HoldsLink(int32_t LinkNo) const {
    const TVOZFieldLink& link = FJoin.FieldLink(LinkNo);
    if (link.AO != FJoin.FLeftAO.get() && link.AO != FJoin.FRightAO.get()) return false;
    if (!link.IsHidden) return true;
    // A filter or a computed column here reads a column its input shows
    // through a link hidden here; a key column hidden for the result alone
    // is read by nothing.
    if (link.AO->FieldLink(link.FieldNo).IsHidden) return false;
    return !(FJoin.FKeysHiddenForResult && (FJoin.FFields1.IsValueExists(LinkNo) || FJoin.FFields2.IsValueExists(LinkNo)));
}

bool TVOZAOJoinInMemory::FindHeldColumns(TVOZAO& Input, bool Driving, const std::vector<THeldLink>& Links) {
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
    const TVOZIntegerArray& keys = Driving ? FJoin.FFields1 : FJoin.FFields2;
    for (int32_t k = 0; k < keys.ItemCount; ++k)
        if (!column(FJoin.FieldLink(keys[k]).FieldNo, FHeldKeyColumns)) return false;
    for (const THeldLink& link : Links)
        if (!column(link.ChildFieldNo, FHeldValueColumns)) return false;
    return true;
}

template <class TRow>
void TVOZAOJoinInMemory::VisitHeldInput(TVOZAO& Input, bool Driving, const std::vector<THeldLink>& Links,
                                        const TRow& Row) {
    if (FindHeldColumns(Input, Driving, Links)) {
        // The scan's buffers go with it: nothing may point into them after.
        struct TForget {
            const uint8_t*& Record;
            TVOZVariant& Key;
            ~TForget() {
                Record = nullptr;
                Key.Clear(bftUnknown);
            }
        } forget{FHeldRecord, FHeldKeyRead};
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

inline TVOZAOJoinInMemory::THeldKeyRead TVOZAOJoinInMemory::ReadHeldKey(TVOZAO& Input, bool Driving) {
    // One whole-number key in a record: read for every row of a pass.
    if (FHeldRecord && FHeldKeyColumns.size() == 1) {
        const THeldColumn& c = FHeldKeyColumns[0];
        if (NullIn(FHeldRecord, c.FieldNo)) return hkrNull;
        if (WholeNumberAt(FHeldRecord + c.Offset, c.Size, c.Type, FHeldKey[0])) return hkrKey;
    }
    return ReadAnyHeldKey(Input, Driving);
}

TVOZAOJoinInMemory::THeldKeyRead TVOZAOJoinInMemory::ReadAnyHeldKey(TVOZAO& Input, bool Driving) {
    const TVOZIntegerArray& keys = Driving ? FJoin.FFields1 : FJoin.FFields2;
    assert(FHeldKey.size() == static_cast<size_t>(keys.ItemCount));
    for (int32_t k = 0; k < keys.ItemCount; ++k) {
        if (FHeldRecord) {
            const THeldColumn& c = FHeldKeyColumns[static_cast<size_t>(k)];
            if (NullIn(FHeldRecord, c.FieldNo)) return hkrNull;
            if (WholeNumberAt(FHeldRecord + c.Offset, c.Size, c.Type, FHeldKey[static_cast<size_t>(k)])) continue;
            // Linked, not copied: the record stays put while it is read.
            FHeldKeyRead.SetData(const_cast<uint8_t*>(FHeldRecord + c.Offset), c.Size, c.Type, false);
        } else {
            Input.GetFieldValue(FHeldKeyRead, FJoin.FieldLink(keys[k]).FieldNo, false, true);
        }
        // NULL keys never match.
        if (FHeldKeyRead.IsNull()) return hkrNull;
        if (!WholeNumberOf(FHeldKeyRead, FHeldKey[static_cast<size_t>(k)])) return hkrOtherKind;
    }
    return hkrKey;
}

void TVOZAOJoinInMemory::StoreHeldValues(TVOZAO& Input, const std::vector<THeldLink>& Links,
                                 std::vector<TVOZHeldValue>& Values, std::vector<uint8_t>& Bytes) {
    if (FHeldRecord) {
        for (const THeldColumn& c : FHeldValueColumns) {
            TVOZHeldValue& value = Values.emplace_back();
            value.Null = NullIn(FHeldRecord, c.FieldNo);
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

void TVOZAOJoinInMemory::StartProbeRows(size_t Expected) {
    const size_t width = FHeldProbeLinks.size();
    // The first row held: its way of reading is every row's (a scan of the
    // records visits all rows or none).
    FHeldProbeFixed = FHeldRecord != nullptr;
    if (FHeldProbeFixed) {
        assert(FHeldValueColumns.size() == width);
        FHeldProbeColumns = FHeldValueColumns;
        FHeldProbePlaces.clear();
        FHeldProbeRowSize = 0;
        for (const THeldColumn& c : FHeldProbeColumns) {
            FHeldProbePlaces.push_back(static_cast<int32_t>(FHeldProbeRowSize));
            FHeldProbeRowSize += static_cast<size_t>(c.Size);
        }
        // Room for every row expected, made at once and uncleared: the
        // rows are written into it (FHeldProbeRows of them), and a probe
        // row without a partner costs nothing.
        FHeldProbeRows = 0;
        FHeldProbeRoom = std::max<size_t>(Expected, 1);
        // A byte at least: rows of no columns still have an address.
        FHeldProbeRowBytes = TVOZWorkBuffer(std::max<size_t>(FHeldProbeRoom * FHeldProbeRowSize, 1));
        FHeldProbePresent = FHeldProbeRowBytes.Present();
        FHeldProbeNulls.clear();
        FHeldProbeNoNulls.assign(width, 0);
    } else {
        FHeldProbeValues.reserve(Expected * width);
        FHeldProbeBytes.reserve(1 + Expected * width * sizeof(int32_t));
    }
}

void TVOZAOJoinInMemory::GrowProbeRows() {
    const size_t width = FHeldProbeColumns.size();
    FHeldProbeRoom *= 2;
    TVOZWorkBuffer bytes(std::max<size_t>(FHeldProbeRoom * FHeldProbeRowSize, 1));
    bytes.MakePresent(FHeldProbeRows * FHeldProbeRowSize);
    std::memcpy(bytes.Data(), FHeldProbeRowBytes.Data(), FHeldProbeRows * FHeldProbeRowSize);
    FHeldProbeRowBytes = std::move(bytes);
    FHeldProbePresent = FHeldProbeRowBytes.Present();
    if (!FHeldProbeNulls.empty()) FHeldProbeNulls.resize(FHeldProbeRoom * width);
}

void TVOZAOJoinInMemory::MakeProbeRowsPresent(size_t Rows) {
    FHeldProbeRowBytes.MakePresent(Rows * FHeldProbeRowSize);
    FHeldProbePresent = FHeldProbeRowBytes.Present();
}

void TVOZAOJoinInMemory::StartProbeNulls() {
    assert(FHeldProbeNulls.empty());
    FHeldProbeNulls.assign(FHeldProbeRoom * FHeldProbeColumns.size(), 0);
}

inline void TVOZAOJoinInMemory::StoreProbeRow(TVOZAO& Probe) {
    assert(FHeldProbeFixed == (FHeldRecord != nullptr));
    if (!FHeldProbeFixed) {
        StoreHeldValues(Probe, FHeldProbeLinks, FHeldProbeValues, FHeldProbeBytes);
        return;
    }
    const size_t width = FHeldProbeColumns.size();
    if (FHeldProbeRows == FHeldProbeRoom) [[unlikely]]
        GrowProbeRows();
    assert(FHeldProbeNulls.empty() || FHeldProbeNulls.size() == FHeldProbeRoom * width);
    const size_t row = FHeldProbeRows++;
    if (FHeldProbeRows * FHeldProbeRowSize > FHeldProbePresent) [[unlikely]]
        MakeProbeRowsPresent(FHeldProbeRows);
    uint8_t* bytes = FHeldProbeRowBytes.Data() + row * FHeldProbeRowSize;
    // In locals: the bytes written may be any memory to the compiler.
    const uint8_t* const record = FHeldRecord;
    const THeldColumn* const columns = FHeldProbeColumns.data();
    const int32_t* const places = FHeldProbePlaces.data();
    for (size_t j = 0; j < width; ++j) {
        const THeldColumn& c = columns[j];
        if (NullIn(record, c.FieldNo)) [[unlikely]] {
            if (FHeldProbeNulls.empty()) StartProbeNulls();
            FHeldProbeNulls[row * width + j] = 1;
        }
        TVOZJoinPairRecords::CopyColumn(bytes + places[j], record + c.Offset, c.Size);
    }
}

void TVOZAOJoinInMemory::PlaceHeldBytes(std::vector<TVOZHeldValue>& Values, const std::vector<uint8_t>& Bytes) {
    // The first byte gives a value of no bytes an address: at none it
    // would read as NULL.
    const uint8_t* at = Bytes.data() + 1;
    for (TVOZHeldValue& value : Values) {
        value.Data = at;
        at += value.Size;
    }
    assert(at == Bytes.data() + Bytes.size());
}

// The group of each probe row held, in the order of the scan: two bytes a
// row where the groups' numbers fit in them (a join's few thousand groups
// at most, mostly), else four; in room made for the rows expected (large
// room on large pages), doubled where more come.
class TVOZAOJoinInMemory::TProbeGroups {
public:
    explicit TProbeGroups(size_t GroupCount) : FNarrow(GroupCount <= size_t{UINT16_MAX} + 1) {}
    void Reserve(size_t Rows) {
        if (Rows > FRoom) Regrow(Rows);
    }
    void Add(uint32_t Group) {
        if (FSize == FRoom) [[unlikely]]
            Regrow(std::max<size_t>(2 * FRoom, 1024));
        if ((FSize + 1) * Width() > FPresent) [[unlikely]]
            MakePresent();
        if (FNarrow)
            reinterpret_cast<uint16_t*>(FGroups.Data())[FSize++] = static_cast<uint16_t>(Group);
        else
            reinterpret_cast<uint32_t*>(FGroups.Data())[FSize++] = Group;
    }
    size_t Size() const { return FSize; }
    // Visit called with the groups, a span of either width.
    template <class TVisit>
    void Visit(const TVisit& Visit) const {
        if (FNarrow)
            Visit(std::span<const uint16_t>(reinterpret_cast<const uint16_t*>(FGroups.Data()), FSize));
        else
            Visit(std::span<const uint32_t>(reinterpret_cast<const uint32_t*>(FGroups.Data()), FSize));
    }

private:
    size_t Width() const { return FNarrow ? sizeof(uint16_t) : sizeof(uint32_t); }
    [[gnu::noinline]] void Regrow(size_t Rows) {
        TVOZWorkBuffer groups(Rows * Width());
        groups.MakePresent(FSize * Width());
        if (FSize > 0) std::memcpy(groups.Data(), FGroups.Data(), FSize * Width());
        FGroups = std::move(groups);
        FRoom = Rows;
        FPresent = FGroups.Present();
    }
    // The groups' room present a step past the next one's place.
    [[gnu::noinline]] void MakePresent() {
        FGroups.MakePresent((FSize + 1) * Width());
        FPresent = FGroups.Present();
    }

    bool FNarrow;
    size_t FSize = 0;
    size_t FRoom = 0;
    // Bytes of FGroups present (TVOZWorkBuffer::MakePresent).
    size_t FPresent = 0;
    TVOZWorkBuffer FGroups;
};

void TVOZAOJoinInMemory::OrderHeldProbeRows(const TProbeGroups& Groups) {
    const size_t rows = Groups.Size();
    const size_t width = FHeldProbeLinks.size();
    FHeldProbeStarts.assign(HeldGroupCount() + 1, 0);
    Groups.Visit([&](const auto& groups) {
        assert(groups.size() == rows);
        for (const auto group : groups) ++FHeldProbeStarts[size_t{group} + 1];
        for (size_t g = 1; g < FHeldProbeStarts.size(); ++g) FHeldProbeStarts[g] += FHeldProbeStarts[g - 1];
        // Each row moved to its place, the rows of a group in the scan's
        // order: read one after another, written each where it belongs
        // (no write waits for another), into room of their size. An order
        // to read them through would be as large as they are, and the
        // pairs then read them one after another.
        const auto scatter = [&](const auto& Move) {
            std::vector<size_t> next(FHeldProbeStarts.begin(), FHeldProbeStarts.end() - 1);
            for (size_t row = 0; row < rows; ++row) Move(row, next[groups[row]]++);
        };
        if (!FHeldProbeFixed) {
            assert(FHeldProbeValues.size() == rows * width);
            std::vector<TVOZHeldValue> values(rows * width);
            scatter([&](size_t From, size_t To) {
                std::copy_n(FHeldProbeValues.begin() + static_cast<ptrdiff_t>(From * width), width,
                            values.begin() + static_cast<ptrdiff_t>(To * width));
            });
            FHeldProbeValues = std::move(values);
            return;
        }
        assert(FHeldProbeRows == rows);
        if (!FHeldProbeNulls.empty()) {
            std::vector<uint8_t> nulls(rows * width);
            scatter([&](size_t From, size_t To) {
                std::memcpy(nulls.data() + To * width, FHeldProbeNulls.data() + From * width, width);
            });
            FHeldProbeNulls = std::move(nulls);
        }
        const size_t size = FHeldProbeRowSize;
        // Written all over at once: present as a whole, in one call.
        TVOZWorkBuffer placed(std::max<size_t>(rows * size, 1));
        placed.MakePresent(rows * size);
        const uint8_t* const from = FHeldProbeRowBytes.Data();
        uint8_t* const to = placed.Data();
        // The common widths (a whole number) copied without a call.
        if (size == 4)
            scatter([&](size_t From, size_t To) { std::memcpy(to + To * 4, from + From * 4, 4); });
        else if (size == 8)
            scatter([&](size_t From, size_t To) { std::memcpy(to + To * 8, from + From * 8, 8); });
        else
            scatter([&](size_t From, size_t To) { std::memcpy(to + To * size, from + From * size, size); });
        FHeldProbeRowBytes = std::move(placed);
        FHeldProbePresent = FHeldProbeRowBytes.Present();
        FHeldProbeRoom = rows;
    });
}

// The groups of equal keys by their keys, numbered in the order the
// driving input gives them (its keys ascending). One key: straight from a
// table of the keys' span where the keys lie close together (a key column
// of a table numbered 1, 2, 3, ...), else by a hash of the key; more keys:
// by a hash of their bytes.
class TVOZAOJoinInMemory::TKeyGroups {
public:
    explicit TKeyGroups(bool OneKey) : FOneKey(OneKey) {}

    // The next group's keys, greater than the last group's.
    void Add(const std::vector<int64_t>& Key, uint32_t Group) {
        if (FOneKey) {
            assert(Group == FNumbers.size() && (FNumbers.empty() || Key[0] > FNumbers.back()));
            FNumbers.push_back(Key[0]);
        } else {
            FByKey.emplace(KeyBytes(Key), Group);
        }
    }

    // Once every group is added: builds the look-up of one key.
    void Index() {
        if (!FOneKey || FNumbers.empty()) return;
        FLowest = FNumbers.front();
        const uint64_t span = static_cast<uint64_t>(FNumbers.back()) - static_cast<uint64_t>(FLowest);
        if (span < 4 * uint64_t{FNumbers.size()} + 64) {
            FAtNumber.assign(static_cast<size_t>(span) + 1, kNoGroup);
            for (size_t g = 0; g < FNumbers.size(); ++g)
                FAtNumber[static_cast<size_t>(static_cast<uint64_t>(FNumbers[g]) - static_cast<uint64_t>(FLowest))] =
                    static_cast<uint32_t>(g);
        } else {
            FByNumber.Reserve(FNumbers.size());
            for (size_t g = 0; g < FNumbers.size(); ++g) FByNumber[FNumbers[g]] = static_cast<uint32_t>(g);
        }
    }

    // The group of Key, or kNoGroup.
    uint32_t Find(const std::vector<int64_t>& Key) const {
        if (!FOneKey) {
            const auto it = FByKey.find(KeyBytes(Key));
            return it == FByKey.end() ? kNoGroup : it->second;
        }
        if (!FAtNumber.empty()) {
            const uint64_t at = static_cast<uint64_t>(Key[0]) - static_cast<uint64_t>(FLowest);
            return at < FAtNumber.size() ? FAtNumber[static_cast<size_t>(at)] : kNoGroup;
        }
        return FByNumber.Find(Key[0]);
    }

private:
    bool FOneKey;
    // One key: the groups' keys, ascending.
    std::vector<int64_t> FNumbers;
    std::vector<uint32_t> FAtNumber;
    int64_t FLowest = 0;
    TVOZNumberMap<uint32_t> FByNumber{kNoGroup};
    std::unordered_map<std::string, uint32_t> FByKey;
};

void TVOZAOJoinInMemory::ChooseHeldLinks() {
    for (int32_t i = 0; i < FJoin.FieldCount(); ++i) {
        if (!HoldsLink(i)) continue;
        const TVOZFieldLink& link = FJoin.FieldLink(i);
        if (link.AO == FJoin.FLeftAO.get()) FHeldDrivingLinks.push_back({i, link.FieldNo});
        if (link.AO == FJoin.FRightAO.get()) FHeldProbeLinks.push_back({i, link.FieldNo});
    }
}

bool TVOZAOJoinInMemory::HoldDrivingRows(TKeyGroups& Groups, THeldCount& Held) {
    TVOZAO& driving = *FJoin.FLeftAO;
    const int64_t perDriving = std::max<int64_t>(1, static_cast<int64_t>(FHeldDrivingLinks.size()));
    if (driving.GetRecordCount() > Held.Limit / perDriving) return false;
    std::vector<int64_t> previous;
    uint32_t rows = 0;
    bool complete = true;
    VisitHeldInput(driving, true, FHeldDrivingLinks, [&](const TVOZPageItemID&) {
        const THeldKeyRead read = ReadHeldKey(driving, true);
        if (read == hkrNull) return true;
        // Keys out of order: the merge would pair otherwise.
        if (read == hkrOtherKind || (!FHeldDrivingStarts.empty() && FHeldKey < previous)) {
            complete = false;
            return false;
        }
        if (FHeldDrivingStarts.empty() || FHeldKey != previous) {
            Groups.Add(FHeldKey, static_cast<uint32_t>(FHeldDrivingStarts.size()));
            FHeldDrivingStarts.push_back(rows);
            previous = FHeldKey;
        }
        Held.Values += perDriving;
        if (Held.Values > Held.Limit) {
            complete = false;
            return false;
        }
        ++rows;
        StoreHeldValues(driving, FHeldDrivingLinks, FHeldDrivingValues, FHeldDrivingBytes);
        return true;
    });
    if (!complete) return false;
    // The last group's end.
    if (!FHeldDrivingStarts.empty()) FHeldDrivingStarts.push_back(rows);
    PlaceHeldBytes(FHeldDrivingValues, FHeldDrivingBytes);
    return true;
}

bool TVOZAOJoinInMemory::HoldProbeRows(const TKeyGroups& Groups, THeldCount& Held) {
    TVOZAO& probe = *FJoin.FRightAO;
    const int64_t perProbe = std::max<int64_t>(1, static_cast<int64_t>(FHeldProbeLinks.size()));
    // Read in its table's order, not its index's.
    TVOZTable& table = *probe.ResultDataset();
    const std::string index = table.IndexName();
    // Room for every probe row (up to the limit): a vector grown row by
    // row copies itself over and over.
    const auto expected = static_cast<size_t>(std::max<int64_t>(
        0, std::min<int64_t>(probe.GetRecordCount(), (Held.Limit - Held.Values) / perProbe + 1)));
    TProbeGroups groups(HeldGroupCount());
    groups.Reserve(expected);
    // A group's rows are shown by record id, the order in which the stores
    // scan their records: the rows held are checked to come in it, and
    // kept in the scan's order. A scan that gave them otherwise would have
    // to be sorted by ids kept for every row; the merge answers then.
    TVOZPageItemID last{};
    bool complete = true;
    if (!index.empty()) table.SetIndexName("");
    try {
        VisitHeldInput(probe, false, FHeldProbeLinks, [&](const TVOZPageItemID& RecordID) {
            const THeldKeyRead read = ReadHeldKey(probe, false);
            if (read == hkrOtherKind) {
                complete = false;
                return false;
            }
            if (read == hkrNull) return true;
            const uint32_t group = Groups.Find(FHeldKey);
            if (group == kNoGroup) return true;
            Held.Values += perProbe;
            if (Held.Values > Held.Limit || (groups.Size() > 0 && RecordID < last)) {
                complete = false;
                return false;
            }
            last = RecordID;
            groups.Add(group);
            if (groups.Size() == 1) StartProbeRows(expected);
            StoreProbeRow(probe);
            return true;
        });
    } catch (...) {
        if (!index.empty()) table.SetIndexName(index);
        throw;
    }
    if (!index.empty()) table.SetIndexName(index);
    if (!complete) return false;
    // The values' bytes placed before they move: each value takes its
    // bytes' address along.
    if (FHeldProbeFixed) {
        assert(FHeldProbeRows == groups.Size());
        FHeldProbeShown.assign(FHeldProbeColumns.size(), TVOZHeldValue{});
    } else
        PlaceHeldBytes(FHeldProbeValues, FHeldProbeBytes);
    OrderHeldProbeRows(groups);
    return true;
}

bool TVOZAOJoinInMemory::HoldInMemory() {
    ChooseHeldLinks();
    // Both inputs have a key per key pair.
    FHeldKey.assign(static_cast<size_t>(FJoin.FFields1.ItemCount), 0);
    FHeldDrivingBytes.assign(1, 0);
    FHeldProbeBytes.assign(1, 0);
    THeldCount held{TVOZAOJoin::HeldValuesLimit(), 0};
    TKeyGroups groups(FJoin.FFields1.ItemCount == 1);
    if (!HoldDrivingRows(groups, held)) return false;
    FHeldProbeStarts.assign(HeldGroupCount() + 1, 0);
    if (HeldGroupCount() == 0) return true;
    groups.Index();
    return HoldProbeRows(groups, held);
}

int64_t TVOZAOJoin::RunsInMemory() { return gRunsInMemory.load(std::memory_order_relaxed); }

int64_t TVOZAOJoin::InputsReadFromRecords() { return gInputsReadFromRecords.load(std::memory_order_relaxed); }

bool TVOZAOJoinInMemory::StartHeldPairs() {
    if (!HoldInMemory()) {
        DropHeldRows();
        return false;
    }
    gRunsInMemory.fetch_add(1, std::memory_order_relaxed);
    FJoin.FHeldValues.assign(static_cast<size_t>(FJoin.FieldCount()), nullptr);
    // The probe's values read from records are shown through the same
    // values at every pair, their bytes pointed at the pair's row.
    if (FHeldProbeFixed)
        for (size_t j = 0; j < FHeldProbeLinks.size(); ++j)
            FJoin.FHeldValues[static_cast<size_t>(FHeldProbeLinks[j].LinkNo)] = &FHeldProbeShown[j];
    FHeldDrivingShown = nullptr;
    SeekHeldGroup(0);
    ShowHeldPair();
    return true;
}

void TVOZAOJoinInMemory::SeekHeldGroup(size_t From) {
    FHeldGroup = From;
    while (FHeldGroup < HeldGroupCount() && FHeldProbeStarts[FHeldGroup] == FHeldProbeStarts[FHeldGroup + 1])
        ++FHeldGroup;
    FHeldDrivingAt = FHeldGroup < HeldGroupCount() ? FHeldDrivingStarts[FHeldGroup] : 0;
    FHeldProbeAt = FHeldGroup < HeldGroupCount() ? FHeldProbeStarts[FHeldGroup] : 0;
}

void TVOZAOJoinInMemory::CountPairsLeft(uint64_t& DrivingRows, uint64_t& Pairs) const {
    DrivingRows = Pairs = 0;
    if (FJoin.FEof) return;
    for (size_t g = FHeldGroup; g < HeldGroupCount(); ++g) {
        const uint64_t driving = FHeldDrivingStarts[g + 1] - FHeldDrivingStarts[g];
        const uint64_t probe = FHeldProbeStarts[g + 1] - FHeldProbeStarts[g];
        if (probe == 0) continue;
        DrivingRows += driving;
        Pairs += driving * probe;
    }
    // The group shown is partly written: its driving rows before the one
    // shown, and that one's probe rows before the one shown.
    const uint64_t probe = FHeldProbeStarts[FHeldGroup + 1] - FHeldProbeStarts[FHeldGroup];
    const uint64_t drivingDone = FHeldDrivingAt - FHeldDrivingStarts[FHeldGroup];
    DrivingRows -= drivingDone;
    Pairs -= drivingDone * probe + (FHeldProbeAt - FHeldProbeStarts[FHeldGroup]);
}

void TVOZAOJoinInMemory::StepHeld() {
    if (FJoin.FEof) return;
    if (++FHeldProbeAt == FHeldProbeStarts[FHeldGroup + 1]) {
        // The group's next driving row meets the group's probe rows again.
        FHeldProbeAt = FHeldProbeStarts[FHeldGroup];
        if (++FHeldDrivingAt == FHeldDrivingStarts[FHeldGroup + 1]) SeekHeldGroup(FHeldGroup + 1);
    }
    ShowHeldPair();
}

bool TVOZAOJoinInMemory::WritePairs(TVOZResultRowWriter& Writer, TVOZResultRecordSink& Sink) {
    std::vector<bool> driving(static_cast<size_t>(FJoin.FieldCount()), false);
    for (const THeldLink& link : FHeldDrivingLinks) driving[static_cast<size_t>(link.LinkNo)] = true;
    if (!Writer.Split(driving)) return false;
    const size_t size = Sink.RecordSize();
    // The sink's record is blank before the first row is written.
    const uint8_t* at = Sink.Record();
    const std::vector<uint8_t> blank(at, at + size);
    // The record every pair of the driving row shown starts from: blank
    // but for the driving row's columns.
    std::vector<uint8_t> start(size);
    const auto startDrivingRow = [&] {
        uint8_t* record = Sink.Record();
        std::memcpy(record, blank.data(), size);
        Writer.WritePart(record, 0);
        std::memcpy(start.data(), record, size);
    };
    // The probe's columns as their bytes straight from the probe rows held
    // where each is of its field's type (no text) and fits it, as the
    // writer would write them; else every pair is shown and written.
    std::vector<TVOZJoinPairRecords::TColumn> asBytes;
    bool plain = FHeldProbeFixed;
    for (const TVOZResultRowWriter::TColumn& column : Writer.Part(1)) {
        if (!plain) break;
        const auto held = std::find_if(FHeldProbeLinks.begin(), FHeldProbeLinks.end(),
                                       [&](const THeldLink& L) { return L.LinkNo == column.LinkNo; });
        if (held == FHeldProbeLinks.end()) return false;
        const auto j = static_cast<size_t>(held - FHeldProbeLinks.begin());
        const THeldColumn& c = FHeldProbeColumns[j];
        plain = column.Direct && !column.Text && c.Type == column.Type && c.Size <= column.Size;
        asBytes.push_back({j, FHeldProbePlaces[j], c.Size, column.Offset, column.FieldNo});
    }
    if (!plain) {
        const TVOZHeldValue* started = nullptr;
        while (!FJoin.FEof) {
            if (FHeldDrivingShown != started) {
                startDrivingRow();
                started = FHeldDrivingShown;
            }
            uint8_t* record = Sink.Record();
            std::memcpy(record, start.data(), size);
            Writer.WritePart(record, 1);
            Sink.Post(false);
            StepHeld();
        }
    } else {
        // The pairs are made from each driving row's start and the probe
        // rows held. The result table serves them so, made when read, where
        // they hold less memory than the pairs written out and the table
        // can take them; else they are written into it as they come, a
        // driving row's at a time, as many as it has room for.
        const auto writeOut = [&](const TVOZComputedRecords& Pairs) {
            const int64_t count = Pairs.Count();
            for (int64_t pair = 0; pair < count;) {
                size_t room = static_cast<size_t>(count - pair);
                uint8_t* record = Sink.Room(room);
                Pairs.Compose(pair, static_cast<int64_t>(room), record, Sink.RecordStride(), size);
                Sink.PostRoom(room);
                pair += static_cast<int64_t>(room);
            }
        };
        uint64_t drivingRows = 0;
        uint64_t pairCount = 0;
        CountPairsLeft(drivingRows, pairCount);
        const uint64_t probeBytes = FHeldProbeRowBytes.Bytes() + FHeldProbeNulls.size();
        const bool made = TVOZJoinPairRecords::HeldBytesFor(size, drivingRows, probeBytes) < pairCount * size;
        auto pairs = std::make_unique<TVOZJoinPairRecords>(size);
        pairs->UseProbeRows(std::move(asBytes), FHeldProbeRowBytes.Data(), FHeldProbeRowSize,
                            FHeldProbeNulls.empty() ? nullptr : FHeldProbeNulls.data(), FHeldProbeLinks.size());
        uint64_t written = 0;
        while (!FJoin.FEof) {
            startDrivingRow();
            const size_t end = FHeldProbeStarts[FHeldGroup + 1];
            pairs->AddDrivingRow(start.data(), FHeldProbeAt, end);
            if (!made) {
                writeOut(*pairs);
                written += static_cast<uint64_t>(pairs->Count());
                pairs->ClearDrivingRows();
            }
            // From the driving row's last pair to the next driving row's first.
            FHeldProbeAt = end - 1;
            StepHeld();
        }
        if (made) {
            written = static_cast<uint64_t>(pairs->Count());
            // The probe rows go over to the pairs made from them (nothing
            // here reads them after the last pair).
            pairs->KeepProbeRows(std::move(FHeldProbeRowBytes), std::move(FHeldProbeNulls));
            assert(pairs->HeldBytes() == TVOZJoinPairRecords::HeldBytesFor(size, drivingRows, probeBytes) &&
                   "pairs held otherwise than counted");
            FHeldProbeRows = FHeldProbeRoom = FHeldProbePresent = 0;
            FHeldProbeNulls.clear();
            std::unique_ptr<TVOZComputedRecords> records = std::move(pairs);
            if (!Sink.TakeComputed(records)) writeOut(*records);
        }
        assert(written == pairCount && "pairs counted otherwise than made");
        (void)written;
    }
    std::memcpy(Sink.Record(), blank.data(), size);
    return true;
}

void TVOZAOJoinInMemory::ShowHeldPair() {
    FJoin.FLeftAONull = false;
    FJoin.FRightAONull = false;
    FJoin.FEof = FHeldGroup >= HeldGroupCount();
    if (FJoin.FEof) return;
    const size_t drivingWidth = FHeldDrivingLinks.size();
    const TVOZHeldValue* driving = FHeldDrivingValues.data() + FHeldDrivingAt * drivingWidth;
    // A driving row is shown with each probe row of its group in turn.
    if (driving != FHeldDrivingShown) {
        FHeldDrivingShown = driving;
        for (size_t j = 0; j < drivingWidth; ++j)
            FJoin.FHeldValues[static_cast<size_t>(FHeldDrivingLinks[j].LinkNo)] = driving + j;
    }
    const size_t probeWidth = FHeldProbeLinks.size();
    if (probeWidth == 0) return;
    // The probe rows lie in the order they are shown.
    const size_t row = FHeldProbeAt;
    if (FHeldProbeFixed) {
        assert(FHeldProbeShown.size() == probeWidth && FHeldProbeColumns.size() == probeWidth);
        assert(row < FHeldProbeRows);
        const uint8_t* bytes = FHeldProbeRowBytes.Data() + row * FHeldProbeRowSize;
        const uint8_t* nulls = ProbeNulls(row);
        for (size_t j = 0; j < probeWidth; ++j) {
            TVOZHeldValue& value = FHeldProbeShown[j];
            // A NULL reads as a NULL of no type, as the cursor gives it
            // (the shown values start as such NULLs).
            if (const bool null = nulls[j] != 0; null != value.Null) {
                value.Null = null;
                value.Type = null ? bftUnknown : FHeldProbeColumns[j].Type;
                value.Size = null ? 0 : FHeldProbeColumns[j].Size;
            }
            value.Data = bytes + FHeldProbePlaces[j];
            assert(FJoin.FHeldValues[static_cast<size_t>(FHeldProbeLinks[j].LinkNo)] == &value);
        }
        return;
    }
    const TVOZHeldValue* probe = FHeldProbeValues.data() + row * probeWidth;
    for (size_t j = 0; j < probeWidth; ++j) FJoin.FHeldValues[static_cast<size_t>(FHeldProbeLinks[j].LinkNo)] = probe + j;
}

void TVOZAOJoinInMemory::DropHeldRows() {
    FJoin.FHeldValues.clear();
    FHeldDrivingLinks.clear();
    FHeldProbeLinks.clear();
    FHeldDrivingValues.clear();
    FHeldProbeValues.clear();
    FHeldDrivingBytes.clear();
    FHeldProbeBytes.clear();
    FHeldDrivingStarts.clear();
    FHeldProbeStarts.clear();
    FHeldProbeFixed = false;
    FHeldProbeColumns.clear();
    FHeldProbePlaces.clear();
    FHeldProbeRowSize = 0;
    FHeldProbeRowBytes = TVOZWorkBuffer();
    FHeldProbeNulls.clear();
    FHeldProbeNoNulls.clear();
    FHeldProbeRows = 0;
    FHeldProbeRoom = 0;
    FHeldProbePresent = 0;
    FHeldProbeShown.clear();
    FHeldDrivingShown = nullptr;
    FHeldGroup = FHeldDrivingAt = FHeldProbeAt = 0;
    FHeldRead.Clear(bftUnknown);
}

void TVOZAOJoin::BeforeChildrenFreed() { FHeld.DropHeldRows(); }

}  // namespace voz
