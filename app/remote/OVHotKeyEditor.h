#pragma once

namespace ui {
class Event;
}

// The settings panel while it records a new combination: in any-key mode the key tap hands it every key-down
// instead of acting on it. Main thread only; the tap learns the recording flag through the handler's snapshot,
// which the handler refreshes when the first responder of a window changes (or when told through
// `OVHotkeyHandler::refreshInterfaceState`).
class OVHotKeyEditor {
public:
    virtual ~OVHotKeyEditor() = default;
    // A combination is being recorded now.
    virtual bool isEditingInProgress() = 0;
    // A key-down the key tap caught while recording, as an application key event.
    virtual void handleKeyEvent(const ui::Event& event) = 0;
};
