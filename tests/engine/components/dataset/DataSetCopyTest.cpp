// Copying every record of one table component into another: what posts is
// copied, what fails is logged once (and skipped with IgnoreErrors, or
// raised without it), the progress handler can stop the copy, and the
// source is back on its record in every case.
#include <gtest/gtest.h>

#include "tests/engine/components/dataset/DataSetFixture.h"

namespace voz_dataset_test {
namespace {

// Fills the source with 100 rows, IDs 1 to 100 named n1 to n100, and leaves it on the 40th record,
// which holds ID 40 because the rows went in in key order; each test then checks the source is
// back on ID 40.
class Copying : public ::testing::Test {
protected:
    void SetUp() override {
        source = from.Component("PK");
        source->Open();
        for (int32_t id = 1; id <= 100; ++id) {
            source->Append();
            source->FieldByName("ID").SetAsInteger(id);
            source->FieldByName("NAME").SetAsString("n" + std::to_string(id));
            source->Post();
        }
        destination = to.Component("PK");
        destination->Open();
        source->SetRecNo(40);
    }
    void TearDown() override {
        // The components are released here, before the fixture's member tables, which are
        // destroyed only after TearDown.
        source.reset();
        destination.reset();
    }
    // Reads and copies from the source itself, with goOn starting true; the tests expect true
    // after a full copy and false after a skipped record or a stop.
    bool Copy(std::string& Log, bool IgnoreErrors, const TVOZDataSet::TVOZCopyProgressEvent& Progress = {}) {
        bool goOn = true;
        return source->InternalCopyRecords(*source, *destination, Log, goOn, IgnoreErrors, false, Progress, 0, 100);
    }

    MemoryTable from{"COPY_FROM", {{"ID", aftInteger}, {"NAME", aftString, 20}, {"EXTRA", aftInteger}}, "ID"};
    // Has no EXTRA column, so the first test shows that a source column with no counterpart does
    // not fail the copy.
    MemoryTable to{"COPY_TO", {{"ID", aftInteger}, {"NAME", aftString, 20}}, "ID"};
    std::unique_ptr<TVOZTable> source, destination;
};

TEST_F(Copying, EveryRecordPostsWithAnEmptyLogAndTheSourceStaysOnItsRecord) {
    std::string log;
    EXPECT_TRUE(Copy(log, false));
    EXPECT_EQ(log, "");
    EXPECT_EQ(destination->RecordCount(), 100);
    destination->Last();
    EXPECT_EQ(destination->FieldByName("NAME").AsString(), "n100");
    EXPECT_EQ(source->FieldByName("ID").AsInteger(), 40);
}

TEST_F(Copying, AFailedPostIsLoggedOnceAndSkippedWithIgnoreErrorsAndEndsTheCopyWithout) {
    // ID 7 is taken beforehand, so source record 7 fails on the duplicate key; the other 99 join
    // it, giving 100.
    destination->Append();
    destination->FieldByName("ID").SetAsInteger(7);
    destination->Post();
    std::string log;
    EXPECT_FALSE(Copy(log, true));
    EXPECT_EQ(destination->RecordCount(), 100) << "99 copied beside the one there";
    // An rfind from position 0 is a prefix test: the entry must begin with the table name and
    // record number.
    EXPECT_EQ(log.rfind("Error copying table \"COPY_FROM\". Record #7 was not imported due to error: ", 0), 0u) << log;
    EXPECT_EQ(log.substr(log.size() - 4), "\r\n\r\n") << "one entry, then an empty line";
    EXPECT_EQ(log.find("Error copying table", 1), std::string::npos) << "logged once";
    EXPECT_EQ(source->FieldByName("ID").AsInteger(), 40);

    destination->Close();
    destination->Open();
    destination->First();
    while (!destination->Eof()) destination->Delete();
    // With ID 3 taken and no IgnoreErrors, the copy raises at record 3 after posting 1 and 2,
    // leaving three rows and the destination in browse rather than mid-insert.
    destination->Append();
    destination->FieldByName("ID").SetAsInteger(3);
    destination->Post();
    log.clear();
    EXPECT_THROW(Copy(log, false), EVOZEngineError);
    EXPECT_EQ(destination->RecordCount(), 3) << "1 and 2 copied, then the copy ended";
    EXPECT_EQ(destination->State(), db::dsBrowse);
    EXPECT_EQ(source->FieldByName("ID").AsInteger(), 40);
}

TEST_F(Copying, TheProgressHandlerHearsOfTheCopyAndCanStopIt) {
    std::vector<int32_t> reports;
    std::string log;
    EXPECT_TRUE(Copy(log, false, [&](db::TDataSet&, int32_t Percent, bool&) { reports.push_back(Percent); }));
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_LE(reports.back(), 100);

    destination->Close();
    // A fresh, empty destination, so the count after the stop shows only what this copy posted.
    MemoryTable other{"COPY_TO_2", {{"ID", aftInteger}, {"NAME", aftString, 20}}, "ID"};
    destination = other.Component("PK");
    destination->Open();
    log.clear();
    // Continue turns false at the first report of 10 or more, which ends the copy with a false
    // result and only the termination line in the log.
    EXPECT_FALSE(Copy(log, false, [&](db::TDataSet&, int32_t Percent, bool& Continue) { Continue = Percent < 10; }));
    EXPECT_EQ(log, "Terminated by User.\r\n");
    EXPECT_LT(destination->RecordCount(), 100);
    EXPECT_EQ(source->FieldByName("ID").AsInteger(), 40);
    // Closed here because the local table other is destroyed at the end of the body, before
    // TearDown releases destination.
    destination->Close();
}

}  // namespace
}  // namespace voz_dataset_test
