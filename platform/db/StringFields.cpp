// Text fields: 8-bit (Windows-1256), GUID text and UTF-16.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/db/DBConsts.h"
#include "platform/db/DBError.h"
#include "platform/db/DBUtils.h"
#include "platform/db/FieldReads.h"
#include "platform/db/FieldTypes.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/ZeroedRoom.h"

namespace db {

// TField receives the data type and Size; TGuidField and TWideStringField pass their own types
// through this constructor.
TStringField::TStringField(int32_t Size, TFieldType DataType) : TField(DataType, Size) {}

// Any size below 1 is rejected through DatabaseError with SInvalidFieldSize; TGuidField narrows
// this to exactly 38.
void TStringField::CheckTypeSize(int32_t Value) const {
    if (Value < 1) DatabaseError(SInvalidFieldSize, this);
}

// Either path gives at most Size() bytes and, for a fixed-width field, drops the trailing spaces
// that pad it.
std::string TStringField::AsString() const {
    // The characters straight from the record where the data set reads
    // them so (a text read at every row of a scan), else through a buffer.
    if (std::string_view text; ReadText(text)) {
        // A direct view can run past the field's width, so only its first Size() bytes are the
        // value.
        text = text.substr(0, static_cast<size_t>(Size()));
        // Padding spaces are dropped: with width 5, the stored "AB   " reads as "AB".
        if (FixedChar())
            while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
        return std::string(text);
    }
    rtl::TZeroedRoom room(static_cast<size_t>(DataSize()));
    // When GetData gives no value, the result is an empty string, the same as a stored empty text.
    if (!GetData(room.Data())) return {};
    const char* text = reinterpret_cast<const char*>(room.Data());
    // Bounded by the buffer: a value without its terminating 0 stops at Size.
    size_t len = strnlen(text, static_cast<size_t>(Size()));
    if (FixedChar())
        while (len > 0 && text[len - 1] == ' ') --len;
    return std::string(text, len);
}

// Buffer must hold DataSize() bytes. At most Size() bytes of Value are copied and the rest is
// zero-filled, so "ABCDEFG" with Size() 5 stores "ABCDE" followed by zeros.
void TStringField::NativeOf(std::string_view Value, char* Buffer) const {
    const size_t n = std::min(Value.size(), static_cast<size_t>(Size()));
    std::memcpy(Buffer, Value.data(), n);
    std::memset(Buffer + n, 0, static_cast<size_t>(DataSize()) - n);
}

void TStringField::SetAsString(const std::string& Value) {
    // The usual widths on the stack: a value set at every row of a bulk
    // insert takes no heap block.
    const size_t size = static_cast<size_t>(DataSize());
    char local[256];
    std::vector<char> heap;
    char* buf = local;
    // A width over 256 bytes falls back to a vector sized exactly DataSize().
    if (size > sizeof(local)) {
        heap.resize(size);
        buf = heap.data();
    }
    NativeOf(Value, buf);
    SetData(buf);
}

std::u16string TStringField::AsWideString() const { return rtl::Cp1256ToWide(AsString()); }
// Characters the code page cannot hold are stored as '?'.
void TStringField::SetAsWideString(const std::u16string& Value) { SetAsString(rtl::WideToCp1256(Value)); }

Variant TStringField::AsVariant() const {
    if (IsNull()) return Variant::Null();
    return Variant(AsString());
}

// The text is parsed as a 64-bit value first, so "3000000000" is reported as out of range instead
// of wrapping.
int32_t TStringField::AsInteger() const {
    const int64_t v = AsLargeInt();
    if (v < INT32_MIN || v > INT32_MAX) DatabaseErrorFmt(SInvalidIntegerValue, nullptr, AsString(), DisplayName());
    return static_cast<int32_t>(v);
}
void TStringField::SetAsInteger(int32_t Value) { SetAsString(rtl::IntToStr(Value)); }

// An empty text reads as 0; a text that TryStrToInt rejects is reported with the field's display
// name.
int64_t TStringField::AsLargeInt() const {
    const std::string s = AsString();
    if (s.empty()) return 0;
    int64_t v = 0;
    if (!rtl::TryStrToInt(s, v)) DatabaseErrorFmt(SInvalidIntegerValue, nullptr, s, DisplayName());
    return v;
}
void TStringField::SetAsLargeInt(int64_t Value) { SetAsString(rtl::IntToStr(Value)); }

double TStringField::AsFloat() const {
    const std::string s = AsString();
    if (s.empty()) return 0;
    long double v = 0;
    if (!rtl::TryStrToFloat(s, v)) DatabaseErrorFmt(SInvalidFloatValue, nullptr, s, DisplayName());
    return static_cast<double>(v);
}
void TStringField::SetAsFloat(double Value) { SetAsString(rtl::FloatToStr(Value)); }

// Only the first character decides: "Yes" and "1" read true, while "no", "2" and the empty text
// read false.
bool TStringField::AsBoolean() const {
    const std::string s = AsString();
    if (s.empty()) return false;
    switch (s[0]) {
        case 'T': case 't': case 'Y': case 'y': case '1': return true;
        default: return false;
    }
}
// "T" and "F" are the letters AsBoolean reads back as true and false.
void TStringField::SetAsBoolean(bool Value) { SetAsString(Value ? "T" : "F"); }

// An empty text reads as 0, the TDateTime zero, rather than raising an error.
rtl::TDateTime TStringField::AsDateTime() const {
    const std::string s = AsString();
    if (s.empty()) return 0;
    rtl::TDateTime d = 0;
    if (!rtl::TryStrToDateTime(s, d)) DatabaseErrorFmt(SInvalidDateValue, nullptr, s, DisplayName());
    return d;
}
void TStringField::SetAsDateTime(rtl::TDateTime Value) { SetAsString(rtl::DateTimeToStr(Value)); }

TGuidField::TGuidField() : TStringField(38, ftGuid) {}

void TGuidField::CheckTypeSize(int32_t Value) const {
    if (Value != 38) DatabaseError(SInvalidFieldSize, this);
}

TWideStringField::TWideStringField(int32_t Size) : TStringField(Size, ftWideString) {}

// Units are copied in the buffer's byte order, stopping at the first unit whose two bytes are both
// zero or after Size() units, whichever comes first.
std::u16string TWideStringField::AsWideString() const {
    rtl::TZeroedRoom room(static_cast<size_t>(DataSize()));
    if (!GetData(room.Data())) return {};
    // Bounded by Size: the terminating unit is not needed.
    const size_t size = static_cast<size_t>(Size());
    const uint8_t* units = room.Data();
    size_t len = 0;
    while (len < size && (units[2 * len] | units[2 * len + 1]) != 0) ++len;
    std::u16string s(len, u'\0');
    std::memcpy(s.data(), units, len * 2);
    return s;
}

// The buffer has Size() + 1 zeroed units and at most Size() are copied, so the last unit always
// stays 0: with Size() 3, "ABCD" stores "ABC" and a terminating zero.
void TWideStringField::SetAsWideString(const std::u16string& Value) {
    std::vector<char16_t> buf(static_cast<size_t>(Size()) + 1, u'\0');
    std::memcpy(buf.data(), Value.data(), std::min(Value.size(), static_cast<size_t>(Size())) * 2);
    SetData(buf.data());
}

// The text is narrowed through Windows-1256, so characters it cannot hold read as '?'.
std::string TWideStringField::AsString() const { return rtl::WideToCp1256(AsWideString()); }
void TWideStringField::SetAsString(const std::string& Value) { SetAsWideString(rtl::Cp1256ToWide(Value)); }

// Unlike TStringField, the variant carries the UTF-16 text rather than the 8-bit one.
Variant TWideStringField::AsVariant() const {
    if (IsNull()) return Variant::Null();
    return Variant(AsWideString());
}

}  // namespace db
