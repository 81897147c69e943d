// The index manager's record work: the table's records as its indexes read
// them, fetches in index order, record changes carried into every index,
// and the rebuild of temporary indexes the records have outrun.
#include <cassert>
#include <vector>

#include "engine/foundation/VOZConst.h"
#include "engine/storage/VOZBase.h"
#include "engine/storage/core/VOZFieldManager.h"
#include "engine/storage/core/VOZIndexManager.h"
#include "engine/storage/core/VOZIndexManagerImpl.h"
#include "engine/storage/core/VOZRecordManager.h"
#include "engine/storage/core/VOZTableData.h"
#include "engine/storage/cursor/VOZCursor.h"
#include "engine/storage/session/VOZBaseSession.h"

namespace voz {

int32_t indexmanager::SessionIDOf(const TVOZCursor* Cursor) {
    return Cursor && Cursor->Session() ? Cursor->Session()->SessionID() : SYSTEM_SESSION_ID;
}

// ---------------------------------------------------------------------------
// The table's records

bool TVOZBaseIndexManager::TTableRecordSource::HasFieldManager() const {
    return LTableData && LTableData->FieldManager();
}

const TVOZFieldDefs* TVOZBaseIndexManager::TTableRecordSource::GetFieldDefs() const {
    return HasFieldManager() ? &LTableData->FieldManager()->FieldDefs() : nullptr;
}

int32_t TVOZBaseIndexManager::TTableRecordSource::GetMemoryRecordBufferSize() const {
    const TVOZFieldDefs* defs = GetFieldDefs();
    return defs ? defs->GetMemoryRecordBufferSize() : 0;
}

void TVOZBaseIndexManager::TTableRecordSource::GetRecordBuffer(int32_t SessionID,
                                                               TVOZNavigationInfo& NavigationInfo) {
    TVOZBaseRecordManager* records = LTableData ? LTableData->RecordManager() : nullptr;
    if (!records) {
        NavigationInfo.GetRecordResult = grrError;
        return;
    }
    records->GetRecordBuffer(SessionID, NavigationInfo);
}

TVOZRecordEnumerator TVOZBaseIndexManager::RecordsOf(int32_t SessionID) {
    return [this, SessionID](const TVOZRecordVisitor& Visitor) {
        TVOZBaseRecordManager* records = LTableData ? LTableData->RecordManager() : nullptr;
        if (!records) return;
        std::vector<uint8_t> buffer(static_cast<size_t>(FKeyRecordSource->GetMemoryRecordBufferSize()));
        TVOZNavigationInfo info;
        info.GetRecordMode = grmNext;
        info.FirstPosition = true;
        info.RecordBuffer = buffer.data();
        for (;;) {
            info.GetRecordResult = grrOK;
            records->GetRecordBuffer(SessionID, info);
            if (info.GetRecordResult != grrOK) return;
            info.FirstPosition = false;
            info.LastPosition = false;
            Visitor(buffer.data(), info.RecordID);
        }
    };
}

// ---------------------------------------------------------------------------
// Fetches in index order

void TVOZBaseIndexManager::GetRecordBuffer(int32_t SessionID, TVOZNavigationInfo& NavigationInfo,
                                           TVOZIndexPositionCache* IndexPositionCache, int32_t TableState) {
    TVOZIndex* index = OpenIndex(NavigationInfo.IndexID);
    if (!NavigationInfo.FirstPosition && !NavigationInfo.LastPosition) {
        TVOZNavigationInfo current = NavigationInfo;
        current.GetRecordMode = grmCurrent;
        current.FirstPosition = false;
        current.LastPosition = false;
        current.GetRecordResult = grrOK;
        FKeyRecordSource->GetRecordBuffer(SessionID, current);
        // Gone: another cursor deleted it (an emptied table answers grrEOF
        // to every request). The index answers from where it would be.
        if (current.GetRecordResult != grrOK) {
            index->GetClosestRecordBuffer(SessionID, NavigationInfo, IndexPositionCache, TableState);
            return;
        }
    }
    index->GetRecordBuffer(SessionID, NavigationInfo, IndexPositionCache, TableState);
}

// ---------------------------------------------------------------------------
// Record changes

namespace {

// A definition follows the root page its index object moved to.
void TakeRootPage(TVOZIndexDef& Def, const TVOZIndex& Index) {
    if (Index.IndexDef()->RootPageNo() != Def.RootPageNo()) Def.SetRootPageNo(Index.IndexDef()->RootPageNo());
}

void CountChange(TVOZIndexDef& Def) {
    Def.SetTableState(static_cast<int32_t>(static_cast<uint32_t>(Def.TableState()) + 1u));
}

}  // namespace

void TVOZBaseIndexManager::InsertRecord(TVOZCursor* Cursor) {
    assert(Cursor && Cursor->CurrentRecordBuffer());
    const int32_t sessionID = indexmanager::SessionIDOf(Cursor);
    for (int32_t i = 0; i < FIndexDefs->GetCount(); ++i) {
        TVOZIndexDef& def = *FIndexDefs->GetIndexDef(i);
        TVOZIndex* index = OpenIndex(def.ObjectID());
        index->InsertRecord(sessionID, Cursor->CurrentRecordBuffer(), Cursor->CurrentRecordID);
        CountChange(def);
        TakeRootPage(def, *index);
    }
}

void TVOZBaseIndexManager::UpdateRecord(TVOZCursor* Cursor, bool BeforeNewRecordIsStored) {
    assert(Cursor && Cursor->CurrentRecordBuffer() && Cursor->EditRecordBuffer());
    const int32_t sessionID = indexmanager::SessionIDOf(Cursor);
    for (int32_t i = 0; i < FIndexDefs->GetCount(); ++i) {
        TVOZIndexDef& def = *FIndexDefs->GetIndexDef(i);
        TVOZIndex* index = OpenIndex(def.ObjectID());
        index->UpdateRecord(sessionID, Cursor->EditRecordBuffer(), Cursor->CurrentRecordBuffer(),
                            Cursor->CurrentRecordID, BeforeNewRecordIsStored);
        if (!BeforeNewRecordIsStored) CountChange(def);
        TakeRootPage(def, *index);
    }
}

void TVOZBaseIndexManager::DeleteRecord(TVOZCursor* Cursor) {
    assert(Cursor && Cursor->CurrentRecordBuffer());
    const int32_t sessionID = indexmanager::SessionIDOf(Cursor);
    TVOZNavigationInfo current;
    current.GetRecordMode = grmCurrent;
    current.RecordID = Cursor->CurrentRecordID;
    current.RecordBuffer = Cursor->CurrentRecordBuffer();
    FKeyRecordSource->GetRecordBuffer(sessionID, current);
    // Deleted by another cursor first: its entries went with it. An
    // emptied table answers grrEOF rather than grrError.
    if (current.GetRecordResult != grrOK) return;
    for (int32_t i = 0; i < FIndexDefs->GetCount(); ++i) {
        TVOZIndexDef& def = *FIndexDefs->GetIndexDef(i);
        TVOZIndex* index = OpenIndex(def.ObjectID());
        index->DeleteRecord(sessionID, Cursor->CurrentRecordBuffer(), Cursor->CurrentRecordID);
        CountChange(def);
        TakeRootPage(def, *index);
    }
}

// ---------------------------------------------------------------------------
// Temporary indexes

namespace {

// Sets a flag for one scope and clears it on every way out.
class TFlagScope {
public:
    explicit TFlagScope(bool& Flag) : FFlag(Flag) { FFlag = true; }
    ~TFlagScope() { FFlag = false; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& FFlag;
};

}  // namespace

void TVOZBaseIndexManager::SynchronizeTemporaryIndexes(TVOZCursor* Cursor, bool& IsChanged) {
    IsChanged = false;
    // A rebuild reads records; what it reads must not start another.
    if (FSynchronizingTemporaryIndexes) return;
    const int32_t sessionID = indexmanager::SessionIDOf(Cursor);
    for (int32_t i = 0; i < FIndexDefs->GetCount(); ++i) {
        TVOZIndexDef& def = *FIndexDefs->GetIndexDef(i);
        const int32_t tableState = RecordManagerTableState();
        if (!def.Temporary() || def.TableState() == tableState) continue;
        TFlagScope synchronizing(FSynchronizingTemporaryIndexes);
        TVOZIndex* index = OpenIndex(def.ObjectID());
        // The rebuilt tree has a new root: a definition still naming the
        // freed one would reopen it after the index is closed. A rebuild
        // that fails midway leaves its new tree, which the next one drops.
        try {
            index->RebuildTemporaryIndex(sessionID, RecordsOf(sessionID));
        } catch (...) {
            TakeRootPage(def, *index);
            throw;
        }
        TakeRootPage(def, *index);
        def.SetTableState(tableState);
        IsChanged = true;
    }
}

}  // namespace voz
