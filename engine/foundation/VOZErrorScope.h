#pragma once
// Two helpers for code that cleans up after a failure: the failure's own
// message is the one to report, and nothing the clean-up raises may hide it.
#include <exception>
#include <string>

namespace voz {

// The message of the exception being handled; call only inside a catch block.
inline std::string CurrentErrorMessage() {
    try {
        throw;
    } catch (const std::exception& E) {
        return E.what();
    } catch (...) {
        return "Unknown error";
    }
}

// Runs Step and ignores whatever it raises.
template <class Step>
void Quietly(Step&& step) noexcept {
    try {
        step();
    } catch (...) {
    }
}

}  // namespace voz
