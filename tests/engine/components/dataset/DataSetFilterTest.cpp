// Filters through a table component. This executable registers no SQL
// engine: the OnFilterRecord handler must work on its own, and a Filter
// text must be refused with a clear error rather than filter nothing.
#include <gtest/gtest.h>

#include "engine/components/dataset/VOZSqlQuote.h"
#include "tests/engine/components/dataset/DataSetFixture.h"
#include "tests/support/EngineErrors.h"

namespace voz_dataset_test {
namespace {

class Filtering : public ::testing::Test {
protected:
    void SetUp() override {
        t = table.Component("PK");
        t->Open();
        for (int32_t id = 1; id <= 6; ++id) {
            t->Append();
            t->FieldByName("ID").SetAsInteger(id);
            t->FieldByName("NAME").SetAsString(id % 2 ? "odd" : "even");
            t->Post();
        }
        t->First();
    }
    std::vector<int32_t> Ids() {
        std::vector<int32_t> ids;
        for (t->First(); !t->Eof(); t->Next()) ids.push_back(t->FieldByName("ID").AsInteger());
        return ids;
    }
    static void Even(db::TDataSet& D, bool& Accept) { Accept = D.FieldByName("ID").AsInteger() % 2 == 0; }

    MemoryTable table{"FILTERING", {{"ID", aftInteger}, {"NAME", aftString, 20}}, "ID"};
    std::unique_ptr<TVOZTable> t;
};

TEST_F(Filtering, AHandlerAssignedToAnOpenFilteredDataSetFiltersAtOnceAndItsRemovalShowsAll) {
    t->SetFiltered(true);
    EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
    t->SetOnFilterRecord(&Even);
    EXPECT_EQ(t->FieldByName("ID").AsInteger(), 2) << "moved to the first record shown";
    EXPECT_EQ(Ids(), (std::vector<int32_t>{2, 4, 6}));
    EXPECT_EQ(t->RecordCount(), 3);
    t->SetOnFilterRecord(nullptr);
    EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
}

TEST_F(Filtering, FilteredSwitchesTheHandlerOnAndOff) {
    t->SetOnFilterRecord(&Even);
    EXPECT_EQ(t->RecordCount(), 6) << "not filtered yet";
    t->SetFiltered(true);
    EXPECT_EQ(Ids(), (std::vector<int32_t>{2, 4, 6}));
    t->SetFiltered(false);
    EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
    // A closed data set opens filtered.
    t->Close();
    t->SetFiltered(true);
    t->Open();
    EXPECT_EQ(Ids(), (std::vector<int32_t>{2, 4, 6}));
}

TEST_F(Filtering, AHandlerThatLeavesAcceptAloneAcceptsAndOneThatRaisesDoesNotStopTheScan) {
    int32_t calls = 0;
    t->SetOnFilterRecord([&](db::TDataSet&, bool&) { ++calls; });
    t->SetFiltered(true);
    EXPECT_EQ(Ids().size(), 6u);
    EXPECT_GT(calls, 0);
    std::vector<std::string> handled;
    db::SetExceptionHandler([&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            handled.push_back(x.what());
        }
    });
    t->SetOnFilterRecord([](db::TDataSet& D, bool& Accept) {
        Accept = D.FieldByName("ID").AsInteger() != 3;
        if (D.FieldByName("ID").AsInteger() == 5) throw std::runtime_error("bad handler");
    });
    EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 2, 4, 5, 6}));
    db::SetExceptionHandler(nullptr);
    EXPECT_FALSE(handled.empty());
}

TEST_F(Filtering, AFilteredDataSetShowsTheSameRecordsAfterItsIndexIsSwitchedOffAndBack) {
    // The records shown are kept by their positions in the index while one
    // orders the rows; without an index they are found again by a scan.
    t->SetOnFilterRecord(&Even);
    t->SetFiltered(true);
    EXPECT_EQ(Ids(), (std::vector<int32_t>{2, 4, 6}));
    t->SetIndexName("");
    EXPECT_EQ(Ids(), (std::vector<int32_t>{2, 4, 6}));
    t->SetIndexName("PK");
    EXPECT_EQ(Ids(), (std::vector<int32_t>{2, 4, 6}));
}

TEST_F(Filtering, ARangeOfOneKeyFollowsItsHandlerAsItComesAndGoes) {
    // The range's one condition, an equality on the unique key, is chosen
    // by a fixed rule that the view keeps between reads; whether a record
    // found must still pass a handler is the handler's to say at each read.
    struct Step {
        bool Handler;
        int32_t Key;
        std::vector<int32_t> Ids;
    };
    const Step steps[] = {
        {false, 3, {3}}, {true, 3, {}},  {false, 3, {3}}, {true, 3, {}},
        {true, 4, {4}},  {false, 4, {4}}, {true, 5, {}},  {false, 5, {5}},
    };
    t->SetFiltered(true);
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.Key) + (step.Handler ? " with the handler" : " without it"));
        t->SetRange({rtl::Variant(step.Key)}, {rtl::Variant(step.Key)});
        t->SetOnFilterRecord(step.Handler ? &Even : nullptr);
        EXPECT_EQ(Ids(), step.Ids);
        EXPECT_EQ(Ids(), step.Ids) << "read again";
    }
}

TEST_F(Filtering, AFilterTextWithoutTheSqlEngineIsRefusedAndTheDataSetStaysAsItWas) {
    t->SetFilter("NAME = " + QuoteSqlString(std::string("odd")));
    EXPECT_EQ(voz_test::NativeErrorOf([&] { t->SetFiltered(true); }), 30200);
    EXPECT_FALSE(t->Filtered());
    EXPECT_EQ(Ids().size(), 6u);

    // Filtered with a handler, a new text is refused and the handler's
    // filter stays in force.
    t->SetFilter("");
    t->SetOnFilterRecord(&Even);
    t->SetFiltered(true);
    EXPECT_EQ(voz_test::NativeErrorOf([&] { t->SetFilter("ID > 2"); }), 30200);
    EXPECT_EQ(t->Filter(), "");
    EXPECT_TRUE(t->Filtered());
    EXPECT_EQ(Ids(), (std::vector<int32_t>{2, 4, 6}));

    // Nor does a closed data set open as if unfiltered.
    t->Close();
    t->SetFilter("ID > 2");
    EXPECT_EQ(voz_test::NativeErrorOf([&] { t->Open(); }), 30200);
    EXPECT_FALSE(t->Active());
}

}  // namespace
}  // namespace voz_dataset_test
