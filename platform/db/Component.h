// The named object every part of the data-access framework is: data sets,
// fields and data sources carry a name that errors put before their text.
#pragma once

#include <string>

namespace db {

class TComponent {
public:
    TComponent() = default;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;
    virtual ~TComponent() = default;

    const std::string& Name() const { return FName; }
    void SetName(std::string Value) { FName = std::move(Value); }

private:
    std::string FName;
};

}  // namespace db
