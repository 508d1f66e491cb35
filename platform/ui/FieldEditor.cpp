#include "platform/ui/FieldEditor.h"

#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowDelegate.h"

#include <map>

namespace ui {
namespace {

struct Shared {
    std::weak_ptr<Window> window;
    std::shared_ptr<TextView> editor;
};

// Keyed by window; an entry whose window is gone (or whose address was reused) is dropped on the next look-up.
std::map<const Window*, Shared>& editors() {
    static std::map<const Window*, Shared> table;
    return table;
}

} // namespace

std::shared_ptr<TextView> FieldEditor::make() {
    auto editor = std::make_shared<TextView>();
    editor->setFieldEditor(true);
    editor->setDrawsBackground(false);
    return editor;
}

std::shared_ptr<TextView> FieldEditor::forWindow(Window& window, bool create, ActionTarget* client) {
    return window.fieldEditor(create, client);
}

std::shared_ptr<TextView> FieldEditor::standardForWindow(Window& window, bool create, ActionTarget* client) {
    if (auto* supplier = dynamic_cast<Supplier*>(window.delegate())) {
        if (auto own = supplier->windowWillReturnFieldEditor(window, client)) {
            return own;
        }
    }
    auto& table = editors();
    for (auto it = table.begin(); it != table.end();) {
        it = it->second.window.expired() ? table.erase(it) : std::next(it);
    }
    auto self = window.weak_from_this().lock();
    auto it = table.find(&window);
    if (it != table.end() && it->second.window.lock() == self && self) {
        return it->second.editor;
    }
    if (!create) {
        return nullptr;
    }
    auto editor = make();
    // Windows not owned by a shared pointer get a fresh editor each time instead of a shared one.
    if (self) {
        table[&window] = {self, editor};
    }
    return editor;
}

} // namespace ui
