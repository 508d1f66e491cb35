#pragma once

#include "platform/audio/hal/Types.h"
#include "platform/foundation/ManualClock.h"
#include "platform/ui/Point.h"

#include <cstdint>
#include <memory>
#include <optional>

class OVHeadphoneProfileController;

namespace core::test {
class CoreTestHome;
}
namespace effectstest {
class ActionsTestHome;
}
namespace hal {
class SimulatedBackend;
}
namespace ui {
class HeadlessWindowServer;
class View;
class Window;
} // namespace ui

namespace devicespanelstest {

// A fresh process for the headphone pop-over: the core's home on the headless server with a manual clock, the real
// settings store and actions of effectstest::ActionsTestHome (headphone output), the program's bundle from the build
// (pictures, texts, the headphone kinds) and the pop-over's storyboard registered as start-up registers it. Sound
// devices are simulated: the computer's own output on its internal speaker, a USB headset and another program's
// loopback device, the headset active and the system's default. The program's device manager is the shared one,
// with its active device set here as the director would set it. Everything is back to a fresh process at the end.
class HeadphonePopOverWorld {
public:
    HeadphonePopOverWorld();
    ~HeadphonePopOverWorld();
    HeadphonePopOverWorld(const HeadphonePopOverWorld&) = delete;
    HeadphonePopOverWorld& operator=(const HeadphonePopOverWorld&) = delete;

    // The size the router gives the panel inside its pop-over.
    static constexpr double kPanelWidth = 724;
    static constexpr double kPanelHeight = 214;

    // ---- Devices, listed in this order.
    hal::ObjectID internalSpeakers() const { return internalSpeakers_; }
    hal::ObjectID headset() const { return headset_; }
    hal::ObjectID loopback() const { return loopback_; }
    hal::SimulatedBackend& backend() { return *backend_; }
    // Makes the device the system's default output and the device manager's active one, then posts
    // "ovOutputDeviceSwitchNotification" as the director does once it has followed the change.
    void switchOutput(hal::ObjectID device);
    // The output profile the stored headphone kind belongs to (DeviceProfile: 0 internal speaker, 1 headphone ...).
    void setDeviceProfile(int64_t profile);
    // The system-wide player's verdict on its output (none: no player; 0 usable).
    void setSystemwideOutputState(std::optional<int64_t> state);
    // The kind stored for the current device profile (OVHeadphoneTypes raw value).
    void storeHeadphoneType(int64_t type);
    int64_t storedHeadphoneType() const;

    // ---- The panel.
    // A panel made as the storyboard makes it, in a borderless window of its own that is on screen.
    std::shared_ptr<OVHeadphoneProfileController> showPanel();
    ui::Window& window() { return *window_; }
    void closeWindow();
    // Lays out and draws the window afresh.
    ui::Window& render();

    // Moves the manual clock, running what falls due.
    void advance(double seconds) { clock_->advance(seconds); }
    // Runs what is queued on the main queue now.
    void drain();
    ui::HeadlessWindowServer& headless();
    // The middle of a view in its window's coordinates.
    static ui::Point centreInWindow(const ui::View& view);
    // Presses and releases the mouse over the middle of the view.
    void click(const ui::View& view);
    effectstest::ActionsTestHome& effects() { return *effects_; }

private:
    fnd::ScopedManualClock clock_;
    std::unique_ptr<core::test::CoreTestHome> core_;
    std::unique_ptr<effectstest::ActionsTestHome> effects_;
    std::shared_ptr<hal::SimulatedBackend> backend_;
    hal::ObjectID internalSpeakers_ = 0;
    hal::ObjectID headset_ = 0;
    hal::ObjectID loopback_ = 0;
    std::shared_ptr<ui::Window> window_;
};

} // namespace devicespanelstest
