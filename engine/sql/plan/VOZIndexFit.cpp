// A leaf's noted answers to whether an index fits an ordering.
#include "engine/sql/plan/VOZIndexFit.h"

#include <cassert>

#include "engine/components/table/VOZTable.h"
#include "engine/storage/cursor/VOZCursor.h"
#include "engine/storage/session/VOZBaseSession.h"

namespace voz {

namespace {

// A table without a definitions stamp (0) is asked every time.
uint64_t StampOf(const TVOZTable& Table) { return Table.Handle() ? Table.Handle()->TableDefinitionsStamp() : 0; }

// The session whose temporary indexes count (-1 for a cursor without one).
int32_t SessionOf(const TVOZTable& Table) {
    // A handle without a session gives -1, so it matches only notes made for another handle that
    // also has no session.
    const TVOZCursor* cursor = Table.Handle();
    return cursor && cursor->Session() ? cursor->Session()->SessionID() : -1;
}

}  // namespace

// A note whose Stamp is 0 never holds, so a table without a handle (StampOf gives 0) is asked
// every time.
bool TVOZIndexFit::TNote::Holds(uint64_t AStamp, int32_t ASessionID, const TList& AFields, const TList& AAscDesc,
                                const TList& ACaseIns) const {
    return Stamp != 0 && AStamp == Stamp && ASessionID == SessionID && AFields == Fields && AAscDesc == AscDesc &&
           ACaseIns == CaseIns;
}

void TVOZIndexFit::TNote::Note(uint64_t AStamp, int32_t ASessionID, const TList& AFields, const TList& AAscDesc,
                               const TList& ACaseIns) {
    // Stamp is cleared first and set last, so a list copy that throws leaves nothing noted rather
    // than a note whose lists are mixed with older ones.
    Stamp = 0;
    if (AStamp == 0) return;
    Fields = AFields;
    AscDesc = AAscDesc;
    CaseIns = ACaseIns;
    SessionID = ASessionID;
    Stamp = AStamp;
}

bool TVOZIndexFit::Fits(TVOZTable& Table, const TList& Fields, const TList& AscDesc, const TList& CaseIns) {
    const uint64_t stamp = StampOf(Table);
    const int32_t session = SessionOf(Table);
    if (FFit.Holds(stamp, session, Fields, AscDesc, CaseIns)) {
        // A debug build asks the table on every take as well, so a stamp that failed to change
        // shows up here.
        assert(FFits == Table.IndexExists(Fields, AscDesc, CaseIns) && "a noted index fit the table now answers otherwise");
        ++FTakes;
        return FFits;
    }
    const bool fits = Table.IndexExists(Fields, AscDesc, CaseIns);
    // A fresh answer replaces FFit, so any earlier pairing of FFit with FNoReverse no longer
    // holds.
    FTakes = 0;
    FNeitherAlike = false;
    FFit.Note(stamp, session, Fields, AscDesc, CaseIns);
    FFits = fits;
    return fits;
}

std::string TVOZIndexFit::InReverse(TVOZTable& Table, const TList& Fields, const TList& AscDesc,
                                    const TList& CaseIns) {
    const uint64_t stamp = StampOf(Table);
    const int32_t session = SessionOf(Table);
    if (FNoReverse.Holds(stamp, session, Fields, AscDesc, CaseIns)) {
#ifndef NDEBUG
        bool candidate = true;
        assert(Table.UniqueIndexInReverse(Fields, AscDesc, CaseIns, candidate).empty() && !candidate &&
               "a table noted without an index to read backwards now has one");
#endif
        ++FReverseTakes;
        return {};
    }
    bool candidate = true;
    std::string name = Table.UniqueIndexInReverse(Fields, AscDesc, CaseIns, candidate);
    FReverseTakes = 0;
    FNeitherAlike = false;
    // When candidate comes back true, the definitions hold a unique index the other way round, and
    // the answer then depends on the row keys. Nothing is noted, and any older note is dropped, so
    // the next call asks the table again.
    if (candidate) {
        FNoReverse.Stamp = 0;
    } else {
        assert(name.empty());
        FNoReverse.Note(stamp, session, Fields, AscDesc, CaseIns);
    }
    return name;
}

bool TVOZIndexFit::NoneFits(TVOZTable& Table, const TList& Fields, const TList& AscDesc, const TList& CaseIns) {
    const uint64_t stamp = StampOf(Table);
    const int32_t session = SessionOf(Table);
    // The short path needs both the pairing flag and a forward note for this same look. It then
    // counts a take for each question it skips.
    if (FNeitherAlike && FFit.Holds(stamp, session, Fields, AscDesc, CaseIns)) {
        assert(!FFits && FNoReverse.Holds(stamp, session, Fields, AscDesc, CaseIns));
#ifndef NDEBUG
        bool candidate = true;
        assert(!Table.IndexExists(Fields, AscDesc, CaseIns) &&
               Table.UniqueIndexInReverse(Fields, AscDesc, CaseIns, candidate).empty() && !candidate &&
               "a table noted without an index of an ordering now has one");
#endif
        ++FTakes;
        ++FReverseTakes;
        return true;
    }
    // When Fits answers yes, InReverse is never asked and FNoReverse keeps whatever it held. Both
    // calls clear FNeitherAlike, so it is set here only after both have run. For example, a table
    // with a reverse unique index never gets FNoReverse noted, so every NoneFits on it takes this
    // slow path.
    const bool none = !Fits(Table, Fields, AscDesc, CaseIns) && InReverse(Table, Fields, AscDesc, CaseIns).empty();
    // Both answers stand for the same look only when both were noted for it.
    FNeitherAlike = none && FFit.Holds(stamp, session, Fields, AscDesc, CaseIns) &&
                    FNoReverse.Holds(stamp, session, Fields, AscDesc, CaseIns);
    return none;
}

}  // namespace voz
