// Whether an index of a leaf's table fits an ordering as it is (read
// forwards), the question a leaf asks before it hands an ORDER BY up to
// the operator above it or orders its own rows.
//
// The answer goes by the table's definitions, the session (whose temporary
// indexes count) and the ordering alone, so it is noted with the table's
// definitions stamp (TVOZCursor::TableDefinitionsStamp: drawn anew at every
// change of the table's columns, indexes or constraints, and shared by no
// two tables), the session and the three lists, and given again while all
// of them are the same; anything else asks the table. A kept plan's leaf
// asks the same question at every run. A debug build asks the table at
// every take and asserts that the noted answer agrees. Used by one leaf, on
// the query's thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace voz {

class TVOZTable;

class TVOZIndexFit {
public:
    using TList = std::vector<std::string>;

    // Whether Table (open) has an index that gives its rows in the order
    // the lists ask, read forwards.
    bool Fits(TVOZTable& Table, const TList& Fields, const TList& AscDesc, const TList& CaseIns);
    // How many answers were given again since the last one asked of a
    // table, for a look.
    int32_t Takes() const { return FTakes; }

private:
    bool Noted(uint64_t Stamp, int32_t SessionID, const TList& Fields, const TList& AscDesc,
               const TList& CaseIns) const;

    uint64_t FStamp = 0;  // 0: nothing noted
    int32_t FSessionID = -1;
    TList FFields, FAscDesc, FCaseIns;
    bool FFits = false;
    int32_t FTakes = 0;
};

}  // namespace voz
