// The blank key of a data set's cursor, kept: the bytes the cursor's
// InternalInitKeyBuffer writes into a key buffer (every field NULL, the
// values and the key header zero). A key is cleared at every FindKey,
// FindNearest, SetKey and range bound; asking the cursor each time
// zero-fills the buffer, then lays the record's null flags over it again.
// The blank depends only on the cursor's field lists (how many fields, where
// the values end) and its key buffer's size, so it is kept with the stamp
// of the lists (TVOZCursor::FieldListsStamp, new at every change of them,
// unique in the process) and that size, compared at every take; a take under
// another stamp or size makes the blank again. Debug builds compare every
// copy with a key the cursor clears afresh.
#pragma once

#include <cstdint>
#include <vector>

namespace voz {

class TVOZCursor;

class TVOZBlankKey {
public:
    // Clears Buffer (the cursor's KeyBufferSize bytes) as the cursor's
    // InternalInitKeyBuffer does.
    void Clear(TVOZCursor& Cursor, uint8_t* Buffer);

private:
    // Makes the blank again from the cursor's lists as they stand.
    void Make(TVOZCursor& Cursor);

    std::vector<uint8_t> FBlank;
    // The lists' stamp the blank was made under (0: none yet).
    uint64_t FStamp = 0;
};

}  // namespace voz
