#pragma once

#include <cstdint>

namespace voz {

// What a record copy could not carry over whole, record by record, each
// also written to its log: a repair's caller learns from these what the
// repaired database lacks, not only that something went wrong.
struct TVOZCopyCounts {
    int64_t RowsKeptInPart = 0;      // stored with one or more values NULL
    int64_t ValuesStoredAsNull = 0;  // values that could not be read
    int64_t RowsNotCopied = 0;       // records skipped or refused whole
    TVOZCopyCounts& operator+=(const TVOZCopyCounts& Other) {
        RowsKeptInPart += Other.RowsKeptInPart;
        ValuesStoredAsNull += Other.ValuesStoredAsNull;
        RowsNotCopied += Other.RowsNotCopied;
        return *this;
    }
    bool operator==(const TVOZCopyCounts&) const = default;
};

}  // namespace voz
