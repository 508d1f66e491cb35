#pragma once

#include <cstdint>
#include <memory>

namespace ui {

class Window;

// A window shown modally without blocking the caller: as an application-modal window (centred; every other window
// ignores clicks and keys) or as a sheet (attached to the top of its parent's content, where the parent's delegate
// wants it; only the parent ignores input). Ends, and takes the window away, when destroyed.
class ModalPresentation {
public:
    enum class Style { ModalWindow, Sheet };

    ModalPresentation(std::shared_ptr<Window> window, Style style, Window* parent);
    ~ModalPresentation();
    ModalPresentation(const ModalPresentation&) = delete;
    ModalPresentation& operator=(const ModalPresentation&) = delete;

    Window& window() const { return *window_; }
    Style style() const { return style_; }
    // Where a sheet goes on its parent: centred under the top edge, moved by the parent's delegate.
    static void positionSheet(Window& sheet, Window& parent);

private:
    std::shared_ptr<Window> window_;
    Style style_;
    std::weak_ptr<Window> parent_;
    uint64_t monitor_ = 0;
};

} // namespace ui
