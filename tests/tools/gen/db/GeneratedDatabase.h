// The database the generator writes from the repository's seeds, made once
// per test run in a private folder, and ways to read it back through our
// own components.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/database/VOZDatabase.h"
#include "engine/components/table/VOZTable.h"
#include "tools/gen/db/GenDb.h"

namespace gendb_test {

gen::db::TSeeds RepositorySeeds();

// The database the build's generator program wrote from the same seeds,
// copied into a new private folder the first time (generated there when the
// build has not written it); the path of the file.
const std::filesystem::path& SharedDatabase();

// A database component named Name, opened on File with the program's
// password.
std::unique_ptr<voz::TVOZDatabase> OpenDatabase(const std::filesystem::path& File, const std::string& Name);

// An open table component on the database of that name.
std::unique_ptr<voz::TVOZTable> OpenTable(const std::string& DatabaseName, const std::string& Table);

// Every row of the table as text, one line per row (columns joined by "|",
// BLOBs by size and a checksum), sorted: two tables with the same rows give
// the same lines.
std::vector<std::string> DumpRows(voz::TVOZTable& Table);

}  // namespace gendb_test
