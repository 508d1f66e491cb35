#pragma once

#include "platform/foundation/Expected.h"

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace fnd {
class RunLoop;
}

namespace ipc {

// Starts a program that lives on its own, as a login item does: in a session of its own, no longer our child,
// standard streams on /dev/null, no descriptor of ours, from an argument vector and never through a shell.
class DetachedProcess {
public:
    static constexpr const char* kErrorDomain = "ipc.DetachedProcess";

    // arguments[0] is the program's absolute path. Answers the program's process id once it runs, or why it
    // could not be started (the exec's own failure included).
    static fnd::Expected<pid_t> launch(const std::vector<std::string>& arguments);
    // The same without waiting for the program: answers once the first fork is made (or why it could not be), and
    // `started` runs later on `loop`, with the program's process id once it runs or why it did not start: the
    // caller waits for neither the second fork nor the exec. Should the loop end first, `started` never runs.
    static fnd::Status start(const std::vector<std::string>& arguments, fnd::RunLoop& loop,
                             std::function<void(fnd::Expected<pid_t>)> started);
};

} // namespace ipc
