/*
 * Draws a check box as a state image with a title beside it, on top of a switch button. The box
 * keeps its own copy of the state, from which ov_updateImage picks the picture, so state changes
 * have to pass through setState to keep copy, button and image together. Hovering is reported to a
 * weakly held delegate through a tracking area that lives as long as the box.
 */
#include "app/controls/OVCheckBox.h"

#include "platform/ui/Application.h"
#include "platform/ui/CompositingOperation.h"
#include "platform/ui/Event.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

OVCheckBox::OVCheckBox(ui::Rect frame) : ui::Button(frame) {
    // A click flips the state, as a check box's does.
    setButtonType(ui::ButtonType::Switch);
    offStateImage_ = ui::Image::named("Advance_BT_Normal");
    onStateImage_ = ui::Image::named("Advance_BT_active");
    pressedStateImage_ = ui::Image::named("Advance_BT_active");
    disabledOffStateImage_ = ui::Image::named("Advance_BT_Normal");
    disabledOnStateImage_ = ui::Image::named("Advance_BT_Normal");
    setAlternateImage(pressedStateImage_);
    // Comes after the images are loaded, since it picks one of them.
    ov_updateImage();
    mouseTrackingArea_ = std::make_shared<ui::TrackingArea>(
        bounds(), ui::TrackingArea::kMouseEnteredAndExited | ui::TrackingArea::kActiveAlways, this);
    addTrackingArea(mouseTrackingArea_);
}

OVCheckBox::~OVCheckBox() {
    // The tracking area was given this box as its owner, so it must not outlast it.
    removeTrackingArea(mouseTrackingArea_);
}

void OVCheckBox::setState(int state) {
    // Stored before the image update, which reads this copy and not the button's state.
    checkBoxState_ = state;
    ui::Button::setState(state);
    ov_updateImage();
}

void OVCheckBox::ov_updateImage() {
    // Only 1 counts as on; any other value, a mixed state of -1 included, shows the off picture.
    bool on = checkBoxState_ == 1;
    if (isEnabled()) {
        setImage(on ? onStateImage_ : offStateImage_);
    } else {
        setImage(on ? disabledOnStateImage_ : disabledOffStateImage_);
    }
}

// Puts the current image fields back on the button, the pressed one too, which ov_updateImage
// leaves alone.
void OVCheckBox::refresh() {
    ov_updateImage();
    setAlternateImage(pressedStateImage_);
}

ui::View* OVCheckBox::hitTest(ui::Point pointInSuperview) {
    // Returning null takes the box out of hit testing, so a click goes to whatever else lies at
    // that point.
    return disableInteraction_ ? nullptr : ui::Button::hitTest(pointInSuperview);
}

void OVCheckBox::mouseEntered(const ui::Event& event) {
    ui::Button::mouseEntered(event);
    // The lock keeps the delegate alive for the call, and a delegate that has gone is passed over.
    if (auto delegate = delegate_.lock()) {
        delegate->mouseEnteredOnCheckBox();
    }
}

void OVCheckBox::mouseExited(const ui::Event& event) {
    ui::Button::mouseExited(event);
    if (auto delegate = delegate_.lock()) {
        delegate->mouseExitedFromCheckBox();
    }
}

void OVCheckBox::drawRect(const ui::Rect&) {
    ui::GraphicsContext::saveGraphicsState();
    ui::Rect b = bounds();
    auto shown = image();
    // Without an image the width counts as 0 and the title starts 10 points in.
    ui::Size imageSize = shown ? shown->size() : ui::Size{};
    ui::AttributedString title = attributedTitle();
    ui::Size titleSize = title.size();
    ui::Rect titleRect = b;
    titleRect.origin.x += imageSize.width + 10.0;
    // In a box 100 by 20 with a 16 point wide image, a 60 by 12 title starts at x 26 and y 2. A
    // title wider than the box skips this step and gets the full height from the top.
    if (b.size.width >= titleSize.width) {
        titleRect.size.height = titleSize.height;
        // Half the centring offset: the title sits a little high, as it always has.
        titleRect.origin.y += (b.size.height - titleSize.height) / 4.0;
    }
    if (shown) {
        shown->drawInRect({b.origin.x, (b.size.height - imageSize.height) / 2.0, imageSize.width, imageSize.height}, {},
                          ui::CompositingOperation::SourceOver, 1.0);
    }
    title.drawInRect(titleRect);
    ui::GraphicsContext::restoreGraphicsState();
}

bool OVCheckBox::allowsVibrancy() const {
    auto application = ui::Application::sharedPointer();
    // With no application object vibrancy is allowed; otherwise the system's reduce transparency
    // setting turns it off.
    return !(application && application->accessibilityDisplayShouldReduceTransparency());
}

fnd::Value OVCheckBox::accessibilityValue() const {
    return fnd::Value(checkBoxState_ == 1);
}

bool OVCheckBox::accessibilityPerformPress() {
    // The state flips before the action goes out, so the receiver already sees the new value. The
    // result tells whether the action was sent, not what the state is.
    setState(checkBoxState_ == 1 ? 0 : 1);
    return sendAction();
}
