#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class Menu;
class StatusBar;
class StatusBarButton;
class StatusNotifierItem;
class View;

// One line of the small menu the tray may show beside the item (its own right-click menu, for trays that show one).
struct TrayMenuEntry {
    std::string title;
    std::function<void()> action;
};

// An item of the status bar: a button of variable or fixed length, optionally a menu the click opens. The button
// sits in a container view of its own in the bar's window, so views may be laid over it (a badge). On a desktop with
// a tray the item also shows there (StatusNotifierItem): the tray's icon is the button's area of the bar's window as
// drawn, views over it included, and a click in the tray clicks the button, with the button moved to where the
// click happened so that what opens (the item's menu, or the product's own window) appears by the tray. A click
// that arrives while a menu of ours is open closes that menu and opens nothing. Without a tray the item is a model
// that code and tests drive.
class StatusItem : public std::enable_shared_from_this<StatusItem> {
    struct Key {};

public:
    StatusItem(Key, StatusBar& bar, double length);
    ~StatusItem();
    StatusItem(const StatusItem&) = delete;
    StatusItem& operator=(const StatusItem&) = delete;

    StatusBar* statusBar() const { return bar_; }
    // StatusBar::kVariableLength (the button's own width), kSquareLength (the bar's thickness) or points.
    double length() const { return length_; }
    void setLength(double length);
    StatusBarButton* button() const { return button_.get(); }
    // The button's superview, placed by the bar.
    View* buttonContainer() const { return container_.get(); }
    bool isVisible() const { return visible_; }
    void setVisible(bool visible);
    const std::shared_ptr<Menu>& menu() const { return menu_; }
    void setMenu(std::shared_ptr<Menu> menu) { menu_ = std::move(menu); }
    // Kept for the product's set-up; our button highlights while pressed either way.
    bool highlightMode() const { return highlightMode_; }
    void setHighlightMode(bool highlight) { highlightMode_ = highlight; }

    // The tray's own menu of the item, replacing the previous entries; actions run from the run loop. A tray that
    // activates the item still gets the button's click.
    void setTrayMenuEntries(std::vector<TrayMenuEntry> entries);
    const std::vector<TrayMenuEntry>& trayMenuEntries() const { return trayMenuEntries_; }

    // Whether a desktop tray shows the item now.
    bool isInTray() const;
    // The width the item takes in the bar.
    double width() const;
    // Opens the item's menu under the button; returns whether an item was chosen.
    bool popUpMenu();
    // The tray reported a click at (x, y), in pixels from the primary screen's top-left; (0, 0) or a point on no
    // screen (trays that do not know where their icon is) means at the pointer.
    void trayClicked(int x, int y);
    // The tray item, while there is one.
    StatusNotifierItem* tray() const { return tray_.get(); }

    // For the bar and the button.
    static std::shared_ptr<StatusItem> make(StatusBar& bar, double length);
    void buttonImageChanged();
    void attachTray(std::unique_ptr<StatusNotifierItem> tray);
    void detach() { bar_ = nullptr; }

private:
    StatusBar* bar_;
    double length_;
    bool visible_ = true;
    bool highlightMode_ = false;
    std::shared_ptr<View> container_;
    std::shared_ptr<StatusBarButton> button_;
    std::shared_ptr<Menu> menu_;
    std::unique_ptr<StatusNotifierItem> tray_;
    std::vector<TrayMenuEntry> trayMenuEntries_;
};

} // namespace ui
