// Conversions of the runtime's variant as the data-access framework uses
// them: field values, parameter values, key values of Locate and Lookup.
// Text converts to numbers and dates in the fixed invariant form; a value
// that cannot be converted raises EVariantError.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variants.h"

namespace db {

using rtl::Variant;

// "Could not convert variant of type (%s) into type (%s)".
class EVariantError : public rtl::EConvertError {
public:
    using rtl::EConvertError::EConvertError;
};

// Empty or NULL.
bool VarIsNull(const Variant& V);
bool VarIsArray(const Variant& V);
Variant VarArrayOf(std::vector<Variant> Items);
std::string VarTypeAsText(rtl::TVarType T);

// NULL and empty give 0, false, "" (the framework's field assignment
// treats them apart before it calls these).
int64_t VarAsInt64(const Variant& V);
double VarAsDouble(const Variant& V);
bool VarAsBoolean(const Variant& V);
rtl::TDateTime VarAsDateTime(const Variant& V);
// 8-bit texts are Windows-1256; numbers and dates in the invariant form.
std::string VarToStr(const Variant& V);
std::u16string VarToWideStr(const Variant& V);

// Equality as Locate and the lookup fields see it: NULL equals NULL only,
// numbers compare by value whatever their width, texts by content (8-bit and
// wide alike), optionally ignoring case.
bool VarSameValue(const Variant& A, const Variant& B, bool IgnoreCase = false);

}  // namespace db
