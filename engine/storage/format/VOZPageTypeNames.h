// The names of the stored page types and the check of a page's type against
// the one a reader expects.
#pragma once

#include <cstdint>
#include <string>

#include "engine/foundation/VOZErrors.h"

namespace voz {

// The name of a stored page type; 30382 above ptLastType.
std::string PageTypeToStr(uint16_t PageType);
// Raises Error's code with the text "Wrong page type. Found '%s', but
// expecting: '%s'" and both type names when the types differ.
void CheckPageType(uint16_t FoundType, uint16_t WantedType, const TVOZNativeError& Error);

}  // namespace voz
