#pragma once

#include <string>

class OVCustomTextSegment;

// The owner of one-time-code boxes: it decides what a delete or a paste in one box does to all of them.
class OVCustomTextFieldDelegate {
public:
    virtual ~OVCustomTextFieldDelegate() = default;
    virtual void handleDeletion(OVCustomTextSegment& segment) = 0;
    // `handlePaste:toSegment:`.
    virtual void handlePaste(const std::string& text, OVCustomTextSegment& segment) = 0;
};
