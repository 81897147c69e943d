// Names of the temporary tables and indexes a plan makes, and the retry
// counts of the share locks a SELECT takes.
//
// A temporary table lives in "TEMP" under a name drawn from a new GUID;
// a name that a table already bears is drawn again, a bounded number of
// times, so that a temporary database that answers "exists" for every name
// ends in an error instead of a loop.
//
// Lock waits: a leaf tries its shared lock a few times with a short pause,
// and the planner repeats the whole plan's locking with a longer one. The
// pauses go through rtl::Sleep; the counts are process settings that a
// test may lower (TVOZScopedSelectLockRetries) to see the refusal at once.
#pragma once

#include <cstdint>
#include <string>

namespace voz {

class TVOZTable;

// How often a name is drawn before the plan gives up (10515).
inline constexpr int32_t TemporaryNameAttempts = 16;

// A table name of "TEMP" that no table bears yet: "TEMPORARY_TABLE_" and
// a GUID. Table is the (closed) component the name is for; its session is
// asked.
std::string NewTemporaryTableName(TVOZTable& Table);
// "TEMPORARY_INDEX_" and a GUID.
std::string NewTemporaryIndexName();

struct TVOZSelectLockRetries {
    // A leaf's own shared lock: tries and the pause between them.
    int32_t LeafTryCount = 2;
    int32_t LeafDelayMS = 20;
    // The planner's attempts at locking every leaf of a plan.
    int32_t PlanTryCount = 900;
    int32_t PlanDelayMS = 100;
};

const TVOZSelectLockRetries& SelectLockRetries();

// Installs other counts for the guard's life, restoring the previous ones.
class TVOZScopedSelectLockRetries {
public:
    explicit TVOZScopedSelectLockRetries(const TVOZSelectLockRetries& Retries);
    ~TVOZScopedSelectLockRetries();
    TVOZScopedSelectLockRetries(const TVOZScopedSelectLockRetries&) = delete;
    TVOZScopedSelectLockRetries& operator=(const TVOZScopedSelectLockRetries&) = delete;

private:
    TVOZSelectLockRetries FPrevious;
};

}  // namespace voz
