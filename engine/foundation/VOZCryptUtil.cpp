/*
 * Implements the cipher library's shared base: a chainable, reference-counted protection object, a
 * registry of binary-to-text formats with a working Base64 format, and small byte helpers. Coding
 * flows from CodeFile or CodeString into CodeStream, which reads 4096-byte chunks, hands each to
 * CodeBuf and writes the result back, reporting through the one shared Progress event. The base
 * CodeBuf, CodeInit and CodeDone only forward down the FProtection chain. CodeInit runs before a
 * run and CodeDone after it, even when coding throws. StrToFormat and FormatToStr look the format
 * up in a mutex-guarded registry seeded with six descriptors and validate the input before
 * converting.
 */
#include "engine/foundation/VOZCryptUtil.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string.h>
#include <typeinfo>

namespace voz {

namespace {

// Marked noreturn, so functions with a return type may end on this call without a return
// statement.
[[noreturn]] void NotImplemented(const char* text) { throw rtl::Exception(text); }

// Gives 0 for nullptr and strlen for a negative Len; any other Len is taken as given, unchecked
// against the real data.
int32_t LengthOf(const char* Value, int32_t Len) {
    if (Value == nullptr) return 0;
    if (Len < 0) return static_cast<int32_t>(std::strlen(Value));
    return Len;
}

}  // namespace

// ---------------------------------------------------------------------------
// Helpers.

TProgressEvent& Progress() {
    // One event for every caller, built on first use.
    static TProgressEvent event;
    return event;
}

void DoProgress(const void* Sender, int64_t Current, int64_t Maximal) {
    TProgressEvent& event = Progress();
    // An unassigned std::function tests false, so reports are dropped until a caller sets the
    // event.
    if (event) event(Sender, Current, Maximal);
}

// Compares as unsigned bytes: 0x01 against 0xFF gives 1 - 255 = -254. A Size of 0 or below gives
// 0.
int32_t MemCompare(const void* P1, const void* P2, int32_t Size) {
    const auto* a = static_cast<const uint8_t*>(P1);
    const auto* b = static_cast<const uint8_t*>(P2);
    for (int32_t i = 0; i < Size; ++i)
        if (a[i] != b[i]) return static_cast<int32_t>(a[i]) - static_cast<int32_t>(b[i]);
    return 0;
}

// Each output byte depends only on the input bytes at the same index, which is why Dest may be
// either input.
void XORBuffers(const void* I1, const void* I2, int32_t Size, void* Dest) {
    const auto* a = static_cast<const uint8_t*>(I1);
    const auto* b = static_cast<const uint8_t*>(I2);
    auto* d = static_cast<uint8_t*>(Dest);
    for (int32_t i = 0; i < Size; ++i) d[i] = static_cast<uint8_t>(a[i] ^ b[i]);
}

uint32_t SwapInt(uint32_t) { NotImplemented("Not implemented: SwapInt"); }
void SwapIntBuf(void*, void*, int32_t) { NotImplemented("Not implemented 7"); }
void BSwapIntBuf(void*, void*, int32_t) { NotImplemented("Not implemented 8"); }
void RndXORBuffer(uint32_t, void*, int32_t) { NotImplemented("Not implemented 11"); }
uint32_t RndTimeSeed() { NotImplemented("Not implemented 12"); }
uint16_t CRC16(uint16_t, const void*, uint32_t) { NotImplemented("Not implemented 13"); }
const void* GetTestVector() { NotImplemented("Not implemented 14"); }

int32_t GetCPUType() { return 4; }

uint32_t (*const SwapInteger)(uint32_t) = &BSwapInt;
void (*const SwapIntegerBuffer)(void*, void*, int32_t) = &BSwapIntBuf;

void SecureZero(void* P, size_t Size) noexcept {
    // nullptr or a size of 0 returns before explicit_bzero is reached.
    if (P == nullptr || Size == 0) return;
    explicit_bzero(P, Size);
}

// ---------------------------------------------------------------------------
// TProtection.

TProtection::TProtection(TProtection* AProtection) : FActions(TPActions::All()) {
    // Going through SetProtection counts the chained object and runs the cycle check. The new
    // object itself starts with a count of 0.
    SetProtection(AProtection);
}

TProtection::~TProtection() {
    // The link is cleared before the release, so a release that frees the next object leaves no
    // pointer to it here.
    TProtection* p = FProtection;
    FProtection = nullptr;
    if (p) p->_Release();
}

int32_t TProtection::_AddRef() noexcept { return ++FRefCount; }

int32_t TProtection::_Release() noexcept {
    // When the count reaches 0 the object deletes itself, so the caller must not touch it after
    // that return.
    int32_t n = --FRefCount;
    if (n == 0) delete this;
    return n;
}

void TProtection::SetProtection(TProtection* Value) {
    // Setting the current link again returns at once, with no cycle walk and no count changes.
    if (Value == FProtection) return;
    // Walks from Value along the chain. Example: A links to B, then B.SetProtection(A) reaches B
    // itself after A and throws before any count changes.
    for (TProtection* p = Value; p != nullptr; p = p->FProtection)
        if (p == this) throw EProtection("Circular Protection detected, Protection Object is invalid.");
    // The new link is counted before the old one is released, so a release cannot free an object
    // that the new chain still needs.
    if (Value) Value->_AddRef();
    TProtection* old = FProtection;
    FProtection = Value;
    if (old) old->_Release();
}

// The base class codes nothing itself: each step goes to the next protection, and with no chain it
// does nothing.
void TProtection::CodeInit(TPAction Action) {
    if (FProtection) FProtection->CodeInit(Action);
}

void TProtection::CodeDone(TPAction Action) {
    if (FProtection) FProtection->CodeDone(Action);
}

void TProtection::CodeBuf(void* Buffer, int32_t BufferSize, TPAction Action) {
    if (FProtection) FProtection->CodeBuf(Buffer, BufferSize, Action);
}

int32_t TProtection::CodeBuffer(void* Buffer, int32_t BufferSize, TPAction Action) {
    // If CodeBuf throws, CodeDone still runs with its own errors swallowed, and the first
    // exception is rethrown. On success the size is returned unchanged.
    CodeInit(Action);
    try {
        CodeBuf(Buffer, BufferSize, Action);
    } catch (...) {
        try { CodeDone(Action); } catch (...) {}
        throw;
    }
    CodeDone(Action);
    return BufferSize;
}

void TProtection::CodeStream(std::iostream* Source, std::iostream* Dest, int64_t DataSize, TPAction Action) {
    if (Source == nullptr) return;
    if (Dest == nullptr) Dest = Source;
    // A negative DataSize measures the stream from its end and rewinds to 0, so the whole stream
    // is coded. A failed tellg (-1) is clamped to 0, so nothing is coded.
    if (DataSize < 0) {
        Source->clear();
        Source->seekg(0, std::ios::end);
        DataSize = static_cast<int64_t>(Source->tellg());
        Source->seekg(0, std::ios::beg);
        if (DataSize < 0) DataSize = 0;
    }
    // The flags are cleared first because tellg returns -1 while the stream is in a failed state.
    Source->clear();
    int64_t sourcePos = static_cast<int64_t>(Source->tellg());
    // One stream as source and destination is coded in place: its write
    // position starts at the read position, whatever its own put pointer
    // says (a string stream keeps the two apart).
    int64_t destPos = sourcePos;
    // paCalc writes nothing, so no destination position is taken.
    if (Action != paCalc && Dest != Source) {
        Dest->clear();
        destPos = static_cast<int64_t>(Dest->tellp());
    }
    const int64_t total = DataSize;

    CodeInit(Action);
    // The chunk buffer is zeroed in finish on both paths, so coded data does not stay in freed
    // memory. Progress (0, 0) marks the end of the run.
    std::vector<char> buffer(4096);
    auto finish = [&] {
        DoProgress(this, 0, 0);
        SecureZero(buffer.data(), buffer.size());
    };
    try {
        DoProgress(this, 0, total);
        int64_t done = 0;
        while (DataSize > 0) {
            // Example: DataSize 10000 reads 4096, 4096 and then 1808 bytes.
            const auto want = static_cast<std::streamsize>(std::min<int64_t>(DataSize, 4096));
            Source->clear();
            // The code seeks before every read because, for one file stream used both ways, the
            // write just made moves the file's single position.
            Source->seekg(sourcePos);
            Source->read(buffer.data(), want);
            const auto got = static_cast<int32_t>(Source->gcount());
            // If the stream ends before DataSize bytes, the loop stops without an error.
            if (got <= 0) break;
            CodeBuf(buffer.data(), got, Action);
            if (Action != paCalc) {
                Dest->clear();
                Dest->seekp(destPos);
                Dest->write(buffer.data(), got);
                // A failed write is raised as EIO after the chunk has already been coded.
                if (!*Dest) throw rtl::EInOutError("Stream write error", EIO);
                destPos += got;
            }
            sourcePos += got;
            DataSize -= got;
            done += got;
            DoProgress(this, done, total);
        }
    } catch (...) {
        finish();
        try { CodeDone(Action); } catch (...) {}
        throw;
    }
    finish();
    CodeDone(Action);
}

void TProtection::CodeFile(const std::string& Source, const std::string& Dest, TPAction Action) {
    namespace fs = std::filesystem;
    // A destination that is the source under another name (or a link to it)
    // must be coded in place: creating it would empty the source first.
    bool separate = Source != Dest && (!Dest.empty() || Action == paCalc);
    // An empty Dest means coding in place, except for paCalc, which only reads the source. If the
    // existence check fails with an error code, separate stays true.
    if (separate && !Dest.empty()) {
        std::error_code ec;
        if (fs::exists(Dest, ec) && fs::equivalent(Source, Dest, ec)) separate = false;
    }
    auto openError = [](const std::string& name) {
        return rtl::EInOutError(rtl::Format("Cannot open file \"%s\". %s", name, std::strerror(errno)), errno);
    };
    if (separate) {
        std::fstream src(Source, std::ios::in | std::ios::binary);
        if (!src) throw openError(Source);
        if (Action == paCalc) {
            // paCalc opens the source for reading only and passes no destination; CodeStream
            // writes nothing for it.
            CodeStream(&src, nullptr, -1, Action);
            return;
        }
        // in|out|trunc creates the file or empties an existing one. This is why the equivalence
        // check above must come first.
        std::fstream dst(Dest, std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
        if (!dst) throw openError(Dest);
        CodeStream(&src, &dst, -1, Action);
        // Flushing here raises buffered write errors before the stream destructor, which would
        // drop them silently.
        dst.flush();
        if (!dst) throw rtl::EInOutError(rtl::Format("Cannot write file \"%s\"", Dest), EIO);
    } else {
        // Opened read-write without trunc, so the contents stay and are overwritten chunk by
        // chunk.
        std::fstream src(Source, std::ios::in | std::ios::out | std::ios::binary);
        if (!src) throw openError(Source);
        CodeStream(&src, nullptr, -1, Action);
        src.flush();
        if (!src) throw rtl::EInOutError(rtl::Format("Cannot write file \"%s\"", Source), EIO);
    }
}

std::string TProtection::CodeString(const std::string& Source, TPAction Action, int32_t Format) {
    // Empty input returns at once, without CodeInit or CodeDone.
    if (Source.empty()) return {};
    // Decoding turns formatted text into bytes before coding. Encoding codes the raw bytes and
    // formats them afterwards: 3 coded bytes in MIME64 become 4 characters.
    std::string bytes = Action == paDecode
                            ? FormatToStr(Source.data(), static_cast<int32_t>(Source.size()), Format)
                            : Source;
    std::stringstream memory(std::move(bytes), std::ios::in | std::ios::out | std::ios::binary);
    CodeStream(&memory, nullptr, -1, Action);
    std::string coded = memory.str();
    if (Action == paDecode) return coded;
    std::string result = StrToFormat(coded.data(), static_cast<int32_t>(coded.size()), Format);
    // The unformatted coded bytes are zeroed once the formatted copy exists. The decoded result is
    // returned as is.
    SecureZero(coded.data(), coded.size());
    return result;
}

uint16_t TProtection::Identity() const {
    // typeid of *this gives the dynamic class, so each subclass hashes a different name. The name
    // text is implementation-defined.
    std::string name = typeid(*this).name();
    return CRC16(IdentityBase, name.data(), static_cast<uint32_t>(name.size()));
}

// ---------------------------------------------------------------------------
// String formats.

std::string TStringFormat::ToStr(const char* Value, int32_t Len) {
    // nullptr gives an empty string, and a negative Len stops at the first zero byte.
    return std::string(Value ? Value : "", static_cast<size_t>(LengthOf(Value, Len)));
}
std::string TStringFormat::StrTo(const char* Value, int32_t Len) {
    return std::string(Value ? Value : "", static_cast<size_t>(LengthOf(Value, Len)));
}
bool TStringFormat::IsValid(const char*, int32_t, bool) { return true; }

const char* TStringFormat_HEX::CharTable() { NotImplemented("Not Implemented 2"); }
std::string TStringFormat_HEX::ToStr(const char*, int32_t) { CharTable(); return {}; }
std::string TStringFormat_HEX::StrTo(const char*, int32_t) { CharTable(); return {}; }
bool TStringFormat_HEX::IsValid(const char*, int32_t, bool) { CharTable(); return false; }

const char* TStringFormat_HEXL::CharTable() { NotImplemented("Not implemented 3"); }
std::string TStringFormat_HEXL::ToStr(const char*, int32_t) { CharTable(); return {}; }
std::string TStringFormat_HEXL::StrTo(const char*, int32_t) { CharTable(); return {}; }
bool TStringFormat_HEXL::IsValid(const char*, int32_t, bool) { CharTable(); return false; }

const char* TStringFormat_UU::CharTable() { NotImplemented("Not implemented 5"); }
std::string TStringFormat_UU::ToStr(const char*, int32_t) { CharTable(); return {}; }
std::string TStringFormat_UU::StrTo(const char*, int32_t) { CharTable(); return {}; }
bool TStringFormat_UU::IsValid(const char*, int32_t, bool) { CharTable(); return false; }

const char* TStringFormat_XX::CharTable() { NotImplemented("Not implemented 6"); }
std::string TStringFormat_XX::ToStr(const char*, int32_t) { CharTable(); return {}; }
std::string TStringFormat_XX::StrTo(const char*, int32_t) { CharTable(); return {}; }
bool TStringFormat_XX::IsValid(const char*, int32_t, bool) { CharTable(); return false; }

namespace {

// 64 code characters, with the pad '=' at index 64 to match MIME64Index.
const char kMIME64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";

// Index of a character in the MIME64 alphabet (64 for the pad), -1 outside.
int MIME64Index(unsigned char c) {
    // Each range maps to its offset in the alphabet: 'A'-'Z' to 0-25, 'a'-'z' to 26-51, '0'-'9' to
    // 52-61.
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    if (c == '=') return 64;
    return -1;
}

}  // namespace

const char* TStringFormat_MIME64::CharTable() { return kMIME64; }

std::string TStringFormat_MIME64::StrTo(const char* Value, int32_t Len) {
    const int32_t n = LengthOf(Value, Len);
    if (n == 0) return {};
    const auto* p = reinterpret_cast<const uint8_t*>(Value);
    std::string out;
    // Four characters are reserved for each started group of 3 bytes.
    out.reserve(static_cast<size_t>((n + 2) / 3) * 4);
    int32_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const uint32_t v = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8) | p[i + 2];
        out += kMIME64[(v >> 18) & 63];
        out += kMIME64[(v >> 12) & 63];
        out += kMIME64[(v >> 6) & 63];
        out += kMIME64[v & 63];
    }
    // Example: "Ma" gives v = 0x4D6100, indices 19, 22 and 4, so the output is "TWE=". A single
    // byte gets two '=' characters.
    if (const int32_t rest = n - i; rest > 0) {
        uint32_t v = uint32_t(p[i]) << 16;
        if (rest == 2) v |= uint32_t(p[i + 1]) << 8;
        out += kMIME64[(v >> 18) & 63];
        out += kMIME64[(v >> 12) & 63];
        out += rest == 2 ? kMIME64[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string TStringFormat_MIME64::ToStr(const char* Value, int32_t Len) {
    const int32_t n = LengthOf(Value, Len);
    if (n == 0) return {};
    std::string text(Value, static_cast<size_t>(n));
    while (text.size() % 4 != 0) text += '=';
    std::string out;
    out.reserve(text.size() / 4 * 3);
    uint32_t bits = 0;
    int count = 0, pads = 0;
    auto flush = [&] {
        // Each '=' drops one byte from the group: "TWE=" has 1 pad and gives 2 bytes, taken from
        // bits >> 16 and bits >> 8.
        const int bytes = 3 - pads;
        for (int k = 0; k < bytes; ++k) out += static_cast<char>((bits >> (16 - 8 * k)) & 0xFF);
        bits = 0;
        count = pads = 0;
    };
    for (unsigned char c : text) {
        const int idx = MIME64Index(c);
        // Characters outside the alphabet, such as line breaks, are skipped without counting
        // toward the group.
        if (idx < 0) continue;
        if (idx == 64) {
            ++pads;
            // A pad shifts in zero bits, so the characters after it in the group keep their bit
            // positions.
            bits <<= 6;
        } else {
            bits = (bits << 6) | static_cast<uint32_t>(idx);
        }
        if (++count == 4) flush();
    }
    // Skipped characters can leave an incomplete group: the missing
    // characters count as padding.
    if (count > 0) {
        // A group that holds only pads gives 3 - pads of 0 or below, so it adds no bytes.
        while (count < 4) { ++pads; bits <<= 6; ++count; }
        flush();
    }
    return out;
}

bool TStringFormat_MIME64::IsValid(const char* Value, int32_t Len, bool ToStr) {
    // Only text-to-bytes input is checked, since any bytes can be encoded. Because of this check,
    // FormatToStr rejects characters that a direct ToStr call would skip.
    if (!ToStr) return true;
    const int32_t n = LengthOf(Value, Len);
    for (int32_t i = 0; i < n; ++i)
        if (MIME64Index(static_cast<unsigned char>(Value[i])) < 0) return false;
    return true;
}

// Each class's static members hide the base ones, so each descriptor points at its own class's
// functions.
#define VOZ_STRING_FORMAT_INFO(C) \
    const TStringFormatClassInfo C::ClassInfo = {#C, &C::ToStr, &C::StrTo, &C::Name, &C::Format, &C::IsValid}

VOZ_STRING_FORMAT_INFO(TStringFormat);
VOZ_STRING_FORMAT_INFO(TStringFormat_HEX);
VOZ_STRING_FORMAT_INFO(TStringFormat_HEXL);
// Written out because StrTo is overloaded; the cast picks the const char* form.
const TStringFormatClassInfo TStringFormat_MIME64::ClassInfo = {
    "TStringFormat_MIME64",
    &TStringFormat_MIME64::ToStr,
    static_cast<std::string (*)(const char*, int32_t)>(&TStringFormat_MIME64::StrTo),
    &TStringFormat_MIME64::Name,
    &TStringFormat_MIME64::Format,
    &TStringFormat_MIME64::IsValid};
VOZ_STRING_FORMAT_INFO(TStringFormat_UU);
VOZ_STRING_FORMAT_INFO(TStringFormat_XX);

#undef VOZ_STRING_FORMAT_INFO

namespace {

// Seeded with the six built-in descriptors. The mutex guards lookup, registration and copying.
struct StringFormatRegistry {
    std::mutex Lock;
    std::vector<TStringFormatClass> Classes{&TStringFormat::ClassInfo,        &TStringFormat_HEX::ClassInfo,
                                            &TStringFormat_HEXL::ClassInfo,   &TStringFormat_MIME64::ClassInfo,
                                            &TStringFormat_UU::ClassInfo,     &TStringFormat_XX::ClassInfo};
};

StringFormatRegistry& Formats() {
    // Built on first use.
    static StringFormatRegistry registry;
    return registry;
}

}  // namespace

int32_t DefaultStringFormat() { return fmtMIME64; }

// -1 maps to the default MIME64 id. The search is linear and returns the first match, and
// registration keeps each id once.
TStringFormatClass StringFormat(int32_t Format) {
    if (Format == fmtDEFAULT) Format = DefaultStringFormat();
    StringFormatRegistry& r = Formats();
    std::lock_guard<std::mutex> guard(r.Lock);
    for (TStringFormatClass c : r.Classes)
        if (c->Format() == Format) return c;
    return nullptr;
}

void RegisterStringFormats(const std::vector<TStringFormatClass>& StringFormats) {
    StringFormatRegistry& r = Formats();
    std::lock_guard<std::mutex> guard(r.Lock);
    for (TStringFormatClass c : StringFormats) {
        // nullptr and descriptors reporting -1 are skipped, since -1 is the default id.
        if (c == nullptr || c->Format() == -1) continue;
        bool replaced = false;
        for (TStringFormatClass& old : r.Classes)
            if (old->Format() == c->Format()) {
                // A replaced descriptor keeps its position in the list.
                old = c;
                replaced = true;
                break;
            }
        if (!replaced) r.Classes.push_back(c);
    }
}

std::vector<TStringFormatClass> RegisteredStringFormats() {
    StringFormatRegistry& r = Formats();
    std::lock_guard<std::mutex> guard(r.Lock);
    // Returns a copy, so callers iterate without holding the lock.
    return r.Classes;
}

std::string StrToFormat(const char* Value, int32_t Len, int32_t Format) {
    // nullptr, a Len of 0 or fmtNONE give an empty result without any lookup. A negative Len is
    // passed on and means zero-terminated.
    if (Value == nullptr || Len == 0 || Format == fmtNONE) return {};
    TStringFormatClass c = StringFormat(Format);
    if (c == nullptr) throw EStringFormat(rtl::Format("String Format \"%d\" not exists.", Format));
    // Unknown ids and rejected input both raise EStringFormat before any conversion.
    if (!c->IsValid(Value, Len, false))
        throw EStringFormat(rtl::Format("Input can not be convert to %s Format.", c->Name()));
    return c->StrTo(Value, Len);
}

std::string FormatToStr(const char* Value, int32_t Len, int32_t Format) {
    if (Value == nullptr || Len == 0 || Format == fmtNONE) return {};
    TStringFormatClass c = StringFormat(Format);
    if (c == nullptr) throw EStringFormat(rtl::Format("String Format \"%d\" not exists.", Format));
    // For MIME64, a single character outside the alphabet makes the whole input fail here.
    if (!c->IsValid(Value, Len, true))
        throw EStringFormat(rtl::Format("Input is not an valid %s Format.", c->Name()));
    return c->ToStr(Value, Len);
}

}  // namespace voz
