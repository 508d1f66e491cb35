/*
 * Buffers key presses as UTF-8 text plus a flag for Return, for as long as at least one playlist
 * is expected. Keys pass through a chain of tests, and whatever is not claimed is reported as not
 * taken. Replaying or cancelling lowers the count, and the buffer goes to the first editor that
 * opens.
 */
#include "app/browser/OVPendingPlaylistName.h"

#include "platform/ui/Event.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/TextView.h"

#include <algorithm>

namespace {

constexpr uint64_t kShortcutModifiers = ui::Event::kCommandFlag | ui::Event::kControlFlag;

bool isTypedText(const ui::Event& event) {
    const std::string& characters = event.characters();
    if (characters.empty() || (event.modifierFlags() & (kShortcutModifiers | ui::Event::kFunctionFlag))) {
        return false;
    }
    // Control bytes are refused, while bytes from 0x80 up pass, so accented letters count as text.
    // The cast matters: where char is signed, those bytes would be negative and look smaller than
    // 0x20.
    return std::none_of(characters.begin(), characters.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// The text without its last character (a UTF-8 sequence as one).
void dropLastCharacter(std::string& text) {
    while (!text.empty()) {
        const auto byte = static_cast<unsigned char>(text.back());
        text.pop_back();
        // Continuation bytes have the form 10xxxxxx, so removal goes on until a lead or ASCII byte
        // is gone. For "é" (C3 A9), A9 is dropped and the loop continues, then C3 is dropped and
        // it stops.
        if ((byte & 0xC0) != 0x80) {
            break;
        }
    }
}

} // namespace

void OVPendingPlaylistName::cancel() {
    expected_ = std::max(0, expected_ - 1);
    // With another playlist still expected (2 becoming 1), the held text stays for that one.
    if (expected_ == 0) {
        text_.clear();
        returned_ = false;
    }
}

bool OVPendingPlaylistName::take(const ui::Event& event) {
    // Once Return is held the name is complete, so later keys are left to others until the replay.
    if (!isExpecting() || returned_ || event.type() != ui::Event::Type::KeyDown) {
        return false;
    }
    const uint16_t key = event.keyCode();
    if (event.modifierFlags() & kShortcutModifiers) {
        return false;
    }
    if (key == ui::KeyCodes::kReturn || key == ui::KeyCodes::kKeypadEnter) {
        returned_ = true;
        return true;
    }
    // Taken even when the text is already empty, so the press never reaches the outline.
    if (key == ui::KeyCodes::kDelete) {
        dropLastCharacter(text_);
        return true;
    }
    // Edits happen only at the end of the held text, so there is nothing after it to delete, but
    // the key is still claimed.
    if (key == ui::KeyCodes::kForwardDelete) {
        return true;
    }
    if (isTypedText(event)) {
        text_ += event.characters();
        return true;
    }
    return false;
}

void OVPendingPlaylistName::replayInto(ui::TextView& editor) {
    if (!isExpecting()) {
        return;
    }
    --expected_;
    const std::string text = std::move(text_);
    const bool returned = returned_;
    // A moved-from string has an unspecified value, hence the explicit clear. The state is reset
    // before the editor is called, and the text goes in before Return ends the edit.
    text_.clear();
    returned_ = false;
    if (!text.empty()) {
        editor.insertText(text);
    }
    if (returned) {
        editor.doCommandBySelector("insertNewline:");
    }
}
