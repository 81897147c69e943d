// Base of the cipher library: the chainable protection object, the library's
// own exceptions, binary-to-text formats with their registry and the small
// byte and word helpers the ciphers and hashes share.
//
// The library raises its own exceptions (ECipherException, EProtection,
// EStringFormat, rtl::Exception), never EVOZException; the engine's buffer
// routines turn any of them into a false result.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/rtl/SysUtils.h"

namespace voz {

// ---------------------------------------------------------------------------
// Exceptions of the library.

class ECipherException : public rtl::Exception {
public:
    ECipherException(std::string message, int32_t errorCode = 0)
        : rtl::Exception(std::move(message)), ErrorCode(errorCode) {}
    int32_t ErrorCode;
};

class EProtection : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

class EStringFormat : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

// ---------------------------------------------------------------------------
// Actions a protection takes part in.

enum TPAction : uint8_t { paEncode = 0, paDecode = 1, paScramble = 2, paCalc = 3, paWipe = 4 };

// Bit set of TPAction in one byte (bit n = value n).
struct TPActions {
    uint8_t Bits = 0;

    static constexpr TPActions All() { return TPActions{0x1F}; }
    constexpr bool Contains(TPAction a) const { return (Bits >> a) & 1u; }
    constexpr TPActions& Include(TPAction a) { Bits = static_cast<uint8_t>(Bits | (1u << a)); return *this; }
    constexpr TPActions& Exclude(TPAction a) { Bits = static_cast<uint8_t>(Bits & ~(1u << a)); return *this; }
    friend constexpr bool operator==(TPActions, TPActions) = default;
};

// ---------------------------------------------------------------------------
// Progress of the stream and hash helpers (unassigned unless a caller sets it).

using TProgressEvent = std::function<void(const void* Sender, int64_t Current, int64_t Maximal)>;
TProgressEvent& Progress();
void DoProgress(const void* Sender, int64_t Current, int64_t Maximal);

// ---------------------------------------------------------------------------
// Protection: reference counted through its interface part and chainable.
// An object that nobody counts may be freed directly (the engine does so with
// its ciphers); one that is held through counted references is freed by the
// last _Release.

class TProtection {
public:
    explicit TProtection(TProtection* AProtection = nullptr);
    virtual ~TProtection();
    TProtection(const TProtection&) = delete;
    TProtection& operator=(const TProtection&) = delete;

    int32_t _AddRef() noexcept;
    int32_t _Release() noexcept;  // frees the object when the count drops to 0
    int32_t RefCount() const noexcept { return FRefCount; }

    // The next protection of the chain (counted), or nullptr.
    TProtection* Protection() const { return FProtection; }
    // Raises EProtection when the chain would lead back to this object; the
    // old chain then stays.
    void SetProtection(TProtection* Value);

    TPActions Actions() const { return FActions; }
    void SetActions(TPActions Value) { FActions = Value; }

    virtual void CodeInit(TPAction Action);
    virtual void CodeDone(TPAction Action);
    virtual void CodeBuf(void* Buffer, int32_t BufferSize, TPAction Action);
    // Codes DataSize bytes of Source into Dest (nullptr: Source itself) in
    // chunks of 4096; DataSize below 0 means the whole of Source from 0.
    virtual void CodeStream(std::iostream* Source, std::iostream* Dest, int64_t DataSize, TPAction Action);
    virtual void CodeFile(const std::string& Source, const std::string& Dest, TPAction Action);
    virtual std::string CodeString(const std::string& Source, TPAction Action, int32_t Format);
    virtual int32_t CodeBuffer(void* Buffer, int32_t BufferSize, TPAction Action);

    // A CRC16 of the class name; CRC16 is not available, so this raises.
    uint16_t Identity() const;

protected:
    TPActions FActions;

private:
    TProtection* FProtection = nullptr;
    int32_t FRefCount = 0;
};

// A counted reference to a protection (the interface references of the
// library): takes one reference on assignment, drops it on reset.
template <class T>
class TProtectionRef {
public:
    TProtectionRef() = default;
    explicit TProtectionRef(T* p) : FPtr(p) { if (FPtr) FPtr->_AddRef(); }
    TProtectionRef(const TProtectionRef& o) : TProtectionRef(o.FPtr) {}
    TProtectionRef& operator=(const TProtectionRef& o) { reset(o.FPtr); return *this; }
    ~TProtectionRef() { reset(); }
    void reset(T* p = nullptr) {
        if (p) p->_AddRef();
        T* old = FPtr;
        FPtr = p;
        if (old) old->_Release();
    }
    T* get() const { return FPtr; }
    T* operator->() const { return FPtr; }
    T& operator*() const { return *FPtr; }
    explicit operator bool() const { return FPtr != nullptr; }

private:
    T* FPtr = nullptr;
};

// ---------------------------------------------------------------------------
// Binary-to-text formats. Each format is a class used only through its class
// operations; the registry holds one descriptor per class.

struct TStringFormatClassInfo {
    const char* ClassName;
    // Formatted text to binary.
    std::string (*ToStr)(const char* Value, int32_t Len);
    // Binary to formatted text.
    std::string (*StrTo)(const char* Value, int32_t Len);
    std::string (*Name)();
    int32_t (*Format)();
    bool (*IsValid)(const char* Value, int32_t Len, bool ToStr);
};
using TStringFormatClass = const TStringFormatClassInfo*;

// Copies the bytes unchanged both ways.
class TStringFormat {
public:
    static std::string ToStr(const char* Value, int32_t Len);
    static std::string StrTo(const char* Value, int32_t Len);
    static std::string Name() { return "copy Input to Output"; }
    static int32_t Format() { return 1; }
    static bool IsValid(const char* Value, int32_t Len, bool ToStr);
    static const TStringFormatClassInfo ClassInfo;
};

// Hexadecimal: registered, but without a character table nothing converts.
class TStringFormat_HEX : public TStringFormat {
public:
    static const char* CharTable();  // raises "Not Implemented 2"
    static std::string ToStr(const char* Value, int32_t Len);
    static std::string StrTo(const char* Value, int32_t Len);
    static std::string Name() { return "Hexadecimal"; }
    static int32_t Format() { return 16; }
    static bool IsValid(const char* Value, int32_t Len, bool ToStr);
    static const TStringFormatClassInfo ClassInfo;
};

class TStringFormat_HEXL : public TStringFormat_HEX {
public:
    static const char* CharTable();  // raises "Not implemented 3"
    static std::string ToStr(const char* Value, int32_t Len);
    static std::string StrTo(const char* Value, int32_t Len);
    static std::string Name() { return "Hexadecimal lowercase"; }
    static int32_t Format() { return 1016; }
    static bool IsValid(const char* Value, int32_t Len, bool ToStr);
    static const TStringFormatClassInfo ClassInfo;
};

// Base64 without line breaks.
class TStringFormat_MIME64 : public TStringFormat_HEX {
public:
    // The 64 characters followed by the pad character '='.
    static const char* CharTable();
    // Text to bytes: pads with '=' to a multiple of 4, skips characters
    // outside the alphabet, each '=' shortens the output by one byte.
    static std::string ToStr(const char* Value, int32_t Len);
    // Bytes to text; Len below 0 stops at the first zero byte; nullptr or a
    // length of 0 give an empty text.
    static std::string StrTo(const char* Value, int32_t Len);
    static std::string StrTo(const void* Value, int32_t Len) { return StrTo(static_cast<const char*>(Value), Len); }
    static std::string Name() { return "MIME Base 64"; }
    static int32_t Format() { return 4196; }
    static bool IsValid(const char* Value, int32_t Len, bool ToStr);
    static const TStringFormatClassInfo ClassInfo;
};

class TStringFormat_UU : public TStringFormat {
public:
    static const char* CharTable();  // raises "Not implemented 5"
    static std::string ToStr(const char* Value, int32_t Len);
    static std::string StrTo(const char* Value, int32_t Len);
    static std::string Name() { return "UU Coding"; }
    static int32_t Format() { return 21845; }
    static bool IsValid(const char* Value, int32_t Len, bool ToStr);
    static const TStringFormatClassInfo ClassInfo;
};

class TStringFormat_XX : public TStringFormat_UU {
public:
    static const char* CharTable();  // raises "Not implemented 6"
    static std::string ToStr(const char* Value, int32_t Len);
    static std::string StrTo(const char* Value, int32_t Len);
    static std::string Name() { return "XX Coding"; }
    static int32_t Format() { return 22616; }
    static bool IsValid(const char* Value, int32_t Len, bool ToStr);
    static const TStringFormatClassInfo ClassInfo;
};

// Format ids.
constexpr int32_t fmtDEFAULT = -1;
constexpr int32_t fmtNONE = 0;
constexpr int32_t fmtCOPY = 1;
constexpr int32_t fmtHEX = 16;
constexpr int32_t fmtHEXL = 1016;
constexpr int32_t fmtMIME64 = 4196;
constexpr int32_t fmtUU = 21845;
constexpr int32_t fmtXX = 22616;

int32_t DefaultStringFormat();
// The registered class whose Format equals the id (-1: the default id);
// nullptr when none.
TStringFormatClass StringFormat(int32_t Format);
// Replaces the registered class of the same id, or appends.
void RegisterStringFormats(const std::vector<TStringFormatClass>& StringFormats);
// The registered classes, in registration order.
std::vector<TStringFormatClass> RegisteredStringFormats();
// Binary to text through the format's StrTo.
std::string StrToFormat(const char* Value, int32_t Len, int32_t Format);
// Text to binary through the format's ToStr.
std::string FormatToStr(const char* Value, int32_t Len, int32_t Format);

// ---------------------------------------------------------------------------
// Byte and word helpers.

constexpr uint32_t ROL(uint32_t Value, uint32_t Shift) {
    Shift &= 31;
    return Shift ? (Value << Shift) | (Value >> (32 - Shift)) : Value;
}
constexpr uint32_t ROR(uint32_t Value, uint32_t Shift) {
    Shift &= 31;
    return Shift ? (Value >> Shift) | (Value << (32 - Shift)) : Value;
}
constexpr uint32_t ROL_1(uint32_t Value) { return ROL(Value, 1); }
constexpr uint32_t ROR_1(uint32_t Value) { return ROR(Value, 1); }
constexpr uint32_t BSwapInt(uint32_t Value) {
    return (Value >> 24) | ((Value >> 8) & 0xFF00u) | ((Value << 8) & 0xFF0000u) | (Value << 24);
}

// 0 when equal, else the difference of the first unequal pair (P1 - P2) as
// unsigned bytes.
int32_t MemCompare(const void* P1, const void* P2, int32_t Size);
// Dest[i] = I1[i] xor I2[i] for i below Size; Dest may be I1 or I2.
void XORBuffers(const void* I1, const void* I2, int32_t Size, void* Dest);

// Whether the object is of class C or a descendant; false for nullptr.
template <class C, class T>
bool IsObject(const T* AObject) {
    return AObject != nullptr && dynamic_cast<const C*>(AObject) != nullptr;
}

// Stubs of the library, each raising rtl::Exception with its own text.
uint32_t SwapInt(uint32_t Value);
void SwapIntBuf(void* Source, void* Dest, int32_t Count);
void BSwapIntBuf(void* Source, void* Dest, int32_t Count);
void RndXORBuffer(uint32_t Seed, void* Buf, int32_t Size);
uint32_t RndTimeSeed();
uint16_t CRC16(uint16_t CRC, const void* Data, uint32_t DataSize);
const void* GetTestVector();

int32_t GetCPUType();

constexpr uint16_t IdentityBase = 0x1234;
// Chosen by the processor type (GetCPUType reports 4: the byte-reversing
// forms).
extern uint32_t (*const SwapInteger)(uint32_t Value);
extern void (*const SwapIntegerBuffer)(void* Source, void* Dest, int32_t Count);

// Overwrites Size bytes with zeros in a way the compiler does not drop.
void SecureZero(void* P, size_t Size) noexcept;

}  // namespace voz
