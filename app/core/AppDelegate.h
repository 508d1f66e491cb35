#pragma once

#include "app/core/PluggableApplicationDelegate.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The application delegate: the ordered list of application services (the start order of the whole program), the
// quit decision, the Dock-icon policy on reopen, files opened before the interface exists, and the main menu's
// commands and their validation. Main thread only.
class AppDelegate : public PluggableApplicationDelegate {
public:
    using ServiceFactory = std::function<std::shared_ptr<ApplicationService>()>;

    // One place of the service list: the service's class name and the subsystem that supplies it.
    struct ServiceEntry {
        const char* name;
        const char* subsystem;
    };

    // The 36 places in start order.
    static const std::vector<ServiceEntry>& serviceEntries();
    // Subsystems above the core supply their services by name before the list is built; a place without a
    // factory holds a placeholder that completes at once.
    static void setServiceFactory(std::string_view name, ServiceFactory factory);
    // Back to the core's own services only (tests).
    static void resetServiceFactories();

    static constexpr const char* kPlayerProcessServiceName = "OVPlayerProcessService";
    static constexpr const char* kKeepHelperRunningAlertStateKey = "KeepHelperRunningAlertState";

    AppDelegate();

    // The list: every place in order, the engine helper's link only when tap input is supported and in use.
    ServiceList services() override;

    const std::vector<std::string>& tempFiles() const { return tempFiles_; }

    ui::TerminateReply applicationShouldTerminate(ui::Application& application) override;
    bool applicationShouldHandleReopen(ui::Application& application, bool hasVisibleWindows) override;
    void applicationOpenFiles(ui::Application& application, const std::vector<std::string>& paths) override;

    // Main-menu commands.
    void aboutApp();
    void openPreference();
    void checkForUpdates();
    void toggleLibrary();
    void threeDSetup();
    void newPlayList();
    void addTracks();
    void closeWindow();
    void orvoHelp();
    void helpManual();
    void supportMail();
    void openOrvo();

    struct MenuValidation {
        bool enabled = true;
        std::optional<std::string> title;
    };
    // Whether the item with this action ("toggleLibrary:", "closeWindow:" ...) is enabled, and its title when the
    // action retitles it. Titles are localisation keys.
    MenuValidation validateMenuItem(std::string_view action) const;

private:
    void reportMenuEvent(const std::string& type) const;

    std::vector<std::string> tempFiles_;
};
