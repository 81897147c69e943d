#include "engine/foundation/VOZRuntime.h"

#include <cstddef>

#include "engine/foundation/VOZCipher.h"
#include "engine/foundation/VOZCompression.h"
#include "engine/foundation/VOZMemory.h"
#include "engine/foundation/VOZPPM.h"
#include "engine/foundation/VOZSecurity.h"
#include "platform/rtl/CaseMap.h"
#include "platform/rtl/SysMemory.h"

namespace voz {

namespace {

// What the C heap keeps of the memory the engine frees, for the engine's
// next blocks: blocks below HeapMappedBlockSize come from the heap, and up
// to HeapKeptFreeBytes of free memory at its end stay with the process, as
// much as a page cache of the default size holds. The work of one query (a
// result's record cache, a join's arrays, pages read) thus finds the pages
// the last one used already present: fresh ones would fault one at a time.
constexpr size_t HeapMappedBlockSize = size_t(32) << 20;
constexpr size_t HeapKeptFreeBytes = size_t(64) << 20;

}  // namespace

EngineRuntime::EngineRuntime() {
    InitializeCipherLibrary();
    (void)MemoryManager();
    // A sanitizer's heap takes no settings and keeps its own ways.
    (void)rtl::KeepFreedHeapMemory(HeapMappedBlockSize, HeapKeptFreeBytes);
    LockForPPMCompression();
    UnlockForPPMCompression();
    (void)rtl::UpperChar(u'a');  // builds the case tables
}

EngineRuntime::~EngineRuntime() {
    VOZClearCipherKeyCache();
    VOZCompressionClearLastError();
}

}  // namespace voz
