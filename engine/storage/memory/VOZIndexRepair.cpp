/*
 * Brings each index of a manager back to holding exactly Keep's entry for one record and not
 * Drop's. It looks each entry up, then deletes or inserts only where needed. Each index runs in
 * its own try block, so a failure on one is swallowed and the loop goes on.
 */
#include "engine/storage/memory/VOZIndexRepair.h"

#include "engine/storage/VOZBTreePage.h"
#include "engine/storage/VOZBase.h"
#include "engine/storage/core/VOZIndexManager.h"

namespace voz {

void RepairRecordIndexEntries(TVOZBaseIndexManager* IndexManager, int32_t SessionID, const TVOZPageItemID& RecordID,
                              const uint8_t* Keep, const uint8_t* Drop) {
    if (!IndexManager) return;
    TVOZIndexDefs& defs = IndexManager->IndexDefs();
    for (int32_t i = 0; i < defs.GetCount(); ++i) {
        try {
            TVOZIndexDef& def = *defs.GetIndexDef(i);
            TVOZIndex* index = IndexManager->OpenIndex(def.ObjectID());
            TVOZKeyPath path;
            // When both buffers have equal keys over the index's columns, Drop's entry is Keep's,
            // so it must not be deleted.
            const bool sameKey =
                Keep && Drop && index->CompareRecordBuffersByIndex(Keep, Drop, def.ColumnCount()) == 0;
            // The entry is deleted only if it is found, so a second repair changes nothing.
            if (Drop && !sameKey && index->GetIndexPosition(SessionID, RecordID, Drop, path))
                index->DeleteRecord(SessionID, Drop, RecordID);
            if (Keep && !index->GetIndexPosition(SessionID, RecordID, Keep, path))
                index->InsertRecord(SessionID, Keep, RecordID);
            // The definition follows the root its index moved to.
            if (index->IndexDef()->RootPageNo() != def.RootPageNo()) def.SetRootPageNo(index->IndexDef()->RootPageNo());
        } catch (...) {
        }
    }
}

}  // namespace voz
