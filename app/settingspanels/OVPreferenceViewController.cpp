/*
 * Builds and runs the preferences pane, whose options are numbered from 1; the number leads to the
 * key, default, title, action and outlets of an option. buildPane creates views and constraints,
 * viewDidLoad closes up rows the edition lacks, and viewWillAppear refreshes titles and boxes from
 * the store. A click on a box or its title runs a handler that works from the stored value, not
 * from the box, then stores the opposite and updates the box. Some handlers add a side effect, two
 * ask for a relaunch first, and the Dock option waits for a timer.
 */
#include "app/settingspanels/OVPreferenceViewController.h"

#include "app/alerts/OVAlertWindowController.h"
#include "app/alerts/OVAlerts.h"
#include "app/alerts/OVCustomAlertWindowController.h"
#include "app/controls/OVCheckBox.h"
#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVFont.h"
#include "app/controls/OVHorizontalOnePixelLine.h"
#include "app/core/OVAppState.h"
#include "app/core/OVServiceEnvironment.h"
#include "app/devicespanels/OVConfiguredPage.h"
#include "app/devicespanels/OVHelperViewController.h"
#include "app/director/OVOrvoHelperCommunicator.h"
#include "app/director/OrvoDirector.h"
#include "app/director/OrvoMediaPlayer.h"
#include "app/settings/OVConfig.h"
#include "app/settings/OVDefaults.h"
#include "app/settingspanels/OVPreferenceButtonCell.h"
#include "engine/chain/OrvoAudioPlayer.h"
#include "frameworks/devicekit/LTDeviceInfo.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Nib.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

enum class Section { basic, advanced, soundOutput };

// The table of options, in the order shown. Options 1, 4 and 13 are read through the shared defaults where they
// have a reader, so the pane and the rest of the program never disagree about the key or its default.
struct OptionFacts {
    Section section;
    // Doubles as the localization key: setUpTitles passes it through localized(), so a reworded
    // title also needs its translations entered under the new text.
    const char* title;
    const char* key;
    bool defaultValue;
};

constexpr const char* kDriverSwitchAllowedKey = "DriverSwitchAllowed";
constexpr const char* kCheckForUpdateKey = "ovcheckForUpdateState";
// Stored true means that the icon is hidden, the reverse of the title "Show Dock", so the default
// false appears as a ticked box.
constexpr const char* kDockHiddenKey = "ovVisibilityOfDock";
constexpr const char* kCrossfadeKey = "ovcrossfadeState";

// The option must lie between 1 and kOptionCount, because the table is indexed by option - 1
// without a check; the callers test isOption first. The row order has to match kWiring, the outlet
// list in buildPane, checkBox and titleButton, which are indexed by the same number. Moving a row
// in one of them alone would tie a title to another option's box or action.
const OptionFacts& facts(int option) {
    // Option 1's key and default depend on the edition: filled in by keyOfOption and defaultOfOption.
    static const OptionFacts table[OVPreferenceViewController::kOptionCount] = {
        {Section::basic, "Start Orvo 3D at login", "ShowOrvoAtLoginWebsite", false},
        {Section::basic, "Play feedback when orvo audio level is changed", "PlayFeedback", false},
        {Section::basic, "Enable Visual Feedback Overlay", "EnableVisualFeedback", true},
        {Section::basic, "Check for updates automatically", kCheckForUpdateKey, true},
        {Section::basic, "Show Dock", kDockHiddenKey, false},
        {Section::advanced,
         "Automatically enable selection of the app-specific equalizer preset based on the app that is currently "
         "playing audio.",
         "EnableAutoSwitchToLastPreset", false},
        {Section::advanced, "Stereo enhancement to surround", "PlayStereoAs5_1In5_1Device", true},
        {Section::advanced, "Enable Crossfade", kCrossfadeKey, false},
        {Section::advanced, "Enable Audio Enhancement For Notification", "NotificationSoundControlState", false},
        {Section::soundOutput, "Switch to USB sound output automatically when connected", "kAutoSwitchUSBOutputState",
         true},
        {Section::soundOutput, "Switch to Bluetooth sound output automatically when connected",
         "kAutoSwitchBTSoundOutputState", true},
        {Section::soundOutput, "Switch to external display sound output automatically when connected",
         "kAutoSwitchExternalDisplaySoundOutputState", false},
        {Section::soundOutput, "Allow unsupported audio driver (not recommended)", kDriverSwitchAllowedKey, false},
        {Section::soundOutput, "Turn On Output Device Switched Notification", "DeviceUpdateNotificationv2", false},
        {Section::soundOutput, "Allow mono-channel format for bluetooth device",
         OVDefaults::kOVMonoChannelFormatForBluetoothState, false},
    };
    return table[option - 1];
}

// Numbers start at 1, so 0 and kOptionCount + 1 are both refused; this is the test that keeps the
// look-ups by option - 1 inside their arrays.
bool isOption(int option) {
    return option >= 1 && option <= OVPreferenceViewController::kOptionCount;
}

constexpr const char* kRelaunchTitle = "Quit and Relaunch required";
constexpr const char* kRelaunchMessage =
    "Turning this setting ON/OFF requires restarting the application. Would you like to proceed?";
constexpr const char* kQuitAndRelaunch = "Quit and Relaunch";
constexpr const char* kCancel = "Cancel";
constexpr const char* kEnhanceAudioHelpKey = "Enable Audio Enhancement Help String";
// Joined directly to the host in driverSwitchInfoAddress, so the leading slash has to stay.
constexpr const char* kDriverSwitchArticlePath = "/post/100000000000000003/notification-for-third-party-audio-driver";
constexpr ui::Color kRelaunchTitleColor = ui::Color::rgb(0.1796875, 0.93359375, 0.26171875, 1);

// Drawing.
constexpr ui::Color kBackground = ui::Color::rgb(35.0 / 255, 37.0 / 255, 41.0 / 255, 1);
constexpr ui::Color kSeparator = ui::Color::rgb(0.81640625, 0.84375, 0.88671875, 0.3);
constexpr ui::Color kSectionTitle = ui::Color::rgb(0.6328125, 0.65625, 0.69140625, 1);
constexpr ui::Color kOptionTitle = ui::Color::rgb(195.0 / 255, 202.0 / 255, 212.0 / 255, 1);

// Layout, in points.
constexpr double kWidth = 800;
// With rows at their nominal 20 points the basic section ends at 220, the advanced one at 419 and
// the sound output one at 686. That leaves 54 points for titles that wrap onto more lines, so
// check this sum when a row is added.
constexpr double kHeight = 740;
constexpr double kMargin = 40;
// The margin of 40, the box of 20 and 12 points between box and title make 72; change it together
// with kMargin or kBoxSize.
constexpr double kTitleLeading = 72;
constexpr double kBoxSize = 20;
constexpr double kRowHeight = 20;
constexpr double kRowGap = 14;
constexpr double kTitleWidth = 600;
constexpr double kSectionHeight = 30;
constexpr double kSectionGap = 10;
constexpr double kSeparatorGap = 18;
constexpr double kHelpSize = 18;

std::string localized(const std::string& key) {
    return fnd::Bundle::main()->localizedString(key);
}

std::shared_ptr<fnd::UserDefaults> defaults() {
    return fnd::UserDefaults::standardUserDefaults();
}

// One set of links serves the whole program. As a function-local static it is built at first use,
// so it is ready however early setLinks or edition is called.
OVPreferenceViewController::Links& links() {
    static OVPreferenceViewController::Links current;
    return current;
}

// Worked out anew at each call, so a replaced link counts from the next call on. The values in the
// braces are positional and must follow the field order of Edition: sandbox settings screen,
// launch at login, update.
OVPreferenceViewController::Edition edition() {
    if (links().edition) {
        return links().edition();
    }
    return {OVConfig::useSandboxBasedSettingsScreen(), OVConfig::supportsLaunchAtLogin(), OVConfig::supportsUpdate()};
}

// Used by setUpTitles for the titles on show and by measured() for their size. Both need the same
// font and wrapping, or the height and width constants would be computed for text that is laid out
// differently.
ui::TextAttributes optionTitleAttributes() {
    ui::TextAttributes attributes;
    attributes.font = OVFont::defaultExtraLightFontWithSize(15);
    attributes.foregroundColor = kOptionTitle;
    ui::ParagraphStyle paragraph;
    paragraph.setLineBreakMode(ui::LineBreakMode::ByWordWrapping);
    paragraph.setAlignment(ui::TextAlignment::Left);
    attributes.paragraphStyle = paragraph;
    return attributes;
}

// The caller leaves one side of the bound unlimited. A width of 600 with an unbounded height gives
// the height after wrapping; an unbounded width gives the length of the text on one line.
ui::Size measured(const std::string& text, ui::Size bound) {
    return ui::AttributedString(text, optionTitleAttributes())
        .boundingRect(bound, ui::AttributedString::kUsesLineFragmentOrigin | ui::AttributedString::kUsesFontLeading)
        .size;
}

} // namespace

// ---- The nib.

namespace {

using Controller = OVPreferenceViewController;
using ActionMethod = void (Controller::*)(ui::Button*);

struct OptionWiring {
    const char* actionName;
    ActionMethod action;
};

// Entry option - 1 belongs to the option, in the order of the table in facts().
// PaneBuilder::option gives the same entry to the box and to the title of a row.
const OptionWiring kWiring[Controller::kOptionCount] = {
    {"startOrvoAtLoginStateChange:", &Controller::startOrvoAtLoginStateChange},
    {"playFeedbackStateChange:", &Controller::playFeedbackStateChange},
    {"enableVisualFeedbackStateChange:", &Controller::enableVisualFeedbackStateChange},
    {"checkForUpdateStateChange:", &Controller::checkForUpdateStateChange},
    {"hideDockStateChange:", &Controller::hideDockStateChange},
    {"enableAutoSwitchToLastPresetStateaction:", &Controller::enableAutoSwitchToLastPresetStateaction},
    {"handleStereoSurroundEnhanceStateAction:", &Controller::handleStereoSurroundEnhanceStateAction},
    {"crossfadeStateChange:", &Controller::crossfadeStateChange},
    {"handleAudioEnhancementForNotification:", &Controller::handleAudioEnhancementForNotification},
    {"handleUSBSoundOutputAutoSwitchStateAction:", &Controller::handleUSBSoundOutputAutoSwitchStateAction},
    {"handleBTSoundOutputAutoSwitchStateAction:", &Controller::handleBTSoundOutputAutoSwitchStateAction},
    {"handleExternalDisplaySoundOutputAutoSwitchStateAction:",
     &Controller::handleExternalDisplaySoundOutputAutoSwitchStateAction},
    {"allowUnsupportedAudioDriver:", &Controller::allowUnsupportedAudioDriver},
    {"turnOffNotification:", &Controller::turnOffNotification},
    {"handleMonoChannelFormatForBluetoothDevice:", &Controller::handleMonoChannelFormatForBluetoothDevice},
};

// Lays the pane out top to bottom: each item hangs below the one before it, so a row whose height and gap go to 0
// (or less) takes no space and the rows below move up.
class PaneBuilder {
public:
    // Holds plain references to the controller and the root view, so it must not outlive them;
    // buildPane keeps it as a local next to the root.
    PaneBuilder(Controller& controller, ui::View& root) : controller_(controller), root_(root) {}

    // The label starts out empty: its text, font and colour come from setUpTitles, which runs when
    // the view is about to appear.
    std::shared_ptr<ui::TextField> sectionLabel(double gap) {
        auto label = ui::TextField::labelWithString("");
        place(*label);
        add(label->leadingAnchor().constraintEqualToAnchor(root_.leadingAnchor(), kMargin));
        add(label->widthAnchor().constraintEqualToConstant(kTitleWidth));
        add(label->heightAnchor().constraintEqualToConstant(kSectionHeight));
        hangBelow(*label, gap);
        return label;
    }

    std::shared_ptr<OVHorizontalOnePixelLine> separator() {
        auto line = std::make_shared<OVHorizontalOnePixelLine>();
        place(*line);
        add(line->leadingAnchor().constraintEqualToAnchor(root_.leadingAnchor(), kMargin));
        // The constant is negative because the trailing edge has to lie inside the root's: in a
        // pane 800 points wide the line runs from 40 to 760.
        add(line->trailingAnchor().constraintEqualToAnchor(root_.trailingAnchor(), -kMargin));
        add(line->heightAnchor().constraintEqualToConstant(1));
        hangBelow(*line, kSeparatorGap);
        return line;
    }

    // One option's box and title; answers the constraint of the gap above the row.
    struct Row {
        std::shared_ptr<OVCheckBox> box;
        std::shared_ptr<ui::Button> title;
        std::shared_ptr<ui::LayoutConstraint> width;
        std::shared_ptr<ui::LayoutConstraint> height;
    };
    // Box and title share one action, so a click on either reaches the same handler, and the
    // handlers ignore the sender. Only the title takes part in the column; the box is merely
    // aligned to its top. Setting the title's height to 0 therefore pulls the following rows up,
    // although the box keeps its own 20 points. The number must be a valid option, as it indexes
    // kWiring unchecked.
    Row option(int number, double gap) {
        Row row;
        const ui::Action action(kWiring[number - 1].actionName, kWiring[number - 1].action);
        row.box = std::make_shared<OVCheckBox>(ui::Rect{0, 0, kBoxSize, kBoxSize});
        row.box->setTarget(&controller_);
        row.box->setAction(action);
        row.title = std::make_shared<ui::Button>(ui::Rect{0, 0, kTitleWidth, kRowHeight},
                                                 std::make_shared<OVPreferenceButtonCell>());
        // A momentary button keeps no on or off state, so the title never disagrees with the box,
        // which showCheckBox sets.
        row.title->setButtonType(ui::ButtonType::MomentaryChange);
        row.title->setBordered(false);
        row.title->setTarget(&controller_);
        row.title->setAction(action);
        place(*row.title);
        place(*row.box);
        row.width = row.title->widthAnchor().constraintEqualToConstant(kTitleWidth);
        row.height = row.title->heightAnchor().constraintEqualToConstant(kRowHeight);
        add(row.width);
        add(row.height);
        add(row.title->leadingAnchor().constraintEqualToAnchor(root_.leadingAnchor(), kTitleLeading));
        add(row.box->leadingAnchor().constraintEqualToAnchor(root_.leadingAnchor(), kMargin));
        add(row.box->widthAnchor().constraintEqualToConstant(kBoxSize));
        add(row.box->heightAnchor().constraintEqualToConstant(kBoxSize));
        add(row.box->topAnchor().constraintEqualToAnchor(row.title->topAnchor()));
        // Recorded for option rows only. Section labels and separators also call hangBelow but
        // leave lastGap_ alone, so after one of them lastGap() still answers with the gap above
        // the latest option.
        lastGap_ = hangBelow(*row.title, gap);
        return row;
    }

    // Tied to the trailing edge of the title, the button moves along when setUpTitles fits the
    // title's width to its text. It is centred on the box, which sits at the top of the row, so it
    // stays level with the first line when the title wraps.
    std::shared_ptr<ui::Button> helpButton(const Row& row, const char* name, ActionMethod method) {
        auto help = ui::Button::buttonWithTitle("?", &controller_, ui::Action(name, method));
        help->setBezelStyle(ui::BezelStyle::HelpButton);
        place(*help);
        add(help->leadingAnchor().constraintEqualToAnchor(row.title->trailingAnchor(), 8));
        add(help->centerYAnchor().constraintEqualToAnchor(row.box->centerYAnchor()));
        add(help->widthAnchor().constraintEqualToConstant(kHelpSize));
        add(help->heightAnchor().constraintEqualToConstant(kHelpSize));
        return help;
    }

    // The gap constraint made for the latest item.
    const std::shared_ptr<ui::LayoutConstraint>& lastGap() const { return lastGap_; }

    // The constraints collected so far have no effect until this call. It comes last, when the
    // views they connect are already under the root.
    void finish() { ui::LayoutConstraint::activateConstraints(constraints_); }

private:
    void place(ui::View& view) {
        // Without this the frame and resizing mask would be turned into constraints of their own,
        // which would conflict with those added here.
        view.setTranslatesAutoresizingMaskIntoConstraints(false);
        // shared_from_this needs a view that a shared pointer already owns, so views are created
        // with make_shared or a factory before they are placed.
        root_.addSubview(view.shared_from_this());
    }
    void add(std::shared_ptr<ui::LayoutConstraint> constraint) { constraints_.push_back(std::move(constraint)); }
    // The first item hangs from the top of the root, later ones from the bottom of the item
    // before. above_ is a plain pointer to a view that place() has already put under the root, so
    // place has to come before hangBelow. The constraint is returned so that a caller can change
    // its constant later.
    std::shared_ptr<ui::LayoutConstraint> hangBelow(ui::View& view, double gap) {
        auto constraint = above_ ? view.topAnchor().constraintEqualToAnchor(above_->bottomAnchor(), gap)
                                 : view.topAnchor().constraintEqualToAnchor(root_.topAnchor(), gap);
        add(constraint);
        above_ = &view;
        return constraint;
    }

    Controller& controller_;
    ui::View& root_;
    ui::View* above_ = nullptr;
    std::shared_ptr<ui::LayoutConstraint> lastGap_;
    std::vector<std::shared_ptr<ui::LayoutConstraint>> constraints_;
};

// Fills the outlets of the controller that loads the nib and hands it the finished view. An owner
// of another class is refused with false before anything is created.
bool buildPane(ui::ActionTarget& owner) {
    auto* controller = dynamic_cast<Controller*>(&owner);
    if (!controller) {
        return false;
    }
    auto root = std::make_shared<OVCustomBackgroundView>(ui::Rect{0, 0, kWidth, kHeight});
    PaneBuilder pane(*controller, *root);
    controller->backgroundView = root;
    // Copies the box and title of a row into the outlets of that option. The pairs are in option
    // order and are picked by number - 1, so a new option needs its pair at the same position as
    // its row in facts().
    auto assign = [controller](int number, const PaneBuilder::Row& row) {
        const std::pair<std::shared_ptr<OVCheckBox>*, std::shared_ptr<ui::Button>*> outlets[] = {
            {&controller->showOrvoAtLoginCheckBox, &controller->showOrvoAtLoginButton},
            {&controller->playFeedbackCheckBox, &controller->playFeedbackButton},
            {&controller->enableVisualFeedbackOverlayCheckBox, &controller->enableVisualFeedbackOverlayButton},
            {&controller->checkForUpdatesCheckBox, &controller->checkForUpdatesButton},
            {&controller->showDockIconCheckBox, &controller->showDockIconButton},
            {&controller->enableAutoSwitchToLastSelectedPresetCheckbox,
             &controller->enableAutoSwitchToLastSelectedPresetButton},
            {&controller->stereoAsSurroundPlaybackCheckBox, &controller->stereoAsSurroundPlaybackButton},
            {&controller->crossfadeCheckBox, &controller->crossfadeButton},
            {&controller->enableAudioEnhancementCheckBox, &controller->enableAudioEnhancementButton},
            {&controller->switchToUSBCheckBox, &controller->switchToUSBButton},
            {&controller->switchToBluetoothCheckBox, &controller->switchToBluetoothButton},
            {&controller->switchToExternalDisplayCheckBox, &controller->switchToExternalDisplayButton},
            {&controller->allowUnsupportedDriverCheckBox, &controller->allowUnsupportedDriverButton},
            {&controller->turnOffNotificationCheckBox, &controller->turnOffNotificationButton},
            {&controller->allowMonoChanelStateCheckBox, &controller->allowMonoChanelStateButton},
        };
        *outlets[number - 1].first = row.box;
        *outlets[number - 1].second = row.title;
    };

    controller->basicSectionLabel = pane.sectionLabel(24);
    for (int number = Controller::kStartAtLogin; number <= Controller::kShowDock; ++number) {
        // The gap below option 1 and option 4 belongs to them: it goes when their row goes.
        const auto row = pane.option(number, number == Controller::kStartAtLogin ? kSectionGap : kRowGap);
        assign(number, row);
        // Here lastGap() is the constraint between rows 1 and 2, with a constant of 14.
        // applyEditionRules changes it when option 1 goes; the branch for option 4 likewise keeps
        // the gap above option 5.
        if (number == Controller::kStartAtLogin + 1) {
            controller->startAtLoginButtonBottomSpaceContraint = pane.lastGap();
        } else if (number == Controller::kCheckForUpdates + 1) {
            controller->updatebuttonBottomConstraint = pane.lastGap();
        }
        if (number == Controller::kStartAtLogin) {
            controller->startAtLoginButtonHeightContraint = row.height;
        } else if (number == Controller::kCheckForUpdates) {
            controller->updatebuttonHeightConstraint = row.height;
        }
    }
    controller->horizontalSeparator1 = pane.separator();
    controller->advancedSectionLabel = pane.sectionLabel(kSeparatorGap);
    for (int number = Controller::kAutoSwitchPreset; number <= Controller::kNotificationEnhancement; ++number) {
        const auto row = pane.option(number, number == Controller::kAutoSwitchPreset ? kSectionGap : kRowGap);
        assign(number, row);
        // The width and height of this row, and of the two below that do the same, are kept
        // because setUpTitles measures their titles and replaces the nominal 600 by 20.
        if (number == Controller::kAutoSwitchPreset) {
            controller->activePresetTextButtonWidthConstraint = row.width;
            controller->activePresetTextButtonHeightConstraint = row.height;
        } else if (number == Controller::kStereoAsSurround) {
            controller->stereoAsSurroundPlaybackWidthConstraint = row.width;
            controller->stereoAsSurroundPlaybackHeightConstraint = row.height;
        } else if (number == Controller::kNotificationEnhancement) {
            controller->notificationsAudioEnhancementButtonWidthConstraint = row.width;
            controller->notificationsAudioEnhancementButtonHeightConstraint = row.height;
            controller->enableAudioEnhancementHelpButton =
                pane.helpButton(row, "showEnhanceAudioHelpInfo:", &Controller::showEnhanceAudioHelpInfo);
        }
    }
    controller->horizontalSeparator2 = pane.separator();
    controller->soundOutputSectionLabel = pane.sectionLabel(kSeparatorGap);
    for (int number = Controller::kSwitchToUSB; number <= Controller::kMonoChannelForBluetooth; ++number) {
        const auto row = pane.option(number, number == Controller::kSwitchToUSB ? kSectionGap : kRowGap);
        assign(number, row);
        if (number == Controller::kAllowUnsupportedDriver) {
            controller->allowUnsupportedDriverHelpButton =
                pane.helpButton(row, "showDriverSwitchInfo:", &Controller::showDriverSwitchInfo);
        }
    }
    // The layout is activated before the view is handed over, so the controller receives a pane
    // whose constraints already hold.
    pane.finish();
    controller->setView(root);
    return true;
}

} // namespace

// Has to run before a controller loads its view: the constructor merely passes kNibName to the
// base, and the view itself comes from the function registered here. The class is registered under
// the same name, so the two registrations belong together.
void OVPreferenceViewController::registerNib() {
    ui::Nib::registerNib(kNibName, &buildPane);
    ui::ClassRegistry::registerClass(kNibName, [] { return std::make_shared<OVPreferenceViewController>(); });
}

// ---- Options.

const char* OVPreferenceViewController::keyOfOption(int option) {
    // An unknown number gives an empty key instead of a read outside the table.
    if (!isOption(option)) {
        return "";
    }
    if (option == kStartAtLogin) {
        // The shared defaults' choice between the sandboxed and the plain key.
        return OVConfig::isSandboxed() ? "ShowOrvoAtLogin" : "ShowOrvoAtLoginWebsite";
    }
    return facts(option).key;
}

const char* OVPreferenceViewController::titleOfOption(int option) {
    return isOption(option) ? facts(option).title : "";
}

// Options 1 and 4 take their default from OVConfig and return before the table is consulted, so
// their defaults have to be changed there. For other numbers the range test comes first in the
// expression and keeps facts() from being called out of range; an unknown option answers false.
bool OVPreferenceViewController::defaultOfOption(int option) {
    if (option == kStartAtLogin) {
        return OVConfig::defaultStateForLaunchAtLogin();
    }
    if (option == kCheckForUpdates) {
        return OVConfig::autoCheckForUpdateDefaultValue();
    }
    return isOption(option) && facts(option).defaultValue;
}

// The common source for the boxes, the toggles and the side effects. In an edition without updates
// the update option reads as false whatever is stored. For the Dock option the answer means
// "hidden", so the caller has to reverse it for display. An unknown number gives false.
bool OVPreferenceViewController::storedValue(int option) {
    const auto shared = OVDefaults::sharedDefaults();
    switch (option) {
    case kStartAtLogin:
        return shared->showOrvoAtLoginState();
    case kCheckForUpdates:
        return edition().supportsUpdate && shared->isCheckForUpdateEnabled();
    default:
        return isOption(option) && shared->boolForKey(keyOfOption(option), defaultOfOption(option));
    }
}

// Replaces the whole set, not single entries: a link left empty in the replacement falls back to
// the built-in behaviour, even if an earlier call had set it.
void OVPreferenceViewController::setLinks(Links replacement) {
    links() = std::move(replacement);
}

// ---- Life cycle.

OVPreferenceViewController::OVPreferenceViewController() : ui::ViewController(kNibName) {}

OVPreferenceViewController::~OVPreferenceViewController() {
    // The observer and the timer hold callbacks that use this object, so both are ended before it
    // goes. The weak alive_ token in those callbacks is a second check.
    if (deactivateObservation_) {
        deactivateObservation_->remove();
    }
    if (dockTimer_) {
        dockTimer_->invalidate();
    }
}

// Null for an unknown number and also while the pane is not built, so callers test the result. The
// array holds pointers to the outlets, which avoids copying fifteen shared pointers at each call.
// The order is that of facts().
OVCheckBox* OVPreferenceViewController::checkBox(int option) const {
    const std::shared_ptr<OVCheckBox>* boxes[kOptionCount] = {&showOrvoAtLoginCheckBox,
                                                              &playFeedbackCheckBox,
                                                              &enableVisualFeedbackOverlayCheckBox,
                                                              &checkForUpdatesCheckBox,
                                                              &showDockIconCheckBox,
                                                              &enableAutoSwitchToLastSelectedPresetCheckbox,
                                                              &stereoAsSurroundPlaybackCheckBox,
                                                              &crossfadeCheckBox,
                                                              &enableAudioEnhancementCheckBox,
                                                              &switchToUSBCheckBox,
                                                              &switchToBluetoothCheckBox,
                                                              &switchToExternalDisplayCheckBox,
                                                              &allowUnsupportedDriverCheckBox,
                                                              &turnOffNotificationCheckBox,
                                                              &allowMonoChanelStateCheckBox};
    return isOption(option) ? boxes[option - 1]->get() : nullptr;
}

// The counterpart of checkBox for titles, with the same order and the same null results.
ui::Button* OVPreferenceViewController::titleButton(int option) const {
    const std::shared_ptr<ui::Button>* buttons[kOptionCount] = {&showOrvoAtLoginButton,
                                                                &playFeedbackButton,
                                                                &enableVisualFeedbackOverlayButton,
                                                                &checkForUpdatesButton,
                                                                &showDockIconButton,
                                                                &enableAutoSwitchToLastSelectedPresetButton,
                                                                &stereoAsSurroundPlaybackButton,
                                                                &crossfadeButton,
                                                                &enableAudioEnhancementButton,
                                                                &switchToUSBButton,
                                                                &switchToBluetoothButton,
                                                                &switchToExternalDisplayButton,
                                                                &allowUnsupportedDriverButton,
                                                                &turnOffNotificationButton,
                                                                &allowMonoChanelStateButton};
    return isOption(option) ? buttons[option - 1]->get() : nullptr;
}

void OVPreferenceViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    applyEditionRules();
}

// Runs once, after the view has loaded, and only takes rows away; a later change of the edition
// does not bring the space back. Hiding a row leaves its place empty, so its height and the gap
// below are reduced as well. With option 4 at height 0 and gap 0, option 5 starts 14 points below
// option 3, the normal row distance.
void OVPreferenceViewController::applyEditionRules() {
    const Edition rules = edition();
    if (rules.sandboxSettingsScreen) {
        setRowHidden(kCheckForUpdates, true);
        for (const auto& constraint : {updatebuttonHeightConstraint, updatebuttonBottomConstraint}) {
            if (constraint) {
                constraint->setConstant(0);
            }
        }
    }
    if (!rules.supportsLaunchAtLogin) {
        setRowHidden(kStartAtLogin, true);
        if (startAtLoginButtonHeightContraint) {
            startAtLoginButtonHeightContraint->setConstant(0);
        }
        if (startAtLoginButtonBottomSpaceContraint) {
            // The gap above option 1 stays at 10, so with a height of 0 and -15 below it, option 2
            // starts 10 - 15 = -5 points from the bottom of the section label, closer than option
            // 1 did.
            startAtLoginButtonBottomSpaceContraint->setConstant(-15);
        }
    }
}

void OVPreferenceViewController::viewWillAppear() {
    ui::ViewController::viewWillAppear();
    if (backgroundView) {
        backgroundView->setBackgroundColor(kBackground);
        backgroundView->setNeedsDisplay(true);
    }
    for (const auto& separator : {horizontalSeparator1, horizontalSeparator2}) {
        if (separator) {
            separator->setLineColor(kSeparator);
            separator->setNeedsDisplay(true);
        }
    }
    setUpTitles();
    loadOptionStates();
    const Edition rules = edition();
    const bool hideUpdates = !rules.supportsUpdate || rules.sandboxSettingsScreen;
    setRowHidden(kCheckForUpdates, hideUpdates);
    // The view can appear many times, but the observer is added once and stays until the
    // destructor removes it. It therefore also records the loss of focus while the pane is not on
    // show.
    if (!deactivateObservation_) {
        // The callback captures this as a plain pointer. The weak token expires together with the
        // controller, so a late notification does nothing instead of reaching a destroyed object.
        std::weak_ptr<bool> alive = alive_;
        deactivateObservation_ = fnd::NotificationCenter::defaultCenter().addObserver(
            ui::Application::kDidResignActiveNotification, nullptr, nullptr,
            [this, alive](const fnd::NotificationCenter::Notification& notification) {
                if (alive.lock()) {
                    deactivateApp(notification);
                }
            });
    }
    // Comes after setUpTitles, which changes width and height constants, so the pane is laid out
    // with the new sizes before it is seen.
    view()->layoutSubtreeIfNeeded();
}

void OVPreferenceViewController::setUpTitles() {
    ui::TextAttributes sectionLook;
    sectionLook.font = OVFont::SFUITextLightFontWithSize(22);
    sectionLook.foregroundColor = kSectionTitle;
    const std::pair<const std::shared_ptr<ui::TextField>*, const char*> sections[] = {
        {&basicSectionLabel, "Basic"},
        {&advancedSectionLabel, "Advanced"},
        {&soundOutputSectionLabel, "Sound Output Device"}};
    for (const auto& [label, title] : sections) {
        if (*label) {
            (*label)->setAttributedStringValue(ui::AttributedString(localized(title), sectionLook));
        }
    }
    for (int option = 1; option <= kOptionCount; ++option) {
        if (ui::Button* button = titleButton(option)) {
            button->setAttributedTitle(ui::AttributedString(localized(titleOfOption(option)), optionTitleAttributes()));
        }
    }
    constexpr double kUnbounded = std::numeric_limits<double>::max();
    // This title keeps its width and grows downward: if the text wraps onto two lines at 600
    // points, the row gets the height of two lines and the rows below move down by the difference.
    if (activePresetTextButtonWidthConstraint && activePresetTextButtonHeightConstraint) {
        const std::string text = localized(titleOfOption(kAutoSwitchPreset));
        activePresetTextButtonHeightConstraint->setConstant(
            measured(text, {activePresetTextButtonWidthConstraint->constant(), kUnbounded}).height);
    }
    const std::pair<std::shared_ptr<ui::LayoutConstraint>, std::shared_ptr<ui::LayoutConstraint>> fitted[] = {
        {stereoAsSurroundPlaybackWidthConstraint, stereoAsSurroundPlaybackHeightConstraint},
        {notificationsAudioEnhancementButtonWidthConstraint, notificationsAudioEnhancementButtonHeightConstraint}};
    const int fittedOptions[] = {kStereoAsSurround, kNotificationEnhancement};
    // The width is found first, with the current height as bound, and the height then follows from
    // the new width: text measured at 312.4 by 18.2 points gets 313 by 19. The width is measured
    // without a limit at each call, so it does not depend on the result of the call before.
    for (size_t i = 0; i < 2; ++i) {
        const auto& [width, height] = fitted[i];
        if (!width || !height) {
            continue;
        }
        const std::string text = localized(titleOfOption(fittedOptions[i]));
        // Layout snaps frames to whole points: a fractional width would lose its last fraction and wrap the title.
        width->setConstant(std::ceil(measured(text, {kUnbounded, height->constant()}).width));
        height->setConstant(std::ceil(measured(text, {width->constant(), kUnbounded}).height));
    }
}

// Changes visibility alone. A hidden row still takes its space until applyEditionRules reduces its
// constraints.
void OVPreferenceViewController::setRowHidden(int option, bool hidden) {
    if (OVCheckBox* box = checkBox(option)) {
        box->setHidden(hidden);
    }
    if (ui::Button* title = titleButton(option)) {
        title->setHidden(hidden);
    }
}

// Affects the look of the box and leaves the stored value alone, so callers also use it to put a
// box back after a refused change.
void OVPreferenceViewController::showCheckBox(int option, bool on) {
    if (OVCheckBox* box = checkBox(option)) {
        box->setState(on ? ui::kControlStateValueOn : ui::kControlStateValueOff);
    }
}

void OVPreferenceViewController::loadOptionStates() {
    // Reads the store afresh at each appearance, so a value changed elsewhere while the pane was
    // closed is shown correctly.
    for (int option = 1; option <= kOptionCount; ++option) {
        if (option == kCheckForUpdates && !edition().supportsUpdate) {
            // An edition without updates never stores the option.
            showCheckBox(option, false);
            continue;
        }
        const bool value = storedValue(option);
        // The Dock option's box shows the opposite of what is stored ("hidden").
        showCheckBox(option, option == kShowDock ? !value : value);
    }
}

// ---- Toggling.

void OVPreferenceViewController::toggle(int option) {
    // The new value is the opposite of the stored one, not of what the box shows, so a click on
    // the title works just like one on the box. The Dock option must not come through here: its
    // stored value means "hidden", and the box would show it unreversed.
    const bool value = !storedValue(option);
    showCheckBox(option, value);
    const auto shared = OVDefaults::sharedDefaults();
    switch (option) {
    // Options 1 and 4 are written through the setters of the shared defaults, matching the getters
    // that storedValue uses for them; the others are written directly under the key that
    // storedValue reads.
    case kStartAtLogin:
        shared->setShowOrvoAtLoginWebsite(value);
        break;
    case kCheckForUpdates:
        shared->setCheckForUpdateEnabled(value);
        break;
    default:
        defaults()->setBool(keyOfOption(option), value);
        break;
    }
}

// Tells the rest of the program about a change already made. It must follow toggle, because the
// preset notification carries no value and a listener has to look up the new one. Options without
// a case here have no effect beyond the stored value.
void OVPreferenceViewController::runEffect(int option, bool value) {
    auto& center = fnd::NotificationCenter::defaultCenter();
    switch (option) {
    case kStartAtLogin:
        // Both the entry and the communicator it returns may be absent; the stored value then
        // stays changed and nobody is told.
        if (auto entry = OVServiceEnvironment::current().helperCommunicator) {
            if (auto communicator = entry()) {
                communicator->setlaunchAtlogin(value);
            }
        }
        break;
    case kAutoSwitchPreset:
        center.post(kAutoSelectAppPresetStateChangeNotification);
        break;
    case kAllowUnsupportedDriver:
        defaults()->synchronize();
        break;
    case kMonoChannelForBluetooth:
        // Unlike the preset notification, this one names its sender and carries the new value in a
        // dictionary, so a listener needs no look-up.
        center.post(kMonoChannelStateChangeNotification, this,
                    fnd::Value(fnd::Dictionary{{kMonoChannelStateKey, fnd::Value(value)}}));
        break;
    default:
        break;
    }
}

void OVPreferenceViewController::startOrvoAtLoginStateChange(ui::Button*) {
    toggle(kStartAtLogin);
    // The value is read back after the toggle, so the effect follows what the store now answers
    // and not what was meant to be written. The other handlers with an effect do the same.
    runEffect(kStartAtLogin, storedValue(kStartAtLogin));
}

void OVPreferenceViewController::playFeedbackStateChange(ui::Button*) {
    toggle(kPlayFeedback);
}

void OVPreferenceViewController::enableVisualFeedbackStateChange(ui::Button*) {
    toggle(kVisualFeedback);
}

void OVPreferenceViewController::checkForUpdateStateChange(ui::Button*) {
    toggle(kCheckForUpdates);
}

void OVPreferenceViewController::enableAutoSwitchToLastPresetStateaction(ui::Button*) {
    toggle(kAutoSwitchPreset);
    runEffect(kAutoSwitchPreset, storedValue(kAutoSwitchPreset));
}

void OVPreferenceViewController::handleStereoSurroundEnhanceStateAction(ui::Button*) {
    // Nothing is stored yet at this point: the toggle happens only if the user agrees to the
    // relaunch.
    confirmRelaunchThenToggle(kStereoAsSurround);
}

void OVPreferenceViewController::handleAudioEnhancementForNotification(ui::Button*) {
    confirmRelaunchThenToggle(kNotificationEnhancement);
}

void OVPreferenceViewController::handleUSBSoundOutputAutoSwitchStateAction(ui::Button*) {
    toggle(kSwitchToUSB);
}

void OVPreferenceViewController::handleBTSoundOutputAutoSwitchStateAction(ui::Button*) {
    toggle(kSwitchToBluetooth);
}

void OVPreferenceViewController::handleExternalDisplaySoundOutputAutoSwitchStateAction(ui::Button*) {
    toggle(kSwitchToExternalDisplay);
}

void OVPreferenceViewController::allowUnsupportedAudioDriver(ui::Button*) {
    toggle(kAllowUnsupportedDriver);
    runEffect(kAllowUnsupportedDriver, storedValue(kAllowUnsupportedDriver));
}

void OVPreferenceViewController::turnOffNotification(ui::Button*) {
    toggle(kDeviceSwitchNotification);
}

void OVPreferenceViewController::handleMonoChannelFormatForBluetoothDevice(ui::Button*) {
    toggle(kMonoChannelForBluetooth);
    runEffect(kMonoChannelForBluetooth, storedValue(kMonoChannelForBluetooth));
}

// ---- Crossfade.

void OVPreferenceViewController::crossfadeStateChange(ui::Button*) {
    // Does not use toggle, because the running player has to learn the new value too. As there,
    // the value is the opposite of the stored one.
    const bool value = !storedValue(kCrossfade);
    std::shared_ptr<OrvoPlayer> engine;
    if (links().enginePlayer) {
        engine = links().enginePlayer();
    } else {
        engine = OrvoDirector::director().mediaPlayer().mediaPlayer();
    }
    // Without a player the box and the stored value still change. The modal notice comes last, so
    // player, box and store already agree while it waits for an answer.
    if (engine) {
        engine->setEnableCrossfade(value);
    }
    showCheckBox(kCrossfade, value);
    defaults()->setBool(kCrossfadeKey, value);
    if (value) {
        // Not gated by the prevent-sleep notice's box, which is about another notice: the crossfade notice has no
        // box of its own, so it shows each time crossfade is switched on.
        if (auto notice = OVAlerts::showCrossfadeStereoOnlyAlert()) {
            notice->runModal();
        }
    }
}

// ---- Relaunching.

int64_t OVPreferenceViewController::confirmRelaunch() {
    // Prepares the question and blocks until it is answered, returning the result of runModal. The
    // description field and the icon view are used without a null check, so they have to exist
    // once the window has been shown.
    auto alert = std::make_shared<OVAlertWindowController>();
    alert->showWindow(nullptr);
    if (alert->window()) {
        alert->window()->center();
    }
    alert->titleColor = kRelaunchTitleColor;
    alert->setAlertTitle(localized(kRelaunchTitle));
    alert->descriptionField->setStringValue(localized(kRelaunchMessage));
    alert->alertIconView->setImage(ui::Image::named("OrvoIcon"));
    alert->setAlertButtons(
        {OVAlertWindowController::Item(localized(kQuitAndRelaunch)), OVAlertWindowController::Item(localized(kCancel))},
        {});
    return alert->runModal();
}

void OVPreferenceViewController::confirmRelaunchThenToggle(int option) {
    // Any answer other than the relaunch button counts as a refusal. The click may already have
    // changed the look of the box, so it is set back to the stored value, which has not been
    // touched.
    if (confirmRelaunch() != kQuitAndRelaunchTag) {
        showCheckBox(option, storedValue(option));
        return;
    }
    toggle(option);
    // Quits first; the new copy starts only once the quit went through, so a cancelled quit leaves one copy running
    // with the new value stored.
    OVAppState::sharedAppState().relaunchApp();
}

// ---- The Dock icon.

void OVPreferenceViewController::hideDockStateChange(ui::Button*) {
    // A new click cancels the pending timer and starts the wait again. The change is worked out
    // when the timer fires, so a burst of clicks, however many, leads to one change of the stored
    // value, kDockDebounce after the last click.
    if (dockTimer_) {
        dockTimer_->invalidate();
    }
    std::weak_ptr<bool> alive = alive_;
    dockTimer_ = fnd::Timer::scheduled(kDockDebounce, false, [this, alive](fnd::Timer&) {
        if (alive.lock()) {
            dockTimerFireInTimer();
        }
    });
}

void OVPreferenceViewController::dockTimerFireInTimer() {
    // Stores the reversed value first and then applies it. With "hidden" stored as false, the new
    // value is true, the icon goes and the box is cleared.
    const bool hidden = !OVDefaults::sharedDefaults()->isDockModeHidden();
    OVDefaults::sharedDefaults()->setIsDockModeHidden(hidden);
    applyDockIconVisibility(hidden);
    if (dockTimer_) {
        dockTimer_->invalidate();
        dockTimer_.reset();
    }
}

void OVPreferenceViewController::applyDockIconVisibility(bool hide) {
    auto& application = ui::Application::shared();
    if (hide) {
        // An accessory application has no Dock icon but can still show windows; the regular policy
        // set further down brings the icon back. The box is set to the opposite of the argument in
        // both branches.
        application.setActivationPolicy(ui::Application::ActivationPolicy::Accessory);
        showCheckBox(kShowDock, false);
        deactivatedAppId_.reset();
        return;
    }
    // Does nothing when the application has no main window, so both calls below are allowed in
    // that state.
    auto bringMainWindowFront = [&application] {
        if (ui::Window* window = application.mainWindow()) {
            window->makeKeyAndOrderFront();
            window->orderFront();
        }
    };
    bringMainWindowFront();
    application.activateIgnoringOtherApps(true);
    // Hidden when the desktop had taken the focus from this program just before: showing the icon must not steal
    // the focus back.
    if (deactivatedAppId_ && *deactivatedAppId_ == fnd::Bundle::main()->bundleIdentifier()) {
        application.hide();
    }
    deactivatedAppId_.reset();
    application.setActivationPolicy(ui::Application::ActivationPolicy::Regular);
    application.activateIgnoringOtherApps(true);
    bringMainWindowFront();
    showCheckBox(kShowDock, true);
}

void OVPreferenceViewController::deactivateApp(const fnd::NotificationCenter::Notification&) {
    // The application's own notice is always about this program.
    deactivatedAppId_ = fnd::Bundle::main()->bundleIdentifier();
}

// ---- Help.

void OVPreferenceViewController::showEnhanceAudioHelpInfo(ui::Button* sender) {
    auto helper = std::make_shared<OVHelperViewController>();
    // The popover is anchored to the clicked help button and opens at its right-hand edge; being
    // transient, it closes when the user clicks elsewhere. Without a sender there is nothing to
    // anchor to, so none is presented.
    if (sender) {
        presentViewController(helper, sender->bounds(), sender, ui::RectEdge::MaxX, ui::Popover::Behavior::Transient);
    }
    helper->setHelpText(localized(kEnhanceAudioHelpKey), std::nullopt);
}

std::string OVPreferenceViewController::driverSwitchInfoAddress() {
    // Only the scheme and host of the configured blog link are used; its own path and query are
    // dropped in favour of the fixed article path. A link that cannot be parsed or has no host
    // gives an empty address.
    const auto blog = fnd::Url::parse(OVConfig::blogLink());
    if (!blog || !blog->host()) {
        return {};
    }
    const fnd::Value& version = fnd::Bundle::main()->objectForInfoDictionaryKey("CFBundleShortVersionString");
    // A value may not end its pair early or start another.
    const auto allowed = fnd::Url::AllowedCharacters::query().removing("&=+#");
    // A value such as "a&b" becomes "a%26b" and stays one value. If encoding fails, the parameter
    // remains with an empty value. For the language "en" and version "2.1" the address ends in
    // "?lang=en&app_version=2.1".
    const auto encoded = [&allowed](const std::string& value) {
        return fnd::Url::addingPercentEncoding(value, allowed).value_or("");
    };
    return blog->scheme() + "://" + *blog->host() + kDriverSwitchArticlePath +
           "?lang=" + encoded(LTDeviceInfo::languageCode()) + "&app_version=" + encoded(version.stringValue(""));
}

void OVPreferenceViewController::showDriverSwitchInfo(ui::Button*) {
    const std::string address = driverSwitchInfoAddress();
    // The check stands before the choice of opener, so an address that is refused reaches neither
    // the link nor the built-in page.
    if (!OVConfiguredPage::isAllowed(address)) {
        return;
    }
    if (links().openPage) {
        links().openPage(address);
    } else {
        OVConfiguredPage::open(address);
    }
}
