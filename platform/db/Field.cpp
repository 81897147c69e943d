/*
 * Implements the base field. Every read and write goes to the owning data set's GetFieldData and
 * SetFieldData, except while Validate runs, when GetData reads the value under validation instead.
 * Changes to name, kind and size need the data set to be inactive. The typed accessors raise an
 * access error unless a field type overrides them. A few route through others: the large-integer
 * and wide-string forms reach a type through its Integer and String accessors, and SetAsVariant
 * picks an accessor from the variant's type.
 */
#include "platform/db/Field.h"

#include <cstring>

#include "platform/db/DBConsts.h"
#include "platform/db/DBError.h"
#include "platform/db/DataSet.h"
#include "platform/db/FieldDefs.h"
#include "platform/db/FieldTypes.h"
#include "platform/rtl/CodePage.h"

namespace db {

TField::TField(TFieldType DataType, int32_t Size) : FDataType(DataType), FSize(Size) {}

TField::~TField() = default;

void TField::SetFieldName(std::string Value) {
    if (LDataSet != nullptr) {
        LDataSet->CheckInactive();  // a bound field keeps its name while the data set is open
        TField* other = LDataSet->FindField(Value);
        // Finding the field itself is allowed, so setting the current name again passes.
        if (other != nullptr && other != this) DatabaseErrorFmt(SDuplicateFieldName, LDataSet, Value);
    }
    FFieldName = std::move(Value);
}

void TField::SetFieldKind(TFieldKind Value) {
    // An unchanged kind returns before the inactive check, so it succeeds even on an open data
    // set.
    if (FFieldKind == Value) return;
    if (LDataSet != nullptr) LDataSet->CheckInactive();
    FFieldKind = Value;
}

int32_t TField::Index() const { return LDataSet == nullptr ? -1 : LDataSet->Fields().IndexOf(this); }

void TField::SetSize(int32_t Value) {
    if (LDataSet != nullptr) LDataSet->CheckInactive();
    CheckTypeSize(Value);
    FSize = Value;
}

void TField::CheckTypeSize(int32_t Value) const {
    if (Value != 0) DatabaseError(SInvalidFieldSize, this);
}

namespace {

// Whether two names are the same bytes: a loop of its own, as field names
// are a few characters, and a call of the library's comparison costs more
// than comparing them.
bool SameBytes(const std::string& A, const std::string& B) noexcept {
    if (A.size() != B.size()) return false;
    for (size_t i = 0; i < A.size(); ++i)
        if (A[i] != B[i]) return false;
    return true;
}

}  // namespace

bool TField::HoldsMadeSettings(const TFieldDef& Def) const {
    // What CreateFields sets from the definition, then what a new field
    // of the type starts with.
    const TFieldKind made = Def.InternalCalcField() ? fkInternalCalc : fkData;
    // SameBytes is case-sensitive, so a name that differs from the definition only in case counts
    // as changed.
    return SameBytes(FFieldName, Def.Name()) && FFieldKind == made && FRequired == Def.Required() &&
           FReadOnly == ((Def.Attributes() & faReadonly) != 0) && FVisible && Name().empty() &&
           FDisplayLabel.empty() && LLookupDataSet == nullptr && FKeyFields.empty() && FLookupKeyFields.empty() &&
           FLookupResultField.empty() && !OnChange && !OnValidate && !FValidating && OwnSettingsAsMade();
}

bool TField::IsIndexField() const { return LDataSet != nullptr && LDataSet->GetIsIndexField(const_cast<TField*>(this)); }

bool TField::CanModify() const {
    if (FReadOnly || LDataSet == nullptr) return false;
    // While keys are being set, only data fields can be written, whatever the data set's own
    // CanModify says.
    if (LDataSet->State() == dsSetKey) return FFieldKind == fkData;
    return LDataSet->CanModify();
}

bool TField::GetData(void* Buffer) const {
    if (FValidating) {
        // During validation the pending buffer is the value. A nullptr pending buffer means NULL
        // is being stored, so the field reads as NULL.
        if (LValidating == nullptr) return false;
        if (Buffer != nullptr) std::memcpy(Buffer, LValidating, static_cast<size_t>(DataSize()));
        return true;
    }
    if (LDataSet == nullptr) DatabaseErrorFmt(SDataSetMissing, this, DisplayName());
    // A nullptr Buffer asks only whether a value exists, which is how IsNull uses it.
    return LDataSet->GetFieldData(const_cast<TField*>(this), Buffer);
}

void TField::SetData(const void* Buffer) {
    if (LDataSet == nullptr) DatabaseErrorFmt(SDataSetMissing, this, DisplayName());
    if (FReadOnly) {
        // A read-only field is still writable in the states where the data set fills keys, filter
        // values, calculated fields or new values.
        switch (LDataSet->State()) {
            case dsSetKey: case dsFilter: case dsCalcFields: case dsInternalCalc: case dsNewValue: break;
            default: DatabaseErrorFmt(SFieldReadOnly, LDataSet, DisplayName());
        }
    }
    LDataSet->SetFieldData(this, Buffer);
}

bool TField::ReadValue(std::vector<uint8_t>& Buffer) const {
    // Zero-fills DataSize() bytes first, so a narrower value leaves no stale bytes.
    Buffer.assign(static_cast<size_t>(DataSize()), 0);
    return GetData(Buffer.data());
}

bool TField::IsNull() const { return !GetData(nullptr); }

Variant TField::AsVariant() const { AccessError("Variant"); }

void TField::SetAsVariant(const Variant& V) {
    // A signed whole number (a key value, a parameter) is the common case:
    // its value as stored, which is what VarAsInt64 would give below.
    switch (V.VarType()) {
        // Signed whole numbers go straight to SetAsLargeInt, skipping the NULL test and the
        // conversion in the default case.
        case rtl::varShortInt: case rtl::varSmallint: case rtl::varInteger: case rtl::varInt64:
            SetAsLargeInt(V.AsInt64());
            return;
        default: break;
    }
    if (VarIsNull(V)) {
        Clear();
        return;
    }
    switch (V.VarType()) {
        case rtl::varString: SetAsString(V.AsString()); break;
        case rtl::varUString: case rtl::varOleStr: SetAsWideString(V.AsWideString()); break;
        case rtl::varBoolean: SetAsBoolean(V.AsBoolean()); break;
        case rtl::varDate: SetAsDateTime(V.AsDouble()); break;
        case rtl::varCurrency: SetAsCurrency(V.AsDouble()); break;
        case rtl::varSingle: case rtl::varDouble: SetAsFloat(V.AsDouble()); break;
        // Arrays have no typed accessor and always raise.
        case rtl::varArray: AccessError("Array");
        // Any other type is converted by VarAsInt64.
        default: SetAsLargeInt(VarAsInt64(V)); break;
    }
}

std::string TField::AsString() const { AccessError("String"); }
void TField::SetAsString(const std::string&) { AccessError("String"); }
// Wide text goes through the String accessor with a Windows-1256 conversion each way, so a type
// needs to override only the 8-bit forms.
std::u16string TField::AsWideString() const { return rtl::Cp1256ToWide(AsString()); }
void TField::SetAsWideString(const std::u16string& Value) { SetAsString(rtl::WideToCp1256(Value)); }
int32_t TField::AsInteger() const { AccessError("Integer"); }
void TField::SetAsInteger(int32_t) { AccessError("Integer"); }
int64_t TField::AsLargeInt() const { return AsInteger(); }
void TField::SetAsLargeInt(int64_t Value) {
    // Values outside 32 bits, such as 3000000000, raise a Largeint access error instead of being
    // truncated. A value such as 12345 goes on to SetAsInteger.
    if (Value < INT32_MIN || Value > INT32_MAX) AccessError("Largeint");
    SetAsInteger(static_cast<int32_t>(Value));
}
double TField::AsFloat() const { AccessError("Float"); }
void TField::SetAsFloat(double) { AccessError("Float"); }
bool TField::AsBoolean() const { AccessError("Boolean"); }
void TField::SetAsBoolean(bool) { AccessError("Boolean"); }
rtl::TDateTime TField::AsDateTime() const { AccessError("DateTime"); }
void TField::SetAsDateTime(rtl::TDateTime) { AccessError("DateTime"); }

std::vector<uint8_t> TField::AsBytes() const {
    std::vector<uint8_t> buf;
    // NULL gives an empty vector rather than DataSize() zeros.
    if (!ReadValue(buf)) buf.clear();
    return buf;
}

void TField::SetAsBytes(const std::vector<uint8_t>& Value) {
    // The size must match DataSize() exactly, and an empty vector is refused, so a type whose
    // DataSize() is 0 refuses every value.
    if (static_cast<int32_t>(Value.size()) != DataSize() || Value.empty()) AccessError("Bytes");
    SetData(Value.data());
}

void TField::Assign(const TField& Source) {
    // A non-NULL source goes through its AsVariant, so a source type without one raises an access
    // error.
    if (Source.IsNull()) Clear();
    else SetAsVariant(Source.AsVariant());
}

void TField::Validate(const void* Buffer) {
    if (!OnValidate) return;
    // The guard clears the validation state even when OnValidate throws, so later GetData calls
    // read the data set again.
    struct Guard {
        TField& F;
        ~Guard() { F.FValidating = false; F.LValidating = nullptr; }
    } guard{*this};
    FValidating = true;
    LValidating = Buffer;
    OnValidate(*this);
}

void TField::Change() {
    if (OnChange) OnChange(*this);
}

void TField::DataChanged() {
    // The data set passes deFieldChange on to its sources, which hand this field to OnDataChange.
    if (LDataSet != nullptr) LDataSet->DataEvent(deFieldChange, {this, 0});
}

void TField::FocusControl() {
    if (LDataSet != nullptr) LDataSet->DataEvent(deFocusControl, {this, 0});
}

void TField::AccessError(const char* TypeName) const {
    // Passes no component to the error, only the display name and the type name.
    DatabaseErrorFmt(SFieldAccessError, nullptr, DisplayName(), TypeName);
}

void TField::RangeError(const std::string& Value, const std::string& Min, const std::string& Max) const {
    DatabaseErrorFmt(SFieldRangeError, nullptr, Value, DisplayName(), Min, Max);
}

}  // namespace db
