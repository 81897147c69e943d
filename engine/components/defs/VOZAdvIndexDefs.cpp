// The advanced index definition and its list.
#include <string>

#include "engine/components/defs/VOZAdvDefs.h"
#include "engine/foundation/VOZExcept.h"
#include "platform/db/DBUtils.h"
#include "platform/rtl/SysUtils.h"

namespace voz {

// Copies every property, Temporary included, field for field; self-assignment returns at once.
void TVOZAdvIndexDef::Assign(const TVOZAdvIndexDef& Source) {
    if (&Source == this) return;
    FName = Source.FName;
    FFields = Source.FFields;
    FDescFields = Source.FDescFields;
    FCaseInsFields = Source.FCaseInsFields;
    FOptions = Source.FOptions;
    FMaxIndexedSizes = Source.FMaxIndexedSizes;
    FTemporary = Source.FTemporary;
}

// Takes the pending filler out of LDue and empties the list before FillAdvIndexDefs rebuilds it,
// so LDue is already null while the filler runs.
void TVOZAdvIndexDefs::MakeDue() {
    TVOZAdvIndexDefsFiller* filler = LDue;
    LDue = nullptr;
    FItems.clear();
    filler->FillAdvIndexDefs(*this);
}

TVOZAdvIndexDef& TVOZAdvIndexDefs::Items(int32_t Index) const {
    if (Index < 0 || Index >= Count()) throw rtl::ERangeError("Range check error");
    return *FItems[static_cast<size_t>(Index)];
}

// The list takes ownership of Value and destroys the definition held at Index before; a null Value
// is stored as null.
void TVOZAdvIndexDefs::SetItems(int32_t Index, std::unique_ptr<TVOZAdvIndexDef> Value) {
    if (Index < 0 || Index >= Count()) throw rtl::ERangeError("Range check error");
    FItems[static_cast<size_t>(Index)] = std::move(Value);
}

TVOZAdvIndexDef& TVOZAdvIndexDefs::AddIndexDef() {
    Settle();
    FItems.push_back(std::make_unique<TVOZAdvIndexDef>());
    return *FItems.back();
}

TVOZAdvIndexDef& TVOZAdvIndexDefs::Add(const std::string& Name, const std::string& Fields,
                                       db::TIndexOptions Options, bool Temporary, const std::string& DescFields,
                                       const std::string& CaseInsFields, const std::string& MaxIndexedSizes) {
    TVOZAdvIndexDef& def = AddIndexDef();
    def.SetName(Name);
    def.SetFields(Fields);
    def.SetOptions(Options);
    def.SetTemporary(Temporary);
    def.SetDescFields(DescFields);
    def.SetCaseInsFields(CaseInsFields);
    def.SetMaxIndexedSizes(MaxIndexedSizes);
    return def;
}

// Names are matched with db::SameText, and only the first match is removed. When none matches,
// E20190 is raised with the name.
void TVOZAdvIndexDefs::DeleteIndexDef(const std::string& IndexName) {
    Settle();
    for (auto it = FItems.begin(); it != FItems.end(); ++it)
        if (db::SameText((*it)->Name(), IndexName)) {
            FItems.erase(it);
            return;
        }
    throw EVOZException::Fmt(err::E20190, IndexName);
}

// Returns the first definition whose name matches under db::SameText, as a pointer to the item the
// list owns, or nullptr.
TVOZAdvIndexDef* TVOZAdvIndexDefs::Find(const std::string& Name) const {
    Settle();
    for (const auto& def : FItems)
        if (db::SameText(def->Name(), Name)) return def.get();
    return nullptr;
}

// With SkipTemporaryIndexes set, definitions whose Temporary() is true are left out. For example,
// a source with 3 indexes, one of them temporary, gives 2 copies. With the flag unset, every
// definition is copied.
void TVOZAdvIndexDefs::Assign(const TVOZAdvIndexDefs& Source, bool SkipTemporaryIndexes) {
    if (&Source == this) return;
    Source.Settle();
    Clear();
    for (const auto& src : Source.FItems)
        if (!SkipTemporaryIndexes || !src->Temporary()) AddIndexDef().Assign(*src);
}

void TVOZAdvIndexDefs::Update() {
    // An empty updater makes this a no-op.
    if (FUpdater) FUpdater();
}

}  // namespace voz
