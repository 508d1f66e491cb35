/*
 * Runs LTAudioStream against loopback servers and compares what reached its delegate with what the
 * server sent. Each test puts an answer on a route, points a stream at it and waits in
 * Recorder::until, which pumps the main queue while the reader thread fills the recorder. The
 * recorder's mutex guards what both threads touch. The stream holds a bare pointer to the
 * recorder, so a test declares the recorder first and lets the stream go before it.
 */
#include "engine/streaming/LTAudioStream.h"

#include "platform/audio/units/FourCC.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/net/HttpStreamReader.h"
#include "platform/net/testsupport/ByteRangeRoute.h"
#include "platform/net/testsupport/LoopbackServer.h"
#include "platform/net/testsupport/MainQueuePump.h"
#include "platform/net/testsupport/TestCertificateAuthority.h"

#include <gtest/gtest.h>
#include <mutex>

namespace {

using net::test::LoopbackServer;
using net::test::MainQueuePump;

// The i / 257 term shifts the pattern a little with every 257 bytes, so a piece delivered twice or
// at the wrong offset shows up in a comparison. Byte 1 is 13, while byte 257 is (3341 + 1) & 0xff
// = 14.
std::string audioBytes(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 13 + i / 257) & 0xff);
    return bytes;
}

// Everything a stream told its delegate. A lost connection can be answered by a restart, as the player does.
struct Recorder : LTAudioStreamDelegate {
    std::mutex mutex;
    std::string bytes;
    int completed = 0;
    int ended = 0;
    int seeks = 0;
    int lost = 0;
    std::vector<std::optional<fnd::Error>> errors;
    // A strong reference, set by a test that wants lost connections answered; the test has to
    // reset it, or the stream would live on into the recorder's own destruction.
    std::shared_ptr<LTAudioStream> restartOnLoss;

    void didReceiveDataBytes(const uint8_t* data, uint64_t length) override {
        std::lock_guard lock(mutex);
        bytes.append(reinterpret_cast<const char*>(data), length);
    }
    void didCompletedReading() override {
        std::lock_guard lock(mutex);
        ++completed;
    }
    void didEncounteredAnError(const std::optional<fnd::Error>& error) override {
        std::lock_guard lock(mutex);
        errors.push_back(error);
    }
    void seekStarted() override {
        std::lock_guard lock(mutex);
        ++seeks;
    }
    // Called on the reader thread. The restart is posted to the main queue because a restart
    // replaces the reader, and the old one has to be joined from another thread.
    void connectionDidLost() override {
        {
            std::lock_guard lock(mutex);
            ++lost;
        }
        if (restartOnLoss)
            fnd::DispatchQueue::main()->async([stream = restartOnLoss] { stream->seekToOffset(0); });
    }
    void didEndReading() override {
        std::lock_guard lock(mutex);
        ++ended;
    }
    // The condition runs with the mutex held, so it may read the fields directly but must not lock
    // the mutex itself. The result is false when the pump gives up before the condition holds.
    template <typename F> bool until(F condition) {
        return MainQueuePump::runUntil([&] {
            std::lock_guard lock(mutex);
            return condition();
        });
    }
};

class LTAudioStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        body_ = audioBytes(40000);
        // The content type disagrees with the .mp3 extension on purpose: the hint is MPG3 while it
        // rests on the extension and adts once the answer's header has been evaluated.
        server_.route("/file.mp3", net::test::byteRangeRoute(body_, "audio/aacp"));
    }

    std::shared_ptr<LTAudioStream> make(const std::string& path, Recorder& recorder) {
        return std::make_shared<LTAudioStream>(*fnd::Url::parse(server_.url(path)), &recorder);
    }

    std::string body_; // before the server, so that it outlives the server's threads
    LoopbackServer server_;
};

TEST(LTAudioStreamHints, ExtensionsAndContentTypesAreLookedUpExactly) {
    struct Case {
        std::string extension;
        const char* hint;
    } extensions[] = {{"mp3", "MPG3"}, {"MP3", "MPG3"}, {"aac", "adts"}, {"AAC", "MPG3"},
                      {"wav", "WAVE"}, {"ogg", "MPG3"}, {"", "MPG3"},    {"3gp", "3gpp"}};
    // The AAC row is the one that proves case matters: it falls to the MPG3 default, whereas MP3
    // would give MPG3 either way.
    for (const auto& c : extensions)
        EXPECT_EQ(LTAudioStream::audioFileTypeHintFromFileExtension(c.extension), au::fourcc(c.hint)) << c.extension;
    EXPECT_EQ(LTAudioStream::audioFileTypeHintFromMimeType("audio/aacp"), au::fourcc("adts"));
    EXPECT_EQ(LTAudioStream::audioFileTypeHintFromMimeType("audio/mpeg"), au::fourcc("MPG3"));
    EXPECT_EQ(LTAudioStream::audioFileTypeHintFromMimeType("video/3gp2"), au::fourcc("3gp2"));
    // A capital letter, a leading space and an unlisted type each miss the table. The result is 0
    // and not MPG3, so a caller can tell an unknown content type from a known one.
    for (const char* unknown : {"Audio/aacp", " audio/aacp", "audio/ogg", ""})
        EXPECT_EQ(LTAudioStream::audioFileTypeHintFromMimeType(unknown), 0u) << unknown;
}

TEST(LTAudioStreamHints, AnInBandBlockGivesItsStatusAndUntrimmedFields) {
    Recorder recorder;
    // The stream is never started, so nothing connects to this address; parseIceHeader is called
    // directly.
    LTAudioStream stream(*fnd::Url::parse("http://127.0.0.1:1/radio"), &recorder);
    std::string block = "ICY 200 OK\r\ncontent-type:audio/aacp\r\nicy-name: Night: Jazz\r\n\r\n";
    auto fields = stream.parseIceHeader(std::vector<uint8_t>(block.begin(), block.end()));
    EXPECT_EQ(stream.httpStatusCode(), 200u);
    // The status line yields no field, and a line is split at its first colon: the second colon of
    // the icy-name line stays in the value, as does the space before Night.
    EXPECT_EQ(fields,
              (std::map<std::string, std::string>{{"content-type", "audio/aacp"}, {"icy-name", " Night: Jazz"}}));
}

TEST_F(LTAudioStreamTest, AWholeAnswerIsDeliveredAndDescribed) {
    Recorder recorder;
    auto stream = make("/file.mp3", recorder);
    // Before the download starts the extension is the only source for the type.
    EXPECT_EQ(stream->fileTypeId(), au::fourcc("MPG3"));
    stream->startStreaming();
    ASSERT_TRUE(recorder.until([&] { return recorder.ended == 1; }));
    EXPECT_EQ(recorder.bytes, body_);
    EXPECT_EQ(recorder.completed, 1);
    EXPECT_TRUE(stream->hasEndOfStreamReached());
    EXPECT_EQ(stream->length(), 40000);
    EXPECT_EQ(stream->fileTypeId(), au::fourcc("adts"));
    EXPECT_TRUE(stream->supportsSeek());
    auto sent = server_.requests().at(0).headers;
    // A download from offset 0 asks for the whole resource; a Range field appears only after a
    // seek, as the next test shows.
    EXPECT_FALSE(sent.contains("Range"));
    EXPECT_EQ(sent.value("Accept"), "*/*");
    EXPECT_EQ(sent.value("Ice-MetaData"), "0");
}

TEST_F(LTAudioStreamTest, ASeekRestartsAtItsOffsetAndAnUnsatisfiableRangeIsTheEnd) {
    Recorder recorder;
    auto stream = make("/file.mp3", recorder);
    stream->startStreaming();
    ASSERT_TRUE(recorder.until([&] { return recorder.ended == 1; }));
    stream->seekToOffset(30000);
    // The two counts come from different threads, seeks from the main queue and ended from the
    // reader, so neither implies the other and both are awaited.
    ASSERT_TRUE(recorder.until([&] { return recorder.seeks == 1 && recorder.ended == 2; }));
    EXPECT_EQ(server_.requests().at(1).headers.value("Range"), "bytes=30000-");
    // The recorder keeps the first download, so 40000 bytes are followed by the last 10000. The
    // length must still be that of the whole resource and not the 10000 bytes of the partial
    // answer.
    EXPECT_EQ(recorder.bytes, body_ + body_.substr(30000));
    EXPECT_EQ(stream->length(), 40000);
    // The first 200 answer's type stays.
    EXPECT_EQ(stream->fileTypeId(), au::fourcc("adts"));

    Recorder past;
    auto beyond = make("/file.mp3", past);
    // The offset lies past the 40000 bytes and the stream was not started before, so this is its
    // first request. The refused range must count as completed reading, with no bytes and no
    // error.
    beyond->seekToOffset(50000);
    ASSERT_TRUE(past.until([&] { return past.completed == 1 && past.seeks == 1; }));
    EXPECT_TRUE(beyond->hasEndOfStreamReached());
    EXPECT_TRUE(past.bytes.empty());
    EXPECT_TRUE(past.errors.empty());
}

TEST_F(LTAudioStreamTest, AnswersWithoutAnHttpHeaderAreSearchedForAnInBandBlock) {
    std::string audio = audioBytes(9000);
    struct Case {
        std::string name;
        std::string answer;
        std::string delivered;
        const char* hint;
        uint32_t status;
    } cases[] = {
        {"icy", "ICY 200 OK\r\ncontent-type:audio/aacp\r\n\r\n" + audio, audio, "adts", 200},
        {"icy-spaced", "ICY 200 OK\r\ncontent-type: audio/aacp\n\n" + audio, audio, "MPG3", 200},
        // Plain audio: the bytes the search looked at are audio too.
        {"plain", audio, audio, "MPG3", 0},
        {"icy-refused", "ICY 404 Not Found\r\n\r\n" + audio, "", "MPG3", 404},
    };
    // The paths carry no extension, so MPG3 is the default hint. In the spaced case the untrimmed
    // value " audio/aacp" matches no type and leaves that default in place, and its block ends
    // with bare line feeds. The refused case still ends its reading, but delivers nothing.
    for (const auto& c : cases) {
        server_.route("/" + c.name,
                      [answer = c.answer](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
                          // The answer is written raw, without an HTTP status line, and closing
                          // the connection is what marks its end; hence the expected length of 0.
                          exchange.write(answer);
                          exchange.closeAfterwards();
                      });
        Recorder recorder;
        auto stream = make("/" + c.name, recorder);
        stream->startStreaming();
        ASSERT_TRUE(recorder.until([&] { return recorder.ended == 1; })) << c.name;
        EXPECT_EQ(recorder.bytes, c.delivered) << c.name;
        EXPECT_EQ(stream->fileTypeId(), au::fourcc(c.hint)) << c.name;
        EXPECT_EQ(stream->httpStatusCode(), c.status) << c.name;
        EXPECT_EQ(stream->length(), 0) << c.name;
    }
}

TEST_F(LTAudioStreamTest, AnInBandHeaderThatNeverEndsIsAnErrorAndNothingIsDelivered) {
    server_.route("/endless", [](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
        // 200 KiB without a blank line is well past the 64 KiB the stream will collect while it
        // looks for the end of the block.
        exchange.write("ICY 200 OK\r\n" + std::string(200 * 1024, 'x'));
        exchange.closeAfterwards();
    });
    Recorder recorder;
    auto stream = make("/endless", recorder);
    stream->startStreaming();
    // The error arrives on the main queue and the end of reading on the reader thread, in no fixed
    // order.
    ASSERT_TRUE(recorder.until([&] { return !recorder.errors.empty() && recorder.ended == 1; }));
    EXPECT_TRUE(recorder.bytes.empty());
    ASSERT_TRUE(recorder.errors[0].has_value());
    EXPECT_EQ(recorder.errors[0]->domain(), net::HttpStreamReader::kNetworkFailureDomain);
}

TEST_F(LTAudioStreamTest, FiveLostConnectionsAreRetriedAndTheSixthIsANetworkError) {
    int closedPort;
    {
        // The server lives just long enough to give a port number; once it is gone, connections to
        // that port fail.
        LoopbackServer gone;
        closedPort = gone.port();
    }
    Recorder recorder;
    auto stream = std::make_shared<LTAudioStream>(
        *fnd::Url::parse("http://127.0.0.1:" + std::to_string(closedPort) + "/live.aac"), &recorder);
    recorder.restartOnLoss = stream;
    stream->startStreaming();
    ASSERT_TRUE(recorder.until([&] { return !recorder.errors.empty(); }));
    recorder.restartOnLoss.reset();
    // Six attempts in all: the first and the five restarts. The first five failures are reported
    // as lost connections, the sixth as the single error.
    EXPECT_EQ(recorder.lost, 5);
    ASSERT_EQ(recorder.errors.size(), 1u);
    ASSERT_TRUE(recorder.errors[0].has_value());
    EXPECT_EQ(recorder.errors[0]->code(), net::HttpStreamReader::kNetworkFailureCode);
    EXPECT_EQ(recorder.errors[0]->domain(), net::HttpStreamReader::kNetworkFailureDomain);
}

TEST(LTAudioStreamTls, ASelfSignedServerIsRefusedAndATrustedOneIsRead) {
    net::test::TestCertificateAuthority authority;
    auto trusted = authority.issueServer({"localhost"}, {"127.0.0.1"});
    auto selfSigned = net::test::TestCertificateAuthority::selfSigned("localhost");
    std::string body = audioBytes(5000);
    struct Case {
        net::test::TestCertificateAuthority::Issued certificate;
        bool read;
    } cases[] = {{selfSigned, false}, {trusted, true}};
    for (const auto& c : cases) {
        LoopbackServer server(LoopbackServer::Tls{c.certificate.certificatePem, c.certificate.keyPem, {}});
        server.route("/radio.mp3", [&](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
            exchange.respond(200, {{"Content-Type", "audio/mpeg"}}, body);
        });
        Recorder recorder;
        // The URL names localhost because the certificates are issued for that name. Both cases
        // get the authority as an extra anchor, so the self-signed one is refused although anchors
        // are present.
        auto stream =
            std::make_shared<LTAudioStream>(*fnd::Url::parse(server.url("/radio.mp3", "localhost")), &recorder);
        stream->setAdditionalTrustAnchorsPem({authority.certificatePem()});
        stream->startStreaming();
        ASSERT_TRUE(recorder.until([&] { return recorder.ended == 1; }));
        EXPECT_EQ(recorder.bytes, c.read ? body : "");
        // A refused handshake counts as one lost connection; this recorder does not restart, so it
        // stays at one.
        EXPECT_EQ(recorder.lost, c.read ? 0 : 1);
    }
}

} // namespace
