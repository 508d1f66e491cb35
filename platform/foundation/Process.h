#pragma once

#include "platform/foundation/Expected.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace fnd {

// A child program started from an argument vector, never through a shell: every argument reaches the program
// exactly as given. Its standard output and error are captured; standard input is fed from a string.
class Process {
public:
    struct Options {
        // arguments[0] is the program: a path, or a name looked up in PATH.
        std::vector<std::string> arguments;
        // Added to (or, with replaceEnvironment, used instead of) this process's environment.
        std::map<std::string, std::string> environment;
        bool replaceEnvironment = false;
        // Empty: this process's working folder.
        std::string workingDirectory;
        std::string standardInput;
        // The child (and anything it started in its process group) is killed after this many seconds.
        std::optional<double> timeout;
    };

    struct Result {
        // The exit code, or -1 when the child ended by a signal.
        int exitStatus = -1;
        // The signal that ended the child, 0 when it exited.
        int terminationSignal = 0;
        bool timedOut = false;
        std::string standardOutput;
        std::string standardError;

        bool succeeded() const { return exitStatus == 0 && terminationSignal == 0 && !timedOut; }
    };

    using Completion = std::function<void(const Result&)>;

    // Starts the program and waits for it to end. Fails only when it cannot be started.
    static Expected<Result> run(const Options& options);
    // Starts the program and returns at once; completion runs on a private thread when the child has ended and
    // its output is read. The returned object may be dropped: the child is still waited for.
    static Expected<std::shared_ptr<Process>> launch(const Options& options, Completion completion);

    static pid_t currentProcessId();
    // The absolute path of this program's executable.
    static std::string executablePath();
    // True while a process with this id exists (including one that has ended but is not yet reaped).
    static bool isRunning(pid_t pid);

    pid_t processIdentifier() const;
    bool isRunning() const;
    // SIGTERM to the child's process group.
    void terminate() const;
    // Blocks until the completion has run, and answers the result.
    Result waitUntilExit() const;

    struct State;
    explicit Process(std::shared_ptr<State> state) : state_(std::move(state)) {}

private:
    std::shared_ptr<State> state_;
};

} // namespace fnd
