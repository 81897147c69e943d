// Database files for the rebuild tests: an encrypted file with tables made
// and filled through the engine's own session and cursor (in one
// transaction each), read back through a database component and table
// components. Table T: ID Integer (primary key PK_T), NAME String 20,
// PHOTO BLOB; rows "n<id>".
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/database/VOZDatabase.h"
#include "engine/components/table/VOZTable.h"
#include "tests/engine/components/table/TableFixture.h"
#include "tests/support/TempFolder.h"

namespace voz_rebuild_test {

using namespace voz;

// The tests make files, commit and rebuild many times (a record that fails
// in a repair's copy is committed on its own): their folders live in memory,
// where flushing costs nothing and tests the same system calls.
inline constexpr voztest::TempFolder::Medium kRebuildMedium = voztest::TempFolder::Medium::Memory;

// A file with password Password and, per entry of Tables, a table of that
// name (T's layout) holding ids 1 .. Rows.
inline void MakeFile(const std::string& Path, const std::string& Password,
                     const std::vector<std::pair<std::string, int32_t>>& Tables) {
    voz_local_test::DatabaseSettings settings;
    settings.Password = Password;
    voz_local_test::CreateDatabaseFile(Path, settings);
    auto s = voz_local_test::Connected(Path, settings);
    for (const auto& [name, rows] : Tables) {
        TVOZFieldDefs fields;
        TVOZIndexDefs indexes;
        TVOZConstraintDefs constraints;
        voz_local_test::TableT(fields, indexes);
        AddConstraintForIndex(*indexes.GetIndexDef(0), constraints);
        {
            TVOZLocalCursor c;
            c.SetSession(s.get());
            c.SetTableName(name);
            c.CreateTable(fields, indexes, constraints, false);
        }
        s->StartTransaction();
        {
            voz_local_test::TableCursor t(*s, name);
            for (int32_t id = 1; id <= rows; ++id)
                if (t.Insert(id, "n" + std::to_string(id), id % 7 == 0 ? 40 : 0) != 0) ADD_FAILURE() << id;
        }
        s->Commit(false);
    }
}

// Deletes the rows whose id is not a multiple of Keep, in one transaction.
inline void KeepEvery(const std::string& Path, const std::string& Password, const std::string& Table,
                      int32_t Keep) {
    voz_local_test::DatabaseSettings settings;
    settings.Password = Password;
    auto s = voz_local_test::Connected(Path, settings);
    s->StartTransaction();
    {
        voz_local_test::TableCursor t(*s, Table, "PK_T");
        // A delete moves the cursor on: walk again until a walk deletes nothing.
        for (bool deleted = true; deleted;) {
            deleted = false;
            t.First();
            while (t.Next() == grrOK) {
                if (t.Id() % Keep == 0) continue;
                if (t.Delete() != 0) ADD_FAILURE() << "delete " << t.Id();
                deleted = true;
            }
        }
    }
    s->Commit(false);
}

// A silent database component on the file.
inline std::unique_ptr<TVOZDatabase> Component(const std::string& Path, const std::string& Password,
                                               const std::string& Name = "R") {
    auto db = std::make_unique<TVOZDatabase>();
    db->SetDatabaseName(Name);
    db->SetDatabaseFileName(Path);
    db->SetPassword(Password);
    db->SetSilentMode(true);
    return db;
}

// Every table of the database with its rows ("id:name:photo bytes", by
// the primary key) and its indexes, through table components; the
// database is closed again.
inline std::vector<std::string> Contents(TVOZDatabase& Db) {
    std::vector<std::string> out;
    std::vector<std::string> names;
    Db.GetTablesList(names);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        auto t = voz_table_test::TableOn(Db.DatabaseName(), name, "PK_T");
        t->Open();
        out.push_back("table " + name + " rows " + std::to_string(t->RecordCount()));
        for (t->First(); !t->Eof(); t->Next())
            out.push_back(t->FieldByName("ID").AsString() + ":" + t->FieldByName("NAME").AsString() + ":" +
                          std::to_string(t->FieldByName("PHOTO").AsString().size()));
        t->Close();
        t->IndexDefs().SetUpdated(false);
        t->UpdateIndexDefs();
        for (int32_t i = 0; i < t->IndexDefs().Count(); ++i)
            out.push_back("index " + t->IndexDefs()[i].Name() + " " + t->IndexDefs()[i].Fields());
    }
    Db.Close();
    return out;
}

inline std::vector<char> Bytes(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace voz_rebuild_test
