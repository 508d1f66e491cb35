#pragma once

#include <cstddef>
#include <string>

// What a one-time-code editor asks of the box it edits: delete and paste are the box's owner's to decide, not the
// editor's.
class OVOTPFieldEditorDelegate {
public:
    virtual ~OVOTPFieldEditorDelegate() = default;
    // The box's text length in UTF-16 units.
    virtual size_t textLength() const = 0;
    virtual void didPerformDeletion() = 0;
    virtual void didPerformPaste(const std::string& text) = 0;
};
