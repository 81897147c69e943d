/*
 * Copies a data set's current row, or all its rows, into TQueryRow values keyed by field name,
 * each converted by field type in FieldValue. ReadRows moves the cursor to First and walks it to
 * Eof, so the caller's position is lost.
 */
#include "app/picker/DataSetRows.h"

#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/db/Fields.h"

namespace app {

QVariant FieldValue(const db::TField& Field) {
    if (Field.IsNull()) return {};
    switch (Field.DataType()) {
    case db::ftSmallint:
    case db::ftInteger:
    case db::ftWord:
    case db::ftAutoInc:
    case db::ftBoolean:
        // Booleans are read through AsInteger and so come out as integers.
        return Field.AsInteger();
    case db::ftLargeint:
        // The cast makes the QVariant hold a 64-bit integer.
        return static_cast<qlonglong>(Field.AsLargeInt());
    case db::ftFloat:
    case db::ftCurrency:
    case db::ftBCD:
    case db::ftFMTBcd:
        return Field.AsFloat();
    case db::ftBytes:
    case db::ftVarBytes:
    case db::ftBlob:
    case db::ftGraphic:
    case db::ftTypedBinary: {
        const std::vector<uint8_t> bytes = Field.AsBytes();
        // The bytes are copied into the QByteArray; an empty field gives an empty array.
        return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    }
    default:
        // Every other type, dates included, is read as text.
        return QString::fromStdU16String(Field.AsWideString());
    }
}

TQueryRow ReadRow(const db::TDataSet& DataSet) {
    TQueryRow row;
    const db::TFields& fields = DataSet.Fields();
    for (int32_t i = 0; i < fields.Count(); ++i) {
        const db::TField& field = fields[i];
        row.Add(QString::fromStdString(field.FieldName()), FieldValue(field));
    }
    return row;
}

TQueryRows ReadRows(db::TDataSet& DataSet) {
    TQueryRows rows;
    DataSet.First();
    while (!DataSet.Eof()) {
        rows.push_back(ReadRow(DataSet));
        DataSet.Next();
    }
    return rows;
}

}  // namespace app
