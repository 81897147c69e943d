// A child forked while this process has the database open stands for
// another program only when it opens the file through objects of its own:
// then this process's lock holds it off, as it would another program.
#include <gtest/gtest.h>

#include <string>

#include "engine/components/database/VOZDatabase.h"
#include "engine/storage/core/VOZDatabaseData.h"
#include "engine/storage/session/VOZLocalSession.h"
#include "tests/engine/components/crash/CommitKillFixture.h"
#include "tests/engine/storage/TempDir.h"

namespace voz_commit_kill {
namespace {

TEST(OtherProcess, AChildOpensTheFileThisProcessHoldsAsAnotherProgramWould) {
    for (const bool multiUser : {false, true}) {
        SCOPED_TRACE(multiUser ? "multi-user" : "single-user");
        voztest::TempFolder dir(voztest::TempFolder::Medium::Memory);
        const std::string path = dir.Path("held.vdb");
        CreateCommitFile(path, "");
        auto held = CommitDatabase(path, "", "Held", multiUser);
        held->Open();
        ASSERT_FALSE(held->ReadOnly());
        const TVOZDatabaseData* ours = held->Handle()->DatabaseData();
        // 1: the child uses this process's database object; 2: its open
        // is not held off (single-user) or not shared (multi-user).
        const int rc = voztest::RunInChild([&] {
            auto other = CommitDatabase(path, "", "Other", multiUser);
            other->Open();
            if (other->Handle()->DatabaseData() == ours) return 1;
            return other->ReadOnly() == !multiUser ? 0 : 2;
        });
        EXPECT_EQ(rc, 0);
        held->Close();
    }
}

}  // namespace
}  // namespace voz_commit_kill
