// Process-wide settings a test changes, given back however the test ends
// (a failed ASSERT returns early, a fault throws): the tests of a suite
// share one process and run in any order (--gtest_shuffle), so a setting
// left behind would change what the next test sees.
#pragma once

#include <functional>
#include <utility>

namespace voztest {

// A variable set to Value for the scope, its old value restored after.
template <class T>
class ScopedValue {
public:
    ScopedValue(T& Variable, T Value) : FVariable(Variable), FSaved(Variable) { FVariable = std::move(Value); }
    ~ScopedValue() { FVariable = std::move(FSaved); }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;

private:
    T& FVariable;
    T FSaved;
};

// Runs Restore when the scope ends: for a setting reached through a setter
// (which gives back the old value, or has a getter to read it first).
class AtScopeEnd {
public:
    explicit AtScopeEnd(std::function<void()> Restore) : FRestore(std::move(Restore)) {}
    ~AtScopeEnd() { FRestore(); }
    AtScopeEnd(const AtScopeEnd&) = delete;
    AtScopeEnd& operator=(const AtScopeEnd&) = delete;

private:
    std::function<void()> FRestore;
};

}  // namespace voztest
