/*
 * Gives the hotkey panel a window that picks the editor by the field's tag. Fields in the hotkey
 * range share one recording editor, kept for the window's lifetime; other clients get the base
 * window's editor.
 */
#include "app/remote/testsupport/HotkeyPanelWindow.h"

#include "app/mainwindow/OVShortCutKeyFieldEditor.h"
#include "app/remote/OVHotkeyViewController.h"

#include "platform/ui/ClassRegistry.h"
#include "platform/ui/TextField.h"

namespace remotetest {

HotkeyPanelWindow::HotkeyPanelWindow() : ui::Window(ui::Rect{0, 0, kWidth, kHeight}, ui::Window::kBorderless) {}

HotkeyPanelWindow::~HotkeyPanelWindow() = default;

void HotkeyPanelWindow::show(const std::shared_ptr<OVHotkeyViewController>& panel) {
    setContentViewController(panel);
    makeKeyAndOrderFront();
}

std::shared_ptr<ui::TextView> HotkeyPanelWindow::fieldEditor(bool create, ui::ActionTarget* client) {
    const auto* field = dynamic_cast<const ui::TextField*>(client);
    const int first = OVHotkeyViewController::kFirstFieldTag;
    // The range is inclusive: a first tag of 1000 and eight rows give 1007.
    const int last = first + static_cast<int>(OVHotkeyViewController::kRowCount) - 1;
    // The cast also yields null for a null client or one that is not a text field, so both take
    // the base path.
    if (!field || field->tag() < first || field->tag() > last) {
        return ui::Window::fieldEditor(create, client);
    }
    if (!editor_) {
        editor_ = ui::ClassRegistry::make<OVShortCutKeyFieldEditor>("OVShortCutKeyFieldEditor");
        // Falls back to the plain class when the registry returns nothing for the name.
        if (!editor_) {
            editor_ = std::make_shared<OVShortCutKeyFieldEditor>();
        }
        editor_->setFieldEditor(true);
    }
    return editor_;
}

} // namespace remotetest
