#include "platform/db/DBUtils.h"

#include "platform/rtl/Collation.h"

namespace db {

bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Names are mostly ASCII, and compared with others of a list one after
    // the other: two ASCII bytes are the same letter when they are once
    // ASCII's capitals are folded (no character of the code page beyond
    // ASCII folds to one within it, and case folds one code unit at a
    // time), so only a byte beyond ASCII needs the collation.
    for (size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x == y) continue;
        if ((x | y) & 0x80) return rtl::CompareCp1256(a, b, true) == 0;
        const auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : int(c); };
        if (fold(x) != fold(y)) return false;
    }
    return true;
}

std::string ExtractFieldName(std::string_view Fields, size_t& Pos) {
    size_t end = Fields.find(';', Pos);
    if (end == std::string_view::npos) end = Fields.size();
    std::string_view name = Fields.substr(Pos, end - Pos);
    Pos = end < Fields.size() ? end + 1 : end;
    const size_t first = name.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const size_t last = name.find_last_not_of(" \t");
    return std::string(name.substr(first, last - first + 1));
}

std::vector<std::string> SplitFieldNames(std::string_view Fields) {
    std::vector<std::string> names;
    size_t pos = 0;
    while (pos < Fields.size()) {
        std::string name = ExtractFieldName(Fields, pos);
        if (!name.empty()) names.push_back(std::move(name));
    }
    return names;
}

}  // namespace db
