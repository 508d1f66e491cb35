/*
 * Ties one item's button, menu and tray entry together. Changes of length, visibility or picture
 * end in a new layout by the bar, for which width() turns the length into points. A tray click
 * goes through the button's performClick, so it takes the same path as a click made in code: the
 * menu if one is set, otherwise the button's action. The bar pointer is null after detach, so it
 * is checked before each use.
 */
#include "platform/ui/StatusItem.h"

#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuTracker.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/StatusBarButton.h"
#include "platform/ui/StatusNotifierItem.h"

namespace ui {

StatusItem::StatusItem(Key, StatusBar& bar, double length) : bar_(&bar), length_(length) {}

StatusItem::~StatusItem() = default;

std::shared_ptr<StatusItem> StatusItem::make(StatusBar& bar, double length) {
    auto item = std::make_shared<StatusItem>(Key{}, bar, length);
    Rect square(0, 0, StatusBar::kThickness, StatusBar::kThickness);
    item->container_ = std::make_shared<View>(square);
    // The button keeps a reference to the item, so the item has to exist first; that is why this
    // isn't done in the constructor.
    item->button_ = std::make_shared<StatusBarButton>(square, *item);
    item->container_->addSubview(item->button_);
    return item;
}

void StatusItem::setLength(double length) {
    length_ = length;
    if (bar_) {
        bar_->layoutItems();
    }
}

void StatusItem::setVisible(bool visible) {
    visible_ = visible;
    if (tray_) {
        tray_->setActive(visible);
    }
    if (bar_) {
        bar_->layoutItems();
    }
}

bool StatusItem::isInTray() const {
    return tray_ && tray_->isInTray();
}

double StatusItem::width() const {
    // Tested before the general negative case, since kSquareLength is -2 and would otherwise be
    // measured like a variable length.
    if (length_ == StatusBar::kSquareLength) {
        return StatusBar::kThickness;
    }
    if (length_ < 0) {
        return button_->intrinsicContentSize().width;
    }
    return length_;
}

bool StatusItem::popUpMenu() {
    if (!menu_) {
        return false;
    }
    Rect onScreen = button_->convertRectToScreen(button_->bounds());
    button_->setHighlighted(true);
    bool chosen = menu_->popUpMenuPositioningItem(nullptr, {onScreen.minX(), onScreen.minY() - 1.0}, nullptr);
    button_->setHighlighted(false);
    return chosen;
}

void StatusItem::trayClicked(int x, int y) {
    // The click can run an action that removes the item from the bar; this reference keeps it
    // alive until the method returns.
    auto keep = shared_from_this();
    // The tray is outside every window of ours: like a click beside an open menu, it closes the menu and goes no
    // further, so a second click on the icon closes what the first opened.
    if (MenuTracker* tracker = MenuTracker::current()) {
        tracker->cancel();
        return;
    }
    Application& application = Application::shared();
    std::optional<Point> at;
    if (x != 0 || y != 0) {
        at = application.windowServer().pointAtScreenPixel(x, y);
    }
    if (!at) {
        at = application.mouseLocation();
    }
    // On a screen 1080 high, a click 12 pixels down is y 1068, so the top passed is 1080 and the
    // button spans 1056 to 1080.
    if (bar_) {
        // The tray's point is the icon's middle: the button goes there, its top half a bar above.
        bar_->placeItemAt(*this, at->x, at->y + StatusBar::kThickness / 2.0);
    }
    MenuTracker::setOpeningFromOutside(true);
    button_->performClick(nullptr);
    MenuTracker::setOpeningFromOutside(false);
}

void StatusItem::setTrayMenuEntries(std::vector<TrayMenuEntry> entries) {
    trayMenuEntries_ = std::move(entries);
    if (tray_) {
        std::vector<std::string> titles;
        for (const TrayMenuEntry& entry : trayMenuEntries_) {
            titles.push_back(entry.title);
        }
        tray_->setMenu(std::move(titles));
    }
}

void StatusItem::buttonImageChanged() {
    if (bar_) {
        bar_->layoutItems();
    }
}

void StatusItem::attachTray(std::unique_ptr<StatusNotifierItem> tray) {
    tray_ = std::move(tray);
    // Sends entries that were set before there was a tray; the setter takes them by value and
    // stores them back.
    setTrayMenuEntries(std::move(trayMenuEntries_));
    if (bar_) {
        bar_->updateTrayIcons();
    }
}

} // namespace ui
