/*
 * Ties a box to the one-time-code editor for as long as it edits. Gaining focus or a click claims
 * the editor; losing focus, the end of editing or destruction gives it up.
 */
#include "app/controls/OVCustomTextSegment.h"

#include "app/controls/OVOTPFieldEditor.h"

#include "platform/ui/AttributedString.h"
#include "platform/ui/TextView.h"

OVCustomTextSegment::~OVCustomTextSegment() {
    releaseEditor();
}

ui::TextView* OVCustomTextSegment::currentEditor() const {
    ui::TextView* editor = ui::TextField::currentEditor();
    if (editor) {
        editor->setDrawsBackground(false);
    }
    return editor;
}

void OVCustomTextSegment::adoptEditor() {
    auto* editor = dynamic_cast<OVOTPFieldEditor*>(currentEditor());
    // Null when no shared pointer owns the box, in which case it makes no claim.
    auto self = std::static_pointer_cast<OVCustomTextSegment>(weak_from_this().lock());
    if (editor && self) {
        editor->setEditorDelegate(self);
    }
}

void OVCustomTextSegment::releaseEditor() {
    auto* editor = dynamic_cast<OVOTPFieldEditor*>(ui::TextField::currentEditor());
    if (!editor) {
        return;
    }
    // Only our own claim goes: the editor may already edit the next box.
    auto held = editor->editorDelegate().lock();
    // An expired claim also reads as null. That covers the destructor, where the box's own weak
    // pointer has already lapsed.
    if (!held || held.get() == static_cast<OVOTPFieldEditorDelegate*>(this)) {
        editor->setEditorDelegate({});
    }
}

bool OVCustomTextSegment::becomeFirstResponder() {
    bool became = ui::TextField::becomeFirstResponder();
    adoptEditor();
    return became;
}

bool OVCustomTextSegment::resignFirstResponder() {
    bool resigned = ui::TextField::resignFirstResponder();
    // A box that refuses to resign is still editing and keeps its claim.
    if (resigned) {
        releaseEditor();
    }
    return resigned;
}

void OVCustomTextSegment::mouseDown(const ui::Event& event) {
    // A click may start editing without the window asking the box to become first responder.
    ui::TextField::mouseDown(event);
    adoptEditor();
}

void OVCustomTextSegment::textDidEndEditing(const Notification& notification) {
    // Goes first, because the base handling may end the link through which the editor is found.
    releaseEditor();
    ui::TextField::textDidEndEditing(notification);
}

size_t OVCustomTextSegment::textLength() const {
    // Counts UTF-16 units, so an emoji may count as two.
    return ui::AttributedString::utf16Length(stringValue());
}

void OVCustomTextSegment::didPerformDeletion() {
    if (auto delegate = textDelegate_.lock()) {
        delegate->handleDeletion(*this);
    }
}

void OVCustomTextSegment::didPerformPaste(const std::string& text) {
    if (auto delegate = textDelegate_.lock()) {
        delegate->handlePaste(text, *this);
    }
}

void OVCustomTextSegment::drawRect(const ui::Rect&) {
    // While the box edits, its editor shows the text.
    if (ui::TextField::currentEditor()) {
        return;
    }
    ui::AttributedString text = attributedStringValue();
    ui::Size size = text.size();
    ui::Rect box = bounds();
    // Text 10 wide in a box 40 wide starts 15 in; wider text overhangs both sides equally.
    text.drawAtPoint({box.minX() + (box.width() - size.width) / 2, box.minY() + (box.height() - size.height) / 2});
}
