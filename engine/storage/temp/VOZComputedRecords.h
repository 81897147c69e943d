// Records a temporary table serves without holding them: each is made from
// what its maker keeps (a join's rows in memory) whenever it is read.
//
// A large result whose records repeat what a few kept values already say
// (every pair of a join copies its driving row's columns) would cost a
// table of its whole size, written once and read once. Given to an empty
// table (TVOZTemporaryRecordManager::TakeComputed), the maker's values
// become the records: numbered 0 to Count() - 1, each made on demand, by
// number, in any order, any number of times, always the same bytes. The
// table owns them from then on and never changes them: a record added
// after them turns them into stored records first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace voz {

class TVOZComputedRecords {
public:
    virtual ~TVOZComputedRecords() = default;

    // How many records there are.
    virtual int64_t Count() const = 0;
    // The fewest bytes a record may be cut to: every value its maker
    // writes, and its null flag, lies within them. A table stores the
    // first bytes of the records a cursor builds (its record size), which
    // hold every column's.
    virtual size_t LeastBytes() const = 0;
    // Writes the first Bytes bytes (at least LeastBytes()) of records First
    // to First + Count - 1 (all within Count()) into To, Stride bytes
    // apart. Called under the table's lock; makes no change of its own.
    virtual void Compose(int64_t First, int64_t Count, uint8_t* To, size_t Stride, size_t Bytes) const = 0;
};

}  // namespace voz
