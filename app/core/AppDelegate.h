#pragma once

#include "app/core/PluggableApplicationDelegate.h"

#include "platform/ui/ActionTarget.h"
#include "platform/ui/MenuItemValidation.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {
class Menu;
class MenuItem;
} // namespace ui

// The application delegate: the ordered list of application services (the start order of the whole program), the
// quit decision, the Dock-icon policy on reopen, files opened before the interface exists, and the main menu's
// commands and their validation. The main menus come from the "MainMenu" interface (OVMainMenu), whose items send
// their commands here. Main thread only.
class AppDelegate : public PluggableApplicationDelegate, public ui::ActionTarget, public ui::MenuItemValidation {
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

    // Outlets, set by the interface that builds the menus. The delegate keeps the menus for its whole life.
    const std::shared_ptr<ui::Menu>& ov_preLaunchMenu() const { return preLaunchMenu_; }
    const std::shared_ptr<ui::Menu>& ov_postLaunchMenu() const { return postLaunchMenu_; }
    ui::MenuItem* checkForUpdatesItem() const { return checkForUpdatesItem_.lock().get(); }
    void setMenuOutlets(std::shared_ptr<ui::Menu> preLaunchMenu, std::shared_ptr<ui::Menu> postLaunchMenu,
                        std::weak_ptr<ui::MenuItem> checkForUpdatesItem);

    // Menu set-up once the outlets are set: the update item only where the edition updates itself, and the main
    // menu that fits the launch state.
    void awakeFromNib();
    void setUpMenus(bool supportsUpdate);
    // The router's launch step shows the post-launch menu; the installation screens go back to the pre-launch one.
    void showPreLaunchMenu();
    void showPostLaunchMenu();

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
    // The menu's question before it shows an item or performs its key equivalent: enables and retitles it.
    bool validateMenuItem(ui::MenuItem& item) override;

private:
    void reportMenuEvent(const std::string& type) const;

    std::vector<std::string> tempFiles_;
    std::shared_ptr<ui::Menu> preLaunchMenu_;
    std::shared_ptr<ui::Menu> postLaunchMenu_;
    std::weak_ptr<ui::MenuItem> checkForUpdatesItem_;
};
