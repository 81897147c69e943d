// Field definitions for the record buffer and manager tests, built from a
// list of (name, column type, declared size).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/VOZBase.h"

namespace voz_test {

struct FieldSpec {
    std::string Name;
    voz::TVOZAdvancedFieldType Type;
    int32_t Size = 0;
};

inline void AddFields(voz::TVOZFieldDefs& Defs, const std::vector<FieldSpec>& Fields) {
    int32_t id = Defs.GetCount() + 1;
    for (const FieldSpec& f : Fields) {
        voz::TVOZFieldDef* def = Defs.AddCreated();
        def->SetName(f.Name);
        def->SetObjectID(100 + id++);
        def->SetFieldDefDataType(f.Type, f.Size);
    }
    Defs.RecalcFieldOffsets();
}

}  // namespace voz_test
