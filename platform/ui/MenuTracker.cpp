/*
 * Runs one menu session at a time: shows the root menu and its open submenus in borderless
 * windows, turns clicks, keys and pointer moves into highlights, and returns the chosen item.
 * levels_ is a stack with the root at index 0, and keys act on the last level. run blocks in a
 * nested run loop; choose and cancel record the outcome and stop that loop, and run then takes
 * down monitors, observers and windows before it returns. Menus on screen point back to the
 * tracker and report changes through menuChanged.
 */
#include "platform/ui/MenuTracker.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuDelegate.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/MenuView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <limits>

namespace ui {
namespace {

// The session now running, or null; run sets it on entry and clears it last.
MenuTracker* gCurrent = nullptr;
bool gOpeningFromOutside = false;

// Longer than this between two letters starts a new search, as in list views.
constexpr double kTypeSelectPause = 1.0;

// Text a person typed, not a control character or one of the private-use characters of function keys.
bool isTypedText(const std::string& characters) {
    if (characters.empty()) {
        return false;
    }
    auto first = static_cast<unsigned char>(characters[0]);
    if (first < 0x20 || first == 0x7F) {
        return false;
    }
    // U+F700–U+F8FF encode as EF 9C 80 … EF A3 BF.
    bool functionKey = characters.size() >= 3 && first == 0xEF && static_cast<unsigned char>(characters[1]) >= 0x9C &&
                       static_cast<unsigned char>(characters[1]) <= 0xA3;
    return !functionKey;
}

// Screen y grows upwards. When the frame is larger than the screen, the later test of each pair
// wins: with a visible area from 0 to 800 and a 1000-high frame at y −300, y becomes 0 and then
// −200, so the top edge stays in view and the bottom is cut off. A frame that is too wide keeps
// its left edge.
Rect keptOnScreen(Rect frame, Point anchor) {
    std::optional<Screen> screen;
    for (const Screen& s : Screen::screens()) {
        if (s.frame().contains(anchor)) {
            screen = s;
        }
    }
    if (!screen) {
        screen = Screen::mainScreen();
    }
    if (!screen) {
        return frame;
    }
    Rect v = screen->visibleFrame();
    if (frame.maxX() > v.maxX()) {
        frame.origin.x = v.maxX() - frame.width();
    }
    if (frame.minX() < v.minX()) {
        frame.origin.x = v.minX();
    }
    if (frame.minY() < v.minY()) {
        frame.origin.y = v.minY();
    }
    if (frame.maxY() > v.maxY()) {
        frame.origin.y = v.maxY() - frame.height();
    }
    return frame;
}

} // namespace

MenuTracker::MenuTracker(std::shared_ptr<Menu> menu) : root_(std::move(menu)) {}

MenuTracker::~MenuTracker() {
    closeLevelsFrom(0);
    if (auto application = Application::sharedPointer(); application && (localMonitor_ || globalMonitor_)) {
        application->removeMonitor(localMonitor_);
        application->removeMonitor(globalMonitor_);
    }
    if (auto application = Application::sharedPointer(); application && displayObserver_) {
        application->removeDisplayCycleObserver(displayObserver_);
    }
    // A tracker that run refused must not clear the pointer of the session in progress.
    if (gCurrent == this) {
        gCurrent = nullptr;
    }
}

MenuTracker* MenuTracker::current() {
    return gCurrent;
}

void MenuTracker::setOpeningFromOutside(bool fromOutside) {
    gOpeningFromOutside = fromOutside;
}

std::shared_ptr<MenuItem> MenuTracker::run(Point topLeft, const MenuItem* item) {
    // Read and reset before the refusal below, so that a refused run does not leave the flag for a
    // later menu.
    bool fromOutside = gOpeningFromOutside;
    gOpeningFromOutside = false;
    if (gCurrent) {
        return nullptr;
    }
    gCurrent = this;
    // Set before anything opens: a cancel that arrives during opening clears it, and the loop
    // below is then not entered.
    running_ = true;
    auto application = Application::sharedPointer();
    uint64_t clicks = Event::maskFor(Event::Type::LeftMouseDown) | Event::maskFor(Event::Type::RightMouseDown) |
                      Event::maskFor(Event::Type::OtherMouseDown);
    localMonitor_ = application->addLocalMonitor(
        clicks | Event::maskFor(Event::Type::KeyDown), [this](const Event& event) -> std::optional<Event> {
            if (event.type() == Event::Type::KeyDown) {
                return handleKey(event) ? std::nullopt : std::optional<Event>(event);
            }
            if (ownsWindow(event.windowNumber())) {
                return event;
            }
            // A click outside the menu closes it and goes no further.
            cancel();
            return std::nullopt;
        });
    globalMonitor_ = application->addGlobalMonitor(clicks, [this](const Event&) { cancel(); });
    const Event* opening = application->currentEvent();
    bool fromKeyboard = opening && opening->type() == Event::Type::KeyDown;
    open(root_, topLeft, item);
    if (fromOutside && !application->isActive()) {
        // Opened from the tray: the keyboard comes to the menu, for Escape and the arrows, and a later
        // move of the keyboard to another application is a resignation that closes it.
        application->activateWithKeyboardIn(*levels_.front().window);
    }
    resignObservation_ = fnd::NotificationCenter::defaultCenter().addObserver(
        Application::kDidResignActiveNotification, nullptr, nullptr,
        [this](const fnd::NotificationCenter::Notification&) { cancel(); });
    displayObserver_ = application->addDisplayCycleObserver([this] { followItemViews(); });
    if (fromKeyboard) {
        highlightOnOpen(item);
    }
    fnd::NotificationCenter::defaultCenter().post(Menu::kDidBeginTrackingNotification, root_.get());
    looping_ = true;
    // The run loop may return for reasons of its own, so running_ alone decides when the session
    // ends.
    while (running_) {
        if (!fnd::RunLoop::main().runUntil(std::numeric_limits<double>::infinity(), fnd::kEventTrackingRunLoopMode)) {
            running_ = false; // nothing could ever end the session
        }
    }
    looping_ = false;
    // Monitors and observers go first, so none of them can reach levels that are being closed.
    application->removeMonitor(localMonitor_);
    application->removeMonitor(globalMonitor_);
    localMonitor_ = globalMonitor_ = 0;
    application->removeDisplayCycleObserver(displayObserver_);
    displayObserver_ = 0;
    resignObservation_.reset();
    closeLevelsFrom(0);
    fnd::NotificationCenter::defaultCenter().post(Menu::kDidEndTrackingNotification, root_.get());
    // Still set while the end notification is posted, so a pop-up started by one of its observers
    // is refused.
    gCurrent = nullptr;
    return chosen_;
}

void MenuTracker::open(const std::shared_ptr<Menu>& menu, Point topLeft, const MenuItem* item) {
    auto view = std::make_shared<MenuView>(*menu, *this);
    Size size = view->frame().size;
    // An item raises the menu by its row's offset: for topLeft.y 500, a row starting 48 below the
    // menu's top and a height of 200, top is 548 and the frame's y 348, which puts that row at
    // 500.
    double top = topLeft.y + (item ? view->rectOfItem(item).minY() : 0.0);
    Rect frame = keptOnScreen({topLeft.x, top - size.height, size.width, size.height}, topLeft);
    auto window = std::make_shared<Window>(frame, Window::kBorderless);
    window->setLevel(Window::kPopUpMenuLevel);
    window->setOpaque(false);
    window->setBackgroundColor(Color::clear());
    window->setHasShadow(true);
    window->setContentView(view);
    menu->setTracker(this);
    levels_.push_back({menu, window, view});
    window->orderFront();
}

void MenuTracker::fitLevel(Level& level) {
    // Rows are laid out first, since the new size is read from the view. The top-left corner stays
    // put where the screen allows, so growth goes downwards: y 300 with height 200 becomes y 278
    // with height 222.
    level.view->reloadRows();
    Rect frame = level.window->frame();
    Size size = level.view->frame().size;
    Point topLeft(frame.minX(), frame.maxY());
    Rect fitted = keptOnScreen({frame.minX(), frame.maxY() - size.height, size.width, size.height}, topLeft);
    if (fitted != frame) {
        level.window->setFrame(fitted);
    }
}

void MenuTracker::menuChanged(const Menu& menu) {
    for (Level& level : levels_) {
        if (level.menu.get() == &menu) {
            fitLevel(level);
        }
    }
}

// Runs with the display cycle because a custom view can resize itself without its item calling
// changed.
void MenuTracker::followItemViews() {
    for (Level& level : levels_) {
        bool changed = MenuView::measure(*level.menu) != level.view->frame().size;
        // The total can stay equal while rows differ: one view growing by 10 and another shrinking
        // by 10 needs a new layout too.
        for (const auto& item : level.menu->items()) {
            const auto& view = item->view();
            if (view && !item->isHidden() && view->frame().height() != level.view->rectOfItem(item.get()).height()) {
                changed = true;
            }
        }
        if (changed) {
            fitLevel(level);
        }
    }
}

void MenuTracker::openSubmenu(size_t level, MenuItem& item) {
    // Held here because the delegate called from update may replace the item's submenu.
    std::shared_ptr<Menu> submenu = item.submenu();
    if (!submenu || level >= levels_.size()) {
        return;
    }
    closeLevelsFrom(level + 1);
    submenu->update();
    if (submenu->delegate()) {
        submenu->delegate()->menuWillOpen(*submenu);
    }
    const Level& parent = levels_[level];
    Rect row =
        parent.window->convertRectToScreen(parent.view->convertRectToView(parent.view->rectOfItem(&item), nullptr));
    // Overlaps the parent by 2 and lines up the rows: with a right edge of 300 and a row top of
    // 500, the submenu's corner is (298, 504), and its padding of 4 puts its first row at 500.
    open(submenu, {parent.window->frame().maxX() - 2.0, row.maxY() + Menu::kVerticalPadding}, nullptr);
}

void MenuTracker::closeLevelsFrom(size_t level) {
    while (levels_.size() > level) {
        // Taken off the stack before the calls below, so lookups and nested closes made from them
        // no longer find this level.
        Level closing = std::move(levels_.back());
        levels_.pop_back();
        closing.view->setHighlightedItem(nullptr);
        // A copy, since removing a subview changes the view's own list. Item views belong to their
        // items and may outlive this MenuView.
        auto subviews = closing.view->subviews();
        for (auto& subview : subviews) {
            subview->removeFromSuperview();
        }
        closing.window->orderOut();
        closing.menu->setTracker(nullptr);
        // The root's menuDidClose is sent by popUpMenuPositioningItem once the tracker is gone.
        if (closing.menu != root_ && closing.menu->delegate()) {
            closing.menu->delegate()->menuDidClose(*closing.menu);
        }
    }
}

void MenuTracker::pointerMoved(MenuView& view, MenuItem* item) {
    size_t level = 0;
    while (level < levels_.size() && levels_[level].view.get() != &view) {
        ++level;
    }
    if (level == levels_.size()) {
        return;
    }
    bool submenuOpen = levels_.size() > level + 1;
    if (!item) {
        // Leaving toward an open submenu keeps its row lit.
        if (!submenuOpen) {
            view.setHighlightedItem(nullptr);
        }
        return;
    }
    if (item != view.highlightedItem() && view.menu().delegate()) {
        view.menu().delegate()->menuWillHighlightItem(view.menu(), item);
    }
    view.setHighlightedItem(item->isEnabled() ? item : nullptr);
    if (item->hasSubmenu() && item->isEnabled()) {
        // A submenu already open for this item is left alone, or each small move along its row
        // would rebuild it.
        if (!submenuOpen || levels_[level + 1].menu != item->submenu()) {
            openSubmenu(level, *item);
        }
    } else {
        closeLevelsFrom(level + 1);
    }
}

// Opened from the keyboard there is no pointer to show where the user is, so the highlight starts where the arrows
// and Return will act: on the item placed under the control, else the checked one, else the first.
void MenuTracker::highlightOnOpen(const MenuItem* item) {
    MenuView& view = *levels_.front().view;
    MenuItem* start = nullptr;
    for (const auto& candidate : root_->items()) {
        bool wanted = item ? candidate.get() == item : candidate->state() == MenuItem::kOnState;
        if (wanted && !candidate->isHidden() && candidate->isEnabled() && !candidate->isSeparatorItem()) {
            start = candidate.get();
            break;
        }
    }
    view.setHighlightedItem(start ? start : view.neighbourOfHighlight(1));
}

bool MenuTracker::typeSelect(const Event& event) {
    if ((event.modifierFlags() & (Event::kCommandFlag | Event::kControlFlag)) || !isTypedText(event.characters())) {
        return false;
    }
    // A letter at 6.0 after one at 5.0 still continues the prefix; one at 6.1 starts anew.
    if (event.timestamp() - lastTypedAt_ > kTypeSelectPause) {
        typed_.clear();
    }
    lastTypedAt_ = event.timestamp();
    // A space only continues a title already begun; on its own it is no search.
    if (typed_.empty() && event.characters() == " ") {
        return false;
    }
    typed_ += event.characters();
    MenuView& view = *levels_.back().view;
    MenuItem* match = view.firstItemWithTitlePrefix(typed_);
    // If "fi" is followed by "x" and no title starts with "fix", the search is repeated for "x". A
    // first letter has nothing shorter to try.
    if (!match && typed_.size() > event.characters().size()) {
        // A mistyped letter starts over from itself rather than leaving the search stuck.
        typed_ = event.characters();
        match = view.firstItemWithTitlePrefix(typed_);
    }
    if (match) {
        view.setHighlightedItem(match);
    }
    return true;
}

// Returns whether the key was consumed; the local monitor then swallows the event instead of
// passing it on.
bool MenuTracker::handleKey(const Event& event) {
    if (levels_.empty()) {
        return false;
    }
    uint16_t keyCode = event.keyCode();
    MenuView& view = *levels_.back().view;
    MenuItem* highlighted = view.highlightedItem();
    switch (keyCode) {
    case KeyCodes::kEscape:
        cancel();
        return true;
    case KeyCodes::kDownArrow:
    case KeyCodes::kUpArrow:
        view.setHighlightedItem(view.neighbourOfHighlight(keyCode == KeyCodes::kDownArrow ? 1 : -1));
        return true;
    case KeyCodes::kReturn:
    case KeyCodes::kKeypadEnter:
    case KeyCodes::kRightArrow:
        if (highlighted && highlighted->hasSubmenu()) {
            openSubmenu(levels_.size() - 1, *highlighted);
            if (auto* sub = levels_.back().view.get(); sub != &view) {
                sub->setHighlightedItem(sub->neighbourOfHighlight(1));
            }
        } else if (highlighted && keyCode != KeyCodes::kRightArrow) {
            choose(*highlighted);
        }
        return true;
    case KeyCodes::kLeftArrow:
        // Left arrow goes back one level but leaves the root open; Escape closes the whole
        // session.
        if (levels_.size() > 1) {
            closeLevelsFrom(levels_.size() - 1);
        }
        return true;
    default:
        return typeSelect(event);
    }
}

bool MenuTracker::ownsWindow(int windowNumber) const {
    for (const Level& level : levels_) {
        if (level.window->windowNumber() == windowNumber) {
            return true;
        }
    }
    return false;
}

Window* MenuTracker::windowFor(const Menu& menu) const {
    for (const Level& level : levels_) {
        if (level.menu.get() == &menu) {
            return level.window.get();
        }
    }
    return nullptr;
}

MenuView* MenuTracker::viewFor(const Menu& menu) const {
    for (const Level& level : levels_) {
        if (level.menu.get() == &menu) {
            return level.view.get();
        }
    }
    return nullptr;
}

void MenuTracker::choose(MenuItem& item) {
    // Shared ownership keeps the item valid after the levels close, even if the menu is rebuilt.
    chosen_ = item.shared_from_this();
    stop();
}

void MenuTracker::cancel() {
    // Also undoes an earlier choose, so run returns null.
    chosen_.reset();
    stop();
}

void MenuTracker::stop() {
    running_ = false;
    // A stop that comes before the loop starts must not reach the run loop, where it could end an
    // outer run instead.
    if (looping_) {
        fnd::RunLoop::main().stop();
    }
}

} // namespace ui
