/*
 * Builds and tears down the surroundings in which tests show the headphone panel: simulated sound
 * devices, an output profile and a window. The constructor installs the simulated backend, adds
 * the devices to it and ends by switching to the headset through the same switchOutput() that
 * tests call. showPanel() creates the window that render() and window() dereference, so it must
 * come before them. The destructor clears process-wide state that would otherwise outlive the
 * object.
 */
#include "app/devicespanels/testsupport/HeadphonePopOverWorld.h"

#include "app/core/testsupport/CoreTestHome.h"
#include "app/devices/DeviceProfile.h"
#include "app/devices/OVOrvoDeviceProfile.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/devicespanels/OVHeadphoneProfileController.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/testsupport/ActionsTestHome.h"
#include "app/settings/OVDefaults.h"
#include "app/settings/OVSettingsEnvironment.h"

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/sim/SimulatedBackend.h"
#include "platform/audio/units/FourCC.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Process.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <cstdlib>

namespace devicespanelstest {

namespace {

hal::DeviceDescription output(std::string name, uint32_t transport, uint32_t dataSource = 0) {
    hal::DeviceDescription device;
    device.name = std::move(name);
    device.transportType = transport;
    device.outputDataSource = dataSource;
    // A zero dataSource leaves the list of sources alone, as for the USB and loopback devices; the
    // built-in output gets both sources, with ispk current.
    if (dataSource != 0) {
        device.availableDataSources = {au::fourcc("ispk"), au::fourcc("hdpn")};
    }
    device.canBeDefaultInput = false;
    return device;
}

} // namespace

// Members are built in declaration order, so the manual clock exists before core_, and core_
// before effects_.
HeadphonePopOverWorld::HeadphonePopOverWorld()
    : core_(std::make_unique<core::test::CoreTestHome>()), effects_(std::make_unique<effectstest::ActionsTestHome>()) {
    // The program's own bundle beside the build: the pictures, the texts and the headphone kinds.
    const std::string bundle =
        fnd::Paths::deletingLastComponent(fnd::Paths::deletingLastComponent(fnd::Process::executablePath())) +
        "/share/orvo3d";
    // Two components come off the executable's path, so /build/bin/test looks for
    // /build/share/orvo3d. Without that folder the environment stays as it is.
    if (fnd::FileSystem::isDirectory(bundle)) {
        setenv(fnd::Bundle::kBundleDirEnvironmentKey, bundle.c_str(), 1);
    }
    // The callback captures nothing and reads the shared profile when called, so it follows later
    // setDeviceProfile() calls and does not depend on this object's lifetime.
    OVSettingsEnvironment::setActiveDeviceProfile(
        [] { return static_cast<int64_t>(OVOrvoDeviceProfile::sharedDeviceProfile().activeDeviceProfile()); });
    setDeviceProfile(static_cast<int64_t>(DeviceProfile::headphone));

    backend_ = hal::SimulatedBackend::install(hal::SimulatedBackend::ClockMode::Manual);
    internalSpeakers_ = backend_->addDevice(
        output("Built-in Output", hal::kAudioDeviceTransportTypeBuiltIn, au::fourcc("ispk")));
    headset_ = backend_->addDevice(output("USB Headset", hal::kAudioDeviceTransportTypeUSB));
    loopback_ = backend_->addDevice(output("Loopback", hal::kAudioDeviceTransportTypeVirtual));
    OVHeadphoneProfileController::registerStoryboard();
    // Needs headset_ from above. The drain then runs what the switch queued, before the test's own
    // steps begin.
    switchOutput(headset_);
    drain();
}

HeadphonePopOverWorld::~HeadphonePopOverWorld() {
    // The window goes first, while the devices and both homes still exist; effects_ is later
    // released before core_, the reverse of how they were built.
    closeWindow();
    drain();
    OrvoDeviceManager::shared()->setActiveDeviceId(0);
    OrvoDeviceManager::shared()->reloadDevicesExcludingVirtual();
    if (backend_) {
        backend_->uninstall();
    }
    // Drops whatever a test gave setSystemwideOutputState(), so that the next world does not
    // inherit it.
    OVEffectsEnvironment::setSystemwideOutputDeviceState({});
    effects_.reset();
    core_.reset();
}

void HeadphonePopOverWorld::switchOutput(hal::ObjectID device) {
    backend_->setDefaultDevice(hal::kAudioHardwarePropertyDefaultOutputDevice, device);
    auto manager = OrvoDeviceManager::shared();
    manager->reloadDevicesExcludingVirtual();
    manager->setActiveDeviceId(device);
    // Posted last, so observers find the default device and the active id already changed.
    fnd::NotificationCenter::defaultCenter().post("ovOutputDeviceSwitchNotification", nullptr,
                                                  fnd::Value{{"kDeviceID", static_cast<int64_t>(device)}});
}

void HeadphonePopOverWorld::setDeviceProfile(int64_t profile) {
    // The cast is unchecked, so profile must be a raw value of DeviceProfile.
    OVOrvoDeviceProfile::sharedDeviceProfile().setDeviceProfile(static_cast<DeviceProfile>(profile));
}

void HeadphonePopOverWorld::setSystemwideOutputState(std::optional<int64_t> state) {
    if (state) {
        // The value is copied into the callback, which therefore does not refer to the caller's
        // optional. A state of 0 still installs a callback that answers 0; only an empty optional
        // takes the other branch.
        OVEffectsEnvironment::setSystemwideOutputDeviceState([value = *state] { return std::optional<int64_t>(value); });
    } else {
        OVEffectsEnvironment::setSystemwideOutputDeviceState({});
    }
}

void HeadphonePopOverWorld::storeHeadphoneType(int64_t type) {
    OVDefaults::sharedDefaults()->setActiveHeadphoneType(type);
}

int64_t HeadphonePopOverWorld::storedHeadphoneType() const {
    return OVDefaults::sharedDefaults()->activeHeadphoneType();
}

std::shared_ptr<OVHeadphoneProfileController> HeadphonePopOverWorld::showPanel() {
    // Closing the previous window first keeps at most one panel on screen per world.
    closeWindow();
    auto panel = std::dynamic_pointer_cast<OVHeadphoneProfileController>(
        ui::Storyboard::storyboardWithName(OVHeadphoneProfileController::kStoryboardName)
            ->instantiateInitialController());
    window_ = std::make_shared<ui::Window>(ui::Rect{0, 0, kPanelWidth, kPanelHeight}, ui::Window::kBorderless);
    window_->setContentViewController(panel);
    window_->makeKeyAndOrderFront();
    render();
    drain();
    return panel;
}

void HeadphonePopOverWorld::closeWindow() {
    // Does nothing without a window, which lets showPanel() and the destructor call it
    // unconditionally. The controller is detached because a test may still hold the panel after
    // the window is gone.
    if (window_) {
        window_->orderOut();
        window_->setContentViewController(nullptr);
        window_.reset();
    }
}

ui::Window& HeadphonePopOverWorld::render() {
    // Layout comes before drawing so that the picture uses current frames.
    window_->contentView()->layoutSubtreeIfNeeded();
    window_->display();
    return *window_;
}

void HeadphonePopOverWorld::drain() {
    // Work run in one pass can queue more, so several passes let short chains finish.
    for (int i = 0; i < 3; ++i) {
        fnd::RunLoop::main().runOnce();
    }
}

ui::HeadlessWindowServer& HeadphonePopOverWorld::headless() {
    // Casting to a reference throws std::bad_cast if the application runs on another kind of
    // window server.
    return dynamic_cast<ui::HeadlessWindowServer&>(ui::Application::shared().windowServer());
}

ui::Point HeadphonePopOverWorld::centreInWindow(const ui::View& view) {
    // The null target means window coordinates: a view 40 by 20 whose corner lies at (100, 50) in
    // the window gives (120, 60).
    const ui::Rect frame = view.convertRectToView(view.bounds(), nullptr);
    return {frame.midX(), frame.midY()};
}

void HeadphonePopOverWorld::click(const ui::View& view) {
    // The view must already be in a window, since its window is dereferenced here.
    headless().click(*view.window(), centreInWindow(view));
}

} // namespace devicespanelstest
