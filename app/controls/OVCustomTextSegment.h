#pragma once

#include "app/controls/OVCustomTextFieldDelegate.h"
#include "app/controls/OVOTPFieldEditorDelegate.h"

#include "platform/ui/TextField.h"

#include <memory>

// One box of a one-time-code entry. An `OVChildWindow` edits it with its `OVOTPFieldEditor`; while the box edits,
// it is that editor's delegate and hands delete and paste on to its `textDelegate`, which owns all the boxes.
class OVCustomTextSegment : public ui::TextField, public OVOTPFieldEditorDelegate {
public:
    using ui::TextField::TextField;
    ~OVCustomTextSegment() override;

    std::weak_ptr<OVCustomTextFieldDelegate> textDelegate() const { return textDelegate_; }
    void setTextDelegate(std::weak_ptr<OVCustomTextFieldDelegate> delegate) { textDelegate_ = std::move(delegate); }

    // The editor draws no background of its own: the box's look shows through.
    ui::TextView* currentEditor() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void mouseDown(const ui::Event& event) override;
    // Editing ends in the editor, which never asks the box to resign: the box lets go of it here.
    void textDidEndEditing(const Notification& notification) override;

    size_t textLength() const override;
    void didPerformDeletion() override;
    void didPerformPaste(const std::string& text) override;

    // Only the text, centred in the bounds.
    void drawRect(const ui::Rect& dirtyRect) override;

private:
    // Makes this box the delegate of the one-time-code editor it is edited with.
    void adoptEditor();
    void releaseEditor();

    std::weak_ptr<OVCustomTextFieldDelegate> textDelegate_;
};
