// The rows of a small result gathered in memory while an operator
// materialises, and handed to its result table in the order an index of
// that table would read them in (ORDER BY), or with the repeated ones left
// out (DISTINCT).
//
// A result of a few rows written into a table with an order index pays for
// the index at every row it posts and at every row the client reads
// through it; a DISTINCT result pays for a search of its unique index
// before every row and an insert into it. Gathered here instead, the rows
// go into a table without that index: in the key's order, so that the
// table's own order (the order rows were added in) is the result's order,
// or each the first of its key only.
//
// The key is the index's own: an index definition made as the result
// table's index would be made, read by the same key reference the index
// compares with (collation, case rule, NULLs first, DESC), from the same
// table's fields (compared straight from their bytes where every part of
// the key allows, VOZResultKeyOrder.h: then from the records themselves,
// no key being made). Rows of equal keys keep the order
// they came in, as the index keeps them (equal keys follow their records'
// places, which grow with every row added).
//
// Past a bound (rows or bytes) Add refuses the row: the caller then writes
// the rows gathered as they came and goes on as it does without this
// (the table then gets the index). A sorter serves one fill at a time,
// of records of the layout it was made for (asserted in debug builds
// against the record size); Clear readies it for the next fill. It holds
// nothing of the table beyond the key's parts (offsets, types, rules), so
// an operator may keep it for the next run of its statement when that run
// makes the same key (TVOZAO keeps it with the result table's shape it was
// made for, and takes it only for that shape again).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace voz {

class TVOZCursor;
class TVOZIndexDef;
class TVOZRecordKeyRef;
class TVOZResultKeyOrder;

class TVOZResultRowSorter {
public:
    // At most this many rows, and this many bytes of records and keys.
    static constexpr size_t MaxRows = 4096;
    static constexpr size_t MaxBytes = size_t{1} << 20;

    // The key of Key (an index definition over the fields of Cursor's
    // table, read as its indexes read them) for records of Cursor's
    // table. Throws
    // where the index could not be made on the table (a BLOB column, a
    // column it does not have).
    TVOZResultRowSorter(TVOZCursor& Cursor, const TVOZIndexDef& Key);
    ~TVOZResultRowSorter();
    TVOZResultRowSorter(const TVOZResultRowSorter&) = delete;
    TVOZResultRowSorter& operator=(const TVOZResultRowSorter&) = delete;

    // Takes a copy of Record, a record of RecordSize bytes; false, nothing
    // taken, when it would pass the bound.
    bool Add(const uint8_t* Record);
    size_t Count() const { return FCount; }
    size_t RecordSize() const { return FRecordSize; }
    // No rows: ready for the next fill (the memory stays).
    void Clear();
    // Whether Other reads the same key from records of the same layout.
    bool SameKeyAs(const TVOZResultRowSorter& Other) const;

    // Rows one after another, RecordSize() bytes apart, which go into the
    // result table in one call: valid until the next Add or Clear.
    struct TRows {
        const uint8_t* Data = nullptr;
        size_t Count = 0;
    };
    // Every row taken, in the order they came.
    TRows AsTaken() const { return {FRecords.data(), FCount}; }
    // Every row taken, in the key's order, equal keys in the order they
    // came.
    TRows InOrder();
    // The first row of each key, in the order they came.
    TRows Distinct();

private:
    const uint8_t* RecordAt(size_t i) const { return FRecords.data() + i * FRecordSize; }
    const uint8_t* KeyAt(size_t i) const { return FKeys.data() + i * FKeySize; }
    // Fills FOrder with the rows' places, stably ordered by their keys.
    // Where it can, it also marks in First (one mark a row) the first row
    // of each key, and says so.
    bool Order(std::vector<uint8_t>* First);
    // The rows at the start (two or more) that need no insertion: the
    // first two when the second is not below the first (marked in First
    // when equal), or the longest run each below the one before, turned
    // round in FOrder. Answers how many are placed.
    size_t PlaceOpeningRun(std::vector<uint8_t>* First);
    // -1, 0 or 1: rows A and B by their keys.
    int32_t Compare(size_t A, size_t B) const;
    // The rows at FOrder's first Count places, copied one after another.
    TRows Gathered(size_t Count);

    class TFieldsSource;
    std::unique_ptr<TFieldsSource> FSource;
    std::unique_ptr<TVOZRecordKeyRef> FKeyRef;
    // The key reference's order of the keys, compared straight from their
    // bytes where every part allows (VOZResultKeyOrder.h).
    std::unique_ptr<TVOZResultKeyOrder> FKeyOrder;
    size_t FRecordSize = 0;
    size_t FKeySize = 0;
    size_t FCount = 0;
    std::vector<uint8_t> FRecords;
    // The rows' full keys, made only where no key order compares the
    // records themselves.
    std::vector<uint8_t> FKeys;
    // Order's answer, and the rows Gathered copies, kept for the next fill.
    std::vector<uint32_t> FOrder;
    std::vector<uint8_t> FGathered;
    // Distinct's marks of each key's first row, kept likewise.
    std::vector<uint8_t> FFirst;
};

}  // namespace voz
