/*
 * Presents a window as a sheet on its parent or centred on its own, and holds back input meant for
 * other windows for as long as the object lives. The constructor shows the window and installs an
 * event monitor; the destructor undoes both.
 */
#include "platform/ui/ModalPresentation.h"

#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowDelegate.h"

namespace ui {

// A sheet without a parent is centred like the other style.
ModalPresentation::ModalPresentation(std::shared_ptr<Window> window, Style style, Window* parent)
    : window_(std::move(window)), style_(style) {
    if (parent) {
        parent_ = parent->weak_from_this();
    }
    if (style_ == Style::Sheet && parent) {
        positionSheet(*window_, *parent);
        parent->addChildWindow(window_, OrderingMode::Above);
    } else {
        window_->center();
    }
    window_->makeKeyAndOrderFront();
    uint64_t mask = Event::maskFor(Event::Type::LeftMouseDown) | Event::maskFor(Event::Type::RightMouseDown) |
                    Event::maskFor(Event::Type::OtherMouseDown) | Event::maskFor(Event::Type::LeftMouseUp) |
                    Event::maskFor(Event::Type::KeyDown) | Event::maskFor(Event::Type::KeyUp) |
                    Event::maskFor(Event::Type::ScrollWheel);
    // Used only for comparison in the monitor, never dereferenced.
    Window* presented = window_.get();
    std::weak_ptr<Window> weakParent = parent_;
    Style s = style_;
    monitor_ = Application::shared().addLocalMonitor(
        mask, [presented, weakParent, s](const Event& event) -> std::optional<Event> {
            bool key = event.type() == Event::Type::KeyDown || event.type() == Event::Type::KeyUp;
            // Key events are judged by the key window, mouse events by their own window.
            Window* target = key ? Application::shared().keyWindow() : event.window();
            // Climbing through the parents also admits windows attached to the presented one.
            for (Window* w = target; w; w = w->parentWindow()) {
                if (w == presented) {
                    return event;
                }
            }
            if (s == Style::Sheet) {
                auto parent = weakParent.lock();
                // A sheet blocks its parent alone; other windows, and events without a window,
                // pass.
                return target && target == parent.get() ? std::nullopt : std::optional<Event>(event);
            }
            return std::nullopt;
        });
}

ModalPresentation::~ModalPresentation() {
    // The application may already be gone at shutdown.
    if (auto application = Application::sharedPointer()) {
        application->removeMonitor(monitor_);
    }
    if (auto parent = parent_.lock()) {
        parent->removeChildWindow(window_.get());
    }
    window_->orderOut();
    // Keyboard focus returns only to a parent still on screen.
    if (auto parent = parent_.lock(); parent && style_ == Style::Sheet && parent->isVisible()) {
        parent->makeKeyWindow();
    }
}

void ModalPresentation::positionSheet(Window& sheet, Window& parent) {
    Rect frame = parent.frame();
    Size size = sheet.frame().size;
    // The line the sheet hangs from, in the parent's coordinates: its top edge.
    Rect attach(0, frame.height(), frame.width(), 0);
    if (WindowDelegate* delegate = parent.delegate()) {
        attach = delegate->windowWillPositionSheet(parent, attach);
    }
    Rect onScreen = parent.convertRectToScreen(attach);
    // Centres the sheet under the line: for a line centred at x 500, y 700, a 400 by 200 sheet
    // gets origin (300, 500).
    sheet.setFrameOrigin({onScreen.midX() - size.width / 2, onScreen.minY() - size.height});
}

} // namespace ui
