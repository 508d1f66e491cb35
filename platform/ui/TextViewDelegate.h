#pragma once

#include "platform/foundation/NotificationCenter.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace ui {

class TextView;

// Told about a text view's editing; every method has a default. Notifications carry the text view as object; the
// end-of-editing one carries "NSTextMovement" (TextView::Movement) in its user info.
class TextViewDelegate {
public:
    using Notification = fnd::NotificationCenter::Notification;

    virtual ~TextViewDelegate() = default;

    virtual bool textShouldBeginEditing(TextView&) { return true; }
    virtual bool textShouldEndEditing(TextView&) { return true; }
    virtual void textDidBeginEditing(const Notification&) {}
    virtual void textDidChange(const Notification&) {}
    virtual void textDidEndEditing(const Notification&) {}
    // A command typed at the keyboard ("insertNewline:", "cancelOperation:", "moveLeft:"…); true when handled
    // here, and the text view then leaves it alone.
    virtual bool textViewDoCommandBySelector(TextView&, std::string_view) { return false; }
    // A click on a link; true when handled here, otherwise the link opens as a URL.
    virtual bool textViewClickedOnLink(TextView&, const std::string&, size_t) { return false; }
};

} // namespace ui
