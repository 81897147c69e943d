/*
 * Builds the engine exception's message from a text and its native code, formatting any arguments
 * into the text and keeping the bare template with a notice when they do not fit it.
 */
#include "engine/foundation/VOZExcept.h"

namespace voz {

// The code is zero-padded to five digits, so 2011 reads "02011".
EVOZException::EVOZException(int32_t NativeErrorCode, const std::string& ErrorMsg)
    : rtl::Exception(ErrorMsg + " - Native error: " + rtl::Format("%.5d", NativeErrorCode)),
      NativeError(NativeErrorCode) {}

namespace {
// Only a conversion error is degraded; any other exception from formatting leaves the constructor.
std::string FormatOrDegrade(const std::string& templ, const std::vector<rtl::MessageArg>& args) {
    try {
        return rtl::FormatMessageArgs(templ, args);
    } catch (const rtl::EConvertError&) {
        return templ + " Arguments are invalid!";
    }
}
}  // namespace

EVOZException::EVOZException(int32_t NativeErrorCode, const std::string& ErrorMsg,
                             const std::vector<rtl::MessageArg>& Args)
    : rtl::Exception(FormatOrDegrade(ErrorMsg, Args) + " - Native error: " + rtl::Format("%5d", NativeErrorCode)),
      NativeError(NativeErrorCode) {}

}  // namespace voz
