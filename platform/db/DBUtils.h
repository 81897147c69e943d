// Name helpers of the data-access framework: names of fields, indexes and
// parameters compare ignoring case (Windows-1256 texts); field lists are
// names separated by semicolons.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace db {

bool SameText(std::string_view a, std::string_view b);

// The names of a field list "A;B; C" in order, blanks around each name
// removed, empty names dropped.
std::vector<std::string> SplitFieldNames(std::string_view Fields);

// The next name of a field list from Pos on; Pos moves past its semicolon.
std::string ExtractFieldName(std::string_view Fields, size_t& Pos);

}  // namespace db
