#pragma once

#include "platform/ui/ActionTarget.h"

#include <functional>
#include <string>
#include <utility>

namespace ui {

// An action message as controls send it: the selector's name ("didDoubleClick:") and what it does on a target.
// Made from a member function, it calls that function on a target of the member's class (or a subclass) and is not
// understood by any other target; made from a block, it runs the block whatever the target is. Sent without a
// target it goes to the first object that understands it along the key window's responder chain, that window's
// delegate, then the main window's chain and delegate.
class Action {
public:
    Action() = default;

    template <typename T, typename Sender>
    Action(std::string name, void (T::*method)(Sender*))
        : name_(std::move(name)), accepts_([](ActionTarget* target) { return dynamic_cast<T*>(target) != nullptr; }),
          invoke_([method](ActionTarget* target, ActionTarget* sender) {
              (dynamic_cast<T*>(target)->*method)(dynamic_cast<Sender*>(sender));
          }) {}

    template <typename T>
    Action(std::string name, void (T::*method)())
        : name_(std::move(name)), accepts_([](ActionTarget* target) { return dynamic_cast<T*>(target) != nullptr; }),
          invoke_([method](ActionTarget* target, ActionTarget*) { (dynamic_cast<T*>(target)->*method)(); }) {}

    // Understood by any target, including none.
    static Action block(std::string name, std::function<void(ActionTarget* sender)> block);

    const std::string& name() const { return name_; }
    bool isEmpty() const { return !invoke_; }
    explicit operator bool() const { return !isEmpty(); }

    // Whether the target would perform the action.
    bool isUnderstoodBy(ActionTarget* target) const;
    // Sends to the target, or along the responder chain when it is null; true when something performed it.
    bool send(ActionTarget* target, ActionTarget* sender) const;

    // The same message: the names match.
    bool operator==(const Action& other) const { return name_ == other.name_; }

private:
    bool performOn(ActionTarget* target, ActionTarget* sender) const;

    std::string name_;
    bool isBlock_ = false;
    std::function<bool(ActionTarget*)> accepts_;
    std::function<void(ActionTarget*, ActionTarget*)> invoke_;
};

} // namespace ui
