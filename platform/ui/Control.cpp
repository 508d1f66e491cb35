/*
 * Forwards a control's values, size and drawing to its cell, and turns mouse events into the
 * cell's tracking. A press either goes to the next responder, followed by its drags and release,
 * or starts tracking; three flags carry that choice from mouseDown through mouseDragged to
 * mouseUp. The last sent value is shared between sendAction and the tracking methods. Construction
 * goes through setCell, which replaces null with a default cell, so the forwarders use cell_
 * unchecked.
 */
#include "platform/ui/Control.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"

namespace ui {

Control::Control(Rect frame) : Control(frame, std::make_shared<Cell>()) {}

Control::Control(Rect frame, std::shared_ptr<Cell> cell) : View(frame) {
    setCell(std::move(cell));
}

Control::~Control() {
    // The cell is shared: it may outlive this control or already belong to another, so its back
    // pointer is cleared only while it still points here.
    if (cell_ && cell_->controlView() == this) {
        cell_->setControlView(nullptr);
    }
}

void Control::setCell(std::shared_ptr<Cell> cell) {
    if (!cell) {
        cell = std::make_shared<Cell>();
    }
    // Detaching comes before attaching, so setting the same cell again still ends with its control
    // view pointing here.
    if (cell_ && cell_->controlView() == this) {
        cell_->setControlView(nullptr);
    }
    cell_ = std::move(cell);
    cell_->setControlView(this);
    setNeedsDisplay(true);
}

bool Control::sendAction(const Action& action, ActionTarget* target) {
    if (action.isEmpty()) {
        return false;
    }
    // Recorded before the send, so a value changed by the action itself still counts as a change
    // at the next continuous check.
    lastSentValue_ = cell_->objectValue();
    return action.send(target, this);
}

void Control::setObjectValue(fnd::Value value) {
    cell_->setObjectValue(std::move(value));
}

void Control::setStringValue(std::string value) {
    cell_->setStringValue(std::move(value));
}

void Control::setAttributedStringValue(AttributedString value) {
    cell_->setAttributedStringValue(std::move(value));
}

void Control::setIntValue(int value) {
    cell_->setIntValue(value);
}

void Control::setIntegerValue(int64_t value) {
    cell_->setIntegerValue(value);
}

void Control::setFloatValue(float value) {
    cell_->setFloatValue(value);
}

void Control::setDoubleValue(double value) {
    cell_->setDoubleValue(value);
}

void Control::setEnabled(bool enabled) {
    cell_->setEnabled(enabled);
}

Size Control::intrinsicContentSize() const {
    return cell_->cellSize();
}

void Control::sizeToFit() {
    // An axis without an intrinsic size keeps its length.
    Size wanted = intrinsicContentSize();
    Size now = frame().size;
    // A negative length means no intrinsic size: {-1, 22} on a 100 by 30 frame gives 100 by 22.
    setFrameSize({wanted.width < 0 ? now.width : wanted.width, wanted.height < 0 ? now.height : wanted.height});
}

void Control::drawRect(const Rect&) {
    cell_->drawWithFrame(bounds(), this);
}

Rect Control::focusRingMaskBounds() const {
    return focusRingType() == FocusRingType::None ? Rect() : bounds();
}

bool Control::acceptsFirstResponder() const {
    return isEnabled() && !cell_->refusesFirstResponder() && cell_->acceptsFirstResponder();
}

void Control::sendContinuousActionIfChanged() {
    if (cell_->isContinuous() && !(cell_->objectValue() == lastSentValue_)) {
        sendAction();
    }
}

void Control::mouseDown(const Event& event) {
    passingMouse_ = false;
    if (!isEnabled()) {
        return;
    }
    if (!(cell_->hitTestForEvent(event, bounds(), this) & Cell::kHitTrackableArea)) {
        // A label in a table row must not swallow the click that selects the row: the press, its drags and its
        // release all go to whoever is behind.
        passingMouse_ = true;
        passToNextResponder(event);
        return;
    }
    // The cell may be replaced while it tracks; this one finishes what it started.
    auto keep = cell_;
    Point p = convertPointFromView(event.locationInWindow(), nullptr);
    tracking_ = true;
    lastPoint_ = p;
    // The baseline is the value before tracking starts, so a continuous control whose cell moves
    // the value on the press itself sends at once.
    lastSentValue_ = keep->objectValue();
    cellTracking_ = keep->startTrackingAt(p, this);
    if (cellTracking_) {
        sendContinuousActionIfChanged();
    }
}

void Control::mouseDragged(const Event& event) {
    if (passingMouse_) {
        passToNextResponder(event);
        return;
    }
    if (!tracking_ || !cellTracking_) {
        return;
    }
    auto keep = cell_;
    Point p = convertPointFromView(event.locationInWindow(), nullptr);
    cellTracking_ = keep->continueTracking(lastPoint_, p, this);
    // Kept aside for stopTracking, because lastPoint_ already holds the new point by then.
    Point last = lastPoint_;
    lastPoint_ = p;
    sendContinuousActionIfChanged();
    if (!cellTracking_) {
        // The cell gave up before the release: tracking ends here, without an action.
        keep->stopTracking(last, p, this, false);
    }
}

void Control::mouseUp(const Event& event) {
    if (passingMouse_) {
        passingMouse_ = false;
        passToNextResponder(event);
        return;
    }
    if (!tracking_) {
        return;
    }
    // Cleared before the cell stops and the action runs, so both see isTracking() as false.
    tracking_ = false;
    // The cell refused the press or gave up during a drag, so there is nothing left to stop and no
    // action to send.
    if (!cellTracking_) {
        return;
    }
    cellTracking_ = false;
    auto keep = cell_;
    Point p = convertPointFromView(event.locationInWindow(), nullptr);
    keep->stopTracking(lastPoint_, p, this, true);
    didFinishTracking(p, bounds().containsMouse(p, isFlipped()));
}

void Control::didFinishTracking(Point, bool) {
    sendAction();
}

} // namespace ui
