// Parameters of a statement: a list of named values with their field types,
// found by name ignoring case, and the parser that finds the parameters of
// an SQL text (a colon followed by a name, outside quoted text).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Component.h"
#include "platform/db/DBVariants.h"
#include "platform/db/FieldType.h"

namespace db {

class TField;

enum TParamType : uint8_t { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

class TParams;

class TParam {
public:
    TParam(TParams* Owner, std::string Name, TFieldType DataType, TParamType ParamType);

    const std::string& Name() const { return FName; }
    void SetName(std::string Value);
    TFieldType DataType() const { return FDataType; }
    void SetDataType(TFieldType Value);
    TParamType ParamType() const { return FParamType; }
    void SetParamType(TParamType Value) { FParamType = Value; }
    // A value was given to the parameter (cleared by Clear()).
    bool Bound() const { return FBound; }
    void SetBound(bool Value) { FBound = Value; }

    bool IsNull() const { return VarIsNull(FValue); }
    void Clear();  // NULL, type kept

    const Variant& Value() const { return FValue; }
    // Sets the type from the value's kind while the type is unknown.
    void SetValue(const Variant& Value);

    std::string AsString() const { return VarToStr(FValue); }
    void SetAsString(const std::string& Value) { SetTyped(ftString, Variant(Value)); }
    std::u16string AsWideString() const { return VarToWideStr(FValue); }
    void SetAsWideString(const std::u16string& Value) { SetTyped(ftWideString, Variant(Value)); }
    int32_t AsInteger() const { return static_cast<int32_t>(VarAsInt64(FValue)); }
    void SetAsInteger(int32_t Value) { SetTyped(ftInteger, Variant(Value)); }
    int16_t AsSmallInt() const { return static_cast<int16_t>(VarAsInt64(FValue)); }
    void SetAsSmallInt(int16_t Value) { SetTyped(ftSmallint, Variant(Value)); }
    uint16_t AsWord() const { return static_cast<uint16_t>(VarAsInt64(FValue)); }
    void SetAsWord(uint16_t Value) { SetTyped(ftWord, Variant(Value)); }
    int64_t AsLargeInt() const { return VarAsInt64(FValue); }
    void SetAsLargeInt(int64_t Value) { SetTyped(ftLargeint, Variant(Value)); }
    double AsFloat() const { return VarAsDouble(FValue); }
    void SetAsFloat(double Value) { SetTyped(ftFloat, Variant(Value)); }
    double AsCurrency() const { return VarAsDouble(FValue); }
    void SetAsCurrency(double Value) { SetTyped(ftCurrency, Variant::Currency(Value)); }
    bool AsBoolean() const { return VarAsBoolean(FValue); }
    void SetAsBoolean(bool Value) { SetTyped(ftBoolean, Variant(Value)); }
    rtl::TDateTime AsDateTime() const { return VarAsDateTime(FValue); }
    void SetAsDateTime(rtl::TDateTime Value) { SetTyped(ftDateTime, Variant::Date(Value)); }
    void SetAsDate(rtl::TDateTime Value) { SetTyped(ftDate, Variant::Date(Value)); }
    void SetAsTime(rtl::TDateTime Value) { SetTyped(ftTime, Variant::Date(Value)); }
    // BLOB and memo values: the raw bytes (8-bit text for a memo).
    std::string AsBlob() const { return VarToStr(FValue); }
    void SetAsBlob(const std::string& Value) { SetTyped(ftBlob, Variant(Value)); }
    std::string AsMemo() const { return VarToStr(FValue); }
    void SetAsMemo(const std::string& Value) { SetTyped(ftMemo, Variant(Value)); }
    void SetAsWideMemo(const std::u16string& Value) { SetTyped(ftWideMemo, Variant(Value)); }

    // Type, name (when unnamed) and value of a field.
    void AssignField(const TField& Field);
    void AssignFieldValue(const TField& Field, const Variant& Value);
    // Everything but the owner.
    void Assign(const TParam& Source);

private:
    void SetTyped(TFieldType Type, Variant Value);

    TParams* LOwner;
    std::string FName;
    TFieldType FDataType;
    TParamType FParamType;
    Variant FValue = Variant::Null();
    bool FBound = false;
};

class TParams {
public:
    explicit TParams(const TComponent* Owner = nullptr) : LOwner(Owner) { NamesChanged(); }
    TParams(const TParams&) = delete;
    TParams& operator=(const TParams&) = delete;

    const TComponent* Owner() const { return LOwner; }
    TParam& CreateParam(TFieldType DataType, const std::string& Name, TParamType ParamType);
    TParam& AddParam() { return CreateParam(ftUnknown, "", ptUnknown); }
    void Delete(int32_t Index);
    void Clear() {
        FItems.clear();
        NamesChanged();
    }
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    // Inline: a prepared query's run hands every parameter through it.
    TParam& Items(int32_t Index) const {
        if (Index < 0 || Index >= Count()) [[unlikely]]
            IndexError();
        return *FItems[static_cast<size_t>(Index)];
    }
    TParam& operator[](int32_t Index) const { return Items(Index); }

    // Moves whenever a parameter is added, removed or renamed, so that a
    // reader that noted it may take the names as they were then; no other
    // list bears a stamp this one bore.
    uint64_t NamesStamp() const { return FNamesStamp; }

    TParam* FindParam(std::string_view Name) const;  // case ignored; nullptr when absent
    TParam& ParamByName(std::string_view Name) const;  // "Parameter '%s' not found"
    // Copies the list: same parameters, names, types and values.
    void Assign(const TParams& Source);
    // Each parameter of this list takes type and value of the parameter of
    // the same name in Source (case ignored); others keep theirs.
    void AssignValues(const TParams& Source);

    // Finds the parameters of an SQL text: a colon followed by a name
    // (letters, digits, '_', or any text between double quotes) outside text
    // quoted with ' or ", one parameter per occurrence; "::" stands for one
    // colon. Returns the text with each parameter replaced by '?'. With
    // DoCreate the list is cleared and filled with the names in order.
    std::string ParseSQL(const std::string& SQL, bool DoCreate);

private:
    friend class TParam;
    void NamesChanged();
    [[noreturn]] void IndexError() const;

    const TComponent* LOwner;
    std::vector<std::unique_ptr<TParam>> FItems;
    uint64_t FNamesStamp = 0;
};

}  // namespace db
