/*
 * Creates the engine's process-wide objects in a fixed order by calling each accessor once, then
 * on destruction clears cached cipher keys and compression errors and stops keeping large blocks.
 */
#include "engine/foundation/VOZRuntime.h"

#include "engine/foundation/VOZCipher.h"
#include "engine/foundation/VOZCompression.h"
#include "engine/foundation/VOZLargeMemory.h"
#include "engine/foundation/VOZMemory.h"
#include "engine/foundation/VOZPPM.h"
#include "engine/foundation/VOZSecurity.h"
#include "platform/rtl/SysMemory.h"

namespace voz {

EngineRuntime::EngineRuntime(const EngineRuntimeOptions& Options) {
    InitializeCipherLibrary();
    (void)MemoryManager();
    (void)LargeMemory();
    if (Options.KeepFreedHeap) {
        FHeapKeepsFreedMemory = rtl::KeepFreedHeapMemory(Options.HeapMappedBlockSize, Options.HeapKeptFreeBytes);
        LargeMemory().SetKeptBytes(Options.HeapKeptFreeBytes);
    }
    // Taking and releasing the lock at once only brings it into being here, in this order, rather
    // than at the first compression.
    LockForPPMCompression();
    UnlockForPPMCompression();
}

EngineRuntime::~EngineRuntime() {
    VOZClearCipherKeyCache();
    VOZCompressionClearLastError();
    LargeMemory().SetKeptBytes(0);
}

}  // namespace voz
