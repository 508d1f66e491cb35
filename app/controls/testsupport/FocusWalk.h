#pragma once

// Walks a window's key-view loop with Tab or Shift+Tab as a keyboard user does and measures, on the rendered
// pixels, whether each stop shows where the focus is: a stop's edge must look different while it has the focus
// from when the focus has moved on.

#include "platform/ui/CairoCanvas.h"
#include "platform/ui/Event.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

namespace controls::test {

struct FocusStop {
    ui::View* view = nullptr;
    // Pixels along the view's edge that changed between having and losing the focus, and how many there are.
    int changedEdgePixels = 0;
    int edgePixels = 0;

    // A ring shows when a good part of the edge changes, not a stray pixel.
    bool showsRing() const { return edgePixels > 0 && changedEdgePixels * 4 >= edgePixels; }
};

// Every view of the window that Tab could stop at, in tree order.
inline std::vector<ui::View*> focusableViews(ui::Window& window) {
    std::vector<ui::View*> found;
    auto walk = [&](auto& self, ui::View& view) -> void {
        if (view.isHidden()) {
            return;
        }
        if (view.canBecomeKeyView()) {
            found.push_back(&view);
        }
        for (const auto& subview : view.subviews()) {
            self(self, *subview);
        }
    };
    walk(walk, *window.contentView());
    return found;
}

namespace detail {

// The band of device pixels just inside the view's frame, three points deep, top-left origin.
inline std::vector<ui::Color> edgePixels(ui::Window& window, ui::View& view) {
    const ui::CairoCanvas& canvas = window.backingCanvas();
    const double scale = canvas.scaleFactor();
    const ui::Rect inWindow = view.convertRectToView(view.bounds(), nullptr);
    const double height = window.frame().height();
    const int x0 = static_cast<int>(std::floor(inWindow.minX() * scale));
    const int x1 = static_cast<int>(std::ceil(inWindow.maxX() * scale));
    const int y0 = static_cast<int>(std::floor((height - inWindow.maxY()) * scale));
    const int y1 = static_cast<int>(std::ceil((height - inWindow.minY()) * scale));
    const int depth = static_cast<int>(std::ceil(3 * scale));
    std::vector<ui::Color> band;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const bool nearEdge = x - x0 < depth || x1 - 1 - x < depth || y - y0 < depth || y1 - 1 - y < depth;
            if (nearEdge) {
                band.push_back(canvas.pixelAt(x, y));
            }
        }
    }
    return band;
}

inline int changed(const std::vector<ui::Color>& a, const std::vector<ui::Color>& b) {
    int count = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        const double difference = std::abs(a[i].redComponent() - b[i].redComponent()) +
                                  std::abs(a[i].greenComponent() - b[i].greenComponent()) +
                                  std::abs(a[i].blueComponent() - b[i].blueComponent()) +
                                  std::abs(a[i].alphaComponent() - b[i].alphaComponent());
        count += difference > 0.15 ? 1 : 0;
    }
    return count;
}

// The focusable view that holds the focus: the field itself while its field editor types into it.
inline ui::View* focusedView(ui::Window& window, const std::vector<ui::View*>& focusable) {
    auto* view = dynamic_cast<ui::View*>(window.firstResponder());
    for (ui::View* at = view; at; at = at->superview()) {
        if (std::find(focusable.begin(), focusable.end(), at) != focusable.end()) {
            return at;
        }
    }
    return view;
}

} // namespace detail

// Presses Tab (Shift+Tab when `backwards`) until the focus comes back to a view it already visited, and returns
// the stops in order with what each one's edge did. The window is drawn after every press as a display pass would.
inline std::vector<FocusStop> tabAround(ui::Window& window, ui::HeadlessWindowServer& server, bool backwards) {
    const std::vector<ui::View*> focusable = focusableViews(window);
    std::vector<FocusStop> stops;
    std::map<ui::View*, std::vector<ui::Color>> whileFocused;
    ui::View* previous = nullptr;
    const size_t limit = 2 * focusable.size() + 2;
    for (size_t press = 0; press < limit; ++press) {
        server.pressKey(ui::KeyCodes::kTab, "\t", backwards ? ui::Event::kShiftFlag : 0);
        window.displayIfNeeded();
        ui::View* now = detail::focusedView(window, focusable);
        if (previous && previous != now) {
            for (FocusStop& stop : stops) {
                if (stop.view == previous && stop.edgePixels == 0) {
                    const auto after = detail::edgePixels(window, *previous);
                    stop.edgePixels = static_cast<int>(after.size());
                    stop.changedEdgePixels = detail::changed(whileFocused[previous], after);
                }
            }
        }
        if (!now || whileFocused.count(now)) {
            break;
        }
        whileFocused[now] = detail::edgePixels(window, *now);
        stops.push_back({now});
        previous = now;
    }
    return stops;
}

} // namespace controls::test
