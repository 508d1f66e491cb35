/*
 * Turns a text view into an editor that reports deletions and pastes instead of applying them.
 * Keys arrive through `keyDown` or `performKeyEquivalent` and menu commands through `paste`; all
 * of them end in a call on the weakly held delegate, and do nothing once it is gone. Other keys
 * fall through to the base text view. Drawing is replaced too, so that text and caret sit centred.
 */
#include "app/controls/OVOTPFieldEditor.h"

#include "platform/ui/Event.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Window.h"

#include <cctype>

namespace {

bool isPasteKey(const ui::Event& event) {
    if (!(event.modifierFlags() & (ui::Event::kCommandFlag | ui::Event::kControlFlag))) {
        return false;
    }
    // Exactly one byte is required, which rules out empty and multi-byte input; lowercasing also
    // accepts "V" typed with Shift. The cast matters because `tolower` is undefined for negative
    // `char` values.
    const std::string& key = event.charactersIgnoringModifiers();
    return key.size() == 1 && std::tolower(static_cast<unsigned char>(key[0])) == 'v';
}

} // namespace

void OVOTPFieldEditor::deleteBackward() {
    if (auto delegate = editorDelegate_.lock()) {
        delegate->didPerformDeletion();
    }
}

void OVOTPFieldEditor::deleteForward() {
    if (auto delegate = editorDelegate_.lock()) {
        delegate->didPerformDeletion();
    }
}

void OVOTPFieldEditor::pasteFromPasteboard() {
    auto text = ui::Pasteboard::generalPasteboard()->stringForType(ui::Pasteboard::kTypeString);
    if (!text) {
        return;
    }
    if (auto delegate = editorDelegate_.lock()) {
        delegate->didPerformPaste(*text);
    }
}

void OVOTPFieldEditor::keyDown(const ui::Event& event) {
    // Every delete key, word-wise ones included: a box holds one digit, and its owner must hear of the change.
    if (event.keyCode() == ui::KeyCodes::kDelete) {
        deleteBackward();
        return;
    }
    if (event.keyCode() == ui::KeyCodes::kForwardDelete) {
        deleteForward();
        return;
    }
    if (isPasteKey(event)) {
        pasteFromPasteboard();
        return;
    }
    ui::TextView::keyDown(event);
}

bool OVOTPFieldEditor::performKeyEquivalent(const ui::Event& event) {
    // Key equivalents can be offered to views without the focus, so only the focused editor may
    // take this one. Returning true marks the key as handled, so a single press pastes once.
    if (isFirstResponderOfWindow() && isPasteKey(event)) {
        pasteFromPasteboard();
        return true;
    }
    return ui::TextView::performKeyEquivalent(event);
}

void OVOTPFieldEditor::drawRect(const ui::Rect&) {
    auto* context = ui::GraphicsContext::current();
    if (!context) {
        return;
    }
    const ui::AttributedString& text = attributedString();
    ui::Size size = text.size();
    // Empty text may measure zero high; the font's line height then keeps the caret visible and
    // centred.
    double lineHeight = size.height > 0 ? size.height : font().defaultLineHeight();
    ui::Rect box = bounds();
    // In a 40 by 44 box, text of 10 by 16 starts at (15, 14).
    ui::Point origin{box.minX() + (box.width() - size.width) / 2, box.minY() + (box.height() - lineHeight) / 2};
    text.drawAtPoint(origin);
    ui::Window* w = window();
    if (selectedRange().length == 0 && isEditable() && isFirstResponderOfWindow() && w && w->isKeyWindow()) {
        // The location is clamped to the text's length so that `substring` stays in range. The
        // caret then stands after the measured prefix: with the 10-point digit above and location
        // 1, at x = 25.
        size_t caret = std::min(selectedRange().location, text.length());
        double x = origin.x + text.substring({0, caret}).size().width;
        drawInsertionPointInRect({x, origin.y, 1.0, lineHeight}, insertionPointColor(), true);
    }
}

void OVOTPFieldEditor::paste(ui::ActionTarget*) {
    pasteFromPasteboard();
}
