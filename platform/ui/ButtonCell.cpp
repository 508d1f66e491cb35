/*
 * Picks, measures, places and draws what a button shows, and keeps its highlight in step with the
 * mouse during a press. The button type, state and highlight decide between normal and alternate
 * content; cellSize() measures that content, layoutForBounds() gives it rectangles, and drawing
 * runs from drawWithFrame() through the bezel to drawInteriorWithFrame(), which paints into those
 * rectangles. Measuring, layout and drawing repeat the same tests for what is shown, so a change
 * to one has to be made in the others. No state changes here on a click: changesStateOnClick()
 * only tells whether the type calls for it.
 */
#include "platform/ui/ButtonCell.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/Event.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

// Dark enough that the label-coloured title stands 4.5:1 off it.
constexpr Color kBezelFill = Color::white(0.40);
// Lighter than the resting grey, so a press brightens the button. It is used only without a custom
// bezel colour, which is thinned by alpha instead.
constexpr Color kBezelPressed = Color::white(0.55);
constexpr Color kIndicatorBorder = Color::white(1.0, 0.45);

// Also guards drawTitle(), which reads the attributes at index 0 and so needs at least one
// character.
bool hasTitle(const AttributedString& title) {
    return title.length() > 0;
}

} // namespace

ButtonCell::ButtonCell() : ButtonCell(std::string()) {}

// The mask starts as command, so setting "\r" as the key equivalent does not by itself give the
// accent of a default button; the mask has to be cleared of command too.
ButtonCell::ButtonCell(std::string title) : title_(std::move(title)), keyEquivalentModifierMask_(Event::kCommandFlag) {
    setAlignment(TextAlignment::Center);
    // A title never wraps ("Canc-el"): when layout leaves less room than it needs, it ends in "…".
    setLineBreakMode(LineBreakMode::ByTruncatingTail);
    setBordered(true);
    setBezeled(true);
}

ButtonCell::~ButtonCell() = default;

// Switch and Radio overwrite the border, alignment and image position, so a caller who wants other
// values sets them after the type. Leaving those two types restores nothing: the border stays off
// and the alignment left until they are set again.
void ButtonCell::setButtonType(ButtonType type) {
    buttonType_ = type;
    if (isCheckBoxOrRadio()) {
        setBordered(false);
        setAlignment(TextAlignment::Left);
        imagePosition_ = CellImagePosition::ImageLeft;
    }
    updateControlSize();
}

void ButtonCell::setBezelStyle(BezelStyle style) {
    bezelStyle_ = style;
    updateControlSize();
}

// Neither transparency nor bezel colour enters cellSize(), so both setters call
// updateControlView() where the content setters call updateControlSize().
void ButtonCell::setTransparent(bool transparent) {
    transparent_ = transparent;
    updateControlView();
}

void ButtonCell::setBezelColor(std::optional<Color> color) {
    bezelColor_ = color;
    updateControlView();
}

std::string ButtonCell::title() const {
    return attributedTitle_ ? attributedTitle_->string() : title_;
}

// An attributed title takes precedence in title() and attributedTitle(), so it must be dropped
// here or the new plain text would never show.
void ButtonCell::setTitle(std::string title) {
    title_ = std::move(title);
    attributedTitle_.reset();
    updateControlSize();
}

AttributedString ButtonCell::attributedTitle() const {
    if (attributedTitle_) {
        return *attributedTitle_;
    }
    // Built afresh on each call, so the plain title follows later changes to the attributes of the
    // cell.
    return AttributedString(title_, textAttributes(Color::labelColor()));
}

void ButtonCell::setAttributedTitle(AttributedString title) {
    // The plain copy is taken before the move, which leaves the argument's text unspecified.
    title_ = title.string();
    attributedTitle_ = std::move(title);
    updateControlSize();
}

std::string ButtonCell::alternateTitle() const {
    return attributedAlternateTitle_ ? attributedAlternateTitle_->string() : alternateTitle_;
}

void ButtonCell::setAlternateTitle(std::string title) {
    alternateTitle_ = std::move(title);
    attributedAlternateTitle_.reset();
    updateControlSize();
}

AttributedString ButtonCell::attributedAlternateTitle() const {
    if (attributedAlternateTitle_) {
        return *attributedAlternateTitle_;
    }
    return AttributedString(alternateTitle_, textAttributes(Color::labelColor()));
}

void ButtonCell::setAttributedAlternateTitle(AttributedString title) {
    alternateTitle_ = title.string();
    attributedAlternateTitle_ = std::move(title);
    updateControlSize();
}

void ButtonCell::setAlternateImage(std::shared_ptr<Image> image) {
    alternateImage_ = std::move(image);
    updateControlSize();
}

void ButtonCell::setImagePosition(CellImagePosition position) {
    imagePosition_ = position;
    updateControlSize();
}

void ButtonCell::setImageScaling(ImageScaling scaling) {
    imageScaling_ = scaling;
    updateControlSize();
}

// For the momentary and accelerator types a click leaves the state as it was.
bool ButtonCell::changesStateOnClick() const {
    switch (buttonType_) {
    case ButtonType::PushOnPushOff:
    case ButtonType::Toggle:
    case ButtonType::Switch:
    case ButtonType::Radio:
    case ButtonType::OnOff:
        return true;
    default:
        return false;
    }
}

// MomentaryChange swaps content only while pressed; Toggle swaps it for as long as the state is
// not off, so mixed counts as on. PushOnPushOff and OnOff keep their normal content and show their
// state by the bezel's fill.
bool ButtonCell::showsAlternateContent() const {
    switch (buttonType_) {
    case ButtonType::MomentaryChange:
        return isHighlighted();
    case ButtonType::Toggle:
        return state() != kControlStateValueOff;
    default:
        return false;
    }
}

AttributedString ButtonCell::displayedTitle() const {
    // An empty alternate title falls back to the normal one, so a Toggle given only an alternate
    // image keeps its title when on.
    bool alternate = showsAlternateContent() && !alternateTitle().empty();
    AttributedString text = alternate ? attributedAlternateTitle() : attributedTitle();
    bool explicitAttributes = alternate ? attributedAlternateTitle_.has_value() : attributedTitle_.has_value();
    // Only plain titles are greyed when disabled. Attributed text keeps the colours its caller
    // chose, since rebuilding it from the string would lose its attributes.
    if (!isEnabled() && !explicitAttributes) {
        text = AttributedString(text.string(), textAttributes(Color::secondaryLabel()));
    }
    return text;
}

// Falls back separately from the title: with an alternate title but no alternate image, the normal
// image stays beside the alternate text.
const std::shared_ptr<Image>& ButtonCell::displayedImage() const {
    if (showsAlternateContent() && alternateImage_) {
        return alternateImage_;
    }
    return image();
}

double ButtonCell::indicatorSize(ControlSize size) {
    switch (size) {
    case ControlSize::Small:
        return 12.0;
    case ControlSize::Mini:
        return 10.0;
    case ControlSize::Large:
        return 16.0;
    default:
        return 14.0;
    }
}

// A minimum in cellSize(), not a fixed height: a taller title or image still makes the button
// grow.
double ButtonCell::pushButtonHeight(ControlSize size) {
    switch (size) {
    case ControlSize::Small:
        return 19.0;
    case ControlSize::Mini:
        return 16.0;
    case ControlSize::Large:
        return 28.0;
    default:
        return 22.0;
    }
}

// Bounds 100 wide leave 76 for the content of a bordered push button, 12 being taken at each side.
// The height is not inset.
Rect ButtonCell::contentRectForBounds(const Rect& bounds) const {
    if (isBordered() && !isCheckBoxOrRadio()) {
        return bounds.insetBy(kHorizontalPadding, 0);
    }
    return bounds;
}

// Works in three steps: cut the bounds down to the content area, size the image and title as one
// group, then place the group by alignment and image position. Something not shown has zero size,
// so it adds nothing to the group.
ButtonCell::Layout ButtonCell::layoutForBounds(const Rect& bounds) const {
    Layout layout;
    Rect content = contentRectForBounds(bounds);
    if (isCheckBoxOrRadio()) {
        double side = indicatorSize(controlSize());
        layout.indicator = {content.minX(), content.midY() - side / 2, side, side};
        double offset = side + kIndicatorSpacing;
        // With the 14-point indicator the title area starts 18 in, so bounds 100 wide leave 82.
        // The clamp keeps the width from going negative: bounds 10 wide give 0, not -8.
        content = {content.minX() + offset, content.minY(), std::max(0.0, content.width() - offset), content.height()};
    }
    AttributedString title = displayedTitle();
    const auto& picture = displayedImage();
    bool showsImage = picture && imagePosition_ != CellImagePosition::NoImage;
    bool showsTitle = hasTitle(title) && imagePosition_ != CellImagePosition::ImageOnly;
    Size textSize = showsTitle ? title.size() : Size();
    // By now the content has lost its padding or indicator, so the image is scaled to the room
    // that is really left.
    Size imageSize = showsImage ? scaledImageSize(picture->size(), content.size, imageScaling_) : Size();

    // Leading is taken as left and trailing as right, whatever the direction of the text.
    CellImagePosition position = imagePosition_;
    if (position == CellImagePosition::ImageLeading) {
        position = CellImagePosition::ImageLeft;
    } else if (position == CellImagePosition::ImageTrailing) {
        position = CellImagePosition::ImageRight;
    }
    // With only one of the two shown there must be no gap between them. The overlap case centres a
    // lone image, whatever the alignment, and gives a lone title the whole content.
    if (!showsImage || !showsTitle) {
        position = CellImagePosition::ImageOverlaps;
    }
    bool horizontal = position == CellImagePosition::ImageLeft || position == CellImagePosition::ImageRight;
    bool vertical = position == CellImagePosition::ImageAbove || position == CellImagePosition::ImageBelow;
    // The gap counts only along the direction in which the two are set out: side by side, a
    // 16-wide image and a 50-wide title make a group 16 + 4 + 50 = 70 wide.
    double groupWidth =
        horizontal ? imageSize.width + kImageSpacing + textSize.width : std::max(imageSize.width, textSize.width);
    double groupHeight =
        vertical ? imageSize.height + kImageSpacing + textSize.height : std::max(imageSize.height, textSize.height);
    // Used only by the side-by-side cases. For content from 12 to 88, a group 70 wide starts at 50
    // - 35 = 15, which puts an image on the left at 15 to 31 and its title at 35 to 85.
    double x = content.midX() - groupWidth / 2;
    TextAlignment align = alignment();
    if (align == TextAlignment::Left || align == TextAlignment::Natural || align == TextAlignment::Justified) {
        x = content.minX();
    } else if (align == TextAlignment::Right) {
        x = content.maxX() - groupWidth;
    }
    // Control views are flipped: the top of the group is its smallest y.
    double top = content.midY() - groupHeight / 2;
    auto place = [&](Size size, double px, double py) { return Rect(px, py, size.width, size.height); };
    switch (position) {
    case CellImagePosition::ImageLeft:
        layout.image = place(imageSize, x, content.midY() - imageSize.height / 2);
        // The title gets the full content height because drawTitle() centres the text vertically
        // itself.
        layout.title = {x + imageSize.width + kImageSpacing, content.minY(), textSize.width, content.height()};
        break;
    case CellImagePosition::ImageRight:
        layout.title = {x, content.minY(), textSize.width, content.height()};
        layout.image = place(imageSize, x + textSize.width + kImageSpacing, content.midY() - imageSize.height / 2);
        break;
    case CellImagePosition::ImageAbove:
    case CellImagePosition::ImageBelow: {
        bool above = position == CellImagePosition::ImageAbove;
        // For content 60 tall from y 0, with a 32-tall image over a 16-tall title, the group is 52
        // tall and top is 30 - 26 = 4: the image spans 4 to 36 and the title 40 to 56.
        double imageY = above ? top : top + textSize.height + kImageSpacing;
        double titleY = above ? top + imageSize.height + kImageSpacing : top;
        layout.image = place(imageSize, content.midX() - imageSize.width / 2, imageY);
        layout.title = {content.minX(), titleY, content.width(), textSize.height};
        break;
    }
    default:
        layout.image = place(imageSize, content.midX() - imageSize.width / 2, content.midY() - imageSize.height / 2);
        layout.title = content;
        break;
    }
    if (!horizontal) {
        // A title alone (or over the image) keeps the alignment of its own paragraph style over the content.
        layout.title.origin.x = content.minX();
        layout.title.size.width = content.width();
    }
    return layout;
}

Rect ButtonCell::titleRectForBounds(const Rect& bounds) const {
    return layoutForBounds(bounds).title;
}

Rect ButtonCell::imageRectForBounds(const Rect& bounds) const {
    return layoutForBounds(bounds).image;
}

// Gives nothing for a stacked image and title, because the title is then off the middle of the
// cell and an offset from the middle would be wrong.
std::optional<double> ButtonCell::titleBaselineBelowMiddle() const {
    AttributedString title = displayedTitle();
    bool stacked = displayedImage() &&
                   (imagePosition_ == CellImagePosition::ImageAbove || imagePosition_ == CellImagePosition::ImageBelow);
    if (!hasTitle(title) || imagePosition_ == CellImagePosition::ImageOnly || stacked) {
        return std::nullopt;
    }
    TextLayout layout(title, 0.0);
    if (layout.lines().empty()) {
        return std::nullopt;
    }
    double height = title.boundingRect({0, 0}, AttributedString::kUsesLineFragmentOrigin).height();
    // The text box is centred, so its top lies half its height above the middle. A baseline 12
    // down in text 16 tall is 12 - 8 = 4 below the middle.
    return layout.lines().front().baseline - height / 2;
}

// Uses the natural image size, before any scaling. A bordered button with a title 50.2 by 16 and a
// 16-point square image beside it needs 70.2, rounded up to 71, plus 24 of padding: 95 wide, and
// 22 high at the default control size.
Size ButtonCell::cellSize() const {
    AttributedString title = displayedTitle();
    Size text = hasTitle(title) && imagePosition_ != CellImagePosition::ImageOnly ? title.size() : Size();
    const auto& picture = displayedImage();
    Size imageSize = picture && imagePosition_ != CellImagePosition::NoImage ? picture->size() : Size();
    bool horizontal =
        imagePosition_ == CellImagePosition::ImageLeft || imagePosition_ == CellImagePosition::ImageRight ||
        imagePosition_ == CellImagePosition::ImageLeading || imagePosition_ == CellImagePosition::ImageTrailing;
    bool vertical = imagePosition_ == CellImagePosition::ImageAbove || imagePosition_ == CellImagePosition::ImageBelow;
    // A missing title or image has zero width, so the gap is added only when there are two things
    // to separate.
    bool both = text.width > 0 && imageSize.width > 0;
    double width =
        horizontal && both ? text.width + kImageSpacing + imageSize.width : std::max(text.width, imageSize.width);
    double height =
        vertical && both ? text.height + kImageSpacing + imageSize.height : std::max(text.height, imageSize.height);
    // Whole points, rounded up: a width rounded down by layout would cut the title.
    width = std::ceil(width);
    height = std::ceil(height);
    if (isCheckBoxOrRadio()) {
        double side = indicatorSize(controlSize());
        // Without content the indicator stands alone, with no spacing after it: 14 wide at the
        // default size, against 14 + 4 + 50 = 68 with a title 50 wide.
        return {side + (width > 0 ? kIndicatorSpacing + width : 0.0), std::max(side, height)};
    }
    if (isBordered()) {
        return {width + 2 * kHorizontalPadding, std::max(height, pushButtonHeight(controlSize()))};
    }
    return {width, height};
}

// The bezel is painted before the interior, which would otherwise be covered by its fill. The
// Disclosure style ends early, so such a button shows only its triangle and no bezel, image or
// title.
void ButtonCell::drawWithFrame(const Rect& frame, View* view) {
    if (transparent_) {
        return;
    }
    if (bezelStyle_ == BezelStyle::Disclosure) {
        drawDisclosureTriangle(frame);
        return;
    }
    if (isBordered() && !isCheckBoxOrRadio()) {
        drawBezelWithFrame(frame, view);
    }
    drawInteriorWithFrame(frame, view);
}

void ButtonCell::drawInteriorWithFrame(const Rect& frame, View* view) {
    Layout layout = layoutForBounds(frame);
    if (isCheckBoxOrRadio()) {
        drawStateIndicatorWithFrame(layout.indicator, view);
    }
    const auto& picture = displayedImage();
    // An image scaled down to nothing has an empty rectangle and is skipped.
    if (picture && imagePosition_ != CellImagePosition::NoImage && !layout.image.isEmpty()) {
        drawImage(*picture, layout.image, view);
    }
    AttributedString title = displayedTitle();
    if (hasTitle(title) && imagePosition_ != CellImagePosition::ImageOnly) {
        drawTitle(title, layout.title, view);
    }
}

Rect ButtonCell::drawTitle(const AttributedString& title, const Rect& frame, View*) {
    Size size = title.boundingRect({frame.width(), 0}, AttributedString::kUsesLineFragmentOrigin).size;
    // Caps the answered width at the frame's, as a title cut short by truncation takes no more
    // than that.
    size.width = std::min(size.width, frame.width());
    double y = frame.midY() - size.height / 2;
    Rect line(frame.minX(), y, frame.width(), size.height);
    title.drawInRect(line);
    // The text itself is drawn over the full frame width, where its paragraph style aligns it;
    // this part only works out where it landed. Text 40 wide, centred in a frame 100 wide from 0,
    // is reported at x 30. Styles other than centre and right are reported from the left edge.
    TextAlignment align = title.attributesAtIndex(0).paragraphStyle.value_or(ParagraphStyle()).alignment();
    double x = frame.minX();
    if (align == TextAlignment::Center) {
        x = frame.midX() - size.width / 2;
    } else if (align == TextAlignment::Right) {
        x = frame.maxX() - size.width;
    }
    return {x, y, size.width, size.height};
}

void ButtonCell::drawImage(const Image& image, const Rect& frame, View*) {
    double fraction = isEnabled() ? 1.0 : 0.5;
    // A template image shows that it is disabled through its tint, so it is drawn at full
    // strength; applying the fraction as well would dim it twice. Other images have no tint and
    // are drawn at half strength.
    if (image.isTemplate()) {
        Color tint = isEnabled() ? Color::labelColor() : Color::secondaryLabel();
        image.tintedWithColor(tint)->drawInRect(frame, {}, CompositingOperation::SourceOver, 1.0, true);
        return;
    }
    image.drawInRect(frame, {}, CompositingOperation::SourceOver, fraction, true);
}

void ButtonCell::drawBezelWithFrame(const Rect& frame, View*) {
    auto* context = GraphicsContext::current();
    if (!context) {
        return;
    }
    Color fill = bezelColor_.value_or(kBezelFill);
    // Toggle is left out because its on state already shows through the alternate title and image.
    bool on = state() != kControlStateValueOff &&
              (buttonType_ == ButtonType::PushOnPushOff || buttonType_ == ButtonType::OnOff);
    // The default button (Return with no modifier presses it) wears the accent, so the user sees what Return does.
    constexpr uint64_t kChordModifiers =
        Event::kShiftFlag | Event::kControlFlag | Event::kOptionFlag | Event::kCommandFlag;
    // Only these four modifiers count; other bits in the mask do not stop the button from being
    // the default.
    bool isDefault = keyEquivalent_ == "\r" && (keyEquivalentModifierMask_ & kChordModifiers) == 0;
    // The order of these steps matters, as each may replace or thin the fill of the one before. A
    // custom colour blocks the accent, and a press replaces the accent with the pressed grey. An
    // opaque custom colour both pressed and disabled ends at alpha 1.0 * 0.7 * 0.5 = 0.35.
    if ((on || isDefault) && !bezelColor_) {
        fill = Color::systemBlue();
    }
    if (isHighlighted()) {
        fill = bezelColor_ ? fill.withAlphaComponent(fill.alphaComponent() * 0.7) : kBezelPressed;
    }
    if (!isEnabled()) {
        fill = fill.withAlphaComponent(fill.alphaComponent() * 0.5);
    }
    context->setFillColor(fill);
    // Half the shorter side rounds the ends fully: a square frame gives a circle, and one of 30 by
    // 20 gets a radius of 10.
    double radius = bezelStyle_ == BezelStyle::Circular ? std::min(frame.width(), frame.height()) / 2 : kBezelRadius;
    context->fillPath(BezierPath::roundedRect(frame, radius, radius));
}

void ButtonCell::drawStateIndicatorWithFrame(const Rect& frame, View*) {
    auto* context = GraphicsContext::current();
    if (!context || frame.isEmpty()) {
        return;
    }
    bool radio = buttonType_ == ButtonType::Radio;
    // Mixed counts as on here, so it gets the blue fill and differs from on only in the mark drawn
    // later.
    bool on = state() != kControlStateValueOff;
    double alpha = isEnabled() ? 1.0 : 0.5;
    BezierPath shape = radio ? BezierPath::oval(frame) : BezierPath::roundedRect(frame, 3, 3);
    Color fill = on ? Color::systemBlue() : Color::white(1.0, 0.1);
    if (isHighlighted()) {
        fill = on ? Color::rgb(0.2, 0.6, 1.0) : Color::white(1.0, 0.25);
    }
    // Scales the alpha the colour already has instead of setting it, so the faint off fill goes
    // from 0.1 to 0.05 when disabled and does not turn more solid.
    context->setFillColor(fill.withAlphaComponent(fill.alphaComponent() * alpha));
    context->fillPath(shape);
    if (!on) {
        // Inset by half a point, with the corner radius cut by the same half from 3 to 2.5, so
        // that the border runs parallel to the edge of the fill.
        BezierPath border = radio ? BezierPath::oval(frame.insetBy(0.5, 0.5))
                                  : BezierPath::roundedRect(frame.insetBy(0.5, 0.5), 2.5, 2.5);
        context->setStrokeColor(kIndicatorBorder.withAlphaComponent(kIndicatorBorder.alphaComponent() * alpha));
        context->strokePath(border);
        return;
    }
    context->setFillColor(Color::whiteColor().withAlphaComponent(alpha));
    context->setStrokeColor(Color::whiteColor().withAlphaComponent(alpha));
    if (radio) {
        // A radio button has no mark of its own for mixed: it draws the dot for on and mixed
        // alike, 5.6 wide in a 14-point indicator.
        double dot = frame.width() * 0.4;
        context->fillPath(BezierPath::oval({frame.midX() - dot / 2, frame.midY() - dot / 2, dot, dot}));
    } else if (state() == kControlStateValueMixed) {
        // Mixed is a dash half the box wide and 2 high: 7 by 2 in a 14-point box.
        double w = frame.width() * 0.5;
        context->fillRect({frame.midX() - w / 2, frame.midY() - 1, w, 2}, CompositingOperation::SourceOver);
    } else {
        // A tick in the flipped control: down to the bottom point, then up to the right.
        BezierPath tick;
        tick.moveTo({frame.minX() + frame.width() * 0.25, frame.minY() + frame.height() * 0.52});
        tick.lineTo({frame.minX() + frame.width() * 0.43, frame.minY() + frame.height() * 0.72});
        tick.lineTo({frame.minX() + frame.width() * 0.76, frame.minY() + frame.height() * 0.3});
        // The stroke grows with the box but not below 1.5, to keep the tick visible at small
        // sizes: a 14-point box gives 1.75, while a 10-point box would give 1.25 and gets 1.5.
        tick.setLineWidth(std::max(1.5, frame.width() / 8));
        context->strokePath(tick);
    }
}

void ButtonCell::drawDisclosureTriangle(const Rect& frame) const {
    auto* context = GraphicsContext::current();
    if (!context) {
        return;
    }
    // Pointing right when closed, down when open (in the flipped control).
    double side = std::min({frame.width(), frame.height(), 9.0});
    // The side is at most 9, however large the frame, and the triangle is set about the frame's
    // centre. Closed, with side 9, it reaches 3.15 left of the centre, 4.5 right of it and 4.5
    // above and below.
    Point c = frame.center();
    BezierPath triangle;
    if (state() == kControlStateValueOff) {
        triangle.moveTo({c.x - side * 0.35, c.y - side / 2});
        triangle.lineTo({c.x + side * 0.5, c.y});
        triangle.lineTo({c.x - side * 0.35, c.y + side / 2});
    } else {
        triangle.moveTo({c.x - side / 2, c.y - side * 0.35});
        triangle.lineTo({c.x + side / 2, c.y - side * 0.35});
        triangle.lineTo({c.x, c.y + side * 0.5});
    }
    triangle.closePath();
    Color color = isEnabled() ? Color::secondaryLabel() : Color::white(1.0, 0.25);
    // The highlight is tested last and wins over the disabled colour.
    context->setFillColor(isHighlighted() ? Color::labelColor() : color);
    context->fillPath(triangle);
}

// Adds the trackable flag to a content hit only while the button is enabled; a disabled button
// keeps the base class's answer.
uint32_t ButtonCell::hitTestForEvent(const Event& event, const Rect& frame, View* view) {
    uint32_t hit = Cell::hitTestForEvent(event, frame, view);
    if ((hit & kHitContentArea) && isEnabled()) {
        hit |= kHitTrackableArea;
    }
    return hit;
}

bool ButtonCell::startTrackingAt(Point, View*) {
    setHighlighted(true);
    return true;
}

// The highlight goes off when the pointer leaves the view and comes back when it returns. The
// answer is true even outside, so that a press dragged off the button can still come back to it.
// The test uses the view's bounds, not a cell frame; without a view the highlight stays as it was.
bool ButtonCell::continueTracking(Point, Point currentPoint, View* view) {
    if (view) {
        setHighlighted(view->bounds().containsMouse(currentPoint, view->isFlipped()));
    }
    return true;
}

// Clears the highlight however tracking ended, with the mouse up or not, so that the button does
// not stay drawn as pressed. The state is left alone.
void ButtonCell::stopTracking(Point, Point, View*, bool) {
    setHighlighted(false);
}

} // namespace ui
