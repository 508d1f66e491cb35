#pragma once

#include "platform/ui/Point.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class Event;
class Menu;
class MenuItem;
class MenuView;
class Window;

// One session of a menu on screen: the menu's pop-up window and those of the submenus opened from it, the
// highlighted rows, keyboard navigation, and closing on a choice, a click outside, Escape, the keyboard going to
// another application, or a cancel. A menu opened from the tray while the application is inactive makes it active
// with the keyboard in the menu. Rows of items with their own views follow those views' frames while open,
// the window keeping its top edge where the screen allows. The session runs the main run loop in the
// event-tracking mode until it ends. One session at a time.
class MenuTracker {
public:
    explicit MenuTracker(std::shared_ptr<Menu> menu);
    ~MenuTracker();
    MenuTracker(const MenuTracker&) = delete;
    MenuTracker& operator=(const MenuTracker&) = delete;

    // The session now running, if any.
    static MenuTracker* current();
    // Whether the next session to start was asked for from outside the application's windows (a tray's click): one
    // that starts while the application is inactive then activates it with the keyboard in the menu.
    static void setOpeningFromOutside(bool fromOutside);

    // Shows the menu with its top-left at `topLeft` on the screen (or `item`'s row there) and runs until the session
    // ends; returns the chosen item, or nullptr.
    std::shared_ptr<MenuItem> run(Point topLeft, const MenuItem* item);
    void choose(MenuItem& item);
    void cancel();
    void pointerMoved(MenuView& view, MenuItem* item);

    // A menu of this session changed its items: its rows are read again and its window fitted to them.
    void menuChanged(const Menu& menu);
    // The window and view showing a menu of this session, or nullptr.
    Window* windowFor(const Menu& menu) const;
    MenuView* viewFor(const Menu& menu) const;

private:
    struct Level {
        std::shared_ptr<Menu> menu;
        std::shared_ptr<Window> window;
        std::shared_ptr<MenuView> view;
    };
    void open(const std::shared_ptr<Menu>& menu, Point topLeft, const MenuItem* item);
    void openSubmenu(size_t level, MenuItem& item);
    void closeLevelsFrom(size_t level);
    bool ownsWindow(int windowNumber) const;
    bool handleKey(const Event& event);
    // Re-reads a level's rows and fits its window to them, top edge kept, on screen.
    void fitLevel(Level& level);
    // Levels whose item views changed size since their rows were laid out are fitted again.
    void followItemViews();
    // Letters typed in quick succession move the highlight to the first row whose title begins with them.
    bool typeSelect(const Event& event);
    void highlightOnOpen(const MenuItem* item);
    void stop();

    std::shared_ptr<Menu> root_;
    std::vector<Level> levels_;
    std::shared_ptr<MenuItem> chosen_;
    std::string typed_;
    double lastTypedAt_ = 0.0;
    bool running_ = false;
    bool looping_ = false;
    uint64_t localMonitor_ = 0;
    uint64_t globalMonitor_ = 0;
    uint64_t displayObserver_ = 0;
    std::shared_ptr<void> resignObservation_;
};

} // namespace ui
