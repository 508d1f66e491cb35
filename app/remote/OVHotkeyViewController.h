#pragma once

#include "app/remote/OVHotKeyEditor.h"

#include "platform/foundation/Value.h"
#include "platform/ui/TextFieldDelegate.h"
#include "platform/ui/ViewController.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class OVCheckBox;
class OVCustomBackgroundView;
class OVHorizontalOnePixelLine;
class OVHotKeyEditTextField;
class OVShortCutKeyFieldEditor;

namespace fnd {
class Timer;
}
namespace ui {
class Button;
class TextField;
} // namespace ui

// The Hotkey tab of the settings page (class "OVHotkeyView", the name the settings table loads; interface file
// "OVHotkeyViewController"): the switch for all hotkeys, the any-key option and one row per hotkey action with its
// name, a field that shows and records its combination (tag 1000 + position, so the window gives it the recording
// field editor) and a button that restores the default. Everything it shows lives in the hotkey defaults and the
// hotkey handler and is read again at each appearance. While it is on screen it is the hotkey handler's editor, and
// while the handler waits for the input permission the user was asked for, it looks again every 1.5 s. Main thread
// only.
class OVHotkeyViewController : public ui::ViewController, public ui::TextFieldDelegate, public OVHotKeyEditor {
public:
    // The name the settings table makes the panel by.
    static constexpr const char* kPanelName = "OVHotkeyView";
    // The interface file.
    static constexpr const char* kNibName = "OVHotkeyViewController";
    static constexpr int kFirstFieldTag = 1000;
    static constexpr size_t kRowCount = 8;
    static constexpr double kWidth = 800;
    static constexpr double kHeight = 450;
    // How often the permission watch looks again.
    static constexpr double kPermissionPollInterval = 1.5;

    static constexpr const char* kHotkeyOnImage = "hotkey_on";
    static constexpr const char* kHotkeyOffImage = "hotkey_off";
    static constexpr const char* kAnyKeyText = "Let Orvo 3D use any key as a hotkey";
    static constexpr const char* kHeaderText = "Hotkey";
    static constexpr const char* kOnText = "ON";
    static constexpr const char* kOffText = "OFF";
    static constexpr const char* kResetText = "Reset";

    OVHotkeyViewController();
    ~OVHotkeyViewController() override;

    // Registers the interface file and the class under "OVHotkeyView" (replacing the settings page's stand-in) and
    // "OVHotkeyViewController"; start-up calls it once, after the settings page's own registration.
    static void registerNib();

    // The row label of a position ("Show Orvo Window" … "Orvo On/Off"); empty past the eight.
    static std::string rowLabelText(size_t position);
    // The header's text for a hotkeys switch state: "Hotkey ON" or "Hotkey OFF", localised.
    static std::string headerText(int64_t hotkeyState);

    // ---- Outlets, set by the interface file.
    std::shared_ptr<ui::Button> hotkeyHeader;
    std::shared_ptr<ui::TextField> hotkeyOverrideMessage;
    std::shared_ptr<OVCheckBox> anyKeyAsHotkey;
    std::shared_ptr<ui::TextField> anyKeyasHotKeyTextfield;
    std::shared_ptr<ui::Button> hotkeyButton;
    std::shared_ptr<OVHotKeyEditTextField> openOrvoWindow;
    std::shared_ptr<OVHotKeyEditTextField> boostVolumeLevelUp;
    std::shared_ptr<OVHotKeyEditTextField> eqPreset;
    std::shared_ptr<OVHotKeyEditTextField> volumeState;
    std::shared_ptr<OVHotKeyEditTextField> boostLevelDown;
    std::shared_ptr<OVHotKeyEditTextField> equalizerState;
    std::shared_ptr<OVHotKeyEditTextField> _3dStateTextField;
    std::shared_ptr<OVHotKeyEditTextField> orvoAppStateTextField;
    std::shared_ptr<ui::TextField> showOrvoWindow;
    std::shared_ptr<ui::TextField> boostLevelUp;
    std::shared_ptr<ui::TextField> boostLvlDown;
    std::shared_ptr<ui::TextField> orvoVolume;
    std::shared_ptr<ui::TextField> eqOnOff;
    std::shared_ptr<ui::TextField> eqChange;
    std::shared_ptr<ui::TextField> _3dStateChange;
    std::shared_ptr<ui::TextField> orvoAppState;
    std::shared_ptr<OVHorizontalOnePixelLine> horizontalLine1;
    std::shared_ptr<OVHorizontalOnePixelLine> horizontalLine2;
    std::shared_ptr<OVHorizontalOnePixelLine> horizontalLine3;
    std::shared_ptr<OVHorizontalOnePixelLine> horizontalLine4;
    std::shared_ptr<OVHorizontalOnePixelLine> horizontalLine5;
    std::shared_ptr<OVHorizontalOnePixelLine> horizontalLine6;
    std::shared_ptr<OVHorizontalOnePixelLine> horizontalLine7;
    std::shared_ptr<OVHorizontalOnePixelLine> horizontalLine8;
    std::shared_ptr<OVCustomBackgroundView> backgroundView;
    // The restore buttons by position (tag 1000 + position).
    std::array<std::shared_ptr<ui::Button>, kRowCount> resetButtons;

    // The shortcut field, row label and separator of a list position; nullptr past the eight or before the view
    // loads.
    OVHotKeyEditTextField* shortcutField(size_t position) const;
    ui::TextField* rowLabel(size_t position) const;
    OVHorizontalOnePixelLine* separator(size_t position) const;

    // ---- View life.
    void viewWillAppear() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;

    // ---- Actions.
    void hotkeyStateChangeAction(ui::Button* sender);
    void setAnykeyAsHotkey(ui::Button* sender);
    void resetHotkeys(ui::Button* sender);

    // ---- Text field delegate: stores a recorded combination.
    void controlTextDidEndEditing(const Notification& notification) override;

    // ---- OVHotKeyEditor.
    bool isEditingInProgress() override;
    void handleKeyEvent(const ui::Event& event) override;

    // The window's recording field editor, or nullptr when the view has no window or the window has none.
    std::shared_ptr<OVShortCutKeyFieldEditor> recordingFieldEditor() const;
    // Whether the permission watch is scheduled.
    bool isWatchingPermission() const;

private:
    void refresh();
    void setHeader(bool on);
    void setHotkeyImage(bool on);
    void showCombination(const std::string& shortCut, size_t position);
    void reRegisterHotKeys();
    void storeEntry(size_t position, fnd::Value entry);
    void startPermissionWatch();
    void stopPermissionWatch();
    void checkPermission();
    void turnAnyKeyOff();

    std::shared_ptr<fnd::Timer> permissionTimer_;
};
