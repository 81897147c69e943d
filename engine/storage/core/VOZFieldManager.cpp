/*
 * Implements a table's field manager: it owns the field definitions and, beside them, the last
 * autoincrement value of each field. Every load or assignment of definitions runs the same steps:
 * move the table's definitions stamp, recompute field offsets, reset the autoincrement values from
 * each field's initial value. The autoincrement values also travel as a small binary block, a
 * 4-byte count then 8 bytes per value, little-endian. ApplyFields caches which fields have
 * defaults or are autoincrement, keyed on the table's definitions stamp, and
 * ApplyDefaultValuesToRecordBuffer uses that cache to fill new records.
 */
#include "engine/storage/core/VOZFieldManager.h"

#include <cassert>
#include <cstring>

#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/foundation/VOZVariant.h"
#include "engine/storage/VOZExpressionIntf.h"
#include "engine/storage/core/VOZRecordBuffer.h"
#include "engine/storage/core/VOZTableData.h"

namespace voz {

TVOZBaseFieldManager::TVOZBaseFieldManager(TVOZTableData* TableData) : FTableData(TableData) {}

TVOZBaseFieldManager::~TVOZBaseFieldManager() = default;

void TVOZBaseFieldManager::RecalcFieldOffsets() { FFieldDefs.RecalcFieldOffsets(); }

void TVOZBaseFieldManager::InitLastAutoIncValues() {
    // One slot per field, so slot indexes match field numbers; fields that are not autoincrement
    // stay 0.
    FLastAutoIncValues.assign(static_cast<size_t>(FFieldDefs.GetCount()), 0);
    for (int32_t i = 0; i < FFieldDefs.GetCount(); ++i) {
        const TVOZFieldDef* def = FFieldDefs.GetDef(i);
        if (IsAutoincFieldType(def->AdvancedFieldType()))
            FLastAutoIncValues[static_cast<size_t>(i)] = def->AutoincInitialValue();
    }
}

void TVOZBaseFieldManager::DefinitionsChanged() {
    if (FTableData) FTableData->DefinitionsChanged();
}

void TVOZBaseFieldManager::LoadMetadata(rtl::TStream& Stream) {
    FFieldDefs.LoadFromStream(Stream);
    DefinitionsChanged();
    RecalcFieldOffsets();
    // The autoincrement values are rebuilt from the definitions here, so values read earlier by
    // LoadMostUpdated would be overwritten; the most-updated block must be loaded after the
    // metadata.
    InitLastAutoIncValues();
}

void TVOZBaseFieldManager::LoadMetadataFrom(const TVOZFieldDefs& Loaded) {
    FFieldDefs.AssignLoaded(Loaded);
    DefinitionsChanged();
    RecalcFieldOffsets();
    InitLastAutoIncValues();
}

void TVOZBaseFieldManager::CreateFieldDefs(const TVOZFieldDefs& Defs) {
    FieldDefs().Assign(Defs);
    DefinitionsChanged();
    RecalcFieldOffsets();
    InitLastAutoIncValues();
}

std::string TVOZBaseFieldManager::RenameField(const std::string& FieldName, const std::string& NewFieldName) {
    TVOZFieldDefs& defs = FieldDefs();
    TVOZFieldDef* def = defs.GetFieldDefByName(FieldName);
    if (!def) throw EVOZException::Fmt(err::E30343, FieldName);
    // Renaming a field to its own name fails with E30344, since this lookup finds the field
    // itself.
    if (defs.GetFieldDefByName(NewFieldName)) throw EVOZException::Fmt(err::E30344, FieldName, NewFieldName);
    def->SetName(NewFieldName);
    DefinitionsChanged();
    return def->Name();
}

void TVOZBaseFieldManager::SaveMetadata(rtl::TStream& Stream) const { FFieldDefs.SaveToStream(Stream); }

namespace {

// Little-endian whatever the machine's byte order, matching StoreI32.
int32_t LoadI32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

int64_t LoadI64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
    return static_cast<int64_t>(v);
}

void StoreI32(uint8_t* p, int32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

void StoreI64(uint8_t* p, int64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i));
}

}  // namespace

void TVOZBaseFieldManager::LoadMostUpdated(const uint8_t* Buf, int32_t& Offset, int32_t BufSize) {
    // The count comes from the file: it is checked against the bytes there
    // are before anything is sized by it.
    const int64_t room = static_cast<int64_t>(BufSize) - Offset;
    // E30417 carries -1 when fewer than four bytes remain for the count.
    if (Offset < 0 || room < 4) throw EVOZException::Fmt(err::E30417, -1);
    const int32_t count = LoadI32(Buf + Offset);
    // Worked out in int64 so a huge count cannot overflow; with BufSize 20 and Offset 8, room is
    // 12, so a count of 1 (12 bytes) fits and a count of 2 (20 bytes) raises E30417 with 2.
    if (count < 0 || 4 + 8 * static_cast<int64_t>(count) > room) throw EVOZException::Fmt(err::E30417, count);
    FLastAutoIncValues.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        FLastAutoIncValues[static_cast<size_t>(i)] = LoadI64(Buf + Offset + 4 + 8 * static_cast<int64_t>(i));
    // After the check 4 + 8 * count is at most room, so this int32 sum cannot overflow.
    Offset += 4 + 8 * count;
}

// Nothing is bounds-checked: Buf must hold MostUpdatedSize() bytes from Offset.
void TVOZBaseFieldManager::SaveMostUpdated(uint8_t* Buf, int32_t& Offset) const {
    const auto count = static_cast<int32_t>(FLastAutoIncValues.size());
    StoreI32(Buf + Offset, count);
    for (int32_t i = 0; i < count; ++i)
        StoreI64(Buf + Offset + 4 + 8 * static_cast<int64_t>(i), FLastAutoIncValues[static_cast<size_t>(i)]);
    Offset += MostUpdatedSize();
}

int32_t TVOZBaseFieldManager::MostUpdatedSize() const {
    // Three values take 4 + 24 = 28 bytes.
    return 4 + 8 * static_cast<int32_t>(FLastAutoIncValues.size());
}

void TVOZBaseFieldManager::DiskRecordBufferToMemRecordBuffer(const uint8_t* DiskRecordBuffer,
                                                             uint8_t* MemRecordBuffer) const {
    voz::DiskRecordBufferToMemRecordBuffer(FFieldDefs, DiskRecordBuffer, MemRecordBuffer);
}

void TVOZBaseFieldManager::MemRecordBufferToDiskRecordBuffer(const uint8_t* MemRecordBuffer,
                                                             uint8_t* DiskRecordBuffer) const {
    voz::MemRecordBufferToDiskRecordBuffer(FFieldDefs, MemRecordBuffer, DiskRecordBuffer);
}

bool TVOZBaseFieldManager::CompareRecordBuffers(const uint8_t* RecordBuffer1, const uint8_t* RecordBuffer2) const {
    return voz::CompareRecordBuffers(FFieldDefs, RecordBuffer1, RecordBuffer2);
}

bool TVOZBaseFieldManager::BlobFieldsPresent() const { return voz::BlobFieldsPresent(FFieldDefs); }

void TVOZBaseFieldManager::FindApplyFields(TApplyFields& Into) const {
    Into.Defaults.clear();
    Into.Autoincs.clear();
    for (int32_t i = 0; i < FFieldDefs.GetCount(); ++i) {
        const TVOZFieldDef& def = *FFieldDefs.GetDef(i);
        // BLOB fields never get defaults here, and a field can land in both lists.
        if (!IsBLOBFieldType(def.BaseFieldType()) && !def.DefaultValue().IsNull()) Into.Defaults.push_back(i);
        if (IsAutoincFieldType(def.AdvancedFieldType())) Into.Autoincs.push_back(i);
    }
}

const TVOZBaseFieldManager::TApplyFields& TVOZBaseFieldManager::ApplyFields() {
    const uint64_t stamp = FTableData ? FTableData->DefinitionsStamp() : 0;
    // A stamp of 0 (no table data, or an unmoved stamp) rebuilds on every call instead of trusting
    // the cache.
    if (stamp == 0 || FApplyFields.Stamp != stamp) {
        FindApplyFields(FApplyFields);
        FApplyFields.Stamp = stamp;
        return FApplyFields;
    }
#ifndef NDEBUG
    // Debug builds compare each cache hit with a fresh scan, so definitions changed without
    // DefinitionsChanged trip the assert.
    TApplyFields now;
    FindApplyFields(now);
    now.Stamp = stamp;
    assert(now == FApplyFields && "field definitions changed without moving the table's definitions stamp");
#endif
    return FApplyFields;
}

// The session is not used.
void TVOZBaseFieldManager::ApplyDefaultValuesToRecordBuffer(TVOZBaseSession*, uint8_t* RecordBuffer) {
    for (const int32_t i : ApplyFields().Defaults) {
        const TVOZFieldDef& def = *FFieldDefs.GetDef(i);

        const TVOZVariant* source = &def.DefaultValue();
        // An expression, when set, replaces the constant default; a null result skips the field,
        // leaving its bytes and null flag as they were.
        if (TVOZExpression* expr = def.DefaultValueExpr()) source = expr->GetValue(true);
        if (source == nullptr || source->IsNull()) continue;

        // The value in the field's own type; a box of another type would
        // leave bytes the field cannot read.
        TVOZVariant value;
        value.Assign(*source, true);
        // Cast only when the types differ; if CopyDataToAddress then refuses the value, the field
        // keeps its bytes and null flag.
        if (value.DataType() != def.BaseFieldType()) value.Cast(def.BaseFieldType());
        // Bounded by the field: a longer value is refused, never written
        // over the next field.
        if (value.CopyDataToAddress(RecordBuffer + def.MemoryOffset(), def.MemoryDataSize()))
            SetNullFlag(false, i, RecordBuffer);
    }
}

}  // namespace voz
