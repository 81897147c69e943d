// The field object: one column of a data set, read and written through the
// data set's active record buffer in the framework's native form of its
// type. The base class holds the identity (name, kind, type, size, number),
// the flags and events, and the generic access (IsNull, Clear, Value,
// validation); each field type's class adds its typed access.
//
// Native forms exchanged with the data set (GetData/SetData):
//   ftString, ftFixedChar, ftGuid   Size 8-bit characters (Windows-1256) and a 0
//   ftWideString                    Size UTF-16 code units and a 0
//   ftSmallint, ftWord              Int16 / UInt16
//   ftInteger, ftAutoInc            Int32
//   ftLargeint                      Int64
//   ftBoolean                       Int16, 0 false, any other value true (written as -1)
//   ftFloat, ftCurrency, ftBCD      Double
//   ftDate                          Int32 day number, 0001-01-01 = 1
//   ftTime                          Int32 milliseconds since midnight
//   ftDateTime                      Double milliseconds since 0001-01-01 00:00 less one day
//                                   ((TDateTime + 693594) x 86400000)
//   ftTimeStamp                     TSQLTimeStamp (16 bytes)
//   ftBytes                         Size bytes; ftVarBytes: UInt16 length, then Size bytes
//   BLOB types                      nothing in the buffer: read and written through streams
// Every value buffer is zeroed before the data set fills it, so a narrower
// value written by the data set never leaves stale upper bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Component.h"
#include "platform/db/DBTypes.h"
#include "platform/db/DBVariants.h"
#include "platform/db/FieldType.h"
#include "platform/rtl/DateTime.h"

namespace db {

class TDataSet;
class TFieldDef;

class TField : public TComponent {
public:
    explicit TField(TFieldType DataType, int32_t Size = 0);
    ~TField() override;

    // ---- identity
    const std::string& FieldName() const { return FFieldName; }
    void SetFieldName(std::string Value);
    const std::string& DisplayLabel() const { return FDisplayLabel; }
    void SetDisplayLabel(std::string Value) { FDisplayLabel = std::move(Value); }
    // The label when set, else the field name.
    const std::string& DisplayName() const { return FDisplayLabel.empty() ? FFieldName : FDisplayLabel; }
    TFieldType DataType() const { return FDataType; }
    TFieldKind FieldKind() const { return FFieldKind; }
    void SetFieldKind(TFieldKind Value);
    bool Calculated() const { return FFieldKind == fkCalculated; }
    bool Lookup() const { return FFieldKind == fkLookup; }
    // The 1-based column number while bound to an open data set (0 for
    // calculated and lookup fields, and while unbound).
    int32_t FieldNo() const { return FFieldNo; }
    int32_t Index() const;  // position among the data set's fields, -1 without one
    int32_t Size() const { return FSize; }
    void SetSize(int32_t Value);
    // Bytes of the native value (see the top of this file).
    virtual int32_t DataSize() const { return 0; }
    // Offset of the calculated-field slot in the data set's calculation area.
    int32_t Offset() const { return FOffset; }
    virtual bool IsBlob() const { return false; }
    // A column of the data set's current index.
    bool IsIndexField() const;

    // The data set whose field list holds the field (TDataSet::AddField).
    TDataSet* DataSet() const { return LDataSet; }

    // ---- flags
    bool Required() const { return FRequired; }
    void SetRequired(bool Value) { FRequired = Value; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value) { FReadOnly = Value; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value) { FVisible = Value; }
    // Not read-only, and the data set can be changed (or is in a state that
    // writes keys, calculated fields or filter values).
    bool CanModify() const;

    // ---- lookup fields: KeyFields of this data set matched against
    // LookupKeyFields of LookupDataSet give LookupResultField's value.
    TDataSet* LookupDataSet() const { return LLookupDataSet; }
    void SetLookupDataSet(TDataSet* Value) { LLookupDataSet = Value; }
    const std::string& KeyFields() const { return FKeyFields; }
    void SetKeyFields(std::string Value) { FKeyFields = std::move(Value); }
    const std::string& LookupKeyFields() const { return FLookupKeyFields; }
    void SetLookupKeyFields(std::string Value) { FLookupKeyFields = std::move(Value); }
    const std::string& LookupResultField() const { return FLookupResultField; }
    void SetLookupResultField(std::string Value) { FLookupResultField = std::move(Value); }

    // ---- events
    std::function<void(TField&)> OnChange;
    // Runs before a value is stored; the field then reads the new value.
    std::function<void(TField&)> OnValidate;

    // ---- raw access
    // Copies the native value into Buffer (when given, DataSize() bytes);
    // false when the value is NULL or there is no record.
    bool GetData(void* Buffer) const;
    // Stores a native value; nullptr stores NULL.
    void SetData(const void* Buffer);

    // ---- generic access
    bool IsNull() const;
    virtual void Clear() { SetData(nullptr); }
    Variant Value() const { return AsVariant(); }
    void SetValue(const Variant& V) { SetAsVariant(V); }
    virtual Variant AsVariant() const;
    // NULL and empty clear the field.
    virtual void SetAsVariant(const Variant& V);

    // ---- typed access; a type the field cannot give raises
    // "Cannot access field '%s' as type %s"; NULL reads as 0, false, "".
    virtual std::string AsString() const;
    virtual void SetAsString(const std::string& Value);
    virtual std::u16string AsWideString() const;
    virtual void SetAsWideString(const std::u16string& Value);
    virtual int32_t AsInteger() const;
    virtual void SetAsInteger(int32_t Value);
    virtual int64_t AsLargeInt() const;
    virtual void SetAsLargeInt(int64_t Value);
    virtual double AsFloat() const;
    virtual void SetAsFloat(double Value);
    virtual double AsCurrency() const { return AsFloat(); }
    virtual void SetAsCurrency(double Value) { SetAsFloat(Value); }
    virtual bool AsBoolean() const;
    virtual void SetAsBoolean(bool Value);
    virtual rtl::TDateTime AsDateTime() const;
    virtual void SetAsDateTime(rtl::TDateTime Value);
    virtual std::vector<uint8_t> AsBytes() const;
    virtual void SetAsBytes(const std::vector<uint8_t>& Value);

    // The generic field assignment: Source's value, NULL clearing this field.
    void Assign(const TField& Source);

    // Whether the field holds just what a data set's CreateFields gives a
    // new field of Def: the definition's name and flags, and none of the
    // settings a caller may change while the data set is open (a component
    // name, a label, visibility, lookup settings, handlers, a type's own
    // settings such as a range). Only such a field may be handed out again
    // at a later open in place of a new one (TDataSet::CreateFields).
    bool HoldsMadeSettings(const TFieldDef& Def) const;

    // Runs OnValidate with Buffer as the value the field reads meanwhile.
    void Validate(const void* Buffer);
    // Runs OnChange.
    void Change();
    // Tells the data set that the value changed (a field-change event).
    void DataChanged();
    // Asks the linked controls to focus this field.
    void FocusControl();

protected:
    // A field type's own settings (beyond the base's) are still those its
    // constructor gave; see HoldsMadeSettings.
    virtual bool OwnSettingsAsMade() const { return true; }
    [[noreturn]] void AccessError(const char* TypeName) const;
    [[noreturn]] void RangeError(const std::string& Value, const std::string& Min, const std::string& Max) const;
    // Raises when the value is refused; the base checks nothing.
    virtual void CheckTypeSize(int32_t Value) const;
    // A zeroed buffer of DataSize() bytes filled with the value; false for NULL.
    bool ReadValue(std::vector<uint8_t>& Buffer) const;
    // The value's characters as the data set's GetFieldText gives them;
    // false where they are to be read through GetData. Defined in
    // FieldReads.h, inline in the typed reads a scan makes at every row.
    inline bool ReadText(std::string_view& Text) const;
    // GetData, inline there too: the same read without its own call.
    inline bool ReadData(void* Buffer) const;

private:
    friend class TDataSet;
    std::string FFieldName, FDisplayLabel;
    TFieldType FDataType;
    TFieldKind FFieldKind = fkData;
    int32_t FSize;
    int32_t FFieldNo = 0;
    int32_t FOffset = 0;
    bool FRequired = false, FReadOnly = false, FVisible = true;
    TDataSet* LDataSet = nullptr;
    TDataSet* LLookupDataSet = nullptr;
    std::string FKeyFields, FLookupKeyFields, FLookupResultField;
    const void* LValidating = nullptr;  // the value under validation
    bool FValidating = false;
};

}  // namespace db
