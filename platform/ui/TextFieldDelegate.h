#pragma once

#include "platform/foundation/NotificationCenter.h"

#include <string_view>

namespace ui {

class Control;
class TextView;

// Told about the editing of a text field through its field editor; every method has a default. Notifications
// carry the field as object; the end-of-editing one carries "NSTextMovement" in its user info.
class TextFieldDelegate {
public:
    using Notification = fnd::NotificationCenter::Notification;

    virtual ~TextFieldDelegate() = default;

    virtual bool controlTextShouldBeginEditing(Control&, TextView&) { return true; }
    virtual bool controlTextShouldEndEditing(Control&, TextView&) { return true; }
    virtual void controlTextDidBeginEditing(const Notification&) {}
    virtual void controlTextDidChange(const Notification&) {}
    virtual void controlTextDidEndEditing(const Notification&) {}
    // A command from the keyboard while editing: Return arrives as "insertNewline:", Escape as
    // "cancelOperation:". True when handled here, and the editor then leaves it alone.
    virtual bool controlTextViewDoCommandBySelector(Control&, TextView&, std::string_view) { return false; }
};

} // namespace ui
