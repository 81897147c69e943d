// Real tables for the plan operators' tests: a database file made through
// a database component, tables created and filled through table
// components, leaves opened on them as the planner opens them, and a small
// streaming operator standing for the combining operators above a leaf.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/components/database/VOZDatabase.h"
#include "engine/components/defs/VOZAdvDefs.h"
#include "engine/components/session/VOZSession.h"
#include "engine/components/table/VOZTable.h"
#include "engine/sql/expr/VOZExpression.h"
#include "engine/sql/grammar/VOZExpressionGrammar.h"
#include "engine/sql/lexer/VOZLexer.h"
#include "engine/sql/plan/VOZAO.h"
#include "engine/sql/query/VOZQuery.h"
#include "platform/rtl/CodePage.h"
#include "tests/engine/storage/TempDir.h"
#include "tests/support/SqlRuntimeEnvironment.h"

namespace voz_plan_test {

using namespace voz;

// Streams its only child's rows and links (as a projection does before it
// materialises).
class TStreamAO : public TVOZAO {
public:
    explicit TStreamAO(std::unique_ptr<TVOZAO> Child) {
        TVOZAO* child = Child.get();
        InternalCreate(std::move(Child), nullptr, "", "");
        for (int32_t i = 0; i < child->FieldCount(); ++i) AddFieldLink(i, false);
        FIsMaterialized = false;
    }
    void InternalFirst() override { LeftAO()->First(); }
    void InternalNext() override { LeftAO()->Next(); }
    bool InternalGetEof() override { return LeftAO()->GetEof(); }
};

// One row of table T: ID, NAME (wide text, may be NULL), V (double, may be
// NULL).
struct TRow {
    int32_t Id;
    const char* Name;  // nullptr for NULL
    bool VNull;
    double V;
};

inline std::unique_ptr<TVOZSQLExpression> Condition(const std::u16string& Text) {
    auto e = std::make_unique<TVOZSQLExpression>();
    TVOZLexer lexer(Text, nullptr, false);
    lexer.GetNextCommand();
    ParseForBooleanExpression(*e, nullptr, lexer);
    return e;
}

inline std::unique_ptr<TVOZSQLExpression> Value(const std::u16string& Text) {
    auto e = std::make_unique<TVOZSQLExpression>();
    TVOZLexer lexer(Text, nullptr, false);
    lexer.GetNextCommand();
    ParseForValueExpression(*e, nullptr, lexer);
    return e;
}

inline TVOZSelectListItem Column(const std::string& Name, const std::u16string& Alias = u"",
                                 const std::string& Table = "") {
    TVOZSelectListItem item;
    item.FieldName = Name;
    item.Pseudonym = Alias;
    item.TableName = Table;
    return item;
}

inline TVOZSelectListItem Computed(const std::u16string& Text, const std::u16string& Alias) {
    TVOZSelectListItem item;
    item.IsExpression = true;
    item.ValueExpr = Value(Text);
    item.Pseudonym = Alias;
    return item;
}

class PlanTest : public ::testing::Test {
protected:
    void SetUp() override {
        Path = Dir.Path("plan.voz");
        TVOZDatabase maker;
        maker.SetDatabaseName("Maker");
        maker.SetDatabaseFileName(Path);
        maker.CreateDatabase();
        OpenDatabase(false);
    }
    void TearDown() override {
        Db.reset();
        VOZDefaultSession()->DropConnections();
    }

    // Runs one statement on database D.
    static void Exec(const std::u16string& Text) {
        TVOZQuery q;
        q.SetDatabaseName("D");
        q.SQL().SetText(Text);
        q.ExecSQL();
    }

    void OpenDatabase(bool ReadOnly) {
        Db.reset();
        Db = std::make_unique<TVOZDatabase>();
        Db->SetDatabaseName("D");
        Db->SetDatabaseFileName(Path);
        Db->SetSilentMode(true);
        Db->SetReadOnly(ReadOnly);
        Db->Open();
    }

    // Table Name (ID Integer primary, NAME WideString 20, V Double) with
    // the rows.
    void MakeTable(const std::string& Name, const std::vector<TRow>& Rows, const std::string& NameColumn = "NAME") {
        TVOZTable t;
        t.SetDatabaseName("D");
        t.SetTableName(Name);
        t.AdvFieldDefs().Add("ID", aftInteger);
        t.AdvFieldDefs().Add(NameColumn, aftWideString, 40);
        t.AdvFieldDefs().Add("V", aftDouble);
        t.AdvIndexDefs().Add("PK_" + Name, "ID", db::ixPrimary);
        t.CreateTable();
        t.Open();
        for (const TRow& r : Rows) {
            t.Append();
            t.FieldByName("ID").SetAsInteger(r.Id);
            if (r.Name) t.FieldByName(NameColumn).SetAsWideString(rtl::Cp1256ToWide(r.Name));
            if (!r.VNull) t.FieldByName("V").SetAsFloat(r.V);
            t.Post();
        }
        t.Close();
    }

    std::unique_ptr<TVOZTable> TableComponent(const std::string& Name) {
        auto t = std::make_unique<TVOZTable>();
        t->SetDatabaseName("D");
        t->SetTableName(Name);
        return t;
    }

    std::unique_ptr<TVOZAOTable> Leaf(const std::string& Name, const std::string& Alias = "") {
        return std::make_unique<TVOZAOTable>(Name, Alias, nullptr, TableComponent(Name));
    }

    voztest::TempFolder Dir;
    std::string Path;
    std::unique_ptr<TVOZDatabase> Db;
};

// The values of one column of an operator's rows, as text ("NULL" for
// NULL), in the operator's order.
inline std::vector<std::string> ColumnTexts(TVOZAO& AO, int32_t FieldNo) {
    std::vector<std::string> out;
    TVOZVariant v;
    for (AO.First(); !AO.GetEof(); AO.Next()) {
        AO.GetFieldValue(v, FieldNo, true, true);
        if (v.IsNull())
            out.push_back("NULL");
        else if (v.DataType() == bftWideVarchar || v.DataType() == bftWideChar)
            out.push_back(rtl::WideToCp1256(v.GetDataAsWideString()));
        else if (v.DataType() == bftDouble)
            out.push_back(std::to_string(v.GetDataAsDouble()));
        else
            out.push_back(std::to_string(v.GetDataAsSignedInt64()));
    }
    return out;
}

}  // namespace voz_plan_test
