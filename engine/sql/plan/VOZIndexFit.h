// Whether an index of a leaf's table fits an ordering as it is (read
// forwards), or read backwards, the questions a leaf asks before it hands
// an ORDER BY up to the operator above it or orders its own rows.
//
// Whether one fits forwards goes by the table's definitions, the session
// (whose temporary indexes count) and the ordering alone, so the answer is
// noted with the table's definitions stamp (TVOZCursor::TableDefinitionsStamp:
// drawn anew at every change of the table's columns, indexes or
// constraints, and shared by no two tables), the session and the three
// lists, and given again while all of them are the same; anything else
// asks the table. Whether one fits backwards also goes by the keys the
// index holds (no two equal), which the table tells anew at every change
// of its rows; so only the answer of its definitions is noted, where they
// hold no unique index of the ordering's columns the other way round: the
// answer is then "none" while the same stamp, session and lists hold, and
// is asked of the table whenever they hold one. A kept plan's leaf asks the
// same questions at every run. A debug build asks the table at every take
// and asserts that the noted answer agrees. Used by one leaf, on the
// query's thread.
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
    // Table's UniqueIndexInReverse for the lists: the index that, read
    // backwards, gives its rows in that order, or "".
    std::string InReverse(TVOZTable& Table, const TList& Fields, const TList& AscDesc, const TList& CaseIns);
    // Whether neither answers: no index fits forwards and none backwards
    // (the question a leaf asks before it hands its ordering up). Where
    // both answers it joins were noted for the same stamp, session and
    // lists (no index the other way round), one look at the forward
    // answer's note gives it.
    bool NoneFits(TVOZTable& Table, const TList& Fields, const TList& AscDesc, const TList& CaseIns);
    // How many answers were given again since the last one asked of a
    // table, for a look: of Fits, of InReverse.
    int32_t Takes() const { return FTakes; }
    int32_t ReverseTakes() const { return FReverseTakes; }

private:
    // What an answer was noted for.
    struct TNote {
        uint64_t Stamp = 0;  // 0: nothing noted
        int32_t SessionID = -1;
        TList Fields, AscDesc, CaseIns;
        bool Holds(uint64_t AStamp, int32_t ASessionID, const TList& AFields, const TList& AAscDesc,
                   const TList& ACaseIns) const;
        void Note(uint64_t AStamp, int32_t ASessionID, const TList& AFields, const TList& AAscDesc,
                  const TList& ACaseIns);
    };

    TNote FFit;
    bool FFits = false;
    // Noted only where the definitions hold no index to read backwards.
    TNote FNoReverse;
    // FFit and FNoReverse were noted for one and the same look, and no
    // index fits forwards: FFit's note stands for both. Unset whenever
    // either is noted again.
    bool FNeitherAlike = false;
    int32_t FTakes = 0;
    int32_t FReverseTakes = 0;
};

}  // namespace voz
