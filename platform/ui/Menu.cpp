/*
 * Keeps an ordered list of shared items, decides which of them are enabled, and sends the action
 * of the one picked by key, by index or from the pop-up. Visible changes to items come back
 * through itemChanged, which passes them to the tracker while the menu is on screen. A pop-up runs
 * update, menuWillOpen, the tracker, menuDidClose and then the action, in that order. update,
 * performKeyEquivalent and the pop-up call shared_from_this, so the menu must be owned by a
 * shared_ptr.
 */
#include "platform/ui/Menu.h"

#include "platform/ui/Event.h"
#include "platform/ui/MenuDelegate.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/MenuItemValidation.h"
#include "platform/ui/MenuTracker.h"
#include "platform/ui/MenuView.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cctype>

namespace ui {
namespace {

std::string lowered(std::string text) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char can hold for bytes above 0x7F.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Whether the key event types the item's key equivalent with exactly its modifiers.
bool matchesKeyEquivalent(const MenuItem& item, const Event& event) {
    const std::string& key = item.keyEquivalent();
    if (key.empty() || lowered(event.charactersIgnoringModifiers()) != lowered(key)) {
        return false;
    }
    constexpr uint64_t kRelevant = Event::kShiftFlag | Event::kControlFlag | Event::kOptionFlag | Event::kCommandFlag;
    // Modifier bits outside these four are ignored on both sides. An upper-case key adds Shift by
    // itself: "S" with the default Command mask wants Command and Shift, while "s" wants Command
    // alone.
    uint64_t wanted = item.keyEquivalentModifierMask() & kRelevant;
    if (key.size() == 1 && std::isupper(static_cast<unsigned char>(key[0]))) {
        wanted |= Event::kShiftFlag;
    }
    return (event.modifierFlags() & kRelevant) == wanted;
}

} // namespace

Menu::Menu(std::string title) : title_(std::move(title)) {}

// Items and submenus are shared and may outlive the menu, so their raw pointers back to it are
// cleared here.
Menu::~Menu() {
    for (auto& item : items_) {
        item->setMenu(nullptr);
        if (item->submenu()) {
            item->submenu()->setSupermenu(nullptr);
        }
    }
}

MenuItem* Menu::itemAtIndex(int index) const {
    return index >= 0 && index < numberOfItems() ? items_[static_cast<size_t>(index)].get() : nullptr;
}

void Menu::addItem(std::shared_ptr<MenuItem> item) {
    insertItem(std::move(item), numberOfItems());
}

std::shared_ptr<MenuItem> Menu::addItemWithTitle(std::string title, Action action, std::string keyEquivalent) {
    auto item = std::make_shared<MenuItem>(std::move(title), std::move(action), std::move(keyEquivalent));
    addItem(item);
    return item;
}

void Menu::insertItem(std::shared_ptr<MenuItem> item, int index) {
    if (!item) {
        return;
    }
    if (Menu* old = item->menu()) {
        old->removeItem(item.get());
    }
    // Clamped after the removal, which may have shortened this very list: adding again an item of
    // a three-item menu asks for index 3, two items remain, and it lands at 2.
    index = std::clamp(index, 0, numberOfItems());
    item->setMenu(this);
    if (item->submenu()) {
        item->submenu()->setSupermenu(this);
    }
    items_.insert(items_.begin() + index, std::move(item));
    itemChanged(*items_[static_cast<size_t>(index)]);
}

void Menu::removeItem(MenuItem* item) {
    removeItemAtIndex(indexOfItem(item));
}

void Menu::removeItemAtIndex(int index) {
    if (index < 0 || index >= numberOfItems()) {
        return;
    }
    // Keeps the item alive past the erase, for the comparison with the view's highlight.
    auto item = items_[static_cast<size_t>(index)];
    items_.erase(items_.begin() + index);
    item->setMenu(nullptr);
    item->setHighlighted(false);
    if (MenuView* view = tracker_ ? tracker_->viewFor(*this) : nullptr) {
        if (view->highlightedItem() == item.get()) {
            view->setHighlightedItem(nullptr);
        }
        view->reloadRows();
    }
}

void Menu::removeAllItems() {
    while (!items_.empty()) {
        removeItemAtIndex(numberOfItems() - 1);
    }
}

MenuItem* Menu::itemWithTag(int tag) const {
    int index = indexOfItemWithTag(tag);
    return index < 0 ? nullptr : items_[static_cast<size_t>(index)].get();
}

MenuItem* Menu::itemWithTitle(std::string_view title) const {
    for (const auto& item : items_) {
        if (item->title() == title) {
            return item.get();
        }
    }
    return nullptr;
}

int Menu::indexOfItem(const MenuItem* item) const {
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].get() == item) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int Menu::indexOfItemWithTag(int tag) const {
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i]->tag() == tag) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

MenuItem* Menu::highlightedItem() const {
    MenuView* view = tracker_ ? tracker_->viewFor(*this) : nullptr;
    return view ? view->highlightedItem() : nullptr;
}

bool Menu::validateItem(MenuItem& item) const {
    if (item.isSeparatorItem()) {
        return false;
    }
    if (item.hasSubmenu() || item.view()) {
        return item.isEnabled();
    }
    if (item.action().isEmpty()) {
        return false;
    }
    ActionTarget* target = item.resolvedTarget();
    // resolvedTarget gives null both for a block and for an action nobody takes. An item whose own
    // target does not understand the action fails the first test here.
    if (!target) {
        // A block runs without a target; any other action nobody understands cannot be sent.
        return item.target() == nullptr && item.action().isUnderstoodBy(nullptr);
    }
    // A target need not implement MenuItemValidation; one that doesn't leaves the item enabled,
    // since resolvedTarget already found that it understands the action.
    if (auto* validator = dynamic_cast<MenuItemValidation*>(target)) {
        return validator->validateMenuItem(item);
    }
    return true;
}

void Menu::update() {
    auto keep = shared_from_this();
    if (delegate_) {
        delegate_->menuNeedsUpdate(*this);
    }
    if (!autoenables_) {
        return;
    }
    // Loops over a copy because a validator may add or remove items, which would invalidate
    // iterators into items_.
    auto items = items_;
    for (auto& item : items) {
        if (!item->isSeparatorItem() && !item->hasSubmenu() && !item->view()) {
            item->setEnabled(validateItem(*item));
        }
    }
}

// Searches depth first in list order; a hidden item takes its whole submenu out of the search. A
// disabled match ends this menu's search with false, and a parent menu then goes on with its next
// item.
bool Menu::performKeyEquivalent(const Event& event) {
    auto keep = shared_from_this();
    auto items = items_;
    for (auto& item : items) {
        if (item->isHidden() || item->isSeparatorItem()) {
            continue;
        }
        if (item->hasSubmenu()) {
            if (item->submenu()->performKeyEquivalent(event)) {
                return true;
            }
            continue;
        }
        if (!matchesKeyEquivalent(*item, event)) {
            continue;
        }
        // Validated now because the stored flag may date from the last update; the flag itself is
        // not changed.
        bool enabled = autoenables_ ? validateItem(*item) : item->isEnabled();
        if (!enabled) {
            return false;
        }
        item->action().send(item->target(), item.get());
        return true;
    }
    return false;
}

void Menu::performActionForItemAtIndex(int index) {
    if (MenuItem* item = itemAtIndex(index)) {
        auto keep = item->shared_from_this();
        item->action().send(item->target(), item);
    }
}

bool Menu::popUpMenuPositioningItem(MenuItem* item, Point location, View* view) {
    if (MenuTracker::current()) {
        return false;
    }
    auto keep = shared_from_this();
    update();
    if (delegate_) {
        delegate_->menuWillOpen(*this);
    }
    Point onScreen = location;
    if (view) {
        // Converting to a null view gives window coordinates. A view without a window has no place
        // on screen, so the point is used as it is.
        Point inWindow = view->convertPointToView(location, nullptr);
        onScreen = view->window() ? view->window()->convertPointToScreen(inWindow) : inWindow;
    }
    std::shared_ptr<MenuItem> chosen;
    {
        // The tracker is gone before the delegate and the action run, so either can pop up another
        // menu. chosen holds the item even if menuDidClose rebuilds the list.
        MenuTracker tracker(keep);
        chosen = tracker.run(onScreen, item);
    }
    if (delegate_) {
        delegate_->menuDidClose(*this);
    }
    if (chosen) {
        chosen->action().send(chosen->target(), chosen.get());
    }
    return chosen != nullptr;
}

void Menu::cancelTracking() {
    if (MenuTracker* tracker = MenuTracker::current()) {
        // Climbs to the nearest menu on screen: for a closed submenu whose parent is open, the
        // parent's view is found and the whole session ends.
        for (Menu* m = this; m; m = m->supermenu()) {
            if (tracker->viewFor(*m)) {
                tracker->cancel();
                return;
            }
        }
    }
}

bool Menu::isTracking() const {
    return tracker_ != nullptr;
}

Window* Menu::window() const {
    return tracker_ ? tracker_->windowFor(*this) : nullptr;
}

Rect Menu::rectOfItemAtIndex(int index) const {
    MenuView* view = tracker_ ? tracker_->viewFor(*this) : nullptr;
    MenuItem* item = itemAtIndex(index);
    return view && item ? view->convertRectToView(view->rectOfItem(item), nullptr) : Rect();
}

Size Menu::size() const {
    return MenuView::measure(*this);
}

void Menu::itemChanged(MenuItem&) {
    if (tracker_) {
        tracker_->menuChanged(*this);
    }
}

} // namespace ui
