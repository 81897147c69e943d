// Rows of a small result ordered or made distinct in memory by the key
// their table's index would have.
#include "engine/sql/plan/VOZResultRowSorter.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <numeric>

#include "engine/foundation/VOZExcept.h"
#include "engine/sql/plan/VOZResultKeyOrder.h"
#include "engine/storage/VOZBTree.h"
#include "engine/storage/core/VOZIndexManager.h"
#include "engine/storage/core/VOZTableData.h"
#include "engine/storage/cursor/VOZCursor.h"
#include "engine/storage/cursor/VOZLocalCursor.h"

namespace voz {

namespace {

// The key source the table's indexes read their keys' fields from.
TVOZKeyRecordSource& KeySourceOf(TVOZCursor& Cursor) {
    auto* local = dynamic_cast<TVOZLocalCursor*>(&Cursor);
    TVOZTableData* data = local ? local->TableData() : nullptr;
    TVOZBaseIndexManager* indexes = data ? data->IndexManager() : nullptr;
    TVOZKeyRecordSource* source = indexes ? indexes->GetKeyRecordSource() : nullptr;
    if (!source) throw EVOZException(err::E20044);
    return *source;
}

bool SameParts(const TVOZKeyPart& A, const TVOZKeyPart& B) {
    return A.OffsetInFullKeyBuffer == B.OffsetInFullKeyBuffer && A.OffsetInRecordBuffer == B.OffsetInRecordBuffer &&
           A.FieldNo == B.FieldNo && A.FullSize == B.FullSize && A.DataType == B.DataType &&
           A.Descending == B.Descending && A.CaseInsensitive == B.CaseInsensitive;
}

}  // namespace

// The table's fields as its key source gives them, while the key is made;
// the key compares whole values in memory and never reads a record, so
// nothing of the table is held after.
class TVOZResultRowSorter::TFieldsSource final : public TVOZKeyRecordSource {
public:
    explicit TFieldsSource(TVOZKeyRecordSource& Table)
        : FFields(Table.GetFieldDefs()), FRecordSize(Table.GetMemoryRecordBufferSize()) {}
    void Forget() { FFields = nullptr; }
    bool HasFieldManager() const override { return FFields != nullptr; }
    const TVOZFieldDefs* GetFieldDefs() const override { return FFields; }
    int32_t GetMemoryRecordBufferSize() const override { return FRecordSize; }
    void GetRecordBuffer(int32_t, TVOZNavigationInfo&) override { throw EVOZException(err::E20170); }

private:
    const TVOZFieldDefs* FFields;
    int32_t FRecordSize;
};

TVOZResultRowSorter::TVOZResultRowSorter(TVOZCursor& Cursor, const TVOZIndexDef& Key)
    : FSource(std::make_unique<TFieldsSource>(KeySourceOf(Cursor))),
      FKeyRef(std::make_unique<TVOZRecordKeyRef>()),
      FRecordSize(static_cast<size_t>(Cursor.RecordBufferSize())) {
    FKeyRef->Assign(Key, FSource.get());
    FSource->Forget();
    FKeySize = static_cast<size_t>(FKeyRef->FullKeySize());
    if (TVOZResultKeyOrder::Fits(*FKeyRef)) FKeyOrder = std::make_unique<TVOZResultKeyOrder>(*FKeyRef);
}

TVOZResultRowSorter::~TVOZResultRowSorter() = default;

void TVOZResultRowSorter::Clear() {
    FCount = 0;
    // The memory of a few rows stays for the next fill; more goes.
    constexpr size_t kKeptBytes = size_t{64} << 10;
    if (FRecords.capacity() + FKeys.capacity() + FGathered.capacity() > kKeptBytes) {
        std::vector<uint8_t>().swap(FRecords);
        std::vector<uint8_t>().swap(FKeys);
        std::vector<uint8_t>().swap(FGathered);
        std::vector<uint32_t>().swap(FOrder);
        std::vector<uint8_t>().swap(FFirst);
    }
    FRecords.clear();
    FKeys.clear();
    FGathered.clear();
    FOrder.clear();
}

bool TVOZResultRowSorter::SameKeyAs(const TVOZResultRowSorter& Other) const {
    if (FRecordSize != Other.FRecordSize || FKeySize != Other.FKeySize ||
        FKeyRef->GetPartCount() != Other.FKeyRef->GetPartCount())
        return false;
    for (size_t i = 0; i < FKeyRef->Parts.size(); ++i)
        if (!SameParts(FKeyRef->Parts[i], Other.FKeyRef->Parts[i])) return false;
    return true;
}

bool TVOZResultRowSorter::Add(const uint8_t* Record) {
    if (FCount >= MaxRows || (FCount + 1) * (FRecordSize + FKeySize) > MaxBytes) return false;
    FRecords.insert(FRecords.end(), Record, Record + FRecordSize);
    // A key order compares the records themselves (VOZResultKeyOrder.h).
    if (!FKeyOrder) {
        FKeys.resize(FKeys.size() + FKeySize);
        FKeyRef->MakeFullKeyFromRecordBuffer(Record, FKeys.data() + FCount * FKeySize);
    }
    ++FCount;
    return true;
}

bool TVOZResultRowSorter::Order(std::vector<uint8_t>* First) {
    FOrder.resize(FCount);
    std::iota(FOrder.begin(), FOrder.end(), 0u);
    // A few rows by insertion, which moves a row only past greater ones
    // (stable, and no buffer); more by a stable merge.
    constexpr size_t kInsertionRows = 16;
    if (FCount > kInsertionRows) {
        std::stable_sort(FOrder.begin(), FOrder.end(), [this](uint32_t a, uint32_t b) { return Compare(a, b) < 0; });
        return false;
    }
    // A row stops by the greatest row before it not above it: equal to
    // that one, it is not the first of its key. Its neighbour there stays
    // (a row put in between would be no less than the one and less than
    // the other), so the comparison that places a row also marks it.
    if (First) First->assign(FCount, 1);
    // Rows often come in the very opposite of the order asked (a range
    // read forwards, ordered descending): insertion would compare each with
    // every row before it. A first run of rows each below the one before
    // is put in order by turning it round instead, one comparison a row;
    // keys each below the other hold no two equal, so none is marked. The
    // comparison that ends the run is the insertion's first for its row
    // (the second row), or one more (a later row).
    const size_t placed = FCount < 2 ? FCount : PlaceOpeningRun(First);
    for (size_t i = placed; i < FOrder.size(); ++i) {
        const uint32_t row = FOrder[i];
        size_t j = i;
        int32_t order = 1;
        for (; j > 0; --j) {
            order = Compare(row, FOrder[j - 1]);
            if (order >= 0) break;
            FOrder[j] = FOrder[j - 1];
        }
        FOrder[j] = row;
        if (First && j > 0 && order == 0) (*First)[row] = 0;
    }
    return First != nullptr;
}

size_t TVOZResultRowSorter::PlaceOpeningRun(std::vector<uint8_t>* First) {
    assert(FCount >= 2 && FOrder.size() == FCount);
    const int32_t second = Compare(1, 0);
    if (second >= 0) {
        // The second row stays after the first, as insertion leaves it.
        if (First && second == 0) (*First)[1] = 0;
        return 2;
    }
    size_t run = 2;
    while (run < FCount && Compare(run, run - 1) < 0) ++run;
    std::reverse(FOrder.begin(), FOrder.begin() + static_cast<std::ptrdiff_t>(run));
    return run;
}

int32_t TVOZResultRowSorter::Compare(size_t A, size_t B) const {
    if (!FKeyOrder) return FKeyRef->CompareFullKeys(KeyAt(A), KeyAt(B));
    const int32_t result = FKeyOrder->CompareRecords(RecordAt(A), RecordAt(B));
#ifndef NDEBUG
    {
        std::vector<uint8_t> a(FKeySize), b(FKeySize);
        FKeyRef->MakeFullKeyFromRecordBuffer(RecordAt(A), a.data());
        FKeyRef->MakeFullKeyFromRecordBuffer(RecordAt(B), b.data());
        assert(result == FKeyOrder->Compare(a.data(), b.data()) && "records compare otherwise than their keys");
        assert(result == FKeyRef->CompareFullKeys(a.data(), b.data()) && "the key order differs from its key reference's");
    }
#endif
    return result;
}

TVOZResultRowSorter::TRows TVOZResultRowSorter::Gathered(size_t Count) {
    assert(Count <= FOrder.size());
    // Rows already where they go need no copy.
    size_t same = 0;
    while (same < Count && FOrder[same] == same) ++same;
    if (same == Count) return {FRecords.data(), Count};
    FGathered.resize(Count * FRecordSize);
    for (size_t k = 0; k < Count; ++k)
        std::memcpy(FGathered.data() + k * FRecordSize, RecordAt(FOrder[k]), FRecordSize);
    return {FGathered.data(), Count};
}

TVOZResultRowSorter::TRows TVOZResultRowSorter::InOrder() {
    Order(nullptr);
    return Gathered(FCount);
}

TVOZResultRowSorter::TRows TVOZResultRowSorter::Distinct() {
    // In key order each run of equal keys starts with its first row; those
    // rows go out in the order they came: their places, marked in key
    // order (by the sort itself where it can), are then taken in place
    // order into FOrder's front.
    std::vector<uint8_t>& first = FFirst;
    const bool marked = Order(&first);
#ifndef NDEBUG
    std::vector<uint8_t> marks(FCount, 0);
    for (size_t k = 0; k < FOrder.size(); ++k)
        if (k == 0 || Compare(FOrder[k - 1], FOrder[k]) != 0) marks[FOrder[k]] = 1;
    assert((!marked || marks == first) && "the sort marked another first row of a key");
#endif
    if (!marked) {
        first.assign(FCount, 0);
        for (size_t k = 0; k < FOrder.size(); ++k)
            if (k == 0 || Compare(FOrder[k - 1], FOrder[k]) != 0) first[FOrder[k]] = 1;
    }
    size_t count = 0;
    for (size_t i = 0; i < FCount; ++i)
        if (first[i]) FOrder[count++] = static_cast<uint32_t>(i);
    return Gathered(count);
}

}  // namespace voz
