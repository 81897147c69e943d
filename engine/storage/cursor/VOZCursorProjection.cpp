// The projection of visible fields: which table fields a component sees,
// in which order and under which names.
#include <string>

#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZStrUtils.h"
#include "engine/storage/cursor/VOZCursor.h"

namespace voz {

namespace {

constexpr size_t MaxNameLength = 255;

// Whether a definition of Defs bears Name (compared upper-cased, as the
// definition lists compare names).
bool NameTaken(const std::vector<std::unique_ptr<TVOZFieldDef>>& Defs, const std::string& Name) {
    const std::string wanted = AnsiUpperCase(Name);
    for (const auto& def : Defs)
        if (AnsiUpperCase(def->Name()) == wanted) return true;
    return false;
}

}  // namespace

void TVOZCursor::ApplyProjection(const std::vector<std::string>& FieldNamesList,
                                 const std::vector<std::string>& AliasList) {
    const int32_t n = static_cast<int32_t>(FieldNamesList.size());
    if (FieldNamesList.size() != AliasList.size())
        throw EVOZException::Fmt(err::E10321, n, static_cast<int32_t>(AliasList.size()));
    if (n == 0) throw EVOZException(err::E10322);

    // Built aside and put in place only when every name is found, so that a
    // failed projection leaves the fields the component already shows.
    std::vector<std::unique_ptr<TVOZFieldDef>> visible;
    visible.reserve(FieldNamesList.size());
    for (int32_t i = 0; i < n; ++i) {
        const int32_t position = FFieldDefs->GetDefNumberByName(FieldNamesList[static_cast<size_t>(i)]);
        if (position < 0) throw EVOZException::Fmt(err::E10323, FieldNamesList[static_cast<size_t>(i)]);
        visible.push_back(std::make_unique<TVOZFieldDef>());
        TVOZFieldDef* def = visible.back().get();
        def->Assign(*FFieldDefs->GetDef(position));
        def->SetFieldNoReference(position);

        const std::string& alias = AliasList[static_cast<size_t>(i)];
        if (alias.empty()) continue;
        def->SetName(std::string());
        // Alias, then Alias_1, Alias_2, ...: n + 1 candidates cannot all be
        // taken by the other n - 1 fields, but the last one stands if they
        // were.
        std::string candidate;
        for (int32_t k = 0; k <= n; ++k) {
            candidate = (k == 0 ? alias : alias + "_" + std::to_string(k)).substr(0, MaxNameLength);
            if (!NameTaken(visible, candidate)) break;
        }
        def->SetName(candidate);
    }
    auto own = std::make_shared<TVOZFieldDefs>();
    for (auto& def : visible) own->Add(std::move(def));
    FVisibleFieldDefs = std::move(own);
    FieldListsChanged();
}

}  // namespace voz
