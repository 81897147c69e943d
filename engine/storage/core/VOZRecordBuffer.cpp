#include "engine/storage/core/VOZRecordBuffer.h"

#include <cassert>
#include <cstdint>
#include <cstring>

#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/storage/VOZBase.h"

namespace voz {

bool NullStringAsBlankString = false;

int32_t NullFlagsSize(int32_t FieldCount) { return FieldCount / 8 + (FieldCount % 8 > 0 ? 1 : 0); }

void DiskRecordBufferToMemRecordBuffer(const TVOZFieldDefs& FieldDefs, const uint8_t* DiskRecordBuffer,
                                       uint8_t* MemRecordBuffer) {
    const int32_t count = FieldDefs.GetCount();
    // Every record read comes here: one walk over the definitions tells
    // whether the two forms are alike and sums the record's size
    // (GetMemoryRecordBufferSize) on the way. Where the fields follow the
    // null flags one after another at the same places with the same sizes
    // in both forms (a record without BLOB fields), the memory form is the
    // disk form byte for byte; the walk stores nothing for a copy by field.
    int64_t size = NullFlagsSize(count);
    bool sameLayout = true;
    for (int32_t i = 0; i < count; ++i) {
        const TVOZFieldDef* def = FieldDefs.GetDef(i);
        const int32_t memorySize = def->MemoryDataSize();
        sameLayout = sameLayout && def->MemoryOffset() == size && def->DiskOffset() == size &&
                     memorySize == def->DiskDataSize();
        size += memorySize;
    }
    // Past the 32-bit range the definitions' own sum raises.
    if (size > INT32_MAX) size = FieldDefs.GetMemoryRecordBufferSize();
    if (sameLayout) {
        std::memcpy(MemRecordBuffer, DiskRecordBuffer, static_cast<size_t>(size));
        return;
    }
    std::memset(MemRecordBuffer, 0, static_cast<size_t>(size));
    std::memcpy(MemRecordBuffer, DiskRecordBuffer, static_cast<size_t>(NullFlagsSize(count)));
    for (int32_t i = 0; i < count; ++i) {
        const TVOZFieldDef* def = FieldDefs.GetDef(i);
        std::memcpy(MemRecordBuffer + def->MemoryOffset(), DiskRecordBuffer + def->DiskOffset(),
                    static_cast<size_t>(def->DiskDataSize()));
    }
}

int32_t SameFormRecordSize(const TVOZFieldDefs& FieldDefs) {
    const int32_t count = FieldDefs.GetCount();
    int64_t size = NullFlagsSize(count);
    for (int32_t i = 0; i < count; ++i) {
        const TVOZFieldDef* def = FieldDefs.GetDef(i);
        if (def->MemoryOffset() != size || def->DiskOffset() != size || def->MemoryDataSize() != def->DiskDataSize())
            return 0;
        size += def->MemoryDataSize();
        if (size > INT32_MAX) return 0;
    }
    return static_cast<int32_t>(size);
}

void MemRecordBufferToDiskRecordBuffer(const TVOZFieldDefs& FieldDefs, const uint8_t* MemRecordBuffer,
                                       uint8_t* DiskRecordBuffer) {
    MemRecordBufferToDiskRecordBuffer(FieldDefs, MemRecordBuffer, DiskRecordBuffer,
                                      FieldDefs.GetDiskRecordBufferSize());
}

void MemRecordBufferToDiskRecordBuffer(const TVOZFieldDefs& FieldDefs, const uint8_t* MemRecordBuffer,
                                       uint8_t* DiskRecordBuffer, int32_t DiskRecordBufferSize) {
    assert(DiskRecordBufferSize == FieldDefs.GetDiskRecordBufferSize() && "records laid out for other definitions");
    std::memset(DiskRecordBuffer, 0, static_cast<size_t>(DiskRecordBufferSize));
    const int32_t count = FieldDefs.GetCount();
    std::memcpy(DiskRecordBuffer, MemRecordBuffer, static_cast<size_t>(NullFlagsSize(count)));
    for (int32_t i = 0; i < count; ++i) {
        const TVOZFieldDef* def = FieldDefs.GetDef(i);
        std::memcpy(DiskRecordBuffer + def->DiskOffset(), MemRecordBuffer + def->MemoryOffset(),
                    static_cast<size_t>(def->DiskDataSize()));
    }
}

bool CompareRecordBuffers(const TVOZFieldDefs& FieldDefs, const uint8_t* RecordBuffer1, const uint8_t* RecordBuffer2) {
    if (RecordBuffer1 == nullptr) throw EVOZException(err::E10122);
    if (RecordBuffer2 == nullptr) throw EVOZException(err::E10123);
    const int32_t count = FieldDefs.GetCount();
    if (std::memcmp(RecordBuffer1, RecordBuffer2, static_cast<size_t>(NullFlagsSize(count))) != 0) return false;
    for (int32_t i = 0; i < count; ++i) {
        const TVOZFieldDef* def = FieldDefs.GetDef(i);
        const int32_t offset = def->MemoryOffset();
        if (std::memcmp(RecordBuffer1 + offset, RecordBuffer2 + offset, static_cast<size_t>(def->DiskDataSize())) != 0)
            return false;
    }
    return true;
}

bool CompareRecordBuffers(const uint8_t* RecordBuffer1, const uint8_t* RecordBuffer2, int32_t RecordBufferSize) {
    return std::memcmp(RecordBuffer1, RecordBuffer2, static_cast<size_t>(RecordBufferSize)) == 0;
}

bool BlobFieldsPresent(const TVOZFieldDefs& FieldDefs) {
    for (int32_t i = 0; i < FieldDefs.GetCount(); ++i) {
        const TVOZFieldDef* def = FieldDefs.GetDef(i);
        if (!IsBLOBFieldType(def->BaseFieldType())) continue;
        // A block size of 0 (or less) could never hold a byte of the value.
        if (def->BLOBBlockSize() <= 0) throw EVOZException::Fmt(err::E10421, def->Name());
        return true;
    }
    return false;
}

}  // namespace voz
