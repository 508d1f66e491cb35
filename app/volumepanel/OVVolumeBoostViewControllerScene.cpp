// The column's views: built in code as the storyboard "OVGainLift" lays them out, then given their look.

#include "app/volumepanel/OVVolumeBoostViewController.h"

#include "app/controls/OVAdaptiveGradientSlider.h"
#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVCustomButton.h"
#include "app/controls/OVHorizontalOnePixelLine.h"
#include "app/controls/OVVerticalOnePixelLine.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Action.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TextField.h"

#include <string>
#include <string_view>

namespace {

// Colour components are multiples of 1/256: 0.99609375 is 255/256, so this white stops just short
// of 1.0.
constexpr ui::Color kWhite = ui::Color::rgb(0.99609375, 0.99609375, 0.99609375);
constexpr ui::Color kPowerBlue = ui::Color::rgb(0.32421875, 0.61328125, 0.9140625);
constexpr ui::Color kBoxBackground = ui::Color::rgb(0.1796875, 0.19140625, 0.21875);
// The fourth component is the alpha; at 0.5 half of the panel's background shows through the
// separators.
constexpr ui::Color kSeparator = ui::Color::rgb(0.46484375, 0.46484375, 0.46484375, 0.5);
constexpr ui::Color kPanelBackground = ui::Color::rgb(0.09765625, 0.10546875, 0.12109375);
constexpr ui::Color kSecondaryText = ui::Color::rgb(0.76171875, 0.78515625, 0.85546875);
constexpr ui::Color kTrackFill = ui::Color::rgb(0.20703125, 0.21875, 0.22265625);

// Distances from the panel's top; every view keeps its distance from the top as the panel grows to its container.
constexpr double kLabelTop = 97;
constexpr double kBoostLabelTop = 150;
constexpr double kSliderTop = 178;
// The slider starts at 178 and is 24 high, so it ends at 202 and leaves 24 points above this
// separator.
constexpr double kTopSeparatorTop = 226;
constexpr double kOutputLabelTop = 244;
// The "Output" label ends at 244 + 16 = 260, 6 points above the row. The row ends at 266 + 68 =
// 334, 12 points above the bottom separator. Moving one of these values means moving those below
// it by hand.
constexpr double kOutputRowTop = 266;
constexpr double kOutputRowHeight = 68;
constexpr double kBottomSeparatorTop = 346;
constexpr double kSideMargin = 30;
// The output row: two boxes of this size, the per-application box this far from the right edge; the notice and
// the system-wide button fill the room right of the headphone box.
constexpr double kBoxSize = 52;
// Centres a box in the row: 8 + 52 + 8 = 68, which is kOutputRowHeight. Change the three together.
constexpr double kBoxTop = 8;
constexpr double kAppsBoxRightMargin = 33;
constexpr double kNoticeGap = 6;
constexpr double kIconSize = 24;

// The key is also passed as the fallback value, and it is returned as it stands when there is no
// main bundle, so a label gets its English text rather than none.
std::string localized(std::string_view key) {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key, key) : std::string(key);
}

// A frame `top` points below the top of a view `height` high.
ui::Rect fromTop(double x, double top, double width, double height, double parentHeight) {
    // The y axis grows upwards from the parent's bottom edge, so the distance from the top is
    // turned round. In a parent 600 high, top 178 and height 24 give y = 398, and the upper edge
    // is at 422, which is 600 - 178.
    return {x, parentHeight - top - height, width, height};
}

// The mask leaves just the margin below the label flexible, so the label holds its distance from
// the top and from the left edge. Labels that are centred or stand at the right replace the mask
// after this call.
std::shared_ptr<ui::TextField> label(const std::string& key, ui::Rect frame, ui::TextAlignment alignment) {
    auto field = ui::TextField::labelWithString(localized(key));
    field->setFrame(frame);
    field->setAlignment(alignment);
    field->setAutoresizingMask(ui::View::kMinYMargin);
    return field;
}

// Makes and activates the rule view.attribute = other.otherAttribute + constant. The constant
// counts towards the trailing and bottom edges, so an inset from those edges has to be negative:
// -33 on Trailing ends the view 33 points inside. Callers put the view into its parent before they
// pin it, since the rule becomes active at once.
void pin(ui::View& view, ui::LayoutAttribute attribute, ui::View* other, ui::LayoutAttribute otherAttribute,
         double constant) {
    ui::LayoutConstraint::constraintWithItem(&view, attribute, ui::LayoutRelation::Equal, other, otherAttribute, 1.0,
                                             constant)
        ->setActive(true);
}

// Fixed dimensions relate to no other view, hence the null item and NotAnAttribute; the constant
// alone is the size.
void size(ui::View& view, double width, double height) {
    pin(view, ui::LayoutAttribute::Width, nullptr, ui::LayoutAttribute::NotAnAttribute, width);
    pin(view, ui::LayoutAttribute::Height, nullptr, ui::LayoutAttribute::NotAnAttribute, height);
}

// Pins all four edges with no inset, so the view follows the container's size without having a
// size of its own.
void fill(ui::View& view, ui::View& container) {
    for (auto attribute : {ui::LayoutAttribute::Leading, ui::LayoutAttribute::Trailing, ui::LayoutAttribute::Top,
                           ui::LayoutAttribute::Bottom}) {
        pin(view, attribute, &container, attribute, 0);
    }
}

} // namespace

// Creates the views and keeps them in the controller's members, which configureAppearance and the
// later state updates use without null checks. Frames are computed from kPanelFrame rather than
// from the root's present size. The column uses autoresizing masks and the contents of the output
// row use constraints. Views added later lie above those added earlier, so the order of the
// addSubview calls matters.
void OVVolumeBoostViewController::buildScene(ui::View& root) {
    const double width = kPanelFrame.width();
    const double height = kPanelFrame.height();

    // Added first so that it lies behind the other views; both size flags let it cover the root
    // when the panel grows.
    backgroundView = std::make_shared<OVCustomBackgroundView>(ui::Rect{0, 0, width, height});
    backgroundView->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    root.addSubview(backgroundView);

    // The flexible margin on the right holds this line at the left edge. The next line has the
    // flexible margin on its left instead and so stays at the right edge.
    onePixelVerticalLine = std::make_shared<OVVerticalOnePixelLine>(ui::Rect{0, 0, 1, height});
    onePixelVerticalLine->setAutoresizingMask(ui::View::kHeightSizable | ui::View::kMaxXMargin);
    root.addSubview(onePixelVerticalLine);
    vertical1PixelLine = std::make_shared<OVVerticalOnePixelLine>(ui::Rect{width - 1, 0, 1, height});
    vertical1PixelLine->setAutoresizingMask(ui::View::kHeightSizable | ui::View::kMinXMargin);
    root.addSubview(vertical1PixelLine);

    // The constant gives the button's centre, while fromTop wants its upper edge, hence half the
    // size is taken off.
    const double buttonTop = kPowerButtonCentreFromTop - kPowerButtonSize / 2;
    orvoPowerButton = std::make_shared<OVCustomButton>(
        fromTop((width - kPowerButtonSize) / 2, buttonTop, kPowerButtonSize, kPowerButtonSize, height));
    orvoPowerButton->setBackgroundColor(kPowerBlue);
    // A radius of half the side turns the square button into a circle.
    orvoPowerButton->setCornerRadius(kPowerButtonSize / 2);
    orvoPowerButton->setNormalImage(ui::Image::named("volume_column_power"));
    orvoPowerButton->setImage(orvoPowerButton->normalImage());
    // With both side margins flexible the button stays centred when the width changes; the
    // flexible margin below keeps its distance from the top.
    orvoPowerButton->setAutoresizingMask(ui::View::kMinXMargin | ui::View::kMaxXMargin | ui::View::kMinYMargin);
    orvoPowerButton->setTarget(this);
    orvoPowerButton->setAction(ui::Action("orvoButtonAction:", &OVVolumeBoostViewController::orvoButtonAction));
    root.addSubview(orvoPowerButton);

    // The label is 120 wide and centred: in a panel 300 wide it spans 90 to 210.
    orvoOnLabelField =
        label("Orvo ON", fromTop((width - 120) / 2, kLabelTop, 120, 16, height), ui::TextAlignment::Center);
    // Replaces the mask that label() set, which would hold the field at a fixed distance from the
    // left edge instead of in the middle.
    orvoOnLabelField->setAutoresizingMask(ui::View::kMinXMargin | ui::View::kMaxXMargin | ui::View::kMinYMargin);
    root.addSubview(orvoOnLabelField);

    volumeBoostLabel =
        label("Volume Boost", fromTop(kSideMargin, kBoostLabelTop, 160, 18, height), ui::TextAlignment::Left);
    root.addSubview(volumeBoostLabel);
    // Right-aligned, so that the percent sign stays put and longer numbers grow to the left. The
    // "0%" is a first text; configureAppearance has updateBoostPercentage fill in the value.
    volumeBoostPercentage =
        label("0%", fromTop(width - kSideMargin - 80, kBoostLabelTop, 80, 18, height), ui::TextAlignment::Right);
    volumeBoostPercentage->setAutoresizingMask(ui::View::kMinXMargin | ui::View::kMinYMargin);
    root.addSubview(volumeBoostPercentage);

    // Takes the width between the two side margins and stretches with the panel. Its target and
    // action are not set here but in viewDidLoad.
    volumeGradientSlider = std::make_shared<OVAdaptiveGradientSlider>(
        fromTop(kSideMargin, kSliderTop, width - 2 * kSideMargin, 24, height));
    volumeGradientSlider->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kMinYMargin);
    root.addSubview(volumeGradientSlider);

    topHorizontalSeparator =
        std::make_shared<OVHorizontalOnePixelLine>(fromTop(20, kTopSeparatorTop, width - 40, 1, height));
    topHorizontalSeparator->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kMinYMargin);
    root.addSubview(topHorizontalSeparator);
    bottomHorizontalSeparator =
        std::make_shared<OVHorizontalOnePixelLine>(fromTop(20, kBottomSeparatorTop, width - 40, 1, height));
    bottomHorizontalSeparator->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kMinYMargin);
    root.addSubview(bottomHorizontalSeparator);

    outputLabel = label("Output", fromTop(kSideMargin, kOutputLabelTop, 160, 16, height), ui::TextAlignment::Left);
    root.addSubview(outputLabel);

    // The output row lays itself out with constraints, so that one constant moves the headphone box.
    auto row = std::make_shared<ui::View>(fromTop(0, kOutputRowTop, width, kOutputRowHeight, height));
    // The row itself is still placed by its frame and mask; constraints begin with its subviews.
    row->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kMinYMargin);
    root.addSubview(row);

    // These four get no frame, because the constraints below give them their place and size.
    appVolumeControlView = std::make_shared<OVCustomBackgroundView>();
    headphoneView = std::make_shared<OVCustomBackgroundView>();
    facetimeButton = std::make_shared<OVCustomButton>();
    sysWideButton = std::make_shared<OVCustomButton>();
    for (const std::shared_ptr<ui::View>& view : std::initializer_list<std::shared_ptr<ui::View>>{
             appVolumeControlView, headphoneView, facetimeButton, sysWideButton}) {
        // Without this the views' autoresizing masks would be turned into constraints too, and
        // those would conflict with the ones pinned below.
        view->setTranslatesAutoresizingMaskIntoConstraints(false);
        row->addSubview(view);
    }
    size(*appVolumeControlView, kBoxSize, kBoxSize);
    // This box is the fixed point of the row: the headphone box is placed from its leading edge,
    // and the notice and the system-wide button from the headphone box. It keeps that role while
    // hidden, so its constraints must stay active.
    pin(*appVolumeControlView, ui::LayoutAttribute::Trailing, row.get(), ui::LayoutAttribute::Trailing,
        -kAppsBoxRightMargin);
    pin(*appVolumeControlView, ui::LayoutAttribute::Top, row.get(), ui::LayoutAttribute::Top, kBoxTop);
    size(*headphoneView, kBoxSize, kBoxSize);
    pin(*headphoneView, ui::LayoutAttribute::Top, row.get(), ui::LayoutAttribute::Top, kBoxTop);
    // The rule reads: apps box leading = headphone box trailing + constant, so a larger constant
    // moves the headphone box to the left. In a row of width w the apps box starts at w - 85; a
    // constant of 10 ends the headphone box at w - 95, and 37 ends it at w - 122. A negative
    // constant pushes it into the apps box's place: -37 ends it at w - 48.
    headphoneTrailing = ui::LayoutConstraint::constraintWithItem(
        appVolumeControlView.get(), ui::LayoutAttribute::Leading, ui::LayoutRelation::Equal, headphoneView.get(),
        ui::LayoutAttribute::Trailing, 1.0, kNormalHeadphoneTrailingValue);
    headphoneTrailing->setActive(true);
    // Both buttons get the same rectangle, so showing both would draw one over the other; they
    // start hidden. Their width follows from the headphone box's place: with a spacing of 37 they
    // run from w - 116 to w - 6, which is 110 points, and with 60 they get 133.
    for (const std::shared_ptr<OVCustomButton>& button : {facetimeButton, sysWideButton}) {
        pin(*button, ui::LayoutAttribute::Leading, headphoneView.get(), ui::LayoutAttribute::Trailing, kNoticeGap);
        pin(*button, ui::LayoutAttribute::Trailing, row.get(), ui::LayoutAttribute::Trailing, -kNoticeGap);
        pin(*button, ui::LayoutAttribute::Top, row.get(), ui::LayoutAttribute::Top, kBoxTop);
        pin(*button, ui::LayoutAttribute::Height, nullptr, ui::LayoutAttribute::NotAnAttribute, kBoxSize);
        button->setHidden(true);
    }
    // Pressing the notice while FaceTime runs shows the explanation on every other press, as a toggle does.
    facetimeButton->setButtonType(ui::ButtonType::PushOnPushOff);
    facetimeButton->setTarget(this);
    facetimeButton->setAction(
        ui::Action("didTapOnFacetimeButton:", &OVVolumeBoostViewController::didTapOnFacetimeButton));
    sysWideButton->setTarget(this);
    sysWideButton->setAction(ui::Action("enableSystemWide:", &OVVolumeBoostViewController::enableSystemWide));
    // The system-wide tutorial blinks the button through its layer; its title takes the whole width.
    sysWideButton->setWantsLayer(true);
    sysWideButton->setOffset(2);

    // The headphone box: the visible button and the proxy the headphone pop-over hangs from, both covering it.
    headphoneButton = ui::Button::buttonWithImage(
        ui::Image::named("volume_column_headphone"), this,
        ui::Action("headphoneButtonClick:", &OVVolumeBoostViewController::headphoneButtonClick));
    // Sends the same action as the visible button, so a click has the same effect whichever of the
    // two receives it.
    headphoneProxy = std::make_shared<ui::Button>();
    headphoneProxy->setTransparent(true);
    headphoneProxy->setTarget(this);
    headphoneProxy->setAction(ui::Action("headphoneButtonClick:", &OVVolumeBoostViewController::headphoneButtonClick));
    // The order counts: the proxy is added second and therefore lies over the visible button.
    for (const std::shared_ptr<ui::Button>& button : {headphoneButton, headphoneProxy}) {
        button->setBordered(false);
        button->setTranslatesAutoresizingMaskIntoConstraints(false);
        headphoneView->addSubview(button);
        fill(*button, *headphoneView);
    }

    // The per-application box: the switch's picture, its label, and a clear button over both that takes the click.
    appVolumeControl = ui::Button::buttonWithImage(
        nullptr, this, ui::Action("appVolumeControlAction:", &OVVolumeBoostViewController::appVolumeControlAction));
    appVolumeControl->setBordered(false);
    appVolumeControl->setTranslatesAutoresizingMaskIntoConstraints(false);
    appVolumeControlView->addSubview(appVolumeControl);
    size(*appVolumeControl, kIconSize, kIconSize);
    pin(*appVolumeControl, ui::LayoutAttribute::CenterX, appVolumeControlView.get(), ui::LayoutAttribute::CenterX, 0);
    // The picture takes 6 to 30 in the 52-point box. The label below is 14 high and ends 4 above
    // the bottom, so it takes 34 to 48 and the two do not touch.
    pin(*appVolumeControl, ui::LayoutAttribute::Top, appVolumeControlView.get(), ui::LayoutAttribute::Top, 6);
    appVolumeControlLabel = ui::TextField::labelWithString(localized("Apps"));
    appVolumeControlLabel->setAlignment(ui::TextAlignment::Center);
    appVolumeControlLabel->setFont(ui::Font::systemFont(10));
    appVolumeControlLabel->setTranslatesAutoresizingMaskIntoConstraints(false);
    appVolumeControlView->addSubview(appVolumeControlLabel);
    pin(*appVolumeControlLabel, ui::LayoutAttribute::Leading, appVolumeControlView.get(), ui::LayoutAttribute::Leading,
        0);
    pin(*appVolumeControlLabel, ui::LayoutAttribute::Trailing, appVolumeControlView.get(),
        ui::LayoutAttribute::Trailing, 0);
    pin(*appVolumeControlLabel, ui::LayoutAttribute::Bottom, appVolumeControlView.get(), ui::LayoutAttribute::Bottom,
        -4);
    pin(*appVolumeControlLabel, ui::LayoutAttribute::Height, nullptr, ui::LayoutAttribute::NotAnAttribute, 14);
    // Added after the picture and the label so that it covers them; a click anywhere in the box
    // then triggers the action, not just one on the 24-point picture.
    appVolumeControlButton = std::make_shared<ui::Button>();
    appVolumeControlButton->setTransparent(true);
    appVolumeControlButton->setBordered(false);
    appVolumeControlButton->setTarget(this);
    appVolumeControlButton->setAction(
        ui::Action("appVolumeControlAction:", &OVVolumeBoostViewController::appVolumeControlAction));
    appVolumeControlButton->setTranslatesAutoresizingMaskIntoConstraints(false);
    appVolumeControlView->addSubview(appVolumeControlButton);
    fill(*appVolumeControlButton, *appVolumeControlView);
}

// Sets texts and colours on views that buildScene has already made, then has the boost methods
// bring slider and percentage up to date. The texts are looked up again here although buildScene
// gave the same ones, so the method does not depend on what the labels held before.
void OVVolumeBoostViewController::configureAppearance() {
    orvoOnLabelField->setStringValue(localized("Orvo ON"));
    orvoOnLabelField->setTextColor(kWhite);
    vertical1PixelLine->setLineColor(kWhite.withAlphaComponent(0.15));
    volumeBoostLabel->setStringValue(localized("Volume Boost"));
    volumeBoostLabel->setTextColor(kWhite);
    volumeBoostPercentage->setTextColor(kWhite);
    // Both boxes get the same look. The explicit redraw request makes the new background and
    // corners appear.
    for (const std::shared_ptr<OVCustomBackgroundView>& box : {headphoneView, appVolumeControlView}) {
        box->setBackgroundColor(kBoxBackground);
        box->setCornerRadius(6);
        box->setUseCorneredLayer(true);
        box->setNeedsDisplay(true);
    }
    topHorizontalSeparator->setLineColor(kSeparator);
    bottomHorizontalSeparator->setLineColor(kSeparator);
    onePixelVerticalLine->setLineColor(kWhite.withAlphaComponent(0.7));
    backgroundView->setBackgroundColor(kPanelBackground);
    backgroundView->setNeedsDisplay(true);
    updateBoostSliderState();
    refreshBoostLevel();
    outputLabel->setStringValue(localized("Output"));
    outputLabel->setTextColor(kSecondaryText);
    appVolumeControlLabel->setStringValue(localized("Apps"));
    appVolumeControlLabel->setTextColor(kSecondaryText);
    configureBoostSliderRange();
    // Comes last, after the level has been refreshed and the slider's range configured, since the
    // percentage depends on both level and maximum.
    updateBoostPercentage();
}

// The root starts with exactly the frame buildScene computes from. The autoresizing masks
// therefore begin with the right distances and keep them when the container resizes the root.
void OVVolumeBoostViewController::loadView() {
    auto root = std::make_shared<ui::View>(kPanelFrame);
    setView(root);
    buildScene(*root);
}

// Runs on views that loadView has built. Observers are registered after configureAppearance, so a
// notification that changes the look finds the first look complete and is not overwritten by it.
void OVVolumeBoostViewController::viewDidLoad() {
    volumeGradientSlider->setTarget(this);
    volumeGradientSlider->setAction(
        ui::Action("volumeGradientSliderAction", &OVVolumeBoostViewController::volumeGradientSliderAction));
    volumeGradientSlider->setTrackFillColor(kTrackFill);
    configureAppearance();
    registerObservers();
    registerToolTips();
}
