// Scope guards of the data set's operations: whatever an operation does in
// between, the cursor gets its current record buffer back, and a step
// written at the start of a scope runs at its end.
#pragma once

#include <cstdint>
#include <exception>
#include <utility>

#include "engine/components/dataset/VOZDataSet.h"
#include "engine/storage/cursor/VOZCursor.h"

namespace voz {

// Makes Buffer the cursor's current record buffer for the scope.
class TVOZCurrentBufferGuard {
public:
    TVOZCurrentBufferGuard(TVOZCursor* Cursor, uint8_t* Buffer)
        : FCursor(Cursor), FPrevious(Cursor->CurrentRecordBuffer()) {
        Cursor->SetCurrentRecordBuffer(Buffer);
    }
    ~TVOZCurrentBufferGuard() { FCursor->SetCurrentRecordBuffer(FPrevious); }
    TVOZCurrentBufferGuard(const TVOZCurrentBufferGuard&) = delete;
    TVOZCurrentBufferGuard& operator=(const TVOZCurrentBufferGuard&) = delete;

private:
    TVOZCursor* FCursor;
    uint8_t* FPrevious;
};

// Runs F when the scope ends, also by an exception. F must not raise.
template <class F>
class TVOZScopeExit {
public:
    explicit TVOZScopeExit(F f) : FF(std::move(f)) {}
    ~TVOZScopeExit() { FF(); }
    TVOZScopeExit(const TVOZScopeExit&) = delete;
    TVOZScopeExit& operator=(const TVOZScopeExit&) = delete;

private:
    F FF;
};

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

}  // namespace voz
