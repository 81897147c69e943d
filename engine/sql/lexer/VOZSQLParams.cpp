/*
 * Implements the parameter list, which owns its parameters, while each parameter points back at
 * its list so that a rename can report to it. Every change to which parameters are held, and every
 * rename of an adopted parameter, draws a new stamp. Name lookup walks the list in order and
 * compares names with ASCII case ignored.
 */
#include "engine/sql/lexer/VOZSQLParams.h"

#include <atomic>
#include <cassert>

namespace voz {

namespace {

// Only a to z are mapped, so non-ASCII letters must match exactly.
char16_t UpperAscii(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

bool SameNameIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
    return true;
}

}  // namespace

void TVOZSQLParam::SetName(std::u16string Value) {
    FName = std::move(Value);
    // An unadopted parameter renames without a stamp change; adoption draws one anyway.
    if (LList) LList->Changed();
}

TVOZSQLParams::~TVOZSQLParams() {
    for (auto& p : FParamList) p->LList = nullptr;
}

void TVOZSQLParams::Changed() {
    // Drawn from one count for all lists, so that a list made at the place
    // of a freed one cannot repeat the stamp its finders saw.
    static std::atomic<uint64_t> last{0};
    // Pre-increment makes the first stamp 1, so a constructed list never shows 0.
    FStamp = ++last;
}

void TVOZSQLParams::Adopt(TVOZSQLParam& Param) {
    // A parameter held by another list must not be adopted here.
    assert(Param.LList == nullptr || Param.LList == this);
    Param.LList = this;
    Changed();
}

TVOZSQLParam* TVOZSQLParams::GetValue(int32_t Index) const {
    assert(Index >= 0 && Index < Count());
    return FParamList[static_cast<std::size_t>(Index)].get();
}

void TVOZSQLParams::SetValue(int32_t Index, std::unique_ptr<TVOZSQLParam> Value) {
    assert(Index >= 0 && Index < Count());
    if (Value) Adopt(*Value);
    FParamList[static_cast<std::size_t>(Index)] = std::move(Value);
    Changed();
}

TVOZSQLParam* TVOZSQLParams::AddCreated() {
    FParamList.push_back(std::make_unique<TVOZSQLParam>());
    Adopt(*FParamList.back());
    return FParamList.back().get();
}

void TVOZSQLParams::Truncate(int32_t Count) {
    // Negative counts and counts at or above the size change nothing, not even the stamp;
    // Truncate(3) on five keeps indexes 0 to 2.
    if (Count >= 0 && Count < this->Count()) {
        FParamList.resize(static_cast<std::size_t>(Count));
        Changed();
    }
}

TVOZSQLParam* TVOZSQLParams::GetParamByName(std::u16string_view Name) const {
    // Duplicates resolve to the earliest: with "id" then "ID", ":Id" finds "id".
    for (const auto& p : FParamList)
        if (SameNameIgnoringAsciiCase(p->Name(), Name)) return p.get();
    return nullptr;
}

}  // namespace voz
