/*
 * Implements the view tree: geometry, ownership of subviews, invalidation, drawing, hit testing
 * and the hand-over to the layout engine. A view owns its subviews through shared pointers and
 * points back at its superview and window with raw ones, so adding, removing and destroying views
 * must keep those pointers in step. Changes mark areas dirty in window coordinates; drawing later
 * comes down through drawHierarchy() and drawSubtree(). Drawing, hit testing and coordinate
 * conversion all rest on transformToSuperview(), which also handles views whose y axis runs the
 * other way. Constraint state lives in a layout item created on demand.
 */
#include "platform/ui/View.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/CairoCanvas.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutEngine.h"
#include "platform/ui/LayoutItem.h"
#include "platform/ui/TrackingArea.h"
#include "platform/ui/ViewAnimator.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace ui {
namespace {

// The share of a size change that each flexible part of one axis takes: in proportion to its current length, or
// evenly when they are all zero.
void distribute(double delta, double& lead, double& size, double trail, bool leadFlex, bool sizeFlex, bool trailFlex) {
    // The trailing part is passed by value, as its share is simply the space left over. For
    // example, with delta 100, lead 20, size 60, trail 20 and only lead and size flexible, the
    // total is 80, so lead grows by 25 and size by 75. If both were 0, each would take 50.
    int count = static_cast<int>(leadFlex) + static_cast<int>(sizeFlex) + static_cast<int>(trailFlex);
    if (count == 0 || delta == 0.0) {
        return;
    }
    double total = (leadFlex ? lead : 0.0) + (sizeFlex ? size : 0.0) + (trailFlex ? trail : 0.0);
    auto share = [&](double value) { return total > 0 ? delta * value / total : delta / count; };
    double leadShare = leadFlex ? share(lead) : 0.0;
    double sizeShare = sizeFlex ? share(size) : 0.0;
    lead += leadShare;
    size += sizeShare;
}

} // namespace

View::View(Rect frame) : frame_(frame) {}

View::~View() {
    if (layer_) {
        // The layer is shared and may outlive the view, so its raw host pointer is cleared.
        layer_->setHostView(nullptr);
    }
    for (auto& subview : subviews_) {
        // Subviews kept alive elsewhere must not point back at a dead superview.
        subview->superview_ = nullptr;
        // The window pointer is cleared through the whole subtree with an explicit stack and
        // without the window-change hooks that setWindow() would call.
        std::vector<View*> stack{subview.get()};
        while (!stack.empty()) {
            View* v = stack.back();
            stack.pop_back();
            v->window_ = nullptr;
            for (auto& s : v->subviews_) {
                stack.push_back(s.get());
            }
        }
    }
}

void View::setFrame(const Rect& frame) {
    // Origin and size are compared separately, so a change of only one skips the other's work.
    // When both change, the layout engine is told twice.
    setFrameOrigin(frame.origin);
    setFrameSize(frame.size);
}

void View::setFrameOrigin(Point origin) {
    if (origin == frame_.origin) {
        return;
    }
    Rect old = frame_;
    frame_.origin = origin;
    if (superview_) {
        // Both the area left behind and the area now covered need repainting, and both are in the
        // superview's coordinates.
        superview_->setNeedsDisplayInRect(old.unionWith(frame_));
    }
    LayoutEngine::viewGeometryChanged(*this, false);
}

void View::setFrameSize(Size size) {
    if (size == frame_.size) {
        return;
    }
    Size old = frame_.size;
    Rect oldFrame = frame_;
    frame_.size = size;
    if (superview_) {
        superview_->setNeedsDisplayInRect(oldFrame.unionWith(frame_));
    }
    setNeedsDisplay(true);
    // The layout engine hears of the new size before the subviews are resized by their
    // autoresizing masks.
    LayoutEngine::viewGeometryChanged(*this, true);
    frameSizeChanged(old);
}

void View::frameSizeChanged(Size oldSize) {
    if (autoresizesSubviews_) {
        resizeSubviewsWithOldSize(oldSize);
    }
    // Without a window the update is skipped; setWindow() makes it up when the view joins one.
    if (window_) {
        updateTrackingAreas();
    }
}

void View::setBoundsOrigin(Point origin) {
    if (origin == boundsOrigin_) {
        return;
    }
    boundsOrigin_ = origin;
    setNeedsDisplay(true);
}

void View::setHidden(bool hidden) {
    if (hidden == hidden_) {
        return;
    }
    // Under a hidden ancestor this view is already out of sight, so the flag changes but no hide
    // or unhide hooks run.
    bool ancestorHidden = superview_ && superview_->isHiddenOrHasHiddenAncestor();
    hidden_ = hidden;
    if (superview_) {
        // Asked of the superview, whose area must be repainted when the view vanishes as well as
        // when it appears.
        superview_->setNeedsDisplayInRect(frame_);
    }
    if (ancestorHidden) {
        return;
    }
    if (hidden) {
        noteHidden();
    } else {
        noteUnhidden();
        setNeedsDisplay(true);
    }
}

void View::noteHidden() {
    if (window_) {
        // Lets the window react to the view's departure before viewDidHide() runs. Each visible
        // descendant goes through the same steps in its turn.
        window_->viewWillLeave(*this);
    }
    viewDidHide();
    for (auto& subview : subviews_) {
        // A subview with its own hidden flag was out of sight already, so its subtree sees no
        // change. noteUnhidden() skips the same ones, since they stay hidden.
        if (!subview->hidden_) {
            subview->noteHidden();
        }
    }
}

void View::noteUnhidden() {
    viewDidUnhide();
    for (auto& subview : subviews_) {
        if (!subview->hidden_) {
            subview->noteUnhidden();
        }
    }
}

bool View::isHiddenOrHasHiddenAncestor() const {
    for (const View* v = this; v; v = v->superview_) {
        if (v->hidden_) {
            return true;
        }
    }
    return false;
}

void View::setAlphaValue(double alpha) {
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (alpha != alpha_) {
        alpha_ = alpha;
        setNeedsDisplay(true);
    }
}

void View::addSubview(std::shared_ptr<View> view) {
    addSubview(std::move(view), OrderingMode::Above, nullptr);
}

void View::addSubview(std::shared_ptr<View> view, OrderingMode mode, const View* relativeTo) {
    // Refuses null, the view itself and any of its ancestors: inserting an ancestor would make a
    // cycle in the tree.
    if (!view || view.get() == this || isDescendantOf(view.get())) {
        return;
    }
    if (view->superview_) {
        // Detaching comes before the insertion point is looked up, because the view may already be
        // among these subviews and its removal would invalidate the iterator.
        view->removeFromSuperview();
    }
    view->viewWillMoveToSuperview(this);
    // The end of the list is the front of the stacking order. A relativeTo that is not found
    // leaves the iterator there, whichever mode was asked for. For subviews A and B, Above A
    // inserts between them, and Below with no reference view inserts before A.
    auto it = subviews_.end();
    if (relativeTo) {
        it = std::find_if(subviews_.begin(), subviews_.end(), [&](const auto& v) { return v.get() == relativeTo; });
        if (it != subviews_.end() && mode == OrderingMode::Above) {
            ++it;
        }
    } else if (mode == OrderingMode::Below) {
        it = subviews_.begin();
    }
    // The shared pointer is moved into the list, so the steps after that use this raw one.
    View* added = view.get();
    subviews_.insert(it, std::move(view));
    added->superview_ = this;
    // The window is set before the redraw request below, which could not reach the window
    // otherwise.
    added->setWindow(window_);
    added->viewDidMoveToSuperview();
    didAddSubview(added);
    added->setNeedsDisplay(true);
    LayoutEngine::viewWasAdded(*added);
}

void View::removeFromSuperview() {
    if (!superview_) {
        return;
    }
    // The superview's list may hold the last reference, so this one keeps the view alive until the
    // final hook has run. It also means the view must be owned by a shared_ptr.
    auto self = shared_from_this();
    View* parent = superview_;
    // The layout engine, the superview and the window are told while the view is still linked into
    // the tree, so they can still walk from it to its ancestors.
    LayoutEngine::viewWillBeRemoved(*this);
    parent->willRemoveSubview(this);
    viewWillMoveToSuperview(nullptr);
    if (window_) {
        window_->viewWillLeave(*this);
    }
    parent->setNeedsDisplayInRect(frame_);
    auto& siblings = parent->subviews_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), self), siblings.end());
    superview_ = nullptr;
    setWindow(nullptr);
    viewDidMoveToSuperview();
}

bool View::isDescendantOf(const View* view) const {
    for (const View* v = this; v; v = v->superview_) {
        if (v == view) {
            return true;
        }
    }
    return false;
}

// Depth first, with the view itself ahead of its subviews, and earlier subviews ahead of later
// ones. The first match wins when tags repeat.
View* View::viewWithTag(int tag) {
    if (this->tag() == tag) {
        return this;
    }
    for (auto& subview : subviews_) {
        if (View* found = subview->viewWithTag(tag)) {
            return found;
        }
    }
    return nullptr;
}

void View::setWindow(Window* window) {
    bool changed = window_ != window;
    if (changed) {
        viewWillMoveToWindow(window);
        window_ = window;
        viewDidMoveToWindow();
        if (window_) {
            updateTrackingAreas();
        }
    }
    // Runs even if this view's window is unchanged, so that a subview that is out of step is
    // brought into line. Each view has its own hooks called before its subviews are visited.
    for (auto& subview : subviews_) {
        subview->setWindow(window);
    }
    if (changed) {
        // A view controller's view appears or disappears with its window.
        ViewController::viewDidChangeWindow(*this);
    }
}

void View::setNeedsDisplay(bool needsDisplay) {
    if (needsDisplay) {
        setNeedsDisplayInRect(bounds());
    } else {
        // Clears only this view's flag; areas already reported to the window stay dirty there.
        needsDisplay_ = false;
    }
}

void View::setNeedsDisplayInRect(const Rect& rect) {
    // The flag is set even without a window or with an empty rectangle, when there is no area to
    // report.
    needsDisplay_ = true;
    if (window_ && !rect.isEmpty()) {
        window_->setNeedsDisplayInRect(convertRectToView(rect.intersection(bounds()), nullptr));
    }
}

void View::clearNeedsDisplay() {
    needsDisplay_ = false;
    for (auto& subview : subviews_) {
        subview->clearNeedsDisplay();
    }
}

void View::display() {
    if (window_) {
        window_->displayRect(convertRectToView(visibleRect(), nullptr));
    }
}

void View::displayIfNeeded() {
    if (window_) {
        window_->displayIfNeeded();
    }
}

void View::drawRect(const Rect&) {}

// Returns the part of the bounds that no ancestor clips, in this view's own coordinates. A view 50
// wide placed at x 80 in a superview 100 wide shows only its first 20 units, so with matching
// heights the result is 20 wide.
Rect View::visibleRect() const {
    if (isHiddenOrHasHiddenAncestor()) {
        return {};
    }
    Rect visible = bounds();
    const View* child = this;
    AffineTransform toAncestor = AffineTransform::identity();
    for (const View* v = superview_; v; child = v, v = v->superview_) {
        // child is the view just below v, so its transform extends the mapping by one level, up to
        // v. The inverse then brings v's bounds back into this view's coordinates.
        toAncestor = child->transformToSuperview() * toAncestor;
        Rect clip = toAncestor.inverted().applyToRect(v->bounds());
        visible = visible.intersection(clip);
    }
    return visible;
}

std::shared_ptr<Image> View::snapshot(const Rect& rect) {
    // Outside a window there is no backing scale to follow, so one pixel per unit is used.
    double scale = window_ ? window_->backingScaleFactor() : 1.0;
    CairoCanvas canvas(rect.size, scale);
    GraphicsContext context(canvas, isFlipped());
    GraphicsContext::Scope scope(context);
    if (isFlipped()) {
        canvas.setTransform(AffineTransform::translation(-rect.minX(), -rect.minY()));
    } else {
        // Turns the y axis over and moves the top of the rectangle to row 0. For a rectangle from
        // y 10 to 30, y 30 lands on 0 and y 10 on 20.
        canvas.setTransform({1, 0, 0, -1, -rect.minX(), rect.maxY()});
    }
    // Goes straight to drawSubtree(), so the view's position in its superview does not shift the
    // picture.
    drawSubtree(context, rect);
    return canvas.makeImage();
}

// Maps this view's coordinates to its superview's, taking off the bounds origin so that scrolled
// content shifts. A view without a superview is measured against an unflipped space, which is what
// window coordinates are here.
AffineTransform View::transformToSuperview() const {
    bool parentFlipped = superview_ && superview_->isFlipped();
    if (isFlipped() == parentFlipped) {
        return AffineTransform::translation(frame_.minX() - boundsOrigin_.x, frame_.minY() - boundsOrigin_.y);
    }
    // The axes run opposite ways, so y is mirrored inside the frame. With a frame from y 10 to 30
    // and a zero bounds origin, local 0 maps to 30 and local 20 to 10.
    return {1, 0, 0, -1, frame_.minX() - boundsOrigin_.x, frame_.maxY() + boundsOrigin_.y};
}

AffineTransform View::transformToWindow() const {
    AffineTransform t = transformToSuperview();
    for (const View* v = superview_; v; v = v->superview_) {
        // The ancestor's transform goes on the left because it applies after those collected so
        // far.
        t = v->transformToSuperview() * t;
    }
    return t;
}

// Goes by way of window coordinates, and a null view means the window itself. The two views need a
// common root for the result to be meaningful, as no check is made.
Point View::convertPointToView(Point point, const View* view) const {
    Point inWindow = transformToWindow().apply(point);
    return view ? view->transformToWindow().inverted().apply(inWindow) : inWindow;
}

Point View::convertPointFromView(Point point, const View* view) const {
    Point inWindow = view ? view->transformToWindow().apply(point) : point;
    return transformToWindow().inverted().apply(inWindow);
}

Rect View::convertRectToView(const Rect& rect, const View* view) const {
    Rect inWindow = transformToWindow().applyToRect(rect);
    return view ? view->transformToWindow().inverted().applyToRect(inWindow) : inWindow;
}

Rect View::convertRectFromView(const Rect& rect, const View* view) const {
    Rect inWindow = view ? view->transformToWindow().applyToRect(rect) : rect;
    return transformToWindow().inverted().applyToRect(inWindow);
}

Rect View::convertRectToScreen(const Rect& rect) const {
    Rect inWindow = convertRectToView(rect, nullptr);
    return window_ ? window_->convertRectToScreen(inWindow) : inWindow;
}

View* View::hitTest(Point pointInSuperview) {
    if (hidden_) {
        return nullptr;
    }
    bool parentFlipped = superview_ && superview_->isFlipped();
    // A point outside the frame ends the search here, so parts of subviews that stick out cannot
    // be hit.
    if (!frame_.containsMouse(pointInSuperview, parentFlipped)) {
        return nullptr;
    }
    Point local = transformToSuperview().inverted().apply(pointInSuperview);
    // Later subviews are drawn over earlier ones, so the search runs from the back of the list to
    // find the topmost first. The point handed down is in this view's coordinates, which is the
    // superview space the subviews expect.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        if (View* hit = (*it)->hitTest(local)) {
            return hit;
        }
    }
    return this;
}

bool View::acceptsFirstMouse(const Event*) const {
    return false;
}

void View::resizeSubviewsWithOldSize(Size oldSize) {
    for (auto& subview : subviews_) {
        subview->resizeWithOldSuperviewSize(oldSize);
    }
}

void View::resizeWithOldSuperviewSize(Size oldSize) {
    if (!superview_ || autoresizingMask_ == kNotSizable || !translatesAutoresizingMaskIntoConstraints()) {
        return;
    }
    // The superview already has its new size at this point; the old one arrives as the argument.
    Size now = superview_->frame_.size;
    Rect f = frame_;
    double x = f.minX(), w = f.width();
    // The trailing margin is measured against the old width. When the superview grows from 200 to
    // 300 and a view sits at x 50 with width 100, a flexible width alone becomes 200. With both
    // margins flexible too, x becomes 75 and the width 150, leaving a margin of 75.
    distribute(now.width - oldSize.width, x, w, oldSize.width - f.maxX(), autoresizingMask_ & kMinXMargin,
               autoresizingMask_ & kWidthSizable, autoresizingMask_ & kMaxXMargin);
    double y = f.minY(), h = f.height();
    distribute(now.height - oldSize.height, y, h, oldSize.height - f.maxY(), autoresizingMask_ & kMinYMargin,
               autoresizingMask_ & kHeightSizable, autoresizingMask_ & kMaxYMargin);
    // Shrinking can take more than the view has, so sizes stop at zero.
    setFrame({x, y, std::max(0.0, w), std::max(0.0, h)});
}

void View::addTrackingArea(std::shared_ptr<TrackingArea> area) {
    if (area && std::find(trackingAreas_.begin(), trackingAreas_.end(), area) == trackingAreas_.end()) {
        trackingAreas_.push_back(std::move(area));
    }
}

void View::removeTrackingArea(const std::shared_ptr<TrackingArea>& area) {
    trackingAreas_.erase(std::remove(trackingAreas_.begin(), trackingAreas_.end(), area), trackingAreas_.end());
}

void View::updateTrackingAreas() {
    fnd::NotificationCenter::defaultCenter().post(kDidUpdateTrackingAreasNotification, this);
}

bool View::performFileDrop(const std::vector<std::string>&) {
    return false;
}

void View::postAccessibilityValueChanged() {
    fnd::NotificationCenter::defaultCenter().post(kAccessibilityValueChangedNotification, this);
}

Responder* View::nextResponder() const {
    // A responder set explicitly takes precedence over the view tree.
    if (Responder* next = Responder::nextResponder()) {
        return next;
    }
    if (superview_) {
        return superview_;
    }
    return window_;
}

bool View::performKeyEquivalent(const Event& event) {
    for (auto& subview : subviews_) {
        // Hidden subviews are passed over, and with them everything below them. The first subview
        // that handles the event ends the search.
        if (!subview->hidden_ && subview->performKeyEquivalent(event)) {
            return true;
        }
    }
    return false;
}

void View::drawHierarchy(GraphicsContext& context, const Rect& dirty) {
    if (hidden_) {
        return;
    }
    AffineTransform toSuper = transformToSuperview();
    // The dirty rectangle arrives in the superview's coordinates. It is mapped into this view's
    // own and cut to the bounds, so a subtree that lies outside it costs no drawing.
    Rect local = toSuper.inverted().applyToRect(dirty).intersection(bounds());
    if (local.isEmpty()) {
        return;
    }
    context.save();
    context.concat(toSuper);
    drawSubtree(context, local);
    context.restore();
}

void View::drawSubtree(GraphicsContext& context, const Rect& dirty) {
    // These views return with needsDisplay_ still set, as nothing has been drawn.
    if (hidden_ || alpha_ <= 0.0) {
        return;
    }
    context.save();
    context.setFlipped(isFlipped());
    bool layered = alpha_ < 1.0;
    // The subviews as they were before this view drew: one that drawRect adds (a view building its controls as it
    // draws) has not been laid out yet and waits for the next cycle, which its addition asked for; one that drawRect
    // removes is not drawn; and a subview that changes its siblings while it draws leaves this pass intact.
    const std::vector<std::shared_ptr<View>> drawn = subviews_;
    // Drawing is split into two steps so that a layer can put its own work around and between
    // them. The transparency layer opened in the first is closed in the second, so both must run,
    // in this order, to keep the context balanced.
    auto drawOwn = [&] {
        context.clipToRect(dirty);
        context.markBaseClip();
        if (layered) {
            context.beginTransparencyLayer(alpha_);
        }
        // Confines whatever state drawRect() changes, so that the subviews start from the view's
        // own clip and transform.
        context.save();
        drawRect(dirty);
        context.restore();
    };
    auto drawSubviews = [&] {
        for (const auto& subview : drawn) {
            // The copied list keeps a removed subview alive, so its superview is checked to leave
            // it out of the drawing.
            if (subview->superview_ == this) {
                subview->drawHierarchy(context, dirty);
            }
        }
        if (layered) {
            context.endTransparencyLayer();
        }
    };
    if (wantsLayer_ && layer_) {
        // The layer frames the drawing: its transform, background, sublayers, border, shadow and opacity.
        layer_->compositeView(context, *this, drawOwn, drawSubviews);
    } else {
        drawOwn();
        drawSubviews();
    }
    context.restore();
    needsDisplay_ = false;
}

// Created on first use, so views that take no part in constraints carry none. The getters below
// answer with defaults instead of creating one.
LayoutItem& View::layoutItem() const {
    if (!layoutItem_) {
        layoutItem_ = std::make_shared<LayoutItem>();
    }
    return *layoutItem_;
}

// The nearest name wins: the view's own, then those of its superviews upwards, and finally the
// window's.
std::string View::effectiveAppearance() const {
    if (!appearance_.empty()) {
        return appearance_;
    }
    if (superview_) {
        return superview_->effectiveAppearance();
    }
    Window* w = window();
    return w ? w->effectiveAppearance() : std::string();
}

View* View::nextKeyView() const {
    return neighbourInKeyViewLoop(1);
}

View* View::previousKeyView() const {
    return neighbourInKeyViewLoop(-1);
}

View* View::neighbourInKeyViewLoop(int direction) const {
    Window* w = window();
    if (!w) {
        return nullptr;
    }
    std::vector<View*> loop = w->keyViewLoop();
    auto count = static_cast<long>(loop.size());
    auto at = std::find(loop.begin(), loop.end(), this);
    // A view missing from the loop starts just outside it, so that going forward lands on the
    // first entry and going backward on the last.
    long index = at == loop.end() ? (direction > 0 ? -1 : count) : at - loop.begin();
    if (count == 0) {
        return nullptr;
    }
    // The remainder of a negative number is negative in C++, so count is added before the second
    // one. From index 0 of 3 going backward, -1 becomes 2.
    View* neighbour = loop[static_cast<size_t>(((index + direction) % count + count) % count)];
    // A loop holding just this view has no neighbour to offer.
    return neighbour == this ? nullptr : neighbour;
}

void View::invalidateIntrinsicContentSize() {
    LayoutEngine::intrinsicSizeChanged(*this);
}

bool View::translatesAutoresizingMaskIntoConstraints() const {
    // Without a layout item the answer is true, so plain views follow their autoresizing masks.
    return !layoutItem_ || layoutItem_->translatesAutoresizingMask;
}

void View::setTranslatesAutoresizingMaskIntoConstraints(bool translates) {
    if (translates != translatesAutoresizingMaskIntoConstraints()) {
        layoutItem().translatesAutoresizingMask = translates;
        LayoutEngine::setNeedsLayout(*this, true);
    }
}

LayoutPriority View::contentHuggingPriorityForOrientation(LayoutOrientation orientation) const {
    return layoutItem_ ? layoutItem_->hugging[static_cast<int>(orientation)] : kLayoutPriorityDefaultLow;
}

void View::setContentHuggingPriority(LayoutPriority priority, LayoutOrientation orientation) {
    layoutItem().hugging[static_cast<int>(orientation)] = priority;
    LayoutEngine::setNeedsLayout(*this, true);
}

LayoutPriority View::contentCompressionResistancePriorityForOrientation(LayoutOrientation orientation) const {
    return layoutItem_ ? layoutItem_->compressionResistance[static_cast<int>(orientation)] : kLayoutPriorityDefaultHigh;
}

void View::setContentCompressionResistancePriority(LayoutPriority priority, LayoutOrientation orientation) {
    layoutItem().compressionResistance[static_cast<int>(orientation)] = priority;
    LayoutEngine::setNeedsLayout(*this, true);
}

const std::vector<std::shared_ptr<LayoutConstraint>>& View::constraints() const {
    // Returns a reference into the layout item, so even this query creates one.
    return layoutItem().constraints;
}

void View::addConstraint(const std::shared_ptr<LayoutConstraint>& constraint) {
    LayoutEngine::install(*this, constraint);
}

void View::addConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
    for (const auto& c : constraints) {
        LayoutEngine::install(*this, c);
    }
}

void View::removeConstraint(const std::shared_ptr<LayoutConstraint>& constraint) {
    LayoutEngine::uninstall(*this, constraint);
}

void View::removeConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
    for (const auto& c : constraints) {
        LayoutEngine::uninstall(*this, c);
    }
}

bool View::needsLayout() const {
    return layoutItem_ && layoutItem_->needsLayout;
}

void View::setNeedsLayout(bool needsLayout) {
    LayoutEngine::setNeedsLayout(*this, needsLayout);
}

void View::layoutSubtreeIfNeeded() {
    LayoutEngine::layoutIfNeeded(*this);
}

ViewAnimator View::animator() {
    // The animator gets a shared pointer, so the view must already be owned by one.
    return ViewAnimator(shared_from_this());
}

Layer* View::layer() {
    // The backing layer is made on the first request after wantsLayer_ is set. drawSubtree() does
    // not make it, and draws directly until one exists.
    if (!layer_ && wantsLayer_) {
        layer_ = makeBackingLayer();
        if (layer_) {
            layer_->setHostView(this);
        }
    }
    return layer_.get();
}

void View::setLayer(std::shared_ptr<Layer> layer) {
    if (layer_) {
        // The old layer may live on elsewhere, so it is detached before being replaced. Setting
        // the same layer again works too, as the host is restored below.
        layer_->setHostView(nullptr);
    }
    layer_ = std::move(layer);
    if (layer_) {
        layer_->setHostView(this);
    }
    setNeedsDisplay(true);
}

std::shared_ptr<Layer> View::makeBackingLayer() {
    auto layer = Layer::layer();
    layer->setAnchorPoint({0.0, 0.0});
    return layer;
}

} // namespace ui
