// A record whose post fails halfway through a repair's copy (a page of the
// new file refused while the record is stored, or its index entries) leaves
// nothing of itself in the new file, and costs no other record: the copy
// commits many records at a time, and a failure must not take back those
// copied before it nor keep half of the failed one.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "engine/foundation/VOZExcept.h"
#include "engine/storage/VOZDiskDatabase.h"
#include "engine/storage/session/VOZDBDataList.h"
#include "platform/rtl/UTF.h"
#include "tests/engine/components/rebuild/RebuildFixture.h"

namespace voz_rebuild_test {
namespace {

// The page manager of the open database whose file name ends in Suffix.
TVOZDiskPageManager* PageManagerOfFileEndingIn(const std::string& Suffix) {
    TVOZDBDataList& list = DBDataList();
    TVOZDBDataListLock lock(list);
    for (int32_t i = 0; i < list.Count(); ++i) {
        auto* disk = dynamic_cast<TVOZDiskDatabaseData*>(list.Item(i));
        if (!disk) continue;
        const std::string name = rtl::UTF16ToUTF8(disk->DatabaseName());
        if (name.size() >= Suffix.size() && name.compare(name.size() - Suffix.size(), Suffix.size(), Suffix) == 0)
            return disk->DiskPageManager();
    }
    return nullptr;
}

// The ids of table T read in the record order and by the primary key.
struct TIds {
    std::vector<int32_t> Stored, ByKey;
    int64_t Count = 0;
};

TIds IdsOf(TVOZDatabase& Db) {
    TIds ids;
    auto stored = voz_table_test::TableOn(Db.DatabaseName(), "T");
    stored->Open();
    ids.Count = stored->RecordCount();
    for (stored->First(); !stored->Eof(); stored->Next()) ids.Stored.push_back(stored->FieldByName("ID").AsInteger());
    stored->Close();
    auto byKey = voz_table_test::TableOn(Db.DatabaseName(), "T", "PK_T");
    byKey->Open();
    for (byKey->First(); !byKey->Eof(); byKey->Next()) ids.ByKey.push_back(byKey->FieldByName("ID").AsInteger());
    byKey->Close();
    Db.Close();
    std::sort(ids.Stored.begin(), ids.Stored.end());
    return ids;
}

TEST(RepairFailedPost, ThePostLeavesNoPartOfItsRecordAndEveryOtherRecordIsCopied) {
    voztest::TempFolder dir{kRebuildMedium};
    const std::string original = dir.Path("original.vdb");
    constexpr int32_t rows = 1500;
    MakeFile(original, "pw", {{"T", rows}});
    const std::string path = dir.Path("data.vdb");
    // The new file's pages added since the copy began are counted; the one
    // added at call At is refused Refusals times (a refused page is given
    // again to the next that asks).
    struct Case {
        int32_t At;
        int32_t Refusals;
    };
    for (const Case c : {Case{1, 1}, Case{4, 1}, Case{9, 1}, Case{1, 2}, Case{4, 2}, Case{9, 2}, Case{17, 2}}) {
        SCOPED_TRACE(testing::Message() << "page " << c.At << ", refused " << c.Refusals << " times");
        std::filesystem::copy_file(original, path, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::remove(path + ".bak");
        auto db = Component(path, "pw");
        int32_t calls = 0, refused = 0, page = -1;
        TVOZDiskPageManager* hooked = nullptr;
        db->OnRepairProgress = [&](TVOZDatabase&, int32_t, bool&) {
            if (hooked) return;
            hooked = PageManagerOfFileEndingIn("data.vdb.tmp");
            ASSERT_NE(hooked, nullptr);
            hooked->OnRecordAddedPage = [&](int32_t PageNo) {
                if (page < 0 && ++calls == c.At) page = PageNo;
                if (PageNo == page && refused < c.Refusals) {
                    ++refused;
                    throw EVOZException(err::E20001);
                }
            };
        };
        const std::string log = db->RepairDatabase();
        EXPECT_EQ(refused, c.Refusals);
        db->OnRepairProgress = nullptr;

        db->Open();
        EXPECT_FALSE(db->Handle()->RepairNeeded());
        db->Close();
        const TIds ids = IdsOf(*db);
        // Every stored record is reached by its key, once.
        EXPECT_EQ(ids.Stored, ids.ByKey);
        EXPECT_EQ(ids.Count, static_cast<int64_t>(ids.Stored.size()));
        std::vector<int32_t> missing;
        for (int32_t id = 1, at = 0; id <= rows; ++id) {
            if (at < static_cast<int32_t>(ids.ByKey.size()) && ids.ByKey[at] == id) ++at;
            else missing.push_back(id);
        }
        if (c.Refusals == 1) {
            // Refused once: the record goes again and is copied.
            EXPECT_EQ(log, "");
            EXPECT_TRUE(missing.empty()) << missing.size() << " missing, the first " << missing[0];
        } else {
            // Refused again on its own: that record alone is left out, and
            // the log names it.
            ASSERT_EQ(missing.size(), 1u) << log;
            EXPECT_NE(log.find("Record #" + std::to_string(missing[0]) + " was not imported"), std::string::npos)
                << log;
            // The repair says the original is kept, since it logged.
            EXPECT_NE(log.find("kept as"), std::string::npos) << log;
        }
    }
}

}  // namespace
}  // namespace voz_rebuild_test
