// The field class of each field type, and the types' names.
#include "platform/db/BlobField.h"
#include "platform/db/FieldTypes.h"

namespace db {

// A field set aside at a close serves the next open only while it holds
// what CreateFields makes (TField::HoldsMadeSettings and each class's
// OwnSettingsAsMade). A member added to a field class is either a setting
// a caller may change, which those must compare, or not: look, then move
// the number.
static_assert(sizeof(TField) == 320 && sizeof(TStringField) == 320 && sizeof(TGuidField) == 320 &&
                  sizeof(TWideStringField) == 320 && sizeof(TIntegerField) == 352 && sizeof(TSmallintField) == 352 &&
                  sizeof(TWordField) == 352 && sizeof(TAutoIncField) == 352 && sizeof(TLargeintField) == 352 &&
                  sizeof(TFloatField) == 336 && sizeof(TCurrencyField) == 336 && sizeof(TBCDField) == 336 &&
                  sizeof(TBooleanField) == 320 && sizeof(TDateTimeField) == 320 && sizeof(TDateField) == 320 &&
                  sizeof(TTimeField) == 320 && sizeof(TSQLTimeStampField) == 320 && sizeof(TBytesField) == 320 &&
                  sizeof(TVarBytesField) == 320 && sizeof(TBlobField) == 320 && sizeof(TMemoField) == 320 &&
                  sizeof(TWideMemoField) == 320 && sizeof(TGraphicField) == 320,
              "a new member of a field class: a setting joins HoldsMadeSettings or OwnSettingsAsMade");

// The size goes through MadeFieldSize first, so a string definition of size 0 becomes a
// 20-character field and bytes of size 0 become 16. The open that takes kept fields back uses the
// same function, so both sides agree on sizes.
std::unique_ptr<TField> CreateField(TFieldType DataType, int32_t Size) {
    std::unique_ptr<TField> f;
    const int32_t made = MadeFieldSize(DataType, Size);
    switch (DataType) {
        case ftString: f = std::make_unique<TStringField>(made); break;
        // A fixed-width string shares TStringField but keeps ftFixedChar, so FixedChar() is true
        // and trailing blanks are dropped on reading.
        case ftFixedChar: f = std::make_unique<TStringField>(made, ftFixedChar); break;
        // The wide string constructor takes no type, so both wide types get the same class.
        case ftWideString: case ftFixedWideChar: f = std::make_unique<TWideStringField>(made); break;
        // The GUID field takes no size; MadeFieldSize gives 38 for ftGuid as well.
        case ftGuid: f = std::make_unique<TGuidField>(); break;
        case ftSmallint: f = std::make_unique<TSmallintField>(); break;
        case ftInteger: f = std::make_unique<TIntegerField>(); break;
        case ftWord: f = std::make_unique<TWordField>(); break;
        case ftAutoInc: f = std::make_unique<TAutoIncField>(); break;
        case ftLargeint: f = std::make_unique<TLargeintField>(); break;
        case ftBoolean: f = std::make_unique<TBooleanField>(); break;
        case ftFloat: f = std::make_unique<TFloatField>(); break;
        case ftCurrency: f = std::make_unique<TCurrencyField>(); break;
        // ftFMTBcd shares TBCDField, so its value is held as a Double too.
        case ftBCD: case ftFMTBcd: f = std::make_unique<TBCDField>(); break;
        case ftDate: f = std::make_unique<TDateField>(); break;
        case ftTime: f = std::make_unique<TTimeField>(); break;
        case ftDateTime: f = std::make_unique<TDateTimeField>(); break;
        case ftTimeStamp: f = std::make_unique<TSQLTimeStampField>(); break;
        case ftBytes: f = std::make_unique<TBytesField>(made); break;
        case ftVarBytes: f = std::make_unique<TVarBytesField>(made); break;
        case ftBlob: case ftParadoxOle: case ftDBaseOle: case ftTypedBinary: case ftOraBlob:
            // The blob types share one class and keep their own DataType in it.
            f = std::make_unique<TBlobField>(DataType);
            break;
        case ftMemo: case ftFmtMemo: case ftOraClob: f = std::make_unique<TMemoField>(DataType); break;
        case ftWideMemo: f = std::make_unique<TWideMemoField>(); break;
        case ftGraphic: f = std::make_unique<TGraphicField>(); break;
        // Any other type leaves f empty and the result is nullptr, which callers must check.
        default: break;
    }
    return f;
}

const char* FieldTypeName(TFieldType DataType) {
    // The names are indexed by TFieldType's value, so their order must match the enum's.
    static const char* const names[] = {
        "Unknown", "String", "SmallInt", "Integer", "Word", "Boolean", "Float", "Currency", "BCD", "Date",
        "Time", "DateTime", "Bytes", "VarBytes", "AutoInc", "Blob", "Memo", "Graphic", "FmtMemo",
        "ParadoxOle", "dBaseOle", "TypedBinary", "Cursor", "FixedChar", "WideString", "Largeint", "ADT",
        "Array", "Reference", "DataSet", "OraBlob", "OraClob", "Variant", "Interface", "IDispatch", "Guid",
        "TimeStamp", "FMTBcd", "FixedWideChar", "WideMemo", "OraTimeStamp", "OraInterval"};
    // TFieldType is unsigned, so only the upper bound needs checking: there are 42 names, and a
    // value of 42 or more gives "Unknown".
    return DataType < sizeof(names) / sizeof(names[0]) ? names[DataType] : "Unknown";
}

}  // namespace db
