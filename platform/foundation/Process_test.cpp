/*
 * Runs real child programs through Process::run and Process::launch and compares what comes back
 * with what the operating system should have produced. Process::run blocks and returns an
 * Expected: an error means the program never started, while a started program yields a Result even
 * if it failed or was killed. Process::launch returns a handle at once, and the tests then wait on
 * it or terminate it. The fixture supplies an empty scratch folder, which doubles as evidence that
 * no stray command or cut-off file name touched the disk. The children are ordinary Unix tools
 * such as cat, sh, env and sleep, so these must be installed.
 */
#include "platform/foundation/Process.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <unistd.h>

namespace fnd {
namespace {

class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/orvo-process-XXXXXX";
        // mkdtemp overwrites the X's in place, so the pattern has to be a writable array and not a
        // string literal.
        root_ = mkdtemp(pattern);
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    std::string root_;
};

TEST_F(ProcessTest, ArgumentsReachTheProgramLiterally) {
    Process::Options options;
    // Each text after the format would create a file if a shell expanded it. The working directory
    // is the scratch folder, so x, y or z would show up in the emptiness check below.
    options.arguments = {"printf", "%s|%s|%s", "$(touch x)", "`touch y`; touch z", "a b"};
    options.workingDirectory = root_;
    Expected<Process::Result> result = Process::run(options);
    ASSERT_TRUE(result.ok()) << result.error().localizedDescription();
    EXPECT_TRUE(result->succeeded());
    EXPECT_EQ(result->standardOutput, "$(touch x)|`touch y`; touch z|a b");
    EXPECT_TRUE(std::filesystem::is_empty(root_)) << "nothing was run by a shell";
}

TEST_F(ProcessTest, CapturesOutputErrorStatusEnvironmentAndFolder) {
    Process::Options env;
    env.arguments = {"env"};
    env.environment = {{"ORVO_PROBE", "42"}};
    env.replaceEnvironment = true;
    // The exact match proves that nothing leaked in from the parent. The bare name "env" must
    // still be found although the child's own environment has no PATH.
    EXPECT_EQ(Process::run(env)->standardOutput, "ORVO_PROBE=42\n");

    env.replaceEnvironment = false;
    const std::string inherited = Process::run(env)->standardOutput;
    EXPECT_NE(inherited.find("ORVO_PROBE=42\n"), std::string::npos);
    EXPECT_NE(inherited.find("PATH="), std::string::npos);

    Process::Options pwd;
    pwd.arguments = {"/bin/pwd"};
    pwd.workingDirectory = root_;
    EXPECT_EQ(Process::run(pwd)->standardOutput, root_ + "\n");

    Process::Options failing;
    failing.arguments = {"ls", root_ + "/missing"};
    Expected<Process::Result> failed = Process::run(failing);
    // A non-zero exit is not an error of run: the Result is present and carries the status. 2 is
    // what GNU ls returns for a missing operand.
    ASSERT_TRUE(failed.ok());
    EXPECT_EQ(failed->exitStatus, 2);
    EXPECT_FALSE(failed->succeeded());
    EXPECT_NE(failed->standardError.find("missing"), std::string::npos);
    EXPECT_TRUE(failed->standardOutput.empty());
}

TEST_F(ProcessTest, FeedsLargeInputWhileDrainingLargeOutput) {
    Process::Options options;
    options.arguments = {"cat"};
    // 3 << 20 is 3,145,728 bytes, far more than a pipe buffers. cat stops reading once its output
    // pipe is full, so writing the whole input before reading any output would deadlock.
    options.standardInput = std::string(3 << 20, 'q');
    Expected<Process::Result> result = Process::run(options);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->standardOutput.size(), options.standardInput.size());
    EXPECT_EQ(result->standardOutput, options.standardInput);

    // A child that quits without reading its input must not take this process down with SIGPIPE.
    options.arguments = {"true"};
    EXPECT_TRUE(Process::run(options)->succeeded());
}

TEST_F(ProcessTest, ReportsAProgramThatCannotStart) {
    // A name with a slash is used as a path, while a bare name is searched for along PATH. Both
    // lookups have to end in the same ENOENT.
    for (const char* program : {"/nonexistent/program", "orvo-no-such-program"}) {
        Process::Options options;
        options.arguments = {program};
        Expected<Process::Result> result = Process::run(options);
        ASSERT_FALSE(result.ok()) << program;
        EXPECT_EQ(result.error().code(), ENOENT);
    }
    EXPECT_FALSE(Process::run({}).ok());
}

TEST_F(ProcessTest, TimeOutKillsTheChildInEveryPhase) {
    // Holding its output open, then after closing it (only the reaping is left to wait on).
    for (const char* script : {"sleep 30", "exec >/dev/null 2>&1; sleep 30"}) {
        Process::Options options;
        options.arguments = {"sh", "-c", script};
        options.timeout = 0.05;
        Expected<Process::Result> result = Process::run(options);
        ASSERT_TRUE(result.ok());
        EXPECT_TRUE(result->timedOut) << script;
        // A child ended by a signal has no exit code, which the result shows as -1 beside the
        // signal number.
        EXPECT_EQ(result->terminationSignal, SIGKILL) << script;
        EXPECT_EQ(result->exitStatus, -1) << script;
    }
    Process::Options quick;
    // The opposite case: output ends before the child does, yet the real status 3 must still be
    // collected and not be taken for a timeout.
    quick.arguments = {"sh", "-c", "exec >/dev/null; exit 3"};
    quick.timeout = 30;
    Expected<Process::Result> result = Process::run(quick);
    ASSERT_TRUE(result.ok());
    EXPECT_FALSE(result->timedOut);
    EXPECT_EQ(result->exitStatus, 3);
}

TEST_F(ProcessTest, TextsWithANulCharacterAreRefusedNotCut) {
    // The explicit length is needed because a string built from the literal alone would stop at
    // the NUL.
    const std::string withNul("a\0b", 3);
    Process::Options argument;
    // Cut at the NUL, this would create a file named "a" in the scratch folder, which the last
    // check would find.
    argument.arguments = {"touch", root_ + "/" + withNul};
    Process::Options variable;
    variable.arguments = {"true"};
    variable.environment = {{"NAME", withNul}};
    Process::Options folder;
    folder.arguments = {"true"};
    folder.workingDirectory = root_ + withNul;
    for (const Process::Options* options : {&argument, &variable, &folder}) {
        Expected<Process::Result> result = Process::run(*options);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().code(), EINVAL);
    }
    EXPECT_TRUE(std::filesystem::is_empty(root_));
}

TEST_F(ProcessTest, LaunchRunsTheCompletionWhenTheChildEnds) {
    // Atomic because the completion may run on a different thread from the test.
    std::atomic<int> calls = 0;
    Process::Options options;
    options.arguments = {"cat"};
    options.standardInput = "hello";
    Expected<std::shared_ptr<Process>> process = Process::launch(options, [&](const Process::Result& result) {
        EXPECT_EQ(result.standardOutput, "hello");
        ++calls;
    });
    ASSERT_TRUE(process.ok());
    EXPECT_GT((*process)->processIdentifier(), 0);
    EXPECT_EQ((*process)->waitUntilExit().standardOutput, "hello");
    // Checked straight after the wait, so the completion must have finished before waitUntilExit
    // returns.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE((*process)->isRunning());

    options.arguments = {"sleep", "30"};
    options.standardInput.clear();
    Expected<std::shared_ptr<Process>> sleeper = Process::launch(options, nullptr);
    ASSERT_TRUE(sleeper.ok());
    EXPECT_TRUE(Process::isRunning((*sleeper)->processIdentifier()));
    (*sleeper)->terminate();
    EXPECT_EQ((*sleeper)->waitUntilExit().terminationSignal, SIGTERM);
}

TEST(Process, FactsAboutThisProcess) {
    EXPECT_EQ(Process::currentProcessId(), getpid());
    EXPECT_TRUE(Process::isRunning(getpid()));
    // kill(0, 0) addresses the caller's own process group and succeeds, so a plain probe with
    // signal 0 would wrongly report 0 as running.
    EXPECT_FALSE(Process::isRunning(0));
    const std::string exe = Process::executablePath();
    EXPECT_EQ(exe.front(), '/');
    EXPECT_EQ(exe.substr(exe.rfind('/') + 1), program_invocation_short_name);
}

} // namespace
} // namespace fnd
