// Field definitions between the framework's, the advanced and the engine's
// forms.
#include <string>

#include "engine/components/defs/VOZAdvDefs.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZTypesRoutines.h"

namespace voz {

namespace {

// Names longer than this are cut to their first 255 characters when written into engine
// definitions.
constexpr size_t MaxNameLength = 255;

std::string CutName(const std::string& Name) {
    return Name.size() > MaxNameLength ? Name.substr(0, MaxNameLength) : Name;
}

// The position among AllFieldDefs of the field with ObjectID; Missing
// (with the object id) when none has it.
int32_t FieldPositionByObjectID(const TVOZFieldDefs& AllFieldDefs, int32_t ObjectID,
                                const TVOZNativeError& Missing) {
    const int32_t position = AllFieldDefs.GetDefNumberByObjectId(ObjectID);
    // A negative position means no field has the id; the error raised is Missing, formatted with
    // that id.
    if (position < 0) throw EVOZException::Fmt(Missing, ObjectID);
    return position;
}

// What the conversion to the advanced form asks of a constraint: nothing
// (a key's, enforced through its index), the column it names (NOT NULL,
// CHECK; Missing is the error when no field has it), or it refuses it
// (Known false: a kind it does not carry over). The conversion and the
// look whether it would succeed both read it here, so they cannot part.
struct TColumnNeed {
    // The default value (Known true, no column, Missing null) is the "nothing needed" answer given
    // for key constraints.
    bool Known = true;
    int32_t ColumnObjectID = 0;
    // Non-null only for NOT NULL and CHECK, and callers use it as the sign that a column is named.
    const TVOZNativeError* Missing = nullptr;
};

TColumnNeed ColumnNeedOf(const TVOZConstraintDef& Constraint) {
    // Each constraint is cast according to the type it reports: ctNotNull to
    // TVOZConstraintDefNotNull and ctCheck to TVOZConstraintDefCheck.
    switch (Constraint.ConstraintType()) {
        case ctPK:
        case ctUnique:
            return {};
        case ctNotNull:
            return {true, static_cast<const TVOZConstraintDefNotNull&>(Constraint).ColumnObjectID(), &err::E30032};
        case ctCheck:
            return {true, static_cast<const TVOZConstraintDefCheck&>(Constraint).ColumnObjectID(), &err::E30031};
        default:
            return {false};
    }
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
        // Any value without its own case, acaNone included, becomes caNone.
        default: return caNone;
    }
}

// Each framework field gets one engine definition with a cut name and a mapped type and size.
// Required is not carried into this form.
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
        // Name, mapped type, size and Required are carried over. The object id, autoinc, default
        // and bound values are left as a new definition has them.
        AdvFieldDefs.Add(src.Name(), FieldTypeToVOZAdvFieldType(src.DataType()), src.Size(), src.Required());
    }
}

void ConvertAdvFieldDefsToFieldDefs(const TVOZAdvFieldDefs& AdvFieldDefs, db::TFieldDefs& FieldDefs) {
    FieldDefs.Clear();
    FieldDefs.Reserve(AdvFieldDefs.Count());
    for (int32_t i = 0; i < AdvFieldDefs.Count(); ++i) {
        const TVOZAdvFieldDef& src = AdvFieldDefs[i];
        // Only name, mapped type, size and Required reach the framework form. Object id, autoinc,
        // compression, default and bounds are dropped.
        FieldDefs.Add(src.Name(), VOZAdvFieldTypeToFieldType(src.DataType()), src.Size(), src.Required());
    }
}

// Builds one engine definition per advanced one, in order, then derives the constraints. Required
// becomes a NOT NULL constraint and a set bound becomes a CHECK, except for temporary tables.
// Every index then adds its key constraint.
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
        // A block size of 0 or below counts as unset. For example, 0 becomes DefaultBLOBBlockSize
        // while 4096 stays 4096.
        def->SetBLOBBlockSize(src.BLOBBlockSize() > 0 ? src.BLOBBlockSize() : DefaultBLOBBlockSize);
        def->SetAutoincIncrement(src.AutoincIncrement());
        def->SetAutoincInitialValue(src.AutoincInitialValue());
        def->SetAutoincMinValue(src.AutoincMinValue());
        def->SetAutoincMaxValue(src.AutoincMaxValue());
        def->SetAutoincCycled(src.AutoincCycled());
        def->DefaultValue().Assign(src.DefaultValue(), true);
        // The default value is assigned first, so the expression made here is built from the
        // copied value.
        def->CreateDefaultValueExprIfNeeded();
        // Temporary tables get no NOT NULL or CHECK constraints; only the index constraints after
        // the loop.
        if (IsTemporary) continue;
        if (src.Required()) {
            TVOZConstraintDefNotNull* notNull = VOZConstraintDefs.AddNotNull();
            // Uses the engine definition's name, already cut to 255 characters, so the constraint
            // names exactly the column it was made for.
            notNull->SetColumnName(def->Name());
        }
        // One set bound is enough for a CHECK, and the other is copied as the NULL it is. For
        // example, MinValue 0 with no MaxValue gives a CHECK with min 0 and a NULL max.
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

// First pass: one advanced definition per visible field, in order. Second pass: applies NOT NULL
// and CHECK constraints. Any constraint kind ColumnNeedOf does not carry raises E30039. A
// constraint whose column is in no field of AllFieldDefs raises its Missing error. One on a field
// that exists but is not visible is checked, then dropped.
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
        // Guid columns always get size 0 here, whatever FieldSize reports.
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
        const TVOZConstraintDef& constraint = *ConstraintDefs.GetDef(i);
        const TColumnNeed need = ColumnNeedOf(constraint);
        // Refuses at the first unknown constraint kind. The definitions added by the first pass
        // stay in AdvFieldDefs.
        if (!need.Known) throw EVOZException(err::E30039);
        if (!need.Missing) continue;
        // Only the throw matters here; the returned position is not used.
        FieldPositionByObjectID(AllFieldDefs, need.ColumnObjectID, *need.Missing);
        TVOZAdvFieldDef* def = VisibleAdvDef(VisibleFieldDefs, AdvFieldDefs, need.ColumnObjectID);
        // The column exists but is not among the visible ones, so its constraint is dropped
        // without error.
        if (!def) continue;
        if (constraint.ConstraintType() == ctNotNull) {
            def->SetRequired(true);
        } else {
            // Only ctCheck reaches this branch, since Missing is non-null only for NOT NULL and
            // CHECK.
            const auto& check = static_cast<const TVOZConstraintDefCheck&>(constraint);
            def->MinValue().Assign(check.MinValue(), true);
            def->MaxValue().Assign(check.MaxValue(), true);
        }
    }
}

// Runs the same checks as the second pass of ConvertVOZFieldDefsToAdvFieldDefs, through
// ColumnNeedOf, but returns false instead of throwing. An empty constraint list gives true.
bool VOZFieldDefsConvertToAdvFieldDefs(const TVOZFieldDefs& AllFieldDefs, const TVOZConstraintDefs& ConstraintDefs) {
    for (int32_t i = 0; i < ConstraintDefs.GetCount(); ++i) {
        const TColumnNeed need = ColumnNeedOf(*ConstraintDefs.GetDef(i));
        if (!need.Known) return false;
        if (need.Missing && AllFieldDefs.GetDefNumberByObjectId(need.ColumnObjectID) < 0) return false;
    }
    return true;
}

// All fields are added first with Required false. Required is then set only from NOT NULL
// constraints, looked up by object id and then by name.
void ConvertVOZFieldDefsToFieldDefs(const TVOZFieldDefs& FieldDefs, const TVOZConstraintDefs& ConstraintDefs,
                                    db::TFieldDefs& TargetFieldDefs) {
    TargetFieldDefs.Clear();
    TargetFieldDefs.Reserve(FieldDefs.GetCount());
    for (int32_t i = 0; i < FieldDefs.GetCount(); ++i) {
        const TVOZFieldDef& src = *FieldDefs.GetDef(i);
        const db::TFieldType type = VOZAdvFieldTypeToFieldType(src.AdvancedFieldType());
        // A size is passed only for sizable types other than Guid; every other type gets 0.
        const bool sized = type != db::ftGuid && IsSizebleFieldType(src.AdvancedFieldType());
        TargetFieldDefs.Add(src.Name(), type, sized ? src.FieldSize() : 0, false);
    }
    for (int32_t i = 0; i < ConstraintDefs.GetCount(); ++i) {
        const TVOZConstraintDef* constraint = ConstraintDefs.GetDef(i);
        if (constraint->ConstraintType() != ctNotNull) continue;
        const auto& notNull = static_cast<const TVOZConstraintDefNotNull&>(*constraint);
        const TVOZMetaObjectDef* column = FieldDefs.GetDefByObjectId(notNull.ColumnObjectID());
        // A constraint whose column id is not in FieldDefs is skipped.
        if (!column) continue;
        db::TFieldDef* target = TargetFieldDefs.FindDef(column->Name());
        // Autoinc fields are never marked required, even under a NOT NULL constraint. A name
        // absent from the target is skipped.
        if (target && target->DataType() != db::ftAutoInc) target->SetRequired(true);
    }
}

}  // namespace voz
