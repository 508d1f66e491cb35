#pragma once

#include "platform/ui/GenieTransition.h"
#include "platform/ui/Rect.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace ui {
class Image;
class Window;
} // namespace ui

// Sends a whole window into a small rectangle on screen with a genie transition without touching the window's own
// content: it takes the window's picture from its backing store, orders the window out and plays the picture in a
// transparent, borderless stage window of its own that covers the window's screen at level 1000. The window stays
// ordered out afterwards; showing it again is the caller's business.
//
// Hold the animator in a shared_ptr: a running transition keeps it alive until its completion has run, so the
// caller may drop it right after starting one.
class OVGenieWindowAnimator : public std::enable_shared_from_this<OVGenieWindowAnimator> {
public:
    static constexpr int kStageWindowLevel = 1000;

    explicit OVGenieWindowAnimator(std::shared_ptr<ui::Window> window);
    ~OVGenieWindowAnimator();
    OVGenieWindowAnimator(const OVGenieWindowAnimator&) = delete;
    OVGenieWindowAnimator& operator=(const OVGenieWindowAnimator&) = delete;

    std::shared_ptr<ui::Window> window() const { return window_; }
    void setWindow(std::shared_ptr<ui::Window> window) { window_ = std::move(window); }
    // The stage while a transition runs, otherwise nullptr.
    std::shared_ptr<ui::Window> proxyWindow() const { return proxyWindow_; }
    void setProxyWindow(std::shared_ptr<ui::Window> window) { proxyWindow_ = std::move(window); }
    // The last picture of the window, kept between transitions so that a window no longer on screen can be sent
    // again from it; nullptr when the last capture gave nothing.
    std::shared_ptr<ui::Image> cachedWindowImage() const { return cachedWindowImage_; }
    void setCachedWindowImage(std::shared_ptr<ui::Image> image) { cachedWindowImage_ = std::move(image); }

    // Shrinks the window into `destinationRect` (screen coordinates) through `destinationEdge` over `duration`
    // seconds, then runs the completion once, on the main thread, and takes the stage down.
    void genieInTransitionWithDuration(double duration, const ui::Rect& destinationRect, ui::GenieEdge destinationEdge,
                                       std::function<void()> completion);

    // The picture of the window with that number, from its backing store; nullptr when there is no such window or
    // the picture is 1 pixel wide or less.
    static std::shared_ptr<ui::Image> imageWithWindow(uint32_t windowNumber);
    // Takes the stage window down; the cached picture stays.
    void clearCache();

private:
    void genieTransition(double duration, ui::GenieEdge edge, const ui::Rect& destinationRect,
                         std::function<void()> completion);

    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::Window> proxyWindow_;
    std::shared_ptr<ui::Image> cachedWindowImage_;
};
