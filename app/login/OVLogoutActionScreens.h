#pragma once

#include "platform/ui/AttributedString.h"
#include "platform/ui/Window.h"

#include <memory>
#include <string>

class OVBlurBackgroundViewController;
class OVChildWindow;
class OVHorizontalStoreProgressController;
class OVStrokeButton;

namespace ui {
class Action;
class ActionTarget;
class TextField;
class View;
} // namespace ui

// What the user's logout and the forced logout share of their window: the button look, the text styles, screens
// pinned into their holder, the progress panel, and the window shown over a blurred main window.
class OVLogoutActionScreens {
public:
    OVLogoutActionScreens() = delete;

    // Layout pieces of the two windows: the window with its title line and the holder of its screens, a screen,
    // a label and a button sending `action` to `target`.
    static std::shared_ptr<OVChildWindow> makeWindow(std::shared_ptr<ui::TextField>& title,
                                                     std::shared_ptr<ui::View>& holder);
    static std::shared_ptr<ui::View> makeScreen();
    static std::shared_ptr<ui::TextField> addLabel(ui::View& parent, ui::Rect frame);
    static std::shared_ptr<OVStrokeButton> addButton(ui::View& parent, ui::Rect frame, ui::ActionTarget& target,
                                                     ui::Action action);

    // Texts of the main table; the key itself when the table has none.
    static std::string localized(const std::string& key);
    // The grey filled look with the title (a key) as centred light text.
    static void styleButton(OVStrokeButton& button, const std::string& titleKey);
    static ui::AttributedString titleText(const std::string& text);
    static ui::AttributedString messageText(const std::string& text, bool centred = false);

    // Puts the view into the holder, pinned to its edges with the margin, and shows it.
    static void attach(ui::View& view, ui::View& holder, double margin = 0);
    // Takes the view out of its holder together with the pins attach() gave it.
    static void detach(ui::View& view);
    // A fresh progress panel with the message's text, pinned 1 point inside the holder and below `above` when
    // given.
    static std::shared_ptr<OVHorizontalStoreProgressController> showProgress(ui::View& holder, ui::View* above,
                                                                             const std::string& messageKey);

    // Shows the window as a child of the main window, in the middle of a blurred backdrop laid over `container`
    // (the main window's content view when none); answers the backdrop. Not movable; it takes the keyboard.
    static std::shared_ptr<OVBlurBackgroundViewController>
    present(const std::shared_ptr<ui::Window>& window, ui::Window& mainWindow, std::shared_ptr<ui::View>& container);
    // Takes the backdrop and the window away again.
    static void dismiss(std::shared_ptr<OVBlurBackgroundViewController>& backdrop, std::shared_ptr<ui::Window>& window);
};
