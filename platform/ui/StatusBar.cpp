#include "platform/ui/StatusBar.h"

#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StatusBarButton.h"
#include "platform/ui/StatusItem.h"
#include "platform/ui/StatusNotifierItem.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cerrno>

namespace ui {

StatusBar& StatusBar::systemStatusBar() {
    // Only an application that shows real windows puts items in the desktop's tray.
    static StatusBar bar(Application::shared().windowServer().name() != "headless");
    return bar;
}

StatusBar::StatusBar(bool useTray, std::string busAddress) : useTray_(useTray), busAddress_(std::move(busAddress)) {}

StatusBar::~StatusBar() {
    for (auto& item : items_) {
        item->detach();
    }
}

Window& StatusBar::window() {
    if (!window_) {
        // In the desktop's top panel, just above the visible part of the main screen.
        auto screen = Screen::mainScreen();
        Rect f = screen ? screen->frame() : Rect(0, 0, 1920, 1080);
        Rect visible = screen ? screen->visibleFrame() : f;
        double bottom = visible.maxY() < f.maxY() ? visible.maxY() : f.maxY() - kThickness;
        window_ = std::make_shared<Window>(Rect(f.maxX(), bottom, 0, kThickness), Window::kBorderless);
        window_->setLevel(Window::kStatusLevel);
        window_->setOpaque(false);
        window_->setBackgroundColor(Color::clear());
    }
    return *window_;
}

std::shared_ptr<StatusItem> StatusBar::statusItemWithLength(double length) {
    auto item = StatusItem::make(*this, length);
    items_.push_back(item);
    window().contentView()->addSubview(item->button()->shared_from_this());
    layoutItems();
    if (useTray_) {
        std::weak_ptr<StatusItem> weak = item;
        StatusNotifierItem::Handlers handlers;
        auto clicked = [weak](int x, int y) {
            if (auto i = weak.lock()) {
                i->trayClicked(x, y);
            }
        };
        handlers.activate = clicked;
        handlers.secondaryActivate = clicked;
        handlers.contextMenu = clicked;
        if (auto tray = StatusNotifierItem::connect(program_invocation_short_name, std::move(handlers), busAddress_)) {
            item->attachTray(std::move(tray));
        }
    }
    return item;
}

void StatusBar::removeStatusItem(const std::shared_ptr<StatusItem>& item) {
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end()) {
        return;
    }
    (*it)->button()->removeFromSuperview();
    (*it)->detach();
    items_.erase(it);
    layoutItems();
}

void StatusBar::layoutItems() {
    Window& w = window();
    double total = 0.0;
    for (auto& item : items_) {
        if (item->isVisible()) {
            total += item->width();
        }
    }
    Rect frame = w.frame();
    w.setFrame({frame.maxX() - total, frame.minY(), total, kThickness}, false);
    // The newest item sits leftmost, as on the platform.
    double x = total;
    for (auto& item : items_) {
        StatusBarButton* button = item->button();
        button->setHidden(!item->isVisible());
        if (item->isVisible()) {
            double width = item->width();
            x -= width;
            button->setFrame({x, 0, width, kThickness});
        }
    }
}

void StatusBar::placeItemAt(StatusItem& item, double x, double top) {
    Window& w = window();
    Rect button = item.button()->frame();
    w.setFrameOrigin({x - button.midX(), top - kThickness});
}

} // namespace ui
