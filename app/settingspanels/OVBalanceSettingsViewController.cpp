/*
 * Runs a panel that shows and sets the left/right balance of an audio device and can lock it to
 * the centre. Loading the view builds the controls, gives them their range, titles and stored
 * lock, then reads the device. Each user action writes first, to the device, the stored settings
 * or the leveller, and then refreshes the controls from what the device reports. Which device is
 * read and written depends on the capture mode, which is looked up anew each time rather than kept
 * here, so the settings and the device manager hold the shared state.
 */
#include "app/settingspanels/OVBalanceSettingsViewController.h"

#include "app/controls/OVCheckBox.h"
#include "app/controls/OVCustomButton.h"
#include "app/controls/OVFont.h"
#include "app/devices/DeviceFunctions.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/settings/OVDefaults.h"
#include "app/settingspanels/OVAudioSettingsEnvironment.h"
#include "app/volumeviews/OVBalanceSlider.h"
#include "frameworks/audiohelper/LTVolumeLeveller.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

#include <string>
#include <string_view>

namespace {

constexpr const char* kShouldUseTapPlaythrough = "ShouldUseTapPlaythrough";

// Layout, top-down in the flipped root view.
constexpr double kSliderWidth = 300;
constexpr double kSliderX = (OVBalanceSettingsViewController::kWidth - kSliderWidth) / 2;
constexpr double kSliderTop = 60;
constexpr double kSliderHeight = 22;
constexpr double kLabelWidth = 60;
constexpr double kLabelHeight = 18;
constexpr double kLabelGap = 8;
constexpr double kLockTop = 110;
constexpr double kCheckBoxSize = 18;
constexpr double kLockTitleWidth = 220;
constexpr double kResetWidth = 80;
constexpr double kResetHeight = 24;
constexpr double kResetTop = 150;
constexpr double kDisabledAlpha = 0.5;

// Puts the origin at the top left, so a larger top value lies lower: the slider spans 60 to 82 and
// the lock row starts below it at 110.
class FlippedView : public ui::View {
public:
    using ui::View::View;
    bool isFlipped() const override { return true; }
};

// The key doubles as the text when there is no main bundle, so keys have to be readable wording.
std::string localized(std::string_view key) {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key, key) : std::string(key);
}

bool usesTapPlaythrough() {
    return OVDefaults::sharedDefaults()->boolForKey(kShouldUseTapPlaythrough, false);
}

// Tap capture, or no software rendering: the output itself carries the balance.
bool outputCarriesBalance() {
    return usesTapPlaythrough() || !OVAudioSettingsEnvironment::current().isSoftRendering();
}

// An unreadable mute is no mute: whether the balance can be set is asked separately.
bool isMuted(hal::ObjectID device) {
    return isDeviceMuted(device).value_or(false);
}

// Device 0 stands for no device and is ruled out before the mute and balance queries run. A muted
// device counts as unchangeable even if its balance could be set.
bool isBalanceChangeable(hal::ObjectID device) {
    return device != 0 && !isMuted(device) && isBalanceSettable(device);
}

// Localizes the key itself, so callers pass the key and not wording that is already translated.
ui::AttributedString titleWith(const std::string& key, ui::TextAlignment alignment, double size) {
    ui::ParagraphStyle paragraph;
    paragraph.setAlignment(alignment);
    ui::TextAttributes attributes;
    attributes.font = OVFont::defaultExtraLightFontWithSize(size);
    attributes.foregroundColor = OVBalanceSettingsViewController::kTextColor;
    attributes.paragraphStyle = paragraph;
    return ui::AttributedString(localized(key), attributes);
}

} // namespace

OVBalanceSettingsViewController::OVBalanceSettingsViewController() : ui::ViewController(kNibName) {}

OVBalanceSettingsViewController::~OVBalanceSettingsViewController() {
    // Controls outlive a controller whose view someone else still holds: none may call into a freed one.
    const std::vector<ui::Control*> controls{balanceSlider.get(), balanceResetButton.get(),
                                             lockBalanceCheckButton.get(), lockBalanceTextButton.get()};
    for (ui::Control* control : controls) {
        // The controls are null if the view was never loaded, and one that has since been given
        // another target keeps it.
        if (control && control->target() == this) {
            control->setTarget(nullptr);
        }
    }
}

// Must run before the panel is requested by name from the class registry.
void OVBalanceSettingsViewController::registerNib() {
    ui::ClassRegistry::registerClass(kNibName, [] { return std::make_shared<OVBalanceSettingsViewController>(); });
}

// Tap capture is tested first and overrides software rendering. The result is one of the devices
// canChangeBalance() has checked for the same mode, so refresh() reads a balance only after that
// check has passed.
hal::ObjectID OVBalanceSettingsViewController::targetDevice() {
    const auto manager = OrvoDeviceManager::shared();
    if (usesTapPlaythrough()) {
        return manager->activeDeviceId();
    }
    if (OVAudioSettingsEnvironment::current().isSoftRendering()) {
        return manager->audioCaptureDevice();
    }
    return manager->activeDeviceId();
}

// With software rendering and no tap capture, both the output and the capture device must qualify,
// although the slider moves only the capture device. A muted output therefore disables the panel
// even when the capture device could be set.
bool OVBalanceSettingsViewController::canChangeBalance() {
    const auto manager = OrvoDeviceManager::shared();
    if (outputCarriesBalance()) {
        return isBalanceChangeable(manager->activeDeviceId());
    }
    return isBalanceChangeable(manager->activeDeviceId()) && isBalanceChangeable(manager->audioCaptureDevice());
}

void OVBalanceSettingsViewController::loadView() {
    auto root = std::make_shared<FlippedView>(ui::Rect{0, 0, kWidth, kHeight});
    constexpr uint32_t kCentred = ui::View::kMinXMargin | ui::View::kMaxXMargin;

    auto left = ui::TextField::labelWithString("");
    // The offset of 2 lines up the middles: the label spans 62 to 80 and the slider 60 to 82, both
    // centred on 71.
    left->setFrame({kSliderX - kLabelGap - kLabelWidth, kSliderTop + 2, kLabelWidth, kLabelHeight});
    auto right = ui::TextField::labelWithString("");
    right->setFrame({kSliderX + kSliderWidth + kLabelGap, kSliderTop + 2, kLabelWidth, kLabelHeight});

    auto slider = std::make_shared<OVBalanceSlider>(ui::Rect{kSliderX, kSliderTop, kSliderWidth, kSliderHeight});
    slider->setTarget(this);
    slider->setAction(ui::Action("changeBalance:", &OVBalanceSettingsViewController::changeBalance));

    // Centres box, gap and title as one group, 18 + 6 + 220 = 244 wide.
    const double lockX = (kWidth - kCheckBoxSize - 6 - kLockTitleWidth) / 2;
    auto check = std::make_shared<OVCheckBox>(ui::Rect{lockX, kLockTop, kCheckBoxSize, kCheckBoxSize});
    auto lockTitle = std::make_shared<ui::Button>(
        ui::Rect{lockX + kCheckBoxSize + 6, kLockTop - 2, kLockTitleWidth, kCheckBoxSize + 4});
    lockTitle->setBordered(false);
    // Box and title share one action, and the handler ignores its sender, so clicking either does
    // the same.
    for (ui::Button* button : {static_cast<ui::Button*>(check.get()), lockTitle.get()}) {
        button->setTarget(this);
        button->setAction(ui::Action("didCheckLockBalance:", &OVBalanceSettingsViewController::didCheckLockBalance));
    }

    auto reset = std::make_shared<OVCustomButton>(
        ui::Rect{(kWidth - kResetWidth) / 2, kResetTop, kResetWidth, kResetHeight});
    reset->setTarget(this);
    reset->setAction(ui::Action("resetBalance:", &OVBalanceSettingsViewController::resetBalance));

    for (const std::shared_ptr<ui::View>& view : std::vector<std::shared_ptr<ui::View>>{
             left, right, slider, check, lockTitle, reset}) {
        view->setAutoresizingMask(kCentred);
        root->addSubview(view);
    }
    // setUp() and refresh() use these members without null checks, so they have to be filled
    // before viewDidLoad() runs.
    leftLabel = left;
    rightLabel = right;
    balanceSlider = slider;
    lockBalanceCheckButton = check;
    lockBalanceTextButton = lockTitle;
    balanceResetButton = reset;
    setView(root);
}

void OVBalanceSettingsViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // Has to come before refresh(), which places the slider within the range set here and, for a
    // changeable device, leaves the slider's enabled state as the lock set it.
    setUp();
    refresh();
}

void OVBalanceSettingsViewController::setUp() {
    const bool locked = OVDefaults::sharedDefaults()->lockBalanceToCenterState();
    balanceSlider->setMinValue(0);
    balanceSlider->setMaxValue(1);
    balanceSlider->setEnabled(!locked);
    lockBalanceCheckButton->setState(locked ? 1 : 0);

    leftLabel->setAttributedStringValue(titleWith("Left", ui::TextAlignment::Center, 12));
    rightLabel->setAttributedStringValue(titleWith("Right", ui::TextAlignment::Center, 12));
    lockBalanceTextButton->setAttributedTitle(titleWith("Lock balance to center", ui::TextAlignment::Left, 14));
    balanceResetButton->setAttributedTitle(titleWith("Reset", ui::TextAlignment::Center, 14));

    // A clear background is no fill at all: filling with the clear colour would punch a hole through the tab.
    balanceResetButton->setBackgroundColor(std::nullopt);
    // The border is drawn by the layer, so the layer is requested before it is fetched.
    balanceResetButton->setWantsLayer(true);
    if (ui::Layer* layer = balanceResetButton->layer()) {
        layer->setCornerRadius(2);
        layer->setBorderWidth(1);
        layer->setBorderColor(kTextColor);
    }
}

void OVBalanceSettingsViewController::refresh() {
    const bool changeable = canChangeBalance();
    lockBalanceCheckButton->setEnabled(changeable);
    lockBalanceTextButton->setEnabled(changeable);
    lockBalanceCheckButton->refresh();
    if (!changeable) {
        balanceSlider->setEnabled(false);
        // Takes kCentre as a fraction of the range; with 0 to 1 this gives 0 + (1 - 0) * kCentre,
        // which is kCentre itself. The device is not read on this path.
        balanceSlider->setDoubleValue(balanceSlider->minValue() +
                                      (balanceSlider->maxValue() - balanceSlider->minValue()) * kCentre);
        balanceResetButton->setEnabled(false);
        balanceResetButton->setAlphaValue(kDisabledAlpha);
        return;
    }
    // The slider keeps its own enabled state, so the lock still holds it.
    balanceSlider->setDoubleValue(balanceOfDevice(targetDevice()));
    // An exact comparison, so even the slightest offset from the centre enables Reset.
    const bool offCentre = balanceSlider->doubleValue() != kCentre;
    balanceResetButton->setEnabled(offCentre);
    balanceResetButton->setAlphaValue(offCentre ? 1.0 : kDisabledAlpha);
}

// The refresh reads the balance back, so the slider ends on the value the device reports, which
// may differ from where it was dragged.
void OVBalanceSettingsViewController::changeBalance(ui::ActionTarget*) {
    setBalanceOfDevice(targetDevice(), static_cast<float>(balanceSlider->doubleValue()));
    refresh();
}

void OVBalanceSettingsViewController::resetBalance(ui::ActionTarget*) {
    setBalanceOfDevice(targetDevice(), static_cast<float>(kCentre));
    refresh();
}

// Toggles from the stored lock rather than the box's own state, so a click on the title works like
// one on the box. If the stored lock is off, the box goes to 1, the slider is disabled and true is
// stored.
void OVBalanceSettingsViewController::didCheckLockBalance(ui::ActionTarget*) {
    const auto defaults = OVDefaults::sharedDefaults();
    const bool wasLocked = defaults->lockBalanceToCenterState();
    lockBalanceCheckButton->setState(wasLocked ? 0 : 1);
    balanceSlider->setEnabled(wasLocked);
    defaults->setLockBalanceToCenterStateWithState(!wasLocked);
    defaults->synchronize();
    // The lock is stored before this point because the leveller is handed the value read back from
    // the settings. Without a leveller the stored value alone changes. The balance reset runs on
    // unlocking as well as on locking.
    if (LTVolumeLeveller* leveller = OVAudioSettingsEnvironment::current().leveller()) {
        leveller->setLockBalanceToCenter(defaults->lockBalanceToCenterState());
        leveller->resetBalance();
    }
    // Only locking centres the output directly; unlocking skips this write. With software
    // rendering and no tap capture it is skipped too.
    if (!wasLocked && outputCarriesBalance()) {
        setBalanceOfDevice(OrvoDeviceManager::shared()->activeDeviceId(), static_cast<float>(kCentre));
    }
    // Comes last so that the slider and Reset show the balance after any centring above.
    refresh();
}
