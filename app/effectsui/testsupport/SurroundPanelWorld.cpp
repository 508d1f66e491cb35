/*
 * Puts the 3D surround panel on a simulated audio backend with one output device, on top of the
 * effects world reached through effects_. The constructor adds the device, then brings it to two
 * channels, no centre and surround on in mode 0; tests vary these through the setters before or
 * after showPanel. The device manager and the main run loop are shared, so the destructor clears
 * the active device and lets pending work finish.
 */
#include "app/effectsui/testsupport/SurroundPanelWorld.h"

#include "app/devices/OrvoDeviceManager.h"
#include "app/effects/OVSurroundEffect.h"
#include "app/effectsui/OV3DSurroundViewController.h"
#include "engine/effects/OrvoMac3DEffect.h"

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/sim/SimulatedBackend.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace effectsuitest {

namespace {

// The source modes the surround unit counts as stereo; any other is multichannel.
constexpr uint64_t kStereoSourceMode = 1;
constexpr uint64_t kMultichannelSourceMode = 0;

// Several turns, because work run in one turn may queue more for the next.
void settle() {
    for (int i = 0; i < 3; ++i) {
        fnd::RunLoop::main().runOnce();
    }
}

} // namespace

SurroundPanelWorld::SurroundPanelWorld() : sim_(hal::SimulatedBackend::install()) {
    hal::DeviceDescription output;
    output.name = "Surround Test Output";
    output.uid = "surround-test-output";
    // setOutputChannels below addresses the device by this id, so the device has to be added
    // first.
    device_ = sim_->addDevice(output);
    setOutputChannels(2);
    setCenterSupported(false);
    effects_.setSurround(true, 0);
}

SurroundPanelWorld::~SurroundPanelWorld() {
    closeWindow();
    // The active device is cleared while the backend is still installed; the last settle then runs
    // whatever the removal queued.
    if (auto manager = OrvoDeviceManager::shared()) {
        manager->setActiveDeviceId(0);
    }
    sim_->uninstall();
    settle();
}

std::shared_ptr<OV3DSurroundViewController> SurroundPanelWorld::showPanel() {
    closeWindow();
    auto panel = std::dynamic_pointer_cast<OV3DSurroundViewController>(
        ui::Storyboard::storyboardWithName(OV3DSurroundViewController::kStoryboardName)
            ->instantiateControllerWithIdentifier(OV3DSurroundViewController::kSceneIdentifier));
    window_ = std::make_shared<ui::Window>(ui::Rect{0, 0, kPanelWidth, kPanelHeight}, ui::Window::kBorderless);
    window_->setContentViewController(panel);
    window_->orderFront();
    panel->view()->layoutSubtreeIfNeeded();
    return panel;
}

void SurroundPanelWorld::closeWindow() {
    if (window_) {
        window_->orderOut();
        window_->setContentViewController(nullptr);
        window_.reset();
    }
}

ui::Window& SurroundPanelWorld::render() {
    window_->contentView()->layoutSubtreeIfNeeded();
    window_->display();
    return *window_;
}

void SurroundPanelWorld::setOutputChannels(uint32_t channels) {
    sim_->setStreamFormat(device_, hal::kAudioObjectPropertyScopeOutput, 48000, channels);
    // Lets work queued by the format change run before the device is made active, so activation
    // comes after the new channel count.
    settle();
    if (auto manager = OrvoDeviceManager::shared()) {
        manager->setActiveDeviceId(device_);
    }
}

// The flag is inverted for the unit: true turns 3D processing off and selects source mode 0, false
// turns it on and selects mode 1. Without a surround effect, or with another kind of unit, nothing
// changes.
void SurroundPanelWorld::setCenterSupported(bool supported) {
    OVSurroundEffect* surround = effects_.surroundEffect();
    auto* unit = surround ? dynamic_cast<OrvoMac3DEffect*>(surround->effect().get()) : nullptr;
    if (unit) {
        // Processed in 3D for a stereo output, every source counts as stereo.
        unit->setEnable3DProcessing(!supported);
        unit->updateAudioSourceMode(supported ? kMultichannelSourceMode : kStereoSourceMode);
    }
}

} // namespace effectsuitest
