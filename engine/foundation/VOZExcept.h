// The database engine's exception: an English message and a native error
// code fixed at the place that raises it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/VOZErrors.h"
#include "platform/rtl/MessageArg.h"

namespace voz {

class EVOZException : public rtl::Exception {
public:
    // Message: ErrorMsg + " - Native error: " + the code as "%.5d".
    EVOZException(int32_t NativeErrorCode, const std::string& ErrorMsg);
    // Message: ErrorMsg formatted with Args (or, when the template does not
    // fit the arguments, ErrorMsg + " Arguments are invalid!"), then
    // " - Native error: " + the code as "%5d". The message is UTF-8: a text
    // argument is read as rtl::MessageArg reads it (8-bit text is the code
    // page's, a UTF-8 text comes as rtl::UTF8Text).
    EVOZException(int32_t NativeErrorCode, const std::string& ErrorMsg, const std::vector<rtl::MessageArg>& Args);

    template <class A, class... More>
    static EVOZException Fmt(int32_t NativeErrorCode, const std::string& ErrorMsg, const A& a, const More&... more) {
        return EVOZException(NativeErrorCode, ErrorMsg,
                             std::vector<rtl::MessageArg>{rtl::MessageArg(a), rtl::MessageArg(more)...});
    }

    // The same two forms for an entry of the native error table (VOZErrors.h).
    explicit EVOZException(const TVOZNativeError& Error)
        : EVOZException(Error.Code, std::string(Error.Message)) {}
    template <class A, class... More>
    static EVOZException Fmt(const TVOZNativeError& Error, const A& a, const More&... more) {
        return Fmt(Error.Code, std::string(Error.Message), a, more...);
    }

    int32_t NativeError;
};

}  // namespace voz
