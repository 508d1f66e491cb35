#pragma once

#include "platform/ui/Application.h"

#include <memory>

namespace ui {
class Action;
}

// The program's application object. Command-key edit and window commands are handled here by key position, so
// they work whatever the keyboard layout and whether or not a menu holds them; media keys go to the router.
class OrvoApplication : public ui::Application {
public:
    // Key codes of the ANSI key positions handled here.
    static constexpr uint16_t kKeyA = 0;
    static constexpr uint16_t kKeyX = 7;
    static constexpr uint16_t kKeyC = 8;
    static constexpr uint16_t kKeyV = 9;
    static constexpr uint16_t kKeyQ = 12;
    static constexpr uint16_t kKeyW = 13;
    static constexpr uint16_t kKeyM = 46;

    // A first responder that records key combinations (the hotkey fields' editor) takes Command keys as keys,
    // before the commands here: recording Command-Q must not quit.
    class KeyRecorder {
    public:
        virtual ~KeyRecorder() = default;
        virtual bool isRecordingKeys() const = 0;
    };

    explicit OrvoApplication(std::unique_ptr<ui::WindowServer> server);

    // The installed application object; one is made (with the window server the UI layer picks) and installed on
    // first use when none of this class is installed.
    static OrvoApplication& sharedApplication();

    void sendEvent(const ui::Event& event) override;

private:
    bool firstResponderRecordsKeys() const;
    // True when the event was one of the Command-key commands of this class (handled or not, it is consumed).
    bool handleCommandKey(const ui::Event& event);
    // Only the key window's first responder, and only when it performs the action.
    bool sendToFirstResponder(const ui::Action& action);
};
