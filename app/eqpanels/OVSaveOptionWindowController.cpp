/*
 * Puts up a small drop-down that keeps the current settings either under a new name or over the
 * current item, and reports the choice to a delegate. registerNib ties the nib name to
 * buildWindow, which creates the views in code, fills the controller's outlets and hands over the
 * window; windowDidLoad then styles those views and wires up their delegates. Save, Overwrite and
 * Return tell the delegate the choice first and then go through hideWindow, which reports the
 * closing; losing focus goes straight to hideWindow. That last report may release the controller,
 * so code that runs after it must hold a reference or leave the members alone.
 */
#include "app/eqpanels/OVSaveOptionWindowController.h"

#include "app/controls/OVChildWindow.h"
#include "app/controls/OVColorBorderView.h"
#include "app/controls/OVCustomButton.h"
#include "app/controls/OVFont.h"
#include "app/controls/OVOverlayView.h"
#include "app/controls/OVTextLineField.h"
#include "app/eqpanels/OVDropDownWindowFadeIn.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Action.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Nib.h"
#include "platform/ui/TextAttributes.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

// Doubles as the localization key: buildWindow sets it raw, and windowDidLoad reads it back from
// the field and translates it.
constexpr const char* kPlaceholder = "Enter a new name";
constexpr double kMargin = 12;
constexpr double kButtonHeight = 26;
constexpr double kSaveButtonWidth = 58;
constexpr double kFieldHeight = 22;

// The key is also passed as the fallback, so a missing translation or a missing bundle shows the
// English text.
std::string localized(std::string_view key) {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key, key) : std::string(key);
}

constexpr ui::Color kTitleColor = ui::Color::rgb(0.76171875, 0.78515625, 0.82421875, 1);
constexpr ui::Color kPlateColor = ui::Color::rgb(0.1796875, 0.19140625, 0.21875, 1);

ui::TextAttributes nameAttributes(double alpha) {
    ui::TextAttributes attributes;
    attributes.foregroundColor = kTitleColor.withAlphaComponent(alpha);
    attributes.font = OVFont::defaultRegularFontWithSize(14);
    ui::ParagraphStyle style;
    style.setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
    attributes.paragraphStyle = style;
    return attributes;
}

std::shared_ptr<ui::TextField> makeLabel(const ui::Rect& frame) {
    auto label = ui::TextField::labelWithString("");
    label->setFrame(frame);
    label->setDrawsBackground(false);
    return label;
}

// Returns false before creating anything if the owner is of another class, since the outlets
// filled below belong to this controller.
bool buildWindow(ui::ActionTarget& owner) {
    using Controller = OVSaveOptionWindowController;
    auto* controller = dynamic_cast<Controller*>(&owner);
    if (!controller) {
        return false;
    }
    const double width = Controller::kWindowWidth;
    const double height = Controller::kWindowHeight;
    auto window = std::make_shared<OVChildWindow>(ui::Rect{0, 0, width, height}, ui::Window::kBorderless);
    auto overlay = std::make_shared<OVOverlayView>(ui::Rect{0, 0, width, height});
    window->setContentView(overlay);

    auto card = std::make_shared<OVColorBorderView>(ui::Rect{0, 0, width, height});
    card->setBackgroundColor(ui::Color::rgb(36 / 256.0, 38 / 256.0, 41 / 256.0));
    card->setStrokeLineColor(kPlateColor);
    card->setCornerRadius(6);
    card->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    overlay->addSubview(card);

    // y grows upwards, so this is the lower edge of the top row, which ends kMargin below the
    // window's top.
    const double topRow = height - kMargin - kButtonHeight;
    // Three margins: left, right and the gap before the button. The field ends at width - 82 and
    // the button starts at width - 70, which leaves 12 points between them.
    auto field = std::make_shared<OVTextLineField>(
        ui::Rect{kMargin, topRow + 2, width - 3 * kMargin - kSaveButtonWidth, kFieldHeight});
    field->setEditable(true);
    field->setBordered(false);
    field->setBezeled(false);
    field->setDrawsBackground(false);
    field->setUsesSingleLineMode(true);
    field->setPlaceholderString(kPlaceholder);
    field->setBaseLineColor(kTitleColor.withAlphaComponent(0.3));
    field->setTarget(controller);
    card->addSubview(field);

    auto save = std::make_shared<OVCustomButton>(
        ui::Rect{width - kMargin - kSaveButtonWidth, topRow, kSaveButtonWidth, kButtonHeight});
    save->setTarget(controller);
    save->setAction(ui::Action("addNewItem:", &Controller::addNewItem));
    // An empty name cannot be saved: controlTextDidChange enables the button once the text holds a
    // character that is not a blank.
    save->setEnabled(false);
    card->addSubview(save);

    auto orLabel = makeLabel({kMargin, (height - 16) / 2, width - 2 * kMargin, 16});
    orLabel->setAlignment(ui::TextAlignment::Center);
    card->addSubview(orLabel);

    auto old = makeLabel({kMargin, kMargin + 2, width - 2 * kMargin, kFieldHeight});
    card->addSubview(old);

    auto overwrite = std::make_shared<OVCustomButton>(ui::Rect{0, kMargin, 80, kButtonHeight});
    overwrite->setTarget(controller);
    overwrite->setAction(ui::Action("overwriteItem:", &Controller::overwriteItem));
    // Constraints place this button because its width depends on the translated title; without
    // this line its starting frame would become constraints too and conflict with them.
    overwrite->setTranslatesAutoresizingMaskIntoConstraints(false);
    card->addSubview(overwrite);
    // Provisional: the constraint is kept as an outlet so that windowDidLoad can set its constant
    // from the measured title.
    auto overwriteWidth = overwrite->widthAnchor().constraintEqualToConstant(80);
    ui::LayoutConstraint::activateConstraints({
        overwrite->trailingAnchor().constraintEqualToAnchor(card->trailingAnchor(), -kMargin),
        overwrite->bottomAnchor().constraintEqualToAnchor(card->bottomAnchor(), -kMargin),
        overwrite->heightAnchor().constraintEqualToConstant(kButtonHeight),
        overwriteWidth,
    });

    controller->overlayView = overlay;
    controller->backgroundView = card;
    controller->newTitleField = field;
    controller->saveButton = save;
    controller->orField = orLabel;
    controller->oldTitleField = old;
    controller->overwriteButton = overwrite;
    controller->overwriteButtonWIdth = overwriteWidth;
    controller->setWindow(window);
    return true;
}

} // namespace

OVSaveOptionWindowController::OVSaveOptionWindowController() : ui::WindowController(std::string(kNibName)) {}

// The field has this controller as its delegate and could outlive it, so the link is cut here. The
// outlets are null if the window never loaded. Removing the monitors covers a controller dropped
// without hideWindow.
OVSaveOptionWindowController::~OVSaveOptionWindowController() {
    if (newTitleField) {
        newTitleField->setDelegate(nullptr);
    }
    if (overlayView) {
        overlayView->ov_removeEventMonitors();
    }
}

void OVSaveOptionWindowController::registerNib() {
    ui::Nib::registerNib(kNibName, buildWindow);
}

void OVSaveOptionWindowController::windowDidLoad() {
    const auto& w = window();
    if (!w) {
        return;
    }
    w->setBackgroundColor(ui::Color::clear());
    w->setLevel(ui::Window::kFloatingLevel);
    w->setOpaque(false);
    w->setTitlebarAppearsTransparent(true);
    w->setMovable(false);
    w->setStyleMask(ui::Window::kBorderless);

    if (newTitleField) {
        newTitleField->setFocusRingType(ui::FocusRingType::None);
        newTitleField->setDelegate(this);
        // The line field never starts editing on a click: it asks its owner, which hands it the keyboard.
        newTitleField->setAction(ui::Action("focusNameField:", &OVSaveOptionWindowController::focusNameField));
    }
    if (overlayView) {
        overlayView->setClickDelegate(std::static_pointer_cast<OVSaveOptionWindowController>(shared_from_this()));
    }
    if (overwriteButton) {
        overwriteButton->setAlignment(ui::TextAlignment::Center);
        ui::TextAttributes attributes;
        attributes.foregroundColor = allowsOverwrite_ ? kTitleColor : ui::Color::gray();
        attributes.font = OVFont::defaultRegularFontWithSize(11);
        ui::AttributedString title(localized("Overwrite"), attributes);
        // A title 50.3 points wide with an offset of 8 on each side gives 51 + 16 = 67.
        if (overwriteButtonWIdth) {
            // Whole points: a title given exactly its fractional width may break onto a second line.
            overwriteButtonWIdth->setConstant(std::ceil(title.size().width) + 2 * overwriteButton->offset());
        }
        overwriteButton->setAttributedTitle(title);
        overwriteButton->setBackgroundColor(kPlateColor);
        overwriteButton->setCornerRadius(3);
        overwriteButton->setEnabled(allowsOverwrite_);
        overwriteButton->setToolTip(localized("Overwrite"));
        // The current name gives way to the button, however wide its title is.
        if (oldTitleField && overwriteButtonWIdth) {
            ui::Rect frame = oldTitleField->frame();
            // Takes the button and three margins off the window width: a 67-point button leaves
            // kWindowWidth - 103. A very wide translation stops at 0 rather than giving a negative
            // width.
            frame.size.width = std::max(0.0, kWindowWidth - 3 * kMargin - overwriteButtonWIdth->constant());
            oldTitleField->setFrame(frame);
        }
    }
    if (saveButton) {
        ui::TextAttributes attributes;
        attributes.foregroundColor = ui::Color::rgb(0.99609375, 0.99609375, 0.99609375, 0.8);
        attributes.font = OVFont::defaultRegularFontWithSize(12);
        attributes.paragraphStyle = OVFont::defaultParaStyleWithFont(std::nullopt, ui::TextAlignment::Center);
        saveButton->setAttributedTitle(ui::AttributedString(localized("Save"), attributes));
        saveButton->setBackgroundColor(ui::Color::rgb(0.1171875, 0.12109375, 0.140625, 1));
        saveButton->setCornerRadius(4);
        saveButton->setStrokeColor(kPlateColor);
    }
    if (newTitleField) {
        newTitleField->setTextColor(kTitleColor);
        newTitleField->setFont(OVFont::defaultRegularFontWithSize(14));
    }
    if (oldTitleField) {
        oldTitleField->setAttributedStringValue(ui::AttributedString(currentName_, nameAttributes(1)));
    }
    if (newTitleField) {
        const std::string placeholder = newTitleField->placeholderString();
        newTitleField->setPlaceholderAttributedString(
            ui::AttributedString(placeholder.empty() ? std::string() : localized(placeholder), nameAttributes(0.5)));
    }
    if (orField) {
        orField->setStringValue(localized("Or"));
        orField->setTextColor(kTitleColor.withAlphaComponent(0.5));
        orField->setFont(OVFont::defaultRegularFontWithSize(11));
    }
}

// The height is ignored, as the window hangs from y. isHidden_ is cleared first because the first
// callback reads it to tell the fade-in whether the window is still shown; the second callback
// hands the keyboard to the name field.
void OVSaveOptionWindowController::showBelow(double x, double y, double width, double) {
    isHidden_ = false;
    OVDropDownWindowFadeIn(
        *this, overlayView.get(), x, y, width, kFadeDuration,
        [](ui::WindowController& shown) { return !static_cast<OVSaveOptionWindowController&>(shown).isHidden_; },
        [](ui::WindowController& shown) { static_cast<OVSaveOptionWindowController&>(shown).focusNameField(nullptr); });
}

// Ends text editing before the window goes, then marks it hidden, which is also what showBelow's
// first callback then reports. The delegate is told last, since it may drop the controller in
// response.
void OVSaveOptionWindowController::hideWindow() {
    const auto& w = window();
    if (w) {
        w->makeFirstResponder(nullptr);
    }
    isHidden_ = true;
    if (overlayView) {
        overlayView->ov_removeEventMonitors();
    }
    if (w) {
        w->setAlphaValue(0);
        w->orderOut();
    }
    if (auto delegate = saveDelegate_.lock()) {
        delegate->popOverDidClose();
    }
}

std::string OVSaveOptionWindowController::typedName() const {
    if (!newTitleField) {
        return {};
    }
    // While typing, the editor holds the text; reading it there leaves the caret where the user put it.
    if (ui::TextView* editor = newTitleField->currentEditor()) {
        return editor->string();
    }
    return newTitleField->stringValue();
}

void OVSaveOptionWindowController::focusNameField(ui::ActionTarget*) {
    if (newTitleField && window()) {
        window()->makeFirstResponder(newTitleField.get());
    }
}

void OVSaveOptionWindowController::addNewItem(ui::ActionTarget*) {
    // The delegate may drop this controller when told the window closed.
    auto keep = shared_from_this();
    // The name is read before hideWindow, which takes the keyboard away from the field. With the
    // delegate gone the window still closes.
    if (auto delegate = saveDelegate_.lock()) {
        delegate->addNewItemWithName(typedName());
    }
    hideWindow();
}

void OVSaveOptionWindowController::overwriteItem(ui::ActionTarget*) {
    // Held for the same reason as in addNewItem: hideWindow still uses the window and outlets
    // after the delegate has been called.
    auto keep = shared_from_this();
    if (auto delegate = saveDelegate_.lock()) {
        delegate->overwriteCurrentItem();
    }
    hideWindow();
}

namespace {

// An empty text counts as blank, as all_of is true for an empty range; two spaces are blank, a
// space and a letter are not. The character is taken as unsigned because isspace is undefined for
// negative values other than EOF.
bool isBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

} // namespace

void OVSaveOptionWindowController::controlTextDidChange(const Notification&) {
    if (saveButton) {
        saveButton->setEnabled(!isBlank(typedName()));
    }
}

bool OVSaveOptionWindowController::controlTextViewDoCommandBySelector(ui::Control&, ui::TextView&,
                                                                      std::string_view command) {
    // A name of nothing but blanks would be stored as such: Return waits for a real one.
    if (command == "insertNewline:" && !isBlank(typedName())) {
        // The controller may be released inside this call, so nothing after it touches a member;
        // false is returned whether or not a name was saved.
        addNewItem(nullptr);
    }
    return false;
}

// Dismissal without a choice: the delegate hears popOverDidClose and neither of the two save
// calls.
bool OVSaveOptionWindowController::viewDidResignActive(OVOverlayView&) {
    hideWindow();
    return true;
}
