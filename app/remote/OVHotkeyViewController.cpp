/*
 * Builds and runs the settings panel on which hotkeys are switched on or off, recorded row by row,
 * reset to their defaults, or replaced by the option that needs accessibility trust. registerNib
 * makes the builder known, buildPanel creates the views and fills the controller's members, and
 * refresh copies the stored settings into them just before the panel appears. A finished recording
 * or a reset passes through storeEntry, which writes the list back and then registers the keys
 * again. From appearing to disappearing the controller is the shared handler's editor. A timer
 * looks for a granted permission while the handler waits for one.
 */
#include "app/remote/OVHotkeyViewController.h"

#include "app/alerts/OVAlerts.h"
#include "app/controls/OVCheckBox.h"
#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVFont.h"
#include "app/controls/OVHorizontalOnePixelLine.h"
#include "app/mainwindow/OVShortCutKeyFieldEditor.h"
#include "app/remote/OVHotKeyEditTextField.h"
#include "app/remote/OVHotKeysDefaults.h"
#include "app/remote/OVHotkeyHandler.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Image.h"
#include "platform/ui/Nib.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <utility>

namespace {

constexpr ui::Color kTextColor = ui::Color::rgb(194.0 / 255, 201.0 / 255, 211.0 / 255, 1);
constexpr ui::Color kBackgroundColor = ui::Color::rgb(35.0 / 255, 37.0 / 255, 41.0 / 255, 1);
constexpr ui::Color kLineColor = ui::Color::rgb(76.0 / 255, 84.0 / 255, 94.0 / 255, 1);
constexpr double kStandardFontSize = 15;
constexpr double kHeaderFontSize = 17;

// Layout, in points from the top left.
constexpr double kMargin = 40;
constexpr double kHeaderTop = 20;
constexpr double kHeaderHeight = 30;
constexpr double kSwitchWidth = 36;
constexpr double kSwitchHeight = 20;
constexpr double kAnyKeyTop = 64;
constexpr double kBoxSize = 20;
constexpr double kAnyKeyLabelLeading = 72;
constexpr double kFirstLineTop = 100;
// Distance from one separator to the next. Row 2 has its line at 100 + 2 * 43 = 186 and its middle
// at 207.5, and the label, field and reset button are placed from that middle.
constexpr double kRowHeight = 43;
constexpr double kLabelWidth = 320;
constexpr double kTextHeight = 22;
// Text sits at the top of its field: this lowers it to the middle of its row, level with the box and the buttons.
constexpr double kTextDrop = 3;
constexpr double kFieldLeading = 400;
constexpr double kFieldWidth = 240;
constexpr double kFieldHeight = 24;
constexpr double kResetSize = 30;
constexpr const char* kResetImage = "preset_reset";

std::string localized(const std::string& key) {
    const auto bundle = fnd::Bundle::main();
    // Without a main bundle the key itself becomes the text, so the caller still has something to
    // show.
    return bundle ? bundle->localizedString(key) : key;
}

OVHotkeyHandler& handler() {
    return *OVHotkeyHandler::sharedHotKeyHandler();
}

const OVHotKeysDefaults& hotkeyDefaults() {
    return *OVHotKeysDefaults::sharedHotkeyDefaults();
}

ui::TextAttributes standardAttributes(ui::TextAlignment alignment) {
    ui::TextAttributes attributes;
    attributes.font = OVFont::defaultExtraLightFontWithSize(kStandardFontSize);
    attributes.foregroundColor = kTextColor;
    ui::ParagraphStyle paragraph;
    paragraph.setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
    paragraph.setAlignment(alignment);
    attributes.paragraphStyle = paragraph;
    return attributes;
}

ui::AttributedString standardText(const std::string& text) {
    return ui::AttributedString(text, standardAttributes(ui::TextAlignment::Natural));
}

ui::AttributedString centredText(const std::string& text) {
    return ui::AttributedString(text, standardAttributes(ui::TextAlignment::Center));
}

ui::AttributedString headerString(const std::string& text) {
    ui::TextAttributes attributes;
    attributes.font = OVFont::defaultLightFontWithSize(kHeaderFontSize);
    attributes.foregroundColor = kTextColor;
    return ui::AttributedString(text, attributes);
}

// Gives null when the key holds no array, which the callers test before use. The array is borrowed
// from the list passed in, so callers keep that list in a named local for as long as they use the
// pointer.
const fnd::Array* entriesOf(const fnd::Value& list) {
    return list[OVHotKeysDefaults::kHotKeyListKey].asArray();
}

std::string shortCutOf(const fnd::Value& entry) {
    return entry[OVHotKeysDefaults::kShortCutStringKey].stringValue();
}

// Whether an entry of the list shows the string.
bool listShows(const fnd::Value& list, const std::string& shortCut) {
    const fnd::Array* entries = entriesOf(list);
    // With no entries no combination counts as taken.
    if (!entries) {
        return false;
    }
    for (const fnd::Value& entry : *entries) {
        if (shortCutOf(entry) == shortCut) {
            return true;
        }
    }
    return false;
}

// The panel's own view: it takes the focus, so that making it first responder ends any recording.
class HotkeyPanelView : public OVCustomBackgroundView {
public:
    using OVCustomBackgroundView::OVCustomBackgroundView;
    // Puts the origin at the top left, so that the layout constants count downwards; unflipped,
    // the rows would run from the bottom up.
    bool isFlipped() const override { return true; }
    bool acceptsFirstResponder() const override { return true; }
};

// ---- The interface file.

using Controller = OVHotkeyViewController;

// The index in this table is the row position, and it is the same one used by kLabels, kLines,
// resetButtons, the field tags and the entries of the stored list. All of them must keep one
// order: position 3 joins volumeState, orvoVolume and horizontalLine4, and moving an entry in one
// table alone would show a combination beside the wrong label.
std::shared_ptr<OVHotKeyEditTextField> Controller::*const kFields[Controller::kRowCount] = {
    &Controller::openOrvoWindow,    &Controller::boostVolumeLevelUp,    &Controller::boostLevelDown,
    &Controller::volumeState,       &Controller::equalizerState,        &Controller::eqPreset,
    &Controller::_3dStateTextField, &Controller::orvoAppStateTextField,
};

std::shared_ptr<ui::TextField> Controller::*const kLabels[Controller::kRowCount] = {
    &Controller::showOrvoWindow, &Controller::boostLevelUp, &Controller::boostLvlDown,   &Controller::orvoVolume,
    &Controller::eqOnOff,        &Controller::eqChange,     &Controller::_3dStateChange, &Controller::orvoAppState,
};

std::shared_ptr<OVHorizontalOnePixelLine> Controller::*const kLines[Controller::kRowCount] = {
    &Controller::horizontalLine1, &Controller::horizontalLine2, &Controller::horizontalLine3,
    &Controller::horizontalLine4, &Controller::horizontalLine5, &Controller::horizontalLine6,
    &Controller::horizontalLine7, &Controller::horizontalLine8,
};

std::shared_ptr<ui::TextField> plainLabel(ui::Rect frame) {
    auto label = ui::TextField::labelWithString("");
    label->setFrame(frame);
    label->setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
    return label;
}

// Fills the members of the controller that owns the interface. An owner of another type is refused
// before anything is built. Each view is held twice, by the view tree and by the controller's
// member, so the other methods can reach it without searching the tree.
bool buildPanel(ui::ActionTarget& owner) {
    auto* controller = dynamic_cast<Controller*>(&owner);
    if (!controller) {
        return false;
    }
    auto root = std::make_shared<HotkeyPanelView>(ui::Rect{0, 0, Controller::kWidth, Controller::kHeight});
    root->setBackgroundColor(kBackgroundColor);
    controller->backgroundView = root;

    auto header = std::make_shared<ui::Button>(ui::Rect{kMargin, kHeaderTop, kLabelWidth, kHeaderHeight});
    header->setBordered(false);
    header->setAlignment(ui::TextAlignment::Left);
    header->setButtonType(ui::ButtonType::MomentaryChange);
    controller->hotkeyHeader = header;
    root->addSubview(header);

    const ui::Action switchAction("hotkeyStateChangeAction:", &Controller::hotkeyStateChangeAction);
    auto hotkeySwitch =
        ui::Button::buttonWithImage(ui::Image::named(Controller::kHotkeyOffImage), controller, switchAction);
    // Centres the switch on the header's height: 20 + (30 - 20) / 2 puts its top at 25, with its
    // right edge on the margin.
    hotkeySwitch->setFrame({Controller::kWidth - kMargin - kSwitchWidth,
                            kHeaderTop + (kHeaderHeight - kSwitchHeight) / 2, kSwitchWidth, kSwitchHeight});
    hotkeySwitch->setBordered(false);
    hotkeySwitch->setAccessibilityLabel(localized(Controller::kHeaderText));
    controller->hotkeyButton = hotkeySwitch;
    root->addSubview(hotkeySwitch);

    // Lies on the same strip as the check box and its label below, so it must stay hidden while
    // those two are shown; refresh sets all three together.
    auto overrideMessage = plainLabel({kMargin, kAnyKeyTop, Controller::kWidth - 2 * kMargin, kTextHeight});
    overrideMessage->setHidden(true);
    controller->hotkeyOverrideMessage = overrideMessage;
    root->addSubview(overrideMessage);

    const ui::Action anyKeyAction("setAnykeyAsHotkey:", &Controller::setAnykeyAsHotkey);
    auto box = std::make_shared<OVCheckBox>(ui::Rect{kMargin, kAnyKeyTop, kBoxSize, kBoxSize});
    box->setTarget(controller);
    box->setAction(anyKeyAction);
    controller->anyKeyAsHotkey = box;
    root->addSubview(box);
    auto boxLabel = plainLabel(
        {kAnyKeyLabelLeading, kAnyKeyTop + kTextDrop, Controller::kWidth - kAnyKeyLabelLeading - kMargin, kTextHeight});
    controller->anyKeyasHotKeyTextfield = boxLabel;
    root->addSubview(boxLabel);

    const ui::Action resetAction("resetHotkeys:", &Controller::resetHotkeys);
    for (size_t position = 0; position < Controller::kRowCount; ++position) {
        const double lineTop = kFirstLineTop + static_cast<double>(position) * kRowHeight;
        const double rowMiddle = lineTop + kRowHeight / 2;
        // The field and the reset button of a row carry the same tag. resetHotkeys and
        // controlTextDidEndEditing subtract kFirstFieldTag from it to get the row position back.
        const int tag = Controller::kFirstFieldTag + static_cast<int>(position);

        auto line =
            std::make_shared<OVHorizontalOnePixelLine>(ui::Rect{kMargin, lineTop, Controller::kWidth - 2 * kMargin, 1});
        controller->*kLines[position] = line;
        root->addSubview(line);

        auto label = plainLabel({kMargin, rowMiddle - kTextHeight / 2 + kTextDrop, kLabelWidth, kTextHeight});
        controller->*kLabels[position] = label;
        root->addSubview(label);

        // For row 0 the middle is 100 + 43 / 2 = 121.5, so the field starts at 121.5 - 12 + 3 =
        // 112.5 and the label above at 121.5 - 11 + 3 = 113.5.
        auto field = std::make_shared<OVHotKeyEditTextField>(
            ui::Rect{kFieldLeading, rowMiddle - kFieldHeight / 2 + kTextDrop, kFieldWidth, kFieldHeight});
        field->setTag(tag);
        field->setEditable(true);
        field->setSelectable(true);
        field->setBezeled(false);
        field->setBordered(false);
        field->setDrawsBackground(false);
        field->setFocusRingType(ui::FocusRingType::None);
        field->setUsesSingleLineMode(true);
        field->setAlignment(ui::TextAlignment::Center);
        field->setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
        field->setAccessibilityLabel(Controller::rowLabelText(position));
        // The end of editing reaches controlTextDidEndEditing this way. The destructor clears the
        // delegate again.
        field->setDelegate(controller);
        controller->*kFields[position] = field;
        root->addSubview(field);

        auto reset = ui::Button::buttonWithImage(ui::Image::named(kResetImage), controller, resetAction);
        reset->setFrame(
            {Controller::kWidth - kMargin - kResetSize, rowMiddle - kResetSize / 2, kResetSize, kResetSize});
        reset->setBordered(false);
        reset->setTag(tag);
        reset->setAccessibilityLabel(localized(Controller::kResetText));
        controller->resetButtons[position] = reset;
        root->addSubview(reset);
    }
    // Handed over last, when the members that refresh and the actions dereference have been
    // filled.
    controller->setView(root);
    return true;
}

} // namespace

// Has to run before a controller loads its view, because the constructor passes on nothing but the
// nib name and the builder is found by that name. Both class names create the same controller.
void OVHotkeyViewController::registerNib() {
    ui::Nib::registerNib(kNibName, &buildPanel);
    const auto make = [] { return std::make_shared<OVHotkeyViewController>(); };
    ui::ClassRegistry::registerClass(kPanelName, make);
    ui::ClassRegistry::registerClass(kNibName, make);
}

OVHotkeyViewController::OVHotkeyViewController() : ui::ViewController(kNibName) {}

OVHotkeyViewController::~OVHotkeyViewController() {
    stopPermissionWatch();
    // Cleared only if this panel is still the editor, so that a panel going away late does not
    // remove another that has taken its place.
    if (handler().editor() == this) {
        handler().setEditor(nullptr);
    }
    for (const auto member : kFields) {
        // The members are empty if the view was never loaded. A field that something else keeps
        // alive must not go on pointing at a destroyed delegate.
        if (this->*member) {
            (this->*member)->setDelegate(nullptr);
        }
    }
}

std::string OVHotkeyViewController::rowLabelText(size_t position) {
    return OVHotKeysDefaults::actionName(position);
}

std::string OVHotkeyViewController::headerText(int64_t hotkeyState) {
    // Only 1 counts as on; any other stored value reads as off, as in the other tests of this
    // state.
    return localized(kHeaderText) + " " + localized(hotkeyState == 1 ? kOnText : kOffText);
}

OVHotKeyEditTextField* OVHotkeyViewController::shortcutField(size_t position) const {
    // Null both for a position past the last row and for a view not yet built, as the member is
    // then empty. Callers that loop over kRowCount after loading may skip the test.
    return position < kRowCount ? (this->*kFields[position]).get() : nullptr;
}

ui::TextField* OVHotkeyViewController::rowLabel(size_t position) const {
    return position < kRowCount ? (this->*kLabels[position]).get() : nullptr;
}

OVHorizontalOnePixelLine* OVHotkeyViewController::separator(size_t position) const {
    return position < kRowCount ? (this->*kLines[position]).get() : nullptr;
}

// ---- View life.

void OVHotkeyViewController::viewWillAppear() {
    ui::ViewController::viewWillAppear();
    refresh();
    // Comes after refresh, so the rows already show the stored combinations when the handler gets
    // its editor. The handler is given a plain pointer, which viewWillDisappear and the destructor
    // take back.
    handler().setEditor(this);
}

void OVHotkeyViewController::viewDidAppear() {
    ui::ViewController::viewDidAppear();
    // The focus goes to the background view, so that no shortcut field is left holding it when the
    // panel opens. This waits until the view has appeared, since it needs the window.
    if (ui::Window* window = view()->window()) {
        window->makeFirstResponder(view().get());
    }
}

void OVHotkeyViewController::viewWillDisappear() {
    ui::ViewController::viewWillDisappear();
    stopPermissionWatch();
    if (handler().editor() == this) {
        handler().setEditor(nullptr);
    }
}

// Needs a loaded view, as the members are used without a test. It overwrites what the controls
// show with the stored settings and leaves the registered keys alone.
void OVHotkeyViewController::refresh() {
    backgroundView->setBackgroundColor(kBackgroundColor);
    backgroundView->setNeedsDisplay(true);
    anyKeyasHotKeyTextfield->setAttributedStringValue(standardText(localized(kAnyKeyText)));
    for (size_t position = 0; position < kRowCount; ++position) {
        rowLabel(position)->setAttributedStringValue(standardText(localized(rowLabelText(position))));
        separator(position)->setLineColor(kLineColor);
        separator(position)->setNeedsDisplay(true);
    }
    const OVHotKeysDefaults& defaults = hotkeyDefaults();
    const bool hotkeysOn = defaults.hotkeyState() == 1;
    setHeader(hotkeysOn);

    anyKeyAsHotkey->setHidden(false);
    anyKeyasHotKeyTextfield->setHidden(false);
    hotkeyOverrideMessage->setHidden(true);

    // The option falls back to off when the trust was withdrawn since it was ticked.
    const bool anyKey = defaults.useAcessibilityForHotKey() == 1 && defaults.isAuthenticated();
    anyKeyAsHotkey->setState(anyKey ? 1 : 0);
    // The result is written back, so that the box and the setting agree: a stored 1 without trust
    // becomes 0 in both.
    defaults.setUseAcessibilityForHotKey(anyKey ? 1 : 0);

    setHotkeyImage(hotkeysOn);
    const fnd::Value list = defaults.hotKeysList();
    if (const fnd::Array* entries = entriesOf(list)) {
        // Runs over the stored entries and not over kRowCount. Surplus entries are dropped by
        // showCombination, and if the list is short the later fields keep what they had.
        for (size_t position = 0; position < entries->size(); ++position) {
            showCombination(shortCutOf((*entries)[position]), position);
        }
    }
}

void OVHotkeyViewController::setHeader(bool on) {
    hotkeyHeader->setAttributedTitle(headerString(headerText(on ? 1 : 0)));
}

void OVHotkeyViewController::setHotkeyImage(bool on) {
    hotkeyButton->setImage(ui::Image::named(on ? kHotkeyOnImage : kHotkeyOffImage));
}

// Changes only what the row shows; storing is left to storeEntry. The visible text and the field's
// own hotkey string are set together so that they do not drift apart.
void OVHotkeyViewController::showCombination(const std::string& shortCut, size_t position) {
    OVHotKeyEditTextField* field = shortcutField(position);
    if (!field) {
        return;
    }
    field->setAttributedStringValue(centredText(shortCut));
    field->setHotKeyString(shortCut);
}

void OVHotkeyViewController::reRegisterHotKeys() {
    // While hotkeys are off a changed row is only stored; hotkeyStateChangeAction does the
    // registering once they are switched on.
    if (hotkeyDefaults().hotkeyState() != 1) {
        return;
    }
    // The former set goes first, or the old combination of a changed row could stay active beside
    // the new one. The ticked box then decides which way the keys are set up.
    handler().disableHotKeys();
    if (anyKeyAsHotkey->state() == 1) {
        handler().registerHotKeys(1);
    } else {
        handler().startRecording();
    }
}

// Replaces one entry of the stored list and leaves the others, and the list's other keys, as they
// are. A position outside the list stores nothing and registers nothing.
void OVHotkeyViewController::storeEntry(size_t position, fnd::Value entry) {
    fnd::Value list = hotkeyDefaults().hotKeysList();
    const fnd::Array* held = entriesOf(list);
    if (!held || position >= held->size()) {
        return;
    }
    // A copy is changed because the held array belongs to the list that set() alters below.
    fnd::Array entries = *held;
    entries[position] = std::move(entry);
    list.set(OVHotKeysDefaults::kHotKeyListKey, fnd::Value(std::move(entries)));
    // Stored before registering, so that a handler reading the stored list finds the new entry.
    hotkeyDefaults().setHotKeysList(list);
    reRegisterHotKeys();
}

// ---- Actions.

void OVHotkeyViewController::hotkeyStateChangeAction(ui::Button*) {
    const OVHotKeysDefaults& defaults = hotkeyDefaults();
    // The stored state decides which way to switch, and it is written at the end of both paths.
    if (defaults.hotkeyState() == 1) {
        setHeader(false);
        setHotkeyImage(false);
        handler().disableHotKeys();
        defaults.setHotKeysState(0);
        return;
    }
    setHeader(true);
    setHotkeyImage(true);
    // reRegisterHotKeys would not do here: it reads the stored state, which is still off at this
    // point, and would return at once. A ticked box alone is not enough either; without the
    // handler's trust the keys are set up through startRecording.
    if (anyKeyAsHotkey->state() == 1 && handler().isAuthenticated()) {
        handler().registerHotKeys(1);
    } else {
        handler().disableHotKeys();
        handler().startRecording();
    }
    defaults.setHotKeysState(1);
}

// Takes back the box and the setting together, so it serves both for unticking and for a request
// that was not granted. The keys are set up again only while hotkeys are on.
void OVHotkeyViewController::turnAnyKeyOff() {
    anyKeyAsHotkey->setState(0);
    hotkeyDefaults().setUseAcessibilityForHotKey(0);
    if (hotkeyDefaults().hotkeyState() == 1) {
        handler().disableHotKeys();
        handler().startRecording();
    }
}

// Goes by the stored setting and not by the box, whatever the click did to the box's state; each
// path then sets the box itself. With 0 stored and no trust, the user is asked, the box goes back
// to 0, and checkPermission ticks it later if the grant arrives.
void OVHotkeyViewController::setAnykeyAsHotkey(ui::Button*) {
    const OVHotKeysDefaults& defaults = hotkeyDefaults();
    if (defaults.useAcessibilityForHotKey() != 0) {
        turnAnyKeyOff();
        return;
    }
    if (!defaults.isAuthenticated()) {
        const bool trusted = handler().authenticateWithAlertPanelOnFirstLaunch();
        // Started before the answer is looked at, because the early return below is the very case
        // that needs it. It does nothing if the handler is not waiting for a grant.
        startPermissionWatch();
        if (!trusted) {
            turnAnyKeyOff();
            return;
        }
    }
    anyKeyAsHotkey->setState(1);
    defaults.setUseAcessibilityForHotKey(1);
    if (defaults.hotkeyState() == 1) {
        handler().disableHotKeys();
        handler().registerHotKeys(1);
    }
}

void OVHotkeyViewController::resetHotkeys(ui::Button* sender) {
    if (!sender) {
        return;
    }
    // Any recording ends before the row changes under it.
    if (ui::Window* window = view()->window()) {
        // The background view takes the focus from a field being recorded. If the window refuses
        // the change, giving the focus to nothing is tried instead.
        if (!window->makeFirstResponder(view().get())) {
            window->makeFirstResponder(nullptr);
        }
    }
    // Kept signed, so that a tag below kFirstFieldTag gives a negative position and is caught by
    // the test below. A tag of kFirstFieldTag + 2 gives row 2.
    const int position = sender->tag() - kFirstFieldTag;
    if (position < 0 || position >= static_cast<int>(kRowCount)) {
        return;
    }
    const OVHotKeysDefaults& defaults = hotkeyDefaults();
    // Read only after the focus has moved, since ending a recording may just have stored an entry
    // through controlTextDidEndEditing.
    const fnd::Value list = defaults.hotKeysList();
    const fnd::Array* entries = entriesOf(list);
    const fnd::Value defaultList = defaults.defaultHotKeysList();
    const fnd::Array* defaultEntries = entriesOf(defaultList);
    // The stored and the default list are checked separately, as they need not have the same
    // length.
    if (!entries || !defaultEntries || static_cast<size_t>(position) >= entries->size() ||
        static_cast<size_t>(position) >= defaultEntries->size()) {
        return;
    }
    const std::string current = shortCutOf((*entries)[position]);
    const fnd::Value& defaultEntry = (*defaultEntries)[position];
    // This is also compared with the row's own string below, because listShows looks through the
    // whole list, this row included. Without that, resetting a row already at its default would
    // report the combination as in use.
    const std::string defaultShortCut = shortCutOf(defaultEntry);
    // "---" is no combination: several rows may show it, as recording allows.
    if (defaultShortCut != OVHotKeysDefaults::kNoShortCutString && defaultShortCut != current &&
        listShows(list, defaultShortCut)) {
        OVAlerts::showHotKeyInUseAlert();
        return;
    }
    showCombination(defaultShortCut, static_cast<size_t>(position));
    // The whole default entry is stored, so the key and modifier values change along with the
    // visible string.
    storeEntry(static_cast<size_t>(position), defaultEntry);
}

// Ends a recording in one of three ways: a combination shown by another row raises the alert and
// is undone, a usable one becomes a new entry, and anything else puts the old string back.
// storeEntry runs in all three, so the keys are set up again even when the row has not changed.
void OVHotkeyViewController::controlTextDidEndEditing(const Notification& notification) {
    OVHotKeyEditTextField* field = nullptr;
    for (size_t position = 0; position < kRowCount; ++position) {
        // The field posts itself as a text field.
        const ui::TextField* candidate = shortcutField(position);
        // Compares bare addresses. The candidate is held as a ui::TextField pointer for this,
        // since a pointer to the derived class may have a different address.
        if (candidate && notification.object == static_cast<const void*>(candidate)) {
            field = shortcutField(position);
        }
    }
    if (!field) {
        return;
    }
    const std::string recorded = field->stringValue();
    field->setAttributedStringValue(centredText(recorded));
    const int tag = field->tag();
    // A tag below kFirstFieldTag would wrap round to a huge position, which the size test below
    // rejects.
    const size_t position = static_cast<size_t>(tag - kFirstFieldTag);
    const fnd::Value list = hotkeyDefaults().hotKeysList();
    const fnd::Array* entries = entriesOf(list);
    if (!entries || position >= entries->size()) {
        return;
    }
    const fnd::Value& current = (*entries)[position];
    const std::string currentShortCut = shortCutOf(current);
    // Starts as a copy of the stored entry, so the branches that do not replace it store the row
    // unchanged.
    fnd::Value entry = current;
    const std::shared_ptr<OVShortCutKeyFieldEditor> editor = recordingFieldEditor();
    // If row 0 shows A and row 1 shows B, recording B in row 0 raises the alert and brings A back.
    // Recording A again in row 0 is no clash and goes on to the next branch, as does the string
    // for no combination.
    if (!recorded.empty() && recorded != OVHotKeysDefaults::kNoShortCutString && recorded != currentShortCut &&
        listShows(list, recorded)) {
        OVAlerts::showHotKeyInUseAlert();
        showCombination(currentShortCut, position);
    } else if (!recorded.empty() && editor) {
        // The field knows only the text, so the key code and modifier come from the field editor,
        // which is why this branch needs one. Both are stored as decimal strings, and the tag is
        // carried over from the old entry.
        entry = fnd::Value{{OVHotKeysDefaults::kShortCutStringKey, recorded},
                           {OVHotKeysDefaults::kKeyKey, std::to_string(editor->keyCode())},
                           {OVHotKeysDefaults::kModifierKey, std::to_string(editor->modifier())},
                           {OVHotKeysDefaults::kTagKey, current[OVHotKeysDefaults::kTagKey]}};
        showCombination(recorded, position);
    } else {
        // Reached when the text is empty or no recording editor is at hand; without its key code
        // there is nothing complete to store.
        showCombination(currentShortCut, position);
    }
    storeEntry(position, std::move(entry));
    field->postAccessibilityValueChanged();
}

// ---- OVHotKeyEditor.

std::shared_ptr<OVShortCutKeyFieldEditor> OVHotkeyViewController::recordingFieldEditor() const {
    // Tested before the member is used, as buildPanel fills it. The first row's field is asked on
    // behalf of every row, because a window's text fields share their field editor. The cast at
    // the end gives null if the window's editor is not of the recording kind.
    if (!isViewLoaded() || !openOrvoWindow) {
        return nullptr;
    }
    ui::Window* window = openOrvoWindow->window();
    if (!window) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<OVShortCutKeyFieldEditor>(window->fieldEditor(false, openOrvoWindow.get()));
}

bool OVHotkeyViewController::isEditingInProgress() {
    const std::shared_ptr<OVShortCutKeyFieldEditor> editor = recordingFieldEditor();
    return editor && editor->isEditingInProgress();
}

void OVHotkeyViewController::handleKeyEvent(const ui::Event& event) {
    // Without a recording editor the event is dropped here.
    if (const std::shared_ptr<OVShortCutKeyFieldEditor> editor = recordingFieldEditor()) {
        editor->acceptHotKeyForEvent(&event);
    }
}

// ---- The permission watch. The system's question may stay open for as long as the user likes: rather than
// spinning until an answer comes, the panel looks again now and then while it is on screen, and only through a weak
// reference, so a panel that goes away takes its watch with it.

bool OVHotkeyViewController::isWatchingPermission() const {
    // The pointer alone is not enough, since a timer can be invalidated while it is still held.
    return permissionTimer_ && permissionTimer_->isValid();
}

void OVHotkeyViewController::startPermissionWatch() {
    // Allows one watch at a time, so repeated clicks do not pile up timers, and none at all when
    // the handler has no grant to wait for.
    if (isWatchingPermission() || !handler().isWaitingForPermissionGrant()) {
        return;
    }
    // weak_from_this needs a controller owned by a shared pointer, as those made in registerNib
    // are. It yields the base type, hence the cast back in the callback; once the panel is gone
    // lock() gives null and the tick does nothing.
    std::weak_ptr<ui::ViewController> weakSelf = weak_from_this();
    permissionTimer_ = fnd::Timer::make(kPermissionPollInterval, true, [weakSelf](fnd::Timer&) {
        if (auto self = std::static_pointer_cast<OVHotkeyViewController>(weakSelf.lock())) {
            self->checkPermission();
        }
    });
    // In the common modes the timer also fires while the run loop is tracking events, such as an
    // open menu, and not only in the default mode.
    fnd::RunLoop::main().addTimer(permissionTimer_, fnd::kRunLoopCommonModes);
}

// A second call finds no timer and does nothing, so the disappearing view, the destructor and
// checkPermission can each call it without asking first.
void OVHotkeyViewController::stopPermissionWatch() {
    if (permissionTimer_) {
        permissionTimer_->invalidate();
        permissionTimer_.reset();
    }
}

void OVHotkeyViewController::checkPermission() {
    // A grant ends in the same state as a click made with trust already given: box ticked, setting
    // stored, and the keys registered again if hotkeys are on.
    if (handler().isAuthenticated()) {
        anyKeyAsHotkey->setState(1);
        hotkeyDefaults().setUseAcessibilityForHotKey(1);
        if (hotkeyDefaults().hotkeyState() == 1) {
            handler().disableHotKeys();
            handler().registerHotKeys(1);
        }
    }
    // Tested apart from the grant, because the wait may also end without one; the watch then stops
    // and the option is left as it is.
    if (!handler().isWaitingForPermissionGrant()) {
        stopPermissionWatch();
    }
}
