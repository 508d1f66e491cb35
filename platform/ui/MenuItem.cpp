/*
 * Builds menu items, tells the holding menu when something drawn changes, and finds who would
 * receive an item's action. The setters here end in changed, which reaches an open menu through
 * Menu::itemChanged; an item in no menu changes silently. resolvedTarget walks the responder
 * chains afresh when it needs them, so its answer follows the current focus.
 */
#include "platform/ui/MenuItem.h"

#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowDelegate.h"

namespace ui {

std::shared_ptr<MenuItem> MenuItem::separatorItem() {
    auto item = std::make_shared<MenuItem>();
    item->separator_ = true;
    // The tracker's pointerMoved tests only the enabled flag before highlighting, so clearing it
    // keeps a separator from lighting up.
    item->enabled_ = false;
    return item;
}

MenuItem::MenuItem(std::string title, Action action, std::string keyEquivalent)
    : title_(std::move(title)), keyEquivalent_(std::move(keyEquivalent)), keyModifiers_(Event::kCommandFlag),
      action_(std::move(action)) {}

MenuItem::~MenuItem() = default;

void MenuItem::changed() {
    if (menu_) {
        menu_->itemChanged(*this);
    }
}

void MenuItem::setTitle(std::string title) {
    title_ = std::move(title);
    changed();
}

void MenuItem::setAttributedTitle(std::optional<AttributedString> title) {
    attributedTitle_ = std::move(title);
    changed();
}

void MenuItem::setState(int state) {
    state_ = state;
    changed();
}

void MenuItem::setEnabled(bool enabled) {
    enabled_ = enabled;
    changed();
}

void MenuItem::setHidden(bool hidden) {
    hidden_ = hidden;
    changed();
}

void MenuItem::setImage(std::shared_ptr<Image> image) {
    image_ = std::move(image);
    changed();
}

void MenuItem::setSubmenu(std::shared_ptr<Menu> submenu) {
    if (submenu_) {
        submenu_->setSupermenu(nullptr);
    }
    submenu_ = std::move(submenu);
    if (submenu_) {
        // menu_ is null for an item not yet in a menu; Menu::insertItem sets the link later.
        submenu_->setSupermenu(menu_);
    }
    changed();
}

void MenuItem::setView(std::shared_ptr<View> view) {
    view_ = std::move(view);
    changed();
}

ActionTarget* MenuItem::resolvedTarget() const {
    if (action_.isEmpty()) {
        return nullptr;
    }
    if (target_) {
        // An item's own target is final: when it does not understand the action, the responder
        // chain is not tried.
        return action_.isUnderstoodBy(target_) ? target_ : nullptr;
    }
    if (action_.isUnderstoodBy(nullptr)) {
        return nullptr; // a block needs no target
    }
    auto application = Application::sharedPointer();
    auto alongChainOf = [&](Window* window) -> ActionTarget* {
        if (!window) {
            return nullptr;
        }
        for (Responder* r = window->firstResponder(); r; r = r->nextResponder()) {
            if (action_.isUnderstoodBy(r)) {
                return r;
            }
        }
        auto* delegate = dynamic_cast<ActionTarget*>(window->delegate());
        // The delegate may be null here. Blocks have already returned above, so a null one is not
        // taken as understanding the action.
        return action_.isUnderstoodBy(delegate) ? delegate : nullptr;
    };
    if (ActionTarget* found = alongChainOf(application->keyWindow())) {
        return found;
    }
    return alongChainOf(application->mainWindow());
}

} // namespace ui
