/*
 * Scrolls a document by moving this view's own bounds origin, while the document's frame stays
 * where it is. Scroll requests end in scrollToPoint, which clamps the origin through
 * constrainBoundsRect, moves the bounds, posts the notification and then tells the scroll view, in
 * that order. A change of document or insets takes the same path, so the origin is brought back
 * into the new range.
 */
#include "platform/ui/ClipView.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ScrollView.h"

#include <algorithm>

namespace ui {

ClipView::ClipView(Rect frame) : View(frame) {}

ClipView* ClipView::enclosingClipView(const View& view) {
    for (View* v = view.superview(); v; v = v->superview()) {
        if (auto* clip = dynamic_cast<ClipView*>(v)) {
            return clip;
        }
    }
    return nullptr;
}

void ClipView::setDocumentView(std::shared_ptr<View> view) {
    if (view == documentView_) {
        return;
    }
    if (documentView_) {
        documentView_->removeFromSuperview();
    }
    documentView_ = std::move(view);
    if (documentView_) {
        addSubview(documentView_);
    }
    scrollToPoint(constrainBoundsRect(bounds()).origin);
}

bool ClipView::isFlipped() const {
    return documentView_ && documentView_->isFlipped();
}

Rect ClipView::documentRect() const {
    return documentView_ ? documentView_->frame() : Rect();
}

Rect ClipView::documentVisibleRect() const {
    if (!documentView_) {
        return {};
    }
    // The bounds can reach past the document, over insets or when it is smaller than the view, so
    // the result is cut to the document's own bounds.
    return convertRectToView(bounds(), documentView_.get()).intersection(documentView_->bounds());
}

void ClipView::setContentInsets(EdgeInsets insets) {
    insets_ = insets;
    scrollToPoint(bounds().origin);
}

Rect ClipView::constrainBoundsRect(const Rect& proposed) const {
    Rect doc = documentRect();
    Rect out = proposed;
    double minX = doc.minX() - insets_.left;
    // With no insets, a document from 0 to 2000 in a view 400 wide gives 1600. One 300 wide gives
    // -100, which is raised to minX: std::clamp needs its lower limit not to exceed the upper.
    double maxX = std::max(minX, doc.maxX() + insets_.right - proposed.width());
    out.origin.x = std::clamp(proposed.minX(), minX, maxX);
    // Top and bottom insets lie at the small and large y of a flipped document, the other way round otherwise.
    double before = isFlipped() ? insets_.top : insets_.bottom;
    double after = isFlipped() ? insets_.bottom : insets_.top;
    double minY = doc.minY() - before;
    double maxY = std::max(minY, doc.maxY() + after - proposed.height());
    out.origin.y = std::clamp(proposed.minY(), minY, maxY);
    return out;
}

void ClipView::scrollToPoint(Point point) {
    Rect constrained = constrainBoundsRect({point, bounds().size});
    // A request that clamps to the present origin ends here, with no notification and no call to
    // the scroll view.
    if (constrained.origin == bounds().origin) {
        return;
    }
    setBoundsOrigin(constrained.origin);
    if (postsBoundsChanged_) {
        fnd::NotificationCenter::defaultCenter().post(kBoundsDidChangeNotification, this);
    }
    if (auto* scrollView = dynamic_cast<ScrollView*>(superview())) {
        scrollView->reflectScrolledClipView(*this);
    }
}

bool ClipView::scrollRectToVisible(const Rect& rectInDocument) {
    if (!documentView_) {
        return false;
    }
    Rect target = documentView_->convertRectToView(rectInDocument, this);
    Rect visible = bounds();
    Point origin = visible.origin;
    // A target wider than the view shows its left edge.
    if (target.minX() < visible.minX() || target.width() > visible.width()) {
        origin.x = target.minX();
    } else if (target.maxX() > visible.maxX()) {
        // With 0 to 400 showing, a target from 900 to 1000 gives 1000 - 400 = 600.
        origin.x = target.maxX() - visible.width();
    }
    if (target.height() > visible.height()) {
        // Too tall to show whole: its top.
        origin.y = isFlipped() ? target.minY() : target.maxY() - visible.height();
    } else if (target.minY() < visible.minY()) {
        origin.y = target.minY();
    } else if (target.maxY() > visible.maxY()) {
        origin.y = target.maxY() - visible.height();
    }
    // The origins are compared after clamping, so a request the limits cancel out returns false.
    Point before = bounds().origin;
    scrollToPoint(origin);
    return bounds().origin != before;
}

void ClipView::setDrawsBackground(bool draws) {
    drawsBackground_ = draws;
    setNeedsDisplay(true);
}

void ClipView::setBackgroundColor(Color color) {
    backgroundColor_ = color;
    setNeedsDisplay(true);
}

void ClipView::drawRect(const Rect& dirtyRect) {
    if (!drawsBackground_) {
        return;
    }
    if (auto* context = GraphicsContext::current()) {
        context->setFillColor(backgroundColor_);
        context->fillRect(dirtyRect, CompositingOperation::SourceOver);
    }
}

} // namespace ui
