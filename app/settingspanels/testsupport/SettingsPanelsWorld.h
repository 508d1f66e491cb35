#pragma once

#include "app/alerts/testsupport/AlertSession.h"

#include "platform/foundation/Value.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/Point.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class OVOrvoHelperCommunicator;
class OVRouter;
class OVSettingsTableViewController;

namespace effectstest {
class ActionsTestHome;
}
namespace ui {
class HeadlessWindowServer;
class StatusBar;
class View;
class Window;
} // namespace ui

namespace settingspanelstest {

// A fresh process for the settings pages, as a test fixture: app/alerts' AlertSession (the core's home on the headless
// server with a manual clock, empty defaults, scripted modal alerts) with the real settings store and audio side of
// effectstest::ActionsTestHome, the program's bundle from the build (pictures and texts), and the router with its
// main window and the three pages it lays in (settings, About, store About) registered as start-up registers them; a
// tab's panel class is registered by the test that wants it (until then its tab shows a named stand-in). Around the
// pages: outside pages, support requests and analytics events recorded instead of leaving the process; a helper link
// whose login item is recorded (`helperLink()` is the one the service environment hands out); and the application's
// quit answered as a test says, so that a relaunch can be confirmed or cancelled. Everything is back to a fresh
// process at the end.
class SettingsPanelsWorld : public alerts::test::AlertSession {
protected:
    SettingsPanelsWorld();
    ~SettingsPanelsWorld() override;

    void SetUp() override;
    void TearDown() override;

    // ---- The router and its main window.
    const std::shared_ptr<OVRouter>& router() const { return router_; }
    // Opens the settings page as the menu does (router's openSettingsPage) and answers it; null when the router laid
    // in something else.
    std::shared_ptr<OVSettingsTableViewController> openSettings();
    // Opens the About page as the menu does.
    void openAbout();
    // The main window, once a page opened it.
    std::shared_ptr<ui::Window> mainWindow() const;

    // ---- Records.
    // Outside pages and mails handed to the desktop, in order.
    std::vector<std::string> openedPages;
    // Support requests composed, with the help address each was given.
    std::vector<std::optional<std::string>> supportRequests;
    struct TrackedEvent {
        int64_t event = 0;
        fnd::Dictionary properties;
    };
    std::vector<TrackedEvent> trackedEvents;
    // The helper's login item switched on and off, in order ("on", "off").
    std::vector<std::string> loginItemChanges;
    // Whether the helper's login item counts as present.
    bool loginItemPresent = false;
    const std::shared_ptr<OVOrvoHelperCommunicator>& helperLink() const { return helperLink_; }

    // ---- Quitting (a relaunch asks to quit first).
    // How the application answers the next quit requests; Now confirms, Cancel refuses.
    ui::TerminateReply quitReply = ui::TerminateReply::Cancel;
    // How often the application was asked to quit.
    int quitRequests = 0;

    // ---- Driving.
    // Moves the manual clock, running what falls due.
    void advance(double seconds);
    // Runs what is queued on the main queue and run loop now, without moving the clock.
    void drain();
    ui::HeadlessWindowServer& headless();
    // The middle of a view in its window's coordinates.
    static ui::Point centreInWindow(const ui::View& view);
    // Presses and releases the mouse over the view, as a user clicks it.
    void click(ui::View& view);
    // Lays out and draws the window afresh.
    static void render(ui::Window& window);

    effectstest::ActionsTestHome& effects() { return *effects_; }

private:
    class QuitAnswerer;

    std::unique_ptr<effectstest::ActionsTestHome> effects_;
    std::unique_ptr<QuitAnswerer> quitAnswerer_;
    std::unique_ptr<ui::StatusBar> statusBar_;
    std::shared_ptr<OVRouter> router_;
    std::shared_ptr<OVOrvoHelperCommunicator> helperLink_;
};

} // namespace settingspanelstest
