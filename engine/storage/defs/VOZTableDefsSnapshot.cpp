/*
 * Builds and compares fixed snapshots of a table's field, index and constraint lists. A snapshot
 * either owns copies of the lists, with offsets laid out and each field referring to its own
 * position, or shares another snapshot's lists. It shares them by holding that snapshot alive and
 * pointing LLists at its lists. Matches compares the held lists with live ones through the
 * Same*Definitions functions, which check the counts and then each position in order.
 */
#include "engine/storage/defs/VOZTableDefsSnapshot.h"

#include <cassert>
#include <cstring>

namespace voz {

// A new member of a definition must be compared below too, or said to be
// run-time state.
static_assert(sizeof(TVOZFieldDef) == 192, "compare the new member of TVOZFieldDef in SameFieldDefinitions");
static_assert(sizeof(TVOZIndexDef) == 136, "compare the new member of TVOZIndexDef in SameIndexDefinitions");
static_assert(sizeof(TVOZIndexColumn) == 40, "compare the new member of TVOZIndexColumn in SameIndexDefinitions");

namespace {

bool SameValue(const TVOZVariant& A, const TVOZVariant& B) {
    // Type, nullness and size must all agree first. Two nulls of the same type are then equal
    // whatever their buffers hold, and a value of size zero or less is equal without pData being
    // read.
    if (A.DataType() != B.DataType() || A.IsNull() != B.IsNull() || A.DataSize() != B.DataSize()) return false;
    return A.IsNull() || A.DataSize() <= 0 ||
           std::memcmp(A.pData(), B.pData(), static_cast<size_t>(A.DataSize())) == 0;
}

// FieldNoReference is left out: the snapshot constructor rewrites it, so comparing it would make
// every live list differ.
bool SameField(const TVOZFieldDef& a, const TVOZFieldDef& b) {
    return a.Name() == b.Name() && a.ObjectID() == b.ObjectID() && a.SchemaName() == b.SchemaName() &&
           a.SchemaID() == b.SchemaID() && a.BaseFieldType() == b.BaseFieldType() &&
           a.AdvancedFieldType() == b.AdvancedFieldType() && a.FieldSize() == b.FieldSize() &&
           a.DiskDataSize() == b.DiskDataSize() && a.MemoryDataSize() == b.MemoryDataSize() &&
           a.DiskOffset() == b.DiskOffset() && a.MemoryOffset() == b.MemoryOffset() &&
           a.BLOBCompressionAlgorithm() == b.BLOBCompressionAlgorithm() &&
           a.BLOBCompressionMode() == b.BLOBCompressionMode() && a.BLOBBlockSize() == b.BLOBBlockSize() &&
           a.AutoincIncrement() == b.AutoincIncrement() && a.AutoincInitialValue() == b.AutoincInitialValue() &&
           a.AutoincMinValue() == b.AutoincMinValue() && a.AutoincMaxValue() == b.AutoincMaxValue() &&
           a.AutoincCycled() == b.AutoincCycled() && SameValue(a.DefaultValue(), b.DefaultValue());
}

bool SameIndex(const TVOZIndexDef& a, const TVOZIndexDef& b) {
    // Root page, session, table state and rebuild mark are not compared. The count is checked
    // first so that the loop below can index both lists.
    if (a.Name() != b.Name() || a.ObjectID() != b.ObjectID() || a.IndexType() != b.IndexType() ||
        a.Unique() != b.Unique() || a.Primary() != b.Primary() || a.Temporary() != b.Temporary() ||
        a.GetColumnCount() != b.GetColumnCount())
        return false;
    for (int32_t i = 0; i < a.GetColumnCount(); ++i) {
        const TVOZIndexColumn& x = *a.GetIndexColumn(i);
        const TVOZIndexColumn& y = *b.GetIndexColumn(i);
        if (x.FieldName() != y.FieldName() || x.Descending() != y.Descending() ||
            x.CaseInsensitive() != y.CaseInsensitive() || x.MaxIndexedSize() != y.MaxIndexedSize())
            return false;
    }
    return true;
}

}  // namespace

TVOZTableDefsSnapshot::TVOZTableDefsSnapshot(const TVOZFieldDefs& Fields, const TVOZIndexDefs& Indexes,
                                             const TVOZConstraintDefs& Constraints, uint64_t Stamp)
    : FStamp(Stamp) {
    // Recalculating on the copy leaves the source's offsets alone. The loop then gives field i the
    // reference i, so the third field refers to 2.
    FOwn.Fields.Assign(Fields);
    FOwn.Fields.RecalcFieldOffsets();
    for (int32_t i = 0; i < FOwn.Fields.GetCount(); ++i) FOwn.Fields.GetDef(i)->SetFieldNoReference(i);
    FOwn.Indexes.Assign(Indexes);
    FOwn.Constraints.Assign(Constraints);
}

TVOZTableDefsSnapshot::TVOZTableDefsSnapshot(std::shared_ptr<const TVOZTableDefsSnapshot> Of, uint64_t Stamp)
    : FSharedOf(std::move(Of)), FStamp(Stamp) {
    assert(FSharedOf && "a snapshot that shares no lists");
    // LLists of Of points either at Of's own lists or at the lists Of shares in turn. Either way
    // FSharedOf keeps the owner alive.
    LLists = FSharedOf->LLists;
}

bool TVOZTableDefsSnapshot::Matches(const TVOZFieldDefs& Fields, const TVOZIndexDefs& Indexes,
                                    const TVOZConstraintDefs& Constraints) const {
    // Stops at the first list that differs, checking fields, then indexes, then constraints.
    return SameFieldDefinitions(LLists->Fields, Fields) && SameIndexDefinitions(LLists->Indexes, Indexes) &&
           SameConstraintDefinitions(LLists->Constraints, Constraints);
}

bool SameFieldDefinitions(const TVOZFieldDefs& A, const TVOZFieldDefs& B) {
    // The comparison is by position, so the same fields in a different order count as different.
    if (A.GetCount() != B.GetCount()) return false;
    for (int32_t i = 0; i < A.GetCount(); ++i)
        if (!SameField(*A.GetDef(i), *B.GetDef(i))) return false;
    return true;
}

bool SameIndexDefinitions(const TVOZIndexDefs& A, const TVOZIndexDefs& B) {
    if (A.GetCount() != B.GetCount()) return false;
    for (int32_t i = 0; i < A.GetCount(); ++i)
        if (!SameIndex(*A.GetIndexDef(i), *B.GetIndexDef(i))) return false;
    return true;
}

bool SameConstraintDefinitions(const TVOZConstraintDefs& A, const TVOZConstraintDefs& B) {
    if (A.GetCount() != B.GetCount()) return false;
    for (int32_t i = 0; i < A.GetCount(); ++i) {
        const TVOZConstraintDef& a = *A.GetDef(i);
        const TVOZConstraintDef& b = *B.GetDef(i);
        // Only kind, name and object id are compared; any other content of a constraint does not
        // take part.
        if (a.ConstraintType() != b.ConstraintType() || a.Name() != b.Name() || a.ObjectID() != b.ObjectID())
            return false;
    }
    return true;
}

}  // namespace voz
