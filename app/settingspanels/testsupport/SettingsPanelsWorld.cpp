/*
 * Fills process-wide hooks of the application and its environments with recorders and fixed
 * answers, then builds the router on top of them. Calls the pages make outward end up in the
 * fixture's vectors, while quit and login-item questions are answered from its current fields.
 * Several hooks capture the fixture itself, so it has to outlive their use. Setup starts with the
 * base session and ends with the router; teardown starts with the windows and router and ends with
 * the base session.
 */
#include "app/settingspanels/testsupport/SettingsPanelsWorld.h"

#include "app/core/OVCoreEnvironment.h"
#include "app/core/OVServiceEnvironment.h"
#include "app/director/OVOrvoHelperCommunicator.h"
#include "app/effects/testsupport/ActionsTestHome.h"
#include "app/mainwindow/OVMainContentRouting.h"
#include "app/mainwindow/OVMainViewController.h"
#include "app/mainwindow/OVMainWindowStartup.h"
#include "app/mainwindow/OVRouter.h"
#include "app/mainwindow/OVTitleBarViewController.h"
#include "app/settingspanels/OVAppstoreSettingsController.h"
#include "app/settingspanels/OVOrvoSetttingsController.h"
#include "app/settingspanels/OVSettingsTableViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Process.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <cstdlib>
#include <map>

namespace settingspanelstest {

// Answers the application's quit request as the test says and counts the requests.
class SettingsPanelsWorld::QuitAnswerer : public ui::ApplicationDelegate {
public:
    explicit QuitAnswerer(SettingsPanelsWorld& world) : world_(world) {}

    ui::TerminateReply applicationShouldTerminate(ui::Application&) override {
        // The reply is read at the moment of the request, so a test can refuse one quit and
        // confirm the next by changing quitReply in between.
        ++world_.quitRequests;
        return world_.quitReply;
    }

private:
    SettingsPanelsWorld& world_;
};

// Defined here, where QuitAnswerer, ui::StatusBar and the effects home are complete types; the
// unique_ptr members could not destroy them from the header, which only declares them.
SettingsPanelsWorld::SettingsPanelsWorld() = default;
SettingsPanelsWorld::~SettingsPanelsWorld() = default;

void SettingsPanelsWorld::SetUp() {
    alerts::test::AlertSession::SetUp();
    effects_ = std::make_unique<effectstest::ActionsTestHome>();
    // The program's own bundle beside the build (pictures and texts).
    const std::string bundle =
        fnd::Paths::deletingLastComponent(fnd::Paths::deletingLastComponent(fnd::Process::executablePath())) +
        "/share/orvo3d";
    // With the executable at /build/bin/tests the two strips leave /build, so /build/share/orvo3d
    // is tried. If that is not a directory, the environment variable keeps whatever it held.
    if (fnd::FileSystem::isDirectory(bundle)) {
        setenv(fnd::Bundle::kBundleDirEnvironmentKey, bundle.c_str(), 1);
    }

    quitAnswerer_ = std::make_unique<QuitAnswerer>(*this);
    // The application gets a raw pointer and quitAnswerer_ keeps ownership, so TearDown clears the
    // delegate before destroying it.
    ui::Application::shared().setDelegate(quitAnswerer_.get());
    ui::Application::shared().setURLOpener([this](const std::string& url) {
        openedPages.push_back(url);
        return true;
    });
    OVCoreEnvironment::setTrackEvent([this](int64_t event, const fnd::Dictionary& properties) {
        trackedEvents.push_back({event, properties});
    });
    OVCoreEnvironment::setSendSupportMail(
        [this](const std::optional<std::string>& url) { supportRequests.push_back(url); });

    OVOrvoHelperCommunicator::Services helper;
    helper.helperIdentifier = "com.lumentide.Orvo3DHelper";
    helper.helperIdentifiers = {helper.helperIdentifier};
    helper.helperProgram = home_.path() + "/bin/Orvo3DHelper";
    helper.helperBundlePath = home_.path() + "/no-helper-info";
    helper.ownerIdentifier = "com.lumentide.Orvo3D";
    helper.namesFolder = home_.path() + "/names";
    helper.enableLoginItem = [this](const std::string&, const std::string&) {
        loginItemChanges.push_back("on");
        loginItemPresent = true;
        return fnd::Status::success();
    };
    helper.disableLoginItem = [this](const std::string&) {
        loginItemChanges.push_back("off");
        loginItemPresent = false;
        return fnd::Status::success();
    };
    // Reads the flag that the two switches above write, so a change is seen at once, and a test
    // can preset loginItemPresent to start with the item on.
    helper.isLoginItemEnabled = [this](const std::string&) { return loginItemPresent; };
    helper.runningHelpers = [](const std::vector<std::string>& identifiers) {
        std::map<std::string, std::vector<pid_t>> none;
        for (const std::string& identifier : identifiers) {
            // Every identifier asked for gets an entry with no process ids, so a lookup finds the
            // key and sees no running helper.
            none[identifier] = {};
        }
        return none;
    };
    helper.askToQuit = [](pid_t) {};
    helper.isPlayingthrough = [] { return false; };
    helper.playthroughDevices = [] { return std::make_pair(hal::ObjectID{0}, hal::ObjectID{0}); };
    helper.uidOfDevice = [](hal::ObjectID) { return std::string(); };
    helperLink_ = std::make_shared<OVOrvoHelperCommunicator>(std::move(helper));
    OVServiceEnvironment::setHelperCommunicator([link = helperLink_] { return link; });

    // The router with its main window, and this folder's pages registered as start-up registers them.
    OVMainViewController::registerClass();
    OVTitleBarViewController::registerStoryboard();
    router_ = OVMainWindowStartup::install();
    OVSettingsTableViewController::registerStoryboard();
    OVOrvoSetttingsController::registerStoryboard();
    OVAppstoreSettingsController::registerStoryboard();
    OVRouter::AudioSide side;
    side.accessState = [] { return OVDeviceAccessState::enabled; };
    router_->setAudioSide(side);
    // The router receives only a raw pointer, so the status bar has to outlive it; TearDown
    // releases router_ first.
    statusBar_ = std::make_unique<ui::StatusBar>(false);
    router_->setStatusBar(statusBar_.get());
}

void SettingsPanelsWorld::TearDown() {
    for (ui::Window* window : ui::Application::shared().orderedWindows()) {
        if (window->isVisible()) {
            window->orderOut();
        }
    }
    // Dropping router_ gives up only the fixture's own reference; the shared slots are cleared
    // too, so that the next test cannot pick up this router through them.
    router_.reset();
    OVMainContentRouting::setShared(nullptr);
    OVRouterBase::setShared(nullptr);
    statusBar_.reset();
    helperLink_.reset();
    if (ui::Application::sharedPointer()) {
        ui::Application::shared().setDelegate(nullptr);
        ui::Application::shared().setURLOpener(nullptr);
    }
    quitAnswerer_.reset();
    effects_.reset();
    alerts::test::AlertSession::TearDown();
}

std::shared_ptr<OVSettingsTableViewController> SettingsPanelsWorld::openSettings() {
    router_->openSettingsPage();
    if (auto window = mainWindow()) {
        window->makeKeyAndOrderFront();
        render(*window);
    }
    // The cast turns any other kind of controller, or none, into null. If there is a main window,
    // it has already been laid out and drawn by now.
    return std::dynamic_pointer_cast<OVSettingsTableViewController>(router_->otherSettingController());
}

void SettingsPanelsWorld::openAbout() {
    router_->openAboutPage();
    if (auto window = mainWindow()) {
        window->makeKeyAndOrderFront();
        render(*window);
    }
}

std::shared_ptr<ui::Window> SettingsPanelsWorld::mainWindow() const {
    return router_ ? router_->getAppWindow() : nullptr;
}

void SettingsPanelsWorld::advance(double seconds) {
    clock_->advance(seconds);
}

void SettingsPanelsWorld::drain() {
    // Blocks queued by blocks run in the next rounds; a few rounds settle every chain the pages start.
    for (int round = 0; round < 8; ++round) {
        fnd::RunLoop::main().runOnce();
        // A zero step runs what is already due without reaching later timers; blocks queued by
        // that work get their run-loop turn in the next round.
        clock_->advance(0);
    }
}

ui::HeadlessWindowServer& SettingsPanelsWorld::headless() {
    // The reference cast throws std::bad_cast on any other window server rather than yielding
    // null.
    return dynamic_cast<ui::HeadlessWindowServer&>(ui::Application::shared().windowServer());
}

ui::Point SettingsPanelsWorld::centreInWindow(const ui::View& view) {
    // A null target means window coordinates. A converted rectangle at (20, 30), 100 wide and 40
    // high, gives (70, 50).
    const ui::Rect frame = view.convertRectToView(view.bounds(), nullptr);
    return {frame.midX(), frame.midY()};
}

void SettingsPanelsWorld::click(ui::View& view) {
    if (ui::Window* window = view.window()) {
        headless().click(*window, centreInWindow(view));
    }
}

void SettingsPanelsWorld::render(ui::Window& window) {
    window.contentView()->layoutSubtreeIfNeeded();
    window.display();
}

} // namespace settingspanelstest
