#include "app/devicespanels/testsupport/DevicesPanelsWorld.h"

#include "app/alerts/OVCapturePermissionPrompt.h"
#include "app/core/AppDelegate.h"
#include "app/core/OVCoreEnvironment.h"
#include "app/core/OVServiceEnvironment.h"
#include "app/core/testsupport/CoreTestHome.h"
#include "app/devices/OVInternalDeviceInstaller.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/devicespanels/OVHelperViewController.h"
#include "app/devicespanels/OVInstallWindowController.h"
#include "app/devicespanels/OVInstallationScreenService.h"
#include "app/director/OVOrvoHelperCommunicator.h"
#include "app/effects/testsupport/ActionsTestHome.h"
#include "app/volume/OVBalanceMonitorService.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Process.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/system/CapturePermission.h"
#include "platform/system/PlatformVersion.h"
#include "platform/system/PrivilegedHelper.h"
#include "platform/system/testsupport/FakePrivilegedRunner.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Nib.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/View.h"

#include <cstdlib>

namespace devicespanelstest {

namespace {

constexpr const char* kDriverBundleName = "OrvoAudio.driver";

// The parent folders are made first, so a plist can be written into a bundle that does not exist
// yet. A value that cannot be encoded writes nothing and reports nothing.
void writePlist(const std::string& path, const fnd::Value& value) {
    fnd::FileSystem::createDirectories(fnd::Paths::deletingLastComponent(path));
    if (auto bytes = fnd::PropertyList::encode(value, fnd::PropertyList::Format::Xml)) {
        fnd::FileSystem::writeAtomically(path, *bytes);
    }
}

} // namespace

// Members are initialised in the order the class declares them: the manual clock, then the core
// home, then the actions home.
DevicesPanelsWorld::DevicesPanelsWorld()
    : core_(std::make_unique<core::test::CoreTestHome>()), effects_(std::make_unique<effectstest::ActionsTestHome>()) {
    // The program's own bundle beside the build (pictures and texts).
    const std::string bundle =
        fnd::Paths::deletingLastComponent(fnd::Paths::deletingLastComponent(fnd::Process::executablePath())) +
        "/share/orvo3d";
    // Two path components come off the executable, so /b/bin/tests looks for /b/share/orvo3d. If
    // that folder is missing, the environment variable keeps whatever value it had.
    if (fnd::FileSystem::isDirectory(bundle)) {
        setenv(fnd::Bundle::kBundleDirEnvironmentKey, bundle.c_str(), 1);
    }
    // The destructor does not undo this registration, so the check keeps a later world in the same
    // process from registering the name twice.
    if (!ui::Storyboard::isRegistered(OVInstallWindowController::kStoryboardName)) {
        OVInstallWindowController::registerStoryboard();
    }
    if (!ui::Nib::isRegistered(OVHelperViewController::kNibName)) {
        OVHelperViewController::registerNib();
    }

    appDelegate_ = std::make_shared<AppDelegate>();
    preLaunchMenu_ = std::make_shared<ui::Menu>("pre-launch");
    postLaunchMenu_ = std::make_shared<ui::Menu>("post-launch");
    appDelegate_->setMenuOutlets(preLaunchMenu_, postLaunchMenu_, {});
    // The application gets a raw pointer. The appDelegate_ member keeps the object alive, and the
    // destructor clears the pointer before that member goes.
    ui::Application::shared().setDelegate(appDelegate_.get());
    ui::Application::shared().setURLOpener([this](const std::string& url) {
        openedPages.push_back(url);
        // Returning true tells the caller that the page was opened, so the screens carry on as
        // after a real opening.
        return true;
    });
    OVCoreEnvironment::setTrackEvent([this](int64_t event, const fnd::Dictionary& properties) {
        trackedEvents.push_back({event, properties});
    });

    OVOrvoHelperCommunicator::Services helper;
    helper.helperIdentifier = "com.lumentide.Orvo3DHelper";
    helper.helperIdentifiers = {helper.helperIdentifier};
    helper.helperProgram = homePath() + "/bin/Orvo3DHelper";
    helper.helperBundlePath = homePath() + "/no-helper-info";
    helper.ownerIdentifier = "com.lumentide.Orvo3D";
    helper.namesFolder = homePath() + "/names";
    helper.enableLoginItem = [this](const std::string&, const std::string&) {
        ++loginItemEnables;
        return fnd::Status::success();
    };
    helper.disableLoginItem = [](const std::string&) { return fnd::Status::success(); };
    helper.isLoginItemEnabled = [](const std::string&) { return false; };
    // Each identifier asked about gets an entry with an empty process list, so a caller finds its
    // key and sees no running helper.
    helper.runningHelpers = [](const std::vector<std::string>& identifiers) {
        std::map<std::string, std::vector<pid_t>> none;
        for (const std::string& identifier : identifiers) {
            none[identifier] = {};
        }
        return none;
    };
    helper.askToQuit = [](pid_t) {};
    helper.isPlayingthrough = [] { return false; };
    helper.playthroughDevices = [] { return std::make_pair(hal::ObjectID{0}, hal::ObjectID{0}); };
    helper.uidOfDevice = [](hal::ObjectID) { return std::string(); };
    auto communicator = std::make_shared<OVOrvoHelperCommunicator>(std::move(helper));
    // The getter captures the shared pointer, so the communicator lives as long as the getter is
    // installed.
    OVServiceEnvironment::setHelperCommunicator([communicator] { return communicator; });

    // Nothing privileged runs here: an installation a test does not take over fails.
    OVInternalDeviceInstaller::setLinks({});
    // This must be set before driverBundlePath() is used below, since that method only joins this
    // folder and the bundle name. The folder is created but the bundle is not, so the world starts
    // with no driver installed.
    driverFolder_ = homePath() + "/driver";
    fnd::FileSystem::createDirectories(driverFolder_);
    OrvoDeviceManager::shared()->setDriverBundlePath(driverBundlePath());

    sys::CapturePermission::shared().setStatus(sys::CapturePermission::Status::NotDetermined);
    OVCapturePermissionPrompt::install();
}

DevicesPanelsWorld::~DevicesPanelsWorld() {
    // visibleWindows() returns its own vector, so ordering windows out does not disturb the loop.
    for (ui::Window* window : visibleWindows()) {
        window->orderOut();
    }
    sys::CapturePermission::shared().setPrompt(nullptr);
    sys::CapturePermission::shared().setStatus(sys::CapturePermission::Status::NotDetermined);
    sys::PlatformVersion::setOverride(std::nullopt);
    OrvoDeviceManager::shared()->setDriverBundlePath({});
    OVInternalDeviceInstaller::setLinks({});
    if (auto monitor = OVBalanceMonitorService::shared()) {
        monitor->setShouldResetBalance(false);
    }
    if (ui::Application::sharedPointer()) {
        // The URL opener captures this world, so it must not stay installed after the world is
        // gone.
        ui::Application::shared().setDelegate(nullptr);
        ui::Application::shared().setURLOpener(nullptr);
    }
    // The homes go in the reverse of their construction order. The clock is the first declared
    // member and is destroyed last, so it is still there while they shut down.
    effects_.reset();
    core_.reset();
}

const std::string& DevicesPanelsWorld::homePath() const {
    return core_->path();
}

std::string DevicesPanelsWorld::driverBundlePath() const {
    return driverFolder_ + "/" + kDriverBundleName;
}

void DevicesPanelsWorld::installDriver(const std::string& version, std::optional<int64_t> channels) {
    // Clearing first keeps files of an earlier install from leaking into this one. Installing with
    // 6 channels and then again with nullopt leaves a bundle without Channels.plist.
    removeDriver();
    writePlist(driverBundlePath() + "/Info.plist", fnd::Value{{fnd::Bundle::kShortVersionKey, version}});
    if (channels) {
        writePlist(driverBundlePath() + "/Resources/Channels.plist", fnd::Value{{"channelCount", *channels}});
    }
}

void DevicesPanelsWorld::removeDriver() {
    fnd::FileSystem::remove(driverBundlePath());
}

std::shared_ptr<OVInstallationScreenService> DevicesPanelsWorld::launchInstallationScreen() {
    auto service = std::make_shared<OVInstallationScreenService>();
    // The completion captures this world, so the returned service must not finish its launch step
    // after the world is destroyed.
    service->applicationDidFinishLaunching(ApplicationService::Notification{}, [this] { ++launchCompletions; });
    return service;
}

sys::test::FakePrivilegedRunner& DevicesPanelsWorld::useFakePrivilegedHelper() {
    // The runner is made once. Later calls return the same one with the runs it has recorded so
    // far, and leave the installer links alone.
    if (!privilegedRunner_) {
        privilegedRunner_ = std::make_shared<sys::test::FakePrivilegedRunner>(homePath() + "/privileged");
        OVInternalDeviceInstaller::Links links;
        links.helper = std::make_shared<sys::PrivilegedHelper>(privilegedRunner_);
        OVInternalDeviceInstaller::setLinks(std::move(links));
    }
    return *privilegedRunner_;
}

void DevicesPanelsWorld::setPlatformVersion(int64_t major, int64_t minor) {
    // The patch number is fixed at 0, so setPlatformVersion(14) makes the gates read 14.0.0.
    sys::PlatformVersion::setOverride(sys::PlatformVersion::Version{major, minor, 0});
}

// The pointers do not own their windows and are valid only while something else keeps those
// windows alive.
std::vector<ui::Window*> DevicesPanelsWorld::visibleWindows() {
    std::vector<ui::Window*> visible;
    for (ui::Window* window : ui::Application::shared().orderedWindows()) {
        if (window->isVisible()) {
            visible.push_back(window);
        }
    }
    return visible;
}

void DevicesPanelsWorld::drain() {
    // Blocks queued by blocks run in the next rounds; a few rounds settle every chain the screens start.
    for (int round = 0; round < 8; ++round) {
        fnd::RunLoop::main().runOnce();
        // Advancing by zero runs what is already due while the time stands still. A step delayed
        // by 0.5 seconds needs advance(0.5) as well.
        clock_->advance(0);
    }
}

ui::HeadlessWindowServer& DevicesPanelsWorld::headless() {
    // The reference cast throws std::bad_cast if the application runs on another kind of window
    // server.
    return dynamic_cast<ui::HeadlessWindowServer&>(ui::Application::shared().windowServer());
}

// Bounds of 24 by 24 that land at (20, 40) in the window give the point (32, 52).
ui::Point DevicesPanelsWorld::centreInWindow(const ui::View& view) {
    const ui::Rect frame = view.convertRectToView(view.bounds(), nullptr);
    return {frame.midX(), frame.midY()};
}

void DevicesPanelsWorld::click(ui::View& view) {
    // A view that is not in a window is skipped silently, so a test should check the effect of its
    // click.
    if (ui::Window* window = view.window()) {
        headless().click(*window, centreInWindow(view));
    }
}

void DevicesPanelsWorld::render(ui::Window& window) {
    // Layout comes before drawing, so that frames changed since the last pass are drawn in their
    // new places.
    window.contentView()->layoutSubtreeIfNeeded();
    window.display();
}

} // namespace devicespanelstest
