/*
 * Keeps ordered lists of definitions that the list owns through unique_ptr. Each concrete list
 * accepts only its own kind, using IsOwnKind and dynamic_cast. The common form is an Int32 count
 * followed by each definition. The constraint list puts a type byte before each definition, so
 * that loading and copying can build the right class. On top of this, field lists lay records out
 * as a bitmap byte block followed by each field's data, and index lists look up an index by its
 * leading columns. AddConstraintForIndex derives a UNIQUE or PRIMARY KEY constraint from an index.
 */
#include "engine/storage/defs/VOZDefinitions.h"

#include <algorithm>
#include <utility>

#include "engine/foundation/VOZStrUtils.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/storage/defs/VOZDefStream.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Cp1256SameCase.h"

namespace voz {

using namespace defs;

// ---------------------------------------------------------------------------
// TVOZMetaObjectDefs

TVOZMetaObjectDefs::~TVOZMetaObjectDefs() = default;

void TVOZMetaObjectDefs::CheckKind(const TVOZMetaObjectDef* Def) const {
    // In the three lists shown, a null definition fails too, because dynamic_cast of a null
    // pointer yields null.
    if (!IsOwnKind(Def)) RaiseInvalidCast();
}

int32_t TVOZMetaObjectDefs::Add(std::unique_ptr<TVOZMetaObjectDef> Item) {
    CheckKind(Item.get());
    FDefsList.push_back(std::move(Item));
    // Returns the position of the new item, which is always the last one.
    return GetCount() - 1;
}

TVOZMetaObjectDef* TVOZMetaObjectDefs::InternalAddCreated() {
    // A list that loads or copies through the generic paths has to supply this; TVOZConstraintDefs
    // replaces those paths with ones that pick the class by constraint type.
    throw EVOZException::Fmt(err::E30339, "InternalAddCreated", ClassName());
}

int32_t TVOZMetaObjectDefs::LoadCount(rtl::TStream& Stream) {
    const int64_t pos = Stream.Position();
    const int32_t count = ReadI32(Stream, err::E10159.Code);
    // A negative count is refused. The count that was read is kept as the loaded item count,
    // whatever happens to the items afterwards.
    if (count < 0) RaiseBadValue(Stream, err::E10159.Code, pos, 4);
    FLoadedItemCount = count;
    return count;
}

void TVOZMetaObjectDefs::LoadFromStream(rtl::TStream& Stream) {
    Clear();
    const int32_t count = LoadCount(Stream);
    // Each item is appended before it is loaded. If a load throws, the list keeps the items read
    // so far, including the one that was partly read.
    for (int32_t i = 0; i < count; ++i) InternalAddCreated()->LoadFromStream(Stream);
}

void TVOZMetaObjectDefs::SaveToStream(rtl::TStream& Stream) const {
    WriteI32(Stream, GetCount(), err::E10158.Code);
    for (const auto& def : FDefsList) def->SaveToStream(Stream);
}

void TVOZMetaObjectDefs::Assign(const TVOZMetaObjectDefs& Source) {
    if (&Source == this) return;
    Clear();
    FDefsList.reserve(Source.FDefsList.size());
    for (const auto& def : Source.FDefsList) {
        // Names are compared case-insensitively through code page 1256 upper case, and only
        // against items already copied. A duplicate throws and leaves the list holding the items
        // before it.
        if (GetDefNumberByName(def->Name()) != -1) throw EVOZException::Fmt(err::E10424, def->Name());
        InternalAddCreated()->Assign(*def);
    }
}

// Like Assign but with no duplicate-name check, and it also takes over the source's loaded item
// count, which Assign leaves alone.
void TVOZMetaObjectDefs::AssignLoaded(const TVOZMetaObjectDefs& Source) {
    if (&Source == this) return;
    Clear();
    FDefsList.reserve(Source.FDefsList.size());
    for (const auto& def : Source.FDefsList) InternalAddCreated()->Assign(*def);
    FLoadedItemCount = Source.FLoadedItemCount;
}

void TVOZMetaObjectDefs::Delete(int32_t Index) {
    CheckListIndex(Index, GetCount());
    FDefsList.erase(FDefsList.begin() + Index);
}

void TVOZMetaObjectDefs::Insert(int32_t Index, std::unique_ptr<TVOZMetaObjectDef> Def) {
    // Index may equal the count, which appends.
    CheckListIndex(Index, GetCount() + 1);
    CheckKind(Def.get());
    FDefsList.insert(FDefsList.begin() + Index, std::move(Def));
}

// Both indices must name existing items. Because the item is removed before it is inserted, it
// ends up exactly at NewIndex: for [A,B,C], Move(0,2) gives [B,C] and then [B,C,A].
void TVOZMetaObjectDefs::Move(int32_t CurIndex, int32_t NewIndex) {
    CheckListIndex(CurIndex, GetCount());
    CheckListIndex(NewIndex, GetCount());
    if (CurIndex == NewIndex) return;
    std::unique_ptr<TVOZMetaObjectDef> def = std::move(FDefsList[static_cast<size_t>(CurIndex)]);
    FDefsList.erase(FDefsList.begin() + CurIndex);
    FDefsList.insert(FDefsList.begin() + NewIndex, std::move(def));
}

void TVOZMetaObjectDefs::Clear() {
    while (!FDefsList.empty()) FDefsList.erase(FDefsList.begin());
}

void TVOZMetaObjectDefs::RaiseListIndex(int32_t Index) {
    throw rtl::ERangeError(rtl::Format("List index out of bounds (%d)", Index));
}

void TVOZMetaObjectDefs::SetDef(int32_t Index, std::unique_ptr<TVOZMetaObjectDef> Value) {
    CheckListIndex(Index, GetCount());
    CheckKind(Value.get());
    // The definition that was replaced is destroyed by the assignment.
    FDefsList[static_cast<size_t>(Index)] = std::move(Value);
}

// Returns the first match in list order, or -1; names are compared as Assign compares them.
int32_t TVOZMetaObjectDefs::GetDefNumberByName(const std::string& Name) const {
    for (size_t i = 0; i < FDefsList.size(); ++i)
        if (rtl::Cp1256SameUpperCase(FDefsList[i]->Name(), Name)) return static_cast<int32_t>(i);
    return -1;
}

TVOZMetaObjectDef* TVOZMetaObjectDefs::GetDefByName(const std::string& Name) const {
    const int32_t i = GetDefNumberByName(Name);
    return i < 0 ? nullptr : FDefsList[static_cast<size_t>(i)].get();
}

// The first item with that object ID, or -1; duplicate IDs are not prevented here.
int32_t TVOZMetaObjectDefs::GetDefNumberByObjectId(int32_t ID) const {
    for (size_t i = 0; i < FDefsList.size(); ++i)
        if (FDefsList[i]->ObjectID() == ID) return static_cast<int32_t>(i);
    return -1;
}

TVOZMetaObjectDef* TVOZMetaObjectDefs::GetDefByObjectId(int32_t ID) const {
    const int32_t i = GetDefNumberByObjectId(ID);
    return i < 0 ? nullptr : FDefsList[static_cast<size_t>(i)].get();
}

// ---------------------------------------------------------------------------
// TVOZFieldDefs

bool TVOZFieldDefs::IsOwnKind(const TVOZMetaObjectDef* Def) const {
    return dynamic_cast<const TVOZFieldDef*>(Def) != nullptr;
}

TVOZFieldDef* TVOZFieldDefs::InternalAddCreated() { return AddNew<TVOZFieldDef>(FDefsList); }

// Offsets start after one byte per eight fields. Example: three fields of sizes 4, 8 and 2 give 1
// flag byte, offsets 1, 5 and 13, and a record end of 15, which matches what RecordSize returns.
// Sums are kept in int64 so that an overflow can be detected before the cast.
void TVOZFieldDefs::RecalcFieldOffsets() {
    const int64_t flagBytes = (static_cast<int64_t>(GetCount()) + 7) / 8;
    int64_t memoryOffset = flagBytes, diskOffset = flagBytes;
    for (int32_t i = 0; i < GetCount(); ++i) {
        TVOZFieldDef* def = GetDef(i);
        def->SetMemoryOffset(static_cast<int32_t>(memoryOffset));
        def->SetDiskOffset(static_cast<int32_t>(diskOffset));
        memoryOffset += def->MemoryDataSize();
        diskOffset += def->DiskDataSize();
        // The end of the record must stay a 32-bit offset too.
        if (memoryOffset > INT32_MAX || diskOffset > INT32_MAX)
            throw rtl::EIntOverflow("Record size exceeds the 32-bit range");
    }
}

namespace {
int32_t RecordSize(const TVOZFieldDefs& Defs, int32_t (TVOZFieldDef::*DataSize)() const) {
    int64_t size = (static_cast<int64_t>(Defs.GetCount()) + 7) / 8;
    // The same bytes as the offset layout: the flag bytes plus each field's size as picked by
    // DataSize.
    for (int32_t i = 0; i < Defs.GetCount(); ++i) size += (Defs.GetDef(i)->*DataSize)();
    if (size > INT32_MAX) throw rtl::EIntOverflow("Record size exceeds the 32-bit range");
    return static_cast<int32_t>(size);
}
}  // namespace

bool TVOZFieldDefs::HasBlobFields() const {
    for (int32_t i = 0; i < GetCount(); ++i)
        if (IsBLOBFieldType(GetDef(i)->BaseFieldType())) return true;
    return false;
}

int32_t TVOZFieldDefs::GetMemoryRecordBufferSize() const { return RecordSize(*this, &TVOZFieldDef::MemoryDataSize); }

int32_t TVOZFieldDefs::GetDiskRecordBufferSize() const { return RecordSize(*this, &TVOZFieldDef::DiskDataSize); }

// ---------------------------------------------------------------------------
// TVOZIndexDefs

bool TVOZIndexDefs::IsOwnKind(const TVOZMetaObjectDef* Def) const {
    return dynamic_cast<const TVOZIndexDef*>(Def) != nullptr;
}

TVOZIndexDef* TVOZIndexDefs::InternalAddCreated() { return AddNew<TVOZIndexDef>(FDefsList); }

// Only permanent indices are counted and written, so temporary ones never reach the stream; the
// count matches what follows, so the generic load reads it back.
void TVOZIndexDefs::SaveToStream(rtl::TStream& Stream) const {
    int32_t permanent = 0;
    for (int32_t i = 0; i < GetCount(); ++i)
        if (!GetIndexDef(i)->Temporary()) ++permanent;
    WriteI32(Stream, permanent, err::E10343.Code);
    for (int32_t i = 0; i < GetCount(); ++i)
        if (!GetIndexDef(i)->Temporary()) GetIndexDef(i)->SaveToStream(Stream);
}

namespace {

// Whether the first columns of Index are the names in order, each in the
// direction the list asks (the other one when Reversed) and compared as the
// case list asks. Names are upper case.
bool LeadingColumnsMatch(const TVOZIndexDef& Index, const std::vector<std::u16string>& Names,
                         const std::vector<std::string>& FieldNames, const std::vector<std::string>& AscDescList,
                         const std::vector<std::string>& CaseSensitivityList, const TVOZFieldDefs* FieldDefs,
                         bool Reversed) {
    // Caller must make sure the index has at least Names.size() columns; FindIndex and
    // FindUniqueIndexInReverse both check this first.
    for (size_t j = 0; j < Names.size(); ++j) {
        const TVOZIndexColumn* col = Index.GetIndexColumn(static_cast<int32_t>(j));
        const std::string& ascDesc = AscDescList[j];
        const std::string& caseSensitivity = CaseSensitivityList[j];
        // Reversed flips the stored direction, so a descending column satisfies "ASC" when
        // Reversed is set.
        const bool descending = col->Descending() != Reversed;
        if (Names[j] != AsciiUpper(col->FieldName())) return false;
        // Any direction word other than ASC or DESC sets no rule.
        if ((ascDesc == "ASC" && descending) || (ascDesc == "DESC" && !descending)) return false;
        // "CASE" refuses a case-insensitive column, "NO_CASE" refuses a case-sensitive one; any
        // other word accepts both.
        if (caseSensitivity == "CASE" && col->CaseInsensitive()) {
            // Case matters only for text; a name the field list lacks
            // has no type to tell, so it is held to no case rule here.
            const TVOZFieldDef* field = FieldDefs ? FieldDefs->GetFieldDefByName(FieldNames[j]) : nullptr;
            if (field && IsStringFieldType(field->BaseFieldType())) return false;
        } else if (caseSensitivity == "NO_CASE" && !col->CaseInsensitive()) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::vector<std::u16string> TVOZIndexDefs::CheckedUpperNames(const std::vector<std::string>* FieldNames,
                                                             const std::vector<std::string>* AscDescList,
                                                             const std::vector<std::string>* CaseSensitivityList) {
    // Each missing list and each size mismatch has its own error; the mismatch errors carry both
    // sizes.
    if (!FieldNames) throw EVOZException(err::E10389);
    if (!AscDescList) throw EVOZException(err::E10390);
    if (!CaseSensitivityList) throw EVOZException(err::E10391);
    const int32_t count = static_cast<int32_t>(FieldNames->size());
    if (AscDescList->size() != FieldNames->size())
        throw EVOZException::Fmt(err::E10276, count, static_cast<int32_t>(AscDescList->size()));
    if (CaseSensitivityList->size() != FieldNames->size())
        throw EVOZException::Fmt(err::E10277, count, static_cast<int32_t>(CaseSensitivityList->size()));
    std::vector<std::u16string> names;
    names.reserve(FieldNames->size());
    // Names go from code page 1256 to wide characters and then to upper case for a-z only; other
    // letters stay as they are.
    for (const std::string& name : *FieldNames) names.push_back(AsciiUpper(rtl::Cp1256ToWide(name)));
    return names;
}

// Returns the object ID, not the list position, of the first index in list order that matches, or
// -1. With empty lists every visible index matches, so the first one is returned.
int32_t TVOZIndexDefs::FindIndex(const std::vector<std::string>* FieldNames, const std::vector<std::string>* AscDescList,
                                 const std::vector<std::string>* CaseSensitivityList, int32_t SessionID,
                                 const TVOZFieldDefs* FieldDefs) const {
    const std::vector<std::u16string> names = CheckedUpperNames(FieldNames, AscDescList, CaseSensitivityList);
    const int32_t count = static_cast<int32_t>(names.size());
    for (int32_t i = 0; i < GetCount(); ++i) {
        const TVOZIndexDef* index = GetIndexDef(i);
        if (index->GetColumnCount() < count) continue;
        // A temporary index is visible only to the session it carries.
        if (index->Temporary() && index->SessionID() != SessionID) continue;
        if (LeadingColumnsMatch(*index, names, *FieldNames, *AscDescList, *CaseSensitivityList, FieldDefs, false))
            return index->ObjectID();
    }
    return -1;
}

// Looks only for a primary or unique index whose columns are exactly the requested ones, each in
// the opposite direction. Empty lists give -1.
int32_t TVOZIndexDefs::FindUniqueIndexInReverse(const std::vector<std::string>* FieldNames,
                                                const std::vector<std::string>* AscDescList,
                                                const std::vector<std::string>* CaseSensitivityList,
                                                int32_t SessionID, const TVOZFieldDefs* FieldDefs) const {
    const std::vector<std::u16string> names = CheckedUpperNames(FieldNames, AscDescList, CaseSensitivityList);
    const int32_t count = static_cast<int32_t>(names.size());
    for (int32_t i = 0; i < GetCount() && count > 0; ++i) {
        const TVOZIndexDef* index = GetIndexDef(i);
        if (index->GetColumnCount() != count || !(index->Primary() || index->Unique())) continue;
        if (index->Temporary() && index->SessionID() != SessionID) continue;
        if (LeadingColumnsMatch(*index, names, *FieldNames, *AscDescList, *CaseSensitivityList, FieldDefs, true))
            return index->ObjectID();
    }
    return -1;
}

// ---------------------------------------------------------------------------
// TVOZConstraintDefs

bool TVOZConstraintDefs::IsOwnKind(const TVOZMetaObjectDef* Def) const {
    return dynamic_cast<const TVOZConstraintDef*>(Def) != nullptr;
}

TVOZConstraintDefNotNull* TVOZConstraintDefs::AddNotNull() { return AddNew<TVOZConstraintDefNotNull>(FDefsList); }
TVOZConstraintDefCheck* TVOZConstraintDefs::AddCheck() { return AddNew<TVOZConstraintDefCheck>(FDefsList); }
TVOZConstraintDefPrimary* TVOZConstraintDefs::AddPK() { return AddNew<TVOZConstraintDefPrimary>(FDefsList); }
TVOZConstraintDefUnique* TVOZConstraintDefs::AddUnique() { return AddNew<TVOZConstraintDefUnique>(FDefsList); }

// A type byte goes before each definition so that LoadFromStream can create the right class before
// reading it.
void TVOZConstraintDefs::SaveToStream(rtl::TStream& Stream) const {
    WriteI32(Stream, GetCount(), err::E10158.Code);
    for (int32_t i = 0; i < GetCount(); ++i) {
        const TVOZConstraintDef* def = GetDef(i);
        WriteU8(Stream, def->ConstraintType(), err::E10219.Code);
        def->SaveToStream(Stream);
    }
}

void TVOZConstraintDefs::LoadFromStream(rtl::TStream& Stream) {
    Clear();
    const int32_t count = LoadCount(Stream);
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t type = ReadU8(Stream, err::E10220.Code);
        TVOZConstraintDef* def;
        switch (type) {
            case ctPK: def = AddPK(); break;
            case ctUnique: def = AddUnique(); break;
            case ctNotNull: def = AddNotNull(); break;
            case ctCheck: def = AddCheck(); break;
            // An unknown type byte throws; the definitions already read stay in the list.
            default: throw EVOZException::Fmt(err::E30316, static_cast<int32_t>(type));
        }
        // The definition is in the list before its fields are read.
        def->LoadFromStream(Stream);
    }
}

void TVOZConstraintDefs::Assign(const TVOZMetaObjectDefs& Source) {
    if (&Source == this) return;
    Clear();
    for (int32_t i = 0; i < Source.GetCount(); ++i) {
        // A source item that is not a constraint throws an invalid cast, leaving the items copied
        // so far.
        const TVOZConstraintDef& src = CastSource<TVOZConstraintDef>(*Source.GetDef(i));
        TVOZConstraintDef* def;
        switch (src.ConstraintType()) {
            case ctPK: def = AddPK(); break;
            case ctUnique: def = AddUnique(); break;
            case ctNotNull: def = AddNotNull(); break;
            case ctCheck: def = AddCheck(); break;
            default: throw EVOZException(err::E30035);
        }
        def->Assign(src);
    }
}

// Uses this list's Assign, so there is no duplicate-name check here, then takes the source's
// loaded item count.
void TVOZConstraintDefs::AssignLoaded(const TVOZMetaObjectDefs& Source) {
    if (&Source == this) return;
    Assign(Source);
    FLoadedItemCount = Source.LoadedItemCount();
}

// ---------------------------------------------------------------------------

TVOZConstraintDefUnique* AddConstraintForIndex(const TVOZIndexDef& IndexDef, TVOZConstraintDefs& ConstraintDefs) {
    // An index that is neither primary nor unique adds nothing and returns null. Primary is tested
    // first, so an index that is both becomes a PRIMARY KEY.
    TVOZConstraintDefUnique* def;
    std::string name;
    if (IndexDef.Primary()) {
        def = ConstraintDefs.AddPK();
        name = "C_PK";
    } else if (IndexDef.Unique()) {
        def = ConstraintDefs.AddUnique();
        name = "C_Unique";
    } else {
        return nullptr;
    }
    def->SetIndexName(IndexDef.Name());
    def->SetIndexObjectID(IndexDef.ObjectID());
    for (int32_t i = 0; i < IndexDef.GetColumnCount(); ++i) {
        TVOZConstraintColumn col;
        col.ColumnName = rtl::WideToCp1256(IndexDef.GetIndexColumn(i)->FieldName());
        // The name joins the prefix and the column names with "$": a unique index on A and B gives
        // "C_Unique$A$B". The column object IDs keep their defaults.
        name += "$" + col.ColumnName;
        def->Columns.push_back(std::move(col));
    }
    // Cut to MaxNameLength (255) so that the name fits the stored form.
    if (name.size() > MaxNameLength) name.resize(MaxNameLength);
    def->SetName(name);
    return def;
}
}  // namespace voz
