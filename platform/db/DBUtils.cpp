#include "platform/db/DBUtils.h"

#include "platform/rtl/Collation.h"

namespace db {

bool SameText(std::string_view a, std::string_view b) {
    // A name is mostly looked up as it was written: the same bytes need no
    // collation.
    return a.size() == b.size() && (a == b || rtl::CompareCp1256(a, b, true) == 0);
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
