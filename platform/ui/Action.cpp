/*
 * Finds an object that can perform an action and runs it there. send() picks the candidates,
 * performOn() tests and invokes one, and the first success ends the search.
 */
#include "platform/ui/Action.h"

#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowDelegate.h"

namespace ui {

Action Action::block(std::string name, std::function<void(ActionTarget* sender)> block) {
    Action action;
    action.name_ = std::move(name);
    action.isBlock_ = true;
    action.accepts_ = [](ActionTarget*) { return true; };
    // An empty block still gives a non-empty action, so sending it does nothing yet reports
    // success.
    action.invoke_ = [block = std::move(block)](ActionTarget*, ActionTarget* sender) {
        if (block) {
            block(sender);
        }
    };
    return action;
}

bool Action::isUnderstoodBy(ActionTarget* target) const {
    // The order matters: a default-made action has no accepts_ either, and calling that would
    // throw.
    return invoke_ && (isBlock_ || (target && accepts_(target)));
}

bool Action::performOn(ActionTarget* target, ActionTarget* sender) const {
    if (!isUnderstoodBy(target)) {
        return false;
    }
    invoke_(target, sender);
    return true;
}

bool Action::send(ActionTarget* target, ActionTarget* sender) const {
    if (!invoke_) {
        return false;
    }
    if (target || isBlock_) {
        return performOn(target, sender);
    }
    auto application = Application::sharedPointer();
    auto alongChainOf = [&](Window* window) {
        if (!window) {
            return false;
        }
        for (Responder* r = window->firstResponder(); r; r = r->nextResponder()) {
            if (performOn(r, sender)) {
                return true;
            }
        }
        // A missing delegate, or one that is no ActionTarget, becomes null here and is refused by
        // performOn().
        return performOn(dynamic_cast<ActionTarget*>(window->delegate()), sender);
    };
    Window* key = application->keyWindow();
    if (alongChainOf(key)) {
        return true;
    }
    Window* main = application->mainWindow();
    return main != key && alongChainOf(main);
}

} // namespace ui
