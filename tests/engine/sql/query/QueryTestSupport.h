// A database with small tables for the query component's tests, and
// helpers to run a query and read its rows as text.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/sql/query/VOZQuery.h"
#include "platform/db/Field.h"
#include "tests/engine/sql/plan/PlanFixture.h"

namespace voz_query_test {

using namespace voz;
using voz_plan_test::TRow;

class QueryTest : public voz_plan_test::PlanTest {
protected:
    void SetUp() override {
        PlanTest::SetUp();
        MakeTable("T", {{1, "one", false, 1.5}, {2, "two", false, 2.5}, {3, "three", true, 0}, {4, nullptr, false, 4.5}});
    }
    void TearDown() override {
        Query.reset();
        PlanTest::TearDown();
    }

    TVOZQuery& NewQuery(const std::u16string& Text, bool Live) {
        Query = std::make_unique<TVOZQuery>();
        Query->SetDatabaseName("D");
        Query->SetRequestLive(Live);
        Query->SQL().SetText(Text);
        return *Query;
    }

    // The current row's fields as text joined by "|" ("NULL" for NULL).
    static std::string RowText(db::TDataSet& DataSet) {
        std::string row;
        for (int32_t i = 0; i < DataSet.FieldCount(); ++i) {
            db::TField* field = &DataSet.Fields()[i];
            if (i) row += "|";
            row += field->IsNull() ? std::string("NULL") : field->AsString();
        }
        return row;
    }

    // The rows of the open data set from the first, as RowText writes them.
    static std::vector<std::string> Rows(db::TDataSet& DataSet) {
        std::vector<std::string> rows;
        for (DataSet.First(); !DataSet.Eof(); DataSet.Next()) rows.push_back(RowText(DataSet));
        return rows;
    }

    std::vector<std::string> TableRows(const std::string& Name) {
        TVOZTable t;
        t.SetDatabaseName("D");
        t.SetTableName(Name);
        t.Open();
        return Rows(t);
    }

    // The database D again, with a page cache of Bytes.
    void ReopenWithCache(int64_t Bytes) {
        Db.reset();
        Db = std::make_unique<TVOZDatabase>();
        Db->SetDatabaseName("D");
        Db->SetDatabaseFileName(Path);
        Db->SetSilentMode(true);
        Db->SetPageCacheSize(Bytes);
        Db->Open();
    }

    // Another connection to the file, database W, multi-user; in Session
    // when one is named, else in the default session.
    void OpenOther(TVOZDatabase& Other, const std::string& Session = {}) {
        if (!Session.empty()) Other.SetSessionName(Session);
        Other.SetDatabaseName("W");
        Other.SetDatabaseFileName(Path);
        Other.SetSilentMode(true);
        Other.SetMultiUser(true);
        Other.Open();
    }
    static void ExecOther(const std::u16string& Text, const std::string& Session = {}) {
        TVOZQuery q;
        if (!Session.empty()) q.SetSessionName(Session);
        q.SetDatabaseName("W");
        q.SQL().SetText(Text);
        q.ExecSQL();
    }

    std::unique_ptr<TVOZQuery> Query;
};

}  // namespace voz_query_test
