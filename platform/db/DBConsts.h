// The framework's message texts, in one place so that tests and callers
// compare against the same words.
#pragma once

namespace db {

// CheckInactive raises this when an operation needs the data set closed, such as adding or
// removing a field.
inline constexpr const char* SDataSetOpen = "Cannot perform this operation on an open dataset";
// ClosedError raises this text, prefixed with the data set's name when it has one.
inline constexpr const char* SDataSetClosed = "Cannot perform this operation on a closed dataset";
inline constexpr const char* SDataSetEmpty = "Cannot perform this operation on an empty dataset";
inline constexpr const char* SDataSetReadOnly = "Cannot modify a read-only dataset";
inline constexpr const char* SNotEditing = "Dataset not in edit or insert mode";
inline constexpr const char* SRecordNotFound = "Record not found";
inline constexpr const char* SBookmarkNotFound = "Bookmark not found";
// Placeholders in these texts are filled in the order they appear, as DatabaseErrorFmt passes its
// arguments.
inline constexpr const char* SFieldRequired = "Field '%s' must have a value";
// BindFieldList fills this with the display name of a data field that has no matching definition.
inline constexpr const char* SFieldNotFound = "Field '%s' not found";
inline constexpr const char* SFieldReadOnly = "Field '%s' cannot be modified";
inline constexpr const char* SFieldNameMissing = "Field name missing";
// AddField fills this with the incoming field's name when FindField already finds a field of that
// name.
inline constexpr const char* SDuplicateFieldName = "Duplicate field name '%s'";
inline constexpr const char* SFieldIndexError = "Field index out of range";
inline constexpr const char* SFieldAccessError = "Cannot access field '%s' as type %s";
// BindFieldList passes the display name, then the field's own type name as 'expecting' and the
// definition's type name as 'actual'.
inline constexpr const char* SFieldTypeMismatch = "Type mismatch for field '%s', expecting: %s actual: %s";
// The arguments, in order, are the rejected value, the field, then the lower and upper bounds.
inline constexpr const char* SFieldRangeError = "%s is not a valid value for field '%s'. The allowed range is %s to %s";
inline constexpr const char* SInvalidIntegerValue = "'%s' is not a valid integer value for field '%s'";
inline constexpr const char* SInvalidFloatValue = "'%s' is not a valid floating point value for field '%s'";
inline constexpr const char* SInvalidBoolValue = "'%s' is not a valid boolean value for field '%s'";
inline constexpr const char* SInvalidDateValue = "'%s' is not a valid date and time value for field '%s'";
// The value's length comes first and the field's size last, around the field's name.
inline constexpr const char* SFieldValueTooLong = "Value of %d bytes is too long for field '%s' (%d)";
inline constexpr const char* SInvalidFieldSize = "Invalid field size";
inline constexpr const char* SInvalidFieldKind = "Invalid FieldKind";
inline constexpr const char* SUnknownFieldType = "Field '%s' is of an unknown type";
// BindFieldList raises this for a lookup field missing its lookup data set, key fields, lookup key
// fields or result field.
inline constexpr const char* SLookupInfoError = "Lookup information for field '%s' is incomplete";
inline constexpr const char* SDataSetMissing = "Field '%s' has no dataset";
inline constexpr const char* SNotBlobField = "Field '%s' is not a blob field";
inline constexpr const char* SIndexNotFound = "Index '%s' not found";
inline constexpr const char* SDuplicateIndexName = "Duplicate index name '%s'";
inline constexpr const char* SNoIndexForFields = "No index for fields '%s'";
inline constexpr const char* SNoFieldIndexes = "No index currently active";
inline constexpr const char* SIndexFieldMissing = "Cannot access index field '%s'";
inline constexpr const char* SCircularDataLink = "Circular datalinks are not allowed";
inline constexpr const char* SDataSourceChange = "DataSource cannot be changed";
inline constexpr const char* SParameterNotFound = "Parameter '%s' not found";
// Takes two integer counts: fields first, then values.
inline constexpr const char* SFieldCountMismatch = "Wrong number of values: %d fields, %d values";
// VarToStr writes these for booleans and VarAsBoolean accepts them ignoring case, so booleans
// survive a round trip through text.
inline constexpr const char* STextTrue = "True";
inline constexpr const char* STextFalse = "False";

}  // namespace db
