/*
 * Keeps one process-wide cursor kind, the arrow at first, and passes every kind set to the window
 * server.
 */
#include "platform/ui/Cursor.h"

#include "platform/ui/Application.h"

namespace ui {
namespace {

Cursor::Kind& current() {
    static Cursor::Kind kind = Cursor::Kind::Arrow;
    return kind;
}

} // namespace

Cursor Cursor::currentCursor() {
    return Cursor(current());
}

void Cursor::set() const {
    current() = kind_;
    Application::shared().windowServer().setCursor(kind_);
}

} // namespace ui
