// Pieces the table data's record search files share; not part of the
// unit's interface.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/foundation/VOZMemory.h"
#include "engine/storage/btree/VOZScanConditions.h"

namespace voz {

// Gives back what the extract step took once the scan is over, whatever
// way it ends.
class TVOZReturnExtracted {
public:
    TVOZReturnExtracted(TVOZScanSearchConditionArray& Conditions, const int32_t& StartNo, const int32_t& EndNo)
        : FConditions(Conditions), FStartNo(StartNo), FEndNo(EndNo) {}
    ~TVOZReturnExtracted() { FConditions.ReturnExtractedConditionsToExpressions(FStartNo, FEndNo); }
    TVOZReturnExtracted(const TVOZReturnExtracted&) = delete;
    TVOZReturnExtracted& operator=(const TVOZReturnExtracted&) = delete;

private:
    TVOZScanSearchConditionArray& FConditions;
    const int32_t& FStartNo;
    const int32_t& FEndNo;
};

// Whether a scan of the conditions StartNo..EndNo leaves any other
// condition to check (NeedToCheckOtherConditions with those conditions
// taken out of their expressions), asked without taking them out.
bool OthersNeedCheck(const TVOZScanSearchConditionArray& Conditions, int32_t StartNo, int32_t EndNo,
                     bool HasFilterRecord);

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
