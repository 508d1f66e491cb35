/*
 * Draws the equalizer's band lines as one filled curve and turns pointer, key and typed input into
 * gain changes. A gesture starts in mouseDown, which picks activeLine_ and arms tracking;
 * handleMouseEvent turns the pointer's height into a gain, asks the delegate and then reports, and
 * mouseUp hands the band over to lastActiveLine_. Hovering uses the same activeLine_, so every
 * path that drops or replaces it must also clear its highlight and box. lastActiveLine_ remembers
 * the band with the ghost knob until a later press or edit clears it.
 */
#include "app/eqpanels/OVEQView.h"

#include "app/controls/OVBezierPathShape.h"
#include "app/controls/OVColorPalette.h"
#include "app/core/OVServiceLocator.h"
#include "app/eqpanels/OVEQAnimator.h"
#include "app/eqpanels/OVEQLineView.h"
#include "app/eqpanels/OVEQViewDataSource.h"
#include "app/eqpanels/OVEQViewDelegate.h"
#include "app/settings/OVDefaults.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Application.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Window.h"

#include <cmath>

OVEQView::OVEQView(ui::Rect frame) : ui::View(frame), contentAnimator_(std::make_unique<OVEQAnimator>(this)) {
    setAccessibilityRole("AXGroup");
    // Moves over the dB box, which lies above the curve in the curve's superview, must reach the hover too; the
    // monitor is removed before the view goes, so it may hold the view's address.
    mouseMovedEventMonitor_ = ui::Event::addLocalMonitorForEventsMatchingMask(
        ui::Event::maskFor(ui::Event::Type::MouseMoved), [this](const ui::Event& event) {
            monitorMouseMoved(event);
            return std::optional<ui::Event>(event);
        });
}

OVEQView::~OVEQView() {
    if (mouseMovedEventMonitor_) {
        ui::Event::removeMonitor(*mouseMovedEventMonitor_);
    }
    // The panel may keep its lines a moment longer; they must not call a curve that is gone.
    auto forget = [this](const std::shared_ptr<OVEQLineView>& line) {
        // A line that already has another delegate keeps it.
        if (line && line->delegate() == this) {
            line->setDelegate(nullptr);
        }
    };
    // The animator holds the lines of the latest reload; the active and last active line may come
    // from an earlier layout, so they are released separately.
    for (const auto& line : contentAnimator_->eqLines()) {
        forget(line);
    }
    forget(activeLine_);
    forget(lastActiveLine_);
}

// The flag lives in the shared defaults, not in this view. Without defaults the answer is no, so
// code that got a yes may use the defaults without a null check.
bool OVEQView::inValueEditMode() {
    auto defaults = OVServiceLocator::sharedServiceLocator().orvoDefaults();
    return defaults && defaults->hasEQValueEditMode();
}

std::vector<std::shared_ptr<OVEQLineView>> OVEQView::lines() {
    std::vector<std::shared_ptr<OVEQLineView>> found;
    auto datasource = datasource_.lock();
    if (!datasource) {
        return found;
    }
    const int64_t count = datasource->numberOfLines();
    for (int64_t i = 0; i < count; ++i) {
        auto line = datasource->lineAtIndex(i);
        if (!line) {
            break;
        }
        line->setDelegate(this);
        found.push_back(std::move(line));
    }
    return found;
}

std::shared_ptr<OVEQLineView> OVEQView::lineHitAt(ui::Point point) {
    const bool advanced = OVEQLineView::advancedEQ();
    for (auto& line : lines()) {
        if (line->hitLine(point, advanced)) {
            return line;
        }
    }
    return nullptr;
}

void OVEQView::reloadLines(bool animated) {
    auto collected = lines();
    if (animated) {
        // This check reads the new lines, so it has to come before they are moved into the
        // animator.
        if (contentAnimator_->isAnimating() && contentAnimator_->animationSourceNeedsUpdate(collected)) {
            contentAnimator_->abortAnimation();
        }
        contentAnimator_->setEqLines(std::move(collected));
        contentAnimator_->startAnimating();
        return;
    }
    contentAnimator_->setEqLines(std::move(collected));
    contentAnimator_->didUpdateSource();
    setNeedsDisplay(true);
}

void OVEQView::setDeactiveState(bool inactive) {
    deactiveState_ = inactive;
    // Lines laid out later receive the state in drawRect.
    for (auto& line : lines()) {
        line->setDeactiveState(inactive);
    }
    setNeedsDisplay(true);
}

void OVEQView::exitEditingMode() {
    if (!inValueEditMode()) {
        return;
    }
    OVServiceLocator::sharedServiceLocator().orvoDefaults()->setHasEQValueEditMode(false);
    if (activeLine_) {
        activeLine_->setHightLight(false);
        activeLine_->removeDbHoverValueDisplay();
        // Kept as the last active band so that the next press, the next edit or viewWillDisappear
        // can clear its ghost knob.
        lastActiveLine_ = std::move(activeLine_);
        activeLine_.reset();
    }
    setNeedsDisplay(true);
}

void OVEQView::endPresetEditingMode() {
    if (activeLine_) {
        activeLine_->endPresetEdit();
    }
}

void OVEQView::viewWillDisappear() {
    if (lastActiveLine_) {
        lastActiveLine_->viewWillDisappear();
        setNeedsDisplay(true);
    }
}

// Typing marks the ghost knob as a press does. The old mark is cleared first: when both pointers
// name the same band, the reverse order would erase the mark just set.
void OVEQView::eqLineValueChangeDidBegin() {
    if (lastActiveLine_) {
        lastActiveLine_->mouseUpPoint({});
    }
    if (activeLine_) {
        activeLine_->mouseDownAtPoint({});
    }
}

void OVEQView::valueDidChangeForLine(OVEQLineView& line) {
    exitEditingMode();
    // exitEditingMode removes the box only in edit mode and only from the active band; this covers
    // the reporting line in the remaining cases.
    line.removeDbHoverValueDisplay();
    if (auto delegate = delegate_.lock()) {
        delegate->valueDidChangeForLine(line, true);
    }
    setNeedsDisplay(true);
    // The typed value shows for a moment where the box was; the blocks keep the line alive until they ran.
    auto kept = std::dynamic_pointer_cast<OVEQLineView>(line.shared_from_this());
    if (!kept) {
        return;
    }
    auto queue = fnd::DispatchQueue::main();
    // Both delays count from the commit, so the box stays up for 2.4 - 0.4 = 2 seconds. The blocks
    // hold the line and not the curve, which may be gone by then.
    queue->after(kHoverReturnDelay, [kept] { kept->showDBHoverValue(); });
    queue->after(kHoverRemoveDelay, [kept] { kept->removeDbHoverValueDisplay(); });
}

bool OVEQView::shouldEnableEQEditing() {
    auto datasource = datasource_.lock();
    return datasource && datasource->shouldEnableEditing();
}

void OVEQView::drawRect(const ui::Rect&) {
    auto datasource = datasource_.lock();
    if (!datasource) {
        return;
    }
    const ui::Rect area = bounds();
    ui::GraphicsContext::saveGraphicsState();
    std::vector<std::shared_ptr<OVEQLineView>> drawn;
    std::vector<ui::Point> points;
    const int64_t count = datasource->numberOfLines();
    for (int64_t i = 0; i < count; ++i) {
        auto line = datasource->lineAtIndex(i);
        if (!line) {
            // Unlike lines(), which returns what it has, a missing line ends the whole pass: guide
            // lines already drawn stay, but no fill, 0 dB line or knobs follow.
            ui::GraphicsContext::restoreGraphicsState();
            return;
        }
        line->setDelegate(this);
        line->drawLineInRect(area);
        line->setDeactiveState(deactiveState_);
        points.push_back(line->controlPoints());
        drawn.push_back(std::move(line));
    }

    // In a curve 260 high this is 130, the height of 0 dB for lines at y 24 with height 236.
    const double middle = area.minY() + area.height() / 2;
    if (auto curve = OVBezierPathShape::interpolateCGPointsWithHermite(points, false)) {
        // The points run left to right, so the outline goes to the right end of the 0 dB line
        // first and then back to the left; the other order would make it cross itself. Gains above
        // 0 fill upwards from that line, gains below it downwards.
        curve->lineTo({area.maxX() - kFillInset, middle});
        curve->lineTo({area.minX() + kFillInset, middle});
        curve->closePath();
        (deactiveState_ ? color222225() : color232529()).setFill();
        curve->fill();
    }

    ui::BezierPath zeroLine;
    zeroLine.moveTo({area.minX() + kZeroLineInset, middle});
    zeroLine.lineTo({area.maxX() - kZeroLineInset, middle});
    zeroLine.setLineWidth(1);
    color313338_2().setStroke();
    zeroLine.stroke();

    for (auto& line : drawn) {
        line->drawKnob();
    }
    ui::GraphicsContext::restoreGraphicsState();
}

void OVEQView::monitorMouseMoved(const ui::Event& event) {
    ui::Window* own = window();
    // While another window of ours is key (an alert, the preferences) the curve does not hover; the move still
    // goes on to that window, which used to lose every one of them.
    if (!own || ui::Application::shared().keyWindow() != own) {
        return;
    }
    // A move over another window can only end a hover, so it matters only while a band is active.
    if (event.windowNumber() != own->windowNumber()) {
        if (activeLine_) {
            mouseMoved(event);
        }
        return;
    }
    // frame() is in the superview's coordinates, so the window location is converted to those.
    const ui::Point inSuperview =
        superview() ? superview()->convertPointFromView(event.locationInWindow(), nullptr) : event.locationInWindow();
    // An active band lets moves outside the frame through as well; otherwise its highlight and box
    // would stay after the pointer left.
    if (frame().contains(inSuperview) || activeLine_) {
        mouseMoved(event);
    }
}

void OVEQView::mouseMoved(const ui::Event& event) {
    if (inValueEditMode() || disableInteraction_) {
        return;
    }
    std::shared_ptr<OVEQLineView> hit;
    // A move over another window lies nowhere on the curve.
    if (window() && event.windowNumber() == window()->windowNumber()) {
        const ui::Point point = convertPointFromView(event.locationInWindow(), nullptr);
        hit = lineHitAt(point);
        if (hit) {
            if (hit != activeLine_ && activeLine_) {
                activeLine_->removeDbHoverValueDisplay();
            }
            // The knob's height is the one last drawn, so after a value change the zone follows at
            // the next draw. Leaving the zone within the same band does not hide the box here.
            if (std::abs(point.y - hit->getKnobPoint().y) <= kKnobZone) {
                hit->showDBHoverValue();
                if (auto datasource = datasource_.lock()) {
                    datasource->hoveredOnEqKnob();
                }
            }
            if (hit != activeLine_) {
                if (activeLine_) {
                    activeLine_->setHightLight(false);
                }
                hit->setHightLight(true);
                setNeedsDisplay(true);
                activeLine_ = hit;
            }
            return;
        }
    }
    if (activeLine_) {
        activeLine_->setHightLight(false);
        activeLine_->removeDbHoverValueDisplay();
        activeLine_.reset();
    }
    setNeedsDisplay(true);
}

void OVEQView::mouseDown(const ui::Event& event) {
    // Done before the press is handled, because it moves the edited band to lastActiveLine_, whose
    // ghost knob is cleared below. It happens even with interaction disabled.
    if (inValueEditMode()) {
        exitEditingMode();
    }
    if (disableInteraction_) {
        return;
    }
    // Reset before the hit test, so that after a press beside the bands the following drag and
    // release change no value.
    trackMouseDragEvent_ = false;
    handleMouseUp_ = true;
    auto hit = lineHitAt(convertPointFromView(event.locationInWindow(), nullptr));
    if (!hit) {
        return;
    }
    trackMouseDragEvent_ = true;
    if (activeLine_ && activeLine_ != hit) {
        activeLine_->setHightLight(false);
        activeLine_->removeDbHoverValueDisplay();
    }
    activeLine_ = hit;
    hit->setHightLight(true);
    hit->removeDbHoverValueDisplay();
    // The old ghost goes before the new one is set, which matters when the same band is pressed
    // twice. The press itself leaves the gain alone.
    if (lastActiveLine_) {
        lastActiveLine_->mouseUpPoint({});
    }
    hit->mouseDownAtPoint({});
    setNeedsDisplay(true);
}

void OVEQView::mouseDragged(const ui::Event& event) {
    if (inValueEditMode()) {
        exitEditingMode();
    }
    if (disableInteraction_) {
        return;
    }
    // One drag event is enough to make the gesture a drag, even if the value did not change; the
    // release then sets nothing.
    handleMouseUp_ = false;
    handleMouseEvent(event, false);
}

void OVEQView::mouseUp(const ui::Event& event) {
    if (inValueEditMode() || disableInteraction_ || !activeLine_) {
        return;
    }
    if (handleMouseUp_) {
        handleMouseEvent(event, true);
    }
    // A click needs this too, since handleMouseEvent shows the read-out for it as well.
    activeLine_->removeDbValueDisplay();
    activeLine_->setHightLight(false);
    lastActiveLine_ = std::move(activeLine_);
    activeLine_.reset();
    trackMouseDragEvent_ = false;
    setNeedsDisplay(true);
}

void OVEQView::handleMouseEvent(const ui::Event& event, bool mouseUp) {
    if (!trackMouseDragEvent_ || !activeLine_) {
        return;
    }
    const ui::Point point = convertPointFromView(event.locationInWindow(), nullptr);
    // Own reference: the delegate calls below may lead to activeLine_ being changed or reset.
    auto line = activeLine_;
    const float value = line->ov_generateValuefromPoint(point);
    // Heights are clamped, so dragging on above the top gives 12 each time and is reported once.
    if (value == line->floatValue()) {
        return;
    }
    // Without a delegate nobody could apply the change: the band stays.
    auto delegate = delegate_.lock();
    if (!delegate || !delegate->shouldChangeValue(value, *line)) {
        return;
    }
    line->setFloatValue(value);
    line->showDBValueAtPoint(point);
    // mouseUp serves as the animate flag: true for a click, false for a drag step. The value is
    // set beforehand because the delegate receives the line and reads the gain from it.
    delegate->valueDidChangeForLine(*line, mouseUp);
    setNeedsDisplay(true);
}

// Other keys end here; they are not passed to the base class.
void OVEQView::keyDown(const ui::Event& event) {
    auto delegate = delegate_.lock();
    if (!delegate) {
        return;
    }
    if (event.keyCode() == kReturnKeyCode) {
        delegate->saveEdit();
    } else if (event.keyCode() == kEscapeKeyCode) {
        delegate->cancelEdit();
    }
}
