// The generator of the shipped database "Database/LumbraxDB.VOZ": it makes
// the rows from the seeds (Rows.h), then creates the file through our own
// database and table components, table by table from the schema
// (Schema.h), and fills it. The same seeds give the same rows.
//
// The caller runs the engine: a voz::SQLRuntime must exist while these run
// (column defaults and the table components need it).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/gen/db/Rows.h"

namespace gen::db {

// <ProgramDir>/Database/LumbraxDB.VOZ.
std::filesystem::path DatabasePath(const std::filesystem::path& ProgramDir);

// Creates File anew with every table of the schema and Rows in them. The
// file is written beside File under another name and moved into place only
// when complete, so a failed run never leaves a half-made database where
// the program looks for one. Raises on any failure.
void WriteDatabase(const std::filesystem::path& File, const std::u16string& Password,
                   const std::vector<TTableRows>& Rows);

// AllRows(Seeds) written into DatabasePath(ProgramDir).
void GenerateDatabase(const std::filesystem::path& ProgramDir, const TSeeds& Seeds, const std::u16string& Password);

}  // namespace gen::db
