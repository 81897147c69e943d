// Where a statement that runs many times found its table's entry in the
// database's keep of tables (TVOZKeptTables::Find with a note), apart from
// the keep itself so that a statement can hold one without the keep's
// header.
#pragma once

#include <cstdint>

namespace voz {

struct TVOZKeptTable;

// Serves that statement's key while the keep is the same one and no entry
// has left it since, entries being made in place and never moving.
struct TVOZKeptEntryNote {
    uint64_t Keep = 0;
    uint64_t Removals = 0;
    TVOZKeptTable* Entry = nullptr;
};

}  // namespace voz
