#pragma once

// The built program's library browser with its three sources, on a private sound server, an X display with openbox
// and a session bus of the test's own. The services are on loopback: an HTTPS account server and the radio
// service's HTTPS token and catalogue servers, all with certificates from one test authority, named by the test's
// own bundle folder's deployment file (the authority as its anchor, the radio client certificate beside it); the
// stations' streams and logos come from a plain-HTTP server. The catalogue's search route lists two stations, the
// first a 1 kHz MP3; the home's music folder (named by user-dirs.dirs) holds "B", a 1.5 kHz tone; every profile is
// reduced to the booster. Nobody is signed in at the start. Headers only, for the end-to-end tests.

#include "app/browser/OVMusicBrowserController.h"
#include "app/browser/OVRadioStationColumn.h"
#include "app/browser/OVRadioValidator.h"
#include "app/controls/OVCustomPopOverWC.h"
#include "app/director/testsupport/MusicPlayerOnDesktop.h"
#include "app/mainwindow/OVRouter.h"
#include "app/mainwindow/testsupport/BuiltProgram.h"
#include "app/radio/testsupport/RadioServiceFixture.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/testsupport/PrivateSessionBus.h"
#include "platform/media/testsupport/MediaFixtures.h"
#include "platform/net/testsupport/LoopbackServer.h"
#include "platform/net/testsupport/TestCertificateAuthority.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace browser::test {

// One station of the fake catalogue: its permalink (which names its play route), texts, and the addresses of its
// stream and logo on the plain server.
struct FakeStation {
    std::string permalink;
    std::string name;
    std::string description;
    std::string streamPath;
    std::string logoPath;
};

class RadioBrowserOnDesktopTest : public directortest::MusicPlayerOnDesktopTest {
protected:
    using LoopbackServer = net::test::LoopbackServer;

    // The user who signs in, as the account server knows them.
    static constexpr const char* kEmail = "erin@example.test";
    static constexpr const char* kPassword = "tone-radio-7";
    static constexpr const char* kUserId = "u-78";
    static constexpr const char* kSession = "sess-78";
    // The account server's routes the sign-in goes through.
    static constexpr const char* kAccountTokenPath = "/users/appauthentication/";
    static constexpr const char* kCheckUserPath = "/users/checkuser/";
    static constexpr const char* kLoginPath = "/users/login/";
    static constexpr const char* kProfilePath = "/users/userinfo";
    // The catalogue's station search: the local stations and the search pop-over's radio tab both ask it.
    static constexpr const char* kSearchPath = "/Pillow/search";
    static constexpr const char* kMusicFolderName = "Musik";
    // A made-up application secret for the account requests' signatures.
    static constexpr const char* kAppSecret = "78e2e78e2e78e2e78e2e78e2e78e2e78e2e78e2e78e2e78e2e78e2e78e2e78e2";

    static inline const FakeStation kToneStation{"radios/orvo-tone-radio", "Orvo Tone Radio",
                                                 "A steady tone at one kilohertz", "/tone.mp3", "/logo-tone.png"};
    static inline const FakeStation kQuietStation{"radios/orvo-quiet-radio", "Orvo Quiet Radio", "Nothing at all",
                                                  "/quiet.mp3", "/logo-quiet.png"};
    // What the tone station's stream and the music folder's song sound like.
    static inline const directortest::MusicSong kToneHeard{"radios/orvo-tone-radio", "Orvo Tone Radio", 1000};
    static inline const directortest::MusicSong kSongB{"", "B.wav", 1500};

    void SetUp() override {
        if (!bus_.start()) {
            if (ui::test::XvfbDisplay::missingIsFailure()) {
                FAIL() << "dbus-daemon could not start a session bus";
            }
            GTEST_SKIP() << "dbus-daemon is not installed: the radio browser's end-to-end test skipped";
        }
        ASSERT_NO_FATAL_FAILURE(serveStreamsAndLogos());
        routeCatalogue();
        routeAccounts();
        ASSERT_NO_FATAL_FAILURE(writeBundle());
    }

    void TearDown() override {
        MusicPlayerOnDesktopTest::TearDown();
        accounts_.stop();
        plain_.stop();
    }

    // Brings up the display (with openbox: the login window and the pop-over are windows of their own) and the
    // sound server, writes the home (boosted profiles, the music folder with "B", the browser closed) and starts
    // the program. Skips or fails as MusicPlayerOnDesktopTest::startWithQueue does: a caller returns when
    // HasFatalFailure() or IsSkipped() says so.
    void start() {
        program_ = directortest::builtProgram();
        if (const std::string why = directortest::whyNotRunnable(program_); !why.empty()) {
            GTEST_SKIP() << why;
        }
        windowManager_ = XvfbDisplay::WindowManager::Openbox;
        ORVO_SKIP_WITHOUT_XVFB(windowManager_);
        std::string why;
        display_ = XvfbDisplay::start(windowManager_, &why);
        if (!display_) {
            if (XvfbDisplay::missingIsFailure()) {
                FAIL() << why;
            }
            GTEST_SKIP() << why;
        }
        server_ = std::make_unique<directortest::DesktopTestServer>();
        ORVO_REQUIRE_DESKTOP_SERVER(*server_);
        directortest::writeDefaults(*server_, directortest::musicQueueDefaults(directortest::SavedMusicQueue{}));
        ASSERT_TRUE(
            directortest::writeSettingsStore(*server_, directortest::boostOnlyProfiles(directortest::kMusicBoost)));
        ASSERT_NO_FATAL_FAILURE(writeMusicFolder());
        extraEnvironment_ = {std::string(fnd::Bundle::kBundleDirEnvironmentKey) + "=" + service_.folder(),
                             "DBUS_SESSION_BUS_ADDRESS=" + bus_.address()};
        startProgram();
    }

    // ---- Where things are in the main window (its own coordinates, top-left origin).

    // The bar (27 in from either side, 64 high, 15 above the bottom) holds the library button 16 in from its left
    // and the search button 16 in from its right, both 32 square and centred in the bar's height.
    std::pair<int, int> libraryButton() const { return {kBarSideMargin + 16 + 16, windowSize().second - 15 - 32}; }
    std::pair<int, int> searchButton() const {
        return {windowSize().first - kBarSideMargin - 16 - 16, windowSize().second - 15 - 32};
    }
    // The browser starts right under the title bar; the source outline takes its left 216 points, below a top bar
    // of 40.
    int browserTop() const { return static_cast<int>(OVRouter::kTitleBarHeight); }
    int outlineTop() const { return browserTop() + 40; }
    // Signed out, radio is the outline's first row alone: the sign-in entry (a row of 30).
    std::pair<int, int> signInEntry() const { return {100, outlineTop() + 15}; }
    // Signed in, the "Radio" heading heads the fixed entries, all rows of 30: "Local" first.
    std::pair<int, int> radioEntry(int row) const { return {100, outlineTop() + (row + 1) * 30 + 15}; }
    // The station column right of the outline: a header of 80 over rows of 68; a point on a row's title, away from
    // the logo (48 square, 16 in) and its play button.
    int stationColumnLeft() const { return static_cast<int>(OVMusicBrowserController::kRootColumnWidth); }
    std::pair<int, int> stationRow(int row) const {
        const int height = static_cast<int>(OVRadioStationColumn::kRowHeight);
        return {stationColumnLeft() + 200, browserTop() + 80 + row * height + height / 2};
    }
    std::pair<int, int> stationLogo(int row) const {
        const int height = static_cast<int>(OVRadioStationColumn::kRowHeight);
        return {stationColumnLeft() + 16 + 24, browserTop() + 80 + row * height + height / 2};
    }

    // ---- Where things are in the login window (its own coordinates): a left pane of 260 and a line, a title bar
    // of 44 and a line; in the screen beside them, 40 in and 64 down, the e-mail field (379 wide, 28 high) with
    // Continue (120 × 26) at its right end 48 below the field's top.
    static std::pair<int, int> loginEmailField() { return {261 + 40 + 379 / 2, 45 + 64 + 14}; }
    static std::pair<int, int> loginContinueButton() { return {261 + 40 + 379 - 60, 45 + 64 + 48 + 13}; }

    // ---- Where things are in the search pop-over (281 × 326, its own coordinates): the field across the top (8
    // in, 32 high), the "Radio" and "My Playlists" tabs side by side below it (28 high, 8 lower), the results
    // under them. Points keep to the left part: by a window at the screen's right edge the pop-over reaches past it.
    enum class SearchTab { radio, library };
    // The selected tab's fill (the search folder's, which lies above this one).
    static constexpr ui::Color kSelectedTabColor = ui::Color::rgb(40 / 256.0, 89 / 256.0, 169 / 256.0);
    static std::pair<int, int> searchField() { return {8 + 12 + 100, 8 + 16}; }
    static std::pair<int, int> searchTab(SearchTab tab) {
        return tab == SearchTab::radio ? std::pair{8 + 66, 8 + 32 + 8 + 14} : std::pair{8 + 132 + 30, 8 + 32 + 8 + 14};
    }
    // A point of a tab's fill (shown while it is the selected tab): below its title, clear of its rounded corner.
    static std::pair<int, int> searchTabFill(SearchTab tab) {
        return {(tab == SearchTab::radio ? 8 : 8 + 132) + 12, 8 + 32 + 8 + 26};
    }

    // ---- Looking.

    static bool colourNear(uint32_t rgb, const ui::Color& colour, int tolerance = 3) {
        const auto channel = [](uint32_t value, int shift) { return static_cast<int>((value >> shift) & 0xFF); };
        const auto near = [tolerance](int value, double wanted) { return std::abs(value - wanted * 255) <= tolerance; };
        return near(channel(rgb, 16), colour.redComponent()) && near(channel(rgb, 8), colour.greenComponent()) &&
               near(channel(rgb, 0), colour.blueComponent());
    }

    // Whether the browser is on screen: the source outline's panel colour at its left edge.
    bool browserShows() {
        return XvfbDisplay::waitFor([&] {
            locateWindow();
            return colourNear(pixel(8, browserTop() + 8), OVMusicBrowserController::kPanelColor);
        });
    }

    // Whether the pop-over shows that tab as the selected one.
    bool showsTabSelected(const std::string& popover, SearchTab tab) {
        const auto corner = display_->windowInfo(std::stoull(popover));
        if (!corner) {
            return false;
        }
        const auto [x, y] = searchTabFill(tab);
        return colourNear(display_->pixelAt(corner->x + x, corner->y + y), kSelectedTabColor, 8);
    }

    // Whether the login window's progress view covers its right pane (the e-mail check or the sign-in still out):
    // its dark fill low in the pane, where every screen of the window shows its grey background.
    bool showsLoginProgress(const std::string& login) {
        const std::optional<directortest::WindowFrame> frame = directortest::frameOf(*display_, login);
        const auto corner = display_->windowInfo(std::stoull(login));
        if (!frame || !corner) {
            return false;
        }
        const uint32_t rgb = display_->pixelAt(corner->x + 261 + 40 + 379 / 2, corner->y + frame->height - 40);
        return ((rgb >> 16) & 0xFF) < 0x30 && ((rgb >> 8) & 0xFF) < 0x30 && (rgb & 0xFF) < 0x30;
    }

    // Whether a station row's logo shows the fake's red picture (the placeholder is grey).
    bool showsRedLogo(int row) {
        locateWindow();
        const auto [x, y] = stationLogo(row);
        const uint32_t rgb = pixel(x, y);
        return ((rgb >> 16) & 0xFF) > 0xC0 && ((rgb >> 8) & 0xFF) < 0x40 && (rgb & 0xFF) < 0x40;
    }

    // The program's window other than the main window, once one shows and holds still; empty when none does.
    std::string otherWindow() {
        std::string other;
        std::optional<directortest::WindowFrame> before;
        XvfbDisplay::waitFor([&] {
            for (const std::string& window : programWindows()) {
                if (window != window_) {
                    const std::optional<directortest::WindowFrame> frame = directortest::frameOf(*display_, window);
                    const bool still = frame && before && *frame == *before;
                    before = frame;
                    if (still) {
                        other = window;
                    }
                    return still;
                }
            }
            return false;
        });
        return other;
    }

    // The login window's size for the main window's: the gate's insets.
    std::pair<int, int> expectedLoginSize() const {
        const auto [width, height] = windowSize();
        return {static_cast<int>(width - OVRadioValidator::kWidthInset),
                static_cast<int>(height - OVRadioValidator::kHeightInset)};
    }

    // ---- Acting.

    void clickIn(const std::string& window, int x, int y) const {
        display_->run(
            {"xdotool", "mousemove", "--sync", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
    }

    // The two presses go out close together: on a loaded machine a longer pause between them may already pass
    // the double-click interval.
    void doubleClick(int x, int y) const {
        display_->run({"xdotool", "mousemove", "--sync", "--window", window_, std::to_string(x), std::to_string(y),
                       "click", "--repeat", "2", "--delay", "10", "1"});
    }

    // Keys and text to whichever window has the keyboard, as a person types after a click: the pop-over and the
    // login window are the main window's children, which the window manager does not hand the focus to.
    void keysHere(const std::vector<std::string>& names) const {
        std::vector<std::string> command{"xdotool"};
        for (const std::string& name : names) {
            command.insert(command.end(), {"key", "--clearmodifiers", name});
        }
        display_->run(command);
    }
    void typeHere(const std::string& text) const { display_->run({"xdotool", "type", "--delay", "40", text}); }

    // The window the program last made its key window, as its debug log names it ("window 5 (level 101)"); empty
    // before it names one.
    std::string programKeyWindow() const {
        static const std::string kMarker = "ui: key window: ";
        const std::string text = directortest::readText(log_);
        const size_t at = text.rfind(kMarker);
        if (at == std::string::npos) {
            return {};
        }
        const size_t start = at + kMarker.size();
        const size_t end = text.find_first_of(",\n", start);
        return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }

    // Whether the program's keyboard is with a pop-over: the search pop-over takes it once it has faded in, and
    // until then a click into it only brings it the keyboard.
    bool popoverHasKeyboard() const {
        static const std::string kLevel = "(level " + std::to_string(OVCustomPopOverWC::kWindowLevel) + ")";
        const std::string key = programKeyWindow();
        return key.size() >= kLevel.size() && key.compare(key.size() - kLevel.size(), kLevel.size(), kLevel) == 0;
    }

    // ---- Telling what was seen when a step fails.

    // The program's windows on screen (each with its frame), the one the display gives the keyboard, and whether
    // the pop-over (when one is named) is still there: a step that fails says whether its clicks and keys could
    // have reached their window at all.
    std::string windowsSeen(const std::string& popover = {}) {
        std::istringstream printed(display_->run({"xdotool", "getwindowfocus"}));
        std::string focused;
        printed >> focused;
        const std::set<std::string> windows = programWindows();
        std::ostringstream text;
        text << "the program's windows on screen:";
        for (const std::string& window : windows) {
            text << "\n  " << window;
            if (window == window_) {
                text << " (main window)";
            } else if (window == popover) {
                text << " (pop-over)";
            }
            if (const std::optional<directortest::WindowFrame> frame = directortest::frameOf(*display_, window)) {
                text << " " << frame->width << " x " << frame->height << " at " << frame->x << ", " << frame->y;
            }
            if (window == focused) {
                text << ", has the keyboard";
            }
        }
        if (!popover.empty() && !windows.contains(popover)) {
            text << "\nthe pop-over " << popover << " is no longer shown";
        }
        text << "\nthe program's key window: " << programKeyWindow();
        if (!windows.contains(focused)) {
            text << "\nthe keyboard is with " << (focused.empty() ? "no window" : "window " + focused)
                 << ", none of the program's";
        }
        return text.str() + "\n";
    }

    // ---- Keeping what was seen: a window's contents, or the whole screen, as PNG in the test output folder.

    void shot(const std::string& window, const std::string& name) {
        const std::optional<directortest::WindowFrame> frame = directortest::frameOf(*display_, window);
        const auto corner = display_->windowInfo(std::stoull(window));
        if (!frame || !corner) {
            return;
        }
        writeShot(corner->x, corner->y, frame->width, frame->height, name);
    }

    // The main window with whatever lies over it (the login window, the pop-over).
    void screenShot(const std::string& name) {
        locateWindow();
        const auto [width, height] = windowSize();
        writeShot(origin_.x, origin_.y, width, height, name);
    }

    // The screen's width and height, as xdotool tells them.
    std::pair<int, int> screenSize() const {
        std::istringstream printed(display_->run({"xdotool", "getdisplaygeometry"}));
        std::pair<int, int> size;
        printed >> size.first >> size.second;
        return size;
    }

    // The pixels of a rectangle of the screen, cut to the screen (the display server refuses a rectangle that
    // reaches past it, and the refusal ends the process); empty when nothing of it is on screen.
    struct ScreenArea {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };
    ScreenArea onScreen(int x, int y, int width, int height) const {
        const auto [screenWidth, screenHeight] = screenSize();
        ScreenArea area;
        area.x = std::clamp(x, 0, screenWidth);
        area.y = std::clamp(y, 0, screenHeight);
        area.width = std::clamp(x + width, 0, screenWidth) - area.x;
        area.height = std::clamp(y + height, 0, screenHeight) - area.y;
        return area;
    }

    // A window's pixels as they are on screen now; empty when it has none there.
    std::vector<uint32_t> pixelsOf(const std::string& window) {
        const std::optional<directortest::WindowFrame> frame = directortest::frameOf(*display_, window);
        const auto corner = display_->windowInfo(std::stoull(window));
        if (!frame || !corner) {
            return {};
        }
        const ScreenArea area = onScreen(corner->x, corner->y, frame->width, frame->height);
        return display_->pixelsIn(area.x, area.y, area.width, area.height);
    }

    void writeShot(int x, int y, int width, int height, const std::string& name) {
        const ScreenArea area = onScreen(x, y, width, height);
        if (area.width <= 0 || area.height <= 0) {
            return;
        }
        x = area.x;
        y = area.y;
        width = area.width;
        height = area.height;
        // The PulseAudio and PipeWire runs of a test go on at the same time and share the output folder.
        const bool pipeWire = server_ && server_->kind() == directortest::DesktopTestServer::Kind::PipeWire;
        const std::string path =
            ui::test::UiTest::outputPath("radio-browser-end-to-end-" + name + (pipeWire ? "-pipewire" : "") + ".png");
        EXPECT_TRUE(display_->writePNG(x, y, width, height, path))
            << "the screenshot " << path << " could not be written";
        std::cout << "screenshot: " << path << "\n";
    }

    // Listens until `song` comes out at the booster's gain; fails the step with what was heard otherwise.
    void hear(const directortest::MusicSong& song, const std::string& step) {
        directortest::StereoRecording heard;
        const bool heardIt = hearsSong(song, heard);
        if (!heardIt) {
            screenShot("failed-" + step);
        }
        ASSERT_TRUE(heardIt) << step << ": " << describeHeard(heard, song) << "\nstreams:\n"
                             << directortest::streamsOnSinks(*server_) << windowsSeen() << requestLog() << logs();
    }

    // ---- What the servers heard.

    std::vector<LoopbackServer::Request> requestsTo(const LoopbackServer& server, const std::string& path) const {
        std::vector<LoopbackServer::Request> found;
        for (const LoopbackServer::Request& request : server.requests()) {
            if (request.path == path) {
                found.push_back(request);
            }
        }
        return found;
    }

    // The catalogue's station searches, by their "query" field ("" for the local stations' search).
    std::vector<std::string> stationSearches() {
        std::vector<std::string> queries;
        for (const LoopbackServer::Request& request : requestsTo(service_.catalogueServer(), kSearchPath)) {
            std::string query;
            for (const auto& [name, value] : radio::test::RadioServiceFixture::formFields(request.query)) {
                if (name == "query") {
                    query = value;
                }
            }
            queries.push_back(query);
        }
        return queries;
    }

    std::string requestLog() {
        std::string text = "account server:\n";
        for (const LoopbackServer::Request& request : accounts_.requests()) {
            text += "  " + request.method + " " + request.target + "\n";
        }
        text += "catalogue:\n";
        for (const LoopbackServer::Request& request : service_.catalogueServer().requests()) {
            text += "  " + request.method + " " + request.target + "\n";
        }
        text += "token requests: " + std::to_string(service_.tokenRequestCount()) + "\nplain server:\n";
        for (const LoopbackServer::Request& request : plain_.requests()) {
            text += "  " + request.method + " " + request.target + "\n";
        }
        return text;
    }

    radio::test::RadioServiceFixture service_{radio::test::RadioServiceFixture::Options{false}};
    LoopbackServer plain_;
    LoopbackServer accounts_{accountServerTls(service_.authority())};
    fnd::test::PrivateSessionBus bus_;

private:
    static LoopbackServer::Tls accountServerTls(const net::test::TestCertificateAuthority& authority) {
        const net::test::TestCertificateAuthority::Issued issued = authority.issueServer({"localhost"}, {"127.0.0.1"});
        return LoopbackServer::Tls{issued.certificatePem, issued.keyPem, {}};
    }

    // The tone station's stream (long enough never to end while a test listens, both channels the songs' level)
    // and the two stations' red logos; the quiet station is listed, never played.
    void serveStreamsAndLogos() {
        media::test::ToneRecipe recipe;
        recipe.container = "mp3";
        recipe.seconds = directortest::kSongSeconds;
        recipe.frequencies = {kToneHeard.frequency, kToneHeard.frequency};
        recipe.amplitude = directortest::kSongAmplitude;
        const std::string path = service_.folder() + "/tone.mp3";
        ASSERT_EQ(media::test::writeTone(path, recipe), "");
        auto bytes = fnd::FileSystem::read(path);
        ASSERT_TRUE(bytes.ok());
        const std::string mp3(bytes.value().begin(), bytes.value().end());
        plain_.route(kToneStation.streamPath,
                     [mp3](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
                         exchange.respond(200, {{"Content-Type", "audio/mpeg"}}, mp3);
                     });
        for (const FakeStation* station : {&kToneStation, &kQuietStation}) {
            plain_.route(station->logoPath, [](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
                exchange.respond(200, {{"Content-Type", "image/png"}}, redPng());
            });
        }
    }

    // A decodable 2 × 2 red PNG.
    static std::string redPng() {
        const unsigned char bytes[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49,
                                       0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02,
                                       0x00, 0x00, 0x00, 0xFD, 0xD4, 0x9A, 0x73, 0x00, 0x00, 0x00, 0x10, 0x49, 0x44,
                                       0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0x00, 0x44, 0x0C, 0x10, 0x0A,
                                       0x00, 0x1F, 0xEE, 0x03, 0xFD, 0x8B, 0x5F, 0x14, 0xD4, 0x00, 0x00, 0x00, 0x00,
                                       0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
        return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }

    std::string stationJson(const FakeStation& station) const {
        return R"({"name":")" + station.name + R"(","description":")" + station.description + R"(","permalink":")" +
               station.permalink + R"(","logo":")" + plain_.url(station.logoPath) + R"("})";
    }

    // The search route answers one page of both stations to the current bearer, whatever was searched; the tone
    // station's play route the address of its stream.
    void routeCatalogue() {
        service_.routeProtected(kSearchPath, R"({"body":{"page":0,"totalPages":1,"content":[)" +
                                                 stationJson(kToneStation) + "," + stationJson(kQuietStation) + "]}}");
        service_.routeProtected("/Pillow/" + kToneStation.permalink + "/play",
                                R"({"body":{"content":{"streams":[{"protocol":"http","url":")" +
                                    plain_.url(kToneStation.streamPath) + R"("}]}}})");
    }

    // The account server knows the user: an application token, the address as an account with a password, the
    // password's sign-in and the profile.
    void routeAccounts() {
        const auto json = [](std::string body) {
            return [body = std::move(body)](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
                exchange.respond(200, {{"Content-Type", "application/json"}}, body);
            };
        };
        accounts_.route(kAccountTokenPath, json(R"({"appaccesstoken":"e2e-app-token"})"));
        accounts_.route(kCheckUserPath, json(R"({"status":1015})"));
        accounts_.route(kLoginPath, json(std::string(R"({"status":1,"session":")") + kSession + R"(","userid":")" +
                                         kUserId + "\"}"));
        accounts_.route(kProfilePath, json(std::string(R"({"emailid":")") + kEmail + R"(","username":"erin"})"));
    }

    // The built program's bundle in the radio fixture's folder (beside its client certificate and the authority's
    // certificate, "anchor.pem") with a deployment file naming every loopback service.
    void writeBundle() {
        const std::string placed = mainwindowtest::placeBuiltBundle(service_.folder());
        ASSERT_TRUE(placed.empty()) << placed;
        const RadioServiceConfiguration radio = service_.configuration();
        const std::string accountBase = accounts_.url("/");
        const auto entry = [](const std::string& key, const std::string& value) {
            return "<key>" + key + "</key><string>" + value + "</string>";
        };
        const std::string secrets =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
            "<key>ltAppSecret</key><dict>" +
            entry("Standard", kAppSecret) + "</dict>" + entry("AccountAPI", accountBase) +
            entry("AccountAPITest", accountBase) + entry("RadioTokenBaseURL", radio.tokenBaseURL) +
            entry("RadioCatalogueBaseURL", radio.catalogueBaseURL) +
            entry("RadioClientIdentifier", radio::test::RadioServiceFixture::kClientIdentifier) +
            entry("RadioClientCertificate", "client.p12") +
            entry("RadioClientCertificatePassPhrase", radio::test::RadioServiceFixture::kPassPhrase) +
            entry("TrustAnchors", "anchor.pem") + "</dict></plist>";
        ASSERT_TRUE(fnd::FileSystem::writeAtomically(service_.folder() + "/Secrets.plist", secrets, 0600).ok());
    }

    // The music folder as a desktop names it (not the default "Music", so it is found through the file), with "B".
    void writeMusicFolder() {
        namespace fs = std::filesystem;
        const fs::path home(server_->homeDirectory());
        const fs::path userDirs = home / "config" / "user-dirs.dirs";
        fs::create_directories(userDirs.parent_path());
        std::ofstream(userDirs) << "XDG_MUSIC_DIR=\"$HOME/" << kMusicFolderName << "\"\n";
        const fs::path song = home / kMusicFolderName / kSongB.title;
        fs::create_directories(song.parent_path());
        ASSERT_TRUE(directortest::DesktopTestServer::writeSineWav(
            song.string(), kSongB.frequency, directortest::kSongAmplitude, directortest::kSongSeconds))
            << song;
    }
};

} // namespace browser::test
