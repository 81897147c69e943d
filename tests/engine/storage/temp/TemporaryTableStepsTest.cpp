// A cursor that reads a temporary table in its records' order, the whole
// table in view, steps by the records' numbers alone: every step (next,
// prior, current, from either end, from a record, from a record number past
// the last (where a cursor stands once its table is filled again with fewer
// records), past the ends, on an empty table, without a record buffer) gives what the general read of every table gives, the
// same answer, record and position. A cursor in an index or with a range
// takes the general read itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/storage/temp/VOZTemporaryRecordManager.h"
#include "tests/engine/storage/temp/TemporaryTableFixture.h"

namespace voz_temp_test {
namespace {

const char* ModeName(TVOZGetRecordMode Mode) {
    return Mode == grmNext ? "next" : Mode == grmPrior ? "prior" : "current";
}

}  // namespace

TEST_F(TemporaryTableTest, AStepInRecordOrderIsTheGeneralReadsStep) {
    const std::vector<TVOZGetRecordMode> walk = {grmNext,  grmCurrent, grmNext,  grmNext,  grmNext,  grmNext,
                                                 grmPrior, grmCurrent, grmPrior, grmPrior, grmPrior, grmPrior,
                                                 grmNext,  grmPrior,   grmNext,  grmNext,  grmCurrent};
    struct TStart {
        const char* Name;
        bool First;
        bool Last;
        int64_t At;
    };
    const TStart starts[] = {{"before the first", true, false, 0},
                             {"past the last", false, true, 0},
                             {"the first record", false, false, 0},
                             {"the second record", false, false, 1},
                             {"record number 5", false, false, 5}};
    for (const int32_t count : {0, 1, 2, 3, 20}) {
        for (const TStart& start : starts) {
            SCOPED_TRACE(std::to_string(count) + " records, from " + start.Name);
            CreateTable(false, true, false);
            for (int32_t i = 0; i < count; ++i) ASSERT_TRUE(Insert(10 + i));
            // Each step as a line: its answer, the record read, where the
            // cursor stands.
            const auto run = [&](bool General) {
                cursor->FirstPosition = start.First;
                cursor->LastPosition = start.Last;
                cursor->CurrentRecordID = TVOZTemporaryRecordManager::RecordIDOf(start.At);
                std::vector<std::string> steps;
                for (const TVOZGetRecordMode mode : walk) {
                    std::fill(record.begin(), record.end(), uint8_t{0});
                    const TVOZGetRecordResult result = General ? table->TVOZTableData::GetRecordBuffer(cursor.get(), mode)
                                                               : table->GetRecordBuffer(cursor.get(), mode);
                    steps.push_back(std::string(ModeName(mode)) + " " + std::to_string(result) + " id " +
                                    std::to_string(result == grrOK ? IdInBuffer() : -1) + " at " +
                                    std::to_string(cursor->CurrentRecordID.PageNo) + "/" +
                                    std::to_string(cursor->CurrentRecordID.PageItemNo) +
                                    (cursor->FirstPosition ? " first" : "") + (cursor->LastPosition ? " last" : ""));
                }
                return steps;
            };
            const std::vector<std::string> general = run(true);
            EXPECT_EQ(run(false), general);
            if (count > 0) {
                // Without a record buffer: the general read's error.
                cursor->SetCurrentRecordBuffer(nullptr);
                std::string own, theirs;
                EXPECT_EQ(voz_test::NativeErrorOf([&] { table->GetRecordBuffer(cursor.get(), grmNext); }, &own), 10016);
                EXPECT_EQ(voz_test::NativeErrorOf(
                              [&] { table->TVOZTableData::GetRecordBuffer(cursor.get(), grmNext); }, &theirs),
                          10016);
                EXPECT_EQ(own, theirs);
                cursor->SetCurrentRecordBuffer(record.data());
            }
            table->CloseTable(cursor.get());
            table->DeleteTable(cursor.get(), false);
        }
    }
}

}  // namespace voz_temp_test
