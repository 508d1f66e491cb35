#include "platform/system/ProcessTree.h"

#include "platform/system/testsupport/FakeProcessTable.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace sys {
namespace {

using test::FakeProcess;

// A desktop session: the user's service manager starts the shell and the desktop's applications in scopes of their
// own; a login session runs a terminal shell with a player and its helper.
class ProcessTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        const FakeProcess processes[] = {
            {900, 1, "systemd", test::serviceManagerScope(), 900},
            {950, 900, "gnome-shell", "/user.slice/user-1000.slice/user@1000.service/session.slice/shell.service"},
            {1000, 950, "browser", test::applicationScope("org.example.Browser", 1000)},
            {1001, 1000, "zygote", test::applicationScope("org.example.Browser", 1000)},
            {1002, 1001, "renderer", test::applicationScope("org.example.Browser", 1000)},
            {1100, 900, "player", test::applicationScope("org.example.Player", 1100)},
            {1200, 900, "loose", ""},
            {1300, 1, "daemon", ""},
            {1400, 1399, "orphan", ""},
            {2000, 1, "login", test::sessionScope(2), 2000},
            {2001, 2000, "bash", test::sessionScope(2), 2001},
            {2002, 2001, "mpv", test::sessionScope(2)},
            {2003, 2002, "mpv-helper", test::sessionScope(2)},
            {2100, 2000, "we (i) rd)", test::sessionScope(2)},
        };
        for (const FakeProcess& process : processes) {
            test::writeProcess(tree_, process);
        }
    }

    test::FixtureTree tree_;
};

TEST_F(ProcessTreeTest, ClimbsToTheProcessThatStandsForTheApplication) {
    struct Case {
        pid_t client;
        pid_t top;
        const char* command; // nullptr: no record
    };
    const Case cases[] = {
        {1002, 1000, "browser"},    // renderers fold into the browser, not into the shell that launched it
        {1001, 1000, "browser"},    //
        {1000, 1000, "browser"},    // the top of its own scope
        {1100, 1100, "player"},     // its parent is the service manager, in another unit
        {1200, 1200, "loose"},      // outside an application unit: stops below the service manager
        {1300, 1300, "daemon"},     // started by the first user-space process
        {2003, 2002, "mpv"},        // a login session: stops below the shell that leads the session
        {2002, 2002, "mpv"},        //
        {2100, 2100, "we (i) rd)"}, // the command name ends at the last parenthesis
        {1400, 1399, nullptr},      // the parent is gone: the climb ends there, unknown
        {4242, 4242, nullptr},      // the client itself is gone
    };
    const ProcessTree processTree(tree_.root());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.client);
        const ProcessTree::Top top = processTree.top(c.client);
        EXPECT_EQ(top.processIdentifier, c.top);
        ASSERT_EQ(top.record.has_value(), c.command != nullptr);
        if (c.command) {
            EXPECT_EQ(top.record->commandName, c.command);
            EXPECT_EQ(top.record->processIdentifier, c.top);
        }
    }
}

TEST_F(ProcessTreeTest, RecordsCarryParentSessionAndUnit) {
    const auto record = ProcessTree(tree_.root()).record(2001);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->parentProcessIdentifier, 2000);
    EXPECT_EQ(record->sessionIdentifier, 2001);
    EXPECT_EQ(record->unit, "session-2.scope");
    EXPECT_FALSE(ProcessTree::isApplicationUnit(record->unit));
    EXPECT_FALSE(ProcessTree::isApplicationUnit("init.scope"));
    EXPECT_FALSE(ProcessTree::isApplicationUnit(""));
    EXPECT_TRUE(ProcessTree::isApplicationUnit("app-gnome-org.example.Player-1100.scope"));
    EXPECT_TRUE(ProcessTree::isApplicationUnit("pipewire.service"));
}

TEST(ProcessTreeLive, FindsThisProcessOnTheMachine) {
    const ProcessTree processTree;
    const auto record = processTree.record(getpid());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->parentProcessIdentifier, getppid());
    EXPECT_FALSE(processTree.top(getpid()).processIdentifier < 2);
}

} // namespace
} // namespace sys
