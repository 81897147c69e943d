/*
 * Holds a statement's parameters as owned TParam objects and rewrites SQL text so each ":name"
 * becomes '?'. Each parameter points back at its TParams, so renaming one, or adding, deleting or
 * clearing, moves the list's names stamp through NamesChanged. Values are kept as variants; a
 * typed setter fixes the parameter's type, while SetValue infers a type only while it is unknown.
 */
#include "platform/db/Params.h"

#include <atomic>
#include <cctype>

#include "platform/db/DBConsts.h"
#include "platform/db/DBError.h"
#include "platform/db/DBUtils.h"

namespace db {

namespace {

TFieldType TypeOfValue(const Variant& V) {
    switch (V.VarType()) {
        // Narrow signed and byte values fit a Smallint; LongWord goes to Largeint because its top
        // values exceed a 32-bit signed integer.
        case rtl::varSmallint: case rtl::varShortInt: case rtl::varByte: return ftSmallint;
        case rtl::varWord: return ftWord;
        case rtl::varInteger: return ftInteger;
        case rtl::varLongWord: case rtl::varInt64: case rtl::varUInt64: return ftLargeint;
        case rtl::varSingle: case rtl::varDouble: return ftFloat;
        case rtl::varCurrency: return ftCurrency;
        case rtl::varDate: return ftDateTime;
        case rtl::varBoolean: return ftBoolean;
        case rtl::varString: return ftString;
        case rtl::varUString: case rtl::varOleStr: return ftWideString;
        default: return ftUnknown;
    }
}

}  // namespace

TParam::TParam(TParams* Owner, std::string Name, TFieldType DataType, TParamType ParamType)
    : LOwner(Owner), FName(std::move(Name)), FDataType(DataType), FParamType(ParamType) {}

void TParam::SetName(std::string Value) {
    if (Value == FName) return;
    FName = std::move(Value);
    if (LOwner) LOwner->NamesChanged();
}

void TParam::SetDataType(TFieldType Value) { FDataType = Value; }

void TParam::Clear() {
    FValue = Variant::Null();
    FBound = false;
}

void TParam::SetValue(const Variant& Value) {
    if (FDataType == ftUnknown) FDataType = TypeOfValue(Value);
    // An empty variant is stored as Null, the same as an explicit null.
    FValue = Value.IsEmpty() ? Variant::Null() : Value;
    FBound = true;
}

void TParam::SetTyped(TFieldType Type, Variant Value) {
    FDataType = Type;
    FValue = std::move(Value);
    FBound = true;
}

void TParam::Assign(const TParam& Source) {
    // Compared before the copy, since afterwards the names are equal; the owner is told here
    // because FName is written directly, not through SetName.
    if (FName != Source.FName && LOwner) LOwner->NamesChanged();
    FName = Source.FName;
    FDataType = Source.FDataType;
    FParamType = Source.FParamType;
    FValue = Source.FValue;
    FBound = Source.FBound;
}

TParam& TParams::CreateParam(TFieldType DataType, const std::string& Name, TParamType ParamType) {
    FItems.push_back(std::make_unique<TParam>(this, Name, DataType, ParamType));
    NamesChanged();
    return *FItems.back();
}

void TParams::Delete(int32_t Index) {
    // Raises the index error for an out-of-range index before erase is reached.
    Items(Index);
    FItems.erase(FItems.begin() + Index);
    NamesChanged();
}

void TParams::NamesChanged() {
    // Drawn from one count for all lists: a list made where a freed one
    // stood cannot repeat a stamp its readers noted.
    static std::atomic<uint64_t> last{0};
    // The constructor calls this too, so a new list starts with a nonzero stamp.
    FNamesStamp = ++last;
}

void TParams::IndexError() const { DatabaseError(SFieldIndexError, LOwner); }

// A name is taken as a view: callers mostly pass a literal, run after run,
// and a name of another length is no match whatever its case.
TParam* TParams::FindParam(std::string_view Name) const {
    // Comparing lengths first skips SameText for most names; with duplicate names the first in the
    // list wins.
    for (const auto& p : FItems)
        if (p->Name().size() == Name.size() && SameText(p->Name(), Name)) return p.get();
    return nullptr;
}

TParam& TParams::ParamByName(std::string_view Name) const {
    TParam* p = FindParam(Name);
    if (p == nullptr) DatabaseErrorFmt(SParameterNotFound, LOwner, std::string(Name));
    return *p;
}

void TParams::Assign(const TParams& Source) {
    // Self-assignment would clear the source before copying it.
    if (&Source == this) return;
    Clear();
    for (const auto& p : Source.FItems) AddParam().Assign(*p);
}

void TParams::AssignValues(const TParams& Source) {
    for (const auto& p : FItems) {
        const TParam* s = Source.FindParam(p->Name());
        if (s == nullptr) continue;
        const std::string name = p->Name();
        const TParamType kind = p->ParamType();
        // Assign copies the source's name and kind as well, so both are put back afterwards.
        p->Assign(*s);
        p->SetName(name);  // the spelling of this list stays
        p->SetParamType(kind);
    }
}

std::string TParams::ParseSQL(const std::string& SQL, bool DoCreate) {
    if (DoCreate) Clear();
    std::string out;
    out.reserve(SQL.size());
    const size_t n = SQL.size();
    size_t i = 0;
    // Bytes at 0x80 and above count, so names in multibyte text stay whole.
    auto isNameChar = [](unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; };
    while (i < n) {
        const char c = SQL[i];
        if (c == '\'' || c == '"') {  // quoted text passes unchanged, doubled quotes included
            const size_t start = i++;
            while (i < n && SQL[i] != c) ++i;
            // An unterminated quote copies to the end of the text; a doubled quote inside, as in
            // 'it''s', ends one run and starts the next, so the text passes through unchanged.
            if (i < n) ++i;
            out.append(SQL, start, i - start);
            continue;
        }
        if (c == ':' && i + 1 < n && SQL[i + 1] == ':') {
            out += ':';
            i += 2;
            continue;
        }
        // For example, "WHERE a = :id AND b = 'x:y'" becomes "WHERE a = ? AND b = 'x:y'" with one
        // parameter, id.
        if (c == ':' && i + 1 < n && (SQL[i + 1] == '"' || isNameChar(static_cast<unsigned char>(SQL[i + 1])))) {
            std::string name;
            if (SQL[i + 1] == '"') {
                size_t j = i + 2;
                while (j < n && SQL[j] != '"') ++j;
                name = SQL.substr(i + 2, j - (i + 2));
                // A quoted name with no closing quote takes the rest of the text.
                i = j < n ? j + 1 : j;
            } else {
                size_t j = i + 1;
                while (j < n && isNameChar(static_cast<unsigned char>(SQL[j]))) ++j;
                name = SQL.substr(i + 1, j - (i + 1));
                i = j;
            }
            // A name used twice makes two parameters, each matching its own '?'.
            if (DoCreate) CreateParam(ftUnknown, name, ptInput);
            out += '?';
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

}  // namespace db

#include "platform/db/Field.h"

namespace db {

void TParam::AssignField(const TField& Field) {
    FDataType = Field.DataType();
    // Named through SetName, so that the list's names stamp moves.
    if (FName.empty()) SetName(Field.FieldName());
    // AssignFieldValue sets the type again, so the type matches the field either way.
    AssignFieldValue(Field, Field.AsVariant());
}

void TParam::AssignFieldValue(const TField& Field, const Variant& Value) {
    FDataType = Field.DataType();
    FValue = Value.IsEmpty() ? Variant::Null() : Value;
    FBound = true;
}

}  // namespace db
