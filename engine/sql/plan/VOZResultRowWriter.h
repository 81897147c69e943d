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
//
// An operator that writes its rows on its own (TVOZAO::WriteRemainingRows)
// may split the columns into two parts and write each part on its own: a
// join writes its driving row's columns once per driving row and its probe
// row's columns once per pair. Each column writes only its own bytes and
// null flag, so the parts written one after the other make the record the
// whole row would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/sql/plan/VOZAO.h"

namespace voz {

class TVOZComputedRecords;
class TVOZCursor;

// Where an operator that writes its own rows puts them: the result record
// being built (the result cursor's current record), and its append.
class TVOZResultRecordSink {
public:
    virtual ~TVOZResultRecordSink() = default;
    // The record being built: blank after Post(true) and at first.
    virtual uint8_t* Record() = 0;
    // Bytes of a record.
    virtual size_t RecordSize() const = 0;
    // Appends the record and starts the next, blank where Blank is true,
    // else as it comes (its builder then writes every byte of it).
    virtual void Post(bool Blank) = 0;
    // Room for the record being built and up to Count - 1 more after it,
    // RecordStride() bytes apart: Count becomes the records there is room
    // for (at least 1, at most as asked). Only the first is the cursor's
    // record: the builder writes each whole, as its bytes, and appends the
    // first Taken with PostRoom (the next record then as it comes).
    virtual uint8_t* Room(size_t& Count) = 0;
    virtual size_t RecordStride() const = 0;
    virtual void PostRoom(size_t Taken) = 0;
    // Hands the table the rest of its records as records made when read
    // (VOZComputedRecords.h), where none was appended yet and the table
    // takes them so; else false, Records left to the caller to write.
    virtual bool TakeComputed(std::unique_ptr<TVOZComputedRecords>& Records) = 0;
};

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
    // Splits the columns into part 0, those whose links are flagged in
    // First (indexed by link number), and part 1, the rest; false where a
    // column's link is not held or has no place in the table (its general
    // copy then needs the whole row).
    bool Split(const std::vector<bool>& First);
    // Writes the columns of part Part (0 or 1) of the last Split, as Write
    // writes them.
    void WritePart(uint8_t* Record, int Part);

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
    // The columns of part Part of the last Split: a builder may write a
    // held value of the column's type, no text and no larger than the
    // field, of a Direct column as its bytes and null flag itself.
    const std::vector<TColumn>& Part(int Part) const { return FParts[Part]; }

private:
    // The bytes of Held into Column's place; false where the general copy
    // must write it.
    static bool WriteHeld(const TVOZHeldValue& Held, const TColumn& Column, uint8_t* Record);
    void WriteColumn(const TColumn& Column, uint8_t* Record);
    // The columns' places, from the result table's fields.
    void LayOut();

    TVOZAO& FAO;
    TVOZCursor& FDest;
    std::vector<TColumn> FColumns;
    // The columns of each part of the last Split.
    std::vector<TColumn> FParts[2];
    bool FLaidOut = false;
    int32_t FDestFieldCount = 0;
};

}  // namespace voz
