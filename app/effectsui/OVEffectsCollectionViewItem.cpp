/*
 * Builds the views of one effects tile, puts state into them and passes gestures on. The nib's
 * builder creates the knob, button, title and warning picture and stores them in the owner's
 * outlets. Titles, pictures and knob values then come in through methods that write to those
 * outlets, while clicks, knob moves and vertical scrolls go out to the delegate with the tag of a
 * control as the index. The outlets are null until the nib is built, so the methods that use them
 * check first.
 */
#include "app/effectsui/OVEffectsCollectionViewItem.h"

#include "app/controls/OVFont.h"
#include "app/controls/OVGenericCircularSlider.h"
#include "app/controls/OVLayerButton.h"
#include "app/effectsui/OVEffectsButtonActionDelegate.h"

#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Nib.h"
#include "platform/ui/ParagraphStyle.h"
#include "platform/ui/TextAttributes.h"
#include "platform/ui/View.h"

#include <cmath>

namespace {

// The channels are written in 256ths: 0.76171875 is 195/256.
constexpr ui::Color kSelectedTitleColor = ui::Color::rgb(0.99609375, 0.99609375, 0.99609375);
constexpr ui::Color kNormalTitleColor = ui::Color::rgb(0.76171875, 0.78515625, 0.85546875);

// The round button's frame in the tile; the knob shares its centre.
constexpr ui::Rect kEffectsButtonFrame{43, 48, 44, 44};
// Leaves 2 points free on each side of the 130-point tile.
constexpr double kTitleWidth = 126;

} // namespace

OVEffectsCollectionViewItem::OVEffectsCollectionViewItem() : OVEffectsCollectionViewItem(kNibName) {}

OVEffectsCollectionViewItem::OVEffectsCollectionViewItem(std::string nibName)
    : ui::CollectionViewItem(std::move(nibName)) {}

OVEffectsCollectionViewItem::~OVEffectsCollectionViewItem() {
    // The controls keep a plain pointer to their target; a control that outlives its tile must not call into it.
    for (ui::Control* control :
         {static_cast<ui::Control*>(circularSlider.get()), static_cast<ui::Control*>(effectsButton.get()),
          static_cast<ui::Control*>(effectsTextButton.get())}) {
        // A control that has been given another target since then keeps it.
        if (control && control->target() == this) {
            control->setTarget(nullptr);
        }
    }
}

void OVEffectsCollectionViewItem::registerNib() {
    ui::Nib::registerNib(kNibName, [](ui::ActionTarget& owner) {
        auto* tile = dynamic_cast<OVEffectsCollectionViewItem*>(&owner);
        // An owner of another class has no outlets to fill, so the nib reports failure and builds
        // nothing. Subclasses pass the cast.
        if (!tile) {
            return false;
        }
        buildTileViews(*tile, kTileWidth);
        return true;
    });
}

// Order matters here: views added later lie on top, and the outlets are handed over once all views
// exist. The owner becomes the controls' target as a plain pointer, which the destructor takes
// back.
void OVEffectsCollectionViewItem::buildTileViews(OVEffectsCollectionViewItem& owner, double sliderWidth) {
    auto view = std::make_shared<ui::View>(ui::Rect{0, 0, kTileWidth, kTileHeight});

    // The knob lies under the button, so a press on the button is the button's.
    const double centreX = kEffectsButtonFrame.midX();
    const double centreY = kEffectsButtonFrame.midY();
    // The height is limited so that the knob, centred on the button, stays inside the tile. The
    // button's centre is at y = 48 + 22 = 70, so 2 * (111 - 70) - 2 = 80; a knob 130 wide then
    // spans y from 30 to 110, one point short of the top edge.
    const double sliderHeight = std::min(sliderWidth, 2 * (kTileHeight - centreY) - 2);
    auto slider = std::make_shared<OVGenericCircularSlider>(
        ui::Rect{centreX - sliderWidth / 2, centreY - sliderHeight / 2, sliderWidth, sliderHeight},
        OVGenericCircularSlider::InterfaceFile{});
    slider->setTarget(&owner);
    slider->setAction(ui::Action("circularSliderAction:", &OVEffectsCollectionViewItem::circularSliderAction));
    view->addSubview(slider);

    auto button = std::make_shared<OVLayerButton>(kEffectsButtonFrame);
    button->setBordered(false);
    button->setTitle("");
    button->setImageScaling(ui::ImageScaling::ProportionallyUpOrDown);
    button->setTarget(&owner);
    button->setAction(ui::Action("effectButtonAction:", &OVEffectsCollectionViewItem::effectButtonAction));
    view->addSubview(button);

    auto title = std::make_shared<ui::Button>(ui::Rect{(kTileWidth - kTitleWidth) / 2, 20, kTitleWidth, 18});
    title->setBordered(false);
    title->setTitle("");
    title->setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
    title->setAlignment(ui::TextAlignment::Center);
    title->setTarget(&owner);
    title->setAction(ui::Action("effectButtonAction:", &OVEffectsCollectionViewItem::effectButtonAction));
    // Otherwise the starting frame would turn into constraints of its own and conflict with the
    // ones below.
    title->setTranslatesAutoresizingMaskIntoConstraints(false);
    view->addSubview(title);
    // Kept as an outlet because updateEffectState() changes its constant to move the title when
    // the knob appears.
    auto space = title->topAnchor().constraintEqualToAnchor(button->bottomAnchor(), kNormalTitleSpace);
    ui::LayoutConstraint::activateConstraints({
        title->centerXAnchor().constraintEqualToAnchor(view->centerXAnchor()),
        title->widthAnchor().constraintEqualToConstant(kTitleWidth),
        title->heightAnchor().constraintEqualToConstant(18),
        space,
    });

    // The button ends at x = 87 and y = 92, so this 16-point picture starts at 81, 80 and overlaps
    // the button's upper right corner.
    auto disabled = std::make_shared<ui::ImageView>(
        ui::Rect{kEffectsButtonFrame.maxX() - 6, kEffectsButtonFrame.maxY() - 12, 16, 16});
    disabled->setImage(ui::Image::named(kDisabledEffectImageName));
    disabled->setImageScaling(ui::ImageScaling::ProportionallyUpOrDown);
    // Stays hidden until a configuration finds the effect unsupported.
    disabled->setHidden(true);
    view->addSubview(disabled);

    owner.circularSlider = slider;
    owner.effectsButton = button;
    owner.effectsTextButton = title;
    owner.textToIconVerticalSpace = space;
    owner.disabledEffectImageView = disabled;
    owner.mainView = view;
    owner.setView(view);
}

std::shared_ptr<ui::View> OVEffectsCollectionViewItem::collectionItemView() {
    return view();
}

// Takes the text and font from the button itself, so the title has to be set before this runs. The
// attributed title brings its own paragraph style, which is why truncation and centring are given
// again.
void OVEffectsCollectionViewItem::updateTitle(bool isSelected) {
    if (!effectsTextButton) {
        return;
    }
    ui::ParagraphStyle style;
    style.setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
    style.setAlignment(ui::TextAlignment::Center);
    ui::TextAttributes attributes;
    attributes.foregroundColor = isSelected ? kSelectedTitleColor : kNormalTitleColor;
    attributes.font = effectsTextButton->font();
    attributes.paragraphStyle = style;
    effectsTextButton->setAttributedTitle(ui::AttributedString(effectsTextButton->title(), attributes));
}

void OVEffectsCollectionViewItem::updateEffectState(bool isSelected, const std::string& imageName) {
    updateTitle(isSelected);
    if (circularSlider) {
        circularSlider->setHidden(!isSelected);
    }
    if (effectsButton) {
        effectsButton->setIsSelected(isSelected);
        effectsButton->setNeedsDisplay(true);
        effectsButton->setState(isSelected ? ui::kControlStateValueOn : ui::kControlStateValueOff);
        effectsButton->setImage(ui::Image::named(imageName));
    }
    // With the knob showing, the title moves from 4 to 14 points below the button.
    if (textToIconVerticalSpace) {
        textToIconVerticalSpace->setConstant(isSelected ? kSelectedTitleSpace : kNormalTitleSpace);
    }
}

float OVEffectsCollectionViewItem::stepKnob(float step) {
    if (!circularSlider) {
        return 0.0f;
    }
    float value;
    if (circularSlider->sliderType() == OVSliderType::eSemiCircularTickSlider) {
        // The tick position keeps its fraction between calls, so small steps add up: from 3, two
        // steps of 0.3 give 3.3, shown as 3, then 3.6, shown as 4. Stepping from the rounded value
        // would stay at 3 for good.
        circularSlider->setTickSliderValue(circularSlider->tickSliderValue() + step);
        value = std::round(circularSlider->tickSliderValue());
    } else {
        value = circularSlider->currentValue() + step;
    }
    circularSlider->setCurrentValue(value);
    // Read back from the knob, because it may have clamped the value.
    return circularSlider->currentValue();
}

void OVEffectsCollectionViewItem::showKnobValue(float value) {
    if (!circularSlider) {
        return;
    }
    const float shown = value == 0.0f ? 0.01f : value;
    // The tick position is set as well, so that the next stepKnob() starts from the value shown
    // here and not from an older one.
    if (circularSlider->sliderType() == OVSliderType::eSemiCircularTickSlider) {
        circularSlider->setTickSliderValue(shown);
    }
    circularSlider->setCurrentValue(shown);
}

// The round button and the title share this action, and both carry the tile's index as their tag.
// Locking the delegate keeps the panel alive during the call; with the panel gone the click is
// dropped.
void OVEffectsCollectionViewItem::effectButtonAction(ui::ActionTarget* sender) {
    auto panel = delegate.lock();
    auto* control = dynamic_cast<ui::View*>(sender);
    if (!panel || !control) {
        return;
    }
    panel->effectButtonClicked(control->tag());
}

void OVEffectsCollectionViewItem::circularSliderAction(OVGenericCircularSlider* sender) {
    auto panel = delegate.lock();
    if (!panel || !sender) {
        return;
    }
    panel->effectSliderChanged(sender->tag(), sender->currentValue());
}

void OVEffectsCollectionViewItem::scrollWheel(const ui::Event& event) {
    // Only a mainly horizontal scroll goes on to the base class. Equal amounts, such as 3 across
    // and -3 down, count as vertical.
    if (std::abs(event.scrollingDeltaX()) > std::abs(event.scrollingDeltaY())) {
        ui::CollectionViewItem::scrollWheel(event);
        return;
    }
    auto panel = delegate.lock();
    // A vertical scroll without a panel or a knob ends here and is not passed on.
    if (!panel || !circularSlider) {
        return;
    }
    panel->effectSliderScrolled(circularSlider->tag(), event.scrollingDeltaY());
}
