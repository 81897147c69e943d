/*
 * Compares definition lists property by property, so a caller can tell whether a kept copy or
 * conversion still matches its source. Values match on type, NULL-ness, size and bytes. Lists are
 * compared pairwise by position, so the same definitions in another order count as different. The
 * static asserts on the class sizes stop the build when a definition class changes size, pointing
 * at the comparison that must be extended.
 */
#include "engine/components/defs/VOZSameDefs.h"

#include <cstring>

namespace voz {

// A new member in one of these classes must be compared below too.
static_assert(sizeof(TVOZVariant) == 24, "compare the new member of TVOZVariant in SameValueCopy");
static_assert(sizeof(TVOZFieldDef) == 192, "compare the new member of TVOZFieldDef in SameFieldDefsCopy");
// (TVOZAdvFieldDef's link to its list is not a property: not compared.)
static_assert(sizeof(TVOZAdvFieldDef) == 168, "compare the new member of TVOZAdvFieldDef in SameAdvFieldDefs");
static_assert(sizeof(db::TFieldDef) == 56, "compare the new member of db::TFieldDef in SameFrameworkFieldDefs");

namespace {

bool SameValue(const TVOZVariant& A, const TVOZVariant& B) {
    // Values of different type or NULL-ness never match, and two NULL values still must agree on
    // DataSize.
    if (A.DataType() != B.DataType() || A.IsNull() != B.IsNull()) return false;
    if (A.IsNull()) return A.DataSize() == B.DataSize();
    // Bytes are compared only when DataSize is positive. Two values of size 0 with the same type
    // match without a memcmp.
    return A.DataSize() == B.DataSize() &&
           (A.DataSize() <= 0 || std::memcmp(A.pData(), B.pData(), static_cast<size_t>(A.DataSize())) == 0);
}

}  // namespace

bool SameValueCopy(const TVOZVariant& Copy, const TVOZVariant& Source) {
    // A copy that is linked fails even when its type and bytes equal Source's.
    return !Copy.IsDataLinked() && SameValue(Copy, Source);
}

bool SameFieldDefsCopy(const TVOZFieldDefs& Copy, const TVOZFieldDefs& Source) {
    // Lists of different length fail before any definition is read.
    if (Copy.GetCount() != Source.GetCount()) return false;
    for (int32_t i = 0; i < Copy.GetCount(); ++i) {
        const TVOZFieldDef& c = *Copy.GetDef(i);
        const TVOZFieldDef& s = *Source.GetDef(i);
        // The copy's field number is the one a new definition starts with:
        // Assign does not carry it over.
        if (c.FieldNoReference() != 0) return false;
        if (c.Name() != s.Name() || c.ObjectID() != s.ObjectID() || c.SchemaName() != s.SchemaName() ||
            c.SchemaID() != s.SchemaID() || c.BaseFieldType() != s.BaseFieldType() ||
            c.AdvancedFieldType() != s.AdvancedFieldType() || c.FieldSize() != s.FieldSize() ||
            c.DiskDataSize() != s.DiskDataSize() || c.MemoryDataSize() != s.MemoryDataSize() ||
            c.DiskOffset() != s.DiskOffset() || c.MemoryOffset() != s.MemoryOffset() ||
            c.BLOBCompressionAlgorithm() != s.BLOBCompressionAlgorithm() ||
            c.BLOBCompressionMode() != s.BLOBCompressionMode() || c.BLOBBlockSize() != s.BLOBBlockSize() ||
            c.AutoincIncrement() != s.AutoincIncrement() || c.AutoincInitialValue() != s.AutoincInitialValue() ||
            c.AutoincMinValue() != s.AutoincMinValue() || c.AutoincMaxValue() != s.AutoincMaxValue() ||
            c.AutoincCycled() != s.AutoincCycled())
            return false;
        // The expression of a default is made from its value.
        if (!SameValueCopy(c.DefaultValue(), s.DefaultValue())) return false;
    }
    return true;
}

// Unlike SameFieldDefsCopy, this also compares Required and the bounds, and neither side may hold
// a linked value.
bool SameAdvFieldDefs(const TVOZAdvFieldDefs& A, const TVOZAdvFieldDefs& B) {
    if (A.Count() != B.Count()) return false;
    for (int32_t i = 0; i < A.Count(); ++i) {
        const TVOZAdvFieldDef& a = A[i];
        const TVOZAdvFieldDef& b = B[i];
        if (a.Name() != b.Name() || a.ObjectID() != b.ObjectID() || a.DataType() != b.DataType() ||
            a.Required() != b.Required() || a.Size() != b.Size() || a.AutoincIncrement() != b.AutoincIncrement() ||
            a.AutoincInitialValue() != b.AutoincInitialValue() || a.AutoincMinValue() != b.AutoincMinValue() ||
            a.AutoincMaxValue() != b.AutoincMaxValue() || a.AutoincCycled() != b.AutoincCycled() ||
            a.BLOBCompressionAlgorithm() != b.BLOBCompressionAlgorithm() ||
            a.BLOBCompressionMode() != b.BLOBCompressionMode() || a.BLOBBlockSize() != b.BLOBBlockSize())
            return false;
        // Any linked default, minimum or maximum on either side fails the match, even with equal
        // bytes.
        if (!SameValue(a.DefaultValue(), b.DefaultValue()) || !SameValue(a.MinValue(), b.MinValue()) ||
            !SameValue(a.MaxValue(), b.MaxValue()) || a.DefaultValue().IsDataLinked() ||
            a.MinValue().IsDataLinked() || a.MaxValue().IsDataLinked() || b.DefaultValue().IsDataLinked() ||
            b.MinValue().IsDataLinked() || b.MaxValue().IsDataLinked())
            return false;
    }
    return true;
}

// Compares by position only name, type, size, precision, attributes and InternalCalcField.
bool SameFrameworkFieldDefs(const db::TFieldDefs& A, const db::TFieldDefs& B) {
    if (A.Count() != B.Count()) return false;
    for (int32_t i = 0; i < A.Count(); ++i) {
        const db::TFieldDef& a = A[i];
        const db::TFieldDef& b = B[i];
        if (a.Name() != b.Name() || a.DataType() != b.DataType() || a.Size() != b.Size() ||
            a.Precision() != b.Precision() || a.Attributes() != b.Attributes() ||
            a.InternalCalcField() != b.InternalCalcField())
            return false;
    }
    return true;
}

// Kinds must match in order. PK and unique constraints are equal once their kinds match, since
// nothing else of theirs is read.
bool SameConstraintsForFields(const TVOZConstraintDefs& A, const TVOZConstraintDefs& B) {
    if (A.GetCount() != B.GetCount()) return false;
    for (int32_t i = 0; i < A.GetCount(); ++i) {
        const TVOZConstraintDef& a = *A.GetDef(i);
        const TVOZConstraintDef& b = *B.GetDef(i);
        if (a.ConstraintType() != b.ConstraintType()) return false;
        switch (a.ConstraintType()) {
            case ctPK:
            case ctUnique:
                break;
            case ctNotNull:
                // Both NOT NULL constraints are read through TVOZColumnConstraintDef for the
                // column object id.
                if (static_cast<const TVOZColumnConstraintDef&>(a).ColumnObjectID() !=
                    static_cast<const TVOZColumnConstraintDef&>(b).ColumnObjectID())
                    return false;
                break;
            case ctCheck: {
                const auto& ca = static_cast<const TVOZConstraintDefCheck&>(a);
                const auto& cb = static_cast<const TVOZConstraintDefCheck&>(b);
                if (ca.ColumnObjectID() != cb.ColumnObjectID() || !SameValue(ca.MinValue(), cb.MinValue()) ||
                    !SameValue(ca.MaxValue(), cb.MaxValue()))
                    return false;
                break;
            }
            default:
                // The conversions refuse any other kind.
                return false;
        }
    }
    return true;
}

}  // namespace voz
