// The checked transfers and small helpers that every stored definition
// format shares: fixed-size integers, names with their length bytes, and
// the errors of a value that cannot be read back or written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/storage/defs/VOZDefinitions.h"
#include "platform/rtl/Endian.h"

namespace voz::defs {

inline constexpr size_t MaxNameLength = 255;
// A NOT NULL or CHECK name is stored after a byte holding its length + 1.
inline constexpr size_t MaxColumnConstraintNameLength = 254;

inline const std::string& ReadErrorText() {
    static const std::string s(err::E10146.Message);
    return s;
}
inline const std::string& WriteErrorText() {
    static const std::string s(err::E10147.Message);
    return s;
}

// A value read back that the stored form cannot hold: the code of its
// read, with the position where it starts and its size.
[[noreturn]] inline void RaiseBadValue(rtl::TStream& Stream, int32_t Code, int64_t Pos, int64_t Size) {
    throw EVOZException::Fmt(Code, ReadErrorText(), Pos, Stream.Size(), Size, 0);
}

// A value that does not fit its stored form: nothing is written.
[[noreturn]] inline void RaiseUnwritable(rtl::TStream& Stream, int32_t Code, int64_t Size) {
    throw EVOZException::Fmt(Code, WriteErrorText(), Stream.Position(), Stream.Size(), Size, 0);
}

inline void WriteU8(rtl::TStream& Stream, uint8_t v, int32_t Code) { SaveDataToStream(&v, 1, Stream, Code); }
inline void WriteBool(rtl::TStream& Stream, bool v, int32_t Code) { WriteU8(Stream, v ? 1 : 0, Code); }
inline void WriteI32(rtl::TStream& Stream, int32_t v, int32_t Code) {
    uint8_t b[4];
    rtl::StoreI32(b, v);
    SaveDataToStream(b, 4, Stream, Code);
}
inline void WriteI64(rtl::TStream& Stream, int64_t v, int32_t Code) {
    uint8_t b[8];
    rtl::StoreI64(b, v);
    SaveDataToStream(b, 8, Stream, Code);
}
inline void WriteChars(rtl::TStream& Stream, const std::string& s, int32_t Code) {
    if (!s.empty()) SaveDataToStream(s.data(), static_cast<int32_t>(s.size()), Stream, Code);
}

inline uint8_t ReadU8(rtl::TStream& Stream, int32_t Code) {
    uint8_t v = 0;
    LoadDataFromStream(&v, 1, Stream, Code);
    return v;
}
inline bool ReadBool(rtl::TStream& Stream, int32_t Code) { return ReadU8(Stream, Code) != 0; }
inline int32_t ReadI32(rtl::TStream& Stream, int32_t Code) {
    uint8_t b[4];
    LoadDataFromStream(b, 4, Stream, Code);
    return rtl::LoadI32(b);
}
inline int64_t ReadI64(rtl::TStream& Stream, int32_t Code) {
    uint8_t b[8];
    LoadDataFromStream(b, 8, Stream, Code);
    return rtl::LoadI64(b);
}
inline std::string ReadChars(rtl::TStream& Stream, size_t n, int32_t Code) {
    std::string s(n, '\0');
    if (n > 0) LoadDataFromStream(s.data(), static_cast<int32_t>(n), Stream, Code);
    return s;
}

// A name after its length + 1 (the length field, written by the caller)
// and its own length byte: the Bytes transfer of the constraint formats.
inline void WriteLengthPrefixedName(rtl::TStream& Stream, const std::string& Name, int32_t Code) {
    std::string bytes(1, static_cast<char>(Name.size()));
    bytes += Name;
    WriteChars(Stream, bytes, Code);
}
// Reads L bytes (a length byte and its characters); the length byte must
// say L - 1.
inline std::string ReadLengthPrefixedName(rtl::TStream& Stream, int64_t L, int32_t Code) {
    const int64_t pos = Stream.Position();
    const std::string bytes = ReadChars(Stream, static_cast<size_t>(L), Code);
    if (static_cast<uint8_t>(bytes[0]) != L - 1) RaiseBadValue(Stream, Code, pos, L);
    return bytes.substr(1);
}

inline std::u16string AsciiUpper(std::u16string s) {
    for (char16_t& c : s)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return s;
}

[[noreturn]] inline void RaiseInvalidCast() { throw rtl::EInvalidCast("Invalid class typecast"); }

template <class T>
const T& CastSource(const TVOZMetaObjectDef& Source) {
    const T* p = dynamic_cast<const T*>(&Source);
    if (!p) RaiseInvalidCast();
    return *p;
}

// A new empty definition of kind T, appended to List.
template <class T>
T* AddNew(std::vector<std::unique_ptr<TVOZMetaObjectDef>>& List) {
    auto def = std::make_unique<T>();
    T* p = def.get();
    List.push_back(std::move(def));
    return p;
}

inline void CheckListIndex(int32_t Index, int32_t Count) {
    if (Index < 0 || Index >= Count) throw rtl::ERangeError(rtl::Format("List index out of bounds (%d)", Index));
}

}  // namespace voz::defs
