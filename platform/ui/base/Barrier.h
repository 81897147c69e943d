// The exception barrier between the program's handlers and the toolkit.
//
// Qt is not exception-safe: an exception that unwinds through its event
// dispatch leaves it in an undefined state. Every handler the program runs
// from an event is therefore called through Guarded(), so that an error
// ends only the handler that raised it and is shown in the program's error
// box, as the desktop platform of the original design did. (The toolkit
// application's notify() catches whatever still escapes; Application.h.)
// This header stays free of Qt so that every window header can include it.
#pragma once

#include <exception>
#include <utility>

namespace ui {

// Shows the exception's message in the error box (an rtl::EAbort is
// silent, as it ends an operation the user cancelled). Never throws.
void HandleException(std::exception_ptr error) noexcept;

// Runs an event handler so that no exception leaves it; returns false when
// the handler raised (the error was then shown).
template <class F>
bool Guarded(F&& handler) noexcept {
    try {
        std::forward<F>(handler)();
        return true;
    } catch (...) {
        HandleException(std::current_exception());
        return false;
    }
}

}  // namespace ui
