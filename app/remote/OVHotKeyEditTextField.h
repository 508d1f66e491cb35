#pragma once

#include "platform/ui/TextField.h"

#include <string>

// A hotkey's combination in the hotkey settings page (tags 1000–1007, so the window edits it with the shortcut
// recording editor). It edits without a focus ring or background, with a pale caret, and tells assistive tools how
// to change the combination.
class OVHotKeyEditTextField : public ui::TextField {
public:
    static constexpr const char* kAccessibilityHintKey = "Type new shortcut to change existing";

    using ui::TextField::TextField;

    // The display string the page shows in the field.
    const std::string& hotKeyString() const { return hotKeyString_; }
    void setHotKeyString(std::string string) { hotKeyString_ = std::move(string); }

    // The editor while editing, styled for the field (no focus ring, no background, white caret at 0.8).
    ui::TextView* currentEditor() const override;
    // "<the field's own value>, <how to change it>".
    fnd::Value accessibilityValue() const override;

    bool becomeFirstResponder() override;
    void mouseDown(const ui::Event& event) override;

private:
    // The window's editor for this field is told to draw no focus ring before editing starts with it.
    void prepareEditor();

    std::string hotKeyString_;
};
