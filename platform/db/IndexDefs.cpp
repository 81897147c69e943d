/*
 * Keeps a data set's index definitions, with names unique ignoring case except for empty ones. A
 * list can be left due with a filler: MakeDue empties it and has the filler refill it, and members
 * that read or add call Settle first. GetIndexForFields picks an index whose leading fields are
 * the requested ones. It prefers an index with exactly those fields over one that has more.
 */
#include "platform/db/IndexDefs.h"

#include "platform/db/DBConsts.h"
#include "platform/db/DBError.h"
#include "platform/db/DBUtils.h"

namespace db {

TIndexDef::TIndexDef(TIndexDefs& Owner, std::string Name, std::string Fields, TIndexOptions Options)
    : LOwner(Owner), FName(std::move(Name)), FFields(std::move(Fields)), FOptions(Options) {}

void TIndexDef::SetName(std::string Value) {
    // An empty name is not checked, so several unnamed definitions may coexist; a change of case
    // alone is allowed.
    if (!Value.empty() && !SameText(Value, FName) && LOwner.IndexOf(Value) >= 0)
        DatabaseErrorFmt(SDuplicateIndexName, LOwner.Owner(), Value);
    FName = std::move(Value);
}

void TIndexDef::Assign(const TIndexDef& Source) {
    // Every setting but the owner is copied, so the definition stays in its own list.
    FName = Source.FName;
    FFields = Source.FFields;
    FDescFields = Source.FDescFields;
    FCaseInsFields = Source.FCaseInsFields;
    FExpression = Source.FExpression;
    FSource = Source.FSource;
    FOptions = Source.FOptions;
    FGroupingLevel = Source.FGroupingLevel;
}

void TIndexDefs::MakeDue() {
    TIndexDefsFiller* filler = LDue;
    // The list stops being due before the filler runs, and the filler starts from an empty list.
    LDue = nullptr;
    FItems.clear();
    filler->FillIndexDefs(*this);
}

TIndexDef& TIndexDefs::Add(const std::string& Name, const std::string& Fields, TIndexOptions Options) {
    Settle();
    // Empty names skip the duplicate check.
    if (!Name.empty() && IndexOf(Name) >= 0) DatabaseErrorFmt(SDuplicateIndexName, LOwner, Name);
    FItems.push_back(std::make_unique<TIndexDef>(*this, Name, Fields, Options));
    return *FItems.back();
}

TIndexDef& TIndexDefs::AddIndexDef() {
    Settle();
    FItems.push_back(std::make_unique<TIndexDef>(*this, std::string(), std::string(), 0));
    return *FItems.back();
}

void TIndexDefs::Delete(int32_t Index) {
    Items(Index);  // settles a due list
    FItems.erase(FItems.begin() + Index);
}

void TIndexDefs::Clear() {
    // Clearing also drops a pending fill, so the cleared list stays empty.
    LDue = nullptr;
    FItems.clear();
}

void TIndexDefs::Assign(const TIndexDefs& Source) {
    if (&Source == this) return;
    // A due source is settled first, so its filled entries are the ones copied.
    Source.Settle();
    Clear();
    // Assign copies the names as well, without a duplicate check.
    for (const auto& d : Source.FItems) AddIndexDef().Assign(*d);
}

TIndexDef& TIndexDefs::Items(int32_t Index) const {
    if (Index < 0 || Index >= Count()) DatabaseError(SFieldIndexError, LOwner);
    return *FItems[Index];
}

int32_t TIndexDefs::IndexOf(const std::string& Name) const {
    Settle();
    for (int32_t i = 0; i < Count(); ++i)
        if (SameText(FItems[i]->Name(), Name)) return i;
    return -1;
}

TIndexDef& TIndexDefs::Find(const std::string& Name) const {
    const int32_t i = IndexOf(Name);
    if (i < 0) DatabaseErrorFmt(SIndexNotFound, LOwner, Name);
    return *FItems[i];
}

namespace {

// The index's fields begin with the list's fields, name by name (so "Name"
// does not match an index on "NameX").
bool StartsWithFields(const std::vector<std::string>& IndexFields, const std::vector<std::string>& Wanted) {
    // An index on "Name;Id" matches "Name" but not "Name;Id;X", which fails here on its length.
    if (Wanted.size() > IndexFields.size()) return false;
    for (size_t i = 0; i < Wanted.size(); ++i)
        if (!SameText(IndexFields[i], Wanted[i])) return false;
    return true;
}

}  // namespace

TIndexDef* TIndexDefs::GetIndexForFields(const std::string& Fields, bool CaseInsensitive) {
    Update();
    const std::vector<std::string> wanted = SplitFieldNames(Fields);
    // An empty field list matches no index.
    if (wanted.empty()) return nullptr;
    Settle();
    // With indexes "A;B" and then "A", a request for "A" gets "A" in the exact pass; "A;B" is
    // taken only if no exact match exists.
    for (const bool exact : {true, false}) {
        for (const auto& def : FItems) {
            // Descending and expression indexes are never chosen.
            if (def->Options() & (ixDescending | ixExpression)) continue;
            // A case-insensitive request takes only case-insensitive indexes; a case-sensitive
            // request takes either kind.
            if (CaseInsensitive && !(def->Options() & ixCaseInsensitive)) continue;
            const std::vector<std::string> have = SplitFieldNames(def->Fields());
            if (exact ? (have.size() == wanted.size() && StartsWithFields(have, wanted))
                      : StartsWithFields(have, wanted))
                return def.get();
        }
    }
    return nullptr;
}

TIndexDef& TIndexDefs::FindIndexForFields(const std::string& Fields) {
    TIndexDef* def = GetIndexForFields(Fields, false);
    if (def == nullptr) DatabaseErrorFmt(SNoIndexForFields, LOwner, Fields);
    return *def;
}

void TIndexDefs::Update() {
    // As in TFieldDefs: the updater runs once until FUpdated is reset, and one that throws leaves
    // the list out of date.
    if (FUpdated) return;
    if (FUpdater) FUpdater();
    FUpdated = true;
}

}  // namespace db
