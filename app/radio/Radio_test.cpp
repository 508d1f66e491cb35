/*
 * Drives a station against loopback servers. A play address arrives later through the main queue,
 * which the test must pump, while a logo request answers before it returns and has to run off the
 * main thread. The helpers build a station, collect play answers in shared state and run the logo
 * request on a worker thread. Routes are set before the request that needs them, and the servers'
 * request logs show what was really fetched.
 */
#include "app/radio/Radio.h"

#include "app/radio/testsupport/RadioServiceFixture.h"
#include "platform/foundation/Precondition.h"
#include "platform/foundation/Url.h"
#include "platform/net/testsupport/LoopbackServer.h"
#include "platform/net/testsupport/MainQueuePump.h"
#include "platform/ui/Image.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using net::test::LoopbackServer;
using net::test::MainQueuePump;
using radio::test::RadioServiceFixture;

const net::HttpHeaders kJson{{"Content-Type", "application/json"}};

// A decodable 2 x 2 red PNG.
std::string redPng() {
    const unsigned char bytes[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49,
                                   0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02,
                                   0x00, 0x00, 0x00, 0xFD, 0xD4, 0x9A, 0x73, 0x00, 0x00, 0x00, 0x10, 0x49, 0x44,
                                   0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0x00, 0x44, 0x0C, 0x10, 0x0A,
                                   0x00, 0x1F, 0xEE, 0x03, 0xFD, 0x8B, 0x5F, 0x14, 0xD4, 0x00, 0x00, 0x00, 0x00,
                                   0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    // The length is given because the picture contains zero bytes, at which a plain C string would
    // end.
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// Counting the calls tells an answer without an address from no answer yet, and one answer from
// two.
struct PlayAnswer {
    int calls = 0;
    std::optional<fnd::Url> url;

    static std::function<void(std::optional<fnd::Url>)> into(const std::shared_ptr<PlayAnswer>& answer) {
        // The callback owns a share of the answer, so it still has somewhere to write if it runs
        // after the test has let go of its own pointer.
        return [answer](std::optional<fnd::Url> url) {
            ++answer->calls;
            answer->url = std::move(url);
        };
    }
};

// There is no duration key here, so such a station reports 0 seconds.
std::shared_ptr<Radio> station(const std::string& permalink, const std::string& logo = "") {
    return Radio::make(
        fnd::Value{{"name", "Jazz Nine"}, {"description", "Jazz from Lyon"}, {"permalink", permalink}, {"logo", logo}});
}

// The logo request runs on a thread of its own: on the main thread it is refused.
std::shared_ptr<ui::Image> artworkOf(const std::shared_ptr<Radio>& radio) {
    std::shared_ptr<ui::Image> image;
    bool answered = false;
    std::thread worker([&] {
        radio->requestArtwork([&](std::shared_ptr<ui::Image> answer) {
            image = std::move(answer);
            answered = true;
        });
    });
    // The callback has run by the time the worker ends, so after the join both locals are final
    // and can be read without a lock.
    worker.join();
    EXPECT_TRUE(answered);
    return image;
}

TEST(RadioTest, AnswersAsAMediaItemOfTheRadioSource) {
    auto radio = Radio::make(fnd::Value{{"name", "Jazz Nine"},
                                        {"description", "Jazz from Lyon"},
                                        {"permalink", "radios/jazz-nine"},
                                        {"duration", 1800}});
    EXPECT_EQ(radio->identifier(), "radios/jazz-nine");
    EXPECT_EQ(radio->name(), "Jazz Nine");
    EXPECT_FALSE(radio->isCollection());
    EXPECT_EQ(radio->mediaType(), OVMediaContentType::audio);
    EXPECT_EQ(radio->mediaSource(), OVMusicDataStoreType::OVMusicDataStoreTypeRadio);
    EXPECT_EQ(radio->albumName(), "Jazz from Lyon");
    // The one description answers both as the album and as the artist.
    EXPECT_EQ(radio->artistName(), "Jazz from Lyon");

    std::optional<bool> available;
    // The callback must run inside the call, because the result is compared on the next line.
    radio->requestAvailability([&](bool answer) { available = answer; });
    EXPECT_EQ(available, true);
    std::optional<double> duration;
    radio->requestDuration([&](double seconds) { duration = seconds; });
    EXPECT_EQ(duration, 1800.0);
    // The station is a temporary that is gone after this statement, so the answer has to come
    // within it. The variable still holds 1800.0 from before, so 0.0 shows that the callback ran
    // again.
    station("radios/x")->requestDuration([&](double seconds) { duration = seconds; });
    EXPECT_EQ(duration, 0.0);
}

TEST(RadioTest, ThePlayAddressIsTheFirstStreamThatIsAWebAddress) {
    RadioServiceFixture service;
    struct Case {
        const char* what;
        int status;
        std::string body;
        std::optional<std::string> url;
    };
    // An accepted address comes back as it was sent: "HTTPS" keeps its capitals, so the scheme is
    // matched in either case but not rewritten. A refused address, a failed request and an
    // unreadable body all end the same way, as an answer without an address.
    const std::vector<Case> cases = {
        {"HLS first", 200,
         R"({"body":{"content":{"streams":[{"protocol":"hls","url":"https://s.example.test/a.m3u8"},
            {"protocol":"http","url":"http://s.example.test/live.mp3"}]}}})",
         "http://s.example.test/live.mp3"},
        {"https", 200, R"({"body":{"content":{"streams":[{"url":"HTTPS://s.example.test:8443/live"}]}}})",
         "HTTPS://s.example.test:8443/live"},
        {"no stream", 200, R"({"body":{"content":{"streams":[]}}})", std::nullopt},
        {"only HLS", 200, R"({"body":{"content":{"streams":[{"protocol":"HLS","url":"https://s/a.m3u8"}]}}})",
         std::nullopt},
        {"a file", 200, R"({"body":{"content":{"streams":[{"url":"file:///etc/passwd"}]}}})", std::nullopt},
        {"another scheme", 200, R"({"body":{"content":{"streams":[{"url":"rtsp://s.example.test/live"}]}}})",
         std::nullopt},
        {"relative", 200, R"({"body":{"content":{"streams":[{"url":"/live.mp3"}]}}})", std::nullopt},
        {"no host", 200, R"({"body":{"content":{"streams":[{"url":"http:///live.mp3"}]}}})", std::nullopt},
        {"failed", 404, R"({})", std::nullopt},
        {"not JSON", 200, "<html>", std::nullopt},
    };
    int number = 0;
    for (const Case& c : cases) {
        // A permalink of its own gives each case its own route, so an earlier case's answer cannot
        // be served again.
        const std::string permalink = "radios/r" + std::to_string(++number);
        // The handler runs after this statement, so it keeps a pointer to the element in cases,
        // which outlasts the round.
        const Case* current = &c;
        service.catalogueServer().route("/Pillow/" + permalink + "/play",
                                        [current](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
                                            exchange.respond(current->status, kJson, current->body);
                                        });
        auto radio = station(permalink);
        auto answer = std::make_shared<PlayAnswer>();
        radio->requestPlayURL(PlayAnswer::into(answer));
        // Set before the call returns, even where the address is refused later, because that is
        // decided once the answer is in.
        EXPECT_NE(radio->currentRequest, nullptr) << c.what;
        ASSERT_TRUE(MainQueuePump::runUntil([&] { return answer->calls > 0; })) << c.what;
        EXPECT_EQ(answer->calls, 1) << c.what;
        if (c.url) {
            ASSERT_TRUE(answer->url.has_value()) << c.what;
            EXPECT_EQ(answer->url->absoluteString(), *c.url) << c.what;
        } else {
            EXPECT_FALSE(answer->url.has_value()) << c.what;
        }
        auto requests = service.catalogueServer().requests();
        ASSERT_FALSE(requests.empty());
        // The server's log grows from round to round, so its last entry belongs to this case.
        EXPECT_EQ(requests.back().method, "GET") << c.what;
        EXPECT_EQ(requests.back().path, "/Pillow/" + permalink + "/play") << c.what;
        EXPECT_EQ(requests.back().query, "") << c.what;
    }
}

TEST(RadioTest, EachPlayRequestAnswersAndTheLastOneIsTheStationsOwn) {
    RadioServiceFixture service;
    std::atomic<bool> release{false};
    service.catalogueServer().route(
        "/Pillow/radios/held/play", [&](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
            // Holds each answer until the test lets go, so the second request starts while the
            // first is still open.
            exchange.waitUntil(release);
            exchange.respond(200, kJson, R"({"body":{"content":{"streams":[{"url":"http://s/a"}]}}})");
        });
    auto radio = station("radios/held");
    auto first = std::make_shared<PlayAnswer>();
    auto second = std::make_shared<PlayAnswer>();
    radio->requestPlayURL(PlayAnswer::into(first));
    auto firstHandle = radio->currentRequest;
    radio->requestPlayURL(PlayAnswer::into(second));
    EXPECT_NE(radio->currentRequest, firstHandle);
    release = true;
    // Both callbacks must run: the second request takes over currentRequest but does not cancel
    // the first.
    ASSERT_TRUE(MainQueuePump::runUntil([&] { return first->calls == 1 && second->calls == 1; }));
    EXPECT_TRUE(first->url.has_value());
    EXPECT_TRUE(second->url.has_value());

    // A station that goes away takes its request with it; the player hears there is nothing to play.
    release = false;
    auto gone = std::make_shared<PlayAnswer>();
    // The temporary station is destroyed at the end of this statement while the server is still
    // holding its answer, so the empty answer comes from the station's going and not from the
    // server.
    station("radios/held")->requestPlayURL(PlayAnswer::into(gone));
    ASSERT_TRUE(MainQueuePump::runUntil([&] { return gone->calls == 1; }));
    EXPECT_FALSE(gone->url.has_value());
    // Lets the held handler finish; otherwise it would still be waiting when the server is torn
    // down.
    release = true;
}

TEST(RadioTest, TheLogoIsFetchedOnlyFromAWebAddressAndWithinItsCap) {
    LoopbackServer images;
    const std::string png = redPng();
    images.route("/logo.png", [&](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
        exchange.respond(200, {{"Content-Type", "image/png"}}, png);
    });
    images.route("/huge.png", [&](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
        std::string body = png;
        // One byte over the cap is refused, while /atcap.png is filled to exactly the cap and
        // accepted, so the limit itself is allowed.
        body.resize(Radio::kMaximumLogoBytes + 1, '\0');
        exchange.respond(200, {{"Content-Type", "image/png"}}, body);
    });
    // Padding after the picture's end does not stop it from decoding, so the size alone decides these two.
    images.route("/atcap.png", [&](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
        std::string body = png;
        body.resize(Radio::kMaximumLogoBytes, '\0');
        exchange.respond(200, {{"Content-Type", "image/png"}}, body);
    });
    images.route("/text", [](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
        exchange.respond(200, {{"Content-Type", "text/plain"}}, "not a picture");
    });
    images.route("/missing.png",
                 [](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) { exchange.respond(404); });

    auto image = artworkOf(station("radios/a", images.url("/logo.png")));
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(images.requests().size(), 1u);
    // The logo's address is the service's text and may name any host, so no credentials may go
    // with the request.
    EXPECT_FALSE(images.requests()[0].headers.contains("Authorization"));

    EXPECT_NE(artworkOf(station("radios/a", images.url("/atcap.png"))), nullptr);
    // These fail by size, by content and by status, and the caller gets the same null for each.
    for (const char* path : {"/huge.png", "/text", "/missing.png"}) {
        EXPECT_EQ(artworkOf(station("radios/a", images.url(path))), nullptr) << path;
    }
    // Counted after the served cases, so the comparison at the end shows that none of the refused
    // addresses reached the server. The ftp one has the right port and path, so its scheme alone
    // rules it out.
    const size_t fetched = images.requests().size();
    for (const std::string& logo : {std::string(), std::string("file:///etc/hostname"), std::string("logo.png"),
                                    "ftp://127.0.0.1:" + std::to_string(images.port()) + "/logo.png"}) {
        EXPECT_EQ(artworkOf(station("radios/a", logo)), nullptr) << logo;
    }
    EXPECT_EQ(images.requests().size(), fetched);
}

// Kept outside the test so that the handler can count without capturing anything.
std::atomic<int> brokenPreconditions{0};

TEST(RadioTest, TheLogoIsNeverFetchedOnTheMainThread) {
    LoopbackServer images;
    images.route("/logo.png", [](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
        exchange.respond(200, {{"Content-Type", "image/png"}}, redPng());
    });
    // This handler counts and returns, so requestArtwork carries on after the broken precondition
    // and still has to answer.
    auto previous = fnd::setPreconditionHandler([](const fnd::PreconditionFailure&) { ++brokenPreconditions; });
    bool answered = false;
    std::shared_ptr<ui::Image> image;
    // Called directly on the test's thread, the main one, instead of through artworkOf.
    station("radios/a", images.url("/logo.png"))->requestArtwork([&](std::shared_ptr<ui::Image> answer) {
        answered = true;
        image = std::move(answer);
    });
    // Put back before the expectations, so that later failures go to the earlier handler again.
    fnd::setPreconditionHandler(previous);
    EXPECT_EQ(brokenPreconditions.load(), 1);
    EXPECT_TRUE(answered);
    EXPECT_EQ(image, nullptr);
    // The refusal comes before any fetch: the route exists and would have served a picture.
    EXPECT_TRUE(images.requests().empty());
}

} // namespace
