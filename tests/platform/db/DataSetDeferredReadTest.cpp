// An open that leaves its first read to its first reader: whatever that
// reader is, it sees what an open that read at once shows; First and Last
// replace the read instead of adding theirs to it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "DataSetTestSupport.h"

namespace db::test {
namespace {

// Counts the records the data set asks for.
class CountingDataSet : public ArrayDataSet {
public:
    CountingDataSet() : ArrayDataSet(PeopleColumns()) {}
    int Reads = 0;

protected:
    TGetResult GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) override {
        ++Reads;
        return ArrayDataSet::GetRecord(Buffer, GetMode, DoCheck);
    }
};

// A closed data set of Rows people, opened with or without the deferred read.
void Reopen(CountingDataSet& ds, int Rows, bool Defer) {
    ds.Open();
    FillPeople(ds, Rows);
    ds.Close();
    ds.SetDefersFirstRead(Defer);
    ds.Open();
}

std::string Where(CountingDataSet& ds) {
    return std::to_string(ds.CurrentId()) + (ds.Bof() ? " bof" : "") + (ds.Eof() ? " eof" : "");
}

struct FirstUse {
    const char* Name;
    std::function<std::string(CountingDataSet&)> Run;
};

TEST(DataSetDeferredRead, EveryFirstReaderSeesWhatAnOpenThatReadShows) {
    const FirstUse uses[] = {
        {"Eof and Bof", [](CountingDataSet& ds) { return Where(ds); }},
        {"IsEmpty", [](CountingDataSet& ds) { return std::to_string(ds.IsEmpty()); }},
        {"a field", [](CountingDataSet& ds) { return ds.FieldByName("Name").AsString(); }},
        {"Next", [](CountingDataSet& ds) { ds.Next(); return Where(ds); }},
        {"Prior", [](CountingDataSet& ds) { ds.Prior(); return Where(ds); }},
        {"MoveBy", [](CountingDataSet& ds) { return std::to_string(ds.MoveBy(3)) + " " + Where(ds); }},
        {"RecNo", [](CountingDataSet& ds) { return std::to_string(ds.RecNo()); }},
        {"RecordCount", [](CountingDataSet& ds) { return std::to_string(ds.RecordCount()) + " " + Where(ds); }},
        {"bookmark", [](CountingDataSet& ds) {
             const TBookmark b = ds.GetBookmark();
             ds.Next();
             ds.GotoBookmark(b);
             return Where(ds);
         }},
        {"Edit and Post", [](CountingDataSet& ds) {
             ds.Edit();
             ds.FieldByName("City").SetAsString("X");
             ds.Post();
             ds.First();
             return Where(ds) + " " + ds.FieldByName("City").AsString();
         }},
        {"Delete", [](CountingDataSet& ds) { ds.Delete(); return Where(ds) + " " + std::to_string(ds.RowCount()); }},
        {"Insert", [](CountingDataSet& ds) {
             ds.Insert();
             ds.FieldByName("ID").SetAsInteger(100);
             ds.Post();
             ds.Next();
             return Where(ds);
         }},
        {"Refresh", [](CountingDataSet& ds) { ds.Refresh(); return Where(ds); }},
        {"Locate", [](CountingDataSet& ds) {
             return std::to_string(ds.Locate("ID", Variant(int32_t{4}), 0)) + " " + Where(ds);
         }},
        {"a grid's data source", [](CountingDataSet& ds) {
             TDataSource source;
             TDataLink grid;
             grid.SetBufferCount(3);
             grid.SetDataSource(&source);
             source.SetDataSet(&ds);
             return std::to_string(grid.RecordCount()) + " " + Where(ds);
         }},
        {"First", [](CountingDataSet& ds) { ds.First(); return Where(ds); }},
        {"Last", [](CountingDataSet& ds) { ds.Last(); return Where(ds); }},
    };
    for (const int rows : {0, 1, 5}) {
        for (const FirstUse& use : uses) {
            SCOPED_TRACE(std::string(use.Name) + ", rows " + std::to_string(rows));
            if (rows == 0 && std::string(use.Name) == "Edit and Post") continue;  // nothing to edit
            if (rows == 0 && std::string(use.Name) == "Delete") continue;
            CountingDataSet read, deferred;
            Reopen(read, rows, false);
            Reopen(deferred, rows, true);
            EXPECT_EQ(use.Run(deferred), use.Run(read));
            EXPECT_FALSE(deferred.FirstReadPending());
        }
    }
}

TEST(DataSetDeferredRead, FirstAfterTheOpenReadsOnceAndWatchersGetTheReadAtOpen) {
    CountingDataSet read, deferred;
    Reopen(read, 5, false);
    Reopen(deferred, 5, true);
    EXPECT_TRUE(deferred.FirstReadPending());
    const int readAtOpen = read.Reads, deferredAtOpen = deferred.Reads;
    EXPECT_LT(deferredAtOpen, readAtOpen);
    read.First();
    deferred.First();
    EXPECT_EQ(deferred.Reads - deferredAtOpen, read.Reads - readAtOpen);
    EXPECT_EQ(Where(deferred), Where(read));

    // A handler told of the open's scroll, or a source that shows the rows,
    // sees the open read as ever.
    CountingDataSet watched;
    std::vector<std::string> log;
    watched.AfterScroll = [&log](TDataSet& ds) { log.push_back(std::to_string(ds.FieldByName("ID").AsInteger())); };
    Reopen(watched, 5, true);
    EXPECT_FALSE(watched.FirstReadPending());
    EXPECT_EQ(log, std::vector<std::string>({"1"}));

    // A refused reposition leaves the read pending, not an empty data set.
    CountingDataSet refused;
    Reopen(refused, 5, true);
    refused.BeforeScroll = [](TDataSet&) { throw std::runtime_error("no"); };
    EXPECT_THROW(refused.Last(), std::runtime_error);
    refused.BeforeScroll = nullptr;
    EXPECT_EQ(Where(refused), "1 bof");

    // Closing drops the pending read; the next open makes its own.
    deferred.Close();
    EXPECT_FALSE(deferred.FirstReadPending());
    deferred.Open();
    EXPECT_EQ(Where(deferred), "1 bof");
}

}  // namespace
}  // namespace db::test
