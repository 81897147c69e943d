// Checking a record against the constraints of its table.
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZVariant.h"
#include "engine/storage/core/VOZConstraintManager.h"
#include "engine/storage/core/VOZFieldManager.h"
#include "engine/storage/core/VOZTableData.h"

namespace voz {

namespace {

// The locale the bounds of a CHECK constraint are compared in.
constexpr uint32_t CheckCompareLocale = 1024;

// A field's position in the table's field definitions, paired with its definition.
struct TFieldRef {
    int32_t FieldNo;
    const TVOZFieldDef* Def;
};

// The field with that object id, else the "field missing" error Code.
TFieldRef FieldByObjectID(const TVOZFieldDefs& Fields, int32_t ObjectID, const TVOZNativeError& Code) {
    // A negative number means no field carries that object id. The caller passes the error code,
    // so the message names the kind of constraint that asked.
    const int32_t no = Fields.GetDefNumberByObjectId(ObjectID);
    if (no < 0) throw EVOZException::Fmt(Code, ObjectID);
    return {no, Fields.GetDef(no)};
}

}  // namespace

// Walks the constraints in definition order and stops at the first one the record breaks. With
// RaiseException false it returns false; otherwise it throws that constraint's error. It returns
// true only when every constraint passes. NOT NULL, CHECK and the primary key's NULL test read
// only NewRecordBuffer; the old buffer, ToInsert and CurrentRecordID go only to the uniqueness
// test. CheckUniqueIndexes false skips unique and primary key constraints entirely, including the
// primary key's NULL test.
bool TVOZBaseConstraintManager::CheckConstraints(int32_t SessionID, const uint8_t* NewRecordBuffer,
                                                 const uint8_t* OldRecordBuffer, bool ToInsert,
                                                 const TVOZPageItemID& CurrentRecordID, bool RaiseException,
                                                 bool CheckUniqueIndexes) {
    const TVOZFieldDefs& fields = FTableData->FieldManager()->FieldDefs();
    for (int32_t i = 0; i < FConstraintDefs.GetCount(); ++i) {
        const TVOZConstraintDef& def = *FConstraintDefs.GetDef(i);
        switch (def.ConstraintType()) {
            case ctNotNull: {
                const auto& c = static_cast<const TVOZConstraintDefNotNull&>(def);
                const TFieldRef f = FieldByObjectID(fields, c.ColumnObjectID(), err::E30024);
                // A set null flag means the column is NULL in the new record, which NOT NULL
                // rejects.
                if (CheckNullFlag(f.FieldNo, NewRecordBuffer)) {
                    if (!RaiseException) return false;
                    throw EVOZException::Fmt(err::E30026, c.Name(), f.Def->Name());
                }
                break;
            }
            case ctCheck: {
                const auto& c = static_cast<const TVOZConstraintDefCheck&>(def);
                const TFieldRef f = FieldByObjectID(fields, c.ColumnObjectID(), err::E30028);
                if (CheckNullFlag(f.FieldNo, NewRecordBuffer)) break;  // NULL satisfies a range
                const uint8_t* value = NewRecordBuffer + f.Def->MemoryOffset();
                const TVOZVariant& minimum = c.MinValue();
                // A NULL bound leaves that side open. cmprGreater means the minimum lies above the
                // value: with minimum 10 and value 7 the record fails with E30029.
                if (!minimum.IsNull() &&
                    CompareValueBuffers(minimum.pData(), value, minimum.DataType(), f.Def->BaseFieldType(), false,
                                        false, -1, false, CheckCompareLocale) == cmprGreater) {
                    if (!RaiseException) return false;
                    throw EVOZException::Fmt(err::E30029, c.Name(), f.Def->Name(), minimum.GetDataAsAnsiString());
                }
                const TVOZVariant& maximum = c.MaxValue();
                // cmprLower means the maximum lies below the value: with maximum 100 and value 150
                // the record fails with E30030.
                if (!maximum.IsNull() &&
                    CompareValueBuffers(maximum.pData(), value, maximum.DataType(), f.Def->BaseFieldType(), false,
                                        false, -1, false, CheckCompareLocale) == cmprLower) {
                    if (!RaiseException) return false;
                    throw EVOZException::Fmt(err::E30030, c.Name(), f.Def->Name(), maximum.GetDataAsAnsiString());
                }
                break;
            }
            case ctUnique: {
                if (!CheckUniqueIndexes) break;
                const auto& c = static_cast<const TVOZConstraintDefUnique&>(def);
                if (FTableData->IsUniqueConstraintFailed(SessionID, c.IndexObjectID(), NewRecordBuffer,
                                                         OldRecordBuffer, ToInsert, CurrentRecordID)) {
                    if (!RaiseException) return false;
                    throw EVOZException::Fmt(err::E30320, c.Name());
                }
                break;
            }
            case ctPK: {
                if (!CheckUniqueIndexes) break;
                const auto& c = static_cast<const TVOZConstraintDefPrimary&>(def);
                // Fails only when every key column is NULL. The first non-NULL column ends the
                // scan and moves on to the uniqueness test.
                bool allNull = true;
                for (const TVOZConstraintColumn& column : c.Columns) {
                    const TFieldRef f = FieldByObjectID(fields, column.ColumnObjectID, err::E30329);
                    if (!CheckNullFlag(f.FieldNo, NewRecordBuffer)) {
                        allNull = false;
                        break;
                    }
                }
                if (allNull) {
                    if (!RaiseException) return false;
                    // Every column's name: each is NULL.
                    std::string names;
                    for (const TVOZConstraintColumn& column : c.Columns)
                        names += FieldByObjectID(fields, column.ColumnObjectID, err::E30329).Def->Name() + ",";
                    // Drops the trailing separator: "A,B," becomes "A,B".
                    if (!names.empty()) names.pop_back();
                    throw EVOZException::Fmt(err::E30330, c.Name(), names);
                }
                // The primary key's index gets the same uniqueness test as a unique constraint,
                // but raises its own error.
                if (FTableData->IsUniqueConstraintFailed(SessionID, c.IndexObjectID(), NewRecordBuffer,
                                                         OldRecordBuffer, ToInsert, CurrentRecordID)) {
                    if (!RaiseException) return false;
                    throw EVOZException::Fmt(err::E30319, c.Name());
                }
                break;
            }
            default:
                // A kind other than the four handled here throws even when RaiseException is
                // false.
                throw EVOZException(err::E30036);
        }
    }
    return true;
}

}  // namespace voz
