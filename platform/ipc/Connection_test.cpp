/*
 * Exercises connections over a real listener or a bare socket pair, and checks calls, errors,
 * message order, the handshake and the ways a connection ends. The fixture joins client_ to
 * server_ inside one process, and whileServing() moves the blocking calls to a second thread so
 * that the main loop can run the server's handlers. Tests on a socket pair keep the peer's end as
 * a raw descriptor and write its bytes by hand. One test forks a child to listen as another user.
 */
#include "platform/ipc/Connection.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/ipc/Listener.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ipc {
namespace {

using fnd::Value;

// A connected pair: the client end and the end the listener accepted.
class ConnectionTest : public ::testing::Test {
protected:
    // Connecting before accepting works on one thread, because the kernel queues a connection on a
    // listening socket until it is accepted. Neither Connection is given a name, so the fixture's
    // tests run without a hello.
    void SetUp() override {
        auto listener = Listener::listen(home_.path() + "/run", "test.peer");
        ASSERT_TRUE(listener.ok()) << listener.error().localizedDescription();
        listener_ = std::move(listener).value();
        auto client = Connection::connect(listener_->path());
        ASSERT_TRUE(client.ok()) << client.error().localizedDescription();
        client_ = std::move(client).value();
        auto accepted = listener_->accept();
        ASSERT_TRUE(accepted.ok() && *accepted);
        PeerCredentials peer = (*accepted)->peer();
        // Without release() the accepted socket would close the descriptor that the Connection now
        // owns.
        server_ = std::make_unique<Connection>((*accepted)->release(), std::move(peer));
    }

    // Runs `calls` on another thread while the main run loop serves the accepted end.
    void whileServing(const std::function<void()>& calls) {
        server_->activate(fnd::RunLoop::main());
        std::thread caller([&] {
            // A failed ASSERT inside calls returns only from that function, so stop() still runs
            // and the main loop is not left waiting.
            calls();
            fnd::RunLoop::main().stop();
        });
        // Only the caller's stop ends this run; a stop that comes first ends it at once.
        fnd::RunLoop::main().runUntil(std::numeric_limits<double>::infinity());
        caller.join();
    }

    // Declared first and so destroyed last, after the connections and the listener whose socket
    // lies in its folder.
    fnd::test::TemporaryHome home_{"orvo-ipc"};
    std::unique_ptr<Listener> listener_;
    std::unique_ptr<Connection> client_;
    std::unique_ptr<Connection> server_;
};

TEST_F(ConnectionTest, CallsRoundTripEveryValueTypeAndErrors) {
    using Type = Connection::ArgumentType;
    // Eight entries for the eight values below; with another count the call would be answered with
    // kInvalidArgumentsError.
    server_->setHandler("echo:", std::vector<Type>(8, Type::Any),
                        [](const fnd::Array& arguments) -> fnd::Expected<Value> { return Value(arguments); });
    server_->setHandler("nothing", {}, [](const fnd::Array&) -> fnd::Expected<Value> { return Value(); });
    server_->setHandler("size:", {Type::Data}, [](const fnd::Array& arguments) -> fnd::Expected<Value> {
        return Value(static_cast<int64_t>(arguments[0].asData()->size()));
    });
    server_->setHandler("fail", {}, [](const fnd::Array&) -> fnd::Expected<Value> {
        return fnd::Error("test.domain", 7, Value{{"reason", Value("because")}});
    });
    const fnd::Array arguments = {
        Value("ünïcødé"),
        Value(-42),
        Value(2.5),
        Value(true),
        Value(fnd::Data{0, 1, 255}),
        Value(fnd::Date(1000.5)),
        Value(fnd::Array{Value(1), Value::array()}),
        Value{{"url", Value("ltOrvo3D://x")}, {"nested", Value{{"deep", Value(false)}}}},
    };
    whileServing([&] {
        auto echoed = client_->call("echo:", arguments);
        ASSERT_TRUE(echoed.ok()) << echoed.error().localizedDescription();
        EXPECT_EQ(*echoed, Value(arguments));

        auto nothing = client_->call("nothing", {});
        ASSERT_TRUE(nothing.ok());
        EXPECT_TRUE(nothing->isNull());

        auto failed = client_->call("fail", {});
        ASSERT_FALSE(failed.ok());
        EXPECT_EQ(failed.error(), fnd::Error("test.domain", 7, Value{{"reason", Value("because")}}));

        // Near the frame cap: more than one read's worth, and more than a socket buffer holds.
        auto size = client_->call("size:", {Value(fnd::Data(900 * 1024, 7))});
        ASSERT_TRUE(size.ok()) << size.error().localizedDescription();
        // 921600 bytes take at least 15 reads of 64 KiB, and the handler reports the size it saw,
        // so a lost piece would show.
        EXPECT_EQ(*size, Value(900 * 1024));

        auto unknown = client_->call("missing:", {});
        ASSERT_FALSE(unknown.ok());
        EXPECT_EQ(unknown.error().code(), Connection::kUnknownSelectorError);
        EXPECT_TRUE(client_->isValid()) << "an answered error is no reason to drop the connection";
    });
}

TEST_F(ConnectionTest, AReportSentDuringACallArrivesAfterTheReplyInOrder) {
    // Both notes are sent before the handler returns, which puts them ahead of the reply on the
    // wire. The client has to park them while it waits.
    server_->setHandler("ask", {}, [this](const fnd::Array&) -> fnd::Expected<Value> {
        EXPECT_TRUE(server_->send("note", {Value(1)}).ok());
        EXPECT_TRUE(server_->send("note", {Value(2)}).ok());
        return Value("answer");
    });
    whileServing([&] {
        std::vector<std::string> events;
        client_->setHandler("note", {Connection::ArgumentType::Integer},
                            [&events](const fnd::Array& arguments) -> fnd::Expected<Value> {
                                events.push_back("note " + arguments.at(0).stringValue());
                                return Value();
                            });
        fnd::RunLoop& loop = fnd::RunLoop::current();
        client_->activate(loop);
        auto answer = client_->call("ask", {});
        ASSERT_TRUE(answer.ok()) << answer.error().localizedDescription();
        events.push_back("reply " + answer->stringValue());
        // One pass runs the drain that call() scheduled, which hands over both parked notes.
        loop.runOnce();
        EXPECT_EQ(events, (std::vector<std::string>{"reply answer", "note 1", "note 2"}));
        client_.reset(); // its source belongs to this thread's loop
    });
}

TEST_F(ConnectionTest, CallsToAPeerThatNeverAnswersTimeOutEndTheConnectionAndPostItsDeathOnce) {
    std::vector<const void*> deaths;
    auto observation = fnd::NotificationCenter::defaultCenter().addObserver(
        Connection::kDidDieNotification, nullptr, nullptr,
        [&deaths](const fnd::NotificationCenter::Notification& notification) {
            deaths.push_back(notification.object);
        });
    // The accepted end is never served.
    auto result = client_->call("echo:", {}, 0.05);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code(), Connection::kTimedOutError);
    EXPECT_FALSE(client_->isValid());
    // Fails at the first check in call(), before anything is sent or waited for.
    EXPECT_EQ(client_->call("echo:", {}).error().code(), Connection::kInvalidatedError);
    // Ending a connection that has already ended must not post a second notice; the count of 1
    // below depends on it.
    client_->invalidate();
    EXPECT_TRUE(deaths.empty()) << "the notice waits for the main queue";
    fnd::RunLoop::main().runOnce();
    EXPECT_EQ(std::count(deaths.begin(), deaths.end(), client_.get()), 1);
}

TEST(ConnectionHandshakeTest, ANamedConnectionHearsNothingBeforeTheRightHello) {
    const auto helloFrom = [](const std::string& name) {
        return Value{{"kind", Value("hello")}, {"version", Value(Connection::kProtocolVersion)}, {"name", Value(name)}};
    };
    const Value call{
        {"kind", Value("call")}, {"id", Value(1)}, {"selector", Value("ping")}, {"arguments", Value::array()}};
    struct Case {
        const char* what;
        std::vector<Value> messages;
        // Doubles as the expected validity: a wrong opening both keeps the call from its handler
        // and ends the connection.
        bool heard;
    };
    const Case cases[] = {
        {"hello first", {helloFrom("the.name"), call}, true},
        {"no hello", {call}, false},
        {"another name", {helloFrom("the.other.name"), call}, false},
        {"another version",
         {Value{{"kind", Value("hello")}, {"version", Value(99)}, {"name", Value("the.name")}}, call},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int ends[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends), 0);
        // Takes over ends[0] and at once writes its hello, which waits at ends[1] until it is read
        // below.
        Connection connection(ends[0], PeerCredentials{}, "the.name");
        bool heard = false;
        connection.setHandler("ping", {}, [&heard](const fnd::Array&) -> fnd::Expected<Value> {
            heard = true;
            return Value();
        });
        connection.activate(fnd::RunLoop::main());
        // The frames are all in the socket before the loop runs, so one pass sees the opening and
        // the call together and the outcome does not hang on timing.
        for (const Value& message : c.messages) {
            fnd::Data frame = FrameCodec::encode(message).value();
            ASSERT_EQ(write(ends[1], frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
        }
        fnd::RunLoop::main().runOnce();
        EXPECT_EQ(heard, c.heard);
        EXPECT_EQ(connection.isValid(), c.heard);

        // Our own hello went out first, under the whole name.
        FrameCodec codec;
        uint8_t buffer[4096];
        ssize_t n = read(ends[1], buffer, sizeof(buffer));
        ASSERT_GT(n, 0);
        codec.append(buffer, static_cast<size_t>(n));
        // In the first case the answer to "ping" may arrive in the same read; next() gives back
        // the earliest frame, which must be the hello.
        EXPECT_EQ(codec.next().value().value(), helloFrom("the.name"));
        close(ends[1]);
    }
}

TEST_F(ConnectionTest, APeerThatGoesAwayFailsTheCall) {
    // Closes the accepted end. Whether the call notices this while sending or while waiting, the
    // error code is the same.
    server_.reset();
    auto result = client_->call("echo:", {});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code(), Connection::kInvalidatedError);
    EXPECT_FALSE(client_->isValid());
}

TEST(ConnectionStreamTest, AMalformedFrameEndsTheConnection) {
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends), 0);
    Connection connection(ends[0], PeerCredentials{});
    const char garbage[] = "\x10\0\0\0not a property list";
    // The length comes from sizeof because the text has zero bytes near its start, where strlen()
    // would stop. It counts the final zero too, 24 bytes in all.
    ASSERT_EQ(write(ends[1], garbage, sizeof(garbage)), static_cast<ssize_t>(sizeof(garbage)));
    auto result = connection.call("echo:", {}, 1.0);
    ASSERT_FALSE(result.ok());
    // The bytes were waiting before the call, so its first read picks them up and decoding fails.
    // A plain loss would give kInvalidatedError, so this code shows that the two are told apart.
    EXPECT_EQ(result.error().code(), Connection::kProtocolError);
    EXPECT_FALSE(connection.isValid());
    close(ends[1]);
}

TEST(ConnectionConnectTest, RefusesAListenerOfAnotherUser) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to listen as another user";
    }
    fnd::test::TemporaryHome home("orvo-ipc");
    const std::string path = home.path() + "/foreign";
    // The first pipe tells the parent that the child is listening; the second keeps the child, and
    // so its socket, alive until the parent has connected.
    int ready[2];
    int release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit() on each path. Returning from the test instead would let its
    // copy of home remove the folder that the parent still uses.
    if (child == 0) {
        close(ready[0]);
        // If the child kept this write end open, its own read below would not end when the parent
        // closes the other copy.
        close(release[1]);
        // The socket's owner is the effective uid when it starts listening.
        if (setresuid(0, 65534, 0) != 0) {
            _exit(2);
        }
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        // The file system uid followed the effective one, so it goes back to 0 to let bind()
        // create the socket in the parent's folder. The effective uid stays 65534.
        setfsuid(0);
        if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 1) != 0) {
            _exit(3);
        }
        char byte = 1;
        (void)!write(ready[1], &byte, 1);
        (void)!read(release[0], &byte, 1); // until the parent is done
        _exit(0);
    }
    // With the parent's copy closed, a child that exits early gives end of file and fails the
    // ASSERT below; otherwise that read would block for good.
    close(ready[1]);
    close(release[0]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    // The child does not call accept(); its backlog of 1 is enough for the connect to succeed.
    auto connection = Connection::connect(path);
    // Ends the child's read with end of file. The child is reaped before the assertions, so a
    // failing one does not leave it behind.
    close(release[1]);
    int status = 0;
    waitpid(child, &status, 0);
    close(ready[0]);
    ASSERT_FALSE(connection.ok());
    EXPECT_EQ(connection.error().code(), Connection::kConnectionFailedError);
    // A socket that nobody answers on gives the same code, so the text is needed to tell the two
    // apart.
    EXPECT_NE(connection.error().localizedDescription().find("another user"), std::string::npos);
}

// Both ends live in this process, so each reports the test's own credentials.
TEST_F(ConnectionTest, KnowsItsPeer) {
    EXPECT_EQ(client_->peer().pid, getpid());
    EXPECT_EQ(server_->peer().uid, getuid());
}

} // namespace
} // namespace ipc
