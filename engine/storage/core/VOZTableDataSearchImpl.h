// Pieces the table data's record search files share; not part of the
// unit's interface.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/foundation/VOZMemory.h"

namespace voz {


struct TVOZEngineMemFree {
    void operator()(uint8_t* p) const { MemoryManager().FreeMem(p); }
};

// A buffer of the engine memory manager, freed on every way out.
using TVOZEngineBuffer = std::unique_ptr<uint8_t, TVOZEngineMemFree>;

// Size bytes, not cleared.
inline TVOZEngineBuffer GetEngineBuffer(int32_t Size) {
    return TVOZEngineBuffer(static_cast<uint8_t*>(MemoryManager().GetMem(Size)));
}
// Size zero bytes.
inline TVOZEngineBuffer AllocEngineBuffer(int32_t Size) {
    return TVOZEngineBuffer(static_cast<uint8_t*>(MemoryManager().AllocMem(Size)));
}

}  // namespace voz
