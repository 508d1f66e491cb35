#pragma once

#include "platform/ui/Action.h"
#include "platform/ui/Point.h"
#include "platform/ui/Rect.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {

class Event;
class MenuDelegate;
class MenuItem;
class MenuTracker;
class View;
class Window;

// A list of items shown as our own pop-up window. Before it shows, the delegate may rebuild it and, when it
// autoenables its items, each item is validated through its target (MenuItemValidation) or disabled when nobody
// would receive its action. Popping up runs the run loop in the event-tracking mode until the user chooses an item,
// clicks elsewhere, presses Escape, or cancelTracking is called; the chosen item's action is sent after the menu
// closed. Key equivalents reach items without opening the menu. Main thread only.
class Menu : public ActionTarget, public std::enable_shared_from_this<Menu> {
public:
    static constexpr const char* kDidBeginTrackingNotification = "NSMenuDidBeginTrackingNotification";
    static constexpr const char* kDidEndTrackingNotification = "NSMenuDidEndTrackingNotification";
    // Row heights and the margin above and below the rows.
    static constexpr double kItemHeight = 22.0;
    static constexpr double kSeparatorHeight = 11.0;
    static constexpr double kVerticalPadding = 4.0;

    explicit Menu(std::string title = {});
    ~Menu() override;
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }

    // Items.
    const std::vector<std::shared_ptr<MenuItem>>& items() const { return items_; }
    int numberOfItems() const { return static_cast<int>(items_.size()); }
    MenuItem* itemAtIndex(int index) const;
    void addItem(std::shared_ptr<MenuItem> item);
    std::shared_ptr<MenuItem> addItemWithTitle(std::string title, Action action, std::string keyEquivalent = {});
    void insertItem(std::shared_ptr<MenuItem> item, int index);
    void removeItem(MenuItem* item);
    void removeItemAtIndex(int index);
    void removeAllItems();
    MenuItem* itemWithTag(int tag) const;
    MenuItem* itemWithTitle(std::string_view title) const;
    // −1 when absent.
    int indexOfItem(const MenuItem* item) const;
    int indexOfItemWithTag(int tag) const;

    // Not owned; clear it before the delegate goes away.
    MenuDelegate* delegate() const { return delegate_; }
    void setDelegate(MenuDelegate* delegate) { delegate_ = delegate; }
    bool autoenablesItems() const { return autoenables_; }
    void setAutoenablesItems(bool autoenables) { autoenables_ = autoenables; }
    double minimumWidth() const { return minimumWidth_; }
    void setMinimumWidth(double width) { minimumWidth_ = width; }
    // The look asked for ("NSAppearanceNameVibrantDark" …); menus draw dark whatever it says.
    const std::string& appearanceName() const { return appearanceName_; }
    void setAppearanceName(std::string name) { appearanceName_ = std::move(name); }
    Menu* supermenu() const { return supermenu_; }
    MenuItem* highlightedItem() const;

    // The delegate's update, then validation of every item when the menu autoenables them.
    void update();
    // Whether the item's action could be sent now (its target's validation, or someone understands the action).
    bool validateItem(MenuItem& item) const;
    // Finds an enabled item (here or in a submenu) whose key equivalent matches and sends its action.
    bool performKeyEquivalent(const Event& event);
    void performActionForItemAtIndex(int index);

    // Shows the menu with its top-left corner at `location` (in `view`'s coordinates, or the screen's without a
    // view), or with `item`'s row there, kept on screen; returns whether an item was chosen.
    bool popUpMenuPositioningItem(MenuItem* item, Point location, View* view);
    void cancelTracking();
    void cancelTrackingWithoutAnimation() { cancelTracking(); }
    bool isTracking() const;
    // While the menu is open: its window, and an item's row in the window's coordinates.
    Window* window() const;
    Rect rectOfItemAtIndex(int index) const;
    // The size the menu takes on screen.
    Size size() const;

    // For items and the tracker.
    void itemChanged(MenuItem& item);
    void setSupermenu(Menu* menu) { supermenu_ = menu; }
    void setTracker(MenuTracker* tracker) { tracker_ = tracker; }
    MenuTracker* tracker() const { return tracker_; }

private:
    std::string title_;
    std::vector<std::shared_ptr<MenuItem>> items_;
    MenuDelegate* delegate_ = nullptr;
    bool autoenables_ = true;
    double minimumWidth_ = 0.0;
    std::string appearanceName_;
    Menu* supermenu_ = nullptr;
    MenuTracker* tracker_ = nullptr;
};

} // namespace ui
