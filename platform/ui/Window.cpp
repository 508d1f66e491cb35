/*
 * Ties one on-screen window to its tree of views, the application and the window server. Geometry
 * changes go through applyFrame, which updates the views, moves child windows, tells the server
 * and then notifies. Events enter at sendEvent, which first settles tracking areas where needed
 * and then routes the event to the view hit, the view that took the press, or the first responder.
 * Repaint requests gather in one dirty rectangle that displayRect later draws into a backing
 * canvas and presents if the window is visible. The application is held weakly and locked for each
 * use, so much of the class also works when there is none.
 */
#include "platform/ui/Window.h"

#include "platform/ui/FieldEditor.h"

#include "platform/ui/Application.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/CairoCanvas.h"
#include "platform/ui/DraggingSession.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageRasterCache.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Menu.h"
#include "platform/ui/StandardWindowButton.h"
#include "platform/ui/TextView.h"
#include "platform/ui/TitlebarView.h"
#include "platform/ui/TrackingArea.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WindowDelegate.h"

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

constexpr double kTitlebarHeight = 28.0;
// Button x is the first offset plus the spacing times the kind's value, so kind value 1 lands at 7
// + 20 = 27.
constexpr double kButtonSpacing = 20.0;
constexpr double kFirstButtonX = 7.0;
// How far the pointer travels with the button held before a press on the background becomes a window move: a
// click that wobbles a pixel stays a click.
constexpr double kMoveDragThreshold = 3.0;

bool isDrag(Event::Type type) {
    return type == Event::Type::LeftMouseDragged || type == Event::Type::RightMouseDragged ||
           type == Event::Type::OtherMouseDragged;
}

// Calls f on a view before its subviews, in subview order, and skips the whole subtree of a hidden
// view. updateTracking relies on this parent-first order for its enter and exit sequence. The
// subview lists are walked in place, so f must not add or remove views.
template <typename F> void forEachVisibleView(const std::shared_ptr<View>& view, F&& f) {
    if (view->isHidden()) {
        return;
    }
    f(view);
    for (const auto& subview : view->subviews()) {
        forEachVisibleView(subview, f);
    }
}

} // namespace

// Builds a root frame view with the content view at the bottom and the titlebar view over it. The
// root learns its window last, once the subviews are in place and the window number has been
// assigned. Without an application the window is simply not registered.
Window::Window(const Rect& contentRect, uint32_t styleMask) : frame_(contentRect), styleMask_(styleMask) {
    Rect local(0, 0, contentRect.width(), contentRect.height());
    frameView_ = std::make_shared<View>(local);
    contentView_ = std::make_shared<View>(local);
    contentView_->setAutoresizingMask(View::kWidthSizable | View::kHeightSizable);
    frameView_->addSubview(contentView_);
    // Window coordinates grow upward, so the bar's origin is the height minus 28: a 400-high
    // window puts it at y = 372. The flexible bottom margin set below keeps it at the top when the
    // height changes.
    titlebarView_ =
        std::make_shared<TitlebarView>(Rect(0, local.height() - kTitlebarHeight, local.width(), kTitlebarHeight));
    titlebarView_->setAutoresizingMask(View::kWidthSizable | View::kMinYMargin);
    // standardWindowButton indexes buttons_ by the kind's value, so this list must stay in the
    // order of those values.
    for (auto kind : {ButtonKind::Close, ButtonKind::Miniaturize, ButtonKind::Zoom}) {
        double x = kFirstButtonX + kButtonSpacing * static_cast<int>(kind);
        auto button = std::make_shared<StandardWindowButton>(
            kind, Point(x, (kTitlebarHeight - StandardWindowButton::kDiameter) / 2));
        titlebarView_->addSubview(button);
        buttons_.push_back(button);
    }
    frameView_->addSubview(titlebarView_);
    layoutTitlebar();
    if (auto application = Application::sharedPointer()) {
        app_ = application;
        windowNumber_ = application->registerWindow(*this);
    }
    frameView_->setWindow(this);
}

// Undoes the links that hold this window by raw address. Children may live on through other
// owners, so their parent_ is cleared first, and views kept alive elsewhere lose their window
// pointer at the end.
Window::~Window() {
    for (auto& child : children_) {
        child->parent_ = nullptr;
    }
    if (parent_) {
        auto& siblings = parent_->children_;
        siblings.erase(std::remove_if(siblings.begin(), siblings.end(), [this](auto& w) { return w.get() == this; }),
                       siblings.end());
    }
    if (auto application = app()) {
        if (visible_) {
            application->windowOrderedOut(*this);
        }
        application->unregisterWindow(*this);
        application->windowServer().windowDestroyed(*this);
    }
    frameView_->setWindow(nullptr);
}

// Returns a strong reference, so the application stays alive while the caller uses it. The result
// is null if no application existed at construction or if it has gone since.
std::shared_ptr<Application> Window::app() const {
    return app_.lock();
}

// Gives callers a handle that keeps the window alive while handlers or list changes may drop other
// references. When no shared_ptr owns the window, the aliasing constructor returns a usable
// pointer with no control block, which extends no lifetime.
std::shared_ptr<Window> Window::self() {
    if (auto owned = weak_from_this().lock()) {
        return owned;
    }
    // A window not made with make_shared is never owned by the application; its destructor takes it off screen.
    return std::shared_ptr<Window>(std::shared_ptr<Window>(), this);
}

// Observers at the notification center run before the delegate. The delegate is read after the
// post, so one that an observer has just replaced or cleared is honoured. A null method means the
// event has no delegate call.
void Window::notify(const char* name, DelegateMethod method) {
    fnd::NotificationCenter::Notification note{name, this, {}};
    fnd::NotificationCenter::defaultCenter().post(name, this);
    if (delegate_ && method) {
        (delegate_->*method)(note);
    }
}

// The view-drawn titlebar shows only when both style bits are set; canMoveByDragAt tests the same
// pair, so the two must change together.
void Window::layoutTitlebar() {
    bool drawsOwnTitlebar = (styleMask_ & kTitled) && (styleMask_ & kFullSizeContentView);
    titlebarView_->setHidden(!drawsOwnTitlebar);
}

// frame_, the views, the children and the server are all updated before any notification, so
// handlers see the finished geometry. tellServer is false when the change came from the window
// system, which keeps it from being echoed back. A pure move repaints nothing, because the
// window's picture is unchanged.
void Window::applyFrame(const Rect& frame, bool tellServer) {
    Rect old = frame_;
    frame_ = frame;
    if (frame.size != old.size) {
        Rect local(0, 0, frame.width(), frame.height());
        frameView_->setFrameSize(frame.size);
        contentView_->setFrame(local);
        setNeedsDisplayInRect(local);
    }
    // Children keep their offset from the parent: a parent going from (100, 100) to (130, 90)
    // takes a child at (200, 50) to (230, 40). Each child repeats this for its own children
    // through setFrameOrigin.
    Point delta = frame.origin - old.origin;
    if (delta.x != 0 || delta.y != 0) {
        for (auto& child : children_) {
            child->setFrameOrigin(child->frame().origin + delta);
        }
    }
    if (tellServer && visible_) {
        if (auto application = app()) {
            application->windowServer().windowFrameChanged(*this);
        }
    }
    if (frame.size != old.size) {
        notify(kDidResizeNotification, &WindowDelegate::windowDidResize);
    }
    if (frame.origin != old.origin) {
        notify(kDidMoveNotification, &WindowDelegate::windowDidMove);
    }
}

// With display set, a visible window is painted before the call returns; otherwise the dirty area
// waits for the scheduled cycle.
void Window::setFrame(const Rect& frame, bool display) {
    applyFrame(frame, true);
    if (display && visible_) {
        displayIfNeeded();
    }
}

void Window::setFrameOrigin(Point origin) {
    applyFrame({origin, frame_.size}, true);
}

// The origin is the bottom-left corner, so the height is taken off: a top at y = 800 with height
// 300 gives an origin at y = 500.
void Window::setFrameTopLeftPoint(Point point) {
    applyFrame({{point.x, point.y - frame_.height()}, frame_.size}, true);
}

// The size is applied as the whole frame size, with nothing added for a titlebar. With the top at
// 300, a new height of 150 gives an origin at y = 150.
void Window::setContentSize(Size size) {
    // The top edge stays where it is, as on the platform.
    applyFrame({{frame_.minX(), frame_.maxY() - size.height}, size}, true);
}

void Window::frameChangedByWindowSystem(const Rect& frame) {
    applyFrame(frame, false);
}

// Leaves a third of the spare height above the window and two thirds below. With a visible area
// from 0 to 900 and a height of 300, the spare is 600, so y = 900 - 300 - 200 = 400. A window that
// overlaps no screen is centred on the main one, and rounding avoids a fractional origin.
void Window::center() {
    auto s = screen() ? screen() : Screen::mainScreen();
    if (!s) {
        return;
    }
    Rect visible = s->visibleFrame();
    double x = visible.midX() - frame_.width() / 2;
    double y = visible.maxY() - frame_.height() - (visible.height() - frame_.height()) / 3;
    setFrameOrigin({std::round(x), std::round(y)});
}

// Only the top edge is constrained. A frame 300 high whose top is at 1000 on a screen visible up
// to 960 moves to y = 660; its size and x stay, and a tall frame may still reach below the visible
// area.
Rect Window::constrainFrameRectToScreen(const Rect& frame, const std::optional<Screen>& screen) const {
    if (!screen) {
        return frame;
    }
    Rect constrained = frame;
    Rect visible = screen->visibleFrame();
    if (constrained.maxY() > visible.maxY()) {
        constrained.origin.y = visible.maxY() - constrained.height();
    }
    return constrained;
}

std::shared_ptr<TextView> Window::fieldEditor(bool create, ActionTarget* client) {
    return FieldEditor::standardForWindow(*this, create, client);
}

// Picks the screen that shares the largest area with the frame. On equal areas the earlier screen
// in the list stays, and a window with no overlapping area gets no screen.
std::optional<Screen> Window::screen() const {
    std::optional<Screen> best;
    double bestArea = 0.0;
    for (const Screen& s : Screen::screens()) {
        Rect overlap = s.frame().intersection(frame_);
        double area = overlap.width() * overlap.height();
        if (area > bestArea) {
            bestArea = area;
            best = s;
        }
    }
    return best;
}

double Window::backingScaleFactor() const {
    if (auto application = app()) {
        if (auto scale = application->windowServer().backingScaleFactor(*this)) {
            return *scale;
        }
    }
    if (auto s = screen()) {
        return s->backingScaleFactor();
    }
    if (auto s = Screen::mainScreen()) {
        return s->backingScaleFactor();
    }
    return 1.0;
}

void Window::setStyleMask(uint32_t mask) {
    styleMask_ = mask;
    layoutTitlebar();
    if (auto application = app()) {
        application->windowServer().windowPropertiesChanged(*this);
    }
}

// The level is stored before either call, so code that reads it back from the window sees the new
// value. A window that is not visible is not put into the application's order by this.
void Window::setLevel(int level) {
    level_ = level;
    if (auto application = app()) {
        if (visible_) {
            application->windowOrderedFront(self());
        }
        application->windowServer().windowPropertiesChanged(*this);
    }
}

void Window::setBackgroundColor(Color color) {
    backgroundColor_ = color;
    setViewsNeedDisplay(true);
}

// Opacity decides whether the background's own alpha is used in displayRect, so the entire window
// must be painted again.
void Window::setOpaque(bool opaque) {
    opaque_ = opaque;
    setViewsNeedDisplay(true);
    if (auto application = app()) {
        application->windowServer().windowPropertiesChanged(*this);
    }
}

void Window::setHasShadow(bool hasShadow) {
    hasShadow_ = hasShadow;
    if (auto application = app()) {
        application->windowServer().windowPropertiesChanged(*this);
    }
}

// Values outside 0 to 1 are pulled to the nearest end, so 1.5 becomes 1. Nothing is marked dirty
// because the drawing code here does not use this alpha; it is passed on as a window property.
void Window::setAlphaValue(double alpha) {
    alpha_ = std::clamp(alpha, 0.0, 1.0);
    if (auto application = app()) {
        application->windowServer().windowPropertiesChanged(*this);
    }
}

void Window::setTitlebarAppearsTransparent(bool transparent) {
    titlebarTransparent_ = transparent;
    if (auto application = app()) {
        application->windowServer().windowPropertiesChanged(*this);
    }
}

void Window::setTitleVisibility(TitleVisibility visibility) {
    titleVisibility_ = visibility;
    if (auto application = app()) {
        application->windowServer().windowPropertiesChanged(*this);
    }
}

void Window::setTitle(std::string title) {
    title_ = std::move(title);
    if (auto application = app()) {
        application->windowServer().windowPropertiesChanged(*this);
    }
}

// The pointer stays owned by the window. A kind beyond the buttons that were built gives null.
View* Window::standardWindowButton(ButtonKind kind) const {
    auto index = static_cast<size_t>(kind);
    return index < buttons_.size() ? buttons_[index].get() : nullptr;
}

// Passing null releases the controller but leaves the current content view in place.
void Window::setContentViewController(std::shared_ptr<ViewController> controller) {
    contentViewController_ = std::move(controller);
    if (contentViewController_) {
        setContentView(contentViewController_->view());
    }
}

// A null view is replaced by an empty one, so contentView_ is never null; applyFrame and
// keyViewLoop use it unchecked. Setting the same view again changes nothing.
void Window::setContentView(std::shared_ptr<View> view) {
    if (!view) {
        view = std::make_shared<View>();
    }
    if (view == contentView_) {
        return;
    }
    contentView_->removeFromSuperview();
    contentView_ = std::move(view);
    contentView_->setFrame({0, 0, frame_.width(), frame_.height()});
    // Placed below the titlebar view so that the bar and its buttons stay on top of the new
    // content and still receive clicks.
    frameView_->addSubview(contentView_, OrderingMode::Below, titlebarView_.get());
    setViewsNeedDisplay(true);
}

// Repeated calls on a visible window only reorder it and its children. The first paint, the
// present and the visibility report happen just on the change from hidden to visible.
void Window::orderFront() {
    auto application = app();
    if (!application) {
        return;
    }
    auto keep = self();
    bool wasVisible = visible_;
    visible_ = true;
    application->windowOrderedFront(keep);
    // The backing is filled before the server is told to show the window, so there is a picture
    // ready when it appears.
    if (!wasVisible) {
        setViewsNeedDisplay(true);
        displayIfNeeded();
    }
    application->windowServer().windowOrdered(*this, true);
    if (!wasVisible) {
        application->windowServer().present(*this);
    }
    // Children follow the parent, so that each is brought to the front after it and ends up above
    // it.
    for (auto& child : children_) {
        child->orderFront();
    }
    if (!wasVisible) {
        ViewController::windowDidChangeVisibility(*this);
    }
}

// The local reference keeps the window alive to the last line even if the application lets go of
// it in between. Children leave first, and key and main state pass on before the window is marked
// as hidden.
void Window::orderOut() {
    if (!visible_) {
        return;
    }
    auto keep = self();
    for (auto& child : children_) {
        child->orderOut();
    }
    resignKeyIfNeeded();
    visible_ = false;
    if (auto application = app()) {
        application->windowServer().windowOrdered(*this, false);
        application->windowOrderedOut(*this);
    }
    ViewController::windowDidChangeVisibility(*this);
}

// Hands key and main status to the first other window in the application's order that is not
// miniaturized and can take it. The two are looked up separately, so they may go to different
// windows; with no candidate the application is given null.
void Window::resignKeyIfNeeded() {
    auto application = app();
    if (!application) {
        return;
    }
    auto successor = [&](bool forKey) -> Window* {
        for (Window* w : application->orderedWindows()) {
            if (w != this && !w->isMiniaturized() && (forKey ? w->canBecomeKeyWindow() : w->canBecomeMainWindow())) {
                return w;
            }
        }
        return nullptr;
    };
    if (application->keyWindow() == this) {
        application->setKeyWindow(successor(true));
    }
    if (application->mainWindow() == this) {
        application->setMainWindow(successor(false));
    }
}

void Window::makeKeyAndOrderFront() {
    orderFront();
    makeKeyWindow();
    if (canBecomeMainWindow()) {
        makeMainWindow();
    }
}

void Window::makeKeyWindow() {
    if (auto application = app(); application && canBecomeKeyWindow()) {
        application->setKeyWindow(this);
    }
}

void Window::makeMainWindow() {
    if (auto application = app(); application && canBecomeMainWindow()) {
        application->setMainWindow(this);
    }
}

// The focus ring is drawn only in the key window, so a change of key state must repaint its place
// even though the focus itself has not moved.
void Window::didChangeKeyState(bool isKey) {
    noteFocusRingChanged();
    notify(isKey ? kDidBecomeKeyNotification : kDidResignKeyNotification,
           isKey ? &WindowDelegate::windowDidBecomeKey : &WindowDelegate::windowDidResignKey);
}

void Window::didChangeMainState(bool isMain) {
    notify(isMain ? kDidBecomeMainNotification : kDidResignMainNotification,
           isMain ? &WindowDelegate::windowDidBecomeMain : &WindowDelegate::windowDidResignMain);
}

bool Window::isKeyWindow() const {
    auto application = app();
    return application && application->keyWindow() == this;
}

bool Window::isMainWindow() const {
    auto application = app();
    return application && application->mainWindow() == this;
}

// A window without the titled style cannot take key status, so makeKeyWindow and the click that
// would activate it leave the key window as it was.
bool Window::canBecomeKeyWindow() const {
    return (styleMask_ & kTitled) != 0;
}

bool Window::canBecomeMainWindow() const {
    return (styleMask_ & kTitled) != 0;
}

// Closes without asking the delegate; performClose is the path that asks. The notification goes
// out while the window is still on screen. Leaving the parent comes last and may drop the parent's
// owning reference, which is why keep is held.
void Window::close() {
    auto keep = self();
    notify(kWillCloseNotification, &WindowDelegate::windowWillClose);
    orderOut();
    if (parent_) {
        parent_->removeChildWindow(this);
    }
}

void Window::performClose() {
    if (delegate_ && !delegate_->windowShouldClose(*this)) {
        return;
    }
    close();
}

// The window keeps visible_ set while miniaturized, so orderOut still has work to do on it later.
// The flag is set before key status moves on, so the window already reports itself miniaturized to
// any handler that runs.
void Window::miniaturize() {
    if (miniaturized_) {
        return;
    }
    auto keep = self();
    notify(kWillMiniaturizeNotification, &WindowDelegate::windowWillMiniaturize);
    miniaturized_ = true;
    resignKeyIfNeeded();
    if (auto application = app()) {
        application->windowServer().windowMiniaturized(*this, true);
    }
    notify(kDidMiniaturizeNotification, &WindowDelegate::windowDidMiniaturize);
}

void Window::deminiaturize() {
    if (!miniaturized_) {
        return;
    }
    miniaturized_ = false;
    if (auto application = app()) {
        application->windowServer().windowMiniaturized(*this, false);
    }
    notify(kDidDeminiaturizeNotification, nullptr);
    makeKeyAndOrderFront();
}

// A saved frame means the window is zoomed, and the next call returns to it even if the window was
// moved or resized in between. With no screen under the window, nothing is saved and nothing
// changes.
void Window::zoom() {
    if (zoomedFrom_) {
        Rect restore = *zoomedFrom_;
        zoomedFrom_.reset();
        setFrame(restore);
        return;
    }
    auto s = screen();
    if (!s) {
        return;
    }
    zoomedFrom_ = frame_;
    setFrame(s->visibleFrame());
}

// The parent owns its children through children_, while the child points back with a raw pointer.
// Leaving the old parent first keeps a child in one list at a time, and adding it again to the
// same parent moves it to the end. Under a hidden parent the child waits for orderFront.
void Window::addChildWindow(const std::shared_ptr<Window>& child, OrderingMode) {
    if (!child || child.get() == this) {
        return;
    }
    if (child->parent_) {
        child->parent_->removeChildWindow(child.get());
    }
    child->parent_ = this;
    children_.push_back(child);
    if (visible_) {
        child->orderFront();
    }
}

void Window::removeChildWindow(Window* child) {
    auto it = std::find_if(children_.begin(), children_.end(), [&](auto& w) { return w.get() == child; });
    // The back pointer must be cleared before the erase: that may destroy the child, whose
    // destructor would otherwise edit this same vector while it is being changed.
    if (it != children_.end()) {
        (*it)->parent_ = nullptr;
        children_.erase(it);
    }
}

// Window and screen spaces differ only by the frame's origin, with no scaling or flip: in a window
// at (100, 50), the point (10, 20) is (110, 70) on screen.
Rect Window::convertRectToScreen(const Rect& rect) const {
    return rect.offsetBy(frame_.minX(), frame_.minY());
}

Rect Window::convertRectFromScreen(const Rect& rect) const {
    return rect.offsetBy(-frame_.minX(), -frame_.minY());
}

Point Window::convertPointToScreen(Point point) const {
    return point + frame_.origin;
}

Point Window::convertPointFromScreen(Point point) const {
    return point - frame_.origin;
}

Point Window::mouseLocationOutsideOfEventStream() const {
    auto application = app();
    return convertPointFromScreen(application ? application->mouseLocation() : Point{});
}

// A null firstResponder_ stands for the window itself, so callers can send events to the result
// without checking it.
Responder* Window::firstResponder() const {
    return firstResponder_ ? firstResponder_ : const_cast<Window*>(this);
}

// The current responder must agree to resign; if it refuses, nothing changes and the result is
// false. If the new one refuses after that, the result is also false but focus has fallen back to
// the window. Null asks for the window, and choosing the current responder again succeeds without
// calling either side.
bool Window::makeFirstResponder(Responder* responder) {
    Responder* current = firstResponder();
    if (!responder) {
        responder = this;
    }
    if (current == responder) {
        return true;
    }
    if (current != this && !current->resignFirstResponder()) {
        return false;
    }
    // Cleared before the new responder is asked, so a nested makeFirstResponder starts from the
    // window and does not ask the old one to resign twice. It also lets the check below tell
    // whether a nested call has already set the focus.
    firstResponder_ = nullptr;
    // Nested calls post no change of their own. When a field passes focus to its editor, the
    // outermost call posts once, naming the responder from before the whole switch.
    ++responderChangeDepth_;
    bool became = responder == this || responder->becomeFirstResponder();
    --responderChangeDepth_;
    if (became && !firstResponder_) {
        // A responder may hand the focus on while becoming (a text field gives it to its field editor).
        firstResponder_ = responder == this ? nullptr : responder;
    }
    noteFocusRingChanged();
    // A refusal after the old one resigned leaves the window itself in front: that is a change too.
    if (responderChangeDepth_ == 0 && firstResponder() != current) {
        // The pointer travels as an integer and does not keep the old responder alive.
        // oldFirstResponder turns it back.
        fnd::Value info{{kOldFirstResponderKey, static_cast<int64_t>(reinterpret_cast<intptr_t>(current))}};
        fnd::NotificationCenter::defaultCenter().post(kFirstResponderDidChangeNotification, this, std::move(info));
    }
    return became;
}

Responder* Window::oldFirstResponder(const fnd::NotificationCenter::Notification& note) {
    if (note.name != kFirstResponderDidChangeNotification) {
        return nullptr;
    }
    const fnd::Value& old = note.userInfo[kOldFirstResponderKey];
    return old.isInteger() ? reinterpret_cast<Responder*>(static_cast<intptr_t>(old.intValue(0))) : nullptr;
}

// Drops the window's references into a subtree that is going away. firstResponder_ is a raw
// pointer and would dangle; it is cleared without a resign call or a notification. The press slots
// are emptied so that later drags and releases do not reach a view that has left.
void Window::viewWillLeave(View& view) {
    if (auto* focused = dynamic_cast<View*>(firstResponder_); focused && focused->isDescendantOf(&view)) {
        firstResponder_ = nullptr;
    }
    for (auto* down : {&mouseDownView_, &rightMouseDownView_, &otherMouseDownView_}) {
        if (auto v = down->lock(); v && v->isDescendantOf(&view)) {
            down->reset();
        }
    }
    // Areas that leave while the pointer is in them start afresh when they come back.
    std::vector<View*> stack{&view};
    while (!stack.empty()) {
        View* v = stack.back();
        stack.pop_back();
        for (auto& area : v->trackingAreas()) {
            // An area that assumes the pointer is inside starts that way, so its first report is
            // an exit if the pointer turns out to be elsewhere.
            area->setInside((area->options() & TrackingArea::kAssumeInside) != 0);
        }
        for (auto& s : v->subviews()) {
            stack.push_back(s.get());
        }
    }
}

// Works in two passes: it records the new state of each area first and calls owners afterwards.
// Owners may add, remove or hide views in their handlers, which would upset a walk still in
// progress; the shared pointers in the list keep the recorded views and areas alive meanwhile.
void Window::updateTracking(const Event& event, bool pointerInside) {
    auto application = app();
    bool dragging = isDrag(event.type());
    struct Change {
        std::shared_ptr<View> view;
        std::shared_ptr<TrackingArea> area;
        bool inside;
    };
    std::vector<Change> changes;
    forEachVisibleView(frameView_, [&](const std::shared_ptr<View>& view) {
        for (const auto& area : view->trackingAreas()) {
            uint32_t options = area->options();
            // A skipped area keeps the state it had before the drag. The update that follows
            // LeftMouseUp catches up and sends the enter or exit that was held back.
            if (dragging && !(options & TrackingArea::kEnabledDuringMouseDrag)) {
                continue;
            }
            // Any one of these conditions is enough. An area that stops being active counts as
            // outside, so its owner gets an exit at the next update even if the pointer has not
            // moved.
            bool active = (options & TrackingArea::kActiveAlways) ||
                          ((options & TrackingArea::kActiveInActiveApp) && application && application->isActive()) ||
                          ((options & TrackingArea::kActiveInKeyWindow) && isKeyWindow()) ||
                          ((options & TrackingArea::kActiveWhenFirstResponder) && firstResponder() == view.get());
            Rect visible = view->visibleRect();
            Rect r = (options & TrackingArea::kInVisibleRect) ? visible : area->rect().intersection(visible);
            // A null view stands for window coordinates, so this brings the pointer into the same
            // space as the area's rectangle.
            Point local = view->convertPointFromView(event.locationInWindow(), nullptr);
            bool inside = pointerInside && active && !r.isEmpty() && r.containsMouse(local, view->isFlipped());
            changes.push_back({view, area, inside});
        }
    });
    auto areaEvent = [&](Event::Type type, const std::shared_ptr<TrackingArea>& area) {
        Event e = Event::mouseEvent(type, event.locationInWindow(), windowNumber_, event.modifierFlags(), 0);
        e.setTimestamp(event.timestamp());
        e.setTrackingArea(area);
        return e;
    };
    // Leaving runs from the innermost area outward, entering from the outermost inward.
    for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
        const Change& c = *it;
        if (c.area->isInside() && !c.inside) {
            // The state changes before the owner is called, so an event sent from inside the
            // handler does not report the same exit again. Entering below follows the same rule.
            c.area->setInside(false);
            if ((c.area->options() & TrackingArea::kMouseEnteredAndExited) && c.area->owner()) {
                c.area->owner()->mouseExited(areaEvent(Event::Type::MouseExited, c.area));
            }
        }
    }
    for (const Change& c : changes) {
        if (!c.area->isInside() && c.inside) {
            c.area->setInside(true);
            if ((c.area->options() & TrackingArea::kMouseEnteredAndExited) && c.area->owner()) {
                c.area->owner()->mouseEntered(areaEvent(Event::Type::MouseEntered, c.area));
            }
        }
    }
    // Runs after the exits and entries, so an owner hears that the pointer entered before its
    // first move. During a drag only the areas that allow dragging are in the list.
    if (event.type() == Event::Type::MouseMoved || dragging) {
        for (const Change& c : changes) {
            if (c.inside && (c.area->options() & TrackingArea::kMouseMoved) && c.area->owner()) {
                c.area->owner()->mouseMoved(areaEvent(Event::Type::MouseMoved, c.area));
            }
        }
    }
}

// The shared pointer keeps the hit view alive if a handler removes it from the tree. The hit is
// found before any activation, so the press goes to the view that was under the pointer when it
// arrived.
void Window::dispatchMouse(const Event& event) {
    View* hitView = frameView_->hitTest(event.locationInWindow());
    std::shared_ptr<View> hit = hitView ? hitView->shared_from_this() : nullptr;
    // A first press on a window that is not key activates it. Only a view that accepts such a
    // press goes on to the normal handling below and also receives it as a click.
    if (event.type() == Event::Type::LeftMouseDown && !isKeyWindow() && canBecomeKeyWindow()) {
        makeKeyAndOrderFront();
        if (!hit || !hit->acceptsFirstMouse(&event)) {
            // The press that activates the window reaches no view, but may still move the window.
            beginMoveDrag(event);
            return;
        }
    }
    if (!hit) {
        return;
    }
    switch (event.type()) {
    case Event::Type::LeftMouseDown:
        // Remembered so that drags and the release reach this view even after the pointer has left
        // it. The slot is weak, so it does not prolong the view's life.
        mouseDownView_ = hit;
        // Focus moves before mouseDown, so the handler already sees the outcome. The press is
        // delivered even if the old responder refused to give up focus.
        if (hit->acceptsFirstResponder() && hit->validateProposedFirstResponder(*hit, &event)) {
            makeFirstResponder(hit.get());
        }
        hit->mouseDown(event);
        break;
    case Event::Type::RightMouseDown:
        rightMouseDownView_ = hit;
        hit->rightMouseDown(event);
        break;
    case Event::Type::OtherMouseDown:
        otherMouseDownView_ = hit;
        hit->otherMouseDown(event);
        break;
    case Event::Type::ScrollWheel:
        hit->scrollWheel(event);
        break;
    default:
        break;
    }
}

void Window::sendEvent(const Event& event) {
    auto keep = self();
    // On release the slot is emptied before the handler runs, so a new press made inside the
    // handler can fill it without being wiped afterwards. If the view has died or the press hit
    // nothing, the event is dropped.
    auto deliverTo = [](std::weak_ptr<View>& slot, bool release, auto method, const Event& e) {
        if (auto view = slot.lock()) {
            if (release) {
                slot.reset();
            }
            ((*view).*method)(e);
        }
    };
    switch (event.type()) {
    case Event::Type::LeftMouseDown:
        moveDrag_.reset();
        updateTracking(event, true);
        dispatchMouse(event);
        break;
    case Event::Type::RightMouseDown:
    case Event::Type::OtherMouseDown:
        updateTracking(event, true);
        dispatchMouse(event);
        break;
    case Event::Type::ScrollWheel:
        dispatchMouse(event);
        break;
    // The view hears the release before tracking is updated, so its mouseUp comes ahead of any
    // enter or exit that the drag held back.
    case Event::Type::LeftMouseUp:
        moveDrag_.reset();
        deliverTo(mouseDownView_, true, &View::mouseUp, event);
        updateTracking(event, true);
        break;
    case Event::Type::RightMouseUp:
        deliverTo(rightMouseDownView_, true, &View::rightMouseUp, event);
        break;
    case Event::Type::OtherMouseUp:
        deliverTo(otherMouseDownView_, true, &View::otherMouseUp, event);
        break;
    case Event::Type::LeftMouseDragged:
        // While the window itself is being moved, drags do not reach views or tracking areas,
        // since the pointer stays over the same spot in the window.
        if (moveDrag_) {
            followDrag();
            break;
        }
        updateTracking(event, true);
        deliverTo(mouseDownView_, false, &View::mouseDragged, event);
        break;
    case Event::Type::RightMouseDragged:
        updateTracking(event, true);
        deliverTo(rightMouseDownView_, false, &View::rightMouseDragged, event);
        break;
    case Event::Type::OtherMouseDragged:
        updateTracking(event, true);
        deliverTo(otherMouseDownView_, false, &View::otherMouseDragged, event);
        break;
    case Event::Type::MouseMoved:
        updateTracking(event, true);
        if (acceptsMouseMoved_) {
            firstResponder()->mouseMoved(event);
        }
        break;
    // Events that carry a tracking area were made for that area's owner and are ignored here.
    // Those without one report the pointer crossing the window's edge; on exit every area checked
    // is treated as outside.
    case Event::Type::MouseEntered:
        if (!event.trackingArea()) {
            updateTracking(event, true);
        }
        break;
    case Event::Type::MouseExited:
        if (!event.trackingArea()) {
            updateTracking(event, false);
        }
        break;
    case Event::Type::KeyDown:
        // Views get the first chance at a command key, then the main menu. If neither takes it,
        // the event goes on as an ordinary key press.
        if ((event.modifierFlags() & Event::kCommandFlag) && frameView_->performKeyEquivalent(event)) {
            break;
        }
        // Then the application's main menu, whose items validate through their targets.
        if (auto application = app(); application && (event.modifierFlags() & Event::kCommandFlag) &&
                                      application->mainMenu() && application->mainMenu()->performKeyEquivalent(event)) {
            break;
        }
        if (event.keyCode() == KeyCodes::kTab &&
            !(event.modifierFlags() & (Event::kCommandFlag | Event::kControlFlag | Event::kOptionFlag))) {
            // A text view that is not a field takes Tab as a character; a field editor ends its editing first.
            auto* text = dynamic_cast<TextView*>(firstResponder());
            if (text && !text->isFieldEditor() && text->isEditable()) {
                text->keyDown(event);
                break;
            }
            // Read before keyDown, because ending the edit can move the focus or detach the field
            // editor, and the search must start from the field that was being edited.
            View* from = focusedKeyView();
            if (text) {
                text->keyDown(event); // the field hears that editing ended with Tab
            }
            selectKeyView((event.modifierFlags() & Event::kShiftFlag) ? -1 : 1, from);
            break;
        }
        firstResponder()->keyDown(event);
        break;
    case Event::Type::KeyUp:
        firstResponder()->keyUp(event);
        break;
    case Event::Type::FlagsChanged:
        firstResponder()->flagsChanged(event);
        break;
    default:
        break;
    }
}

// The own titlebar covers the top 28 points: in a 400-high window, y = 372 and above. Elsewhere
// the window must be movable by its background. In both places a view under the pointer can
// refuse, which keeps controls clickable.
bool Window::canMoveByDragAt(Point locationInWindow) const {
    if (!movable_) {
        return false;
    }
    bool inOwnTitlebar = (styleMask_ & kTitled) && (styleMask_ & kFullSizeContentView) &&
                         locationInWindow.y >= frame_.height() - kTitlebarHeight;
    if (!movableByBackground_ && !inOwnTitlebar) {
        return false;
    }
    View* hit = frameView_->hitTest(locationInWindow);
    return !hit || hit->mouseDownCanMoveWindow();
}

// Only prepares the move; followDrag carries it out. Returns false without touching any earlier
// state when the press cannot start one.
bool Window::beginMoveDrag(const Event& event) {
    auto application = app();
    if (event.type() != Event::Type::LeftMouseDown || !application || !canMoveByDragAt(event.locationInWindow())) {
        return false;
    }
    // The pointer's screen position, not the event's, as the window moves under it between events.
    moveDrag_ = MoveDrag{application->mouseLocation(), frame_.origin, false};
    return true;
}

void Window::mouseDown(const Event& event) {
    if (!beginMoveDrag(event)) {
        Responder::mouseDown(event);
    }
}

// Each position is worked out from where the drag began rather than from the last step, so
// rounding does not add up.
void Window::followDrag() {
    auto application = app();
    if (!application || !moveDrag_) {
        return;
    }
    Point delta = application->mouseLocation() - moveDrag_->mouseStart;
    // The distance is straight-line: (2, 2) is about 2.8 and still a click, while (3, 0) starts
    // the move. Once moving, the test no longer applies, so the window can be dragged back to its
    // exact starting place.
    if (!moveDrag_->moving && std::hypot(delta.x, delta.y) < kMoveDragThreshold) {
        return;
    }
    moveDrag_->moving = true;
    setFrameOrigin(moveDrag_->originStart + delta);
}

void Window::selectNextKeyView() {
    selectKeyView(1, focusedKeyView());
}

void Window::selectPreviousKeyView() {
    selectKeyView(-1, focusedKeyView());
}

// While a field is being edited, the real first responder is the editor inside it, so the editor's
// superview is returned as the view that has the focus. Returns null when the focus rests on the
// window itself.
View* Window::focusedKeyView() const {
    auto* focused = dynamic_cast<View*>(firstResponder_);
    if (auto* text = dynamic_cast<TextView*>(focused); text && text->isFieldEditor()) {
        return text->superview();
    }
    return focused;
}

// The nearest window with an appearance of its own decides, starting here and going up through the
// parents. An empty result means none of them sets one.
std::string Window::effectiveAppearance() const {
    for (const Window* w = this; w; w = w->parentWindow()) {
        if (!w->appearance_.empty()) {
            return w->appearance_;
        }
    }
    return {};
}

// Lists focusable views depth first, each parent before its subviews. A hidden view leaves out its
// whole subtree. The walk starts at the content view, so titlebar buttons are not part of the Tab
// order.
std::vector<View*> Window::keyViewLoop() const {
    std::vector<View*> loop;
    std::vector<View*> stack{contentView_.get()};
    while (!stack.empty()) {
        View* v = stack.back();
        stack.pop_back();
        if (v->isHidden()) {
            continue;
        }
        if (v->canBecomeKeyView()) {
            loop.push_back(v);
        }
        const auto& subviews = v->subviews();
        // The stack returns the last item pushed first, so pushing in reverse makes the first
        // subview come out first.
        for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
            stack.push_back(it->get());
        }
    }
    return loop;
}

void Window::selectKeyView(int direction, View* focused) {
    std::vector<View*> loop = keyViewLoop();
    if (loop.empty()) {
        return;
    }
    auto at = std::find(loop.begin(), loop.end(), focused);
    auto count = static_cast<long>(loop.size());
    // With no focused view in the loop, the start lies just outside it, so the first step lands on
    // an end: going forward, -1 + 1 = 0 is the first view; going back among three, 3 - 1 = 2 is
    // the last.
    long index = at == loop.end() ? (direction > 0 ? -1 : count) : at - loop.begin();
    for (long step = 1; step <= count; ++step) {
        // Adding count before the second remainder handles the negative results C++ gives: from
        // index 0 going back among three, -1 % 3 is -1, and (-1 + 3) % 3 is 2.
        View* candidate = loop[static_cast<size_t>(((index + direction * step) % count + count) % count)];
        // Views that refuse focus are passed over. After a full lap the search meets the focused
        // view again and stops without changing anything.
        if (candidate == focused || makeFirstResponder(candidate)) {
            return;
        }
    }
}

// Gives the ring's place in window coordinates, or an empty rectangle when none should show: the
// window is not key, nothing in it is focused, or the focused view is hidden or scrolled out of
// sight.
Rect Window::focusRingRect() const {
    View* focused = focusedKeyView();
    if (!focused || !isKeyWindow() || focused->window() != this || focused->isHiddenOrHasHiddenAncestor()) {
        return {};
    }
    Rect mask = focused->focusRingMaskBounds();
    if (mask.isEmpty()) {
        return {};
    }
    // Only the part of the view that shows: a control scrolled half out of view keeps its ring inside the clip.
    Rect inView = mask.intersection(focused->visibleRect());
    return inView.isEmpty() ? Rect() : focused->convertRectToView(inView, nullptr);
}

void Window::noteFocusRingChanged() {
    // The ring is drawn outside the view's own drawing, so both where it was and where it goes must be redrawn.
    setNeedsDisplayInRect(focusRingDrawn_);
    setNeedsDisplayInRect(focusRingRect());
}

void Window::drawFocusRing(GraphicsContext& context, const Rect& region) {
    Rect ring = focusRingRect();
    // Stored even if the ring is empty or outside this region, because noteFocusRingChanged uses
    // it to repaint the old place when the focus moves.
    focusRingDrawn_ = ring;
    if (ring.isEmpty() || !ring.intersects(region)) {
        return;
    }
    context.save();
    context.clipToRect(region);
    Color::systemBlue().withAlphaComponent(0.8).set();
    // Inset by half the line width so that the stroke stays inside the rectangle that gets marked
    // dirty: with an edge at x = 10, the line is centred on 11 and covers 10 to 12.
    BezierPath path = BezierPath::roundedRect(ring.insetBy(1, 1), 4, 4);
    path.setLineWidth(2);
    path.stroke();
    context.restore();
}

// Offers the files to the view under the point and then to each ancestor until one takes them. The
// hit view is kept alive because a handler may change the tree.
bool Window::handleFileDrop(const std::vector<std::string>& paths, Point locationInWindow) {
    // Views registered for dragged files take them through the dragging calls first.
    if (DraggingSession::dropFiles(*this, paths, locationInWindow)) {
        return true;
    }
    View* hit = frameView_->hitTest(locationInWindow);
    if (!hit) {
        return false;
    }
    std::shared_ptr<View> keep = hit->shared_from_this();
    for (View* v = hit; v; v = v->superview()) {
        if (v->performFileDrop(paths)) {
            return true;
        }
    }
    return false;
}

// Passing false discards pending repaint requests without drawing them.
void Window::setViewsNeedDisplay(bool needsDisplay) {
    if (needsDisplay) {
        setNeedsDisplayInRect({0, 0, frame_.width(), frame_.height()});
    } else {
        dirty_ = {};
    }
}

// Clips to the window and ignores what is left empty, so callers may pass an empty ring. The dirty
// area is a single rectangle: a 10-point square in each of two opposite corners of a 100-point
// window marks all of it.
void Window::setNeedsDisplayInRect(const Rect& rectInWindow) {
    Rect r = rectInWindow.intersection({0, 0, frame_.width(), frame_.height()});
    if (r.isEmpty()) {
        return;
    }
    dirty_ = dirty_.unionWith(r);
    if (auto application = app()) {
        application->scheduleDisplay();
    }
}

void Window::display() {
    displayRect({0, 0, frame_.width(), frame_.height()});
}

// Returns at once during a pass, so a view that calls this while drawing does not start a second
// one; its dirty area stays for the next cycle.
void Window::displayIfNeeded() {
    if (displaying_) {
        return;
    }
    // Constraint layout comes before drawing and may dirty what it moves.
    frameView_->layoutSubtreeIfNeeded();
    if (!dirty_.isEmpty()) {
        displayRect(dirty_);
    }
}

// Lays out, makes sure the backing fits, paints the region and presents it. Layout comes first
// because it can move views and mark more of the window dirty. A window that is not visible is
// painted as well but not presented.
void Window::displayRect(const Rect& rectInWindow) {
    if (displaying_) {
        // Asked from a view's drawing: laying out and drawing again inside the pass would move and paint views the
        // pass is still drawing, so the rectangle joins the next cycle.
        setNeedsDisplayInRect(rectInWindow);
        return;
    }
    frameView_->layoutSubtreeIfNeeded();
    Rect all(0, 0, frame_.width(), frame_.height());
    double scale = backingScaleFactor();
    Rect region = rectInWindow.intersection(all).integral();
    // The canvas is tied to one size and scale. A new one holds none of the earlier picture, so
    // the region grows to the entire window.
    if (!backing_ || backing_->size() != frame_.size || backing_->scaleFactor() != scale) {
        if (backing_ && backing_->scaleFactor() != scale) {
            // Pictures kept at the old scale would not be drawn again soon; let them go rather than age out.
            ImageRasterCache::shared().removeAll();
        }
        backing_ = std::make_unique<CairoCanvas>(frame_.size, scale);
        region = all;
    }
    // Cleared only if this pass covers all of it; a smaller region leaves the whole dirty area
    // pending. Clearing happens before drawing, so what views mark dirty while they draw is kept.
    if (region.contains(dirty_) || dirty_.isEmpty()) {
        dirty_ = {};
    }
    if (region.isEmpty()) {
        return;
    }
    GraphicsContext context(*backing_);
    GraphicsContext::Scope scope(context);
    // Cairo's y axis runs down while the window's runs up. This maps y to height - y: in a
    // 400-high window, y = 0 goes to row 400 and y = 400 to row 0.
    backing_->setTransform({1, 0, 0, -1, 0, frame_.height()});
    context.save();
    context.clipToRect(region);
    context.setFillColor(opaque_ ? backgroundColor_.withAlphaComponent(1.0) : backgroundColor_);
    // Copy replaces the old pixels along with their alpha. Blending a translucent background
    // instead would let it build up over the previous picture with each repaint.
    context.fillRect(region, CompositingOperation::Copy);
    context.markBaseClip();
    displaying_ = true;
    frameView_->drawHierarchy(context, region);
    drawFocusRing(context, region);
    displaying_ = false;
    context.restore();
    if (visible_) {
        if (auto application = app()) {
            application->windowServer().present(*this);
        }
    }
}

// Brings the picture up to date before handing it out. display() creates the canvas before it
// returns on an empty region, so there is one to return even for a window of zero size.
const CairoCanvas& Window::backingCanvas() {
    if (!backing_) {
        display();
    } else {
        displayIfNeeded();
    }
    return *backing_;
}

// Works for a window that was never shown, since painting does not depend on visibility.
fnd::Status Window::writePNG(const std::string& path) {
    return backingCanvas().writePNG(path);
}

// The animator is given a null window when no shared_ptr owns this one.
WindowAnimator Window::animator() {
    return WindowAnimator(weak_from_this().lock());
}

} // namespace ui
