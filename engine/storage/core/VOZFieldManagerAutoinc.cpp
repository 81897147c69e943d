// Autoincrement values of the field manager.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/storage/core/VOZFieldManager.h"
#include "engine/storage/session/VOZBaseSession.h"

namespace voz {

namespace {

bool IsSignedType(TVOZBaseFieldType bft) {
    return bft == bftSignedInt8 || bft == bftSignedInt16 || bft == bftSignedInt32 || bft == bftSignedInt64;
}

// The values a field of the type holds; a 64-bit field the whole Int64 range.
std::pair<int64_t, int64_t> AutoincTypeRange(TVOZBaseFieldType bft) {
    switch (bft) {
        case bftSignedInt8:
            return {INT8_MIN, INT8_MAX};
        case bftSignedInt16:
            return {INT16_MIN, INT16_MAX};
        case bftSignedInt32:
            return {INT32_MIN, INT32_MAX};
        case bftUnsignedInt8:
            return {0, UINT8_MAX};
        case bftUnsignedInt16:
            return {0, UINT16_MAX};
        case bftUnsignedInt32:
            return {0, UINT32_MAX};
        default:
            return {INT64_MIN, INT64_MAX};
    }
}

}  // namespace

void TVOZBaseFieldManager::CheckAutoincFieldNo(int32_t FieldNo) const {
    if (FieldNo < 0 || FieldNo >= FFieldDefs.GetCount()) throw EVOZException::Fmt(err::E30402, FieldNo);
    if (FieldNo >= static_cast<int32_t>(FLastAutoIncValues.size())) throw EVOZException::Fmt(err::E30403, FieldNo);
}

int64_t TVOZBaseFieldManager::GetNextAutoincVal(int32_t FieldNo) {
    CheckAutoincFieldNo(FieldNo);
    const TVOZFieldDef& def = *FFieldDefs.GetDef(FieldNo);
    int64_t& stored = FLastAutoIncValues[static_cast<size_t>(FieldNo)];
    const int64_t increment = def.AutoincIncrement() == 0 ? 1 : def.AutoincIncrement();

    // The sequence ends where the field's type ends: a narrower field would
    // otherwise keep only the low bytes and hand out old keys again. The
    // type's largest value bounds the field's maximum and stands in for a
    // maximum of 0 ("none").
    const auto [lowest, highest] = AutoincTypeRange(def.BaseFieldType());
    int64_t maximum = def.AutoincMaxValue();
    if (maximum == 0 || maximum > highest) maximum = highest;

    int64_t last;
    const bool overflow = __builtin_add_overflow(stored, increment, &last);
    if (!overflow) stored = last;
    if (overflow || last > maximum || last < lowest) {
        // Past the maximum a cycling field starts again at its minimum (no
        // lower than its type goes); anything else is refused, and so is a
        // count down past the type's lowest value.
        const bool pastMaximum = overflow ? increment > 0 : last > maximum;
        const int64_t restart = std::max(def.AutoincMinValue(), lowest);
        if (!def.AutoincCycled() || !pastMaximum || restart > maximum)
            throw EVOZException::Fmt(err::E20160, def.Name());
        last = restart;
        stored = last;
    }
    return last;
}

void TVOZBaseFieldManager::RememberInSession(TVOZBaseSession* Session, int32_t FieldNo, int64_t Value) {
    if (Session == nullptr) return;
    Session->SetObject(
        std::make_unique<TVOZSessionNamedObjectSequenceValue>(FFieldDefs.GetDef(FieldNo)->ObjectID(), Value));
}

int64_t TVOZBaseFieldManager::GetNextAutoinc(TVOZBaseSession* Session, int32_t FieldNo) {
    const int64_t v = GetNextAutoincVal(FieldNo);
    RememberInSession(Session, FieldNo, v);
    return v;
}

int64_t TVOZBaseFieldManager::GetLastAutoinc(TVOZBaseSession* Session, int32_t FieldNo) {
    CheckAutoincFieldNo(FieldNo);
    const TVOZFieldDef& def = *FFieldDefs.GetDef(FieldNo);
    if (Session != nullptr) {
        if (auto* seq = dynamic_cast<TVOZSessionNamedObjectSequenceValue*>(Session->GetObjectByID(def.ObjectID())))
            return seq->Value();
        if (Session->MultiUser()) throw EVOZException::Fmt(err::E30012, def.Name());
    }
    return IsAutoincFieldType(def.AdvancedFieldType()) ? FLastAutoIncValues[static_cast<size_t>(FieldNo)] : 0;
}

void TVOZBaseFieldManager::UpdateLastAutoinc(TVOZBaseSession* Session, int32_t FieldNo, int64_t InsertedValue) {
    CheckAutoincFieldNo(FieldNo);
    int64_t& stored = FLastAutoIncValues[static_cast<size_t>(FieldNo)];
    if (stored >= InsertedValue) return;
    stored = InsertedValue;
    RememberInSession(Session, FieldNo, InsertedValue);
}

void TVOZBaseFieldManager::ApplyAutoincsToRecordBuffer(TVOZBaseSession* Session, uint8_t* RecordBuffer) {
    for (const int32_t i : ApplyFields().Autoincs) {
        const TVOZFieldDef& def = *FFieldDefs.GetDef(i);
        uint8_t* field = RecordBuffer + def.MemoryOffset();
        const auto size = static_cast<size_t>(def.MemoryDataSize() < 8 ? def.MemoryDataSize() : 8);
        if (CheckNullFlag(i, RecordBuffer)) {
            const int64_t v = GetNextAutoinc(Session, i);
            uint8_t bytes[8];
            for (int b = 0; b < 8; ++b) bytes[b] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * b));
            std::memcpy(field, bytes, size);
            SetNullFlag(false, i, RecordBuffer);
        } else {
            // The value given, read as the field stores it: a negative value
            // of a signed field narrower than 64 bits is sign-extended, so
            // that it does not count as a huge positive value and push the
            // sequence past the keys it must still hand out.
            uint64_t v = 0;
            for (size_t b = 0; b < size; ++b) v |= static_cast<uint64_t>(field[b]) << (8 * b);
            if (IsSignedType(def.BaseFieldType()) && size < 8 && (field[size - 1] & 0x80) != 0)
                v |= ~uint64_t{0} << (8 * size);
            UpdateLastAutoinc(Session, i, static_cast<int64_t>(v));
        }
    }
}

}  // namespace voz
