// A leaf's noted answer to whether an index fits an ordering.
#include "engine/sql/plan/VOZIndexFit.h"

#include <cassert>

#include "engine/components/table/VOZTable.h"
#include "engine/storage/cursor/VOZCursor.h"
#include "engine/storage/session/VOZBaseSession.h"

namespace voz {

bool TVOZIndexFit::Noted(uint64_t Stamp, int32_t SessionID, const TList& Fields, const TList& AscDesc,
                         const TList& CaseIns) const {
    return FStamp != 0 && Stamp == FStamp && SessionID == FSessionID && Fields == FFields && AscDesc == FAscDesc &&
           CaseIns == FCaseIns;
}

bool TVOZIndexFit::Fits(TVOZTable& Table, const TList& Fields, const TList& AscDesc, const TList& CaseIns) {
    // A table without a definitions stamp is asked every time.
    const TVOZCursor* cursor = Table.Handle();
    const uint64_t stamp = cursor ? cursor->TableDefinitionsStamp() : 0;
    // The session whose temporary indexes count (-1 for a cursor without
    // one).
    const int32_t session = cursor && cursor->Session() ? cursor->Session()->SessionID() : -1;
    if (stamp != 0 && Noted(stamp, session, Fields, AscDesc, CaseIns)) {
        assert(FFits == Table.IndexExists(Fields, AscDesc, CaseIns) && "a noted index fit the table now answers otherwise");
        ++FTakes;
        return FFits;
    }
    const bool fits = Table.IndexExists(Fields, AscDesc, CaseIns);
    FStamp = 0;
    FTakes = 0;
    if (stamp == 0) return fits;
    FFields = Fields;
    FAscDesc = AscDesc;
    FCaseIns = CaseIns;
    FSessionID = session;
    FFits = fits;
    FStamp = stamp;
    return fits;
}

}  // namespace voz
