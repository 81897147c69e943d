#include "engine/storage/format/VOZPageTypeNames.h"

#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZExcept.h"

namespace voz {

std::string PageTypeToStr(uint16_t PageType) {
    if (PageType > ptLastType) throw EVOZException::Fmt(err::E30382, PageType);
    return std::string(VOZPageTypeNames[PageType]);
}

void CheckPageType(uint16_t FoundType, uint16_t WantedType, const TVOZNativeError& Error) {
    if (FoundType == WantedType) return;
    // The text is the same for every code: a code that stands for another
    // failure elsewhere (30430) keeps this text here. A type that has no name
    // (a damaged page) is refused with 30382.
    throw EVOZException::Fmt(Error.Code, "Wrong page type. Found '%s', but expecting: '%s'", PageTypeToStr(FoundType),
                             PageTypeToStr(WantedType));
}

}  // namespace voz
