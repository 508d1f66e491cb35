/*
 * Runs the stream reader against a loopback server in the same process and checks what reaches the
 * delegate. A Recorder gathers the callbacks under a mutex, since they arrive on the reader thread
 * while the test thread asks for progress. The usual course is to wait for a condition, call
 * cancel() to join the reader thread, and then read the recorder's fields without the lock. Each
 * recorder is declared before its reader, so the reader's destructor joins before the recorder
 * goes away, even when an ASSERT returns early.
 */
#include "platform/net/HttpStreamReader.h"

#include "platform/net/UrlError.h"
#include "platform/net/testsupport/ByteRangeRoute.h"
#include "platform/net/testsupport/LoopbackServer.h"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <set>

namespace net {
namespace {

using test::LoopbackServer;

// The pattern shifts as it goes, so that a lost or swapped piece shows up in a comparison. The i /
// 251 term breaks the 256-byte period of i * 7: byte 0 is 0, but byte 256 is (1792 + 1) & 0xff =
// 1, and byte 2048, one full piece further on, is 8.
std::string resource(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    return bytes;
}

// Everything a reader told its delegate, and on which threads.
struct Recorder {
    // Guards the fields below except onPiece, which the reader thread reads without it and which
    // therefore has to be set before start().
    std::mutex mutex;
    std::vector<int> statuses;
    HttpHeaders headers;
    std::string bytes;
    size_t largestPiece = 0;
    size_t pieces = 0;
    std::set<std::thread::id> threads;
    int ends = 0;
    std::vector<fnd::Error> failures;
    std::function<void(size_t pieces)> onPiece;

    // The callbacks capture this, so the recorder must outlive the reader. They look up onPiece at
    // each call, which lets a test set it after the delegate has been handed over.
    HttpStreamReader::Delegate delegate() {
        return {
            [this](int status, const HttpHeaders& received) {
                std::lock_guard lock(mutex);
                statuses.push_back(status);
                headers = received;
                threads.insert(std::this_thread::get_id());
            },
            [this](const uint8_t* data, size_t size) {
                size_t count;
                {
                    std::lock_guard lock(mutex);
                    bytes.append(reinterpret_cast<const char*>(data), size);
                    largestPiece = std::max(largestPiece, size);
                    count = ++pieces;
                    threads.insert(std::this_thread::get_id());
                }
                // Runs after the lock is released, so that the callback may use byteCount() or
                // finished(), which take the same non-recursive mutex.
                if (onPiece)
                    onPiece(count);
            },
            [this] {
                std::lock_guard lock(mutex);
                ++ends;
            },
            [this](const fnd::Error& error) {
                std::lock_guard lock(mutex);
                failures.push_back(error);
            },
        };
    }

    size_t byteCount() {
        std::lock_guard lock(mutex);
        return bytes.size();
    }
    // True after an end or a failure; a cancellation counts as neither.
    bool finished() {
        std::lock_guard lock(mutex);
        return ends + failures.size() > 0;
    }
};

class HttpStreamReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_.route("/audio.mp3", net::test::byteRangeRoute(body_, "audio/mpeg"));
        // The Location is only a path, so the reader has to resolve it against the URL it asked
        // for.
        server_.route("/moved", [](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
            exchange.respond(302, {{"Location", "/audio.mp3"}});
        });
    }

    HttpStreamReader::Options options(const std::string& path, uint64_t offset = 0) {
        HttpStreamReader::Options options;
        options.url = *fnd::Url::parse(server_.url(path));
        options.offset = offset;
        options.headers = {{"Accept", "*/*"}, {"Ice-MetaData", "0"}};
        return options;
    }

    std::string body_ = resource(50000); // before the server, so that it outlives the server's threads
    LoopbackServer server_;
};

TEST_F(HttpStreamReaderTest, DeliversTheBodyInSmallPiecesOnItsOwnThread) {
    Recorder recorder;
    HttpStreamReader reader(options("/audio.mp3"), recorder.delegate());
    reader.start();
    ASSERT_TRUE(server_.waitFor([&] { return recorder.finished(); }));
    // Joins the reader thread, so the recorder can be read without its mutex from here on.
    // Cancelling after the end must not change the state, which is still expected to be Ended
    // below.
    reader.cancel();

    EXPECT_EQ(recorder.statuses, std::vector<int>{200});
    EXPECT_EQ(recorder.headers.value("Content-Type"), "audio/mpeg");
    EXPECT_EQ(recorder.bytes, body_);
    EXPECT_LE(recorder.largestPiece, HttpStreamReader::kMaxPieceSize);
    EXPECT_EQ(recorder.ends, 1);
    EXPECT_TRUE(recorder.failures.empty());
    ASSERT_EQ(recorder.threads.size(), 1u);
    EXPECT_NE(*recorder.threads.begin(), std::this_thread::get_id());
    EXPECT_EQ(reader.state(), HttpStreamReader::State::Ended);
    auto sent = server_.requests().at(0).headers;
    EXPECT_EQ(sent.value("Ice-MetaData"), "0");
    // An offset of 0 means the whole resource, asked for without a Range field.
    EXPECT_FALSE(sent.contains("Range"));
}

// Offset 1000 of 50000 bytes gives 206 with the last 49000. The redirect shows only its final 200,
// never the 302. Offset 60000 lies past the end: the 416 is reported and its body withheld, yet
// the stream finishes with an end and not with a failure.
TEST_F(HttpStreamReaderTest, RangesRedirectsAndUnsatisfiableRanges) {
    struct Case {
        const char* path;
        uint64_t offset;
        int status;
        std::string bytes;
    } cases[] = {
        {"/audio.mp3", 1000, 206, body_.substr(1000)},
        {"/moved", 0, 200, body_},
        {"/audio.mp3", 60000, 416, ""},
    };
    for (const auto& c : cases) {
        Recorder recorder;
        HttpStreamReader reader(options(c.path, c.offset), recorder.delegate());
        reader.start();
        ASSERT_TRUE(server_.waitFor([&] { return recorder.finished(); })) << c.path;
        reader.cancel();
        EXPECT_EQ(recorder.statuses, std::vector<int>{c.status}) << c.path;
        EXPECT_EQ(recorder.bytes, c.bytes) << c.path;
        EXPECT_EQ(recorder.ends, 1) << c.path;
        if (c.status == 206) {
            EXPECT_EQ(recorder.headers.value("Content-Range"), "bytes 1000-49999/50000");
            // The last request is this round's, since the rounds share one server.
            EXPECT_EQ(server_.requests().back().headers.value("Range"), "bytes=1000-");
        }
    }
}

TEST_F(HttpStreamReaderTest, AServerWithoutAnHttpHeaderReachesTheCallerAsRawBytes) {
    // More than 5000 bytes in total, so the piece limit of 2048 has to split it at least twice.
    std::string icy = "ICY 200 OK\r\ncontent-type:audio/aacp\r\nicy-name:Test\r\n\r\n" + resource(5000);
    server_.route("/radio", [icy](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
        exchange.write(icy);
        // The block states no length, so closing the connection is what marks the end of the
        // stream.
        exchange.closeAfterwards();
    });
    Recorder recorder;
    HttpStreamReader reader(options("/radio"), recorder.delegate());
    reader.start();
    ASSERT_TRUE(server_.waitFor([&] { return recorder.finished(); }));
    reader.cancel();
    // The response callback stays silent, and the ICY block is found at the start of the bytes
    // instead.
    EXPECT_TRUE(recorder.statuses.empty());
    EXPECT_EQ(recorder.bytes, icy);
    EXPECT_LE(recorder.largestPiece, HttpStreamReader::kMaxPieceSize);
}

TEST_F(HttpStreamReaderTest, PauseHoldsTheConnectionAndResumeContinuesOnIt) {
    std::atomic<bool> paused{false};
    Recorder recorder;
    HttpStreamReader reader(options("/audio.mp3"), recorder.delegate());
    // Paused from the reader thread at the first piece, so that nothing else can have been delivered before.
    recorder.onPiece = [&](size_t pieces) {
        // Only the first piece pauses; otherwise the stream would stop again after resume().
        if (pieces == 1) {
            reader.pause();
            paused = true;
        }
    };
    reader.start();
    ASSERT_TRUE(server_.waitFor([&] { return paused && reader.state() == HttpStreamReader::State::Paused; }));
    // The whole answer fits in the socket buffers, so the server has sent it all by now, or soon.
    ASSERT_TRUE(server_.waitFor([&] { return server_.requests().size() == 1; }));
    // One full piece of 2048 bytes out of 50000: a pause from inside the data callback has to hold
    // back the very next piece, even if more has already arrived.
    EXPECT_EQ(recorder.byteCount(), HttpStreamReader::kMaxPieceSize);
    EXPECT_FALSE(recorder.finished());
    reader.resume();
    ASSERT_TRUE(server_.waitFor([&] { return recorder.finished(); }));
    EXPECT_EQ(recorder.bytes, body_);
    EXPECT_EQ(recorder.ends, 1);
    // A reader that reconnected on resume would show a second connection here.
    EXPECT_EQ(server_.connectionsAccepted(), 1u);
}

TEST_F(HttpStreamReaderTest, CancelFromAnotherThreadEndsAndJoinsTheReader) {
    // The answer states no length and the connection stays open, so the body never ends by itself
    // and only cancel() can stop the reader.
    server_.route("/live", [](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
        exchange.write("HTTP/1.1 200 OK\r\nContent-Type: audio/aacp\r\n\r\n" + resource(10000));
        exchange.waitForClientClose();
    });
    // The second round cancels a paused reader, which has to wake up to be joined.
    for (bool pausedFirst : {false, true}) {
        Recorder recorder;
        HttpStreamReader reader(options("/live"), recorder.delegate());
        reader.start();
        // With all 10000 bytes delivered, the cancel meets a reader that is waiting for more.
        ASSERT_TRUE(server_.waitFor([&] { return recorder.byteCount() == 10000; }));
        if (pausedFirst)
            reader.pause();
        // Both rounds use the same server, so the close is counted relative to this value.
        size_t closedBefore = server_.connectionsClosedByClient();
        // Cancels from a thread that is neither the reader's nor the one that created it. The join
        // returns only once cancel() has.
        std::thread([&] { reader.cancel(); }).join();
        EXPECT_EQ(reader.state(), HttpStreamReader::State::Cancelled);
        EXPECT_TRUE(server_.waitFor([&] { return server_.connectionsClosedByClient() == closedBefore + 1; }));
        EXPECT_FALSE(recorder.finished());
    }
}

TEST_F(HttpStreamReaderTest, FailuresAreReportedOnceWithTheirCodes) {
    int closedPort;
    {
        // Lives just long enough to yield a port number; once it is destroyed, a connection to
        // that port finds no listener.
        LoopbackServer gone;
        closedPort = gone.port();
    }
    struct Case {
        std::string url;
        std::string domain;
        int64_t code;
    } cases[] = {
        {"http://127.0.0.1:" + std::to_string(closedPort) + "/x", HttpStreamReader::kNetworkFailureDomain,
         HttpStreamReader::kNetworkFailureCode},
        {"file:///etc/passwd", kUrlErrorDomain, kUrlErrorUnsupportedUrl},
        {"ftp://127.0.0.1/x", kUrlErrorDomain, kUrlErrorUnsupportedUrl},
    };
    for (const auto& c : cases) {
        Recorder recorder;
        HttpStreamReader::Options options;
        options.url = *fnd::Url::parse(c.url);
        HttpStreamReader reader(options, recorder.delegate());
        reader.start();
        ASSERT_TRUE(server_.waitFor([&] { return recorder.finished(); })) << c.url;
        reader.cancel();
        ASSERT_EQ(recorder.failures.size(), 1u) << c.url;
        EXPECT_EQ(recorder.failures[0].domain(), c.domain) << c.url;
        EXPECT_EQ(recorder.failures[0].code(), c.code) << c.url;
        EXPECT_EQ(recorder.ends, 0);
        EXPECT_EQ(reader.state(), HttpStreamReader::State::Failed);
    }
    // The fixture's own server was never contacted, neither by the closed-port case nor by the two
    // unsupported schemes.
    EXPECT_EQ(server_.connectionsAccepted(), 0u);
}

// Covers three ways to stall: no answer at all, silence after 4000 bytes of body, and a body that
// never stops but is too slow.
TEST_F(HttpStreamReaderTest, ASilentOrTricklingServerEndsTheStreamWithANetworkFailure) {
    std::atomic<bool> stop{false};
    server_.route("/silent", [](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
        exchange.waitForClientClose();
    });
    server_.route("/quiet", [](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
        exchange.write("HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n" + resource(4000));
        exchange.waitForClientClose();
    });
    server_.route("/trickle", [&stop](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
        exchange.write("HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n");
        // One byte every 50 ms is at most 20 bytes per second. Data keeps arriving, so only a
        // check of the average rate catches this one, not a wait for the next byte.
        while (!stop && exchange.write("x"))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    });
    for (const char* path : {"/silent", "/quiet", "/trickle"}) {
        Recorder recorder;
        auto streamOptions = options(path);
        // Together with the rate below, this asks for 0.3 * 1000 = 300 bytes per window; the
        // trickle manages about 6.
        streamOptions.stallTimeout = 0.3;
        streamOptions.minimumBytesPerSecond = 1000;
        HttpStreamReader reader(streamOptions, recorder.delegate());
        reader.start();
        ASSERT_TRUE(server_.waitFor([&] { return recorder.finished(); })) << path;
        reader.cancel();
        ASSERT_EQ(recorder.failures.size(), 1u) << path;
        EXPECT_EQ(recorder.failures[0].domain(), HttpStreamReader::kNetworkFailureDomain) << path;
        EXPECT_EQ(recorder.failures[0].code(), HttpStreamReader::kNetworkFailureCode) << path;
    }
    stop = true;
}

// The domain is what matters: a player that reconnects on the network failure code must not do so
// here, where the same answer would come again.
TEST_F(HttpStreamReaderTest, AnOversizedHeaderIsTheServersFaultNotTheNetworks) {
    server_.route("/big-header", [](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
        // One field of 1048576 bytes, followed by a short body.
        exchange.write("HTTP/1.1 200 OK\r\nX-Big: " + std::string(1 << 20, 'a') + "\r\n\r\nhello");
        exchange.closeAfterwards();
    });
    Recorder recorder;
    HttpStreamReader reader(options("/big-header"), recorder.delegate());
    reader.start();
    ASSERT_TRUE(server_.waitFor([&] { return recorder.finished(); }));
    reader.cancel();
    ASSERT_EQ(recorder.failures.size(), 1u);
    EXPECT_EQ(recorder.failures[0].domain(), kUrlErrorDomain) << "no reconnect for a server that answers this way";
    EXPECT_EQ(recorder.failures[0].code(), kUrlErrorBadServerResponse);
    EXPECT_EQ(recorder.failures[0].localizedDescription(), "The server's response header is too large.");
}

} // namespace
} // namespace net
