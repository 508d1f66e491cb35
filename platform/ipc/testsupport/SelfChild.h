#pragma once

#include "platform/foundation/RunLoop.h"

#include <map>
#include <optional>
#include <string>
#include <sys/types.h>

namespace ipc::test {

// This test program started again as a second process, running only the disabled test `test` (a helper that does
// nothing on its own) with some variables added to the environment. A child still running at destruction is
// killed and reaped.
class SelfChild {
public:
    static constexpr int kSignalled = -1;

    SelfChild(const std::string& test, const std::map<std::string, std::string>& environment);
    ~SelfChild();
    SelfChild(const SelfChild&) = delete;
    SelfChild& operator=(const SelfChild&) = delete;

    pid_t pid() const { return pid_; }
    bool started() const { return pid_ > 0; }

    // Serves `loop` until the child exits (or `limit` seconds pass, a safety net for a broken test); answers its
    // exit status, kSignalled when a signal ended it, or nullopt while it still runs.
    std::optional<int> waitOnRunLoop(fnd::RunLoop& loop, double limit = 60.0);
    void kill();

private:
    std::optional<int> reap(bool block);

    pid_t pid_ = -1;
    std::optional<int> status_;
};

} // namespace ipc::test
