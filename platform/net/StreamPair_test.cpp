/*
 * Exercises stream pairs over real sockets: how opening settles, how readiness events are
 * rationed, how a peer's close or reset surfaces, and when the descriptor goes. A test typically
 * wraps one end of a connection with makePair, puts it on a run loop and drives the other end with
 * plain socket calls. Handlers run from the loop, so something that must happen is awaited with
 * eventually, and pumpFew turns the loop before a check that nothing more came.
 */
#include "platform/net/StreamPair.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testsupport/Eventually.h"
#include "platform/net/testsupport/SocketPairFixture.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace net {
namespace {

using Events = std::vector<StreamEvent>;

// Gives an event that should not come a fair chance to arrive before a test asserts its absence.
void pumpFew() {
    for (int i = 0; i < 20; ++i) {
        fnd::RunLoop::main().runOnce();
    }
}

// The handler is set before open, so the opening event is recorded too. It keeps a reference to
// `events`, which must therefore live as long as the stream can deliver.
template <typename Stream> void scheduleAndOpen(Stream& stream, Events& events) {
    stream.setEventHandler([&events](StreamEvent event) { events.push_back(event); });
    stream.schedule(fnd::RunLoop::main(), fnd::kDefaultRunLoopMode);
    stream.open();
}

// Port 0 leaves the choice of a free port to the kernel when the address is bound. Address and
// port are stored in network byte order.
sockaddr_in loopbackAddress(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// A socket bound to a loopback port: listening (so a connect succeeds) or not (so a connect is refused).
struct BoundPort {
    explicit BoundPort(bool listening) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopbackAddress(0);
        socklen_t length = sizeof address;
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        // A socket that is bound but does not listen still reserves its port, so no other program
        // can start answering there while the test expects a refusal.
        if (listening) {
            ::listen(fd, 4);
        }
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        // Bound to port 0, so the real number is known only after getsockname has filled the
        // address in.
        port = ntohs(address.sin_port);
    }
    ~BoundPort() { ::close(fd); }
    int fd = -1;
    std::uint16_t port = 0;
};

// On a non-blocking socket connect normally returns at once with the attempt still under way. Its
// result is ignored here, because finding out how the attempt ended is the stream's job.
int connectWithoutWaiting(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopbackAddress(port);
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    return fd;
}

TEST(StreamPairTest, OpeningCompletesOnceTheConnectionIsUpOrReportsWhyNot) {
    struct Case {
        const char* name;
        bool accepted; // an accepted socket rather than a connect still in progress
        bool listening;
        StreamStatus status;
        StreamEvent event;
        int error;
    };
    const Case cases[] = {
        {"accepted", true, true, StreamStatus::Open, StreamEvent::OpenCompleted, 0},
        {"connecting to a listener", false, true, StreamStatus::Open, StreamEvent::OpenCompleted, 0},
        {"connecting to a closed port", false, false, StreamStatus::Error, StreamEvent::ErrorOccurred, ECONNREFUSED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::SocketPairFixture fixture;
        // Nobody calls accept on the listening socket. The kernel completes the handshake from the
        // backlog, which is enough for the connecting side to count as open.
        BoundPort target(c.listening);
        StreamPair pair = makePair(c.accepted ? fixture.takeServer() : connectWithoutWaiting(target.port));
        EXPECT_EQ(pair.input->status(), StreamStatus::NotOpen);
        Events in, out;
        scheduleAndOpen(*pair.input, in);
        scheduleAndOpen(*pair.output, out);
        // Both directions have to report the outcome of their one connection, so a result seen by
        // the first must not be lost to the second.
        ASSERT_TRUE(fnd::test::eventually([&] { return !in.empty() && !out.empty(); }));
        EXPECT_EQ(in.front(), c.event);
        EXPECT_EQ(out.front(), c.event);
        EXPECT_EQ(pair.input->status(), c.status);
        EXPECT_EQ(pair.output->status(), c.status);
        EXPECT_EQ(pair.output->error(), c.error);
        if (c.status == StreamStatus::Open) {
            // The offer of room follows OpenCompleted without a write having been made, so the
            // first one needs no arming by the owner.
            ASSERT_TRUE(fnd::test::eventually([&] { return out.size() == 2; }));
            EXPECT_EQ(out[1], StreamEvent::HasSpaceAvailable) << "an open output has room at once";
            EXPECT_TRUE(pair.output->hasSpaceAvailable());
            EXPECT_FALSE(pair.input->hasBytesAvailable());
        }
    }
}

TEST(StreamPairTest, AThreeThousandByteMessageArrivesWholeThroughPartialWritesAndReads) {
    test::SocketPairFixture fixture;
    StreamPair sending = makePair(fixture.takeClient());
    StreamPair receiving = makePair(fixture.takeServer());
    std::string message(3000, '\0');
    // The pattern repeats only after 251 bytes, and neither 2048 nor 1000 is a multiple of that,
    // so a lost, doubled or swapped piece shows up when the strings are compared.
    for (std::size_t i = 0; i < message.size(); ++i) {
        message[i] = static_cast<char>(i * 7 % 251);
    }

    // As a sender does: one piece of at most 2048 bytes per has-space event.
    std::size_t written = 0;
    std::vector<std::ptrdiff_t> writes;
    sending.output->setEventHandler([&](StreamEvent event) {
        if (event == StreamEvent::HasSpaceAvailable && written < message.size()) {
            // For 3000 bytes the first piece is 2048 and the second min(2048, 952) = 952.
            const std::size_t piece = std::min<std::size_t>(2048, message.size() - written);
            const std::ptrdiff_t n =
                sending.output->write(reinterpret_cast<const std::uint8_t*>(message.data()) + written, piece);
            writes.push_back(n);
            // A result of 0 or -1 leaves the position alone, so no byte is skipped.
            written += n > 0 ? static_cast<std::size_t>(n) : 0;
        }
    });
    std::string received;
    std::vector<std::ptrdiff_t> reads;
    receiving.input->setEventHandler([&](StreamEvent event) {
        if (event == StreamEvent::HasBytesAvailable) {
            std::uint8_t buffer[1000];
            const std::ptrdiff_t n = receiving.input->read(buffer, sizeof buffer);
            reads.push_back(n);
            if (n > 0) {
                received.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
            }
        }
    });
    for (auto* stream : {&sending, &receiving}) {
        stream->input->schedule(fnd::RunLoop::main(), fnd::kDefaultRunLoopMode);
        stream->output->schedule(fnd::RunLoop::main(), fnd::kDefaultRunLoopMode);
        stream->input->open();
        stream->output->open();
    }
    ASSERT_TRUE(fnd::test::eventually([&] { return received.size() >= message.size(); }));
    EXPECT_EQ(writes, (std::vector<std::ptrdiff_t>{2048, 952}));
    // A buffer of 1000 bytes needs at least three reads for 3000 bytes. More are allowed, since a
    // read may find just part of what is on its way.
    EXPECT_GE(reads.size(), 3u);
    EXPECT_EQ(received, message);
    pumpFew();
    EXPECT_EQ(writes.size(), 2u) << "an output with nothing to write is not offered room again";
}

TEST(StreamPairTest, APeerThatStopsReadingHoldsBackRoomUntilItDrains) {
    test::SocketPairFixture fixture;
    StreamPair pair = makePair(fixture.takeServer());
    const std::vector<std::uint8_t> chunk(64 * 1024, 0x5a);
    int roomEvents = 0;
    bool full = false;
    pair.output->setEventHandler([&](StreamEvent event) {
        if (event != StreamEvent::HasSpaceAvailable) {
            return;
        }
        ++roomEvents;
        // Fill the socket buffer; the write that finds it full must not block.
        while (!full) {
            const std::ptrdiff_t n = pair.output->write(chunk.data(), chunk.size());
            // A failing ASSERT leaves this lambda, not the test. `full` then stays false, and the
            // wait for it below reports the failure.
            ASSERT_GE(n, 0);
            // A short count, 0 included, means that the socket buffer took no more, and it is also
            // what arms the next has-space event.
            full = n < static_cast<std::ptrdiff_t>(chunk.size());
        }
    });
    pair.output->schedule(fnd::RunLoop::main(), fnd::kDefaultRunLoopMode);
    pair.output->open();
    ASSERT_TRUE(fnd::test::eventually([&] { return full; }));
    pumpFew();
    EXPECT_EQ(roomEvents, 1) << "no room is offered while the peer reads nothing";
    EXPECT_FALSE(pair.output->hasSpaceAvailable());
    EXPECT_EQ(pair.output->status(), StreamStatus::Open);

    std::vector<std::uint8_t> sink(256 * 1024);
    // Draining is repeated between turns of the loop, because each emptying of the client's buffer
    // lets the kernel move more bytes over before the sending side has room again.
    ASSERT_TRUE(fnd::test::eventually([&] {
        while (::recv(fixture.client(), sink.data(), sink.size(), MSG_DONTWAIT) > 0) {
        }
        // `full` is still true at the second event, so the handler writes nothing, nothing re-arms
        // the offer, and the count stays at 2.
        return roomEvents == 2;
    }));
}

TEST(StreamPairTest, APeerCloseEndsTheInputAndAResetFailsBothEnds) {
    struct Case {
        const char* name;
        bool reset;
        StreamEvent inputEvent;
        StreamStatus inputStatus;
        std::ptrdiff_t readResult;
    };
    const Case cases[] = {
        {"orderly close", false, StreamEvent::EndEncountered, StreamStatus::AtEnd, 0},
        {"reset", true, StreamEvent::ErrorOccurred, StreamStatus::Error, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::SocketPairFixture fixture;
        StreamPair pair = makePair(fixture.takeServer());
        Events in, out;
        scheduleAndOpen(*pair.input, in);
        scheduleAndOpen(*pair.output, out);
        // Waits for the quiet state first: OpenCompleted on the input, OpenCompleted and
        // HasSpaceAvailable on the output. What follows is then the peer's doing.
        ASSERT_TRUE(fnd::test::eventually([&] { return in.size() == 1 && out.size() == 2; }));
        if (c.reset) {
            fixture.resetClient();
        } else {
            fixture.closeClient();
        }
        ASSERT_TRUE(fnd::test::eventually([&] { return in.size() == 2; }));
        EXPECT_EQ(in.back(), c.inputEvent);
        EXPECT_EQ(pair.input->status(), c.inputStatus);
        std::uint8_t byte;
        // A read after the event repeats the outcome in its result: 0 at the end of the data, -1
        // after a failure.
        EXPECT_EQ(pair.input->read(&byte, 1), c.readResult);
        if (c.reset) {
            EXPECT_EQ(pair.input->error(), ECONNRESET);
            // The output has used up its offer of room and writes nothing, so this event has to
            // come from the error condition itself.
            ASSERT_TRUE(fnd::test::eventually([&] { return out.size() == 3; }));
            EXPECT_EQ(out.back(), StreamEvent::ErrorOccurred) << "the writing end learns of the reset too";
            EXPECT_EQ(pair.output->error(), ECONNRESET);
        } else {
            pumpFew();
            EXPECT_EQ(out.size(), 2u) << "a peer's orderly end leaves the writing end alone";
        }
    }
}

TEST(StreamPairTest, WritingToAPeerThatWentAwayFailsWithoutSigpipe) {
    // The default disposition ends the process, so a stray SIGPIPE fails the whole test program.
    struct sigaction previous {};
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &byDefault, &previous);

    test::SocketPairFixture fixture;
    StreamPair pair = makePair(fixture.takeServer());
    pair.output->open();
    ASSERT_EQ(pair.output->status(), StreamStatus::Open) << "an accepted socket opens without a run loop";
    fixture.closeClient();
    const std::uint8_t bytes[16] = {};
    std::ptrdiff_t result = 0;
    // On TCP a write can still succeed after the peer has closed, since the refusal comes back
    // only in answer to the bytes sent. The write is therefore repeated until it fails.
    ASSERT_TRUE(fnd::test::eventually([&] { return (result = pair.output->write(bytes, sizeof bytes)) < 0; }));
    EXPECT_EQ(pair.output->status(), StreamStatus::Error);
    // Which of the two comes depends on whether the write meets the pending reset or a connection
    // already known to be broken.
    EXPECT_TRUE(pair.output->error() == EPIPE || pair.output->error() == ECONNRESET) << pair.output->error();
    EXPECT_EQ(pair.output->write(bytes, sizeof bytes), -1);

    ::sigaction(SIGPIPE, &previous, nullptr);
}

TEST(StreamPairTest, APairScheduledOnAnotherThreadDeliversItsEventsThere) {
    test::SocketPairFixture fixture;
    StreamPair pair = makePair(fixture.takeServer());
    std::atomic<fnd::RunLoop*> workerLoop{nullptr};
    std::atomic<bool> allOnWorker{true};
    std::thread::id workerId;
    std::thread worker([&] {
        workerId = std::this_thread::get_id();
        // Asked for on the worker itself, so that it is this thread's loop that the streams are
        // scheduled on.
        fnd::RunLoop& loop = fnd::RunLoop::current();
        // An echo: what arrives goes straight back.
        pair.input->setEventHandler([&](StreamEvent event) {
            allOnWorker = allOnWorker && std::this_thread::get_id() == workerId;
            if (event == StreamEvent::HasBytesAvailable) {
                std::uint8_t buffer[64];
                const std::ptrdiff_t n = pair.input->read(buffer, sizeof buffer);
                if (n > 0) {
                    pair.output->write(buffer, static_cast<std::size_t>(n));
                }
            }
        });
        pair.output->setEventHandler(
            [&](StreamEvent) { allOnWorker = allOnWorker && std::this_thread::get_id() == workerId; });
        pair.input->schedule(loop, fnd::kDefaultRunLoopMode);
        pair.output->schedule(loop, fnd::kDefaultRunLoopMode);
        pair.input->open();
        pair.output->open();
        // Published after both streams are open. The main thread waits for it before it sends
        // anything or asks the loop to stop.
        workerLoop = &loop;
        loop.run();
        // The loop has returned by now, so the streams are closed on their own thread with no
        // event in delivery.
        pair.input->close();
        pair.output->close();
    });
    ASSERT_TRUE(fnd::test::eventually([&] { return workerLoop.load() != nullptr; }));

    ASSERT_EQ(::send(fixture.client(), "ping", 4, MSG_NOSIGNAL), 4);
    std::string echo;
    EXPECT_TRUE(fnd::test::eventually([&] {
        char buffer[16];
        const ssize_t n = ::recv(fixture.client(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            echo.append(buffer, static_cast<std::size_t>(n));
        }
        // TCP keeps no message boundaries, so the four bytes may come back in several pieces.
        return echo.size() >= 4;
    }));
    workerLoop.load()->stop();
    // The handlers refer to locals of this test, so the worker has to end before they are checked
    // for the last time and destroyed.
    worker.join();
    EXPECT_EQ(echo, "ping");
    EXPECT_TRUE(allOnWorker);
}

TEST(StreamPairTest, NoEventArrivesAfterCloseOrDestruction) {
    enum class Ending { Close, Destroy, DestroyInsideTheHandler };
    for (Ending ending : {Ending::Close, Ending::Destroy, Ending::DestroyInsideTheHandler}) {
        SCOPED_TRACE(static_cast<int>(ending));
        test::SocketPairFixture fixture;
        StreamPair pair = makePair(fixture.takeServer());
        Events events;
        std::shared_ptr<InputStream> input = pair.input;
        // Leaves `input` as the one reference held by the test, so that resetting it really
        // destroys the stream.
        pair.input.reset();
        input->setEventHandler([&](StreamEvent event) {
            events.push_back(event);
            if (event == StreamEvent::HasBytesAvailable && ending == Ending::DestroyInsideTheHandler) {
                // Lets go of the stream while its own handler is running. Delivery has to survive
                // that and must offer nothing afterwards.
                input.reset();
            }
        });
        input->schedule(fnd::RunLoop::main(), fnd::kDefaultRunLoopMode);
        input->open();
        ASSERT_TRUE(fnd::test::eventually([&] { return events.size() == 1; }));
        if (ending == Ending::Close) {
            input->close();
            EXPECT_EQ(input->status(), StreamStatus::Closed);
        } else if (ending == Ending::Destroy) {
            input.reset();
        }
        // The output in `pair` still holds the socket, so the bytes reach a live connection and a
        // watch left behind by the input would have something to report.
        ASSERT_EQ(::send(fixture.client(), "abc", 3, MSG_NOSIGNAL), 3);
        pumpFew();
        ASSERT_EQ(::send(fixture.client(), "def", 3, MSG_NOSIGNAL), 3);
        fixture.closeClient();
        pumpFew();
        // The third ending sees OpenCompleted and the HasBytesAvailable in which it destroys the
        // stream; the other two end right after OpenCompleted.
        const std::size_t expected = ending == Ending::DestroyInsideTheHandler ? 2 : 1;
        EXPECT_EQ(events.size(), expected);
    }
}

TEST(StreamPairTest, TheDescriptorClosesWithTheLastOfTheTwo) {
    test::SocketPairFixture fixture;
    StreamPair pair = makePair(fixture.takeServer());
    char byte;
    pair.input->close();
    pumpFew();
    EXPECT_EQ(::recv(fixture.client(), &byte, 1, MSG_DONTWAIT), -1) << "still connected while the output lives";
    // EAGAIN tells a connection that is merely silent from one that has failed.
    EXPECT_EQ(errno, EAGAIN);
    // This stream was never opened, and its destruction has to give up its share of the descriptor
    // all the same.
    pair.output.reset();
    // A recv of 0 is the orderly end of the connection, which the client sees once the descriptor
    // is closed.
    EXPECT_TRUE(fnd::test::eventually([&] { return ::recv(fixture.client(), &byte, 1, MSG_DONTWAIT) == 0; }));
}

} // namespace
} // namespace net
