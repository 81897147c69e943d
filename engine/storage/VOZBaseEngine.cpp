#include "engine/storage/VOZBaseEngine.h"

namespace voz {

bool IsDesignMode = false;

}  // namespace voz
