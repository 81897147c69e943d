// The order of two full keys of an index key reference, compared by parts
// of a few kinds only, each straight from its bytes: the result row sorter
// orders and tells apart the few rows of a small result by it.
//
// The key reference compares any part through a general value comparison
// (for a text: its length found by a search for its end in both keys, and
// each character weighed through the collation's tables): some hundreds of
// instructions a pair, where a few rows of a prepared query cost a few
// thousand in all. Here a part is one of
//   - a whole number of 4 or 8 bytes (integer, date, time, large
//     integer), compared as the number it is;
//   - an 8-bit text (and bytes, which the index compares as texts),
//     compared character by character up to the first that differs, each
//     by its place in the collation's order of the 255 non-zero characters
//     (the case-folded places in a case-insensitive part); the zero that
//     ends a text is lower than every character, so that a text comes
//     before every longer one it starts;
// each NULL first, turned round in a descending part. That is the key
// reference's own order (asserted against it in debug builds by the
// sorter): the same sign for every pair of keys, equal exactly when it
// finds them equal.
//
// Keys of other parts (wide texts, floating numbers, the rest), or a key
// reference set to compare fewer parts or leading characters only, are
// not served: Fits says so, and the sorter asks the key reference.
//
// A full key is made from a record by copying each part's value bytes
// from the record after a byte that says whether its field is NULL
// (TVOZRecordKeyRef::MakeFullKeyFromRecordBuffer). So two records compare
// as the keys made from them would, straight from the records
// (CompareRecords): the sorter then makes no key at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace voz {

class TVOZRecordKeyRef;

class TVOZResultKeyOrder {
public:
    // Whether every part of Key is of a kind served, each compared whole.
    static bool Fits(const TVOZRecordKeyRef& Key);
    // The order of Key's full keys; Key must fit.
    explicit TVOZResultKeyOrder(const TVOZRecordKeyRef& Key);

    // -1, 0 or 1, as Key's CompareFullKeys answers.
    int32_t Compare(const uint8_t* Key1, const uint8_t* Key2) const;
    // The same for the full keys Key would make from two records.
    int32_t CompareRecords(const uint8_t* Record1, const uint8_t* Record2) const;

private:
    enum class TKind : uint8_t { Int32, Int64, Text8 };
    struct TPart {
        TKind Kind = TKind::Int32;
        bool Descending = false;
        // The places of the characters, as the part's case rule has them.
        const uint8_t* Places = nullptr;
        // Where the part starts in a full key (its null byte), and the
        // bytes of its value after that.
        size_t Offset = 0;
        size_t ValueSize = 0;
        // Where its value starts in a record, and its field's NULL flag.
        size_t RecordOffset = 0;
        int32_t FieldNo = 0;
    };
    // -1, 0 or 1: two values of Part, each NULL or its bytes.
    static int32_t ComparePart(const TPart& Part, bool Null1, const uint8_t* Value1, bool Null2,
                               const uint8_t* Value2);
    std::vector<TPart> FParts;
};

}  // namespace voz
