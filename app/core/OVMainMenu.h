#pragma once

#include <memory>

namespace ui {
class Menu;
class MenuItem;
} // namespace ui

class AppDelegate;

// The main interface of the program: the application delegate's two main menus. The pre-launch menu serves while
// the installation screens run and offers only what works without the main window (help and quitting); the
// post-launch menu holds every command. Items send their commands to the delegate; titles are localisation keys.
class OVMainMenu {
public:
    static constexpr const char* kNibName = "MainMenu";

    OVMainMenu() = delete;

    // Registers the interface under kNibName. Loading it for an AppDelegate builds both menus, sets the delegate's
    // outlets and wakes it; any other owner is refused.
    static void registerNib();

    static std::shared_ptr<ui::Menu> makePreLaunchMenu(AppDelegate& delegate);
    // `checkForUpdates` receives the update-check item.
    static std::shared_ptr<ui::Menu> makePostLaunchMenu(AppDelegate& delegate,
                                                        std::shared_ptr<ui::MenuItem>& checkForUpdates);
};
