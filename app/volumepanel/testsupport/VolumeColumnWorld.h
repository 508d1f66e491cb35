/*
 * Gives tests a working main window whose surroundings they steer through plain fields. SetUp
 * registers the window parts, builds the router and installs callbacks that capture the fixture;
 * open() then has the router show the window and keeps the window and column. From there a test
 * changes fields, sends clicks and lets time pass, and reads back what the callbacks counted or
 * recorded. The callbacks sit in process-wide hooks, so TearDown has to follow every SetUp while
 * the fixture is still alive.
 */
#pragma once

// The volume column as the router lays it into the program's main window, on the headless server with a manual
// clock, its outside world faked through OVVolumePanelServices: the access and output states, the prompts (answers
// given in advance), the installation manager (a real one over an installer the test ends by hand), the helper
// link and the sounds. Headers only.

#include "app/core/testsupport/CoreTestHome.h"
#include "app/devices/OVDeviceInstallationManager.h"
#include "app/devices/OVDeviceInstallerProtocol.h"
#include "app/mainwindow/OVMainContentRouting.h"
#include "app/mainwindow/OVMainViewController.h"
#include "app/mainwindow/OVMainWindowStartup.h"
#include "app/mainwindow/OVRouter.h"
#include "app/mainwindow/OVTitleBarViewController.h"
#include "app/settings/OVSettingsEnvironment.h"
#include "app/statusmenu/OVPopOverWindowController.h"
#include "app/volumepanel/OVVolumeBoostViewController.h"
#include "app/volumepanel/OVVolumePanelServices.h"

#include "platform/foundation/ManualClock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace volumepaneltest {

// An installer that starts when asked and ends when the test says.
class HandInstaller : public OVDeviceInstallerProtocol {
public:
    void performInstallation() override { state_ = OVDeviceInstallerState::installing; }
    bool respondsToPerformInstallationWithCompletion() const override { return true; }
    // Holds the completion instead of running it, so the installation stays in progress until
    // finish() is called.
    void performInstallationWithCompletion(std::function<void()> completion) override {
        performInstallation();
        completion_ = std::move(completion);
    }
    OVDeviceInstallerState installerState() const override { return state_; }
    bool started() const { return state_ != OVDeviceInstallerState::idle; }
    void finish(OVDeviceInstallerState state) {
        // The final state is set before the completion runs, so a completion that asks
        // installerState() sees the result. The exchange empties the slot first: a second finish()
        // calls nothing, and a completion that starts another installation can store its own
        // without losing it.
        state_ = state;
        if (auto completion = std::exchange(completion_, nullptr)) {
            completion();
        }
    }

private:
    OVDeviceInstallerState state_ = OVDeviceInstallerState::idle;
    std::function<void()> completion_;
};

class VolumeColumnWorld : public ::testing::Test {
protected:
    void SetUp() override {
        // A current system: the pop-over takes the keyboard and hides at once when it loses it.
        OVSettingsEnvironment::setOperatingSystemVersion(
            [] { return OVSettingsEnvironment::OperatingSystemVersion{26, 0, 0}; });
        OVMainViewController::registerClass();
        OVTitleBarViewController::registerStoryboard();
        router = OVMainWindowStartup::install();
        // After the main window's stand-ins, as the program registers it.
        OVVolumeBoostViewController::registerStoryboard();
        OVRouter::AudioSide side;
        // The router and the services below read the same field, so the two cannot disagree about
        // access.
        side.accessState = [this] { return access; };
        router->setAudioSide(side);
        router->setStatusBar(&bar);
        OVVolumePanelServices::setShared(services());
        OVPopOverWindowController::setContentFactory([this](bool tapCapture, const auto&) {
            ++listsMade;
            lastListWasTap = tapCapture;
            OVPopOverWindowController::Content content;
            content.view = std::make_shared<ui::View>(ui::Rect{0, 0, 352, 200});
            return content;
        });
    }

    void TearDown() override {
        // Null when the test never called open().
        if (window) {
            window->orderOut();
        }
        // The window, column and router references go before the services are replaced, so
        // whatever they do while being released still finds the fakes in place.
        window.reset();
        column.reset();
        router.reset();
        OVPopOverWindowController::setContentFactory(nullptr);
        OVVolumePanelServices::setShared({});
        OVMainContentRouting::setShared(nullptr);
        OVRouterBase::setShared(nullptr);
        OVSettingsEnvironment::reset();
    }

    // The fakes, reading and recording the fields below.
    OVVolumePanelServices services() {
        OVVolumePanelServices s;
        s.accessState = [this] { return access; };
        // The question is only counted; `access` stays as it is until the test changes it, which
        // is how a user's reply is played.
        s.requestMicrophoneAccess = [this] { ++microphoneQuestions; };
        s.outputDeviceState = [this] { return outputState; };
        s.isSystemwidePlaybackAvailable = [this] { return playbackAvailable; };
        s.isFaceTimeRunning = [this] { return faceTimeRunning; };
        s.facetimeTerminateAction = [this] { ++faceTimeEnds; };
        s.defaultHotKeysList = [this] { return hotKeys; };
        s.runSystemWideEnhancementAlert = [this] {
            prompts.push_back("alert");
            return nextAnswer();
        };
        s.runSystemWideEnhancementPrompt = [this](bool offerLogin) {
            // The prompt is recorded before its answer is taken, so an unanswered one still shows
            // in `prompts`. `tickBox` is passed back even when no box was offered.
            prompts.push_back(offerLogin ? "prompt with box" : "prompt");
            OVVolumePanelServices::PromptAnswer answer;
            answer.answer = nextAnswer();
            answer.boxTicked = tickBox;
            return answer;
        };
        // Each call makes a new installer and replaces `installer`, so a test that expects a
        // second installation must fetch the field again before calling finish().
        s.makeInstallationManager = [this](OVDeviceInstallationType type) {
            installationTypes.push_back(type);
            auto manager = std::make_shared<OVDeviceInstallationManager>(type);
            installer = std::make_shared<HandInstaller>();
            manager->setDeviceInstaller(installer);
            return manager;
        };
        s.installedDriverVersion = [this] { return driverVersion; };
        s.setLaunchAtLogin = [this](bool state) { launchAtLogin.push_back(state); };
        s.switchEffectsOff = [this] {
            ++effectsOffActions;
            return effectsOffSucceeds;
        };
        s.playVolumeChangeSound = [this] { ++volumeSounds; };
        return s;
    }

    // Answers are used up in order, whichever kind of prompt asks. With {1, 0} queued the first
    // prompt gets 1 and the second 0; a third fails the test and gets 0, so the run goes on.
    int64_t nextAnswer() {
        if (answers.empty()) {
            ADD_FAILURE() << "a prompt ran that the test did not answer";
            return 0;
        }
        const int64_t answer = answers.front();
        answers.pop_front();
        return answer;
    }

    // Opens the main window and answers its volume column.
    OVVolumeBoostViewController& open() {
        // Stored before the router shows the window, so code that reads the key while the window
        // is set up finds it true.
        fnd::UserDefaults::standardUserDefaults()->setBool(OVMainViewController::kOrvoStateKey, true);
        router->showMainWindow();
        window = router->getAppWindow();
        EXPECT_TRUE(window);
        window->makeKeyAndOrderFront();
        window->display();
        column = std::dynamic_pointer_cast<OVVolumeBoostViewController>(router->volumeBoostViewController());
        EXPECT_TRUE(column) << "the router did not make the column from \"OVGainLift\"";
        return *column;
    }

    // A view's centre in its window's coordinates.
    static ui::Point centreInWindow(const ui::View& view) {
        const ui::Rect rect = view.convertRectToView(view.bounds(), nullptr);
        return {rect.midX(), rect.midY()};
    }
    static ui::Rect frameInWindow(const ui::View& view) { return view.convertRectToView(view.bounds(), nullptr); }

    // Takes window coordinates, as centreInWindow() gives them, and needs open() first for the
    // window number.
    void click(ui::Point point) {
        auto& app = ui::Application::shared();
        app.sendEvent(ui::Event::mouseEvent(ui::Event::Type::LeftMouseDown, point, window->windowNumber()));
        app.sendEvent(ui::Event::mouseEvent(ui::Event::Type::LeftMouseUp, point, window->windowNumber()));
    }

    // Lets `seconds` pass on the manual clock with the main loop turning.
    void pass(double seconds) {
        // The clock jumps the whole way before the loop turns, so a timer due midway sees the end
        // time. Several turns let work that queues more work finish too.
        clock->advance(seconds);
        for (int i = 0; i < 10; ++i) {
            fnd::RunLoop::main().runOnce();
        }
    }

    // Declared first, the home and the clock are built before the other members and destroyed
    // after them.
    core::test::CoreTestHome home;
    fnd::ScopedManualClock clock;
    ui::StatusBar bar{false};
    std::shared_ptr<OVRouter> router;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<OVVolumeBoostViewController> column;

    OVDeviceAccessState access = OVDeviceAccessState::enabled;
    // Read at each call, so a change counts from the next time the column asks. In the gallery's
    // looks, empty means no player, 0 a usable output, and 1 to 3 the network, call and
    // unsupported-device notices.
    std::optional<int64_t> outputState;
    bool playbackAvailable = true;
    bool faceTimeRunning = false;
    fnd::Array hotKeys;
    std::deque<int64_t> answers;
    bool tickBox = false;
    std::optional<std::string> driverVersion;
    bool effectsOffSucceeds = true;

    // Nothing sets these back to zero; a test that opens the column first should compare with the
    // count before its own step.
    int microphoneQuestions = 0;
    int faceTimeEnds = 0;
    int effectsOffActions = 0;
    int volumeSounds = 0;
    int listsMade = 0;
    bool lastListWasTap = false;
    std::vector<std::string> prompts;
    std::vector<OVDeviceInstallationType> installationTypes;
    // Null until an installation manager has been asked for.
    std::shared_ptr<HandInstaller> installer;
    std::vector<bool> launchAtLogin;
};

} // namespace volumepaneltest
