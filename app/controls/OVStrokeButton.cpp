/*
 * Draws a push button as a rounded frame with a title on top and keeps a hover flag that changes
 * how the frame is painted. The tracking area made by the public constructor leads to
 * mouseEntered() and mouseExited(), which set the flag and ask for a redraw. drawRect() then calls
 * drawFrame() first and places the title over it.
 */
#include "app/controls/OVStrokeButton.h"

#include "app/settings/OVConfig.h"
#include "platform/ui/Application.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/Event.h"

namespace {

constexpr uint32_t kHoverOptions = ui::TrackingArea::kMouseEnteredAndExited | ui::TrackingArea::kActiveAlways;

} // namespace

OVStrokeButton::OVStrokeButton(ui::Rect frame) : ui::Button(frame) {
    mouseTrackingArea_ = std::make_shared<ui::TrackingArea>(bounds(), kHoverOptions, this);
    addTrackingArea(mouseTrackingArea_);
}

OVStrokeButton::OVStrokeButton(ui::Rect frame, NoSetup)
    : ui::Button(frame), buttonRadius_(0.0), considerYOffsetFix_(false) {}

OVStrokeButton::~OVStrokeButton() {
    // The area was created with this button as its owner, so it is removed before the button goes.
    // It is null after the NoSetup constructor.
    if (mouseTrackingArea_) {
        removeTrackingArea(mouseTrackingArea_);
    }
}

void OVStrokeButton::setStrokeColor(std::optional<ui::Color> color) {
    // Compared before the assignment, so setting the same colour again causes no redraw. The fill
    // and hover setters only store their value.
    bool changed = color != strokeColor_;
    strokeColor_ = color;
    if (changed) {
        setNeedsDisplay(true);
    }
}

void OVStrokeButton::mouseEntered(const ui::Event& event) {
    ui::Button::mouseEntered(event);
    highlight_ = true;
    setNeedsDisplay(true);
}

void OVStrokeButton::mouseExited(const ui::Event& event) {
    ui::Button::mouseExited(event);
    highlight_ = false;
    setNeedsDisplay(true);
}

bool OVStrokeButton::allowsVibrancy() const {
    auto application = ui::Application::sharedPointer();
    return !(application && application->accessibilityDisplayShouldReduceTransparency());
}

ui::Size OVStrokeButton::intrinsicContentSize() const {
    ui::Size size = ui::Button::intrinsicContentSize();
    // The title keeps 8 points free on each side when drawn, 16 in all, so 20 covers that and
    // leaves 4 over.
    size.width += 20.0;
    return size;
}

bool OVStrokeButton::accessibilityPerformPress() {
    return sendAction();
}

void OVStrokeButton::drawFrame() {
    // Half of the 2-point line falls outside its path, so a bordered frame is inset by 1 to keep
    // the whole border inside the bounds.
    ui::Rect frameRect = useBorderedFillButton_ ? bounds().insetBy(1.0, 1.0) : bounds();
    ui::BezierPath path;
    path.appendRoundedRect(frameRect, buttonRadius_, buttonRadius_);
    path.setLineWidth(2.0);

    // Absent colours fall back to the highlight colour only here; nothing is stored.
    ui::Color stroke = isEnabled() ? strokeColor_.value_or(ui::Color::highlightColor()) : ui::Color::gray();
    ui::Color fill = fillColor_.value_or(ui::Color::highlightColor());
    ui::Color hover = hoverColor_.value_or(ui::Color::highlightColor());
    stroke.set();
    if (useFillButton_) {
        if (useBorderedFillButton_) {
            path.stroke();
        }
        (highlight_ ? hover : fill).set();
        path.fill();
    } else if (highlight_ && isEnabled()) {
        // No other colour has been set since stroke.set(), so a hovered outline button is filled
        // with its stroke colour.
        path.fill();
    } else {
        path.stroke();
    }
}

void OVStrokeButton::drawDisabledTitle(const ui::AttributedString& title, const ui::Rect& rect) {
    ui::TextAttributes attributes = title.attributesAtIndex(0);
    attributes.foregroundColor = attributes.foregroundColor.value_or(ui::Color::black()).withAlphaComponent(0.3);
    ui::AttributedString(title.string(), attributes).drawInRect(rect);
}

void OVStrokeButton::drawRect(const ui::Rect&) {
    drawFrame();

    ui::Rect b = bounds();
    ui::AttributedString title = attributedTitle();
    ui::Size titleSize = title.size();
    ui::Rect titleRect{b.origin.x + 8.0, b.origin.y, b.size.width - 16.0, b.size.height};
    if (titleSize.width <= b.size.width - 16.0) {
        titleRect.size.height = titleSize.height;
        titleRect.origin.y = b.origin.y + (b.size.height - titleSize.height) / 2.0;
        if (OVConfig::isBuildingForLowerOS() && considerYOffsetFix_) {
            titleRect.origin.y -= 2.0;
        }
    } else if (title.length() > 0) {
        // Too wide for one line: wrap over the whole height instead.
        ui::TextAttributes first = title.attributesAtIndex(0);
        ui::ParagraphStyle style = first.paragraphStyle.value_or(ui::ParagraphStyle{});
        style.setLineBreakMode(ui::LineBreakMode::ByWordWrapping);
        // Adding only the paragraph style keeps the fonts and colours of each part of the title.
        // The other branch rebuilds the title from its plain text, so all of it takes the first
        // character's attributes.
        if (isOnboardingButton_) {
            ui::TextAttributes wrapping;
            wrapping.paragraphStyle = style;
            title.addAttributes(wrapping, {0, title.length()});
        } else {
            first.paragraphStyle = style;
            title = ui::AttributedString(title.string(), first);
        }
    }

    if (isEnabled()) {
        title.drawInRect(titleRect);
    } else {
        drawDisabledTitle(title, titleRect);
    }
}
