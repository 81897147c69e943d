// The named values a query hands to its SQL text: the query component fills
// the list from its parameters before each run, and the lexer binds ":name"
// placeholders by name and "?" placeholders by position.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/VOZVariant.h"

namespace voz {

// A value with the name it is bound by.
class TVOZSQLParam : public TVOZVariant {
public:
    TVOZSQLParam() : TVOZVariant(bftUnknown) {}
    std::u16string Name;
};

// The list owns its parameters.
class TVOZSQLParams {
public:
    TVOZSQLParams() = default;
    TVOZSQLParams(const TVOZSQLParams&) = delete;
    TVOZSQLParams& operator=(const TVOZSQLParams&) = delete;

    int32_t Count() const { return static_cast<int32_t>(FParamList.size()); }
    int32_t GetCount() const { return Count(); }
    // Index must lie in 0 .. Count() - 1.
    TVOZSQLParam* GetValue(int32_t Index) const;
    TVOZSQLParam* Items(int32_t Index) const { return GetValue(Index); }
    // Frees the parameter at Index and stores Value in its place.
    void SetValue(int32_t Index, std::unique_ptr<TVOZSQLParam> Value);

    // Appends a parameter of unknown type and returns it (owned by the list).
    TVOZSQLParam* AddCreated();
    void Clear() { FParamList.clear(); }
    // Keeps the first Count parameters (no more than there are).
    void Truncate(int32_t Count);

    // The first parameter whose name equals Name, ASCII letters compared
    // without case; nullptr when none.
    TVOZSQLParam* GetParamByName(std::u16string_view Name) const;

private:
    std::vector<std::unique_ptr<TVOZSQLParam>> FParamList;
};

}  // namespace voz
