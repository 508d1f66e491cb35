/*
 * Holds and draws one equalizer band: a vertical track, a coloured bar from the track's middle to
 * the knob, and boxes that show the value in dB. knobPointForValue() and
 * ov_generateValuefromPoint() turn values into positions and back, and drawing and hit testing
 * share their use of frame(), so they work in the superview's coordinates. setFloatValue() clamps
 * but neither redraws nor tells the delegate; a typed value is reported through
 * dbHoverFieldAction(). The dB boxes hang in the superview's own superview, so they have to be
 * taken down separately when the line goes.
 */
#include "app/eqpanels/OVEQLineView.h"

#include "app/controls/OVColorPalette.h"
#include "app/controls/OVFont.h"
#include "app/core/OVServiceLocator.h"
#include "app/eqpanels/OVCustomEQTextField.h"
#include "app/eqpanels/OVFloatValueFormatter.h"
#include "app/settings/OVDefaults.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TextField.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr const char* kKnobOnImage = "eq_knob_on";
constexpr const char* kKnobThinLineImage = "eq_knob_thinLine";
constexpr const char* kKnobOffImage = "eq_knob_off";
constexpr const char* kKnobHoverImage = "eq_knob_hover";
constexpr const char* kBoxImage = "DB_BG";
// What the layout assumes when a knob picture is missing.
constexpr double kKnobFallbackSize = 12;
constexpr double kHoverFieldCentreOffset = -2;
constexpr double kReadOutFieldCentreOffset = -8;
// Applies to the second knob drawn at the value held when the press began.
constexpr double kGhostOpacity = 0.3;

// One decimal, so 4.26 reads "4.3dB"; the stored value keeps its full precision.
std::string dbText(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1fdB", value);
    return text;
}

void activate(const std::vector<std::shared_ptr<ui::LayoutConstraint>>& constraints) {
    ui::LayoutConstraint::activateConstraints(constraints);
}

} // namespace

// A picture may be missing: the layout then falls back to a fixed knob size, and drawKnob() draws
// the bar without a knob.
OVEQLineView::OVEQLineView(ui::Rect frame)
    : ui::View(frame), knobNormal_(ui::Image::named(kKnobOnImage)), knobOff_(ui::Image::named(kKnobOffImage)),
      knobHover_(ui::Image::named(kKnobHoverImage)), gradient_(eqLineGradient()) {}

OVEQLineView::~OVEQLineView() {
    // The field's target is this line, so it is cleared before the line goes, in case the field is
    // still held elsewhere.
    if (hoverField_) {
        hoverField_->setTarget(nullptr);
    }
    if (hoverBox_) {
        hoverBox_->removeFromSuperview();
    }
    if (readOutBox_) {
        readOutBox_->removeFromSuperview();
    }
}

void OVEQLineView::setFloatValue(float value) {
    // A NaN would pass both comparisons; it stays, as the Part's clamp leaves it, and the animator treats it as moved.
    if (value > maxValue_) {
        value = static_cast<float>(maxValue_);
    }
    if (value < minValue_) {
        value = static_cast<float>(minValue_);
    }
    floatValue_ = value;
}

// The label is held weakly and may vanish at any time. Its text is copied for accessibility now,
// so a later change of the label needs another call here.
void OVEQLineView::setFrequencyBand(std::weak_ptr<ui::TextField> label, bool isFixedDBType) {
    frequencyBand_ = std::move(label);
    isFixedDBType_ = isFixedDBType;
    auto band = frequencyBand_.lock();
    setAccessibilityLabel(band ? band->stringValue() : std::string());
}

void OVEQLineView::setHightLight(bool highlight) {
    hightLight_ = highlight;
    // A band of the fixed dB type keeps its label's visibility; the others show the label only
    // while highlighted.
    if (auto band = frequencyBand_.lock(); band && !isFixedDBType_) {
        band->setHidden(!highlight);
    }
}

// The new picture also changes normalKnobSize(), and with it the x that knobPointForValue()
// returns.
void OVEQLineView::setIsThinLine(bool thin) {
    isThinLine_ = thin;
    knobNormal_ = ui::Image::named(thin ? kKnobThinLineImage : kKnobOnImage);
}

ui::Size OVEQLineView::normalKnobSize() const {
    return knobNormal_ ? knobNormal_->size() : ui::Size{kKnobFallbackSize, kKnobFallbackSize};
}

// The deactivated state wins over the highlight. The result is null when the chosen picture is
// missing.
const ui::Image* OVEQLineView::knobImage() const {
    if (deactiveState_) {
        return knobOff_.get();
    }
    return hightLight_ ? knobHover_.get() : knobNormal_.get();
}

// The knob's travel runs from the frame's minY to its height, which is used as a y position, not
// as maxY. With the frame {0, 24, 12, 236} a value midway between the limits gives y = 24 + 212 /
// 2 = 130. The normal picture's width sets x even while the hover picture shows. The inverse, the
// track and the bar use the same two ends, so change them together.
ui::Point OVEQLineView::knobPointForValue(float value) const {
    const ui::Rect f = frame();
    const double bottom = f.minY();
    const double top = f.height();
    const double x = f.minX() + f.width() / 2 - normalKnobSize().width / 2;
    const double y = bottom + (top - bottom) / (maxValue_ - minValue_) * (static_cast<double>(value) - minValue_);
    return {x, y};
}

// The inverse of knobPointForValue() for y; x is ignored. With the travel from 24 to 236, y 77 is
// a quarter of the way up and gives the minimum plus a quarter of the range. Points beyond either
// end give the limit there.
float OVEQLineView::ov_generateValuefromPoint(ui::Point point) const {
    const ui::Rect f = frame();
    const double bottom = f.minY();
    const double top = f.height();
    // No travel at all would divide by zero below.
    if (top == bottom) {
        return static_cast<float>(minValue_);
    }
    // The ends are ordered first because a frame whose height is less than its minY has its top
    // below its bottom, and std::clamp needs low before high.
    const double y = std::clamp(point.y, std::min(bottom, top), std::max(bottom, top));
    return static_cast<float>(minValue_ + (maxValue_ - minValue_) / (top - bottom) * (y - bottom));
}

ui::Point OVEQLineView::controlPoints() const {
    const ui::Rect f = frame();
    return {f.minX() + f.width() / 2, knobPointForValue(floatValue_).y};
}

bool OVEQLineView::advancedEQ() {
    auto defaults = OVServiceLocator::sharedServiceLocator().orvoDefaults();
    // Without a defaults object the band counts as not advanced.
    return defaults && defaults->hasAdvancedEQState();
}

bool OVEQLineView::hitLine(ui::Point point) const {
    return hitLine(point, advancedEQ());
}

bool OVEQLineView::hitLine(ui::Point point, bool advanced) const {
    const double dx = advanced ? kAdvancedHitMargin : kHitMarginX;
    const double dy = advanced ? kAdvancedHitMargin : kHitMarginY;
    // Negative insets grow the frame, so a click slightly beside the line still hits it.
    return frame().insetBy(-dx, -dy).contains(point);
}

// The passed rectangle is ignored and the whole track is drawn. Any value would give the same x,
// as only y depends on it.
void OVEQLineView::drawLineInRect(const ui::Rect&) {
    const ui::Rect f = frame();
    const double x = knobPointForValue(static_cast<float>(minValue_)).x + kBarOffset;
    ui::BezierPath path;
    path.moveTo({x, f.minY()});
    path.lineTo({x, f.height()});
    path.setLineWidth(1);
    (isThinLine_ ? color313338Alpha35() : color313338()).setStroke();
    path.stroke();
}

void OVEQLineView::drawKnob() {
    const ui::Rect f = frame();
    const ui::Point knob = knobPointForValue(floatValue_);
    const ui::Image* image = knobImage();
    const ui::Size normal = normalKnobSize();
    const ui::Size size = image ? image->size() : normal;

    // The bar starts halfway up the travel, at y 130 for ends of 24 and 236, and runs from there
    // to the knob.
    const ui::Point barStart{knob.x + kBarOffset, f.minY() + (f.height() - f.minY()) / 2};
    // With the normal picture the two halves cancel and the bar ends at knob.y. A picture of
    // another height shifts the end by half the difference: 20 against 12 puts it 4 lower.
    knobPoint_ = {knob.x + kBarOffset, knob.y - size.height / 2 + normal.height / 2};
    drawEQStrokeLines(barStart, knobPoint_);

    // The same condition under which knobImage() picks the hover picture, so the shift and the
    // picture change together.
    const double dx = hightLight_ && !deactiveState_ ? -1 : 2;
    if (!image) {
        return;
    }
    image->drawInRect({knob.x + dx, knob.y - size.height / 2, size.width, size.height}, {},
                      ui::CompositingOperation::SourceOver, 1.0);
    // While a press lasts, a faint second knob marks where the value was when it began.
    if (mouseDownFloatValue_ != kNoPress) {
        const ui::Point ghost = knobPointForValue(mouseDownFloatValue_);
        image->drawInRect({ghost.x + dx, ghost.y - normal.height / 2, size.width, size.height}, {},
                          ui::CompositingOperation::SourceOver, kGhostOpacity);
    }
}

void OVEQLineView::drawEQStrokeLines(ui::Point from, ui::Point to) {
    if (deactiveState_) {
        ui::BezierPath path;
        path.moveTo(from);
        path.lineTo(to);
        path.setLineWidth(1);
        color505B6D().setStroke();
        path.stroke();
        return;
    }
    // Picked again at each draw, so a change of the thin-line state shows without further work.
    gradient_ = isThinLine_ ? eqLineFillGradient() : eqLineGradient();
    // The gradient's start colour sits at the knob's end, above the 0 dB line or below it.
    const ui::Rect bar{from.x - 0.5, std::min(from.y, to.y), 1, std::abs(to.y - from.y)};
    // With the knob exactly at the middle the bar has no height and there is nothing to fill.
    if (bar.height() > 0) {
        gradient_.drawInRect(bar, floatValue_ >= 0 ? -90 : 90);
    }
}

// Remembers the value, not the point; it is what drawKnob() reads for the faint knob, until
// kNoPress is put back.
void OVEQLineView::mouseDownAtPoint(ui::Point) {
    mouseDownFloatValue_ = floatValue_;
}

void OVEQLineView::mouseUpPoint(ui::Point) {
    mouseDownFloatValue_ = kNoPress;
}

// A press may still be under way when the view goes; without this its faint knob would be there on
// the next showing.
void OVEQLineView::viewWillDisappear() {
    mouseDownFloatValue_ = kNoPress;
}

void OVEQLineView::viewWillMoveToSuperview(ui::View* superview) {
    // A null superview means the line is being taken out; a move to another parent leaves the
    // label and the boxes alone.
    if (!superview) {
        if (auto band = frequencyBand_.lock()) {
            band->removeFromSuperview();
        }
        // A band laid out anew leaves none of its boxes behind.
        removeDbHoverValueDisplay();
        removeDbValueDisplay();
    }
}

// The result is in the coordinates of the graph's superview, where makeBox() puts the box. Without
// that view the point stays in the graph's coordinates.
ui::Rect OVEQLineView::ov_frameForDbFieldForValue(float value) const {
    ui::View* graph = superview();
    ui::Point point = knobPointForValue(value);
    if (graph && graph->superview()) {
        point = graph->convertPointToView(point, graph->superview());
    }
    return {point.x + kDBBoxOffsetX, point.y + kDBBoxOffsetY, kDBBoxWidth, kDBBoxHeight};
}

// Builds a box around a field the caller owns and hangs it beside the graph, not inside it.
// Returns null while the graph has no superview, so callers must cope with having no box. The box
// itself is placed by its frame; constraints place only the background and the field within it.
std::shared_ptr<ui::View> OVEQLineView::makeBox(const std::shared_ptr<ui::TextField>& field, double centreYOffset,
                                                bool fullWidth) {
    ui::View* graph = superview();
    ui::View* host = graph ? graph->superview() : nullptr;
    if (!host) {
        return nullptr;
    }
    auto box = std::make_shared<ui::View>(ov_frameForDbFieldForValue(floatValue_));
    auto background = std::make_shared<ui::ImageView>();
    background->setImage(ui::Image::named(kBoxImage));
    background->setImageScaling(ui::ImageScaling::AxesIndependently);
    background->setTranslatesAutoresizingMaskIntoConstraints(false);
    box->addSubview(background);
    std::map<std::string, ui::View*> views{{"dbImageView", background.get()}};
    activate(ui::LayoutConstraint::constraintsWithVisualFormat("H:|-0-[dbImageView]-0-|", 0, {}, views));
    activate(ui::LayoutConstraint::constraintsWithVisualFormat("V:|-0-[dbImageView]-0-|", 0, {}, views));

    field->setTranslatesAutoresizingMaskIntoConstraints(false);
    box->addSubview(field);
    if (fullWidth) {
        activate(ui::LayoutConstraint::constraintsWithVisualFormat("H:|-0-[dbField]-0-|", 0, {},
                                                                   {{"dbField", field.get()}}));
    }
    activate({field->centerXAnchor().constraintEqualToAnchor(box->centerXAnchor(), 0),
              field->centerYAnchor().constraintEqualToAnchor(box->centerYAnchor(), centreYOffset)});
    // Ordered directly above the graph, so that the graph does not cover the box.
    host->addSubview(box, ui::OrderingMode::Above, graph);
    return box;
}

// A box already showing is only moved and gets new text. The field outlives its box and is reused
// for the next one; if no box could be made, the next call tries again.
void OVEQLineView::showDBHoverValue() {
    if (hoverBox_) {
        hoverBox_->setFrame(ov_frameForDbFieldForValue(floatValue_));
    } else {
        if (!hoverField_) {
            hoverField_ = std::make_shared<OVCustomEQTextField>();
            hoverField_->setTextColor(colorC3CAD4_3());
            hoverField_->setBezeled(false);
            // The delegate is asked once, when the field is made; without a delegate the field is
            // read-only.
            hoverField_->setEditable(delegate_ && delegate_->shouldEnableEQEditing());
            hoverField_->setDrawsBackground(false);
            hoverField_->setAlignment(ui::TextAlignment::Center);
            hoverField_->setFocusRingType(ui::FocusRingType::None);
            hoverField_->setUsesSingleLineMode(true);
            hoverField_->setTarget(this);
            hoverField_->setAction(ui::Action("dbHoverFieldAction:", &OVEQLineView::dbHoverFieldAction));
            hoverField_->setFormatter(std::make_shared<OVFloatValueFormatter>());
            hoverField_->setFont(OVFont::equalizerDBTitle());
        }
        hoverBox_ = makeBox(hoverField_, kHoverFieldCentreOffset, true);
    }
    hoverField_->setStringValue(dbText(floatValue_));
}

// Only the box goes; the field and its text stay, so dbHoverFieldAction() can still read them.
void OVEQLineView::removeDbHoverValueDisplay() {
    if (hoverBox_) {
        hoverBox_->removeFromSuperview();
        hoverBox_.reset();
    }
}

// The point is ignored: the box follows the current value, as the hover box does.
void OVEQLineView::showDBValueAtPoint(ui::Point) {
    if (readOutBox_) {
        readOutBox_->setFrame(ov_frameForDbFieldForValue(floatValue_));
    } else {
        if (!readOutField_) {
            readOutField_ = std::make_shared<ui::TextField>();
            readOutField_->setTextColor(colorC3CAD4_3());
            readOutField_->setBezeled(false);
            readOutField_->setEditable(false);
            readOutField_->setDrawsBackground(false);
            readOutField_->setFont(OVFont::equalizerDBTitle());
        }
        readOutBox_ = makeBox(readOutField_, kReadOutFieldCentreOffset, false);
    }
    // The leading line break puts the reading on the field's second line, which goes together with
    // this field's own centre offset.
    readOutField_->setStringValue("\n" + dbText(floatValue_));
}

void OVEQLineView::removeDbValueDisplay() {
    if (readOutBox_) {
        readOutBox_->removeFromSuperview();
        readOutBox_.reset();
    }
}

// The delegate hears of the beginning before the value changes and of the change after it. Both
// calls come even when the text gives no value, so a beginning is followed by its change call.
void OVEQLineView::dbHoverFieldAction(ui::ActionTarget*) {
    if (delegate_) {
        delegate_->eqLineValueChangeDidBegin();
    }
    // An empty box and a lone "-" are nothing typed yet: the value stays. A committed "-" read as 0 before.
    if (hoverField_) {
        if (auto typed = OVFloatValueFormatter::valueForString(hoverField_->stringValue())) {
            // A typed number beyond the limits is clamped here, so the delegate reads the clamped
            // value from the line.
            setFloatValue(*typed);
        }
    }
    if (delegate_) {
        delegate_->valueDidChangeForLine(*this);
    }
}

// Commits the text as if the field had sent its action. With no field made yet the value stays,
// but the delegate still gets both calls.
void OVEQLineView::endPresetEdit() {
    dbHoverFieldAction(hoverField_.get());
}
