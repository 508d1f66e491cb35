/*
 * Drawing drives this view: drawRect builds the buttons when threeDViewDrawn is clear, then paints
 * the speaker lines and the listener figure on each pass that finds a data source. Buttons and
 * lines take their position from the same radius and angle around the bounds' centre and share one
 * visibility rule, so a line ends at the middle of its button. After a build, refreshChannel and
 * the hover handlers change single buttons in place. Data source and delegate are held weakly and
 * locked at each use, so a call that needs one that is gone does nothing.
 */
#include "app/effectsui/OV3DView.h"

#include "app/controls/OVMultiStateButton.h"
#include "app/effectspanels/OV3DModel.h"
#include "app/settings/OVDefaults.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/Event.h"
#include "platform/ui/Image.h"
#include "platform/ui/TrackingArea.h"

#include <cmath>

namespace {

constexpr double kLineAlpha = 0.2;
// Used for both dash and gap, so the pattern is 2 drawn, 2 blank.
constexpr double kLineDash = 2;

} // namespace

OV3DView::OV3DView(ui::Rect frame) : ui::View(frame) {}

OV3DView::~OV3DView() = default;

// With surroundMode 1 and no centre support, tags 4, 5 and 7 are hidden and 0 to 3 and 6 stay;
// surroundMode 0 brings 4 and 5 back.
bool OV3DView::isTagShown(int64_t tag, bool centerSupported, int64_t surroundMode) {
    if (tag == kCenterTag) {
        return centerSupported;
    }
    if (tag == kLeftTweeterTag || tag == kRightTweeterTag) {
        return surroundMode == 0;
    }
    return true;
}

void OV3DView::drawRect(const ui::Rect& dirtyRect) {
    ui::View::drawRect(dirtyRect);
    auto dataSource = viewDataSource_.lock();
    if (!dataSource) {
        return;
    }
    if (!threeDViewDrawn_) {
        // Set before building, so a request to rebuild that arrives during the build survives it
        // and is met at the next draw.
        threeDViewDrawn_ = true;
        buildChannelButtons(*dataSource);
    }
    drawSpeakerLines(*dataSource);
    drawListener(*dataSource);
}

void OV3DView::buildChannelButtons(OV3DViewDataSource& dataSource) {
    // The old buttons leave the view before the list drops them, so a rebuild does not stack a
    // second set on the first.
    for (auto& button : channelButtonList_) {
        button->removeFromSuperview();
    }
    channelButtonList_.clear();
    const ui::Point c = bounds().center();
    const bool enabled = dataSource.threeDOn();
    const bool centerSupported = dataSource.centerSpeakerSupported();
    const int64_t surroundMode = dataSource.spatialSurroundMode();
    for (int64_t tag = 0; tag < kChannelButtonCount; ++tag) {
        const double r = dataSource.radiusForChannel(tag);
        const double a = dataSource.angleForChannel(tag);
        // Angles are in radians, counted from the positive x axis. With centre (100, 100), radius
        // 50 and angle π/2 the point is (100, 150), above the centre because the view is not
        // flipped.
        const ui::Point p{c.x + r * std::cos(a), c.y + r * std::sin(a)};
        auto normal = dataSource.normalImageForChannel(tag);
        auto selected = dataSource.selectedImageForChannel(tag);
        auto disabled = dataSource.disabledImageForChannel(tag);
        const ui::Size size = normal ? normal->size() : ui::Size{};
        auto button = std::make_shared<OVMultiStateButton>(
            ui::Rect(p.x - size.width / 2, p.y - size.height / 2, size.width, size.height));
        button->setOnStateImage(selected);
        button->setOffStateImage(normal);
        button->setOnDisableStateImage(disabled);
        button->setOffDisableStateImage(disabled);
        // Tags are handed out in the order the buttons are appended, so a tag is also an index
        // into channelButtonList_; refreshChannel relies on that.
        button->setTag(static_cast<int>(tag));
        button->setBordered(false);
        button->setButtonType(ui::ButtonType::Toggle);
        button->setImagePosition(ui::CellImagePosition::ImageOnly);
        button->setTarget(this);
        button->setAction(ui::Action("channelSelected:", &OV3DView::channelSelected));
        addSubview(button);
        button->setState(dataSource.stateForChannel(tag) ? ui::kControlStateValueOn : ui::kControlStateValueOff);
        button->setEnableInteraction(enabled);
        // The disabled picture serves both states, so with 3D off the image and the alternate
        // image are the same.
        button->setImage(enabled ? button->offStateImage() : button->offDisableStateImage());
        button->setAlternateImage(enabled ? button->onStateImage() : button->onDisableStateImage());
        // Hidden buttons are still created and listed, which keeps index and tag equal and lets
        // refreshChannel reveal one without a rebuild.
        button->setHidden(!isTagShown(tag, centerSupported, surroundMode));
        // The area lives on the button and names it as owner, so it goes with the button and the button's
        // entering and leaving reach this view through the responder chain.
        button->addTrackingArea(std::make_shared<ui::TrackingArea>(button->bounds(),
                                                                   ui::TrackingArea::kMouseEnteredAndExited |
                                                                       ui::TrackingArea::kActiveAlways |
                                                                       ui::TrackingArea::kInVisibleRect,
                                                                   button.get()));
        channelButtonList_.push_back(std::move(button));
    }
    // Called last, when the list holds the full set of buttons.
    dataSource.applyChannelStates();
}

void OV3DView::drawSpeakerLines(OV3DViewDataSource& dataSource) {
    const ui::Point c = bounds().center();
    const bool centerSupported = dataSource.centerSpeakerSupported();
    const int64_t surroundMode = dataSource.spatialSurroundMode();
    ui::Color::white(1.0, kLineAlpha).setStroke();
    for (int64_t tag = 0; tag < kChannelButtonCount; ++tag) {
        if (!isTagShown(tag, centerSupported, surroundMode)) {
            continue;
        }
        // Read afresh at each draw, while a button keeps the place from its build; after a change
        // of radius or angle the buttons must be rebuilt to meet their lines again.
        const double r = dataSource.radiusForChannel(tag);
        const double a = dataSource.angleForChannel(tag);
        ui::BezierPath line;
        line.moveTo(c);
        line.lineTo({c.x + r * std::cos(a), c.y + r * std::sin(a)});
        line.setLineDash({kLineDash, kLineDash}, 0);
        line.stroke();
    }
}

void OV3DView::drawListener(OV3DViewDataSource& dataSource) {
    auto off = ui::Image::named(dataSource.kCenterManOffImage());
    // The off picture sets the size for both figures, so without it nothing is drawn, even with 3D
    // on.
    if (!off) {
        return;
    }
    const ui::Point c = bounds().center();
    const ui::Size size = off->size();
    const ui::Rect figure(c.x - size.width / 2, c.y - size.height / 2, size.width, size.height);
    off->drawInRect(figure);
    auto over = dataSource.threeDOn() ? ui::Image::named(dataSource.kCenterManOnImage()) : off;
    // If the on picture is missing, the off figure drawn above remains.
    if (over) {
        over->drawInRect(figure);
    }
}

void OV3DView::refreshChannel(int64_t index) {
    // Before the first build the list is empty, so every index is turned away here.
    if (index < 0 || index >= static_cast<int64_t>(channelButtonList_.size())) {
        return;
    }
    auto dataSource = viewDataSource_.lock();
    if (!dataSource) {
        return;
    }
    OVMultiStateButton& button = *channelButtonList_[static_cast<size_t>(index)];
    button.setImage(dataSource->normalImageForChannel(index));
    button.setAlternateImage(dataSource->selectedImageForChannel(index));
    button.setState(dataSource->stateForChannel(index) ? ui::kControlStateValueOn : ui::kControlStateValueOff);
    button.setHidden(!isTagShown(index, dataSource->centerSpeakerSupported(), dataSource->spatialSurroundMode()));
    // The lines follow the same visibility rule as the button, so the view is redrawn too; the
    // built flag stays set and no button is remade.
    setNeedsDisplay(true);
}

void OV3DView::hideChannelLabels() {
    OVDefaults::sharedDefaults()->setShowBandLabel(false);
}

void OV3DView::channelSelected(ui::Control* sender) {
    if (auto delegate = viewDelegate_.lock(); delegate && sender) {
        delegate->didSelectChannel(sender->tag());
    }
}

void OV3DView::channelSliderValueChanged(ui::Control* sender) {
    if (auto delegate = viewDelegate_.lock(); delegate && sender) {
        delegate->didChangeChannelSliderValue(sender->floatValue());
    }
}

// The value goes straight to the delegate's model rather than through a delegate callback, and is
// dropped if either is absent.
void OV3DView::fullBassSliderAction(ui::Control* sender) {
    if (!sender) {
        return;
    }
    const float value = sender->floatValue();
    if (auto delegate = viewDelegate_.lock()) {
        if (auto model = delegate->threeDModel()) {
            model->setFullBassValue(value);
        }
    }
}

OVMultiStateButton* OV3DView::channelButtonForEvent(const ui::Event& event) const {
    if (!event.trackingArea()) {
        return nullptr;
    }
    for (const auto& button : channelButtonList_) {
        // Owners are compared by address only, so an area belonging to anything but a current
        // button yields null.
        if (event.trackingArea()->owner() == button.get()) {
            return button.get();
        }
    }
    return nullptr;
}

void OV3DView::mouseEntered(const ui::Event& event) {
    auto dataSource = viewDataSource_.lock();
    if (!dataSource || !dataSource->threeDOn()) {
        return;
    }
    // Runs for any entering event while 3D is on, even one that matches no button.
    hideChannelLabels();
    if (OVMultiStateButton* button = channelButtonForEvent(event)) {
        button->setAlternateImage(dataSource->hoverImageForChannel(button->tag()));
    }
}

// Works from the button's own stored pictures and asks neither the data source nor the 3D switch,
// so the hover picture is also removed if 3D went off while the pointer was inside.
void OV3DView::mouseExited(const ui::Event& event) {
    // The hover picture is the button's only while the pointer is on it.
    if (OVMultiStateButton* button = channelButtonForEvent(event)) {
        button->setAlternateImage(button->enableInteraction() ? button->onStateImage() : button->onDisableStateImage());
    }
}
