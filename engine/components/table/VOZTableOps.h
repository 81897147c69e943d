// Helpers shared by the table maintenance files (not part of the table's
// interface): the use-flag hold of the data set's scope guards, the text of
// a caught error, quiet clean-up.
#pragma once

#include <exception>
#include <string>

#include "engine/components/dataset/VOZDataSetScope.h"

namespace voz::table_ops {

using voz::TDBFlagHold;

// The message of the exception being handled (inside a catch block).
inline std::string CurrentErrorMessage() {
    try {
        throw;
    } catch (const std::exception& E) {
        return E.what();
    } catch (...) {
        return "Unknown error";
    }
}

// Runs F and ignores whatever it raises: for clean-up after a failure whose
// own error is the one to report.
template <class F>
void Quietly(F&& f) noexcept {
    try {
        f();
    } catch (...) {
    }
}

}  // namespace voz::table_ops
