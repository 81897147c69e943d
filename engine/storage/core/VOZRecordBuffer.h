// Record buffers of a table, laid out by its field definitions.
//
// Both forms begin with the null flags (one bit per field, whole bytes; a
// set bit means NULL) and hold every field in definition order at a fixed
// offset. They differ only in BLOB fields: 10 bytes in the memory form
// (the engine's 6-byte reference to the stored value, then the 4-byte
// BLOB cache handle, see VOZBlobCache.h) and the 6-byte reference alone
// in the disk form that record pages keep. All values are little-endian.
//
// GetFieldData and SetFieldData move one value between a memory-form
// record and the representation of the database components: a value as
// stored, except that a Shortint travels as a 16-bit integer, a Cardinal
// as a 64-bit integer, and Single and Extended values as doubles.
#pragma once

#include <cstdint>

namespace voz {

class TVOZFieldDefs;

// When true, a NULL text field reads through GetFieldData as a set, empty
// text. False at start; nothing in the system sets it.
extern bool NullStringAsBlankString;

// The null flags' size in bytes for FieldCount fields.
int32_t NullFlagsSize(int32_t FieldCount);

// Disk form to memory form: the memory buffer is zeroed, then takes the
// null flags and each field's disk bytes (a BLOB's cache handle stays 0).
void DiskRecordBufferToMemRecordBuffer(const TVOZFieldDefs& FieldDefs, const uint8_t* DiskRecordBuffer,
                                       uint8_t* MemRecordBuffer);
// The bytes of a record when its disk form and memory form are the same
// bytes (every field follows the null flags at the same place with the
// same size in both forms, as in a record without BLOB fields); 0 when
// they differ.
int32_t SameFormRecordSize(const TVOZFieldDefs& FieldDefs);
// Memory form to disk form, the mirror image (a BLOB's cache handle is
// left behind).
void MemRecordBufferToDiskRecordBuffer(const TVOZFieldDefs& FieldDefs, const uint8_t* MemRecordBuffer,
                                       uint8_t* DiskRecordBuffer);
// The same into a disk buffer of the size the caller laid its records out
// with (the definitions' disk record size, which a record manager keeps
// from its Init instead of adding it up for every record).
void MemRecordBufferToDiskRecordBuffer(const TVOZFieldDefs& FieldDefs, const uint8_t* MemRecordBuffer,
                                       uint8_t* DiskRecordBuffer, int32_t DiskRecordBufferSize);

// Two memory-form records hold the same values: equal null flags and,
// per field, equal bytes over the field's disk size (a BLOB's cache
// handles are not compared). Every byte counts, also those after a text's
// terminating zero. 10122 / 10123 for a missing first / second buffer.
bool CompareRecordBuffers(const TVOZFieldDefs& FieldDefs, const uint8_t* RecordBuffer1, const uint8_t* RecordBuffer2);
// The first RecordBufferSize bytes are equal.
bool CompareRecordBuffers(const uint8_t* RecordBuffer1, const uint8_t* RecordBuffer2, int32_t RecordBufferSize);

// Whether a field is a BLOB; 10421 (with the field's name) for the first
// BLOB field whose block size is not positive.
bool BlobFieldsPresent(const TVOZFieldDefs& FieldDefs);

// Field FieldNo (0-based) of a memory-form record: false when it is NULL;
// otherwise true and, when Buffer is not nil and the field is not a BLOB,
// the value copied into Buffer in the components' representation. With
// Buffer nil it only tells whether the field is set. 10000 for a field
// number outside the definitions, 10003 for a missing record, 10002 when
// the value cannot be read.
bool GetFieldData(int32_t FieldNo, const TVOZFieldDefs& FieldDefs, void* Buffer, const uint8_t* RecordBuffer);
// Stores the value in Buffer into field FieldNo, or makes the field NULL
// (Buffer nil, or an empty text: empty texts are stored as NULL); a NULL
// field keeps its bytes. 10004 for a field number outside the definitions.
void SetFieldData(int32_t FieldNo, const TVOZFieldDefs& FieldDefs, const void* Buffer, uint8_t* RecordBuffer);

}  // namespace voz
