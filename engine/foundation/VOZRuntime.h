// The engine's process-wide objects, created in one fixed order when the
// program (or a test executable) starts and released in reverse when it ends.
// Every such object is reachable on first use as well, so code that runs
// without a runtime still works; the runtime fixes the order and makes sure
// secrets held for speed (cipher key schedules) are wiped at the end.
#pragma once

#include <cstddef>

namespace voz {

// What the host program lets the engine do to the whole process. The
// engine, a library, changes nothing of the process by itself: every
// choice here is off unless the host turns it on.
struct EngineRuntimeOptions {
    // Have the C heap keep what the process frees for the next blocks
    // (blocks below HeapMappedBlockSize from the heap, up to
    // HeapKeptFreeBytes free at its end kept). The work of one query (a
    // result's record cache, a join's arrays) is then done again in pages
    // the process already has, not in fresh ones that fault one by one; the
    // price is memory the process holds after its work is done, and the
    // heap's settings are the process's for good (they cannot be read back
    // to restore them). A benchmark wants it; a program that sits in the
    // tray all day does not. The engine's own large blocks (see
    // VOZLargeMemory.h) are kept likewise, up to HeapKeptFreeBytes of them;
    // that part holds under a sanitizer too.
    bool KeepFreedHeap = false;
    size_t HeapMappedBlockSize = size_t(32) << 20;
    size_t HeapKeptFreeBytes = size_t(64) << 20;
};

class EngineRuntime {
public:
    // Creates, in order: the cipher library's registries, the memory
    // manager and the store of large blocks (and, where the host asks for
    // it, has the C heap and the store keep the memory the process frees)
    // and the PPM compressor's lock. The
    // character case tables are constants of the program: nothing to make.
    explicit EngineRuntime(const EngineRuntimeOptions& Options = {});
    // Wipes the cached cipher key schedules and the compression error
    // texts, and gives the large blocks kept back to the system.
    ~EngineRuntime();
    EngineRuntime(const EngineRuntime&) = delete;
    EngineRuntime& operator=(const EngineRuntime&) = delete;

    // Whether the heap took the settings the host asked for (false where it
    // was not asked, or where the heap takes no settings, as a sanitizer's).
    bool HeapKeepsFreedMemory() const { return FHeapKeepsFreedMemory; }

private:
    bool FHeapKeepsFreedMemory = false;
};

}  // namespace voz
