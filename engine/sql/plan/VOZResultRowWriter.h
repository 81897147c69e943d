// Writes an operator's current row into a record of its result table while
// it materialises. Where the operator holds its row's values in memory (a
// join's rows), each column's place in the record (its field number,
// offset, size and type) is looked up once per fill, at the first such row,
// rather than per row, so that a held value goes into the record as its
// bytes with a few comparisons. A value held in another type, and every
// value not held, takes the operator's general copy, which converts it as
// the value box does.
//
// It serves one fill: the result table's columns do not change while the
// rows go in (asserted in debug builds against the count it was laid out
// with).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/sql/plan/VOZAO.h"

namespace voz {

class TVOZCursor;

class TVOZResultRowWriter {
public:
    // The columns are AO's links that are not hidden, in order, written to
    // Dest's fields 0, 1, ...
    TVOZResultRowWriter(TVOZAO& AO, TVOZCursor& Dest);
    TVOZResultRowWriter(const TVOZResultRowWriter&) = delete;
    TVOZResultRowWriter& operator=(const TVOZResultRowWriter&) = delete;

    // Writes the current row's values into Record, a record of Dest's
    // layout made current for Dest, where the operator holds values of its
    // current row (its fill takes the operator's copy of each column
    // otherwise).
    void Write(uint8_t* Record);

private:
    struct TColumn {
        int32_t LinkNo;
        int32_t FieldNo;
        int32_t Offset;
        int32_t Size;
        TVOZBaseFieldType Type;
        // Whether a held value may be written as its bytes: the field is
        // no BLOB and the link reads no data set of its own.
        bool Direct;
        bool Text;
        bool Wide;
    };
    // The bytes of Held into Column's place; false where the general copy
    // must write it.
    static bool WriteHeld(const TVOZHeldValue& Held, const TColumn& Column, uint8_t* Record);
    // The columns' places, from the result table's fields.
    void LayOut();

    TVOZAO& FAO;
    TVOZCursor& FDest;
    std::vector<TColumn> FColumns;
    bool FLaidOut = false;
    int32_t FDestFieldCount = 0;
};

}  // namespace voz
