#pragma once

#include <string>

// Mixed into the delegate of an `OVHyperlinkTextView`: told the link a click released on; opening it is up to the
// delegate.
class OVHyperlinkTextViewDelegate {
public:
    virtual ~OVHyperlinkTextViewDelegate() = default;
    virtual void willOpenLink(const std::string& link) = 0;
};
