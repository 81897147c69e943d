/*
 * Turns message arguments into UTF-8 before formatting: Windows-1256 bytes and UTF-16 are
 * converted, UTF8Text is rechecked, and FormatMessageArgs unwraps each FormatArg in order for
 * FormatArgs.
 */
#include "platform/rtl/MessageArg.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/UTF.h"

namespace rtl {

std::string CodePageToUTF8(std::string_view s) {
    // ASCII is the same in both, and most names and numbers are ASCII.
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return UTF16ToUTF8(Cp1256ToWide(s));
    return std::string(s);
}

MessageArg::MessageArg(UTF8Text s) : FArg(std::string(s.Text)) {
    // ASCII text stays as given; only a byte of 0x80 or above triggers the round trip through
    // UTF-16.
    for (const char c : s.Text)
        if (static_cast<unsigned char>(c) >= 0x80) {
            FArg = FormatArg(UTF16ToUTF8(UTF8ToUTF16(s.Text)));
            break;
        }
}

MessageArg::MessageArg(const std::u16string& s) : FArg(UTF16ToUTF8(s)) {}
MessageArg::MessageArg(std::u16string_view s) : FArg(UTF16ToUTF8(s)) {}

std::string FormatMessageArgs(std::string_view fmt, const std::vector<MessageArg>& args) {
    std::vector<FormatArg> plain;
    plain.reserve(args.size());
    for (const MessageArg& a : args) plain.push_back(a.Arg());
    return FormatArgs(fmt, plain);
}

}  // namespace rtl
