/*
 * Puts a view controller's view in a borderless bubble beside an anchor rectangle, moves the
 * bubble when the content changes size, and takes it down again. showRelativeToRect works out the
 * frame and arrow in screen terms, then either adjusts the open window or builds one and installs
 * the event monitors. Those monitors end in performClose, which asks the delegate before close
 * undoes the setup. A non-null window_ is what marks the pop-over as shown.
 */
#include "platform/ui/Popover.h"

#include "platform/ui/AnimationContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/PopoverBackgroundView.h"
#include "platform/ui/PopoverDelegate.h"
#include "platform/ui/PopoverWindow.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WindowAnimator.h"

#include <algorithm>
#include <vector>

namespace ui {
namespace {

RectEdge opposite(RectEdge edge) {
    switch (edge) {
    case RectEdge::MinX:
        return RectEdge::MaxX;
    case RectEdge::MaxX:
        return RectEdge::MinX;
    case RectEdge::MinY:
        return RectEdge::MaxY;
    case RectEdge::MaxY:
        break;
    }
    return RectEdge::MinY;
}

// Picks the screen by its full frame but returns the visible part. With no screen at all the
// result is practically unbounded, so a bubble fits and is not clamped.
Rect visibleFrameAround(Point point) {
    for (const Screen& s : Screen::screens()) {
        if (s.frame().contains(point)) {
            return s.visibleFrame();
        }
    }
    auto main = Screen::mainScreen();
    return main ? main->visibleFrame() : Rect(-1e9, -1e9, 2e9, 2e9);
}

// Where the bubble goes on screen for a side of the anchor, given in screen terms (min-Y: below).
Rect bubbleFrame(const Rect& anchor, Size content, RectEdge side) {
    const double a = Popover::kArrowLength;
    switch (side) {
    case RectEdge::MinY:
        // The frame includes the arrow's strip, which touches the anchor. For an anchor at x 650
        // to 750, y 450 to 490 and content of 200 by 100, y is 450 - 100 - 12 = 338 and the height
        // 112, so the top lands on 450.
        return {anchor.midX() - content.width / 2, anchor.minY() - content.height - a, content.width,
                content.height + a};
    case RectEdge::MaxY:
        return {anchor.midX() - content.width / 2, anchor.maxY(), content.width, content.height + a};
    case RectEdge::MinX:
        return {anchor.minX() - content.width - a, anchor.midY() - content.height / 2, content.width + a,
                content.height};
    case RectEdge::MaxX:
        break;
    }
    return {anchor.maxX(), anchor.midY() - content.height / 2, content.width + a, content.height};
}

// Tests only the side that points away from the anchor; overflow along the other axis is left to
// the clamp in showRelativeToRect.
bool fits(const Rect& frame, const Rect& visible, RectEdge side) {
    switch (side) {
    case RectEdge::MinY:
        return frame.minY() >= visible.minY();
    case RectEdge::MaxY:
        return frame.maxY() <= visible.maxY();
    case RectEdge::MinX:
        return frame.minX() >= visible.minX();
    case RectEdge::MaxX:
        break;
    }
    return frame.maxX() <= visible.maxX();
}

// Shown pop-overs keep themselves alive, so these stay valid until close takes them out. Main thread only.
std::vector<Popover*>& shownPopovers() {
    static std::vector<Popover*> shown;
    return shown;
}

// Does nothing for a pointer that is not listed, so close and the destructor can both call it.
void forget(Popover* popover) {
    auto& shown = shownPopovers();
    shown.erase(std::remove(shown.begin(), shown.end(), popover), shown.end());
}

} // namespace

Popover::Popover() = default;

Popover::~Popover() {
    removeMonitors();
    forget(this);
}

Popover* Popover::shownWithContent(const ViewController* controller) {
    if (!controller) {
        return nullptr;
    }
    for (Popover* popover : shownPopovers()) {
        if (popover->contentViewController_.get() == controller) {
            return popover;
        }
    }
    return nullptr;
}

// Starts again from the preferred edge, not the one last used, so a flipped bubble can return to
// its preferred side. The view is held weakly; once it is gone nothing moves.
void Popover::contentSizeDidChange() {
    auto view = positioningView_.lock();
    if (!window_ || !view) {
        return;
    }
    showRelativeToRect(positioningRect_, view.get(), preferredEdge_);
}

void Popover::setContentViewController(std::shared_ptr<ViewController> controller) {
    contentViewController_ = std::move(controller);
}

// An explicit size counts only when both sides are positive: 300 by 0 falls through to the
// controller's preferred size, and then to the view's current frame.
Size Popover::contentSize() const {
    if (contentSize_.width > 0 && contentSize_.height > 0) {
        return contentSize_;
    }
    if (contentViewController_) {
        Size preferred = contentViewController_->preferredContentSize();
        if (preferred.width > 0 && preferred.height > 0) {
            return preferred;
        }
        return contentViewController_->view()->frame().size;
    }
    return {};
}

// Observers hear of the event before the delegate does, and one that clears delegate_ also stops
// the delegate's call.
void Popover::notify(const char* name) {
    fnd::NotificationCenter::Notification note{name, this, {}};
    fnd::NotificationCenter::defaultCenter().post(name, this);
    if (!delegate_) {
        return;
    }
    std::string_view n = name;
    if (n == kWillShowNotification) {
        delegate_->popoverWillShow(note);
    } else if (n == kDidShowNotification) {
        delegate_->popoverDidShow(note);
    } else if (n == kWillCloseNotification) {
        delegate_->popoverWillClose(note);
    } else if (n == kDidCloseNotification) {
        delegate_->popoverDidClose(note);
    }
}

void Popover::showRelativeToRect(const Rect& rect, View* view, RectEdge preferredEdge) {
    if (!view || !contentViewController_) {
        return;
    }
    // A zero rectangle means the whole view.
    Rect local = rect == Rect() ? view->bounds() : rect;
    positioningRect_ = local;
    positioningView_ = view->weak_from_this();
    preferredEdge_ = preferredEdge;
    Rect anchor = view->convertRectToScreen(local);
    // Edges are the view's own: in a flipped view min-Y is the top.
    auto toScreen = [&](RectEdge edge) {
        if (view->isFlipped() && (edge == RectEdge::MinY || edge == RectEdge::MaxY)) {
            return opposite(edge);
        }
        return edge;
    };
    Size content = contentSize();
    Rect visible = visibleFrameAround(anchor.center());
    RectEdge edge = preferredEdge;
    Rect frame = bubbleFrame(anchor, content, toScreen(edge));
    // Flips only when the opposite side has room; if neither fits, the preferred side stays. With
    // an anchor at y 1000 to 1040, content 100 high and a visible top at 1048, above would end at
    // 1152, so the bubble goes below, from 888.
    if (!fits(frame, visible, toScreen(edge))) {
        Rect flipped = bubbleFrame(anchor, content, toScreen(opposite(edge)));
        if (fits(flipped, visible, toScreen(opposite(edge)))) {
            edge = opposite(edge);
            frame = flipped;
        }
    }
    RectEdge side = toScreen(edge);
    bool vertical = side == RectEdge::MinY || side == RectEdge::MaxY;
    if (vertical) {
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // requires; a bubble wider than the screen starts at the visible left edge. A 200-wide
        // bubble centred on 1890 moves from 1790 to 1720 when the visible area ends at 1920.
        frame.origin.x =
            std::clamp(frame.minX(), visible.minX(), std::max(visible.minX(), visible.maxX() - frame.width()));
    } else {
        frame.origin.y =
            std::clamp(frame.minY(), visible.minY(), std::max(visible.minY(), visible.maxY() - frame.height()));
    }
    const double margin = kCornerRadius + kArrowWidth / 2;
    double length = vertical ? frame.width() : frame.height();
    double tip = vertical ? anchor.midX() - frame.minX() : anchor.midY() - frame.minY();
    // Keeps the arrow's base off the rounded corners: the margin is 8 + 12 = 20, so on a length of
    // 200 the tip stays within 20 to 180. Below a length of 40 both bounds become the middle.
    arrowPosition_ = std::clamp(tip, std::min(margin, length / 2), std::max(length - margin, length / 2));
    shownEdge_ = edge;
    // The arrow sits on the bubble's side facing the anchor.
    RectEdge arrowEdge = opposite(side);

    if (window_) {
        window_->setFrame(frame);
        if (auto* background = dynamic_cast<PopoverBackgroundView*>(window_->contentView().get())) {
            background->setArrow(arrowEdge, arrowPosition_);
            contentViewController_->view()->setFrame(background->contentRect());
        }
        return;
    }
    // Sent before window_ is set, so isShown still answers false to whoever receives it.
    notify(kWillShowNotification);
    auto window = std::make_shared<PopoverWindow>(frame, Window::kBorderless);
    window->setOpaque(false);
    window->setBackgroundColor(Color::clear());
    window->setHasShadow(true);
    auto background = std::make_shared<PopoverBackgroundView>(Rect({}, frame.size), arrowEdge, arrowPosition_);
    window->setContentView(background);
    auto contentView = contentViewController_->view();
    contentView->removeFromSuperview();
    contentView->setFrame(background->contentRect());
    background->addSubview(contentView);
    window_ = window;
    // This cycle lets the caller drop its own pointer; close breaks it. shared_from_this throws
    // unless a shared_ptr already owns the object.
    keepAlive_ = shared_from_this();
    shownPopovers().push_back(this);
    // Has to come before orderFront, or the bubble would appear at full strength before fading in.
    if (animates_) {
        window->setAlphaValue(0.0);
    }
    if (Window* parent = view->window()) {
        parent_ = parent->weak_from_this();
        parent->addChildWindow(window, OrderingMode::Above);
    }
    window->orderFront();
    if (behavior_ != Behavior::ApplicationDefined) {
        window->makeKeyWindow();
    }
    if (animates_) {
        AnimationContext::runAnimationGroup([&](AnimationContext& context) {
            context.setDuration(0.2);
            WindowAnimator(window).setAlphaValue(1.0);
        });
    }
    installMonitors();
    notify(kDidShowNotification);
}

void Popover::installMonitors() {
    if (behavior_ == Behavior::ApplicationDefined) {
        return;
    }
    auto application = Application::sharedPointer();
    uint64_t clicks = Event::maskFor(Event::Type::LeftMouseDown) | Event::maskFor(Event::Type::RightMouseDown) |
                      Event::maskFor(Event::Type::OtherMouseDown);
    // The handlers hold a weak pointer, so they do not prolong the pop-over's life. The locked
    // self keeps it alive through performClose, where close gives up keepAlive_.
    std::weak_ptr<Popover> weak = weak_from_this();
    localMonitor_ = application->addLocalMonitor(
        clicks | Event::maskFor(Event::Type::KeyDown), [weak](const Event& event) -> std::optional<Event> {
            auto self = weak.lock();
            if (!self || !self->window_) {
                return event;
            }
            Window* target = event.type() == Event::Type::KeyDown ? Application::shared().keyWindow() : event.window();
            bool inside = false;
            // Walks up the parents, so a window opened as a child of the bubble counts as inside,
            // while the bubble's own parent does not.
            for (Window* w = target; w; w = w->parentWindow()) {
                inside = inside || w == self->window_.get();
            }
            if (event.type() == Event::Type::KeyDown) {
                // Escape is swallowed even when the delegate refuses to close.
                if (inside && event.keyCode() == KeyCodes::kEscape) {
                    self->performClose();
                    return std::nullopt;
                }
                return event;
            }
            // A click with no target window closes a transient pop-over but not a semi-transient
            // one, which needs a hit on the parent window itself.
            bool closes =
                !inside && (self->behavior_ == Behavior::Transient || (target && target == self->parent_.lock().get()));
            if (closes) {
                // The click still goes where it was aimed.
                self->performClose();
            }
            return event;
        });
    // Coming back to the parent through the window manager (task bar, window switcher) is as a click on it.
    parentActivated_ = fnd::NotificationCenter::defaultCenter().addObserver(
        Application::kWindowSystemDidActivateWindowNotification, parent_.lock().get(), nullptr,
        [weak](const fnd::NotificationCenter::Notification&) {
            if (auto self = weak.lock()) {
                self->performClose();
            }
        });
    if (behavior_ == Behavior::Transient) {
        globalMonitor_ = application->addGlobalMonitor(clicks, [weak](const Event&) {
            if (auto self = weak.lock()) {
                self->performClose();
            }
        });
        // A click into another application reaches no monitor of ours; the focus leaving us is what shows it.
        resignActive_ = fnd::NotificationCenter::defaultCenter().addObserver(
            Application::kDidResignActiveNotification, application.get(), nullptr,
            [weak](const fnd::NotificationCenter::Notification&) {
                if (auto self = weak.lock()) {
                    self->performClose();
                }
            });
    }
}

void Popover::removeMonitors() {
    // The observations go before the early return because they do not depend on the monitor ids.
    // Zero means no monitor, so the destructor's call after close returns early.
    resignActive_.reset();
    parentActivated_.reset();
    if (!localMonitor_ && !globalMonitor_) {
        return;
    }
    if (auto application = Application::sharedPointer()) {
        application->removeMonitor(localMonitor_);
        application->removeMonitor(globalMonitor_);
    }
    localMonitor_ = globalMonitor_ = 0;
}

void Popover::performClose() {
    if (!window_ || (delegate_ && !delegate_->popoverShouldClose(*this))) {
        return;
    }
    close();
}

void Popover::close() {
    if (!window_) {
        return;
    }
    // The local copy keeps the object alive to the end of this method even if it was the last
    // owner. While will-close handlers run, shownWithContent no longer finds the pop-over but
    // isShown is still true.
    auto keep = std::move(keepAlive_);
    forget(this);
    notify(kWillCloseNotification);
    removeMonitors();
    // From here isShown is false, so did-close handlers see a closed pop-over and a nested close
    // returns at once.
    auto window = std::move(window_);
    if (auto parent = parent_.lock()) {
        parent->removeChildWindow(window.get());
    }
    window->orderOut();
    if (contentViewController_ && contentViewController_->isViewLoaded()) {
        contentViewController_->view()->removeFromSuperview();
    }
    notify(kDidCloseNotification);
}

} // namespace ui
