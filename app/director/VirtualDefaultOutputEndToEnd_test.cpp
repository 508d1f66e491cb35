// The built program on a private sound server whose default output, before the program starts, is a virtual sink
// the user made (a null sink), with the product on and capture allowed but switching away from a virtual output
// never allowed: processing cannot start on its own, and the user is told why on screen and can allow it there.
// "Allow Switching" starts processing, played on that sink, and is remembered. On a private display with a window
// manager, as the user's desktop has.

#include "app/director/testsupport/ProgramWindow.h"
#include "app/director/testsupport/SettlingProbes.h"
#include "app/director/testsupport/ToneOnDesktopServer.h"
#include "app/effects/OVPreampGainFactor.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/testsupport/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace directortest;
using ui::test::XvfbDisplay;

constexpr const char* kVirtualMix = "virtual_mix";
constexpr double kBoost = 2.0;
// The question's first button, "Allow Switching", stands 38 points in from the right edge and 16 above the bottom,
// 24 high and at least 98 wide: a point 49 in from its right edge and 12 up from its bottom is inside it.
constexpr int kFirstButtonFromRight = 38 + 49;
constexpr int kButtonFromBottom = 16 + 12;

bool switchingAllowedIsStored(const DesktopTestServer& server) {
    auto plist = fnd::PropertyList::readFile(defaultsFile(server).string());
    const fnd::Value* value = plist && plist->isDictionary() ? plist->find("DriverSwitchAllowed") : nullptr;
    return value && value->isBool() && value->boolValue();
}

class VirtualDefaultOutputEndToEnd : public testing::Test {
protected:
    void TearDown() override {
        if (server_ && orvo_ > 0) {
            ::kill(orvo_, SIGTERM);
            server_->wait(orvo_, 120);
        }
    }

    // The user's null sink made the default, the program started, and its question found on screen. A caller returns
    // when HasFatalFailure() or IsSkipped() says so.
    void launch() {
        const std::filesystem::path program = builtProgram();
        if (const std::string why = whyNotRunnable(program); !why.empty()) {
            GTEST_SKIP() << why;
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
        server_ = std::make_unique<DesktopTestServer>(std::vector<std::string>{
            std::string("module-null-sink sink_name=") + kVirtualMix + " rate=48000 channels=2"});
        DesktopTestServer& server = *server_;
        ORVO_REQUIRE_DESKTOP_SERVER(server);
        server.pactl({"set-default-sink", kVirtualMix});
        ASSERT_TRUE(eventually([&] { return server.defaultSink() == kVirtualMix; }));
        writeStoredChoices(server, {});
        ASSERT_TRUE(writeSettingsStore(server, boostOnlyProfiles(kBoost)));
        log_ = server.homeDirectory() + "/orvo3d.log";
        orvo_ = launchProgram(server, builtProgram(), log_, display_->name());
        ASSERT_GT(orvo_, 0);
        ASSERT_TRUE(XvfbDisplay::waitFor([&] {
            return !(question_ = display_->visibleWindow("orvo3d", title())).empty();
        })) << "nothing told the user why processing does not start (no window \""
            << title() << "\")\n"
            << logs();
    }

    static std::string title() { return fnd::Bundle::main()->localizedString("Virtual Output Switch Question Title"); }

    std::string logs() const { return server_ ? logsOf(*server_, log_) : std::string(); }

    std::unique_ptr<XvfbDisplay> display_;
    std::unique_ptr<DesktopTestServer> server_;
    std::string log_;
    pid_t orvo_ = -1;
    std::string question_;
};

TEST_F(VirtualDefaultOutputEndToEnd, TheUserIsToldWhyProcessingWaitsAndAllowingItThereStartsIt) {
    launch();
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    DesktopTestServer& server = *server_;
    // While the user has not answered, the output is theirs.
    EXPECT_EQ(server.defaultSink(), kVirtualMix) << "the program switched away from the virtual output unasked";

    // The main window comes up a moment after the question; the question must end up above it, or the user sees
    // "Orvo ON" and nothing that says why nothing is processed. They allow switching there.
    std::string main;
    ASSERT_TRUE(XvfbDisplay::waitFor([&] { return !(main = visibleMainWindow(*display_)).empty(); }))
        << "the main window never appeared\n"
        << logs();
    ASSERT_TRUE(XvfbDisplay::waitFor([&] {
        const std::vector<std::string> stacking = stackingOrder(*display_);
        return stacksAbove(*display_, question_, main) && !stacking.empty() && stacking.back() == question_;
    })) << "the question stays under another window; stacking, bottom first: "
        << [&] {
               std::string text;
               for (const std::string& window : stackingOrder(*display_)) {
                   text += window + (window == question_ ? " (question) " : window == main ? " (main) " : " ");
               }
               return text;
           }();
    ASSERT_TRUE(clickFromBottomRight(*display_, question_, kFirstButtonFromRight, kButtonFromBottom))
        << "the question never held still to be clicked\n"
        << logs();
    EXPECT_TRUE(XvfbDisplay::waitFor([&] { return display_->visibleWindow("orvo3d", title()).empty(); }))
        << "the question stayed after \"Allow Switching\"\n"
        << logs();
    ASSERT_TRUE(eventually([&] { return server.defaultSink() == kVirtualSink; }))
        << "\"Allow Switching\" did not start processing\n"
        << logs();
    EXPECT_TRUE(switchingAllowedIsStored(server)) << "the answer was not stored for the next start";
    // Processed, on the sink the user had chosen.
    const double boosted = kToneAmplitude * kBoost * oveffects::preampGainPart(0.0f);
    StereoRecording heard;
    EXPECT_TRUE(probesSettleNear(server, boosted, 0.5, &heard, 0, kVirtualMix))
        << "the tone never came out processed on " << kVirtualMix << ": heard " << decibelsOf(heard.leftLevel)
        << " dBFS, expected " << decibelsOf(boosted) << "\n"
        << logs();

    ASSERT_EQ(::kill(orvo_, SIGTERM), 0);
    EXPECT_EQ(server.wait(orvo_, 120), 0) << logs();
    orvo_ = -1;
    EXPECT_EQ(server.defaultSink(), kVirtualMix) << "quitting did not hand the user's output back";
}

} // namespace
