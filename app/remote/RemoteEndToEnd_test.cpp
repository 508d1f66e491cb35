// The built program on a private X display with openbox, a private sound server playing a tone and a private
// avahi-daemon, driven from the test phone as a user's phone drives it: the phone finds the computer as
// "_orvo3._tcp", the user accepts it in the invite alert and the phone first hears the whole engine state; turning
// the booster on and up from the phone raises what the sound server's monitor hears by the booster's gain, and
// turning it off takes that away; a phone that comes back with its pairing secret is let in without a question.

#include "app/director/testsupport/ProgramOnDesktopTest.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVMacPacketGenerator.h"
#include "app/effects/OVPreampGainFactor.h"
#include "app/mainwindow/OVRouter.h"
#include "frameworks/nearbykit/LTDeviceBrowser.h"
#include "frameworks/nearbykit/LTDeviceSession.h"
#include "frameworks/nearbykit/LTRemoteDevice.h"
#include "frameworks/nearbykit/testsupport/LTTestPhone.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testsupport/Eventually.h"
#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/net/testsupport/PrivateAvahiDaemon.h"
#include "platform/ui/testsupport/UiTest.h"
#include "platform/ui/testsupport/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

namespace {

using directortest::DesktopTestServer;
using G = OVMacPacketGenerator;

constexpr const char* kAvahiChild = "RemoteAvahiChild.DISABLED_Run";
constexpr const char* kPhoneName = "Field-Phone";
// The invite alert's first button ("Accept"), from the window's bottom-right corner: the alerts' right margin and
// half a button across, the bottom margin and half a button up.
constexpr int kAcceptFromRight = 38 + 49;
constexpr int kAcceptFromBottom = 16 + 12;
// How long a returning phone is watched for a question it must not get.
constexpr double kNoQuestionSeconds = 5;

// The daemon's own process: the test program started again in its namespaces.
TEST(RemoteAvahiChild, DISABLED_Run) {
    FAIL() << net::test::PrivateAvahiDaemon::runDaemonInNamespace();
}

// The program's own profiles with every effect off but the pre-amplifier at 0 dB and the booster, which is off at a
// level of 1: what comes out is the tone times the pre-amplifier's headroom until the phone turns the booster on.
fnd::Value boosterOffProfiles() {
    return directortest::editedDefaultProfiles([](fnd::Value& setting, const std::string& identifier) {
        const bool preamp = identifier == oveffects::kPreampGainIdentifier;
        setting.set("SettingState", preamp);
        if (preamp) {
            setting.set("SettingValues", fnd::Value{{"0", 0.0}});
        }
        if (identifier != oveffects::kGainLiftIdentifier) {
            return;
        }
        fnd::Value values = setting["SettingValues"];
        if (fnd::Dictionary* entries = values.asDictionary()) {
            for (auto& [key, value] : *entries) {
                if (value.isDictionary()) {
                    value.set("0", 1.0);
                    value.set("2", 0);
                }
            }
        }
        values.set("0", 1.0);
        values.set("2", 0);
        setting.set("SettingValues", std::move(values));
    });
}

std::string request(const fnd::Value& body) {
    const fnd::Expected<std::string> text = fnd::Json::stringify(body);
    return text ? *text : std::string();
}

class RemoteEndToEnd : public directortest::ProgramOnDesktopTest {
protected:
    void TearDown() override {
        phone_.reset();
        ProgramOnDesktopTest::TearDown();
    }

    // The program on a display with a window manager, the sound server and the daemon, the remote switched on and
    // the keep-on-Dock question answered; returns once a tone comes out of the program. Skips or fails the test
    // otherwise (callers return when HasFatalFailure() or IsSkipped() says so).
    void launchWithDaemon() {
        program_ = directortest::builtProgram();
        if (const std::string why = directortest::whyNotRunnable(program_); !why.empty()) {
            GTEST_SKIP() << why;
        }
        avahi_ = std::make_unique<net::test::PrivateAvahiDaemon>(kAvahiChild);
        if (const std::string why = avahi_->whyUnavailable(); !why.empty()) {
            GTEST_SKIP() << "no private avahi-daemon for the phone to find the computer through: " << why;
        }
        ORVO_SKIP_WITHOUT_XVFB(XvfbDisplay::WindowManager::Openbox);
        std::string why;
        display_ = XvfbDisplay::start(XvfbDisplay::WindowManager::Openbox, &why);
        if (!display_) {
            if (XvfbDisplay::missingIsFailure()) {
                FAIL() << why;
            }
            GTEST_SKIP() << why;
        }
        server_ = std::make_unique<DesktopTestServer>();
        DesktopTestServer& server = *server_;
        ORVO_REQUIRE_DESKTOP_SERVER(server);
        ASSERT_TRUE(avahi_->start()) << "the private avahi-daemon did not start";
        directortest::writeDefaults(server, std::string("<key>RemoteEnabled</key><true/><key>") +
                                                OVRouter::kDockAlertHandler + "</key><false/><key>" +
                                                OVRouter::kVisibilityOfDock + "</key><false/>");
        ASSERT_TRUE(directortest::writeSettingsStore(server, boosterOffProfiles()));
        log_ = server.homeDirectory() + "/orvo3d.log";
        orvo_ = directortest::launchProgram(server, program_, log_, display_->name(),
                                            {"DBUS_SYSTEM_BUS_ADDRESS=" + avahi_->busAddress(), "ORVO_LOG_DEBUG=1"});
        ASSERT_GT(orvo_, 0);
        ASSERT_TRUE(XvfbDisplay::waitFor([&] {
            return !(window_ = directortest::visibleMainWindow(*display_)).empty();
        })) << "the main window never appeared\n"
            << logs();
        ASSERT_TRUE(directortest::probesSettleAt(server, plainLevel(), directortest::halfDecibelOf(plainLevel())))
            << "the tone never came out of the program unboosted\n"
            << logs();
        phone_ = LTTestPhone::make(kPhoneName, "test.remote.phone");
    }

    static double plainLevel() { return directortest::kToneAmplitude * oveffects::preampGainPart(0.0f); }

    // Turns the run loop, where the phone's session and browser report, until `done` holds or the bound passes.
    static bool eventually(const std::function<bool()>& done) { return directortest::eventually(done); }
    // The same for what shows on the display, within the display's bound: the phone's invitation goes on (its
    // resolution and connection report on the run loop) while the test looks for the program's question.
    static bool onScreen(const std::function<bool()>& done) {
        return XvfbDisplay::waitFor(done, [] { fnd::RunLoop::main().runOnce(); });
    }

    // The computer as the phone's browser found it on the daemon.
    std::shared_ptr<LTRemoteDevice> computerFound() {
        phone_->startBrowsing();
        std::shared_ptr<LTRemoteDevice> found;
        eventually([&] {
            const auto devices = phone_->browser().nearbyDevices();
            found = devices.empty() ? nullptr : devices.front();
            return found != nullptr;
        });
        return found;
    }

    // The program's question about the phone; empty while there is none. The program's alerts are windows without a
    // title, as is the feedback it shows when a phone connects or leaves: once the question has been seen, a window
    // is taken for it only at the question's size.
    std::string inviteQuestion() const {
        std::istringstream ids(display_->run({"xdotool", "search", "--onlyvisible", "--classname", "orvo3d"}));
        for (std::string id; ids >> id;) {
            std::string name = display_->run({"xdotool", "getwindowname", id});
            while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) {
                name.pop_back();
            }
            if (!name.empty()) {
                continue;
            }
            const std::optional<directortest::WindowFrame> frame = directortest::frameOf(*display_, id);
            if (frame && (!questionFrame_ ||
                          (frame->width == questionFrame_->width && frame->height == questionFrame_->height))) {
                return id;
            }
        }
        return {};
    }

    // The packets the phone has had so far, and the context of one of them.
    size_t packetCount() const { return phone_->packets().size(); }
    fnd::Value contextOf(const LTPacket& packet) const {
        const fnd::Expected<fnd::Value> decoded = fnd::Json::parse(packet.packetInformation);
        return decoded ? (*decoded)[G::kRemoteContextInfoKey] : fnd::Value();
    }

    void capture(const std::string& window, const std::string& name) const {
        const std::optional<directortest::WindowFrame> frame = directortest::frameOf(*display_, window);
        ASSERT_TRUE(frame) << "the window's frame is unknown";
        const std::string path = ui::test::UiTest::outputPath("remote-end-to-end-" + name + ".png");
        EXPECT_TRUE(display_->writePNG(frame->x, frame->y, frame->width, frame->height, path))
            << "the capture " << path << " could not be written";
        std::cout << "capture: " << path << "\n";
    }

    fnd::test::TemporaryHome home_{"orvo-remote-phone"};
    std::unique_ptr<net::test::PrivateAvahiDaemon> avahi_;
    std::shared_ptr<LTTestPhone> phone_;
    std::optional<directortest::WindowFrame> questionFrame_;
};

TEST_F(RemoteEndToEnd, APhoneIsAcceptedOnceBoostsTheSoundAndComesBackWithoutAQuestion) {
    launchWithDaemon();
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    DesktopTestServer& server = *server_;

    // Pairing: found on the network, asked about once, accepted by a click.
    const std::shared_ptr<LTRemoteDevice> computer = computerFound();
    ASSERT_TRUE(computer) << "the phone never found \"_orvo3._tcp\" on the daemon\n" << logs();
    ASSERT_TRUE(phone_->invite(computer->peerID()))
        << "the phone could not open a connection to " << computer->peerID();
    std::string question;
    ASSERT_TRUE(onScreen([&] { return !(question = inviteQuestion()).empty(); })) << "the invite alert never appeared\n"
                                                                                  << logs();
    questionFrame_ = directortest::frameOf(*display_, question);
    capture(question, "invite");
    ASSERT_TRUE(directortest::clickFromBottomRight(*display_, question, kAcceptFromRight, kAcceptFromBottom))
        << "the invite alert never held still to be clicked";
    ASSERT_TRUE(eventually([&] { return phone_->isConnected() && packetCount() > 0; }))
        << "the phone was not let in after \"Accept\"\n"
        << logs();
    // The alert fades out after the answer: it goes within the bound, not at once.
    EXPECT_TRUE(onScreen([&] { return inviteQuestion().empty(); })) << "the invite alert stayed after \"Accept\"";
    const LTPacket first = phone_->packets().front();
    ASSERT_EQ(first.packetType, G::kEngineStateType) << "the first packet is not the engine state";
    const fnd::Value engine = contextOf(first);
    EXPECT_FALSE(engine[G::kOrvoActiveKey].boolValue(true)) << engine.description();
    const double maximum = engine[G::kMaxOrvoVolumeKey].doubleValue();
    ASSERT_GT(maximum, 1.0) << "the engine state names no booster range: " << engine.description();

    // Boost from the phone: on, then dragged to the top and let go.
    phone_->send(G::kRequestType, request({{"RemoteRequestType", 21}, {G::kOrvoActiveKey, true}}));
    phone_->send(G::kRequestType, request({{"RemoteRequestType", 24}, {G::kCurrentOrvoVolumeKey, maximum}}));
    phone_->send(G::kRequestType, request({{"RemoteRequestType", 37}, {G::kCurrentOrvoVolumeKey, maximum}}));
    const double boosted = plainLevel() * maximum;
    EXPECT_TRUE(directortest::probesSettleAt(server, boosted, directortest::halfDecibelOf(boosted)))
        << "the phone's boost never reached the monitor at the booster's gain " << maximum << "\n"
        << logs();
    capture(window_, "boosted");

    phone_->send(G::kRequestType, request({{"RemoteRequestType", 21}, {G::kOrvoActiveKey, false}}));
    EXPECT_TRUE(directortest::probesSettleAt(server, plainLevel(), directortest::halfDecibelOf(plainLevel())))
        << "turning the booster off from the phone did not take its gain away\n"
        << logs();

    // Away and back: the pairing secret lets the phone in without a question, and it hears the state again.
    phone_->session().disconnect();
    ASSERT_TRUE(eventually([&] { return !phone_->isConnected(); }));
    const size_t before = packetCount();
    ASSERT_TRUE(phone_->invite(computer->peerID()));
    // Nothing but the run loop while the phone proves itself: the phone answers the program's challenge on this
    // loop, and looking at the display meanwhile (a few tools run each time) could hold that answer past its window.
    const bool connected = eventually([&] { return phone_->isConnected() && packetCount() > before; });
    bool asked = !inviteQuestion().empty();
    ASSERT_TRUE(connected) << "the returning phone was not let in" << (asked ? " (it was asked about)" : "") << "\n"
                           << logs();
    const auto watchUntil = std::chrono::steady_clock::now() + std::chrono::duration<double>(kNoQuestionSeconds);
    while (!asked && std::chrono::steady_clock::now() < watchUntil) {
        asked = !inviteQuestion().empty();
        fnd::RunLoop::main().runOnce();
    }
    EXPECT_FALSE(asked) << "a phone with its pairing secret was asked about again";
    EXPECT_EQ(phone_->packets()[before].packetType, G::kEngineStateType);

    ASSERT_EQ(::kill(orvo_, SIGTERM), 0);
    EXPECT_EQ(server.wait(orvo_, 120), 0) << "the program did not end cleanly\n" << logs();
    orvo_ = -1;
}

} // namespace
