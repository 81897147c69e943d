// Database files and tables for the table component's tests: the tables
// are made and filled through the engine's own session and cursor, then
// read and changed through a database component and table components.
// Table T: ID Integer (primary key PK_T), NAME String 20, PHOTO BLOB.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/components/database/VOZDatabase.h"
#include "engine/components/table/VOZTable.h"
#include "tests/engine/storage/TempDir.h"
#include "tests/engine/storage/cursor/LocalDiskFixture.h"

namespace voz_table_test {

using namespace voz;

// Table T with its primary key kept as the engine keeps one: through the
// PRIMARY KEY constraint of PK_T.
inline void CreateTableTWithKey(TVOZLocalSession& Session) {
    TVOZFieldDefs fields;
    TVOZIndexDefs indexes;
    TVOZConstraintDefs constraints;
    voz_local_test::TableT(fields, indexes);
    AddConstraintForIndex(*indexes.GetIndexDef(0), constraints);
    TVOZLocalCursor c;
    c.SetSession(&Session);
    c.SetTableName("T");
    c.CreateTable(fields, indexes, constraints, false);
}

// A plain database file with table T holding the ids First .. Last, named
// "n<id>", written through the engine in one transaction.
inline void MakeFileWithRows(const std::string& Path, int32_t First, int32_t Last) {
    voz_local_test::DatabaseSettings settings;
    settings.Password.clear();
    voz_local_test::CreateDatabaseFile(Path, settings);
    auto s = voz_local_test::Connected(Path, settings);
    CreateTableTWithKey(*s);
    s->StartTransaction();
    {
        voz_local_test::TableCursor t(*s);
        for (int32_t id = First; id <= Last; ++id) {
            const int32_t code = t.Insert(id, "n" + std::to_string(id), 0);
            if (code != 0) ADD_FAILURE() << "insert " << id << ": " << code;
        }
    }
    s->Commit(false);
}

// Table P on a new file: ID autoincrement (primary key), N Integer with the
// default 7, S String 20; no BLOB field.
inline void MakeFileWithTableP(const std::string& Path) {
    voz_local_test::DatabaseSettings settings;
    settings.Password.clear();
    voz_local_test::CreateDatabaseFile(Path, settings);
    auto session = voz_local_test::Connected(Path, settings);
    TVOZFieldDefs fields;
    TVOZIndexDefs indexes;
    TVOZConstraintDefs constraints;
    TVOZFieldDef* id = fields.AddCreated();
    id->SetName("ID");
    id->SetFieldDefDataType(aftAutoInc, 0);
    TVOZFieldDef* n = fields.AddCreated();
    n->SetName("N");
    n->SetFieldDefDataType(aftInteger, 0);
    n->DefaultValue().Clear(bftVarchar);
    n->DefaultValue().SetDataAsAnsiString("7");
    TVOZFieldDef* s = fields.AddCreated();
    s->SetName("S");
    s->SetFieldDefDataType(aftString, 20);
    for (int32_t i = 0; i < fields.GetCount(); ++i) fields.GetDef(i)->RecalcInternalSizes();
    TVOZIndexDef* pk = indexes.AddCreated();
    pk->SetName("PK_P");
    pk->AssignByNames({"ID"}, {"ASC"}, {"CASE"});
    pk->SetUnique(true);
    pk->SetPrimary(true);
    AddConstraintForIndex(*pk, constraints);
    TVOZLocalCursor c;
    c.SetSession(session.get());
    c.SetTableName("P");
    c.CreateTable(fields, indexes, constraints, false);
    session->SetConnected(false);
}

// A database component named Name on a plain file, opened.
inline std::unique_ptr<TVOZDatabase> OpenFile(const std::string& Path, const std::string& Name = "D") {
    auto db = std::make_unique<TVOZDatabase>();
    db->SetDatabaseName(Name);
    db->SetDatabaseFileName(Path);
    db->SetSilentMode(true);
    db->Open();
    return db;
}

// A table component on the database of that name, not yet open.
inline std::unique_ptr<TVOZTable> TableOn(const std::string& DatabaseName, const std::string& TableName,
                                          const std::string& IndexName = "") {
    auto t = std::make_unique<TVOZTable>();
    t->SetDatabaseName(DatabaseName);
    t->SetTableName(TableName);
    if (!IndexName.empty()) t->SetIndexName(IndexName);
    return t;
}

// The rows a table component shows, counted from its first.
inline int32_t CountRows(TVOZTable& T) {
    int32_t n = 0;
    for (T.First(); !T.Eof(); T.Next()) ++n;
    return n;
}

// A walker and another table component on database component db, for tests
// that change a table between two steps of a walk. Finish (also run at the
// end of each test) rolls back a transaction left open and closes the
// components before the database.
class WalkerAndOther : public ::testing::Test {
public:
    void TearDown() override { Finish(); }
    void Finish() {
        if (db && db->InTransaction()) db->Rollback();
        for (auto* t : {&walker, &other})
            if (*t) (*t)->Close();
        if (db) db->Close();
        walker.reset();
        other.reset();
        db.reset();
    }

    voztest::TempFolder dir;
    std::string path;
    std::unique_ptr<TVOZDatabase> db;
    std::unique_ptr<TVOZTable> walker, other;
};

}  // namespace voz_table_test
