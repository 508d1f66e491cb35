#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Rect.h"
#include "platform/ui/TouchBarDelegate.h"
#include "platform/ui/WindowController.h"
#include "platform/ui/WindowDelegate.h"

#include <memory>
#include <vector>

class OVShortCutKeyFieldEditor;
class OVTouchBarController;

namespace ui {
class TextView;
class View;
} // namespace ui

// The main window's controller (storyboard "Main", scene "OVMainWindow"): the transparent title bar, the window
// buttons' places, the close and minimise steps on the router, the hotkey fields' shared field editor and the Touch
// Bar. Main thread only.
class OVMainWindowController : public ui::WindowController, public ui::WindowDelegate, public ui::TouchBarDelegate {
public:
    static constexpr const char* kStoryboardName = "Main";
    static constexpr const char* kSceneIdentifier = "OVMainWindow";
    static constexpr const char* kDidResignKeyNotification = "ovmainWindowDidResignKeyNotification";
    // Miniaturizable and full-size content view.
    static constexpr uint32_t kAddedStyleMask = 0x8004;
    static constexpr int kFirstHotkeyFieldTag = 1000;
    static constexpr int kLastHotkeyFieldTag = 1007;

    OVMainWindowController();
    ~OVMainWindowController() override;

    void loadWindow() override;
    void windowDidLoad() override;

    // Puts a window button back at (x, 0) (after the window system moved it).
    static void placeWindowButton(ui::View* button, double x);

    // Window delegate.
    bool windowShouldClose(ui::Window& window) override;
    void windowWillClose(const Notification& notification) override;
    void windowWillMiniaturize(const Notification& notification) override;
    void windowDidResignMain(const Notification& notification) override;
    ui::Rect windowWillPositionSheet(ui::Window& window, const ui::Rect& rect) override;
    // The hotkey fields' editor for a hotkey text field (tags 1000 to 1007), else none (the window's own).
    std::shared_ptr<ui::TextView> fieldEditorForObject(ui::ActionTarget* object);
    const std::shared_ptr<OVShortCutKeyFieldEditor>& hotkeyFieldEditor() const { return hotkeyFieldEditor_; }

    // Touch Bar.
    std::shared_ptr<ui::TouchBar> makeTouchBar() override;
    std::shared_ptr<ui::TouchBarItem> touchBarMakeItemForIdentifier(ui::TouchBar& touchBar,
                                                                    const std::string& identifier) override;
    OVTouchBarController& touchBarController();

    // Sheets sit 36 points lower before version 10.14.
    static ui::Rect sheetRect(const ui::Rect& rect);

private:
    std::shared_ptr<OVShortCutKeyFieldEditor> hotkeyFieldEditor_;
    std::shared_ptr<OVTouchBarController> touchbarController_;
    std::vector<std::shared_ptr<fnd::NotificationCenter::Observation>> buttonObservations_;
};
