// Field definitions between the framework's, the advanced and the engine's
// forms.
#include <string>

#include "engine/components/defs/VOZAdvDefs.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZTypesRoutines.h"

namespace voz {

namespace {

constexpr size_t MaxNameLength = 255;

std::string CutName(const std::string& Name) {
    return Name.size() > MaxNameLength ? Name.substr(0, MaxNameLength) : Name;
}

// The position among AllFieldDefs of the field with ObjectID; Missing
// (with the object id) when none has it.
int32_t FieldPositionByObjectID(const TVOZFieldDefs& AllFieldDefs, int32_t ObjectID,
                                const TVOZNativeError& Missing) {
    const int32_t position = AllFieldDefs.GetDefNumberByObjectId(ObjectID);
    if (position < 0) throw EVOZException::Fmt(Missing, ObjectID);
    return position;
}

// The visible definition of the column with that object id, or nullptr.
// Matched by the id itself: a copy of the visible list (what a data set
// keeps) does not carry the field numbers the cursor gave its own.
TVOZAdvFieldDef* VisibleAdvDef(const TVOZFieldDefs& VisibleFieldDefs, TVOZAdvFieldDefs& AdvFieldDefs,
                               int32_t ObjectID) {
    for (int32_t i = 0; i < VisibleFieldDefs.GetCount(); ++i)
        if (VisibleFieldDefs.GetDef(i)->ObjectID() == ObjectID) return &AdvFieldDefs.Items(i);
    return nullptr;
}

}  // namespace

TCompressionAlgorithm ConvertVOZCompressionAlgorithmToCompressionAlgorithm(TVOZCompressionAlgorithm Algorithm) {
    switch (Algorithm) {
        case acaZLIB: return caZLIB;
        case acaBZIP: return caBZIP;
        case acaPPM: return caPPM;
        default: return caNone;
    }
}

void ConvertFieldDefsToVOZFieldDefs(const db::TFieldDefs& FieldDefs, TVOZFieldDefs& VOZFieldDefs) {
    VOZFieldDefs.Clear();
    for (int32_t i = 0; i < FieldDefs.Count(); ++i) {
        const db::TFieldDef& src = FieldDefs[i];
        TVOZFieldDef* def = VOZFieldDefs.AddCreated();
        def->SetName(CutName(src.Name()));
        def->SetFieldDefDataType(FieldTypeToVOZAdvFieldType(src.DataType()), src.Size());
    }
}

void ConvertFieldDefsToAdvFieldDefs(const db::TFieldDefs& FieldDefs, TVOZAdvFieldDefs& AdvFieldDefs) {
    AdvFieldDefs.Clear();
    AdvFieldDefs.Reserve(FieldDefs.Count());
    for (int32_t i = 0; i < FieldDefs.Count(); ++i) {
        const db::TFieldDef& src = FieldDefs[i];
        AdvFieldDefs.Add(src.Name(), FieldTypeToVOZAdvFieldType(src.DataType()), src.Size(), src.Required());
    }
}

void ConvertAdvFieldDefsToFieldDefs(const TVOZAdvFieldDefs& AdvFieldDefs, db::TFieldDefs& FieldDefs) {
    FieldDefs.Clear();
    FieldDefs.Reserve(AdvFieldDefs.Count());
    for (int32_t i = 0; i < AdvFieldDefs.Count(); ++i) {
        const TVOZAdvFieldDef& src = AdvFieldDefs[i];
        FieldDefs.Add(src.Name(), VOZAdvFieldTypeToFieldType(src.DataType()), src.Size(), src.Required());
    }
}

void ConvertAdvFieldDefsToVOZFieldDefs(const TVOZAdvFieldDefs& AdvFieldDefs, TVOZFieldDefs& VOZFieldDefs,
                                       const TVOZIndexDefs& VOZIndexDefs, TVOZConstraintDefs& VOZConstraintDefs,
                                       bool IsTemporary) {
    VOZFieldDefs.Clear();
    VOZConstraintDefs.Clear();
    for (int32_t i = 0; i < AdvFieldDefs.Count(); ++i) {
        const TVOZAdvFieldDef& src = AdvFieldDefs[i];
        TVOZFieldDef* def = VOZFieldDefs.AddCreated();
        def->SetName(CutName(src.Name()));
        def->SetFieldDefDataType(src.DataType(), src.Size());
        def->SetBLOBCompressionAlgorithm(static_cast<TVOZCompressionAlgorithm>(src.BLOBCompressionAlgorithm()));
        def->SetBLOBCompressionMode(src.BLOBCompressionMode());
        def->SetBLOBBlockSize(src.BLOBBlockSize() > 0 ? src.BLOBBlockSize() : DefaultBLOBBlockSize);
        def->SetAutoincIncrement(src.AutoincIncrement());
        def->SetAutoincInitialValue(src.AutoincInitialValue());
        def->SetAutoincMinValue(src.AutoincMinValue());
        def->SetAutoincMaxValue(src.AutoincMaxValue());
        def->SetAutoincCycled(src.AutoincCycled());
        def->DefaultValue().Assign(src.DefaultValue(), true);
        def->CreateDefaultValueExprIfNeeded();
        if (IsTemporary) continue;
        if (src.Required()) {
            TVOZConstraintDefNotNull* notNull = VOZConstraintDefs.AddNotNull();
            notNull->SetColumnName(def->Name());
        }
        if (!src.MinValue().IsNull() || !src.MaxValue().IsNull()) {
            TVOZConstraintDefCheck* check = VOZConstraintDefs.AddCheck();
            check->SetColumnName(def->Name());
            check->MinValue().Assign(src.MinValue(), true);
            check->MaxValue().Assign(src.MaxValue(), true);
        }
    }
    // Primary and unique indexes are enforced through their constraints,
    // for temporary tables too.
    for (int32_t i = 0; i < VOZIndexDefs.GetCount(); ++i)
        AddConstraintForIndex(*VOZIndexDefs.GetIndexDef(i), VOZConstraintDefs);
}

void ConvertVOZFieldDefsToAdvFieldDefs(const TVOZFieldDefs& VisibleFieldDefs, const TVOZFieldDefs& AllFieldDefs,
                                       const TVOZConstraintDefs& ConstraintDefs, TVOZAdvFieldDefs& AdvFieldDefs) {
    AdvFieldDefs.Clear();
    AdvFieldDefs.Reserve(VisibleFieldDefs.GetCount());
    for (int32_t i = 0; i < VisibleFieldDefs.GetCount(); ++i) {
        const TVOZFieldDef& src = *VisibleFieldDefs.GetDef(i);
        TVOZAdvFieldDef& def = AdvFieldDefs.AddFieldDef();
        def.SetName(src.Name());
        def.SetObjectID(src.ObjectID());
        def.SetDataType(src.AdvancedFieldType());
        def.SetSize(src.AdvancedFieldType() == aftGuid ? 0 : src.FieldSize());
        def.SetAutoincIncrement(src.AutoincIncrement());
        def.SetAutoincInitialValue(src.AutoincInitialValue());
        def.SetAutoincMinValue(src.AutoincMinValue());
        def.SetAutoincMaxValue(src.AutoincMaxValue());
        def.SetAutoincCycled(src.AutoincCycled());
        def.SetBLOBCompressionAlgorithm(ConvertVOZCompressionAlgorithmToCompressionAlgorithm(src.BLOBCompressionAlgorithm()));
        def.SetBLOBCompressionMode(src.BLOBCompressionMode());
        def.SetBLOBBlockSize(src.BLOBBlockSize());
        def.DefaultValue().Assign(src.DefaultValue(), true);
    }
    for (int32_t i = 0; i < ConstraintDefs.GetCount(); ++i) {
        const TVOZConstraintDef* constraint = ConstraintDefs.GetDef(i);
        switch (constraint->ConstraintType()) {
            case ctPK:
            case ctUnique:
                break;
            case ctNotNull: {
                const auto& notNull = static_cast<const TVOZConstraintDefNotNull&>(*constraint);
                FieldPositionByObjectID(AllFieldDefs, notNull.ColumnObjectID(), err::E30032);
                if (TVOZAdvFieldDef* def = VisibleAdvDef(VisibleFieldDefs, AdvFieldDefs, notNull.ColumnObjectID()))
                    def->SetRequired(true);
                break;
            }
            case ctCheck: {
                const auto& check = static_cast<const TVOZConstraintDefCheck&>(*constraint);
                FieldPositionByObjectID(AllFieldDefs, check.ColumnObjectID(), err::E30031);
                if (TVOZAdvFieldDef* def = VisibleAdvDef(VisibleFieldDefs, AdvFieldDefs, check.ColumnObjectID())) {
                    def->MinValue().Assign(check.MinValue(), true);
                    def->MaxValue().Assign(check.MaxValue(), true);
                }
                break;
            }
            default:
                throw EVOZException(err::E30039);
        }
    }
}

bool VOZFieldDefsConvertToAdvFieldDefs(const TVOZFieldDefs& AllFieldDefs, const TVOZConstraintDefs& ConstraintDefs) {
    // The constraints the conversion reads, each as it reads it.
    for (int32_t i = 0; i < ConstraintDefs.GetCount(); ++i) {
        const TVOZConstraintDef* constraint = ConstraintDefs.GetDef(i);
        switch (constraint->ConstraintType()) {
            case ctPK:
            case ctUnique:
                break;
            case ctNotNull:
                if (AllFieldDefs.GetDefNumberByObjectId(
                        static_cast<const TVOZConstraintDefNotNull&>(*constraint).ColumnObjectID()) < 0)
                    return false;
                break;
            case ctCheck:
                if (AllFieldDefs.GetDefNumberByObjectId(
                        static_cast<const TVOZConstraintDefCheck&>(*constraint).ColumnObjectID()) < 0)
                    return false;
                break;
            default:
                return false;
        }
    }
    return true;
}

void ConvertVOZFieldDefsToFieldDefs(const TVOZFieldDefs& FieldDefs, const TVOZConstraintDefs& ConstraintDefs,
                                    db::TFieldDefs& TargetFieldDefs) {
    TargetFieldDefs.Clear();
    TargetFieldDefs.Reserve(FieldDefs.GetCount());
    for (int32_t i = 0; i < FieldDefs.GetCount(); ++i) {
        const TVOZFieldDef& src = *FieldDefs.GetDef(i);
        const db::TFieldType type = VOZAdvFieldTypeToFieldType(src.AdvancedFieldType());
        const bool sized = type != db::ftGuid && IsSizebleFieldType(src.AdvancedFieldType());
        TargetFieldDefs.Add(src.Name(), type, sized ? src.FieldSize() : 0, false);
    }
    for (int32_t i = 0; i < ConstraintDefs.GetCount(); ++i) {
        const TVOZConstraintDef* constraint = ConstraintDefs.GetDef(i);
        if (constraint->ConstraintType() != ctNotNull) continue;
        const auto& notNull = static_cast<const TVOZConstraintDefNotNull&>(*constraint);
        const TVOZMetaObjectDef* column = FieldDefs.GetDefByObjectId(notNull.ColumnObjectID());
        if (!column) continue;
        db::TFieldDef* target = TargetFieldDefs.FindDef(column->Name());
        if (target && target->DataType() != db::ftAutoInc) target->SetRequired(true);
    }
}

}  // namespace voz
