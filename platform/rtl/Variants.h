// The runtime's variant: one value of a small set of types, tagged with
// the variant type codes of the platform (varInteger, varOleStr, ...), so
// that code that branches on the type code, and messages that show it,
// keep their meaning.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/rtl/DateTime.h"

namespace rtl {

enum TVarType : uint16_t {
    varEmpty = 0x0000,
    varNull = 0x0001,
    varSmallint = 0x0002,
    varInteger = 0x0003,
    varSingle = 0x0004,
    varDouble = 0x0005,
    varCurrency = 0x0006,
    varDate = 0x0007,
    varOleStr = 0x0008,
    varBoolean = 0x000B,
    varShortInt = 0x0010,
    varByte = 0x0011,
    varWord = 0x0012,
    varLongWord = 0x0013,
    varInt64 = 0x0014,
    varUInt64 = 0x0015,
    varString = 0x0100,   // 8-bit text
    varUString = 0x0102,  // UTF-16 text
    varArray = 0x200C,    // an array of variants (several fields' values at once)
};

class Variant {
public:
    Variant() = default;  // varEmpty
    static Variant Null() {
        Variant v;  // built in place: moving an empty std::variant trips a false uninitialised warning
        v.FType = varNull;
        return v;
    }

    Variant(int8_t v) : Variant(varShortInt, int64_t{v}) {}
    Variant(int16_t v) : Variant(varSmallint, int64_t{v}) {}
    Variant(int32_t v) : Variant(varInteger, int64_t{v}) {}
    Variant(int64_t v) : Variant(varInt64, v) {}
    Variant(uint8_t v) : Variant(varByte, uint64_t{v}) {}
    Variant(uint16_t v) : Variant(varWord, uint64_t{v}) {}
    Variant(uint32_t v) : Variant(varLongWord, uint64_t{v}) {}
    Variant(uint64_t v) : Variant(varUInt64, v) {}
    Variant(float v) : Variant(varSingle, static_cast<double>(v)) {}
    Variant(double v) : Variant(varDouble, v) {}
    Variant(bool v) : Variant(varBoolean, v) {}
    Variant(std::string v) : Variant(varString, std::move(v)) {}
    Variant(const char* v) : Variant(varString, std::string(v)) {}
    Variant(std::u16string v) : Variant(varUString, std::move(v)) {}
    static Variant Currency(double v) { return Variant(varCurrency, v); }
    static Variant Date(TDateTime v) { return Variant(varDate, v); }
    static Variant OleStr(std::u16string v) { return Variant(varOleStr, std::move(v)); }
    static Variant Array(std::vector<Variant> items) {
        Variant v;
        v.FType = varArray;
        v.FArray = std::make_shared<const std::vector<Variant>>(std::move(items));
        return v;
    }

    TVarType VarType() const { return FType; }
    bool IsEmpty() const { return FType == varEmpty; }
    bool IsNull() const { return FType == varNull; }
    bool IsArray() const { return FType == varArray; }

    // The value as stored; raise std::bad_variant_access for another kind.
    int64_t AsInt64() const { return std::get<int64_t>(FValue); }
    uint64_t AsUInt64() const { return std::get<uint64_t>(FValue); }
    double AsDouble() const { return std::get<double>(FValue); }  // single, double, currency, date
    bool AsBoolean() const { return std::get<bool>(FValue); }
    const std::string& AsString() const { return std::get<std::string>(FValue); }
    const std::u16string& AsWideString() const { return std::get<std::u16string>(FValue); }
    // The items of an array variant (items are shared between copies, and
    // never changed once made).
    const std::vector<Variant>& ArrayItems() const {
        if (FType != varArray) throw std::bad_variant_access();
        return *FArray;
    }

    // Same type and same value; arrays compare item by item.
    friend bool operator==(const Variant& a, const Variant& b) {
        if (a.FType != b.FType) return false;
        if (a.FType == varArray) return a.ArrayItems() == b.ArrayItems();
        return a.FValue == b.FValue;
    }

private:
    using Value = std::variant<std::monostate, int64_t, uint64_t, double, bool, std::string, std::u16string>;
    Variant(TVarType type, Value value) : FType(type), FValue(std::move(value)) {}

    TVarType FType = varEmpty;
    Value FValue;
    std::shared_ptr<const std::vector<Variant>> FArray;  // the items of varArray
};

}  // namespace rtl
