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

class TVOZSQLParams;

// A value with the name it is bound by. The name is set through the
// parameter so that the list holding it notes the change (see
// TVOZSQLParams::Stamp).
class TVOZSQLParam : public TVOZVariant {
public:
    TVOZSQLParam() : TVOZVariant(bftUnknown) {}
    // A parameter is held by one list at most, which it tells of its
    // renaming: it is not copied.
    TVOZSQLParam(const TVOZSQLParam&) = delete;
    TVOZSQLParam& operator=(const TVOZSQLParam&) = delete;

    const std::u16string& Name() const { return FName; }
    void SetName(std::u16string Value);

private:
    friend class TVOZSQLParams;
    std::u16string FName;
    TVOZSQLParams* LList = nullptr;
};

// The list owns its parameters.
class TVOZSQLParams {
public:
    TVOZSQLParams() { Changed(); }
    ~TVOZSQLParams();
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
    void Clear() {
        FParamList.clear();
        Changed();
    }
    // Keeps the first Count parameters (no more than there are).
    void Truncate(int32_t Count);

    // The first parameter whose name equals Name, ASCII letters compared
    // without case; nullptr when none.
    TVOZSQLParam* GetParamByName(std::u16string_view Name) const;

    // Changes with every change of which parameters the list holds or of
    // their names, never with their values; no two lists, not even one
    // made where another was, show the same stamp. Where a name was found
    // holds while the stamp is the one seen then.
    uint64_t Stamp() const { return FStamp; }

private:
    friend class TVOZSQLParam;
    void Changed();
    void Adopt(TVOZSQLParam& Param);
    std::vector<std::unique_ptr<TVOZSQLParam>> FParamList;
    uint64_t FStamp = 0;
};

}  // namespace voz
