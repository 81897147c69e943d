// One field class per field type: text, numbers, Boolean, dates and times,
// bytes. BLOB fields are in BlobField.h. CreateField makes the class of a
// field type.
#pragma once

#include <memory>
#include <string_view>

#include "platform/db/Field.h"

namespace db {

// 8-bit text (Windows-1256). Values longer than Size are cut to Size; a
// fixed-width field reads without its trailing blanks.
class TStringField : public TField {
public:
    explicit TStringField(int32_t Size = 20, TFieldType DataType = ftString);
    int32_t DataSize() const override { return Size() + 1; }
    bool FixedChar() const { return DataType() == ftFixedChar; }
    Variant AsVariant() const override;
    std::string AsString() const override;
    void SetAsString(const std::string& Value) override;
    // The bytes SetAsString hands the data set for Value (DataSize of them
    // into Buffer): its first Size characters, zeros after them.
    void NativeOf(std::string_view Value, char* Buffer) const;
    std::u16string AsWideString() const override;
    void SetAsWideString(const std::u16string& Value) override;
    int32_t AsInteger() const override;
    void SetAsInteger(int32_t Value) override;
    int64_t AsLargeInt() const override;
    void SetAsLargeInt(int64_t Value) override;
    double AsFloat() const override;
    void SetAsFloat(double Value) override;
    bool AsBoolean() const override;
    void SetAsBoolean(bool Value) override;
    rtl::TDateTime AsDateTime() const override;
    void SetAsDateTime(rtl::TDateTime Value) override;

protected:
    void CheckTypeSize(int32_t Value) const override;
};

// A GUID as its 38-character text "{...}".
class TGuidField : public TStringField {
public:
    TGuidField();

protected:
    void CheckTypeSize(int32_t Value) const override;
};

// UTF-16 text of at most Size code units.
class TWideStringField : public TStringField {
public:
    explicit TWideStringField(int32_t Size = 20);
    int32_t DataSize() const override { return (Size() + 1) * 2; }
    Variant AsVariant() const override;
    std::string AsString() const override;
    void SetAsString(const std::string& Value) override;
    std::u16string AsWideString() const override;
    void SetAsWideString(const std::u16string& Value) override;
};

// Whole numbers. MinValue and MaxValue both 0 mean the type's own range.
class TIntegerField : public TField {
public:
    TIntegerField() : TIntegerField(ftInteger, 4, INT32_MIN, INT32_MAX) {}
    int32_t DataSize() const override { return FDataSize; }
    int64_t MinValue() const { return FMinValue; }
    void SetMinValue(int64_t Value) { FMinValue = Value; }
    int64_t MaxValue() const { return FMaxValue; }
    void SetMaxValue(int64_t Value) { FMaxValue = Value; }
    Variant AsVariant() const override;
    std::string AsString() const override;
    void SetAsString(const std::string& Value) override;
    int32_t AsInteger() const override;
    void SetAsInteger(int32_t Value) override { SetAsLargeInt(Value); }
    int64_t AsLargeInt() const override;
    void SetAsLargeInt(int64_t Value) override;
    // The bytes SetAsLargeInt hands the data set for Value (DataSize of
    // them); false, and nothing written, for a value outside the range the
    // field takes.
    bool NativeOf(int64_t Value, uint8_t (&Buffer)[8]) const;
    double AsFloat() const override { return static_cast<double>(AsLargeInt()); }
    void SetAsFloat(double Value) override;
    bool AsBoolean() const override { return AsLargeInt() != 0; }
    void SetAsBoolean(bool Value) override { SetAsLargeInt(Value ? 1 : 0); }

protected:
    TIntegerField(TFieldType DataType, int32_t DataSize, int64_t TypeMin, int64_t TypeMax);

protected:
    bool OwnSettingsAsMade() const override { return FMinValue == 0 && FMaxValue == 0; }

private:
    int32_t FDataSize;
    int64_t FTypeMin, FTypeMax;
    int64_t FMinValue = 0, FMaxValue = 0;
};

class TSmallintField : public TIntegerField {
public:
    TSmallintField() : TIntegerField(ftSmallint, 2, INT16_MIN, INT16_MAX) {}
};
class TWordField : public TIntegerField {
public:
    TWordField() : TIntegerField(ftWord, 2, 0, UINT16_MAX) {}
};
class TAutoIncField : public TIntegerField {
public:
    TAutoIncField() : TIntegerField(ftAutoInc, 4, INT32_MIN, INT32_MAX) {}
};
class TLargeintField : public TIntegerField {
public:
    TLargeintField() : TIntegerField(ftLargeint, 8, INT64_MIN, INT64_MAX) {}
};

// Floating point (Double). MinValue and MaxValue both 0 mean no range.
class TFloatField : public TField {
public:
    explicit TFloatField(TFieldType DataType = ftFloat);
    int32_t DataSize() const override { return 8; }
    bool Currency() const { return FCurrency; }
    void SetCurrency(bool Value) { FCurrency = Value; }
    int32_t Precision() const { return FPrecision; }
    void SetPrecision(int32_t Value) { FPrecision = Value; }
    double MinValue() const { return FMinValue; }
    void SetMinValue(double Value) { FMinValue = Value; }
    double MaxValue() const { return FMaxValue; }
    void SetMaxValue(double Value) { FMaxValue = Value; }
    Variant AsVariant() const override;
    std::string AsString() const override;
    void SetAsString(const std::string& Value) override;
    int32_t AsInteger() const override;
    void SetAsInteger(int32_t Value) override { SetAsFloat(Value); }
    int64_t AsLargeInt() const override;
    void SetAsLargeInt(int64_t Value) override { SetAsFloat(static_cast<double>(Value)); }
    double AsFloat() const override;
    void SetAsFloat(double Value) override;

protected:
    bool OwnSettingsAsMade() const override {
        return FCurrency == (DataType() == ftCurrency) && FPrecision == 15 && FMinValue == 0 && FMaxValue == 0;
    }

private:
    bool FCurrency;
    int32_t FPrecision = 15;
    double FMinValue = 0, FMaxValue = 0;
};

class TCurrencyField : public TFloatField {
public:
    TCurrencyField() : TFloatField(ftCurrency) {}
};

// A decimal column held as a Double (the engine stores it so).
class TBCDField : public TFloatField {
public:
    TBCDField() : TFloatField(ftBCD) {}
};

// Int16: 0 false, anything else true; texts "True" and "False" (any case,
// or a leading part of them).
class TBooleanField : public TField {
public:
    TBooleanField() : TField(ftBoolean) {}
    int32_t DataSize() const override { return 2; }
    Variant AsVariant() const override;
    std::string AsString() const override;
    void SetAsString(const std::string& Value) override;
    bool AsBoolean() const override;
    void SetAsBoolean(bool Value) override;
    int32_t AsInteger() const override { return AsBoolean() ? 1 : 0; }
    void SetAsInteger(int32_t Value) override { SetAsBoolean(Value != 0); }
};

// Date-time as milliseconds (a Double); the date and time classes narrow it.
class TDateTimeField : public TField {
public:
    TDateTimeField() : TDateTimeField(ftDateTime) {}
    int32_t DataSize() const override;
    Variant AsVariant() const override;
    std::string AsString() const override;
    void SetAsString(const std::string& Value) override;
    double AsFloat() const override { return AsDateTime(); }
    void SetAsFloat(double Value) override { SetAsDateTime(Value); }
    rtl::TDateTime AsDateTime() const override;
    void SetAsDateTime(rtl::TDateTime Value) override;

protected:
    explicit TDateTimeField(TFieldType DataType) : TField(DataType) {}
};

class TDateField : public TDateTimeField {
public:
    TDateField() : TDateTimeField(ftDate) {}
};

class TTimeField : public TDateTimeField {
public:
    TTimeField() : TDateTimeField(ftTime) {}
};

// The SQL timestamp record of ftTimeStamp values. Fractions are
// milliseconds.
struct TSQLTimeStamp {
    int16_t Year;
    uint16_t Month, Day, Hour, Minute, Second;
    uint32_t Fractions;
};
static_assert(sizeof(TSQLTimeStamp) == 16);

TSQLTimeStamp DateTimeToSQLTimeStamp(rtl::TDateTime Value);
rtl::TDateTime SQLTimeStampToDateTime(const TSQLTimeStamp& Value);  // raises EConvertError for a bad date

class TSQLTimeStampField : public TDateTimeField {
public:
    TSQLTimeStampField() : TDateTimeField(ftTimeStamp) {}
};

// Fixed-size bytes; the variable form keeps their length.
class TBytesField : public TField {
public:
    explicit TBytesField(int32_t Size = 16) : TBytesField(ftBytes, Size) {}
    int32_t DataSize() const override { return DataType() == ftVarBytes ? Size() + 2 : Size(); }
    // Bytes travel in a variant as 8-bit text holding the raw bytes.
    Variant AsVariant() const override;
    void SetAsVariant(const Variant& V) override;
    std::string AsString() const override;
    void SetAsString(const std::string& Value) override;
    std::vector<uint8_t> AsBytes() const override;
    void SetAsBytes(const std::vector<uint8_t>& Value) override;

protected:
    TBytesField(TFieldType DataType, int32_t Size);
    void CheckTypeSize(int32_t Value) const override;
};

class TVarBytesField : public TBytesField {
public:
    explicit TVarBytesField(int32_t Size = 16) : TBytesField(ftVarBytes, Size) {}
};

// A field object of the class of a field type; nullptr for a type that has
// none (ftUnknown, ftCursor, ftADT, ...).
std::unique_ptr<TField> CreateField(TFieldType DataType, int32_t Size = 0);
// The size of the field CreateField makes of a definition of the type and
// size: a text or bytes of no size gets a size of its own, a GUID always 38.
// Inline: an open that takes its kept fields back asks it for each.
inline int32_t MadeFieldSize(TFieldType DataType, int32_t Size) {
    switch (DataType) {
        case ftString: case ftFixedChar: case ftWideString: case ftFixedWideChar: return Size > 0 ? Size : 20;
        case ftGuid: return 38;
        case ftBytes: case ftVarBytes: return Size > 0 ? Size : 16;
        default: return Size;
    }
}
// The field type's name as messages show it ("String", "Integer", ...).
const char* FieldTypeName(TFieldType DataType);

}  // namespace db
