#pragma once

#include "app/remote/OVHotkeyDelegate.h"

#include <cstdint>
#include <functional>

// Carries out the hotkeys: the hotkey handler's delegate. A position of the hotkey list names one action (see
// OVHotKeysDefaults::EHotKeyAction), run through the same action objects the panels use, followed by the on-screen
// feedback of that type. While the effects are off only "Show Orvo Window" and "Orvo On/Off" work; while a modal
// window is shown nothing does. It keeps no state of its own. Main thread, except the short start thread of
// beginActionHandling.
class OVHotKeyActionHandler : public OVHotkeyDelegate {
public:
    // The one instance of the process (OVHotKeysDefaults::hotkeyActionHandler() answers it).
    static OVHotKeyActionHandler& shared();

    OVHotKeyActionHandler() = default;
    OVHotKeyActionHandler(const OVHotKeyActionHandler&) = delete;
    OVHotKeyActionHandler& operator=(const OVHotKeyActionHandler&) = delete;

    // Starts hotkey handling once per launch: a short thread checks the input trust without a prompt, then the main
    // thread makes this the hotkey handler's delegate and registers the hotkeys when "HotkeysState" is 1.
    void beginActionHandling();
    // The start thread's end: schedules ov_startHandling on the main queue without waiting.
    void initializationDidEnd();
    void ov_startHandling();

    // One hotkey action by list position; auto-repeats (0x80 and above) and unknown values do nothing.
    void handleAction(int64_t action) override;

    void ov_changeGainBy(bool up);
    void changeOrvoVolumeState();
    void changeEqualizerState();
    void ov_changeEqualizerPreset();
    void ov_handleOpenOrvoWindowAction();
    void ov_3DStateChange();
    void ov_orvoOnOffStateChange();
    void ov_showFeedbackUI(int64_t actionType);

    // Whether a modal window is shown: the application's modal session by default (tests may script it).
    void setModalWindowQuery(std::function<bool()> query) { modalWindowQuery_ = std::move(query); }

private:
    bool isModalWindowShown() const;

    std::function<bool()> modalWindowQuery_;
};
