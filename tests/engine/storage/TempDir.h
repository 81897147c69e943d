// What the storage tests share: a private folder for their files, and child
// processes that stand for a second user of a file (forked as another
// program, OtherProcess.h).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "tests/support/OtherProcess.h"
#include "tests/support/TempFolder.h"

namespace voztest {

// Runs body in a child process and returns its exit status (0 to 255), or
// -1 when the child did not end normally. The child leaves with _exit, so
// nothing of the parent's state is torn down twice.
inline int RunInChild(const std::function<int()>& body) {
    const pid_t pid = ForkOtherProcess();
    if (pid == 0) {
        int rc = 99;
        try {
            rc = body();
        } catch (...) {
            rc = 98;
        }
        _exit(rc);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A child process that does some work (taking locks, say), reports that it
// is done, and keeps its state until the parent lets it end.
class HoldingChild {
public:
    // setup runs in the child; its result is the child's exit status.
    explicit HoldingChild(const std::function<int()>& setup) {
        int ready[2], go[2];
        if (pipe(ready) != 0 || pipe(go) != 0) std::abort();
        FPid = ForkOtherProcess();
        if (FPid == 0) {
            close(ready[0]);
            close(go[1]);
            int rc = 99;
            try {
                rc = setup();
            } catch (...) {
                rc = 98;
            }
            char c = 1;
            if (write(ready[1], &c, 1) != 1) _exit(97);
            (void)!read(go[0], &c, 1);
            _exit(rc);
        }
        close(ready[1]);
        close(go[0]);
        FGo = go[1];
        char c = 0;
        FReady = read(ready[0], &c, 1) == 1;
        close(ready[0]);
    }
    bool Ready() const { return FReady; }
    // Lets the child end and returns its exit status (-1 on abnormal end).
    int Finish() {
        if (FPid <= 0) return -1;
        char c = 1;
        (void)!write(FGo, &c, 1);
        close(FGo);
        int status = 0;
        const pid_t pid = FPid;
        FPid = 0;
        if (waitpid(pid, &status, 0) != pid) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ~HoldingChild() { Finish(); }

private:
    pid_t FPid = 0;
    int FGo = -1;
    bool FReady = false;
};

}  // namespace voztest
