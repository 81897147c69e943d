// Texts going into messages. A message is UTF-8 from where it is made, since
// the program's boxes, the log and the terminal all read it so; the engine's
// own 8-bit texts (names, values, user text) are Windows-1256 bytes, and the
// SQL text is UTF-16. A message built with MessageFmt converts each text
// argument at the place it is formatted, so no raise site has to remember to:
//   std::string, std::string_view, const char*, char   Windows-1256, converted
//   std::u16string, std::u16string_view                UTF-16, converted
//   UTF8Text{...}                                      UTF-8 (a file name, the
//                                                      message of another error),
//                                                      taken unchanged; a byte
//                                                      that is no UTF-8 becomes
//                                                      U+FFFD, so that a message
//                                                      is always readable
// Numbers and pointers are formatted as Format formats them.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/rtl/SysUtils.h"

namespace rtl {

// A text that already is UTF-8; the one way to pass such a text to MessageFmt.
struct UTF8Text {
    std::string_view Text;
};

// The UTF-8 form of an 8-bit (Windows-1256) text, for a message put together
// by concatenation rather than by MessageFmt.
std::string CodePageToUTF8(std::string_view s);

class MessageArg {
public:
    template <class T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, char>, int> = 0>
    MessageArg(T v) : FArg(v) {}
    MessageArg(const void* p) : FArg(p) {}
    MessageArg(char c) : FArg(CodePageToUTF8(std::string_view(&c, 1))) {}
    MessageArg(const char* s) : FArg(CodePageToUTF8(s ? std::string_view(s) : std::string_view())) {}
    MessageArg(const std::string& s) : FArg(CodePageToUTF8(s)) {}
    MessageArg(std::string_view s) : FArg(CodePageToUTF8(s)) {}
    MessageArg(const std::u16string& s);
    MessageArg(std::u16string_view s);
    MessageArg(UTF8Text s);

    const FormatArg& Arg() const { return FArg; }

private:
    FormatArg FArg;
};

// Format's directives over message arguments; the result is UTF-8.
std::string FormatMessageArgs(std::string_view fmt, const std::vector<MessageArg>& args);

template <class... Args>
std::string MessageFmt(std::string_view fmt, const Args&... args) {
    return FormatMessageArgs(fmt, std::vector<MessageArg>{MessageArg(args)...});
}

}  // namespace rtl
