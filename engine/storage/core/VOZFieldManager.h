// The run-time keeper of a table's field definitions, the same for all
// three engines: it converts records between their memory and disk forms
// (VOZRecordBuffer.h), fills in default and autoincrement values, and keeps
// the last autoincrement value of every field.
//
// Autoincrement values: every field has an entry in the last-values list
// (0 for a field that is not an autoincrement field). A new value is the
// last one plus the field's increment (plus 1 for an increment of 0); past
// a maximum other than 0 it cycles to the minimum or is refused. A value
// the user gives explicitly moves the sequence up when it is larger than
// the last one. The session remembers the last value it was handed per
// field (a sequence-value named object keyed by the field's object id).
//
// The last values are stored in the table's counters as a block: Int32 N,
// then N Int64 values, little-endian, no padding.
//
// Takes no lock: the callers hold the table's lock around every post and
// record initialisation.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/storage/VOZBase.h"
#include "engine/storage/core/VOZRecordBuffer.h"
#include "platform/rtl/Streams.h"

namespace voz {

class TVOZBaseSession;
class TVOZTableData;

class TVOZBaseFieldManager {
public:
    // Empty definitions.
    explicit TVOZBaseFieldManager(TVOZTableData* TableData = nullptr);
    TVOZBaseFieldManager(const TVOZBaseFieldManager&) = delete;
    TVOZBaseFieldManager& operator=(const TVOZBaseFieldManager&) = delete;
    virtual ~TVOZBaseFieldManager();

    // ---- virtual operations, in slot order ----
    // The next value of field FieldNo, stored as its last value at once.
    // 30402 for a field number outside the definitions, 30403 outside the
    // last values; 20160 (with the field's name) past the maximum without
    // cycling, and when the sum leaves the 64-bit range (the last value
    // then stays where it was).
    virtual int64_t GetNextAutoincVal(int32_t FieldNo);
    // Every field that is not a BLOB and has a default takes it, computed
    // by its default expression when it has one, in the field's type. A
    // default that is NULL or an empty text leaves the field NULL; a value
    // longer than the field raises 20056. Session is not used.
    virtual void ApplyDefaultValuesToRecordBuffer(TVOZBaseSession* Session, uint8_t* RecordBuffer);
    // Every autoincrement field: a NULL one takes GetNextAutoinc (its low-
    // order bytes); a value given moves the sequence up (UpdateLastAutoinc),
    // read with the field's sign.
    virtual void ApplyAutoincsToRecordBuffer(TVOZBaseSession* Session, uint8_t* RecordBuffer);
    // GetNextAutoincVal, remembered by the session.
    virtual int64_t GetNextAutoinc(TVOZBaseSession* Session, int32_t FieldNo);
    // The session's last value of the field; without one, 30012 in a
    // multi-user session, else the field's last value (0 for a field that
    // is not an autoincrement field).
    virtual int64_t GetLastAutoinc(TVOZBaseSession* Session, int32_t FieldNo);

    // ---- what the table data calls ----
    virtual TVOZFieldDefs& FieldDefs() { return FFieldDefs; }
    // The definitions' offsets in both record forms.
    virtual void RecalcFieldOffsets();
    // One last value per field: the initial value of an autoincrement
    // field, 0 for any other.
    virtual void InitLastAutoIncValues();

    // ---- changes of the definitions (each moves the table's definitions
    // stamp, TVOZTableData::DefinitionsChanged) ----
    // The definitions become a copy of Defs, laid out, the autoincrement
    // values restarted.
    void CreateFieldDefs(const TVOZFieldDefs& Defs);
    // 30343 for a field not there, 30344 for a new name already there; the
    // name stored.
    std::string RenameField(const std::string& FieldName, const std::string& NewFieldName);

    // ---- plain operations ----
    const TVOZFieldDefs& FieldDefs() const { return FFieldDefs; }
    TVOZTableData* TableData() const { return FTableData; }
    const std::vector<int64_t>& LastAutoIncValues() const { return FLastAutoIncValues; }

    // The definitions' stream form; loading lays them out and restarts the
    // autoincrement values.
    void LoadMetadata(rtl::TStream& Stream);
    // As LoadMetadata, the definitions copied from a list loaded before
    // from the same stream (a parse kept between opens).
    void LoadMetadataFrom(const TVOZFieldDefs& Loaded);
    void SaveMetadata(rtl::TStream& Stream) const;
    // The autoincrement block at Buf + Offset; Offset advances past it.
    // Loading takes the block's N values as the last values; a block whose
    // count is negative or that runs past BufSize bytes raises 30417 and
    // changes nothing.
    void LoadMostUpdated(const uint8_t* Buf, int32_t& Offset, int32_t BufSize);
    void SaveMostUpdated(uint8_t* Buf, int32_t& Offset) const;
    // Bytes SaveMostUpdated writes.
    int32_t MostUpdatedSize() const;
    // When InsertedValue is above the field's last value (signed), it
    // becomes the last value and the session remembers it.
    void UpdateLastAutoinc(TVOZBaseSession* Session, int32_t FieldNo, int64_t InsertedValue);

    // The record forms and comparisons of VOZRecordBuffer.h over these
    // definitions.
    void DiskRecordBufferToMemRecordBuffer(const uint8_t* DiskRecordBuffer, uint8_t* MemRecordBuffer) const;
    void MemRecordBufferToDiskRecordBuffer(const uint8_t* MemRecordBuffer, uint8_t* DiskRecordBuffer) const;
    bool CompareRecordBuffers(const uint8_t* RecordBuffer1, const uint8_t* RecordBuffer2) const;
    bool BlobFieldsPresent() const;

private:
    // The fields the two Apply operations above act on: those with a
    // default (not BLOBs) and the autoincrement fields, in field order.
    // Found again whenever the table's definitions stamp has moved since
    // (TVOZTableData::DefinitionsStamp; every change of these definitions
    // moves it), and at every call for a manager of no table, which has no
    // stamp; debug builds check the lists at every take.
    struct TApplyFields {
        uint64_t Stamp = 0;  // 0: never found (stamps start at 1)
        std::vector<int32_t> Defaults, Autoincs;
        bool operator==(const TApplyFields&) const = default;
    };
    const TApplyFields& ApplyFields();
    void FindApplyFields(TApplyFields& Into) const;

    void DefinitionsChanged();
    void CheckAutoincFieldNo(int32_t FieldNo) const;
    void RememberInSession(TVOZBaseSession* Session, int32_t FieldNo, int64_t Value);

    TVOZFieldDefs FFieldDefs;
    TVOZTableData* FTableData;
    std::vector<int64_t> FLastAutoIncValues;
    TApplyFields FApplyFields;
};

}  // namespace voz
