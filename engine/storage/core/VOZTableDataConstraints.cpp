// The uniqueness test of the table data that the constraint check asks,
// and the greatest keys that spare it the search of an index.
#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/storage/VOZBase.h"
#include "engine/storage/core/VOZDatabaseData.h"
#include "engine/storage/core/VOZFieldManager.h"
#include "engine/storage/core/VOZIndexManager.h"
#include "engine/storage/core/VOZRecordManager.h"
#include "engine/storage/core/VOZTableData.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Endian.h"

namespace voz {

namespace {

// The kinds of value an index keeps whole and orders as plain numbers.
bool IsWholeNumberKey(TVOZBaseFieldType Type) {
    return Type == bftSignedInt32 || Type == bftDate || Type == bftTime || Type == bftSignedInt64;
}

}  // namespace

bool TVOZTableData::SessionOwnsRecords(int32_t SessionID) const {
    return FDatabaseData && !FDatabaseData->MultiUser() && !FDatabaseData->ReadOnly() &&
           FDatabaseData->SessionCount() == 1 && SessionID != SYSTEM_SESSION_ID;
}

TVOZTableData::TVOZGreatestKey* TVOZTableData::GreatestKeyOf(int32_t IndexID) {
    for (TVOZGreatestKey& key : FGreatestKeys)
        if (key.IndexID == IndexID) return &key;
    TVOZGreatestKey key;
    key.IndexID = IndexID;
    FGreatestKeys.push_back(std::move(key));
    return &FGreatestKeys.back();
}

void TVOZTableData::FindGreatestKeyParts(TVOZGreatestKey& Key) {
    Key.Parts.clear();
    const auto* def = static_cast<const TVOZIndexDef*>(FIndexManager->IndexDefs().GetDefByObjectId(Key.IndexID));
    if (!def || (!def->Unique() && !def->Primary())) return;
    const TVOZFieldDefs& fields = FFieldManager->FieldDefs();
    for (int32_t i = 0; i < def->ColumnCount(); ++i) {
        const TVOZIndexColumn& column = *def->GetIndexColumn(i);
        const int32_t fieldNo = fields.GetDefNumberByName(rtl::WideToCp1256(column.FieldName()));
        const TVOZFieldDef* field = fieldNo < 0 ? nullptr : fields.GetDef(fieldNo);
        if (!field || !IsWholeNumberKey(field->BaseFieldType())) {
            Key.Parts.clear();
            return;
        }
        Key.Parts.push_back(
            {fieldNo, field->MemoryOffset(), field->BaseFieldType() == bftSignedInt64, column.Descending()});
    }
}

namespace {

// The key of a record, part by part; false when a part is NULL.
template <class Parts>
bool KeyOfRecord(const Parts& KeyParts, const uint8_t* RecordBuffer, int64_t* Key) {
    for (size_t i = 0; i < KeyParts.size(); ++i) {
        const auto& part = KeyParts[i];
        if (CheckNullFlag(part.FieldNo, RecordBuffer)) return false;
        Key[i] = part.Wide ? rtl::LoadI64(RecordBuffer + part.Offset) : rtl::LoadI32(RecordBuffer + part.Offset);
    }
    return true;
}

// The order of two keys as the index orders them: part by part, a
// descending part the other way round.
template <class Parts>
int32_t CompareKeys(const Parts& KeyParts, const int64_t* Key1, const int64_t* Key2) {
    for (size_t i = 0; i < KeyParts.size(); ++i) {
        if (Key1[i] == Key2[i]) continue;
        const int32_t order = Key1[i] < Key2[i] ? -1 : 1;
        return KeyParts[i].Descending ? -order : order;
    }
    return 0;
}

// Keys of this many parts are put together on the stack.
constexpr size_t MaxKeyParts = 16;

}  // namespace

bool TVOZTableData::IsUniqueConstraintFailed(int32_t SessionID, int32_t IndexID, const uint8_t* NewRecordBuffer,
                                             const uint8_t* OldRecordBuffer, bool ToInsert,
                                             const TVOZPageItemID&) {
    if (!FRecordManager) return false;
    // The entry is made before the first record comes, whose insert makes
    // its key known.
    const TVOZGreatestKey* greatest = ToInsert && SessionOwnsRecords(SessionID) ? GreatestKeyOf(IndexID) : nullptr;
    if (FRecordManager->RecordCount() == 0) return false;
    if (greatest) {
        int64_t key[MaxKeyParts];
        if (greatest->Stamp != -1 && greatest->Stamp == FRecordManager->ChangeStamp() &&
            greatest->SessionID == SessionID && !greatest->Parts.empty() && greatest->Parts.size() <= MaxKeyParts &&
            KeyOfRecord(greatest->Parts, NewRecordBuffer, key) &&
            CompareKeys(greatest->Parts, key, greatest->Greatest.data()) > 0)
            return false;
    }
    TVOZIndex* index = FIndexManager->OpenIndex(IndexID);
    return ToInsert ? !index->CanInsertRecord(SessionID, NewRecordBuffer)
                    : !index->CanUpdateRecord(SessionID, OldRecordBuffer, NewRecordBuffer);
}

void TVOZTableData::KeepGreatestKeys(int32_t SessionID, const uint8_t* RecordBuffer, int64_t CountBefore,
                                     int32_t StampBefore) {
    if (FGreatestKeys.empty() || !FRecordManager) return;
    const bool owned = SessionOwnsRecords(SessionID);
    for (TVOZGreatestKey& greatest : FGreatestKeys) {
        const int32_t known = greatest.Stamp;
        greatest.Stamp = -1;
        if (!owned) continue;
        // A table that was empty holds this record alone: its key is the
        // greatest, by the index's columns as they are now defined. A key
        // that was known before this insert, with nothing else changing the
        // records meanwhile, stays the greatest or gives way to the new one.
        if (CountBefore == 0) FindGreatestKeyParts(greatest);
        if (greatest.Parts.empty() || greatest.Parts.size() > MaxKeyParts) continue;
        int64_t key[MaxKeyParts];
        if (!KeyOfRecord(greatest.Parts, RecordBuffer, key)) continue;
        if (CountBefore == 0) {
            greatest.Greatest.assign(key, key + greatest.Parts.size());
        } else if (known == -1 || known != StampBefore || greatest.SessionID != SessionID) {
            continue;
        } else if (CompareKeys(greatest.Parts, key, greatest.Greatest.data()) > 0) {
            greatest.Greatest.assign(key, key + greatest.Parts.size());
        }
        greatest.Stamp = FRecordManager->ChangeStamp();
        greatest.SessionID = SessionID;
    }
}

}  // namespace voz
