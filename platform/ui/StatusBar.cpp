#include "platform/ui/StatusBar.h"

#include "platform/ui/Application.h"
#include "platform/ui/CairoCanvas.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StatusBarButton.h"
#include "platform/ui/StatusItem.h"
#include "platform/ui/StatusNotifierItem.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace ui {
namespace {

// A tray never says what colour its panel is, and an item drawn in one colour (a template image takes the label
// colour) vanishes on a panel of a like colour. A rim of the opposite lightness round everything drawn keeps the
// icon legible on light and dark panels alike.
void addContrastRim(std::vector<uint8_t>& argb, int pixels) {
    const size_t count = static_cast<size_t>(pixels) * static_cast<size_t>(pixels);
    double weight = 0.0;
    double lightness = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const double alpha = argb[i * 4] / 255.0;
        weight += alpha;
        lightness += alpha * (0.2126 * argb[i * 4 + 1] + 0.7152 * argb[i * 4 + 2] + 0.0722 * argb[i * 4 + 3]) / 255.0;
    }
    if (weight == 0.0) {
        return;
    }
    const uint8_t rim = lightness / weight >= 0.5 ? 0 : 255;
    constexpr double kRimOpacity = 0.85;
    // Two pixels at the panel's size: a one-pixel rim takes its strength from the glyph's soft edge and stays faint.
    const int radius = std::max(2, 2 * pixels / StatusBar::kTrayIconSizes[0]);
    std::vector<uint8_t> out(argb.size());
    for (int y = 0; y < pixels; ++y) {
        for (int x = 0; x < pixels; ++x) {
            uint8_t around = 0;
            for (int dy = -radius; dy <= radius; ++dy) {
                for (int dx = -radius; dx <= radius; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < pixels && ny < pixels) {
                        around = std::max(around, argb[(static_cast<size_t>(ny) * pixels + nx) * 4]);
                    }
                }
            }
            const size_t at = (static_cast<size_t>(y) * pixels + x) * 4;
            const double glyph = argb[at] / 255.0;
            const double under = around / 255.0 * kRimOpacity * (1.0 - glyph);
            const double alpha = glyph + under;
            out[at] = static_cast<uint8_t>(std::lround(alpha * 255.0));
            for (size_t c = 1; c < 4; ++c) {
                out[at + c] =
                    alpha == 0.0 ? 0 : static_cast<uint8_t>(std::lround((argb[at + c] * glyph + rim * under) / alpha));
            }
        }
    }
    argb = std::move(out);
}

} // namespace

StatusBar& StatusBar::systemStatusBar() {
    // Only an application that shows real windows puts items in the desktop's tray.
    static StatusBar bar(Application::shared().windowServer().name() != "headless");
    return bar;
}

StatusBar::StatusBar(bool useTray, std::string busAddress) : useTray_(useTray), busAddress_(std::move(busAddress)) {}

StatusBar::~StatusBar() {
    if (auto application = observedApplication_.lock()) {
        application->removeDisplayCycleObserver(displayObserver_);
    }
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
    window().contentView()->addSubview(item->buttonContainer()->shared_from_this());
    layoutItems();
    if (useTray_) {
        if (!displayObserver_) {
            auto application = Application::sharedPointer();
            observedApplication_ = application;
            displayObserver_ = application->addDisplayCycleObserver([this] {
                if (!window_) {
                    return;
                }
                // Constraints over the buttons (a badge pinned to one) move views, which dirties what they cover.
                window_->frameView().layoutSubtreeIfNeeded();
                if (window_->viewsNeedDisplay()) {
                    updateTrayIcons();
                }
            });
        }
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
        // Through the item: the bar may be gone before the item's tray connection.
        handlers.trayChanged = [weak](bool) {
            if (auto i = weak.lock(); i && i->statusBar()) {
                i->statusBar()->trayStateChanged();
            }
        };
        handlers.menuEntryClicked = [weak](size_t index) {
            auto i = weak.lock();
            if (!i || index >= i->trayMenuEntries().size()) {
                return;
            }
            // A copy: the action may set new entries.
            auto action = i->trayMenuEntries()[index].action;
            if (action) {
                action();
            }
        };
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
    (*it)->buttonContainer()->removeFromSuperview();
    (*it)->detach();
    items_.erase(it);
    layoutItems();
    trayStateChanged();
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
        View* container = item->buttonContainer();
        container->setHidden(!item->isVisible());
        if (item->isVisible()) {
            double width = item->width();
            x -= width;
            container->setFrame({x, 0, width, kThickness});
            item->button()->setFrame({0, 0, width, kThickness});
        }
    }
}

void StatusBar::placeItemAt(StatusItem& item, double x, double top) {
    Window& w = window();
    Rect button = item.button()->convertRectToView(item.button()->bounds(), nullptr);
    w.setFrameOrigin({x - button.midX(), top - kThickness});
}

std::vector<uint8_t> StatusBar::renderItem(StatusItem& item, int pixels) {
    Window& w = window();
    w.frameView().layoutSubtreeIfNeeded();
    Rect area = item.button()->convertRectToView(item.button()->bounds(), nullptr);
    double size = pixels;
    double scale = std::min(size / std::max(area.width(), 1.0), size / std::max(area.height(), 1.0));
    double left = (size - area.width() * scale) / 2.0;
    double bottom = (size - area.height() * scale) / 2.0;
    CairoCanvas canvas({size, size});
    {
        GraphicsContext context(canvas);
        GraphicsContext::Scope scope(context);
        // Window points (y up) onto the square, the area centred in it.
        canvas.setTransform({scale, 0, 0, -scale, left - area.minX() * scale, size - bottom + area.minY() * scale});
        context.save();
        context.clipToRect(area);
        context.markBaseClip();
        w.frameView().drawHierarchy(context, area);
        context.restore();
    }
    std::vector<uint8_t> argb;
    argb.reserve(static_cast<size_t>(pixels) * pixels * 4);
    for (int y = 0; y < pixels; ++y) {
        for (int x = 0; x < pixels; ++x) {
            Color c = canvas.pixelAt(x, y);
            for (double component : {c.alphaComponent(), c.redComponent(), c.greenComponent(), c.blueComponent()}) {
                argb.push_back(static_cast<uint8_t>(std::lround(std::clamp(component, 0.0, 1.0) * 255.0)));
            }
        }
    }
    addContrastRim(argb, pixels);
    return argb;
}

void StatusBar::updateTrayIcons() {
    Window& w = window();
    // Clears what made the cycle call: the tray is fed from the views, not from this backing store.
    w.displayIfNeeded();
    for (auto& item : items_) {
        StatusNotifierItem* tray = item->tray();
        if (!tray) {
            continue;
        }
        std::vector<StatusNotifierItem::Pixmap> pixmaps;
        for (int pixels : kTrayIconSizes) {
            pixmaps.push_back({pixels, pixels, renderItem(*item, pixels)});
        }
        tray->setIcon(std::move(pixmaps));
    }
}

void StatusBar::trayStateChanged() {
    bool shown = std::any_of(items_.begin(), items_.end(), [](const auto& item) { return item->isInTray(); });
    if (auto application = Application::sharedPointer()) {
        application->setStatusItemShownInTray(shown);
    }
}

} // namespace ui
