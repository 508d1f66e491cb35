/*
 * Runs the pre-amplifier pop-over: a gain slider with a label showing the gain in dB. The
 * registered nib builder creates the container and the label, and viewDidLoad then makes sure
 * there is a view model, adds the slider to the container and fills in the label. When the slider
 * moves, the gain goes to the view model first and the label is read back from there, so the model
 * remains the one source of the shown value.
 */
#include "app/effectsui/OVPreAmpPopOverVC.h"

#include "app/controls/OVOrvoGradientSlider.h"
#include "app/effectspanels/OVPreampGainVM.h"
#include "app/effectsui/OVPreAmpPopOverView.h"

#include "platform/foundation/NumberFormatter.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Nib.h"
#include "platform/ui/TextField.h"

#include <utility>

namespace {

constexpr ui::Color kTrackFillColor = ui::Color::rgb(0.20703125, 0.21875, 0.22265625);
constexpr ui::Color kLabelColor = ui::Color::rgb(0.76171875, 0.78515625, 0.85546875);
// Used only for the range of a slider without a pre-amplifier.
constexpr std::pair<double, double> kGainBound{-10, 10};

} // namespace

OVPreAmpPopOverVC::OVPreAmpPopOverVC(std::string nibName, std::shared_ptr<OVPreampGainVM> preampGainVM)
    : OVPreAmpPopOverPanel(std::move(nibName)) {
    // A null model is left out here; viewDidLoad supplies one before the slider is built.
    if (preampGainVM) {
        setPreampGainVM(std::move(preampGainVM));
    }
}

OVPreAmpPopOverVC::~OVPreAmpPopOverVC() {
    // The pop-over's window may keep the view, and so the slider, after the presenter drops this controller.
    if (preAmpSlider && preAmpSlider->target() == this) {
        preAmpSlider->setTarget(nullptr);
    }
}

void OVPreAmpPopOverVC::registerClass() {
    ui::Nib::registerNib(kNibName, [](ui::ActionTarget& owner) {
        auto* controller = dynamic_cast<OVPreAmpPopOverVC*>(&owner);
        // Tells the nib loader that this owner cannot take these views.
        if (!controller) {
            return false;
        }
        auto root = std::make_shared<OVPreAmpPopOverView>(ui::Rect{{0, 0}, kContentSize});
        auto container = std::make_shared<ui::View>(ui::Rect{12, 15, 120, 22});
        root->addSubview(container);
        auto label = ui::TextField::labelWithString("");
        label->setFrame({136, 17, 55, 18});
        label->setAlignment(ui::TextAlignment::Center);
        root->addSubview(label);
        // viewDidLoad relies on both outlets: without either one setUpSlider adds no slider.
        controller->preAmpSliderContainer = container;
        controller->preAmpValueLabel = label;
        controller->setView(root);
        return true;
    });
    // The same name is the key for the nib builder and for the class's factory.
    ui::ClassRegistry::registerClass(kNibName, [] { return std::make_shared<OVPreAmpPopOverVC>(); });
}

std::string OVPreAmpPopOverVC::gainText(float gain) {
    fnd::NumberFormatter formatter;
    // At most one decimal is shown, so a gain of 2.34 reads "2.3 dB".
    formatter.setMaximumFractionDigits(1);
    return formatter.stringFromNumber(gain) + " dB";
}

void OVPreAmpPopOverVC::viewDidLoad() {
    OVPreAmpPopOverPanel::viewDidLoad();
    // setUpSlider dereferences the model without checking, so one must exist from here on.
    if (!preampGainVM()) {
        setPreampGainVM(std::make_shared<OVPreampGainVM>(OVEffectsPanelsServices{}));
    }
    setUpSlider();
    updateLabel();
}

void OVPreAmpPopOverVC::setUpSlider() {
    if (!preAmpSliderContainer || !preAmpValueLabel) {
        return;
    }
    const OVPreampGainVM& model = *preampGainVM();
    auto slider = std::make_shared<OVOrvoGradientSlider>(preAmpSliderContainer->frame());
    preAmpSlider = slider;
    slider->setSliderTrackFillColor(kTrackFillColor);
    slider->setUseAlternateGradient(true);
    slider->setShouldAddStroke(false);
    if (OVOrvoSliderCell* cell = slider->orvoCell()) {
        cell->setUseEllipticalKnob(true);
    }
    slider->setTarget(this);
    slider->setAction(ui::Action("preAmpSliderValueChanged", &OVPreAmpPopOverVC::preAmpSliderValueChanged));
    // Without a pre-amplifier the model's bounds collapse to 0: the slider keeps the usual span so that its 0 sits
    // in the middle, greyed out, since there is no gain to move.
    const bool hasPreamp = model.preampEffectState();
    slider->setMinValue(hasPreamp ? model.minimumGaonLevel() : kGainBound.first);
    slider->setMaxValue(hasPreamp ? model.maximumGainLevel() : kGainBound.second);
    // Set after the range, so that the gain is held against the limits just chosen.
    slider->setDoubleValue(model.preampGainLevel());
    slider->setDeactiveState(!hasPreamp);
    slider->setEnabled(hasPreamp);
    // Added before the constraints are activated, because these tie it to the container and both
    // views must be in one tree.
    preAmpSliderContainer->addSubview(slider);
    // From here the four edge constraints size the slider to the container, in place of the frame
    // it was made with.
    slider->setTranslatesAutoresizingMaskIntoConstraints(false);
    ui::LayoutConstraint::activateConstraints({
        slider->leadingAnchor().constraintEqualToAnchor(preAmpSliderContainer->leadingAnchor()),
        slider->trailingAnchor().constraintEqualToAnchor(preAmpSliderContainer->trailingAnchor()),
        slider->topAnchor().constraintEqualToAnchor(preAmpSliderContainer->topAnchor()),
        slider->bottomAnchor().constraintEqualToAnchor(preAmpSliderContainer->bottomAnchor()),
    });
    preAmpValueLabel->setTextColor(kLabelColor);
}

void OVPreAmpPopOverVC::updateLabel() {
    // Does nothing until both the label and the model exist, so it may be called early.
    if (preAmpValueLabel && preampGainVM()) {
        preAmpValueLabel->setStringValue(gainText(preampGainVM()->preampGainLevel()));
    }
}

void OVPreAmpPopOverVC::preAmpSliderValueChanged() {
    if (!preAmpSlider || !preampGainVM()) {
        return;
    }
    // The order matters: updateLabel reads the gain from the model, so the model must have it
    // first. preAmpValueDidChange comes last, once the model and the label are both up to date.
    preampGainVM()->setPreampGain(static_cast<float>(preAmpSlider->doubleValue()));
    updateLabel();
    preAmpValueDidChange();
}
