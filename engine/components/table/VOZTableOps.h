// Helpers shared by the table maintenance files (not part of the table's
// interface): a use flag held for a scope, and the text of a caught error.
#pragma once

#include <exception>
#include <string>

#include "engine/components/dataset/VOZDataSet.h"

namespace voz::table_ops {

// Holds a use flag of a data set for a scope, also when the scope fails;
// a failure to let go is reported only when nothing else is on its way.
class TDBFlagHold {
public:
    TDBFlagHold(TVOZDataSet& DataSet, int32_t Flag) : FDataSet(DataSet), FFlag(Flag) {
        DataSet.SetDBFlag(Flag, true);
    }
    ~TDBFlagHold() noexcept(false) {
        if (std::uncaught_exceptions() > FUncaught) {
            try {
                FDataSet.SetDBFlag(FFlag, false);
            } catch (...) {
            }
        } else {
            FDataSet.SetDBFlag(FFlag, false);
        }
    }
    TDBFlagHold(const TDBFlagHold&) = delete;
    TDBFlagHold& operator=(const TDBFlagHold&) = delete;

private:
    TVOZDataSet& FDataSet;
    int32_t FFlag;
    int FUncaught = std::uncaught_exceptions();
};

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
