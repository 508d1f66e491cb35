#pragma once

#include "platform/ui/Window.h"

#include <memory>

class OVShortCutKeyFieldEditor;
class OVHotkeyViewController;

namespace remotetest {

// A window that hosts the hotkey panel the way the main window does: text fields tagged 1000 to 1007 edit with one
// shared recording field editor (the class registered as "OVShortCutKeyFieldEditor", made on first need), every
// other field with the window's own. It can take the keyboard although it has no title bar. Main thread.
class HotkeyPanelWindow : public ui::Window {
public:
    static constexpr double kWidth = 800;
    static constexpr double kHeight = 450;

    HotkeyPanelWindow();
    ~HotkeyPanelWindow() override;

    // Shows the panel as the window's content and makes the window key, so the panel appears.
    void show(const std::shared_ptr<OVHotkeyViewController>& panel);

    bool canBecomeKeyWindow() const override { return true; }
    bool canBecomeMainWindow() const override { return true; }
    std::shared_ptr<ui::TextView> fieldEditor(bool create, ui::ActionTarget* client) override;
    // The recording field editor once a hotkey field asked for it; nullptr before.
    const std::shared_ptr<OVShortCutKeyFieldEditor>& recordingEditor() const { return editor_; }

private:
    std::shared_ptr<OVShortCutKeyFieldEditor> editor_;
};

} // namespace remotetest
