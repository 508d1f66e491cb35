#pragma once

#include "app/core/OrvoApplication.h"

#include "platform/foundation/Value.h"
#include "platform/ui/TextView.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace fnd {
class Bundle;
}

namespace ui {
class Event;
}

// The field editor of the hotkey text fields (tags 1000–1007; the main window controller hands it out, made by the
// class name "OVShortCutKeyFieldEditor"). It takes no typed text: each key press is judged as a hotkey, written into
// the field as its display string (modifier symbols, then the key's name, the form the hotkey list keeps) and
// editing ends at once. A press that is no hotkey, or one the program's own menus use, leaves the field empty and
// the last combination reset to 0, so the panel keeps what it had.
//
// Main thread only. While it is first responder it records (`isEditingInProgress`); the hotkey handler's snapshot
// learns that through the window's first-responder change.
class OVShortCutKeyFieldEditor : public ui::TextView, public OrvoApplication::KeyRecorder {
public:
    // The reserved combinations: a list in the bundle's resources whose "ShortcutKeys" array holds dictionaries
    // with a "KeyValue" display string.
    static constexpr const char* kReservedListName = "ShortCutsDictionary";
    static constexpr const char* kReservedListType = "plist";
    static constexpr const char* kShortcutKeysKey = "ShortcutKeys";
    static constexpr const char* kKeyValueKey = "KeyValue";
    // The modifier flags a hotkey may carry: Shift, Control, Option, Command.
    static constexpr uint32_t kModifierMask = 0x1E0000;

    OVShortCutKeyFieldEditor();
    ~OVShortCutKeyFieldEditor() override;

    // The last accepted combination; 0 (and no characters) after a refused press or a reset.
    int32_t keyCode() const { return keyCode_; }
    int32_t modifier() const { return modifier_; }
    const std::optional<std::string>& shortcutCharacter() const { return shortcutCharacter_; }
    // From becoming first responder until resigning it.
    bool isEditingInProgress() const { return editingInProgress_; }
    // While recording, the application's own Command-key commands (quit, close …) leave the keys to it.
    bool isRecordingKeys() const override { return editingInProgress_; }

    // A key the any-key tap caught while recording, handed on by the panel; nullptr does nothing.
    void acceptHotKeyForEvent(const ui::Event* event);
    // Judges one key press, records it when it is a hotkey, and ends editing either way.
    void handleTheEvent(const ui::Event& event);
    // Key code 0, modifier 0, no characters.
    void setDefaultValue();
    // The "ShortcutKeys" array of the reserved list, read afresh at each call (an empty array without one).
    fnd::Value shortCutsUsed() const;
    // The bundle whose reserved list counts: the main bundle unless set (tests).
    void setBundle(std::shared_ptr<const fnd::Bundle> bundle) { bundle_ = std::move(bundle); }

    // The display string of a key press, or nullopt when it is no hotkey: a modifier of kModifierMask, or one of
    // F1–F19 alone, and at least one character. `characters` are the key's characters ignoring modifiers.
    static std::optional<std::string> displayStringForKey(uint16_t keyCode, const std::string& characters,
                                                          uint64_t modifierFlags);
    // "⌃", "⌥", "⇧", "⌘" for the flags present, in that order.
    static std::string modifierSymbols(uint64_t modifierFlags);
    // A key's name by its first character (the key code tells only the 8 key apart); other characters are named by
    // themselves, upper-cased.
    static std::string keyName(uint16_t keyCode, char32_t character);

    void keyDown(const ui::Event& event) override;
    // Key equivalents are recorded instead of reaching the menus.
    bool performKeyEquivalent(const ui::Event& event) override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    // The caret sits 6 points off the text's own line, level with the field's centred text.
    void drawInsertionPointInRect(const ui::Rect& rect, ui::Color color, bool turnedOn) override;

private:
    void endEditing();
    void watchTabKey();
    void stopWatchingTabKey();

    int32_t keyCode_ = 0;
    int32_t modifier_ = 0;
    std::optional<std::string> shortcutCharacter_;
    bool editingInProgress_ = false;
    std::shared_ptr<const fnd::Bundle> bundle_;
    uint64_t tabMonitor_ = 0;
};
