// The engine's process-wide objects, created in one fixed order when the
// program (or a test executable) starts and released in reverse when it ends.
// Every such object is reachable on first use as well, so code that runs
// without a runtime still works; the runtime fixes the order and makes sure
// secrets held for speed (cipher key schedules) are wiped at the end.
#pragma once

namespace voz {

class EngineRuntime {
public:
    // Creates, in order: the cipher library's registries, the memory
    // manager (and has the C heap keep the memory the engine frees for its
    // next blocks), the PPM compressor's lock and the character case tables.
    EngineRuntime();
    // Wipes the cached cipher key schedules and the compression error texts.
    ~EngineRuntime();
    EngineRuntime(const EngineRuntime&) = delete;
    EngineRuntime& operator=(const EngineRuntime&) = delete;
};

}  // namespace voz
