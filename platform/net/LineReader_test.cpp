/*
 * Runs LineReader against one end of a connected socket pair while the test plays the peer on the
 * other end. Bytes are sent from the client end, the main run loop is turned until the reader has
 * taken them or completed, and the result is compared with what is left in the socket. Time-outs
 * are driven by a manual clock, so those tests do not wait in real time. The remaining tests cover
 * a reader that is cancelled, destroyed, or destroyed by its own completion.
 */
#include "platform/net/LineReader.h"

#include "platform/foundation/ManualClock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testsupport/Eventually.h"
#include "platform/net/testsupport/SocketPairFixture.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <vector>

namespace net {
namespace {

using Status = LineReader::Status;

int queuedBytes(int fd) {
    // Stays 0 if the ioctl fails, so a failure reads as an empty queue.
    int count = 0;
    ::ioctl(fd, FIONREAD, &count);
    return count;
}

std::string drain(int fd) {
    std::string rest;
    char buffer[256];
    ssize_t n;
    // MSG_DONTWAIT makes an empty socket return -1 instead of blocking; that, an error or end of
    // stream (0) ends the loop, and what was gathered so far is returned.
    while ((n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
        rest.append(buffer, static_cast<std::size_t>(n));
    }
    return rest;
}

TEST(LineReaderTest, EndsAtTheDelimiterTheCapThePeersEndOrAFailureAndLeavesWhatFollows) {
    // What the peer does after its last segment: stay connected, close, or reset.
    enum class Then { Nothing, Close, Reset };
    struct Case {
        const char* name;
        std::vector<std::string> segments; // sent one after the other, each read before the next goes
        Then then;
        std::size_t maxBytes;
        Status status;
        std::string line;
        std::string rest; // still in the socket for whoever reads next
    };
    // Strings with zero bytes are built with an explicit length, as a plain literal would stop at
    // the first zero. In the first case 11 bytes up to the newline, 4 binary bytes and "rest" make
    // 19, of which the last 8 must remain. With a cap of 8, "123456789" breaks it at the ninth
    // byte, so only the newline stays queued.
    const std::vector<Case> cases = {
        {"a line with bytes behind it",
         {std::string("1.5-Studio\n\x14\0\0\0rest", 19)},
         Then::Nothing,
         1024,
         Status::Line,
         "1.5-Studio",
         std::string("\x14\0\0\0rest", 8)},
        {"a line over three segments",
         {"1.5-", "My-Ph", "one\nAB"},
         Then::Nothing,
         1024,
         Status::Line,
         "1.5-My-Phone",
         "AB"},
        {"an empty line", {"\nx"}, Then::Nothing, 1024, Status::Line, "", "x"},
        {"exactly the cap", {"12345678\n"}, Then::Nothing, 8, Status::Line, "12345678", ""},
        {"no practical cap", {"abc\n"}, Then::Nothing, SIZE_MAX, Status::Line, "abc", ""},
        {"one past the cap", {"123456789\n"}, Then::Nothing, 8, Status::TooLong, "", "\n"},
        {"no delimiter over segments", {"12345", "6789"}, Then::Nothing, 8, Status::TooLong, "", ""},
        {"the peer closes mid-line", {"1.5-Stu"}, Then::Close, 1024, Status::Closed, "", ""},
        {"the peer resets mid-line", {"1.5-Stu"}, Then::Reset, 1024, Status::Error, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::SocketPairFixture fixture;
        std::optional<LineReader::Result> result;
        // Counted apart from the result, because a second completion would merely overwrite the
        // optional and go unseen.
        int completions = 0;
        auto reader = LineReader::read(fixture.server(), fnd::RunLoop::main(), '\n', c.maxBytes, 5.0,
                                       [&](const LineReader::Result& r) {
                                           result = r;
                                           ++completions;
                                       });
        for (const std::string& segment : c.segments) {
            ASSERT_EQ(::send(fixture.client(), segment.data(), segment.size(), MSG_NOSIGNAL),
                      static_cast<ssize_t>(segment.size()));
            // Each segment is taken (or the reader is done) before the next is sent, so they arrive apart.
            ASSERT_TRUE(
                fnd::test::eventually([&] { return result.has_value() || queuedBytes(fixture.server()) == 0; }));
        }
        // Reached only once the sent bytes were taken or the reader had finished, so the close or
        // reset comes in mid-line and not ahead of the data.
        if (c.then == Then::Close) {
            fixture.closeClient();
        } else if (c.then == Then::Reset) {
            fixture.resetClient();
        }
        ASSERT_TRUE(fnd::test::eventually([&] { return result.has_value(); }));
        EXPECT_EQ(result->status, c.status);
        EXPECT_EQ(result->line, c.line);
        EXPECT_TRUE(reader->isFinished());
        // Skipped after a close or reset, where no stream takes over the connection.
        if (c.then == Then::Nothing) {
            EXPECT_EQ(drain(fixture.server()), c.rest);
        }
        // Extra turns of the loop give a wrongly repeated completion the chance to run before the
        // count is checked.
        for (int i = 0; i < 10; ++i) {
            fnd::RunLoop::main().runOnce();
        }
        EXPECT_EQ(completions, 1);
    }
}

TEST(LineReaderTest, ASilentPeerTimesOutOnTheLoopsClockAndNotBefore) {
    fnd::ScopedManualClock clock(100.0);
    test::SocketPairFixture fixture;
    std::optional<LineReader::Result> result;
    auto reader = LineReader::read(fixture.server(), fnd::RunLoop::main(), '\n', 1024, 5.0,
                                   [&](const LineReader::Result& r) { result = r; });
    ASSERT_EQ(::send(fixture.client(), "1.5-", 4, MSG_NOSIGNAL), 4);
    // The partial line is taken before the clock moves, so the time-out strikes a reader that
    // already holds "1.5-", and the result must still have an empty line.
    ASSERT_TRUE(fnd::test::eventually([&] { return queuedBytes(fixture.server()) == 0; }));
    // Of the 5 second time-out 4.999 have now passed, so this turn must not complete; the next
    // 0.001 reaches the limit.
    clock->advance(4.999);
    fnd::RunLoop::main().runOnce();
    EXPECT_FALSE(result.has_value());
    clock->advance(0.001);
    ASSERT_TRUE(fnd::test::eventually([&] { return result.has_value(); }));
    EXPECT_EQ(result->status, Status::TimedOut);
    EXPECT_EQ(result->line, "");
}

TEST(LineReaderTest, ACancelledOrDestroyedReaderNeverCompletes) {
    fnd::ScopedManualClock clock;
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "cancelled");
        test::SocketPairFixture fixture;
        int completions = 0;
        auto reader = LineReader::read(fixture.server(), fnd::RunLoop::main(), '\n', 1024, 5.0,
                                       [&](const LineReader::Result&) { ++completions; });
        if (destroy) {
            reader.reset();
        } else {
            reader->cancel();
        }
        // Sent after the cancel or destruction: a descriptor still being watched would now wake
        // the reader and take bytes.
        ASSERT_EQ(::send(fixture.client(), "line\n", 5, MSG_NOSIGNAL), 5);
        for (int i = 0; i < 10; ++i) {
            fnd::RunLoop::main().runOnce();
        }
        // Moves past the 5 second time-out as well, so a timer left on the loop would also show up
        // as a completion.
        clock->advance(10.0);
        fnd::RunLoop::main().runOnce();
        EXPECT_EQ(completions, 0);
        EXPECT_EQ(drain(fixture.server()), "line\n") << "a cancelled reader takes nothing more";
    }
}

TEST(LineReaderTest, TheCompletionMayDestroyTheReader) {
    test::SocketPairFixture fixture;
    // Declared before the read so that the completion can capture it by reference and reset it.
    std::unique_ptr<LineReader> reader;
    std::string line;
    reader =
        LineReader::read(fixture.server(), fnd::RunLoop::main(), '\n', 1024, 5.0, [&](const LineReader::Result& r) {
            // Copied before the reset, so the test does not depend on the result outliving the
            // reader.
            line = r.line;
            reader.reset();
        });
    ASSERT_EQ(::send(fixture.client(), "hello\n", 6, MSG_NOSIGNAL), 6);
    ASSERT_TRUE(fnd::test::eventually([&] { return reader == nullptr; }));
    EXPECT_EQ(line, "hello");
}

} // namespace
} // namespace net
