/*
 * Keeps a control's value, state and look, and measures and draws them as text or an image.
 * Setters store the new value and then ask the control view for a redraw, or for a new measurement
 * as well when the natural size may change. The value has two forms, a plain one and an optional
 * attributed text, and the attributed text wins wherever text is read. Measuring and drawing both
 * go through attributedStringValue, so they agree on font and line breaking. Mouse tracking has
 * only permissive defaults here for subclasses to replace.
 */
#include "platform/ui/Cell.h"

#include "platform/ui/Event.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>

namespace ui {

Cell::Cell() = default;

Cell::Cell(std::string text) : value_(std::move(text)) {}

Cell::~Cell() = default;

// Without a control view this does nothing, so a cell can be set up before it is attached.
void Cell::updateControlView() const {
    if (controlView_) {
        controlView_->setNeedsDisplay(true);
    }
}

void Cell::updateControlSize() const {
    // Constraint layout reads the natural size only when told it changed; a redraw alone would keep the old size
    // and wrap or clip the new text.
    if (controlView_) {
        controlView_->invalidateIntrinsicContentSize();
    }
    updateControlView();
}

void Cell::setObjectValue(fnd::Value value) {
    value_ = std::move(value);
    // Attributed text takes precedence in stringValue, so leaving it would hide the new value.
    attributedValue_.reset();
    if (valueAffectsCellSize()) {
        updateControlSize();
    } else {
        updateControlView();
    }
}

std::string Cell::stringValue() const {
    if (attributedValue_) {
        return attributedValue_->string();
    }
    return value_.stringValue();
}

void Cell::setStringValue(std::string value) {
    // Goes through the virtual setObjectValue, so an override there sees strings and numbers
    // alike.
    setObjectValue(fnd::Value(std::move(value)));
}

int64_t Cell::integerValue() const {
    return value_.intValue(0);
}

double Cell::doubleValue() const {
    return value_.doubleValue(0.0);
}

void Cell::setDoubleValue(double value) {
    setObjectValue(fnd::Value(value));
}

// Attributed text comes back as it was set, so later font or alignment changes don't touch it.
// Plain text is given the cell's current attributes at each call.
AttributedString Cell::attributedStringValue() const {
    if (attributedValue_) {
        return *attributedValue_;
    }
    return AttributedString(stringValue(), textAttributes(Color::labelColor()));
}

void Cell::setAttributedStringValue(AttributedString value) {
    // Must come before the next line, which moves the text away. The plain copy keeps objectValue
    // and the number getters in step with it.
    value_ = fnd::Value(value.string());
    attributedValue_ = std::move(value);
    updateControlSize();
}

// Any value but off and mixed becomes on, so 5 is stored as 1; mixed also becomes on unless it is
// allowed.
void Cell::setState(int state) {
    if (state == kControlStateValueMixed && !allowsMixedState_) {
        state = kControlStateValueOn;
    } else if (state != kControlStateValueMixed && state != kControlStateValueOff) {
        state = kControlStateValueOn;
    }
    if (state != state_) {
        state_ = state;
        updateControlView();
    }
}

int Cell::nextState() const {
    if (!allowsMixedState_) {
        // A mixed state left from before mixed was disallowed is not off, so it goes to off.
        return state_ == kControlStateValueOff ? kControlStateValueOn : kControlStateValueOff;
    }
    switch (state_) {
    case kControlStateValueOn:
        return kControlStateValueOff;
    case kControlStateValueOff:
        return kControlStateValueMixed;
    default:
        return kControlStateValueOn;
    }
}

void Cell::setEnabled(bool enabled) {
    if (enabled != enabled_) {
        enabled_ = enabled;
        updateControlView();
    }
}

void Cell::setHighlighted(bool highlighted) {
    if (highlighted != highlighted_) {
        highlighted_ = highlighted;
        updateControlView();
    }
}

void Cell::setBezeled(bool bezeled) {
    bezeled_ = bezeled;
    updateControlSize();
}

void Cell::setBordered(bool bordered) {
    bordered_ = bordered;
    updateControlSize();
}

double Cell::systemFontSizeForControlSize(ControlSize size) {
    switch (size) {
    case ControlSize::Small:
        return 11.0;
    case ControlSize::Mini:
        return 9.0;
    // Regular and Large share this size.
    default:
        return 13.0;
    }
}

Size Cell::scaledImageSize(Size image, Size room, ImageScaling scaling) {
    // Guards the divisions below against a zero side.
    if (image.width <= 0 || image.height <= 0) {
        return {};
    }
    switch (scaling) {
    case ImageScaling::AxesIndependently:
        return room;
    case ImageScaling::None:
        return image;
    case ImageScaling::ProportionallyDown:
    case ImageScaling::ProportionallyUpOrDown: {
        // The tighter axis decides. A 10 × 10 image in 40 × 20 gives 2, so it grows to 20 × 20, or
        // stays 10 × 10 when only shrinking is allowed.
        double scale = std::min(room.width / image.width, room.height / image.height);
        if (scaling == ImageScaling::ProportionallyDown) {
            scale = std::min(scale, 1.0);
        }
        // Room with a negative side gives an empty size rather than a mirrored one.
        scale = std::max(scale, 0.0);
        return {image.width * scale, image.height * scale};
    }
    }
    return image;
}

// Without a font of its own the cell works out the default at each call, so it follows the control
// size; setting an empty font returns to that.
Font Cell::font() const {
    return font_ ? *font_ : Font::systemFont(systemFontSizeForControlSize(controlSize()));
}

void Cell::setFont(std::optional<Font> font) {
    font_ = std::move(font);
    updateControlSize();
}

void Cell::setAlignment(TextAlignment alignment) {
    alignment_ = alignment;
    // Alignment moves the text within its frame but not its natural size, so a redraw is enough.
    updateControlView();
}

void Cell::setControlSize(ControlSize size) {
    controlSize_ = size;
    updateControlSize();
}

void Cell::setImage(std::shared_ptr<Image> image) {
    image_ = std::move(image);
    updateControlSize();
}

TextAttributes Cell::textAttributes(Color color) const {
    TextAttributes attributes;
    attributes.font = font();
    attributes.foregroundColor = color;
    ParagraphStyle style;
    style.setAlignment(alignment_);
    style.setLineBreakMode(lineBreakMode_);
    attributes.paragraphStyle = style;
    return attributes;
}

// Takes the larger of text and image on each axis, not their sum: text of 30.2 × 15.5 with a 16 ×
// 16 image gives 31 × 16.
Size Cell::cellSize() const {
    Size text = stringValue().empty() ? Size() : attributedStringValue().size();
    Size picture = image_ ? image_->size() : Size();
    // Rounded up to whole points, so that a frame made from it never cuts the text.
    return {std::ceil(std::max(text.width, picture.width)), std::ceil(std::max(text.height, picture.height))};
}

Size Cell::cellSizeForBounds(const Rect& bounds) const {
    Size natural = cellSize();
    return {std::min(natural.width, bounds.width()), std::min(natural.height, bounds.height())};
}

void Cell::drawWithFrame(const Rect& frame, View* view) {
    drawInteriorWithFrame(frame, view);
}

// Draws either the image or the text: with any text present the image is left out, though cellSize
// still counts it.
void Cell::drawInteriorWithFrame(const Rect& frame, View*) {
    if (image_ && stringValue().empty()) {
        Size drawn = scaledImageSize(image_->size(), frame.size, ImageScaling::ProportionallyDown);
        // Centres the image: 16 × 16 in a 40 × 20 frame at the origin starts at (12, 2). The final
        // true keeps it upright in flipped views.
        image_->drawInRect({frame.midX() - drawn.width / 2, frame.midY() - drawn.height / 2, drawn.width, drawn.height},
                           {}, CompositingOperation::SourceOver, enabled_ ? 1.0 : 0.5, true);
        return;
    }
    AttributedString text = attributedStringValue();
    // Only plain text is dimmed when disabled; attributed text keeps its own colours.
    if (!enabled_ && !attributedValue_) {
        text = AttributedString(text.string(), textAttributes(Color::secondaryLabel()));
    }
    text.drawInRect(titleRectForBounds(frame));
}

uint32_t Cell::hitTestForEvent(const Event& event, const Rect& frame, View* view) {
    if (!view) {
        return kHitNone;
    }
    // The event's point is in window coordinates and the frame in the view's, so it is converted
    // before they are compared.
    Point p = view->convertPointFromView(event.locationInWindow(), nullptr);
    if (!frame.containsMouse(p, view->isFlipped())) {
        return kHitNone;
    }
    uint32_t hit = kHitContentArea;
    if (editable_) {
        // Bits add up, so an editable cell answers 3. The trackable bit is not set here; a
        // subclass that wants it must add it.
        hit |= kHitEditableTextArea;
    }
    return hit;
}

// Accepts every press, and continueTracking every drag, so the base cell never ends tracking
// early.
bool Cell::startTrackingAt(Point, View*) {
    return true;
}

bool Cell::continueTracking(Point, Point, View*) {
    return true;
}

void Cell::stopTracking(Point, Point, View*, bool) {}

} // namespace ui
