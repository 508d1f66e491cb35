#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Rect.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ui {

class PopoverDelegate;
class View;
class ViewController;
class Window;

// A content view controller shown in a bubble whose arrow points at a rectangle of a view. The bubble is a
// borderless child window of the view's window, placed beyond the preferred edge of the rectangle (edges numbered
// as the platform numbers them, in the view's own coordinates, so min-Y is the bottom of an unflipped view), or
// beyond the opposite edge when it would not fit there, and kept on screen. A transient pop-over closes when the
// user clicks outside it, in this application or another, or presses Escape; a semi-transient one only on clicks
// in its view's window, Escape, or the window manager handing its view's window the keyboard as the user comes back
// from another application; an application-defined one only when told. Shown pop-overs keep themselves alive.
class Popover : public std::enable_shared_from_this<Popover> {
public:
    enum class Behavior { ApplicationDefined = 0, Transient = 1, Semitransient = 2 };

    static constexpr const char* kWillShowNotification = "NSPopoverWillShowNotification";
    static constexpr const char* kDidShowNotification = "NSPopoverDidShowNotification";
    static constexpr const char* kWillCloseNotification = "NSPopoverWillCloseNotification";
    static constexpr const char* kDidCloseNotification = "NSPopoverDidCloseNotification";
    // The arrow's length (from the bubble's edge to its tip) and width at its base.
    static constexpr double kArrowLength = 12.0;
    static constexpr double kArrowWidth = 24.0;
    static constexpr double kCornerRadius = 8.0;

    Popover();
    ~Popover();
    Popover(const Popover&) = delete;
    Popover& operator=(const Popover&) = delete;

    const std::shared_ptr<ViewController>& contentViewController() const { return contentViewController_; }
    void setContentViewController(std::shared_ptr<ViewController> controller);
    // Zero means the content view's own size.
    Size contentSize() const;
    void setContentSize(Size size) { contentSize_ = size; }
    Behavior behavior() const { return behavior_; }
    void setBehavior(Behavior behavior) { behavior_ = behavior; }
    bool animates() const { return animates_; }
    void setAnimates(bool animates) { animates_ = animates; }
    const std::string& appearanceName() const { return appearanceName_; }
    void setAppearanceName(std::string name) { appearanceName_ = std::move(name); }
    // Not owned; clear it before the delegate goes away.
    PopoverDelegate* delegate() const { return delegate_; }
    void setDelegate(PopoverDelegate* delegate) { delegate_ = delegate; }

    void showRelativeToRect(const Rect& rect, View* view, RectEdge preferredEdge);
    // While shown: places the bubble again, at the same anchor, for the content's size as it is now. A content
    // controller whose size is only known after it shows (texts given after presenting) calls it, or asks
    // shownWithContent for its pop-over; not shown, it does nothing.
    void contentSizeDidChange();
    // The shown pop-over whose content that controller is, or null.
    static Popover* shownWithContent(const ViewController* controller);
    bool isShown() const { return window_ != nullptr; }
    // Closes at once.
    void close();
    // Closes unless the delegate refuses.
    void performClose();

    // While shown: the bubble's window, the edge (of the positioning view) it went to, and where along the bubble's
    // edge the arrow's tip is (from the window's left, or bottom, edge).
    Window* window() const { return window_.get(); }
    RectEdge shownEdge() const { return shownEdge_; }
    double arrowPosition() const { return arrowPosition_; }
    Rect positioningRect() const { return positioningRect_; }

private:
    void installMonitors();
    void removeMonitors();
    void notify(const char* name);

    std::shared_ptr<ViewController> contentViewController_;
    Size contentSize_;
    Behavior behavior_ = Behavior::ApplicationDefined;
    bool animates_ = true;
    std::string appearanceName_;
    PopoverDelegate* delegate_ = nullptr;
    std::shared_ptr<Window> window_;
    std::weak_ptr<Window> parent_;
    std::shared_ptr<Popover> keepAlive_;
    RectEdge shownEdge_ = RectEdge::MinY;
    double arrowPosition_ = 0.0;
    Rect positioningRect_;
    std::weak_ptr<View> positioningView_;
    RectEdge preferredEdge_ = RectEdge::MinY;
    uint64_t localMonitor_ = 0;
    uint64_t globalMonitor_ = 0;
    std::shared_ptr<fnd::NotificationCenter::Observation> resignActive_;
    std::shared_ptr<fnd::NotificationCenter::Observation> parentActivated_;
};

} // namespace ui
