// The root keeper of the desktop tests' private system bus starting this test program again as root for a test that
// needs a system service (hal::test::PrivateSystemBus::runAsRoot): the process stays root with the variables asked
// for, ends when asked, and the keeper passes no loader variable to it nor acts on a process that is not its own.

#include "platform/audio/hal/testsupport/PrivateSystemBus.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace hal {
namespace {

using test::PrivateSystemBus;

constexpr const char* kEchoVariable = "ORVO_TEST_ROOT_CHILD_ECHO";
// A loaded machine may take long to start a test program.
constexpr double kEndSeconds = 120.0;

std::vector<std::string> helper(const std::string& test) {
    return {"--gtest_filter=PrivateSystemBusRootChild." + test, "--gtest_also_run_disabled_tests"};
}

// The root child's own checks: it passes (exit status 0) only as root, knowing itself, with the variable it was given.
TEST(PrivateSystemBusRootChild, DISABLED_StaysRoot) {
    EXPECT_EQ(geteuid(), 0u);
    EXPECT_EQ(getuid(), 0u);
    EXPECT_TRUE(PrivateSystemBus::isKeepersChild());
    const char* echo = std::getenv(kEchoVariable);
    EXPECT_STREQ(echo, "as given");
}

TEST(PrivateSystemBusRootChild, DISABLED_Waits) {
    while (true) {
        pause();
    }
}

class PrivateSystemBusRootProcesses : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = PrivateSystemBus::whyNoRootProcesses(); !why.empty()) {
            GTEST_SKIP() << why;
        }
        ASSERT_NE(geteuid(), 0u) << "the test program runs as the test account";
    }
};

TEST_F(PrivateSystemBusRootProcesses, RunsThisProgramAgainAsRootWithTheVariablesAskedFor) {
    std::string why;
    const pid_t child = PrivateSystemBus::runAsRoot(helper("DISABLED_StaysRoot"), {{kEchoVariable, "as given"}}, &why);
    ASSERT_GT(child, 0) << why;
    EXPECT_EQ(PrivateSystemBus::waitForRootProcess(child, kEndSeconds), std::optional<int>(0))
        << "the root child's checks failed (its output above says which)";
    EXPECT_EQ(PrivateSystemBus::waitForRootProcess(child, 0), std::nullopt) << "a process reaped is no longer one";
}

TEST_F(PrivateSystemBusRootProcesses, EndsAProcessWhenAsked) {
    const pid_t child = PrivateSystemBus::runAsRoot(helper("DISABLED_Waits"), {});
    ASSERT_GT(child, 0);
    EXPECT_EQ(PrivateSystemBus::waitForRootProcess(child, 0), std::nullopt) << "it waits until it is ended";
    EXPECT_EQ(PrivateSystemBus::endRootProcess(child, kEndSeconds), std::optional<int>(PrivateSystemBus::kSignalled));
}

// What the test account may not make a root process do: load other code, or touch a process not the keeper's own.
TEST_F(PrivateSystemBusRootProcesses, RefusesLoaderVariablesAndOtherProcesses) {
    for (const std::string name : {"LD_PRELOAD", "LD_LIBRARY_PATH", "LD_AUDIT", "", "A=B"}) {
        std::string why;
        EXPECT_EQ(PrivateSystemBus::runAsRoot(helper("DISABLED_StaysRoot"), {{name, "/tmp/x.so"}}, &why), -1)
            << "\"" << name << "\" was passed";
        EXPECT_NE(why.find("\"" + name + "\""), std::string::npos) << why;
    }
    EXPECT_EQ(PrivateSystemBus::endRootProcess(getpid(), 0), std::nullopt);
    EXPECT_EQ(PrivateSystemBus::endRootProcess(PrivateSystemBus::brokerProcess(), 0), std::nullopt);
    EXPECT_EQ(PrivateSystemBus::waitForRootProcess(1, 0), std::nullopt);

    // The keeper still answers after refusing.
    const pid_t child = PrivateSystemBus::runAsRoot(helper("DISABLED_Waits"), {});
    ASSERT_GT(child, 0);
    EXPECT_TRUE(PrivateSystemBus::endRootProcess(child, kEndSeconds).has_value());
}

} // namespace
} // namespace hal
