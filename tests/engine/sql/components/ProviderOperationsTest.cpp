// A data set's provider operations: a statement run for it by the query
// component (which the data sets cannot see, hence the runner the SQL
// engine installs), its record changes through OnUpdateRecord, and the
// errors it reports.
#include <gtest/gtest.h>

#include "platform/rtl/UTF.h"
#include "tests/engine/sql/query/QueryTestSupport.h"
#include "tests/support/EngineErrors.h"
#include "tests/support/ScopedValue.h"

namespace voz_query_test {
namespace {

class ProviderOperations : public QueryTest {};

// PSExecuteStatement returns the number of rows the statement touched. With LO = 2, the UPDATE
// changes IDs 3 and 4, so it returns 2 and only their NAME becomes "upd". The DELETE of ID 1
// returns 1 and leaves 3 rows.
TEST_F(ProviderOperations, AStatementRunsOnTheDataSetsDatabaseWithItsParameters) {
    auto t = TableComponent("T");
    db::TParams params;
    params.CreateParam(db::ftInteger, "LO", db::ptInput).SetAsInteger(2);
    params.CreateParam(db::ftWideString, "S", db::ptInput).SetAsWideString(u"upd");
    EXPECT_EQ(t->PSExecuteStatement(u"UPDATE T SET NAME = :S WHERE ID > :LO", &params), 2);
    EXPECT_EQ(TableRows("T"), (std::vector<std::string>{"1|one|1.5", "2|two|2.5", "3|upd|NULL", "4|upd|4.5"}));
    EXPECT_EQ(t->PSExecuteStatement(u"DELETE FROM T WHERE ID = 1", nullptr), 1);
    EXPECT_EQ(TableRows("T").size(), 3u);
    // The statement's own errors reach the caller as they are.
    EXPECT_EQ(voz_test::NativeErrorOf([&] { t->PSExecuteStatement(u"DELETE FROM NOSUCH", nullptr); }),
              voz_test::NativeErrorOf([&] { NewQuery(u"DELETE FROM NOSUCH", false).ExecSQL(); }));

    // Without the SQL engine's runner there is none to run it.
    {
        // SetExecuteStatementHook hands back the runner it replaced, and the AtScopeEnd guard puts
        // that runner back when the block ends, so the rest of the run has it again.
        auto runner = TVOZDataSet::SetExecuteStatementHook(nullptr);
        voztest::AtScopeEnd restore([&] { TVOZDataSet::SetExecuteStatementHook(std::move(runner)); });
        // With no runner installed, the call fails with 30419 instead of running the statement.
        EXPECT_EQ(voz_test::NativeErrorOf([&] { t->PSExecuteStatement(u"DELETE FROM T", nullptr); }), 30419);
    }
    // The refused DELETE changed nothing: the three rows left by the earlier delete are all still
    // there.
    EXPECT_EQ(TableRows("T").size(), 3u);
}

// PSUpdateRecord is true only when the OnUpdateRecord handler leaves Action as uaApplied. With no
// handler set, it returns false.
TEST_F(ProviderOperations, ARecordChangeIsAppliedOnlyWhenTheHandlerSaysSo) {
    auto t = TableComponent("T");
    auto delta = TableComponent("T");
    EXPECT_FALSE(t->PSUpdateRecord(db::ukModify, *delta)) << "no handler";
    const struct {
        db::TUpdateAction Answer;
        bool Applied;
    } cases[] = {{db::uaApplied, true}, {db::uaFail, false}, {db::uaSkip, false}, {db::uaAbort, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Answer));
        db::TDataSet* seen = nullptr;
        db::TUpdateKind kind = db::ukModify;
        // preset starts as uaApplied, so the check below shows that the component really handed
        // the handler uaFail and not this starting value.
        db::TUpdateAction preset = db::uaApplied;
        // The handler records the data set, the kind and the incoming action before it overwrites
        // the action with the case's answer.
        t->SetOnUpdateRecord([&](db::TDataSet& DataSet, db::TUpdateKind UpdateKind, db::TUpdateAction& Action) {
            seen = &DataSet;
            kind = UpdateKind;
            preset = Action;
            Action = c.Answer;
        });
        EXPECT_EQ(t->PSUpdateRecord(db::ukDelete, *delta), c.Applied);
        // The handler is given the delta passed to PSUpdateRecord, not the table that owns the
        // handler.
        EXPECT_EQ(seen, delta.get());
        EXPECT_EQ(kind, db::ukDelete);
        EXPECT_EQ(preset, db::uaFail);
    }
}

// PSGetUpdateException wraps a caught exception as an EUpdateError. An engine exception keeps its
// text and gives its native error as ErrorCode. PreviousError is taken from the earlier
// EUpdateError passed in, and is 0 when that is null.
TEST_F(ProviderOperations, AnUpdateErrorCarriesTheFailuresTextAndCodes) {
    auto t = TableComponent("T");
    // A table component reports no provider attributes.
    EXPECT_TRUE(t->PSGetAttributes().empty());
    const EVOZException engine(30419, "SQL statement 'x' is not available");
    const db::EUpdateError first = t->PSGetUpdateException(engine, nullptr);
    EXPECT_EQ(std::string(first.what()), engine.what());
    EXPECT_EQ(first.ErrorCode(), 30419);
    EXPECT_EQ(first.PreviousError(), 0);
    // An exception that is not from the engine gets ErrorCode 0, and the code 30419 of the first
    // error carries over as PreviousError.
    const db::EUpdateError second = t->PSGetUpdateException(std::runtime_error("disk full"), &first);
    EXPECT_EQ(std::string(second.what()), "disk full");
    EXPECT_EQ(second.ErrorCode(), 0);
    EXPECT_EQ(second.PreviousError(), 30419);
}

// PSGetTableName gives the table a query reads, which is empty for the self-join over two aliases
// of T. After Open, PSGetDefaultOrder gives one index definition built from ORDER BY. A position
// resolves to a name (2 becomes NAME), an alias is stripped (t1.ID becomes ID), and DESC columns
// go into DescFields. The cases show ixDescending set when every ordered column is DESC, and not
// when only some are.
TEST_F(ProviderOperations, AQueryNamesItsTableAndTheOrderItsTextAsksFor) {
    const struct {
        const char16_t* Text;
        const char* Table;
        const char* Fields;  // nullptr: no order
        const char* DescFields;
        db::TIndexOptions Options;
    } cases[] = {
        {u"SELECT ID, NAME FROM T ORDER BY NAME", "T", "NAME", "", 0},
        {u"SELECT ID, NAME FROM T t1 ORDER BY t1.ID DESC, 2", "T", "ID;NAME", "ID", 0},
        {u"SELECT ID, NAME FROM T ORDER BY 2 DESC, ID DESC", "T", "NAME;ID", "NAME;ID", db::ixDescending},
        {u"SELECT ID FROM T WHERE ID > 1", "T", nullptr, "", 0},
        {u"SELECT a.ID FROM T a JOIN T b ON a.ID = b.ID ORDER BY a.ID", "", "ID", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rtl::UTF16ToUTF8(c.Text));
        TVOZQuery& q = NewQuery(c.Text, false);
        EXPECT_EQ(q.PSGetTableName(), c.Table);
        q.Open();
        const auto order = q.PSGetDefaultOrder();
        // A null Fields marks a query with no ORDER BY, for which no default order is returned.
        if (!c.Fields) {
            EXPECT_FALSE(order);
        } else {
            ASSERT_TRUE(order);
            ASSERT_EQ(order->Count(), 1);
            EXPECT_EQ((*order)[0].Fields(), c.Fields);
            EXPECT_EQ((*order)[0].DescFields(), c.DescFields);
            EXPECT_EQ((*order)[0].Options(), c.Options);
        }
        q.Close();
    }
}

}  // namespace
}  // namespace voz_query_test
