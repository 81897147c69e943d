// Exceptions and text formatting of the runtime layer.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace rtl {

// Base of every exception the system raises; carries its message text.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : FMessage(std::move(message)) {}
    const char* what() const noexcept override { return FMessage.c_str(); }
    const std::string& Message() const noexcept { return FMessage; }
    void SetMessage(std::string m) { FMessage = std::move(m); }

private:
    std::string FMessage;
};

// A text could not be converted (bad number, bad date, bad format template).
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// Arithmetic and range failures of the runtime.
class EIntOverflow : public Exception { public: using Exception::Exception; };
class EZeroDivide : public Exception { public: using Exception::Exception; };
class EOverflow : public Exception { public: using Exception::Exception; };   // floating point
class EInvalidOp : public Exception { public: using Exception::Exception; };  // floating point
class ERangeError : public Exception { public: using Exception::Exception; };
class EOutOfMemory : public Exception { public: using Exception::Exception; };
// An object is not of the class an operation needs ("Invalid class typecast").
class EInvalidCast : public Exception { public: using Exception::Exception; };
// Operating-system input and output failed.
class EInOutError : public Exception {
public:
    EInOutError(std::string message, int errorCode)
        : Exception(std::move(message)), ErrorCode(errorCode) {}
    int ErrorCode;
};
// Silent exception: ends an operation the user cancelled.
class EAbort : public Exception { public: using Exception::Exception; };

// One argument of Format. Integers keep their sign; text is 8-bit.
class FormatArg {
public:
    using Value = std::variant<int64_t, uint64_t, long double, std::string, const void*>;

    template <class T, std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T> &&
                                            !std::is_same_v<T, bool> && !std::is_same_v<T, char>,
                                        int> = 0>
    FormatArg(T v) : FValue(static_cast<int64_t>(v)) {}
    template <class T, std::enable_if_t<std::is_integral_v<T> && std::is_unsigned_v<T> &&
                                            !std::is_same_v<T, bool>,
                                        int> = 0>
    FormatArg(T v) : FValue(static_cast<uint64_t>(v)) {}
    FormatArg(bool v) : FValue(static_cast<int64_t>(v ? 1 : 0)) {}
    FormatArg(char c) : FValue(std::string(1, c)) {}
    FormatArg(float v) : FValue(static_cast<long double>(v)) {}
    FormatArg(double v) : FValue(static_cast<long double>(v)) {}
    FormatArg(long double v) : FValue(v) {}
    FormatArg(const char* s) : FValue(std::string(s ? s : "")) {}
    FormatArg(std::string s) : FValue(std::move(s)) {}
    FormatArg(std::string_view s) : FValue(std::string(s)) {}
    FormatArg(const void* p) : FValue(p) {}

    const Value& value() const { return FValue; }

private:
    Value FValue;
};

// Formats a template with the directives
//   % [index:] [-] [width] [.precision] type     type: d u x s f e g n p %
// Width or precision may be '*', taken from the next (integer) argument.
// A directive whose argument is missing or of the wrong kind raises
// EConvertError; it never reads past the argument list.
std::string FormatArgs(std::string_view fmt, const std::vector<FormatArg>& args);

template <class... Args>
std::string Format(std::string_view fmt, const Args&... args) {
    return FormatArgs(fmt, std::vector<FormatArg>{FormatArg(args)...});
}

// Whole-number and floating texts in the invariant form ('.' as decimal
// separator), whatever the process locale.
std::string IntToStr(int64_t v);
int64_t StrToInt(std::string_view s);              // raises EConvertError
bool TryStrToInt(std::string_view s, int64_t& v);
std::string IntToHex(uint64_t v, int digits);

}  // namespace rtl
