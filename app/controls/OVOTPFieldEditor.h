#pragma once

#include "app/controls/OVOTPFieldEditorDelegate.h"

#include "platform/ui/TextView.h"

#include <memory>

// The field editor of the boxes of a one-time-code entry, which an `OVChildWindow` hands out. It deletes and pastes
// nothing itself: backward and forward delete and paste go to `editorDelegate` (the box being edited), whose owner
// spreads the change over all the boxes.
class OVOTPFieldEditor : public ui::TextView {
public:
    using ui::TextView::TextView;

    std::weak_ptr<OVOTPFieldEditorDelegate> editorDelegate() const { return editorDelegate_; }
    void setEditorDelegate(std::weak_ptr<OVOTPFieldEditorDelegate> delegate) { editorDelegate_ = std::move(delegate); }

    // `deleteBackward:` and `deleteForward:`.
    void deleteBackward();
    void deleteForward();
    // `paste:`: the general pasteboard's text, when it holds any, goes to the delegate.
    void pasteFromPasteboard();
    // The menu's and the application's "paste:" reach the editor here, not through its keys.
    void paste(ui::ActionTarget* sender = nullptr) override;

    void keyDown(const ui::Event& event) override;
    bool performKeyEquivalent(const ui::Event& event) override;
    // Only the text (and the caret), centred in the bounds.
    void drawRect(const ui::Rect& dirtyRect) override;

private:
    std::weak_ptr<OVOTPFieldEditorDelegate> editorDelegate_;
};
