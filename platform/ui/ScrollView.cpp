/*
 * Keeps the clip view's scroll position, the scrollers' layout and the scrollers' values in step.
 * Changes of size or settings go to tile, which places everything and ends in
 * reflectScrolledClipView; that method sets the knobs, or calls tile again when the document or
 * the need for a scroller has changed. Wheel and scroller input both move the clip view with
 * scrollToPoint and then flash overlay scrollers. The tiling_ flag turns away calls that come back
 * while a layout is under way.
 */
#include "platform/ui/ScrollView.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/Event.h"
#include "platform/ui/GraphicsContext.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ui {

// A const at namespace scope is private to its source file by default; extern lets other files
// link to this one.
extern const char* const kDidEndLiveScrollNotificationName = "NSScrollViewDidEndLiveScrollNotification";
namespace {

// Must stay far larger than any scroll position, since the axis methods use it to run into both
// ends of the range.
constexpr double kFar = 1e12;

} // namespace

ScrollView::ScrollView(Rect frame) : View(frame), clip_(std::make_shared<ClipView>()) {
    // tile sets the clip view's frame, so autoresizing must not change it as well.
    clip_->setAutoresizingMask(kNotSizable);
    addSubview(clip_);
    tile();
}

ScrollView::~ScrollView() {
    // The pending call captured this, so it is taken off the run loop before the object goes.
    if (hideOverlay_ != 0) {
        fnd::RunLoop::main().cancelPerform(hideOverlay_);
    }
}

ScrollView* ScrollView::enclosingScrollView(const View& view) {
    for (View* v = view.superview(); v; v = v->superview()) {
        if (auto* scrollView = dynamic_cast<ScrollView*>(v)) {
            return scrollView;
        }
    }
    return nullptr;
}

void ScrollView::setDocumentView(std::shared_ptr<View> view) {
    clip_->setDocumentView(std::move(view));
    tile();
}

// Turning it off keeps the scroller object, which tile then hides; turning it on again reuses it.
void ScrollView::setHasVerticalScroller(bool has) {
    hasVertical_ = has;
    if (has) {
        verticalScroller();
    }
    tile();
}

void ScrollView::setHasHorizontalScroller(bool has) {
    hasHorizontal_ = has;
    if (has) {
        horizontalScroller();
    }
    tile();
}

const std::shared_ptr<Scroller>& ScrollView::verticalScroller() {
    if (!vertical_) {
        // The size is provisional: setVerticalScroller tiles at once, and that sets the real
        // frame.
        setVerticalScroller(std::make_shared<Scroller>(Rect(0, 0, 11, 100)));
    }
    return vertical_;
}

const std::shared_ptr<Scroller>& ScrollView::horizontalScroller() {
    if (!horizontal_) {
        setHorizontalScroller(std::make_shared<Scroller>(Rect(0, 0, 100, 11)));
    }
    return horizontal_;
}

// Null drops the scroller but leaves hasVertical_ as it is; the next call of verticalScroller
// makes a new one.
void ScrollView::setVerticalScroller(std::shared_ptr<Scroller> scroller) {
    if (vertical_) {
        vertical_->removeFromSuperview();
    }
    vertical_ = std::move(scroller);
    if (vertical_) {
        vertical_->setTarget(this);
        vertical_->setAction(Action("_doScroller:", &ScrollView::scrollerDidChange));
        addSubview(vertical_);
    }
    tile();
}

void ScrollView::setHorizontalScroller(std::shared_ptr<Scroller> scroller) {
    if (horizontal_) {
        horizontal_->removeFromSuperview();
    }
    horizontal_ = std::move(scroller);
    if (horizontal_) {
        horizontal_->setTarget(this);
        horizontal_->setAction(Action("_doScroller:", &ScrollView::scrollerDidChange));
        addSubview(horizontal_);
    }
    tile();
}

void ScrollView::setAutohidesScrollers(bool autohides) {
    autohides_ = autohides;
    tile();
}

void ScrollView::setScrollerStyle(ScrollerStyle style) {
    style_ = style;
    tile();
}

void ScrollView::setScrollerKnobStyle(ScrollerKnobStyle style) {
    knobStyle_ = style;
    tile();
}

void ScrollView::setContentInsets(EdgeInsets insets) {
    clip_->setContentInsets(insets);
    tile();
}

void ScrollView::setScrollerInsets(EdgeInsets insets) {
    scrollerInsets_ = insets;
    tile();
}

void ScrollView::setBorderType(BorderType type) {
    border_ = type;
    tile();
    setNeedsDisplay(true);
}

// Finds the range by asking the clip view to constrain an origin far out on either side. Reading
// the limits from there, instead of from the document's size, keeps them equal to those that
// constrainBoundsRect applies, content insets included.
ScrollView::Axis ScrollView::horizontalAxis() const {
    Rect low = clip_->constrainBoundsRect({{-kFar, -kFar}, clip_->bounds().size});
    Rect high = clip_->constrainBoundsRect({{kFar, kFar}, clip_->bounds().size});
    return {high.minX() > low.minX(), low.minX(), high.minX()};
}

ScrollView::Axis ScrollView::verticalAxis() const {
    Rect low = clip_->constrainBoundsRect({{-kFar, -kFar}, clip_->bounds().size});
    Rect high = clip_->constrainBoundsRect({{kFar, kFar}, clip_->bounds().size});
    return {high.minY() > low.minY(), low.minY(), high.minY()};
}

// Needs both the flag and a scroller object, so installing a scroller does not show it by itself.
// A legacy scroller without auto-hiding shows even when there is nothing to scroll.
bool ScrollView::wantsScroller(bool vertical) const {
    bool has = vertical ? hasVertical_ && vertical_ : hasHorizontal_ && horizontal_;
    if (!has) {
        return false;
    }
    bool canScroll = vertical ? verticalAxis().canScroll : horizontalAxis().canScroll;
    if (scrollerStyle() == ScrollerStyle::Overlay) {
        return canScroll && overlayShown_;
    }
    return autohides_ ? canScroll : true;
}

bool ScrollView::isShowingVerticalScroller() const {
    return vertical_ && vertical_->superview() == this && !vertical_->isHidden();
}

bool ScrollView::isShowingHorizontalScroller() const {
    return horizontal_ && horizontal_->superview() == this && !horizontal_->isHidden();
}

void ScrollView::tile() {
    if (tiling_) {
        return;
    }
    tiling_ = true;
    double edge = border_ == BorderType::NoBorder ? 0.0 : 1.0;
    Rect inner = bounds().insetBy(edge, edge);
    ScrollerStyle style = scrollerStyle();
    bool overlay = style == ScrollerStyle::Overlay;
    auto widthOf = [&](const std::shared_ptr<Scroller>& s) {
        return s ? s->scrollerWidthForControlSize(s->controlSize(), style) : 0.0;
    };
    // Whether a legacy scroller shows depends on the room the other one leaves: settle it in two rounds, from what
    // shows now, so that tiling a settled view moves nothing (a move asks for a redraw and a layout, which tiles
    // again).
    bool showV = !overlay && vertical_ && !vertical_->isHidden();
    bool showH = !overlay && horizontal_ && !horizontal_->isHidden();
    // Round one finds which scrollers are needed, round two gives the clip view the room they
    // leave. Take legacy auto-hiding scrollers 11 wide, none showing, no insets, 100 by 100 inside
    // the border and a document of 80 by 200: round one leaves the clip view 100 wide and asks for
    // the vertical scroller, round two makes it 89 wide.
    for (int round = 0; round < 2; ++round) {
        Rect clipFrame = inner;
        if (!overlay) {
            double vw = showV ? widthOf(vertical_) : 0.0;
            double hw = showH ? widthOf(horizontal_) : 0.0;
            clipFrame = {inner.minX(), inner.minY() + hw, std::max(0.0, inner.width() - vw),
                         std::max(0.0, inner.height() - hw)};
        }
        clip_->setFrame(clipFrame);
        // Scrolling to the present origin looks idle, but lets the clip view pull it back into
        // range for its new size.
        clip_->scrollToPoint(clip_->bounds().origin);
        showV = wantsScroller(true);
        showH = wantsScroller(false);
    }
    double vw = showV ? widthOf(vertical_) : 0.0;
    double hw = showH ? widthOf(horizontal_) : 0.0;
    if (vertical_) {
        vertical_->setScrollerStyle(style);
        vertical_->setKnobStyle(knobStyle_);
        // The vertical scroller starts above the horizontal one, which in turn ends short of the
        // vertical one, so they do not cross in the corner. A scroller that is not shown counts as
        // 0 wide.
        double bottom = inner.minY() + scrollerInsets_.bottom + hw;
        double top = inner.maxY() - scrollerInsets_.top;
        vertical_->setFrame({inner.maxX() - vw - scrollerInsets_.right, bottom, vw, std::max(0.0, top - bottom)});
        vertical_->setHidden(!showV);
    }
    if (horizontal_) {
        horizontal_->setScrollerStyle(style);
        horizontal_->setKnobStyle(knobStyle_);
        double left = inner.minX() + scrollerInsets_.left;
        double right = inner.maxX() - scrollerInsets_.right - vw;
        horizontal_->setFrame({left, inner.minY() + scrollerInsets_.bottom, std::max(0.0, right - left), hw});
        horizontal_->setHidden(!showH);
    }
    // The document's rectangle is recorded and the flag cleared before the call below, which would
    // otherwise see a stale rectangle and tile again, or return without setting the knobs.
    lastDocumentFrame_ = clip_->documentRect();
    tiling_ = false;
    reflectScrolledClipView(*clip_);
}

void ScrollView::reflectScrolledClipView(ClipView& clipView) {
    if (&clipView != clip_.get() || tiling_) {
        return;
    }
    // The layout is out of date if the document moved or resized, or if a scroller's visibility no
    // longer fits. tile ends in this method, so the knobs are still set.
    if (clip_->documentRect() != lastDocumentFrame_ || isShowingVerticalScroller() != wantsScroller(true) ||
        isShowingHorizontalScroller() != wantsScroller(false)) {
        tile();
        return;
    }
    Point origin = clip_->bounds().origin;
    Size size = clip_->bounds().size;
    if (vertical_) {
        Axis a = verticalAxis();
        // The range is the scrollable length less the visible part. With 100 visible and origins
        // from 0 to 300, the knob takes 100 / 400 = 0.25; origin 75 gives 0.25 in a flipped
        // document and 0.75 in an unflipped one.
        double range = a.maxOrigin - a.minOrigin;
        double along = range > 0 ? (origin.y - a.minOrigin) / range : 0.0;
        vertical_->setKnobProportion(range > 0 ? size.height / (range + size.height) : 1.0);
        // The scroller's value runs from the top; an unflipped document has its top at the largest origin.
        vertical_->setDoubleValue(clip_->isFlipped() || range <= 0 ? along : 1.0 - along);
    }
    if (horizontal_) {
        Axis a = horizontalAxis();
        double range = a.maxOrigin - a.minOrigin;
        horizontal_->setKnobProportion(range > 0 ? size.width / (range + size.width) : 1.0);
        horizontal_->setDoubleValue(range > 0 ? (origin.x - a.minOrigin) / range : 0.0);
    }
}

// Reverses the mapping in reflectScrolledClipView: with origins from 0 to 300, value 0.75 in an
// unflipped document gives 300 * 0.25 = 75. The other axis keeps its origin.
void ScrollView::scrollerDidChange(Scroller* scroller) {
    if (!scroller) {
        return;
    }
    Point origin = clip_->bounds().origin;
    double v = scroller->doubleValue();
    if (scroller == vertical_.get()) {
        Axis a = verticalAxis();
        double along = clip_->isFlipped() ? v : 1.0 - v;
        origin.y = a.minOrigin + along * (a.maxOrigin - a.minOrigin);
    } else if (scroller == horizontal_.get()) {
        Axis a = horizontalAxis();
        origin.x = a.minOrigin + v * (a.maxOrigin - a.minOrigin);
    }
    clip_->scrollToPoint(origin);
    flashScrollers();
}

void ScrollView::flashScrollers() {
    if (scrollerStyle() != ScrollerStyle::Overlay) {
        return;
    }
    if (!overlayShown_) {
        // Set before tile, because wantsScroller reads it.
        overlayShown_ = true;
        tile();
    }
    // Each flash restarts the wait, so the scrollers go kOverlayShowTime after the last scroll,
    // not the first.
    if (hideOverlay_ != 0) {
        fnd::RunLoop::main().cancelPerform(hideOverlay_);
    }
    // Serves only to tell whether the view still exists; the callback must test it before touching
    // any member.
    std::weak_ptr<View> weak = weak_from_this();
    hideOverlay_ = fnd::RunLoop::main().performAfterDelay(kOverlayShowTime,
                                                          [this, weak] {
                                                              if (weak.expired()) {
                                                                  return;
                                                              }
                                                              // 0 means no call is pending, so neither the
                                                              // destructor nor the next flash cancels one that has
                                                              // already run.
                                                              hideOverlay_ = 0;
                                                              hideOverlayScrollers();
                                                          },
                                                          {fnd::kRunLoopCommonModes});
}

void ScrollView::hideOverlayScrollers() {
    overlayShown_ = false;
    tile();
}

void ScrollView::setFrameSize(Size size) {
    // The base class goes first, since tile reads the new bounds.
    View::setFrameSize(size);
    tile();
}

// Line deltas are multiplied by lineScroll_: 2 lines at 10 points move 20, so a flipped document
// at y 100 goes to 80 and an unflipped one to 120.
void ScrollView::scrollWheel(const Event& event) {
    double scale = event.hasPreciseScrollingDeltas() ? 1.0 : lineScroll_;
    double dx = event.scrollingDeltaX() * scale;
    double dy = event.scrollingDeltaY() * scale;
    Point before = clip_->bounds().origin;
    // Positive deltas move the content down and right: towards the document's top and left.
    Point target(before.x - dx, clip_->isFlipped() ? before.y - dy : before.y + dy);
    clip_->scrollToPoint(target);
    // Compared after the clip view has applied its limits, so a wheel turn at the document's end
    // counts as no movement. Movement on either axis uses up the event.
    if (clip_->bounds().origin != before) {
        flashScrollers();
        // A wheel gives no gesture's end: each step that moved is a whole live scroll, so lists that page at a
        // scroll's end (more rows at the bottom) hear of it.
        fnd::NotificationCenter::defaultCenter().post(kDidEndLiveScrollNotificationName, this);
        return;
    }
    // Equal deltas count as vertical.
    bool vertical = std::abs(dy) >= std::abs(dx);
    Axis axis = vertical ? verticalAxis() : horizontalAxis();
    ScrollElasticity elasticity = vertical ? verticalElasticity_ : horizontalElasticity_;
    // At the end of an axis that can scroll, the event stops here unless elasticity is None. An
    // event with no delta is not passed on.
    if ((dx != 0.0 || dy != 0.0) && (!axis.canScroll || elasticity == ScrollElasticity::None)) {
        passToNextResponder(event);
    }
}

void ScrollView::drawRect(const Rect&) {
    if (clip_->documentRect() != lastDocumentFrame_) {
        tile();
    }
    if (border_ == BorderType::NoBorder) {
        return;
    }
    if (auto* context = GraphicsContext::current()) {
        context->setStrokeColor(Color::white(1.0, 0.2));
        // Half a point inwards, a line one point wide covers exactly the edge that tile leaves
        // free around the clip view.
        context->strokePath(BezierPath::rect(bounds().insetBy(0.5, 0.5)));
    }
}

} // namespace ui
