// The advanced column definition and its list.
#include <string>

#include "engine/components/defs/VOZAdvDefs.h"
#include "engine/foundation/VOZExcept.h"
#include "platform/db/DBUtils.h"
#include "platform/rtl/SysUtils.h"

namespace voz {

namespace {

// Only 'a' to 'z' are changed. Every other byte, including those above 127, is returned as is, so
// letters of other code pages must match byte for byte.
char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Equal but for the case of ASCII letters, as the list's Find compares
// (asked for every value an INSERT stores: no copies made).
bool SameAsciiUpper(const std::string& a, const std::string& b) {
    // Different lengths never match, because each byte is compared only with the byte at the same
    // position. For example, "ID" and "IDX" fail here before any byte is read.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    return true;
}

}  // namespace

TVOZAdvFieldDef::TVOZAdvFieldDef() = default;

TVOZAdvFieldDef::~TVOZAdvFieldDef() = default;

// Copies every property of Source, with the default, minimum and maximum values copied as own data
// (second argument true). The link to the owning list is not copied, so it stays as Adopt set it
// for this definition.
void TVOZAdvFieldDef::Assign(const TVOZAdvFieldDef& Source) {
    if (&Source == this) return;
    // Touch is called before the properties change, even when every copied value already equals
    // the current one.
    Touch();
    FName = Source.FName;
    FObjectID = Source.FObjectID;
    FDataType = Source.FDataType;
    FRequired = Source.FRequired;
    FSize = Source.FSize;
    FDefaultValue.Assign(Source.FDefaultValue, true);
    FMinValue.Assign(Source.FMinValue, true);
    FMaxValue.Assign(Source.FMaxValue, true);
    FAutoincIncrement = Source.FAutoincIncrement;
    FAutoincInitialValue = Source.FAutoincInitialValue;
    FAutoincMinValue = Source.FAutoincMinValue;
    FAutoincMaxValue = Source.FAutoincMaxValue;
    FAutoincCycled = Source.FAutoincCycled;
    FBLOBCompressionAlgorithm = Source.FBLOBCompressionAlgorithm;
    FBLOBCompressionMode = Source.FBLOBCompressionMode;
    FBLOBBlockSize = Source.FBLOBBlockSize;
}

// Takes the pending filler out of LDue and empties the list before FillAdvFieldDefs rebuilds it.
// The filler therefore starts from an empty list, and LDue is already null while it runs.
void TVOZAdvFieldDefs::MakeDue() {
    TVOZAdvFieldDefsFiller* filler = LDue;
    LDue = nullptr;
    FItems.clear();
    NoteChange();
    filler->FillAdvFieldDefs(*this);
}

TVOZAdvFieldDef& TVOZAdvFieldDefs::Items(int32_t Index) const {
    // Valid indexes are 0 to Count()-1. For example, with 3 items an Index of 3 or -1 raises
    // ERangeError instead of reading past the vector.
    if (Index < 0 || Index >= Count()) throw rtl::ERangeError("Range check error");
    return *FItems[static_cast<size_t>(Index)];
}

// The list takes ownership of Value, and the definition held at Index before is destroyed. A
// non-null Value is first linked to this list by Adopt; a null Value is stored as null.
void TVOZAdvFieldDefs::SetItems(int32_t Index, std::unique_ptr<TVOZAdvFieldDef> Value) {
    if (Index < 0 || Index >= Count()) throw rtl::ERangeError("Range check error");
    if (Value) Adopt(*Value);
    FItems[static_cast<size_t>(Index)] = std::move(Value);
    NoteChange();
}

// Only the owner link changes; the definition stays wherever it is stored.
TVOZAdvFieldDef& TVOZAdvFieldDefs::Adopt(TVOZAdvFieldDef& Def) noexcept {
    Def.LOwner = this;
    return Def;
}

// The new definition is owned by FItems and linked back to this list. The returned reference stays
// valid until the item is deleted, replaced or the list is cleared.
TVOZAdvFieldDef& TVOZAdvFieldDefs::AddFieldDef() {
    Settle();
    FItems.push_back(std::make_unique<TVOZAdvFieldDef>());
    NoteChange();
    return Adopt(*FItems.back());
}

TVOZAdvFieldDef& TVOZAdvFieldDefs::Add(const std::string& Name, TVOZAdvancedFieldType DataType, int32_t Size,
                                       bool Required, TCompressionAlgorithm BLOBCompressionAlgorithm,
                                       uint8_t BLOBCompressionMode) {
    // The definition is appended before its setters run, so if a setter throws, the partly set
    // definition stays in the list.
    TVOZAdvFieldDef& def = AddFieldDef();
    def.SetName(Name);
    def.SetDataType(DataType);
    def.SetSize(Size);
    def.SetRequired(Required);
    def.SetBLOBCompressionAlgorithm(BLOBCompressionAlgorithm);
    def.SetBLOBCompressionMode(BLOBCompressionMode);
    return def;
}

// Names are matched with db::SameText, and only the first match is removed. When none matches,
// E30349 is raised with the name and the list is left unchanged.
void TVOZAdvFieldDefs::DeleteFieldDef(const std::string& FieldName) {
    Settle();
    for (auto it = FItems.begin(); it != FItems.end(); ++it)
        if (db::SameText((*it)->Name(), FieldName)) {
            FItems.erase(it);
            NoteChange();
            return;
        }
    throw EVOZException::Fmt(err::E30349, FieldName);
}

// Matches through SameAsciiUpper, so "id" finds "ID". Returns the first match in list order, as a
// pointer to the item the list owns, or nullptr when none matches.
TVOZAdvFieldDef* TVOZAdvFieldDefs::Find(const std::string& Name) const {
    Settle();
    for (const auto& def : FItems)
        if (SameAsciiUpper(def->Name(), Name)) return def.get();
    return nullptr;
}

// Dropping LDue along with the items means a cleared list is not refilled by the filler that was
// pending.
void TVOZAdvFieldDefs::Clear() noexcept {
    LDue = nullptr;
    FItems.clear();
    NoteChange();
}

// Both lists are settled before the exchange, so each pending fill happens in its own list. After
// the swap, each list adopts the items it now holds, so owner links point at the list that owns
// them.
void TVOZAdvFieldDefs::SwapItems(TVOZAdvFieldDefs& Other) {
    Settle();
    Other.Settle();
    FItems.swap(Other.FItems);
    for (const auto& def : FItems) Adopt(*def);
    for (const auto& def : Other.FItems) Other.Adopt(*def);
    NoteChange();
    Other.NoteChange();
}

// Clear also drops this list's pending filler. Each source definition is then copied into a fresh
// item that this list owns and adopts, so no definition is shared with Source.
void TVOZAdvFieldDefs::Assign(const TVOZAdvFieldDefs& Source) {
    if (&Source == this) return;
    Source.Settle();
    Clear();
    Reserve(static_cast<int32_t>(Source.FItems.size()));
    for (const auto& src : Source.FItems) AddFieldDef().Assign(*src);
}

}  // namespace voz
