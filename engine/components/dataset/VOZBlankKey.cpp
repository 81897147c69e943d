// A data set's kept blank key.
#include "engine/components/dataset/VOZBlankKey.h"

#include <cassert>
#include <cstring>

#include "engine/storage/cursor/VOZCursor.h"

namespace voz {

void TVOZBlankKey::Clear(TVOZCursor& Cursor, uint8_t* Buffer) {
    const auto size = static_cast<size_t>(Cursor.KeyBufferSize());
    if (FStamp != Cursor.FieldListsStamp() || FBlank.size() != size) [[unlikely]]
        Make(Cursor);
    std::memcpy(Buffer, FBlank.data(), size);
#ifndef NDEBUG
    std::vector<uint8_t> fresh(size);
    Cursor.InternalInitKeyBuffer(fresh.data());
    assert(std::memcmp(fresh.data(), Buffer, size) == 0 && "a kept blank key differs from the cursor's");
#endif
}

void TVOZBlankKey::Make(TVOZCursor& Cursor) {
    // Emptied first: a failure below leaves no blank taken for the new stamp.
    FStamp = 0;
    FBlank.assign(static_cast<size_t>(Cursor.KeyBufferSize()), 0);
    Cursor.InternalInitKeyBuffer(FBlank.data());
    FStamp = Cursor.FieldListsStamp();
}

}  // namespace voz
