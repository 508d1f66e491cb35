#pragma once

#include <memory>

namespace ui {

class ActionTarget;
class TextView;
class Window;

// The single-line editor that the text fields of a window share: one per window, made on first use. A window
// delegate that also implements FieldEditor::Supplier may hand out its own editor for some fields.
class FieldEditor {
public:
    class Supplier {
    public:
        virtual ~Supplier() = default;
        // An editor for the client, or nullptr for the shared one.
        virtual std::shared_ptr<TextView> windowWillReturnFieldEditor(Window& window, ActionTarget* client) = 0;
    };

    // The editor for the client in the window, as the window's own hook (Window::fieldEditor) answers.
    static std::shared_ptr<TextView> forWindow(Window& window, bool create, ActionTarget* client);
    // What a window answers unless it says otherwise: the delegate's editor, else the shared one (made when
    // `create` is true and there is none yet; nullptr otherwise).
    static std::shared_ptr<TextView> standardForWindow(Window& window, bool create, ActionTarget* client);
    // A fresh editor set up as a field editor.
    static std::shared_ptr<TextView> make();
};

} // namespace ui
