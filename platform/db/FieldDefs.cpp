/*
 * Keeps a data set's column definitions in a list it owns, with names unique ignoring case, and
 * counts every change. Each definition refers back to its list, so every setter goes through Touch
 * to NoteChange. FieldNo works out a definition's number from its place in the list rather than
 * storing it. Update runs the updater once, then not again until SetUpdated(false).
 */
#include "platform/db/FieldDefs.h"

#include <algorithm>

#include "platform/db/DBConsts.h"
#include "platform/db/DBError.h"
#include "platform/db/DBUtils.h"

namespace db {

TFieldDef::TFieldDef(TFieldDefs& Owner, std::string Name, TFieldType DataType, int32_t Size, bool Required)
    : LOwner(Owner), FName(std::move(Name)), FDataType(DataType), FSize(Size) {
    // This moves the change counter, on top of the NoteChange in Add.
    SetRequired(Required);
}

void TFieldDef::SetName(std::string Value) {
    // A rename that changes only the case is allowed, and an empty name is not checked, so several
    // unnamed definitions may coexist.
    if (!SameText(Value, FName) && !Value.empty() && LOwner.IndexOf(Value) >= 0)
        DatabaseErrorFmt(SDuplicateFieldName, LOwner.Owner(), Value);
    FName = std::move(Value);
    Touch();
}

void TFieldDef::SetRequired(bool Value) {
    FAttributes = Value ? (FAttributes | faRequired) : (FAttributes & ~faRequired);
    Touch();
}

int32_t TFieldDef::FieldNo() const {
    // Linear search: the third definition in the list returns 3.
    for (int32_t i = 0; i < LOwner.Count(); ++i)
        if (LOwner.FItems[i].get() == this) return i + 1;
    return 0;
}

TFieldDef& TFieldDefs::Add(const std::string& Name, TFieldType DataType, int32_t Size, bool Required) {
    // Unlike AddFieldDef, Add refuses an empty name.
    if (Name.empty()) DatabaseError(SFieldNameMissing, LOwner);
    if (IndexOf(Name) >= 0) DatabaseErrorFmt(SDuplicateFieldName, LOwner, Name);
    FItems.push_back(std::make_unique<TFieldDef>(*this, Name, DataType, Size, Required));
    NoteChange();
    return *FItems.back();
}

TFieldDef& TFieldDefs::AddFieldDef() {
    FItems.push_back(std::make_unique<TFieldDef>(*this, std::string(), ftUnknown, 0, false));
    NoteChange();
    return *FItems.back();
}

void TFieldDefs::Delete(int32_t Index) {
    // Items raises for an index out of range before anything is erased.
    Items(Index);
    FItems.erase(FItems.begin() + Index);
    NoteChange();
}

void TFieldDefs::Clear() {
    FItems.clear();
    NoteChange();
}

void TFieldDefs::Assign(const TFieldDefs& Source) {
    // Assigning to itself would clear the source before copying it.
    if (&Source == this) return;
    Clear();
    Reserve(Source.Count());
    for (const auto& d : Source.FItems) {
        TFieldDef& n = AddFieldDef();
        // Members are copied directly, bypassing the setters and the duplicate-name check.
        n.FName = d->FName;
        n.FDataType = d->FDataType;
        n.FSize = d->FSize;
        n.FPrecision = d->FPrecision;
        n.FAttributes = d->FAttributes;
        n.FInternalCalcField = d->FInternalCalcField;
    }
    NoteChange();
}

TFieldDef& TFieldDefs::Items(int32_t Index) const {
    if (Index < 0 || Index >= Count()) DatabaseError(SFieldIndexError, LOwner);
    return *FItems[Index];
}

int32_t TFieldDefs::IndexOf(const std::string& Name) const {
    for (int32_t i = 0; i < Count(); ++i)
        if (SameText(FItems[i]->Name(), Name)) return i;
    return -1;
}

TFieldDef& TFieldDefs::Find(const std::string& Name) const {
    const int32_t i = IndexOf(Name);
    if (i < 0) DatabaseErrorFmt(SFieldNotFound, LOwner, Name);
    return *FItems[i];
}

void TFieldDefs::Update() {
    if (FUpdated) return;
    if (FUpdater) FUpdater();
    // FUpdated is set only after the updater returns, so an updater that throws leaves the list
    // out of date.
    FUpdated = true;
}

}  // namespace db
