#include "engine/foundation/VOZRuntime.h"

#include "engine/foundation/VOZCipher.h"
#include "engine/foundation/VOZCompression.h"
#include "engine/foundation/VOZMemory.h"
#include "engine/foundation/VOZPPM.h"
#include "engine/foundation/VOZSecurity.h"
#include "platform/rtl/SysMemory.h"

namespace voz {

EngineRuntime::EngineRuntime(const EngineRuntimeOptions& Options) {
    InitializeCipherLibrary();
    (void)MemoryManager();
    if (Options.KeepFreedHeap)
        FHeapKeepsFreedMemory = rtl::KeepFreedHeapMemory(Options.HeapMappedBlockSize, Options.HeapKeptFreeBytes);
    LockForPPMCompression();
    UnlockForPPMCompression();
}

EngineRuntime::~EngineRuntime() {
    VOZClearCipherKeyCache();
    VOZCompressionClearLastError();
}

}  // namespace voz
