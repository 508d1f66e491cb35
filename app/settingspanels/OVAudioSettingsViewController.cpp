/*
 * Builds the audio settings page in code and keeps its rows in step with the stored settings, the
 * virtual device and the capture way. loadView lays out the rows, with two rival constraints
 * wherever rows may be hidden; viewDidLoad then styles them, picks the constraints and sets marks
 * and enabling. The toggle handlers start from the stored value, not from the box, because a row's
 * box and title share one handler. Tap capture reaches furthest: while it is on, the driver,
 * helper, stereo and prevent-sleep rows are disabled. Installers are kept in members until their
 * delegate call arrives.
 */
#include "app/settingspanels/OVAudioSettingsViewController.h"

#include "app/alerts/OVAlerts.h"
#include "app/alerts/OVCustomAlertWindowController.h"
#include "app/controls/HelpButton.h"
#include "app/controls/OVCheckBox.h"
#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVFont.h"
#include "app/controls/OVHorizontalOnePixelLine.h"
#include "app/controls/OVSmallStrokeButton.h"
#include "app/core/OVAppState.h"
#include "app/devices/OVDeviceAccessState.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/devicespanels/OVHelperViewController.h"
#include "app/devicespanels/OVMultiChannelComponentInstallController.h"
#include "app/devicespanels/OVStereoComponentInstallController.h"
#include "app/devicespanels/OVUninstallController.h"
#include "app/mainwindow/OVRouter.h"
#include "app/settings/OVDefaults.h"
#include "app/settingspanels/OVAudioSettingsEnvironment.h"
#include "frameworks/audiohelper/LTVolumeLeveller.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/LocalizedFormat.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/PlatformVersion.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

#include <string>
#include <string_view>
#include <vector>

namespace {

// The rows' texts, keys of the localisation table.
constexpr const char* kHideDriverTitle = "Hide driver when Orvo 3D is quit";
constexpr const char* kKeepHelperTitle = "Keep Helper running";
constexpr const char* kHideMicrophoneIndicatorTitle =
    "Turn on this setting to enable the feature to change volume of other audio applications.";
constexpr const char* kStereoComponentTitle = "Use Stereo Audio Component";
constexpr const char* kPreventSleepTitle = "Prevent Sleep";
constexpr const char* kVoiceIsolationTitle = "Show Voice isolation notification";
constexpr const char* kAutoSwitchTitle = "Autoswitch Stereo-Spatial Surround";
constexpr const char* kMicrophoneRecordingTitle = "Enable Microphone Recording using OrvoAudio";
constexpr const char* kLockCentreTitle = "Lock balance of your sound output device to center.";
constexpr const char* kBalanceFixOffTitle =
    "Turn on this if you are facing issue related to output device balance shifting.";
constexpr const char* kBalanceFixOnTitle =
    "Turn off this if you are facing issue related to output device balance shifting.";
constexpr const char* kUninstallTitle = "Uninstall Orvo 3D";
constexpr const char* kReinstallTitle = "Reinstall Orvo 3D";
// These are short labels for longer texts in the table, unlike the row titles, whose keys are
// readable as they stand.
constexpr const char* kMicrophoneIndicatorHelp = "Hide Microhone Indicator Message";
constexpr const char* kMicrophoneIndicatorImpact = "Hide Microhone Indicator impact Message";
constexpr const char* kMicrophoneIndicatorImpactList = "Hide Microhone Indicator impact List";
constexpr const char* kMicrophoneRecordingHelp = "Enable Microphone Recording using OrvoAudio Help Info";
constexpr const char* kBalanceShiftHelp =
    "Turn On/Off here option if you face any issue of audio balance moving left or right";
constexpr const char* kHelpImage = "autoeq_info";

// The two values for a pair of rival constraints. Only their order matters for which one wins;
// setPriorities hands out one of each, so a pair does not stay tied after it has run.
constexpr ui::LayoutPriority kPreferred = 750;
constexpr ui::LayoutPriority kYielding = 250;
constexpr double kDisabledAlpha = 0.5;
// Both alerts answer 0 for consent, and the handlers take any other answer as a refusal.
constexpr int64_t kProceedAnswer = 0;
constexpr int64_t kOKAnswer = 0;
// The installed component is recognised by the channel count of its device: 2 is the stereo one, 6
// the multichannel one. A count of 0 means that there is no device.
constexpr uint32_t kStereoChannels = 2;
constexpr uint32_t kMultiChannels = 6;
constexpr int64_t kTapsPlatformMajor = 15;

// Layout: rows down the left, top-down in the flipped root view.
constexpr double kMargin = 40;
constexpr double kTopMargin = 20;
constexpr double kSectionGap = 12;
constexpr double kRowGap = 8;
constexpr double kBoxSize = 18;
constexpr double kTitleGap = 8;
constexpr double kRowHeight = 22;
constexpr double kHelpSize = 16;
constexpr double kSeparatorGap = 14;
constexpr double kInstallButtonWidth = 150;
constexpr double kInstallButtonHeight = 28;

// With y growing downwards, "below" in the constraints of loadView means further down the page.
class FlippedView : public ui::View {
public:
    using ui::View::View;
    bool isFlipped() const override { return true; }
};

std::string localized(std::string_view key) {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key, key) : std::string(key);
}

std::shared_ptr<OVDefaults> defaults() {
    return OVDefaults::sharedDefaults();
}

// Every read of this page stores the default of a missing key, so a first opening leaves all of them written.
bool stored(const char* key, bool defaultValue) {
    // As the first read writes the default, each key must be read with the same default everywhere
    // on this page. If two places disagreed, whichever ran first would decide the setting.
    return defaults()->boolForKey(key, defaultValue);
}

// Writes straight to the user defaults. It serves the flag that silences the prevent-sleep notice;
// the settings themselves are changed through the setters of OVDefaults.
void store(const char* key, bool value) {
    fnd::UserDefaults::standardUserDefaults()->setBool(key, value);
}

void post(const char* name, const fnd::Value& userInfo = {}) {
    fnd::NotificationCenter::defaultCenter().post(name, nullptr, userInfo);
}

bool tapCaptureOn() {
    // Read again at every call and never kept in the panel, so the enabling methods follow the
    // stored flag and not what a box happens to show.
    return stored(OVAudioSettingsViewController::kShouldUseTapPlaythrough, false);
}

// Shared by applyAppearance and the balance-fix handler, so a title that is replaced later looks
// the same as the ones set at the start.
ui::AttributedString rowTitle(const std::string& text) {
    ui::ParagraphStyle paragraph;
    paragraph.setAlignment(ui::TextAlignment::Left);
    paragraph.setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
    ui::TextAttributes attributes;
    attributes.font = OVFont::defaultExtraLightFontWithSize(15);
    attributes.foregroundColor = OVAudioSettingsViewController::kRowTitleColor;
    attributes.paragraphStyle = paragraph;
    return ui::AttributedString(text, attributes);
}

// For outlets held weakly, whose views live only as long as the view tree owns them. Before
// loadView, or after the view has gone, the call does nothing.
template <typename T> void setState(const std::weak_ptr<T>& box, bool on) {
    if (auto strong = box.lock()) {
        strong->setState(on ? 1 : 0);
    }
}

// A shared pointer does not match the template above, so the outlets that the panel owns itself
// come here.
void setState(const std::shared_ptr<OVCheckBox>& box, bool on) {
    if (box) {
        box->setState(on ? 1 : 0);
    }
}

// A row's check box and title are enabled together and drawn dimmed while disabled.
void enableRow(ui::Control* box, ui::Control* title, bool enabled) {
    // Either pointer may be null, as callers pass the result of a weak outlet's lock(); the
    // control that is there is still updated.
    for (ui::Control* control : {box, title}) {
        if (control) {
            control->setEnabled(enabled);
            control->setAlphaValue(enabled ? 1.0 : kDisabledAlpha);
        }
    }
    // The cast gives null for a null box, so a missing one needs no test of its own.
    if (auto* check = dynamic_cast<OVCheckBox*>(box)) {
        check->refresh();
    }
}

void hideAll(std::initializer_list<ui::View*> views, bool hidden) {
    for (ui::View* view : views) {
        if (view) {
            view->setHidden(hidden);
        }
    }
}

// Makes the first constraint win at 750 and the second give way at 250. Calling it with the
// arguments swapped turns the layout round again, and nothing has to be removed or added. Expired
// constraints are skipped.
void setPriorities(const std::weak_ptr<ui::LayoutConstraint>& preferred,
                   const std::weak_ptr<ui::LayoutConstraint>& yielding) {
    if (auto constraint = preferred.lock()) {
        constraint->setPriority(kPreferred);
    }
    if (auto constraint = yielding.lock()) {
        constraint->setPriority(kYielding);
    }
}

std::shared_ptr<ui::TextField> sectionLabel(ui::View& root) {
    auto label = ui::TextField::labelWithString("");
    // Without this the label's frame would be turned into constraints of its own, which would
    // compete with the ones loadView adds.
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    root.addSubview(label);
    return label;
}

std::shared_ptr<HelpButton> helpButton(ui::View& root) {
    auto button = std::make_shared<HelpButton>(ui::Rect{0, 0, kHelpSize, kHelpSize}, ui::Image::named(kHelpImage),
                                               ui::Image::named(kHelpImage));
    button->setBordered(false);
    button->setTranslatesAutoresizingMaskIntoConstraints(false);
    root.addSubview(button);
    return button;
}

// Two constraints of which the layout holds the one with the higher priority. Installed optional, so that their
// priorities may change later.
std::shared_ptr<ui::LayoutConstraint> optionalConstraint(std::shared_ptr<ui::LayoutConstraint> constraint) {
    // Both halves of a pair start equal at 250, so the position is undecided until
    // applyLayoutPriorities or applyMicrophoneRecordingRow has raised one of them.
    constraint->setPriority(kYielding);
    return constraint;
}

} // namespace

OVAudioSettingsViewController::OVAudioSettingsViewController() : ui::ViewController(kNibName) {}

OVAudioSettingsViewController::~OVAudioSettingsViewController() {
    // An installer window that is still up must not call back into a panel that is gone: its owner is held weakly,
    // and the window stays until its own buttons close it.
    if (stereoInstaller) {
        stereoInstaller->setDelegate({});
    }
    if (multiChannelInstaller) {
        multiChannelInstaller->setDelegate({});
    }
    // A panel that was never shown has no views to clear, and view() must not be asked for one
    // this late.
    if (!isViewLoaded()) {
        return;
    }
    // Walks the whole tree with a stack of its own, so rows, help buttons and install buttons are
    // all reached without a list to maintain. Only controls that still point at this panel are
    // changed. The target is a plain pointer, and a view that someone else keeps alive would
    // otherwise call a destroyed object.
    std::vector<ui::View*> pending{view().get()};
    while (!pending.empty()) {
        ui::View* current = pending.back();
        pending.pop_back();
        if (auto* control = dynamic_cast<ui::Control*>(current); control && control->target() == this) {
            control->setTarget(nullptr);
        }
        for (const auto& child : current->subviews()) {
            pending.push_back(child.get());
        }
    }
}

// Registers the page together with what it opens: the storyboard of the component installers and
// the nib of the help pop-overs. It has to run before the page is used, since an installer that
// cannot be found is silently not shown.
void OVAudioSettingsViewController::registerNib() {
    ui::ClassRegistry::registerClass(kNibName, [] { return std::make_shared<OVAudioSettingsViewController>(); });
    OVStereoComponentInstallController::registerStoryboard();
    OVHelperViewController::registerNib();
}

// Returns 0 when there is no virtual device. Callers compare with 2 or 6, so 0 counts as neither:
// the stereo box is then off, and a click on it offers the stereo component.
uint32_t OVAudioSettingsViewController::virtualDeviceChannelCount() {
    // Looked up when the manager has none: a component just installed is a new device.
    const hal::ObjectID device = OrvoDeviceManager::shared()->orvoDevice();
    return device == 0 ? 0 : OrvoDeviceManager::channelsCountOfActiveDevice(device);
}

template <typename Delegate> std::weak_ptr<Delegate> OVAudioSettingsViewController::weakDelegate() {
    // The pointer made here shares the panel's ownership but points at its delegate base. Only a
    // weak pointer leaves the method, so an installer cannot keep the panel alive. The panel must
    // already be owned by a shared pointer, which rules out calling this from the constructor.
    return std::shared_ptr<Delegate>(shared_from_this(), static_cast<Delegate*>(this));
}

// ---- The view.

void OVAudioSettingsViewController::loadView() {
    auto root = std::make_shared<FlippedView>(ui::Rect{0, 0, kWidth, kHeight});
    ui::View& r = *root;
    // Collected here and activated in one go at the end, because a constraint between two views
    // needs both of them in the same tree by then. A constraint that is created but not pushed
    // here has no effect.
    std::vector<std::shared_ptr<ui::LayoutConstraint>> constraints;

    auto background = std::make_shared<OVCustomBackgroundView>(r.bounds());
    background->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    // Added before all other views so that it lies behind them. It follows the root through its
    // autoresizing mask and needs no constraints.
    r.addSubview(background);
    backgroundView = background;

    struct Row {
        std::shared_ptr<OVCheckBox> box;
        std::shared_ptr<ui::Button> title;
    };
    // Makes a box and a title that act alike: both carry the same target and action. It fixes the
    // size and the horizontal place only; the caller still has to add the top constraint,
    // otherwise the row has no defined height on the page.
    const auto makeRow = [&](void (OVAudioSettingsViewController::*handler)(ui::ActionTarget*), const char* name) {
        Row row{std::make_shared<OVCheckBox>(ui::Rect{0, 0, kBoxSize, kBoxSize}),
                std::make_shared<ui::Button>(ui::Rect{0, 0, 100, kRowHeight})};
        row.title->setBordered(false);
        for (const std::shared_ptr<ui::Button>& button : {std::shared_ptr<ui::Button>(row.box), row.title}) {
            button->setTarget(this);
            button->setAction(ui::Action(name, handler));
            button->setTranslatesAutoresizingMaskIntoConstraints(false);
            r.addSubview(button);
        }
        constraints.push_back(row.box->leadingAnchor().constraintEqualToAnchor(r.leadingAnchor(), kMargin));
        constraints.push_back(row.box->widthAnchor().constraintEqualToConstant(kBoxSize));
        constraints.push_back(row.box->heightAnchor().constraintEqualToConstant(kBoxSize));
        constraints.push_back(row.title->leadingAnchor().constraintEqualToAnchor(row.box->trailingAnchor(), kTitleGap));
        constraints.push_back(row.title->centerYAnchor().constraintEqualToAnchor(row.box->centerYAnchor()));
        constraints.push_back(row.title->heightAnchor().constraintEqualToConstant(kRowHeight));
        // Keeps the title at least 56 points from the right edge, 40 for the margin and 16 for a
        // help button. It is an upper limit, so a short title stays short and the help button
        // follows right after its text.
        constraints.push_back(
            row.title->trailingAnchor().constraintLessThanOrEqualToAnchor(r.trailingAnchor(), -kMargin - kHelpSize));
        return row;
    };
    const auto below = [&](ui::View& view, ui::View& above, double gap) {
        return view.topAnchor().constraintEqualToAnchor(above.bottomAnchor(), gap);
    };
    // The button hangs on the title's trailing edge and so moves with the length of the translated
    // text.
    const auto helpAfter = [&](Row& row, void (OVAudioSettingsViewController::*handler)(ui::ActionTarget*),
                               const char* name) {
        auto help = helpButton(r);
        help->setTarget(this);
        help->setAction(ui::Action(name, handler));
        constraints.push_back(help->leadingAnchor().constraintEqualToAnchor(row.title->trailingAnchor(), 4));
        constraints.push_back(help->centerYAnchor().constraintEqualToAnchor(row.box->centerYAnchor()));
        constraints.push_back(help->widthAnchor().constraintEqualToConstant(kHelpSize));
        constraints.push_back(help->heightAnchor().constraintEqualToConstant(kHelpSize));
        return help;
    };
    // The line gets no vertical place here. Both callers add two rival constraints for it, because
    // the last visible row above a line can change.
    const auto separator = [&](ui::View& above) {
        auto line = std::make_shared<OVHorizontalOnePixelLine>(ui::Rect{0, 0, kWidth, 1});
        line->setTranslatesAutoresizingMaskIntoConstraints(false);
        r.addSubview(line);
        constraints.push_back(line->leadingAnchor().constraintEqualToAnchor(r.leadingAnchor(), kMargin));
        constraints.push_back(line->trailingAnchor().constraintEqualToAnchor(r.trailingAnchor(), -kMargin));
        constraints.push_back(line->heightAnchor().constraintEqualToConstant(1));
        (void)above;
        return line;
    };
    // Without a view above, the gap is ignored and the label goes 20 points below the top of the
    // page, which is why the first section can pass 0.
    const auto sectionUnder = [&](const std::shared_ptr<ui::TextField>& label, ui::View* above, double gap) {
        constraints.push_back(label->leadingAnchor().constraintEqualToAnchor(r.leadingAnchor(), kMargin));
        constraints.push_back(above ? below(*label, *above, gap)
                                    : label->topAnchor().constraintEqualToAnchor(r.topAnchor(), kTopMargin));
    };

    // General.
    auto general = sectionLabel(r);
    sectionUnder(general, nullptr, 0);
    generalSectionLabel = general;

    Row microphone = makeRow(&OVAudioSettingsViewController::handleAudioComponentInstallStateaction,
                             "handleAudioComponentInstallStateaction:");
    constraints.push_back(below(*microphone.box, *general, kSectionGap));
    hideMicrophoneIndicatorCheckbox = microphone.box;
    hideMicrophoneIndicatorButton = microphone.title;
    microphoneIndicatorInfoButton =
        helpAfter(microphone, &OVAudioSettingsViewController::showHideMicrophoneIndicatorHelpInfo,
                  "showHideMicrophoneIndicatorHelpInfo:");

    Row hideDriver =
        makeRow(&OVAudioSettingsViewController::handleHideDriverStateAction, "handleHideDriverStateAction:");
    // The first row can be hidden, but a hidden view keeps its place in the layout. So this row
    // has two possible tops: below the microphone row, or directly below the section label, where
    // it covers the space of the hidden row. applyLayoutPriorities chooses between them.
    auto topDefault = optionalConstraint(below(*hideDriver.box, *microphone.box, kRowGap + kRowHeight - kBoxSize));
    auto topSecondary = optionalConstraint(below(*hideDriver.box, *general, kSectionGap));
    constraints.push_back(topDefault);
    constraints.push_back(topSecondary);
    hideDriverTopConstraintDefault = topDefault;
    hideDriverTopConstraintSecondary = topSecondary;
    hideDriverCheckBox = hideDriver.box;
    hideDriverButton = hideDriver.title;

    // The distance between boxes, 8 + 22 - 18 = 12 points. The title is 22 high and centred on an
    // 18-point box, standing out by 2 on each side, so a gap of 12 between boxes leaves 8 between
    // titles and repeats the rows every 30 points.
    const double rowStep = kRowGap + kRowHeight - kBoxSize;
    Row keepHelper = makeRow(&OVAudioSettingsViewController::handleKeepHelperRunningStateaction,
                             "handleKeepHelperRunningStateaction:");
    // Every row from here on hangs on the one before it, so when the hide-driver row moves up, all
    // that follows moves along with it.
    constraints.push_back(below(*keepHelper.box, *hideDriver.box, rowStep));
    keepHelperRunningCheckBox = keepHelper.box;
    keepHelperRunningButton = keepHelper.title;

    Row preventSleep =
        makeRow(&OVAudioSettingsViewController::enablePreventSleepStateChange, "enablePreventSleepStateChange:");
    constraints.push_back(below(*preventSleep.box, *keepHelper.box, rowStep));
    preventSleepCheckBox = preventSleep.box;
    preventSleepButton = preventSleep.title;
    preventSleepHelpButton =
        helpAfter(preventSleep, &OVAudioSettingsViewController::showPreventSleepHelpInfo, "showPreventSleepHelpInfo:");

    Row stereo = makeRow(&OVAudioSettingsViewController::switchToStereoAudioComponent, "switchToStereoAudioComponent:");
    constraints.push_back(below(*stereo.box, *preventSleep.box, rowStep));
    switchToStereoCheckbox = stereo.box;
    switchToStereoButton = stereo.title;

    Row voice =
        makeRow(&OVAudioSettingsViewController::showVoiceIsolationNotification, "showVoiceIsolationNotification:");
    constraints.push_back(below(*voice.box, *stereo.box, rowStep));
    showVoiceIsolationNotifyCheckbox = voice.box;
    showVoiceIsolationNotifyButton = voice.title;

    Row autoSwitch = makeRow(&OVAudioSettingsViewController::enableAutoSwitchingBetweenSterioAndSpatial3D,
                             "enableAutoSwitchingBetweenSterioAndSpatial3D:");
    constraints.push_back(below(*autoSwitch.box, *voice.box, rowStep));
    autoSwitchStereoSpatialCheckbox = autoSwitch.box;
    autoSwitchStereoSpatialButton = autoSwitch.title;

    Row recording = makeRow(&OVAudioSettingsViewController::enableMicrophoneRecordingUsingOrvoAudio,
                            "enableMicrophoneRecordingUsingOrvoAudio:");
    constraints.push_back(below(*recording.box, *autoSwitch.box, rowStep));
    enableMicrophoneRecordingUsingOrvoAudioCheckbox = recording.box;
    enableMicrophoneRecordingUsingOrvoAudioButton = recording.title;
    enableMicrophoneRecordingUsingOrvoAudioInfoButton =
        helpAfter(recording, &OVAudioSettingsViewController::enableMicrophoneRecordingUsingOrvoAudioHelpInfo,
                  "enableMicrophoneRecordingUsingOrvoAudioHelpInfo:");

    auto line1 = separator(*recording.box);
    // With the recording row hidden the line moves up to the auto-switch row, by 12 + 18 = 30
    // points. applyMicrophoneRecordingRow makes the choice.
    auto underRecording = optionalConstraint(below(*line1, *recording.box, kSeparatorGap));
    auto underAutoSwitch = optionalConstraint(below(*line1, *autoSwitch.box, kSeparatorGap));
    constraints.push_back(underRecording);
    constraints.push_back(underAutoSwitch);
    autoSwitchMicrophoneOptionConstraint = underRecording;
    autoSwitchBottomLineConstraint = underAutoSwitch;
    horizontalSeparator1 = line1;

    // Balance: the lock row; the balance-fix row under it stays hidden.
    auto balance = sectionLabel(r);
    // The section hangs on the line and not on a row, so it follows whichever place the line
    // takes.
    sectionUnder(balance, line1.get(), kSeparatorGap);
    balanceSectionLabel = balance;

    Row lock = makeRow(&OVAudioSettingsViewController::handleLockCenterBalanceStateChange,
                       "handleLockCenterBalanceStateChange:");
    constraints.push_back(below(*lock.box, *balance, kSectionGap));
    lockCenterBalanceCheckBox = lock.box;
    lockCenterBalanceButton = lock.title;

    Row balanceFix = makeRow(&OVAudioSettingsViewController::handleBalanceshiftNotifyStateChange,
                             "handleBalanceshiftNotifyStateChange:");
    constraints.push_back(below(*balanceFix.box, *lock.box, rowStep));
    balanceShiftNotifyCheckBox = balanceFix.box;
    balanceShiftNotifyButton = balanceFix.title;
    balanceFixNotifyHelpButton =
        helpAfter(balanceFix, &OVAudioSettingsViewController::showBalanceShiftInfo, "showBalanceShiftInfo:");

    auto line2 = separator(*lock.box);
    // The same pattern as for the first line: one constraint for a hidden balance-fix row and one
    // for a visible one. applyLayoutPriorities hides that row and lets this first constraint win.
    auto underLock = optionalConstraint(below(*line2, *lock.box, kSeparatorGap));
    auto underBalanceFix = optionalConstraint(below(*line2, *balanceFix.box, kSeparatorGap));
    constraints.push_back(underLock);
    constraints.push_back(underBalanceFix);
    pixelLineBottomConstraintToBalance = underLock;
    pixelLineBottomConstraintToInstallation = underBalanceFix;
    horizontalSeparator2 = line2;

    // Installation.
    auto installation = sectionLabel(r);
    sectionUnder(installation, line2.get(), kSeparatorGap);
    installationSectionLabel = installation;

    // Both buttons share the same top and size. The caller adds the leading constraint, as only
    // the first button starts at the margin.
    const auto installButton = [&](void (OVAudioSettingsViewController::*handler)(ui::ActionTarget*),
                                   const char* name) {
        auto button = std::make_shared<OVSmallStrokeButton>(ui::Rect{0, 0, kInstallButtonWidth, kInstallButtonHeight});
        button->setTarget(this);
        button->setAction(ui::Action(name, handler));
        button->setTranslatesAutoresizingMaskIntoConstraints(false);
        r.addSubview(button);
        constraints.push_back(below(*button, *installation, kSectionGap));
        constraints.push_back(button->widthAnchor().constraintEqualToConstant(kInstallButtonWidth));
        constraints.push_back(button->heightAnchor().constraintEqualToConstant(kInstallButtonHeight));
        return button;
    };
    auto uninstallNow = installButton(&OVAudioSettingsViewController::uninstall, "uninstall:");
    constraints.push_back(uninstallNow->leadingAnchor().constraintEqualToAnchor(r.leadingAnchor(), kMargin));
    auto reinstallNow = installButton(&OVAudioSettingsViewController::reinstall, "reinstall:");
    constraints.push_back(
        reinstallNow->leadingAnchor().constraintEqualToAnchor(uninstallNow->trailingAnchor(), kSectionGap));
    uninstallButton = uninstallNow;
    reinstallButton = reinstallNow;

    ui::LayoutConstraint::activateConstraints(constraints);
    setView(root);
}

// Runs once the views exist. The constraint pairs are decided and the check marks set here for the
// first time; before that the pairs are tied and the boxes show nothing from the settings.
void OVAudioSettingsViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    applyAppearance();
    applyLayoutPriorities();
    applyStoredStates();
    applyEnablement();
    applyPreventSleepEnablement();
    applyMicrophoneRecordingRow();
    if (auto reinstallNow = reinstallButton.lock()) {
        // This button hangs on the uninstall button and nothing hangs on it, so hiding it shifts
        // no other view.
        reinstallNow->setHidden(true);
    }
}

// Uses the background and the two lines without testing them, so loadView must have run. The
// labels and buttons are tested one by one, as their outlets may be empty.
void OVAudioSettingsViewController::applyAppearance() {
    backgroundView->setBackgroundColor(kBackgroundColor);
    backgroundView->setNeedsDisplayInRect(backgroundView->bounds());
    horizontalSeparator1->setLineColor(kSeparatorColor);
    horizontalSeparator2->setLineColor(kSeparatorColor);

    ui::TextAttributes section;
    section.font = OVFont::SFUITextLightFontWithSize(22);
    section.foregroundColor = kSectionColor;
    const std::pair<std::weak_ptr<ui::TextField>, const char*> sections[] = {
        {generalSectionLabel, "General"}, {balanceSectionLabel, "Balance"}, {installationSectionLabel, "Installation"}};
    for (const auto& [label, key] : sections) {
        if (auto field = label.lock()) {
            field->setAttributedStringValue(ui::AttributedString(localized(key), section));
        }
    }

    // The plain pointers outlast the temporary locks because the view tree owns the buttons. The
    // balance-fix title is not in this list, as its text depends on the state and is set by that
    // row's handler.
    const std::pair<ui::Button*, std::string> titles[] = {
        {hideDriverButton.lock().get(), localized(kHideDriverTitle)},
        {keepHelperRunningButton.lock().get(), localized(kKeepHelperTitle)},
        {hideMicrophoneIndicatorButton.lock().get(),
         fnd::LocalizedFormat::format("%@", localized(kHideMicrophoneIndicatorTitle))},
        {switchToStereoButton.lock().get(), localized(kStereoComponentTitle)},
        {preventSleepButton.get(), localized(kPreventSleepTitle)},
        {showVoiceIsolationNotifyButton.lock().get(), localized(kVoiceIsolationTitle)},
        {autoSwitchStereoSpatialButton.lock().get(), localized(kAutoSwitchTitle)},
        {enableMicrophoneRecordingUsingOrvoAudioButton.get(), localized(kMicrophoneRecordingTitle)},
        {lockCenterBalanceButton.lock().get(), localized(kLockCentreTitle)},
    };
    for (const auto& [button, title] : titles) {
        if (button) {
            button->setAttributedTitle(rowTitle(title));
        }
    }

    ui::ParagraphStyle centred;
    centred.setAlignment(ui::TextAlignment::Center);
    centred.setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
    ui::TextAttributes install;
    install.font = OVFont::settingsExtraLightFontWithSize(13);
    install.foregroundColor = kInstallTitleColor;
    install.paragraphStyle = centred;
    const std::pair<std::weak_ptr<OVSmallStrokeButton>, const char*> installs[] = {{uninstallButton, kUninstallTitle},
                                                                                   {reinstallButton, kReinstallTitle}};
    for (const auto& [weak, key] : installs) {
        if (auto button = weak.lock()) {
            const std::string title = localized(key);
            button->setAttributedTitle(ui::AttributedString(title, install));
            button->setStrokeColor(kInstallStrokeColor);
            button->setFillColor(kInstallStrokeColor);
            button->setCornerRadius(3);
            // A title too long for the 150-point button is cut off at its end, so the tool tip
            // gives it in full.
            button->setToolTip(title);
        }
    }
}

void OVAudioSettingsViewController::applyLayoutPriorities() {
    hideAll({balanceShiftNotifyCheckBox.lock().get(), balanceShiftNotifyButton.lock().get(),
             balanceFixNotifyHelpButton.lock().get()},
            true);
    // The balance-fix row has just been hidden, so the line has to sit right under the lock row;
    // otherwise an empty row would remain between them.
    setPriorities(pixelLineBottomConstraintToBalance, pixelLineBottomConstraintToInstallation);
    // Process taps, and with them the microphone-indicator option, came with platform version 15.0.
    const sys::PlatformVersion::Version platform = sys::PlatformVersion::current();
    // Only the major number counts: 14.7 does not offer the option, while 15.0 and anything later
    // does. The choice of the constraint and the hiding of the row below must both follow this one
    // value, or the rows would overlap or leave a gap.
    const bool tapsOffered = platform.major >= kTapsPlatformMajor;
    if (tapsOffered) {
        setPriorities(hideDriverTopConstraintDefault, hideDriverTopConstraintSecondary);
    } else {
        setPriorities(hideDriverTopConstraintSecondary, hideDriverTopConstraintDefault);
    }
    hideAll({hideMicrophoneIndicatorCheckbox.lock().get(), hideMicrophoneIndicatorButton.lock().get(),
             microphoneIndicatorInfoButton.get()},
            !tapsOffered);
}

// Sets every mark from its source without writing a user's choice; the only writes are the
// defaults that stored() adds for missing keys.
void OVAudioSettingsViewController::applyStoredStates() {
    const bool tap = tapCaptureOn();
    const uint32_t channels = virtualDeviceChannelCount();
    setState(hideDriverCheckBox, stored(kShouldHideDriverOnAppQuit, true));
    setState(keepHelperRunningCheckBox, stored(kKeepHelperRunningState, true));
    setState(hideMicrophoneIndicatorCheckbox, tap);
    // With tap capture on, the box shows off even if the stored value is true. That value is not
    // changed, so the user's choice survives the time with tap capture.
    setState(preventSleepCheckBox, stored(kEnablePreventSleep, false) && !tap);
    setState(showVoiceIsolationNotifyCheckbox, stored(kShowVoiceIsolationNotification, true));
    setState(autoSwitchStereoSpatialCheckbox, stored(kAutoSwitchingStereoAndSpatial3D, false));
    setState(enableMicrophoneRecordingUsingOrvoAudioCheckbox, stored(kEnableOrvoAudioMicrohoneRecording, false));
    setState(balanceShiftNotifyCheckBox, stored(kIsBalanceIssueExist, false));
    // This box mirrors the installed device and no setting: 2 channels give on, 6 or no device
    // give off.
    setState(switchToStereoCheckbox, channels == kStereoChannels);
    setState(lockCenterBalanceCheckBox, stored(kLockCenterBalanceState, false));
}

// The helper row can be used only if the driver is kept at quit and tap capture is off. With tap
// off and hide-driver on, for example, the helper row is dimmed while the other two can be used.
void OVAudioSettingsViewController::applyEnablement() {
    const bool tap = tapCaptureOn();
    const bool hideDriver = stored(kShouldHideDriverOnAppQuit, true);
    enableRow(keepHelperRunningCheckBox.lock().get(), keepHelperRunningButton.lock().get(), !tap && !hideDriver);
    enableRow(hideDriverCheckBox.lock().get(), hideDriverButton.lock().get(), !tap);
    enableRow(switchToStereoCheckbox.lock().get(), switchToStereoButton.lock().get(), !tap);
}

// Kept apart from applyEnablement because the capture handler needs this part alone when it leaves
// early to wait for an installer. The help button is switched too, as enableRow knows only the box
// and the title.
void OVAudioSettingsViewController::applyPreventSleepEnablement() {
    const bool tap = tapCaptureOn();
    enableRow(preventSleepCheckBox.get(), preventSleepButton.get(), !tap);
    if (preventSleepHelpButton) {
        preventSleepHelpButton->setEnabled(!tap);
    }
}

void OVAudioSettingsViewController::applyMicrophoneRecordingRow() {
    // Whether the row is offered at all comes from a stored flag that counts as false while
    // missing. This is not the row's own on/off setting, which has a separate key.
    const bool supported = stored(kSupportsOrvoAudioMicrohoneRecording, false);
    if (supported) {
        setPriorities(autoSwitchMicrophoneOptionConstraint, autoSwitchBottomLineConstraint);
    } else {
        setPriorities(autoSwitchBottomLineConstraint, autoSwitchMicrophoneOptionConstraint);
    }
    hideAll({enableMicrophoneRecordingUsingOrvoAudioCheckbox.get(), enableMicrophoneRecordingUsingOrvoAudioButton.get(),
             enableMicrophoneRecordingUsingOrvoAudioInfoButton.get()},
            !supported);
}

// ---- Plain toggles.

void OVAudioSettingsViewController::handleHideDriverStateAction(ui::ActionTarget*) {
    // In this and the following toggles, the value read is the state before the click, so the new
    // state is its opposite.
    const bool value = stored(kShouldHideDriverOnAppQuit, true);
    setState(hideDriverCheckBox, !value);
    defaults()->setShouldHideDriverOnAppQuit(!value);
    const bool tap = tapCaptureOn();
    // The old value fits here without a "not": if the driver was being hidden (true), it is now
    // kept, and the helper row becomes usable unless tap capture is on.
    enableRow(keepHelperRunningCheckBox.lock().get(), keepHelperRunningButton.lock().get(), !tap && value);
}

void OVAudioSettingsViewController::handleKeepHelperRunningStateaction(ui::ActionTarget*) {
    const bool value = stored(kKeepHelperRunningState, true);
    setState(keepHelperRunningCheckBox, !value);
    defaults()->setKeepHelperRunningState(!value);
}

void OVAudioSettingsViewController::showVoiceIsolationNotification(ui::ActionTarget*) {
    const bool value = stored(kShowVoiceIsolationNotification, true);
    setState(showVoiceIsolationNotifyCheckbox, !value);
    defaults()->setShowVoiceIsolationNotification(!value);
}

void OVAudioSettingsViewController::enableAutoSwitchingBetweenSterioAndSpatial3D(ui::ActionTarget*) {
    const bool value = stored(kAutoSwitchingStereoAndSpatial3D, false);
    setState(autoSwitchStereoSpatialCheckbox, !value);
    defaults()->setAutoSwitchingStereoAndSpatial3D(!value);
    // Posted after the setting is stored, so an observer that reads it back finds the new value.
    post(kAutoSwitchStereoSpatial3DNotification);
}

void OVAudioSettingsViewController::enableMicrophoneRecordingUsingOrvoAudio(ui::ActionTarget*) {
    defaults()->setShouldEnableMicrophoneRecordingUsingOrvoAudioStateWithState(
        !stored(kEnableOrvoAudioMicrohoneRecording, false));
}

void OVAudioSettingsViewController::handleLockCenterBalanceStateChange(ui::ActionTarget*) {
    const bool value = stored(kLockCenterBalanceState, false);
    setState(lockCenterBalanceCheckBox, !value);
    defaults()->setLockBalanceToCenterStateWithState(!value);
    // There may be no player and so no leveller; the setting is stored all the same. If there is
    // one, it is told the new state first and its balance is then reset, both when locking and
    // when unlocking.
    if (LTVolumeLeveller* leveller = OVAudioSettingsEnvironment::current().leveller()) {
        leveller->setLockBalanceToCenter(defaults()->lockBalanceToCenterState());
        leveller->resetBalance();
    }
}

// ---- The capture way.

void OVAudioSettingsViewController::handleAudioComponentInstallStateaction(ui::ActionTarget* sender) {
    const bool was = tapCaptureOn();
    if (!was) {
        const int64_t answer = OVAlerts::showHideMicrophoneIndicatorAlert()->runModal();
        if (answer != kProceedAnswer) {
            // Refused: nothing has been stored yet, so only the marks are put back. The click may
            // have come from the title as well as from the box, hence both are cleared.
            if (auto* button = dynamic_cast<ui::Button*>(sender)) {
                button->setState(0);
            }
            setState(hideMicrophoneIndicatorCheckbox, false);
            return;
        }
    }
    const bool now = !was;
    // Two settings are written: what the user asked for and what is in force. They differ when the
    // driver is missing, as only the second is then set back to true. Both are written before the
    // notification goes out, so observers find the new way in place.
    defaults()->setUserSettingsStateForTapInputWithState(now);
    defaults()->setShouldUseTapInputWithState(now);
    bool keepTapUntilInstalled = false;
    if (now) {
        post(kPlaythroughApproachDidChangeNotification);
    } else {
        switch (OVAudioSettingsEnvironment::current().systemwideAccess()) {
        case OVDeviceAccessState::driverUnavailable:
            presentMultiChannelInstaller();
            keepTapUntilInstalled = true;
            break;
        // The capture way changes in these cases too, since the code after the switch stores the
        // new value. Only the notification is left out, and the user sees the permission notice.
        case OVDeviceAccessState::microphoneDenied:
        case OVDeviceAccessState::microphoneNotDetermined:
            OVRouter::sharedRouter().showPermissionNotice(false);
            break;
        case OVDeviceAccessState::enabled:
            // The stereo box is refreshed only if the manager already has a device; otherwise its
            // mark stays as it was.
            if (OrvoDeviceManager::shared()->orvoDeviceId() != 0) {
                setState(switchToStereoCheckbox, virtualDeviceChannelCount() == kStereoChannels);
            }
            post(kPlaythroughApproachDidChangeNotification);
            break;
        }
    }
    if (keepTapUntilInstalled) {
        // Tap capture stays in force until the component is installed.
        setState(hideMicrophoneIndicatorCheckbox, false);
        defaults()->setShouldUseTapInputWithState(true);
        applyPreventSleepEnablement();
        return;
    }
    setState(hideMicrophoneIndicatorCheckbox, now);
    defaults()->setShouldUseTapInputWithState(now);
    // Tap capture disables several rows, so their enabling is worked out again once the final
    // value is stored.
    applyEnablement();
    applyPreventSleepEnablement();
    // Only turning tap capture on restarts the program. This has to stay the last step, so that
    // the settings and rows are finished before the restart is asked for.
    if (!was) {
        OVAppState::sharedAppState().relaunchApp();
    }
}

// ---- Prevent sleep.

void OVAudioSettingsViewController::enablePreventSleepStateChange(ui::ActionTarget*) {
    // Matches what the box shows: a stored true does not count as on while tap capture is in use.
    const bool on = stored(kEnablePreventSleep, false) && !tapCaptureOn();
    // Switching off needs no notice and leaves at once.
    if (on) {
        setState(preventSleepCheckBox, false);
        defaults()->setEnablePreventSleep(false);
        return;
    }
    // The notice appears each time the option is turned on, until the user has asked not to see it
    // again.
    if (!stored(kShownPreventSleepAlert, false)) {
        // The box shows on only once the user has confirmed the notice; until then nothing is on.
        setState(preventSleepCheckBox, false);
        const auto alert = OVAlerts::showPreventSleepAlert();
        const int64_t answer = alert->runModal();
        if (answer != kOKAnswer) {
            return;
        }
        // The wish not to be asked again counts only together with consent. Someone who ticks it
        // but declines sees the notice again next time.
        if (alert->suppressButtonState() == 1) {
            store(kShownPreventSleepAlert, true);
        }
    }
    setState(preventSleepCheckBox, true);
    defaults()->setEnablePreventSleep(true);
}

// ---- Components.

void OVAudioSettingsViewController::switchToStereoAudioComponent(ui::ActionTarget*) {
    // Offers the component that is not installed: with 2 channels the multichannel one, with 6
    // channels or no device the stereo one. The box is not set here, as nothing has been installed
    // yet; the DidFinish methods correct it.
    if (virtualDeviceChannelCount() == kStereoChannels) {
        presentMultiChannelInstaller();
    } else {
        presentStereoInstaller();
    }
}

void OVAudioSettingsViewController::upgradeToPreferredAudioComonentVersion(ui::ActionTarget*) {
    // The other way round from the switch above: an upgrade stays with the kind that is installed.
    // With 2 channels it opens the stereo installer, with 6 or no device the multichannel one.
    if (virtualDeviceChannelCount() == kStereoChannels) {
        presentStereoInstaller();
    } else {
        presentMultiChannelInstaller();
    }
}

void OVAudioSettingsViewController::presentStereoInstaller() {
    auto storyboard = ui::Storyboard::storyboardWithName(kInstallerStoryboard);
    auto installer = storyboard ? std::dynamic_pointer_cast<OVStereoComponentInstallController>(
                                      storyboard->instantiateControllerWithIdentifier(kStereoInstallerIdentifier))
                                : nullptr;
    // A missing storyboard, an unknown identifier and a controller of another class all end here
    // without a window, and the member keeps its former value.
    if (!installer) {
        return;
    }
    // Stored before the window is shown, because stereoInstallerDidFinish finds the window to
    // close through this member.
    stereoInstaller = installer;
    installer->setDelegate(weakDelegate<OVStereoInstallerViewControllerDelegate>());
    presentViewControllerAsModalWindow(installer);
}

// Works as presentStereoInstaller does, with its own member and delegate. The capture handler also
// uses it when the driver is missing.
void OVAudioSettingsViewController::presentMultiChannelInstaller() {
    auto storyboard = ui::Storyboard::storyboardWithName(kInstallerStoryboard);
    auto installer = storyboard ? std::dynamic_pointer_cast<OVMultiChannelComponentInstallController>(
                                      storyboard->instantiateControllerWithIdentifier(kMultiChannelInstallerIdentifier))
                                : nullptr;
    if (!installer) {
        return;
    }
    multiChannelInstaller = installer;
    installer->setDelegate(weakDelegate<OVMultiChannelInstallerViewControllerDelegate>());
    presentViewControllerAsModalWindow(installer);
}

void OVAudioSettingsViewController::stereoInstallerDidFinish() {
    // The installer may have finished without changing the component. If the device still has 6
    // channels, the stereo mark is taken back; with 2 channels or no device the box is left alone.
    if (virtualDeviceChannelCount() == kMultiChannels) {
        setState(switchToStereoCheckbox, false);
    }
    if (stereoInstaller) {
        // Dismissed first and released afterwards, as the dismissal needs the controller. The test
        // makes a second call harmless.
        dismissViewController(stereoInstaller);
        stereoInstaller.reset();
    }
}

void OVAudioSettingsViewController::multiChannelInstallerDidFinish() {
    // The mirror image of the stereo case: a device that still has 2 channels gets its stereo mark
    // back.
    if (virtualDeviceChannelCount() == kStereoChannels) {
        setState(switchToStereoCheckbox, true);
    }
    if (multiChannelInstaller) {
        dismissViewController(multiChannelInstaller);
        multiChannelInstaller.reset();
    }
}

// ---- Balance fix.

void OVAudioSettingsViewController::handleBalanceshiftNotifyStateChange(ui::ActionTarget*) {
    const bool value = stored(kIsBalanceIssueExist, false);
    const auto manager = OrvoDeviceManager::shared();
    if (manager->orvoDeviceId() == 0 || !manager->hasBalanceShiftFixProperty()) {
        // The driver has no fix to switch: the click is undone and nobody is told of a change that did not happen.
        setState(balanceShiftNotifyCheckBox, value);
        return;
    }
    setState(balanceShiftNotifyCheckBox, !value);
    defaults()->setIsBalanceIssueExist(!value);
    if (auto title = balanceShiftNotifyButton.lock()) {
        // The title offers the opposite of the new state. If the fix was on, the click has turned
        // it off, and the row now reads "Turn on this...".
        title->setAttributedTitle(rowTitle(localized(value ? kBalanceFixOffTitle : kBalanceFixOnTitle)));
    }
    // Carries the new state, not the old one, so an observer can act on it without reading the
    // setting.
    post(kBalanceFixStatusChangeNotification, fnd::Value{{kBalanceFixStatusKey, fnd::Value(!value)}});
}

// ---- Help, installation.

void OVAudioSettingsViewController::presentHelp(ui::ActionTarget* sender,
                                                const std::shared_ptr<ui::ViewController>& content) {
    // The pop-over needs a view to attach to. A sender that is null or no view shows nothing, and
    // the method simply returns. It opens at the sender's right-hand edge, and the transient
    // behaviour closes it when the user clicks elsewhere.
    auto* button = dynamic_cast<ui::View*>(sender);
    if (!button) {
        return;
    }
    presentViewController(content, button->bounds(), button, ui::RectEdge::MaxX, ui::Popover::Behavior::Transient);
}

void OVAudioSettingsViewController::showHideMicrophoneIndicatorHelpInfo(ui::ActionTarget* sender) {
    auto help = std::make_shared<OVHelperViewController>();
    // The view is loaded by hand because its text and frame are set before the pop-over is shown.
    // The two help methods that follow present first and set their text afterwards.
    help->loadViewIfNeeded();
    help->setHelpText(localized(kMicrophoneIndicatorHelp) + "\n",
                      localized(kMicrophoneIndicatorImpact) + "\n" + localized(kMicrophoneIndicatorImpactList));
    ui::Rect frame = help->view()->frame();
    // Limits the long text to half the page's width, so a page 800 points wide gives a pop-over
    // view of 400; the height is left as loaded.
    frame.size.width = view()->frame().size.width / 2;
    help->view()->setFrame(frame);
    presentHelp(sender, help);
}

void OVAudioSettingsViewController::enableMicrophoneRecordingUsingOrvoAudioHelpInfo(ui::ActionTarget* sender) {
    auto help = std::make_shared<OVHelperViewController>();
    presentHelp(sender, help);
    help->setHelpText(localized(kMicrophoneRecordingHelp), std::nullopt);
}

void OVAudioSettingsViewController::showBalanceShiftInfo(ui::ActionTarget* sender) {
    auto help = std::make_shared<OVHelperViewController>();
    presentHelp(sender, help);
    help->setHelpText(localized(kBalanceShiftHelp), std::nullopt);
}

void OVAudioSettingsViewController::showPreventSleepHelpInfo(ui::ActionTarget* sender) {
    // What prevent sleep does is said by the row itself; the pop-over has no text of its own.
    presentHelp(sender, std::make_shared<ui::ViewController>(OVHelperViewController::kNibName));
}

void OVAudioSettingsViewController::reinstall(ui::ActionTarget*) {}

void OVAudioSettingsViewController::uninstall(ui::ActionTarget*) {
    OVUninstallController::make()->makeUninstallEngine();
}
