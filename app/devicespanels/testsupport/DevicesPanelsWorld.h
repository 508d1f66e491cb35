#pragma once

#include "platform/foundation/ManualClock.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Point.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AppDelegate;
class OVInstallationScreenService;

namespace core::test {
class CoreTestHome;
}
namespace sys::test {
class FakePrivilegedRunner;
}
namespace effectstest {
class ActionsTestHome;
}
namespace ui {
class HeadlessWindowServer;
class Menu;
class View;
} // namespace ui

namespace devicespanelstest {

// A fresh process for the device windows: the core's home on the headless server with a manual clock, the real
// settings store, audio system and actions of effectstest::ActionsTestHome, the program's bundle from the build
// (pictures and texts), and the folder's registrations (storyboards, nibs) made as start-up makes them. Around the
// screens: an application delegate with its two menus, outside pages and analytics events recorded instead of
// leaving the process, a helper link whose login item is recorded, the installed driver as a bundle in a folder of
// the home that a test fills (or leaves empty), and the platform version a test may set. Everything is back to a
// fresh process at the end.
class DevicesPanelsWorld {
public:
    DevicesPanelsWorld();
    ~DevicesPanelsWorld();
    DevicesPanelsWorld(const DevicesPanelsWorld&) = delete;
    DevicesPanelsWorld& operator=(const DevicesPanelsWorld&) = delete;

    // ---- The installed driver (the device manager's bundle path points here).
    // The bundle folder, which exists only after installDriver.
    std::string driverBundlePath() const;
    // Writes the bundle with that Info version and, when given, that Channels.plist channel count.
    void installDriver(const std::string& version, std::optional<int64_t> channels = 6);
    void removeDriver();

    // ---- The privileged helper of installations made from now on: the tests' helper run unprivileged under the
    // home (FakePrivilegedRunner), its runs recorded. Until a test asks for it no installation runs anything.
    sys::test::FakePrivilegedRunner& useFakePrivilegedHelper();

    // ---- The platform version the version gates read (the build's again at the end).
    void setPlatformVersion(int64_t major, int64_t minor = 0);

    // ---- The launch chain's installation place.
    // Makes the installation-screen service and runs its launch step, as the chain does; the completions it
    // gives the chain are counted in launchCompletions.
    std::shared_ptr<OVInstallationScreenService> launchInstallationScreen();
    int launchCompletions = 0;

    // ---- Records.
    // Outside pages opened, in order.
    std::vector<std::string> openedPages;
    struct TrackedEvent {
        int64_t event = 0;
        fnd::Dictionary properties;
    };
    std::vector<TrackedEvent> trackedEvents;
    // How often the helper's login item was switched on.
    int loginItemEnables = 0;

    // ---- The application.
    AppDelegate& appDelegate() { return *appDelegate_; }
    const std::shared_ptr<ui::Menu>& preLaunchMenu() const { return preLaunchMenu_; }
    const std::shared_ptr<ui::Menu>& postLaunchMenu() const { return postLaunchMenu_; }
    // The windows on screen now, front to back.
    static std::vector<ui::Window*> visibleWindows();
    // The window whose content view controller is of that class, null when none is visible.
    template <typename Controller> static Controller* visibleController() {
        for (ui::Window* window : visibleWindows()) {
            if (auto* controller = dynamic_cast<Controller*>(window->contentViewController().get())) {
                return controller;
            }
        }
        return nullptr;
    }

    // Moves the manual clock, running what falls due.
    void advance(double seconds) { clock_->advance(seconds); }
    // Runs what is queued on the main queue and run loop now, without moving the clock.
    void drain();
    ui::HeadlessWindowServer& headless();
    // The middle of a view in its window's coordinates.
    static ui::Point centreInWindow(const ui::View& view);
    // Presses and releases the mouse over the view, as a user clicks it.
    void click(ui::View& view);
    // Lays out and draws the window afresh.
    static void render(ui::Window& window);

    const std::string& homePath() const;
    effectstest::ActionsTestHome& effects() { return *effects_; }

private:
    fnd::ScopedManualClock clock_;
    std::unique_ptr<core::test::CoreTestHome> core_;
    std::unique_ptr<effectstest::ActionsTestHome> effects_;
    std::shared_ptr<AppDelegate> appDelegate_;
    std::shared_ptr<ui::Menu> preLaunchMenu_;
    std::shared_ptr<ui::Menu> postLaunchMenu_;
    std::string driverFolder_;
    std::shared_ptr<sys::test::FakePrivilegedRunner> privilegedRunner_;
};

} // namespace devicespanelstest
