// The built program plays an internet radio station through the effects, as a user meets it. The radio service is
// on loopback: a token server and a catalogue server over TLS from a test authority, both requiring the client
// certificate, named by the test's own bundle folder's deployment file (with the certificate and the authority as
// its anchor); the station's stream is a plain-HTTP 1 kHz MP3. The station is stored as the active one and every
// profile is reduced to the booster. The program restores the station without playing it; a click on the bar's play
// button brings the tone out on the user's sink at the booster's gain. On the way the catalogue refuses the first
// play request (no token yet), one token request carries the client certificate, the play request comes again with
// the bearer token, and neither the stream nor the logo is asked for with it. A restart restores the station again.

#include "app/director/testsupport/MusicPlayerOnDesktop.h"
#include "app/mainwindow/testsupport/BuiltProgram.h"
#include "app/music/OVRadioMusicQueue.h"
#include "app/radio/testsupport/RadioServiceFixture.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/media/testsupport/MediaFixtures.h"
#include "platform/net/testsupport/LoopbackServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace directortest;
using net::test::LoopbackServer;

// The stored station; its permalink names the catalogue's play route.
constexpr const char* kPermalink = "radios/orvo-e2e-station";
constexpr const char* kPlayPath = "/Pillow/radios/orvo-e2e-station/play";
constexpr const char* kStreamPath = "/station.mp3";
constexpr const char* kLogoPath = "/logo.png";
const MusicSong kStation{kPermalink, "Orvo Test Tone Radio", 1000};
constexpr const char* kStationDescription = "A steady tone at one kilohertz";

const net::HttpHeaders kJson{{"Content-Type", "application/json"}};

// One answer of the catalogue's play route: what bearer came and what the route said to it.
struct PlayExchange {
    std::string authorization;
    int status = 0;
};

class RadioEndToEnd : public MusicPlayerOnDesktopTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(writeStream());
        routePlay();
        ASSERT_NO_FATAL_FAILURE(writeBundle());
        extraDefaults_ = stationDefaults();
        extraEnvironment_.push_back(std::string(fnd::Bundle::kBundleDirEnvironmentKey) + "=" + service_.folder());
        startWithQueue({}, SavedMusicQueue{});
    }

    void TearDown() override {
        MusicPlayerOnDesktopTest::TearDown();
        stream_.stop();
    }

    // The station's stream: long enough that it never ends while the test listens; both channels the same tone at
    // the level the songs of the music player's tests have.
    void writeStream() {
        media::test::ToneRecipe recipe;
        recipe.container = "mp3";
        recipe.seconds = kSongSeconds;
        recipe.frequencies = {kStation.frequency, kStation.frequency};
        recipe.amplitude = kSongAmplitude;
        const std::string path = service_.folder() + "/station.mp3";
        ASSERT_EQ(media::test::writeTone(path, recipe), "");
        auto bytes = fnd::FileSystem::read(path);
        ASSERT_TRUE(bytes.ok());
        std::string mp3(bytes.value().begin(), bytes.value().end());
        stream_.route(kStreamPath, [mp3 = std::move(mp3)](const LoopbackServer::Request&,
                                                          LoopbackServer::Exchange& exchange) {
            exchange.respond(200, {{"Content-Type", "audio/mpeg"}}, mp3);
        });
        const std::vector<uint8_t> png = media::test::tinyPng();
        stream_.route(kLogoPath, [png = std::string(png.begin(), png.end())](const LoopbackServer::Request&,
                                                                           LoopbackServer::Exchange& exchange) {
            exchange.respond(200, {{"Content-Type", "image/png"}}, png);
        });
    }

    // The play route answers the stream's address to the bearer handed out last and 401 to any other, and keeps
    // what it answered.
    void routePlay() {
        const std::string body = R"({"body":{"content":{"streams":[{"protocol":"hls","url":")" +
                                 stream_.url("/station.m3u8") + R"("},{"protocol":"http","url":")" +
                                 stream_.url(kStreamPath) + R"("}]}}})";
        service_.catalogueServer().route(kPlayPath, [this, body](const LoopbackServer::Request& request,
                                                                 LoopbackServer::Exchange& exchange) {
            const std::string authorization = request.headers.value("Authorization").value_or("");
            const std::string token = service_.currentAccessToken();
            const int status = !token.empty() && authorization == "Bearer " + token ? 200 : 401;
            {
                std::lock_guard lock(mutex_);
                plays_.push_back({authorization, status});
            }
            exchange.respond(status, kJson, status == 200 ? body : R"({"error":"invalid_token"})");
        });
    }

    // The test's own bundle: the built program's plus the deployment file naming the loopback service, the client
    // certificate and the test authority as an anchor.
    void writeBundle() {
        const std::string placed = mainwindowtest::placeBuiltBundle(service_.folder());
        ASSERT_TRUE(placed.empty()) << placed;
        const RadioServiceConfiguration configuration = service_.configuration();
        auto entry = [](const std::string& key, const std::string& value) {
            return "<key>" + key + "</key><string>" + value + "</string>";
        };
        const std::string secrets = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>" +
                                    entry("RadioTokenBaseURL", configuration.tokenBaseURL) +
                                    entry("RadioCatalogueBaseURL", configuration.catalogueBaseURL) +
                                    entry("RadioClientIdentifier", radio::test::RadioServiceFixture::kClientIdentifier) +
                                    entry("RadioClientCertificate", "client.p12") +
                                    entry("RadioClientCertificatePassPhrase",
                                          radio::test::RadioServiceFixture::kPassPhrase) +
                                    entry("TrustAnchors", "anchor.pem") + "</dict></plist>";
        ASSERT_TRUE(fnd::FileSystem::writeAtomically(service_.folder() + "/Secrets.plist", secrets, 0600).ok());
    }

    // The station as the radio queue stores it, with a logo on the plain server.
    std::string stationDefaults() const {
        auto text = [](const char* key, const std::string& value) {
            return "<key>" + std::string(key) + "</key><string>" + value + "</string>";
        };
        return "<key>" + std::string(OVRadioMusicQueue::kActiveRadioItemKey) + "</key><dict>" +
               text(OVRadioMusicQueue::kActiveRadioItemId, kStation.identifier) +
               text(OVRadioMusicQueue::kActiveRadioItemName, kStation.title) +
               text(OVRadioMusicQueue::kActiveRadioItemDescription, kStationDescription) +
               text(OVRadioMusicQueue::kActiveRadioItemLogo, stream_.url(kLogoPath)) + "</dict>";
    }

    std::vector<PlayExchange> plays() const {
        std::lock_guard lock(mutex_);
        return plays_;
    }

    size_t streamRequests() const {
        const auto requests = stream_.requests();
        return size_t(std::count_if(requests.begin(), requests.end(),
                                    [](const LoopbackServer::Request& r) { return r.path == kStreamPath; }));
    }

    // What the service and the stream server were asked, for a failure's message.
    std::string requestLog() const {
        std::string text = "play route:\n";
        for (const PlayExchange& play : plays()) {
            text += "  " + std::to_string(play.status) + " to \"" + play.authorization + "\"\n";
        }
        text += "token requests: " + std::to_string(service_.tokenRequestCount()) + "\nplain server:\n";
        for (const LoopbackServer::Request& request : stream_.requests()) {
            text += "  " + request.method + " " + request.target + "\n";
        }
        return text;
    }

    // One start's road to the stream, from the play-route exchanges after `playsBefore` on: every play request the
    // start sent before it held a token carried the bare bearer and was refused; one token request came in (the form
    // of four fields with our identifier, the client certificate presented); each refused request came again once
    // with the token handed out and got the stream's address (the program's views ask for the address too, so
    // requests sent once the token is held come on top). `start` counts the program's starts, each a new
    // process with no token of its own.
    void expectTokenRoad(size_t start, size_t playsBefore, const std::string& when) {
        auto thisStart = [&] {
            const std::vector<PlayExchange> all = plays();
            return std::vector<PlayExchange>(all.begin() + std::ptrdiff_t(std::min(playsBefore, all.size())), all.end());
        };
        auto countOf = [](const std::vector<PlayExchange>& exchanges, int status) {
            return size_t(std::count_if(exchanges.begin(), exchanges.end(),
                                        [status](const PlayExchange& p) { return p.status == status; }));
        };
        ASSERT_TRUE(XvfbDisplay::waitFor([&] {
            const auto exchanges = thisStart();
            return countOf(exchanges, 200) >= 1 && countOf(exchanges, 200) >= countOf(exchanges, 401);
        })) << when
            << ": the refused play requests were not all retried\n"
            << requestLog() << logs();
        const std::vector<PlayExchange> exchanges = thisStart();
        EXPECT_GE(countOf(exchanges, 401), 1u) << when << ": no play request was refused first\n" << requestLog();
        // Only the bare bearer is refused: a request sent again with the token is never refused again.
        const std::string token = "Bearer access-" + std::to_string(start);
        for (const PlayExchange& exchange : exchanges) {
            // The server reads a field's value without its trailing blank.
            EXPECT_EQ(exchange.authorization, exchange.status == 200 ? token : "Bearer")
                << when << "\n" << requestLog();
        }

        const auto tokens = service_.tokenServer().requests();
        ASSERT_EQ(tokens.size(), start) << when << ": one token request a start\n" << requestLog();
        const LoopbackServer::Request& request = tokens.back();
        EXPECT_EQ(request.method, "POST") << when;
        EXPECT_NE(request.clientSubject.find("Orvo Radio Test Client"), std::string::npos)
            << when << ": the client certificate was not presented (\"" << request.clientSubject << "\")";
        EXPECT_FALSE(request.headers.contains("Authorization")) << when;
        const auto fields = radio::test::RadioServiceFixture::formFields(request.body);
        EXPECT_EQ(fields.size(), 4u) << when << ": " << request.body;
        EXPECT_NE(std::find(fields.begin(), fields.end(),
                            std::pair<std::string, std::string>("client_id",
                                                                radio::test::RadioServiceFixture::kClientIdentifier)),
                  fields.end())
            << when;
    }

    // The station restored at a start: the bar names it and nothing comes out before play.
    void expectRestoredSilent(const std::string& when) {
        EXPECT_TRUE(barShowsTitle(kStation.title))
            << when << ": the bar shows " << lastShownTitle().value_or("no title") << "\n"
            << logs();
        screenshot("radio-" + when);
        StereoRecording heard;
        EXPECT_TRUE(staysSilentFor(1.0, heard))
            << when << ": the station began to play before play was clicked (peak " << heard.peak << ")\n"
            << logs();
    }

    // Play brings the tone at the booster's gain, from the stream asked for without a bearer (no request to the plain
    // server, stream or logo, carries one).
    void playAndHear(size_t streamsBefore, const std::string& when) {
        clickBar(BarButton::playPause);
        StereoRecording heard;
        const bool heardIt = hearsSong(kStation, heard);
        std::string streams;
        if (!heardIt) {
            screenshot("radio-failed-" + when);
            streams = streamsOnSinks(*server_);
        }
        ASSERT_TRUE(heardIt) << when << ": " << describeHeard(heard, kStation) << "\nstreams:\n"
                             << streams << requestLog() << logs();
        EXPECT_GT(streamRequests(), streamsBefore) << when << "\n" << requestLog();
        for (const LoopbackServer::Request& request : stream_.requests()) {
            EXPECT_FALSE(request.headers.contains("Authorization"))
                << when << ": " << request.target << " carried the bearer token";
        }
    }

    radio::test::RadioServiceFixture service_{radio::test::RadioServiceFixture::Options{false}};
    LoopbackServer stream_;
    mutable std::mutex mutex_;
    std::vector<PlayExchange> plays_;
};

TEST_F(RadioEndToEnd, TheStoredStationPlaysThroughTheBoosterAfterOneTokenRefreshAndComesBackAfterARestart) {
    ASSERT_NO_FATAL_FAILURE(expectTokenRoad(1, 0, "first-start"));
    ASSERT_NO_FATAL_FAILURE(expectRestoredSilent("first-start"));
    ASSERT_NO_FATAL_FAILURE(playAndHear(0, "play"));
    // Playing a restored station needs no other token.
    EXPECT_EQ(service_.tokenRequestCount(), 1u) << requestLog();

    const size_t playsBefore = plays().size();
    const size_t streamsBefore = streamRequests();
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_EQ(storedChoice(*server_, OVRadioMusicQueue::kActiveRadioItemKey)[OVRadioMusicQueue::kActiveRadioItemId]
                  .stringValue(),
              kStation.identifier);
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(expectTokenRoad(2, playsBefore, "after-quit"));
    ASSERT_NO_FATAL_FAILURE(expectRestoredSilent("after-quit"));
    ASSERT_NO_FATAL_FAILURE(playAndHear(streamsBefore, "play-after-quit"));
}

} // namespace
