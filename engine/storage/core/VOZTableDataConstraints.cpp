// The uniqueness test of the table data that the constraint check asks.
#include "engine/storage/core/VOZIndexManager.h"
#include "engine/storage/core/VOZRecordManager.h"
#include "engine/storage/core/VOZTableData.h"

namespace voz {

bool TVOZTableData::IsUniqueConstraintFailed(int32_t SessionID, int32_t IndexID, const uint8_t* NewRecordBuffer,
                                             const uint8_t* OldRecordBuffer, bool ToInsert,
                                             const TVOZPageItemID&) {
    if (!FRecordManager || FRecordManager->RecordCount() == 0) return false;
    TVOZIndex* index = FIndexManager->OpenIndex(IndexID);
    return ToInsert ? !index->CanInsertRecord(SessionID, NewRecordBuffer)
                    : !index->CanUpdateRecord(SessionID, OldRecordBuffer, NewRecordBuffer);
}

}  // namespace voz
