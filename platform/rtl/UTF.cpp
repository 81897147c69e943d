#include "platform/rtl/UTF.h"

#include <cstdint>

namespace rtl {

namespace {

void AppendUTF8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void AppendUTF16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
}

}  // namespace

std::string UTF16ToUTF8(std::u16string_view s) {
    // File paths and names are mostly ASCII, and every open of a database
    // converts its path several times: the leading ASCII run is copied a
    // unit to a byte, the rest goes through the encoder.
    size_t i = 0;
    while (i < s.size() && s[i] < 0x80) ++i;
    std::string out(i, '\0');
    for (size_t k = 0; k < i; ++k) out[k] = static_cast<char>(s[k]);
    if (i == s.size()) return out;
    out.reserve(i + (s.size() - i) * 3);
    for (; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        AppendUTF8(out, c);
    }
    return out;
}

std::u16string UTF8ToUTF16(std::string_view s) {
    // As in UTF16ToUTF8: the leading ASCII run, a path's usual whole, is
    // copied a byte to a unit without the decoder.
    size_t i = 0;
    while (i < s.size() && static_cast<uint8_t>(s[i]) < 0x80) ++i;
    std::u16string out(i, u'\0');
    for (size_t k = 0; k < i; ++k) out[k] = static_cast<char16_t>(s[k]);
    if (i == s.size()) return out;
    out.reserve(s.size());
    while (i < s.size()) {
        const auto b0 = static_cast<uint8_t>(s[i]);
        int len = b0 < 0x80 ? 1 : (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : (b0 & 0xF8) == 0xF0 ? 4 : 0;
        char32_t c = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
        bool ok = len > 0 && i + static_cast<size_t>(len) <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            const auto b = static_cast<uint8_t>(s[i + static_cast<size_t>(k)]);
            if ((b & 0xC0) != 0x80) ok = false;
            else c = (c << 6) | (b & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are ill-formed.
        static constexpr char32_t MinOf[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (ok && (c < MinOf[len] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)) ok = false;
        if (!ok) {
            AppendUTF16(out, 0xFFFD);
            ++i;
            continue;
        }
        AppendUTF16(out, c);
        i += static_cast<size_t>(len);
    }
    return out;
}

}  // namespace rtl
