/*
 * Runs a server in this process and its callers in a second copy of the same test program, so that
 * calls, peer checks and death notices cross a real process boundary. Each fixture test starts the
 * server in a temporary folder and serves the main run loop while a disabled test runs in the
 * child. The folder reaches the child through an environment variable, and the child's exit status
 * brings its verdict back. Handlers run on the loop the test itself is serving, so they write to
 * the test's locals without a lock.
 */
#include "platform/ipc/Server.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/ipc/testsupport/SelfChild.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <numeric>
#include <sys/stat.h>
#include <unistd.h>

namespace ipc {
namespace {

using fnd::Value;
using Type = Connection::ArgumentType;

constexpr const char* kName = "Q7RL4ZP2XM.com.lumentide.OrvoPlayer.1.0.0";
constexpr const char* kFolderVariable = "ORVO_TEST_IPC_FOLDER";
// Shared by both sides: the child sends 0 to 99 and expects a count of 100, and the parent expects
// those same numbers in that order.
constexpr int kNotes = 100;

// Parent and child build this array from the same code, so the child can compare the echo with its
// own copy. The entries include non-ASCII text, bytes 0 and 255, an empty array inside an array,
// and a dictionary inside a dictionary.
const fnd::Array& everyValueType() {
    static const fnd::Array arguments = {
        Value("ünïcødé"),
        Value(-42),
        Value(2.5),
        Value(true),
        Value(fnd::Data{0, 1, 255}),
        Value(fnd::Date(1000.5)),
        Value(fnd::Array{Value(1), Value::array()}),
        Value{{"url", Value("ltOrvo3D://x")}, {"nested", Value{{"deep", Value(false)}}}},
    };
    return arguments;
}

std::string childFolder() {
    const char* folder = std::getenv(kFolderVariable);
    // A std::string cannot be built from a null pointer, so an unset variable becomes an empty
    // folder.
    return folder != nullptr ? folder : "";
}

// The second processes of the tests below; they do nothing on their own.

TEST(IpcChild, DISABLED_CallsTheServer) {
    // The server is this test program, not /bin/true, so the lookup itself must fail: the policy
    // is applied by the calling side too.
    auto refused = Connection::lookup(childFolder(), kName, PeerPolicy({"/bin/true"}));
    ASSERT_FALSE(refused.ok()) << "a server that is not the expected program was trusted";
    EXPECT_EQ(refused.error().code(), Connection::kPeerRefusedError);

    auto connection = Connection::lookup(childFolder(), kName, PeerPolicy::thisProgram());
    ASSERT_TRUE(connection.ok()) << connection.error().localizedDescription();
    auto echoed = (*connection)->call("echo:", everyValueType());
    ASSERT_TRUE(echoed.ok()) << echoed.error().localizedDescription();
    // The handler wraps its whole argument list in one Value, hence the comparison with the array
    // rather than with a single entry.
    EXPECT_EQ(*echoed, Value(everyValueType()));

    // No argument, the wrong type and one too many, against a selector declared with one integer.
    // None may reach the handler, or the count and the parent's list would hold more than the 100
    // notes sent below.
    for (const fnd::Array& wrong : {fnd::Array{}, fnd::Array{Value("1")}, fnd::Array{Value(1), Value(2)}}) {
        auto result = (*connection)->call("note:", wrong);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().code(), Connection::kInvalidArgumentsError);
    }
    for (int i = 0; i < kNotes; ++i) {
        ASSERT_TRUE((*connection)->send("note:", {Value(i)}).ok());
    }
    // Sent last on the same connection, so it answers 100 only if every note was handled before
    // it.
    auto finished = (*connection)->call("finish", {});
    ASSERT_TRUE(finished.ok()) << finished.error().localizedDescription();
    EXPECT_EQ(*finished, Value(kNotes));
}

TEST(IpcChild, DISABLED_IsTurnedAway) {
    auto connection = Connection::lookup(childFolder(), kName);
    ASSERT_TRUE(connection.ok()) << "the kernel accepts before the server decides";
    // The empty list matches what the parent declares for this selector, so the call cannot fail
    // over its arguments, only because the connection was closed.
    auto result = (*connection)->call("echo:", {});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code(), Connection::kInvalidatedError);
}

TEST(IpcChild, DISABLED_WaitsToBeKilled) {
    auto connection = Connection::lookup(childFolder(), kName);
    ASSERT_TRUE(connection.ok()) << connection.error().localizedDescription();
    ASSERT_TRUE((*connection)->call("ready", {}).ok());
    // pause() returns after a handled signal, so it is repeated; the parent ends this process with
    // SIGKILL.
    for (;;) {
        pause();
    }
}

TEST(IpcChild, DISABLED_TakesTheNameOrDies) {
    auto server = Server::start(childFolder(), kName);
    if (!server.ok()) {
        // 3 stands for a name in use and 4 for any other failure, both distinct from the 0 and 1
        // that gtest returns. _Exit leaves at once, before gtest can report its own result.
        std::_Exit(server.error().code() == Listener::kNameInUseError ? 3 : 4);
    }
    // Dies holding the name, leaving its socket behind.
    raise(SIGKILL);
}

class ServerTest : public ::testing::Test {
protected:
    // Uses EXPECT because a fatal ASSERT cannot return from a function with a result; callers
    // assert on the pointer instead.
    std::unique_ptr<Server> start(PeerPolicy policy) {
        auto server = Server::start(folder_, kName, std::move(policy));
        EXPECT_TRUE(server.ok()) << server.error().localizedDescription();
        return server.ok() ? std::move(server).value() : nullptr;
    }

    // The wait has to serve the main loop, since the server answers the child there. A child that
    // outlasts the limit gives nullopt, which equals none of the expected statuses.
    std::optional<int> runChild(const std::string& test) {
        test::SelfChild child("IpcChild." + test, {{kFolderVariable, folder_}});
        EXPECT_TRUE(child.started());
        return child.waitOnRunLoop(fnd::RunLoop::main());
    }

    // Must stay ahead of folder_, whose initialiser reads its path.
    fnd::test::TemporaryHome home_{"orvo-ipc"};
    std::string folder_ = home_.path() + "/run";
};

TEST_F(ServerTest, AnotherProcessCallsWithEveryValueTypeAndItsReportsKeepTheirOrder) {
    std::unique_ptr<Server> server = start(PeerPolicy::thisProgram());
    ASSERT_TRUE(server);
    std::vector<int64_t> notes;
    // One Any for each of the eight values, because the declared list fixes the argument count as
    // well as the types.
    server->setHandler("echo:", std::vector<Type>(everyValueType().size(), Type::Any),
                       [](const fnd::Array& arguments) -> fnd::Expected<Value> { return Value(arguments); });
    server->setHandler("note:", {Type::Integer}, [&notes](const fnd::Array& arguments) -> fnd::Expected<Value> {
        notes.push_back(arguments[0].intValue());
        return Value();
    });
    server->setHandler("finish", {}, [&notes](const fnd::Array&) -> fnd::Expected<Value> {
        return Value(static_cast<int64_t>(notes.size()));
    });
    EXPECT_EQ(runChild("DISABLED_CallsTheServer"), 0);
    std::vector<int64_t> expected(kNotes);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(notes, expected);
}

TEST_F(ServerTest, AProgramOutsideThePolicyIsClosedBeforeItIsHeard) {
    std::unique_ptr<Server> server = start(PeerPolicy({"/bin/true"}));
    ASSERT_TRUE(server);
    bool called = false;
    server->setHandler("echo:", {}, [&called](const fnd::Array&) -> fnd::Expected<Value> {
        called = true;
        return Value();
    });
    EXPECT_EQ(runChild("DISABLED_IsTurnedAway"), 0);
    EXPECT_FALSE(called);
    EXPECT_TRUE(server->connections().empty());
}

TEST_F(ServerTest, AKilledPeerPostsItsConnectionsDeathOnce) {
    std::unique_ptr<Server> server = start(PeerPolicy::thisProgram());
    ASSERT_TRUE(server);
    fnd::RunLoop& loop = fnd::RunLoop::main();
    server->setHandler("ready", {}, [&loop](const fnd::Array&) -> fnd::Expected<Value> {
        // Ends the runUntil below as soon as the child has called, by which time its connection
        // has been accepted.
        loop.stop();
        return Value();
    });
    const Connection* connection = nullptr;
    std::vector<fnd::NotificationCenter::Notification> deaths;
    auto observation = fnd::NotificationCenter::defaultCenter().addObserver(
        Connection::kDidDieNotification, nullptr, nullptr,
        [&](const fnd::NotificationCenter::Notification& notification) {
            // Only the connection under test: notices of connections other tests ended may still be queued.
            if (connection != nullptr && notification.object == connection) {
                deaths.push_back(notification);
                loop.stop();
            }
        });

    test::SelfChild child("IpcChild.DISABLED_WaitsToBeKilled", {{kFolderVariable, folder_}});
    ASSERT_TRUE(child.started());
    const double limit = fnd::Clock::current()->now() + 60;
    // The loop can be stopped for other reasons, so the condition is tested again after each
    // return, up to a shared limit of 60 seconds.
    while (server->connections().empty() && fnd::Clock::current()->now() < limit) {
        loop.runUntil(limit);
    }
    ASSERT_EQ(server->connections().size(), 1u);
    connection = server->connections().front();
    EXPECT_EQ(connection->peer().pid, child.pid());
    EXPECT_TRUE(deaths.empty());

    child.kill();
    // This wait serves the same loop, so the death notice may already arrive here; the while below
    // then does not run.
    EXPECT_EQ(child.waitOnRunLoop(loop), test::SelfChild::kSignalled);
    while (deaths.empty() && fnd::Clock::current()->now() < limit) {
        loop.runUntil(limit);
    }
    loop.runOnce(); // a second notice would be queued by now
    ASSERT_EQ(deaths.size(), 1u);
    EXPECT_EQ(deaths[0].object, connection);
    EXPECT_EQ(deaths[0].userInfo[Connection::kProcessIdentifierKey], Value(static_cast<int64_t>(child.pid())));
    EXPECT_EQ(deaths[0].userInfo[Connection::kNameKey], Value(kName));
}

// The inner block keeps the first server alive while the child is refused with 3, then destroys it
// so that the next child can take the name.
TEST_F(ServerTest, ALiveNameIsRefusedToAnotherProcessAndADeadOwnersSocketIsReplaced) {
    {
        std::unique_ptr<Server> server = start({});
        ASSERT_TRUE(server);
        EXPECT_EQ(runChild("DISABLED_TakesTheNameOrDies"), 3);
    }
    EXPECT_EQ(runChild("DISABLED_TakesTheNameOrDies"), test::SelfChild::kSignalled);
    struct stat left {};
    // Shows that the killed child really left a socket behind; otherwise the last start would
    // prove nothing about replacing one.
    ASSERT_EQ(lstat(Listener::socketPath(folder_, kName)->c_str(), &left), 0);
    ASSERT_TRUE(S_ISSOCK(left.st_mode));
    EXPECT_TRUE(start({}));
}

} // namespace
} // namespace ipc
