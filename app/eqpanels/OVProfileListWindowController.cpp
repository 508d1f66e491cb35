/*
 * Builds and runs the drop-down list of audio profiles: its window and rows, switching to a picked
 * profile, and renaming or deleting one. buildWindow creates the views and hands them to the
 * controller, then windowDidLoad fills profiles_, which the table callbacks read by row index.
 * Picking a row commits unsaved settings, activates the profile, applies its preset and hides the
 * list. isInEditingMode_ turns picking off and offers deletion and renaming, while isEditing_
 * marks one rename in progress. A rename runs from makeEditableWithRow to confirmEdit or
 * revertEdits, and both finish through endRenaming.
 */
#include "app/eqpanels/OVProfileListWindowController.h"

#include "app/controls/OVChildWindow.h"
#include "app/controls/OVColorBorderView.h"
#include "app/controls/OVCustomButton.h"
#include "app/controls/OVEditableRowView.h"
#include "app/controls/OVFont.h"
#include "app/controls/OVOverlayView.h"
#include "app/effects/OVEQPresetChangeAction.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/eqpanels/OVDropDownWindowFadeIn.h"
#include "app/eqpanels/OVProfileListCell.h"
#include "app/presets/OVPresetStore.h"
#include "app/presets/OVPresetsConstants.h"
#include "app/presets/OVProfileStore.h"
#include "app/settings/OVSettingsStore.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/store/ManagedObject.h"
#include "platform/ui/Action.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Nib.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableColumn.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextAttributes.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <algorithm>

using namespace OVPresetsConstants;

namespace {

constexpr const char* kActiveProfileIdentifierKey = "ActiveProfileIdentifier";
constexpr const char* kColumnIdentifier = "ProfileColumn";
// These vertical sizes are used twice, in the constraints of buildWindow and in the sum of
// fitWindowHeight. A gap or height that is added to one must be added to the other, or the rows no
// longer fit the window.
constexpr double kMargin = 12;
constexpr double kHeaderHeight = 16;
constexpr double kSaveViewHeight = 64;
constexpr double kEditViewHeight = 28;
constexpr double kGap = 6;
constexpr double kBottomMargin = 8;

constexpr ui::Color kTitleColor = ui::Color::rgb(0.76171875, 0.78515625, 0.82421875, 1);
// Has the same components as OVProfileListCell::kActiveRowColor, but here it draws the strokes of
// the card and of the Save and Edit buttons.
constexpr ui::Color kPlateColor = ui::Color::rgb(0.1796875, 0.19140625, 0.21875, 1);

std::string localized(std::string_view key) {
    // The key doubles as the fallback text, so a profile name typed by the user can be passed
    // through here as well as a fixed caption.
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key, key) : std::string(key);
}

// Reads a string attribute of a profile. A null profile and a value that is not a string both give
// nullopt, so callers can compare identifiers without checking the profile first. Two absent
// identifiers do compare equal, which a caller has to rule out itself.
std::optional<std::string> text(const OVProfileListWindowController::Profile& profile, std::string_view key) {
    if (!profile) {
        return std::nullopt;
    }
    const fnd::Value value = profile->value(key);
    if (const std::string* s = value.asString()) {
        return *s;
    }
    return std::nullopt;
}

std::shared_ptr<OVSettingsStore> settingsStore() {
    return OVEffectsEnvironment::currentSettingsStore();
}

// The profile that unsaved settings belong to and that Save can overwrite, whatever is active now.
std::string storedActiveIdentifier() {
    const auto defaults = fnd::UserDefaults::standardUserDefaults();
    if (auto identifier = defaults->stringForKey(kActiveProfileIdentifierKey)) {
        return *identifier;
    }
    // Reading has a side effect: when no identifier is stored yet, the default profile's is
    // written and returned, so later reads find an entry.
    defaults->setString(kActiveProfileIdentifierKey, OVSettingsStore::kDefaultProfileIdentifier);
    return OVSettingsStore::kDefaultProfileIdentifier;
}

// A profile was activated: whatever temporary record is left over belongs to no one now.
void removeTemporaryProfile(OVSettingsStore& store) {
    auto profiles = store.profileStore();
    // Looks the record up first, so calling this when no temporary profile exists does nothing.
    if (profiles && profiles->fetchProfile(OVSettingsStore::kTempProfileIdentifier)) {
        profiles->deleteProfile(OVSettingsStore::kTempProfileIdentifier);
    }
}

ui::ParagraphStyle centred() {
    return OVFont::defaultParaStyleWithFont(std::nullopt, ui::TextAlignment::Center);
}

std::shared_ptr<ui::TextField> makeLabel() {
    auto label = ui::TextField::labelWithString("");
    label->setDrawsBackground(false);
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    return label;
}

std::shared_ptr<ui::Button> makeRowButton(const char* image, ui::Action action, ui::ActionTarget* target) {
    auto button = std::make_shared<ui::Button>(ui::Rect{0, 0, 16, 16});
    button->setBordered(false);
    button->setImage(ui::Image::named(image));
    button->setTitle("");
    button->setTarget(target);
    button->setAction(std::move(action));
    button->setTranslatesAutoresizingMaskIntoConstraints(false);
    return button;
}

// One row of the list, as the table's template makes it.
std::shared_ptr<OVProfileListCell> makeCell(OVProfileListWindowController* owner) {
    using Controller = OVProfileListWindowController;
    // The row is as wide as the window less a margin of 12 on both sides, matching the scroll
    // view's constraints. The plate is inset by 2 above and below, so a row of 34 shows a plate of
    // 30 and neighbouring plates stay 4 apart.
    const double width = Controller::kWindowWidth - 2 * kMargin;
    auto cell = std::make_shared<OVProfileListCell>(ui::Rect{0, 0, width, OVProfileListCell::kRowHeight});
    cell->setIdentifier(OVProfileListCell::kIdentifier);
    auto plate = std::make_shared<OVColorBorderView>(ui::Rect{0, 2, width, OVProfileListCell::kRowHeight - 4});
    plate->setCornerRadius(4);
    plate->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    cell->addSubview(plate);

    auto name = ui::TextField::labelWithString("");
    name->setDrawsBackground(false);
    name->setBordered(false);
    name->setTranslatesAutoresizingMaskIntoConstraints(false);
    cell->addSubview(name);

    auto edit = makeRowButton("profile_edit", ui::Action("editItem:", &Controller::editItem), owner);
    edit->setHidden(true); // renaming starts by double click; the button stays for the interface's users
    auto remove = makeRowButton("delete", ui::Action("deleteItem:", &Controller::deleteItem), owner);
    auto revert = makeRowButton("close", ui::Action("revertEdits:", &Controller::revertEdits), owner);
    auto confirm = makeRowButton("autoeq_selection_tick", ui::Action("confirmEdit:", &Controller::confirmEdit), owner);
    // Edit, delete and confirm share one place at the right edge, and only their hidden flags
    // decide which is seen. Code that shows one of them has to hide the others, as
    // makeEditableWithRow does with delete and confirm.
    for (const auto& button : {edit, remove, revert, confirm}) {
        cell->addSubview(button);
    }
    // The name stops 52 from the right edge to leave room for two buttons: confirm covers 10 to
    // 26, the gap of 6 follows, and revert covers 32 to 48, which leaves 4 before the text.
    ui::LayoutConstraint::activateConstraints({
        name->leadingAnchor().constraintEqualToAnchor(cell->leadingAnchor(), 10),
        name->trailingAnchor().constraintEqualToAnchor(cell->trailingAnchor(), -52),
        name->centerYAnchor().constraintEqualToAnchor(cell->centerYAnchor()),
        remove->trailingAnchor().constraintEqualToAnchor(cell->trailingAnchor(), -10),
        confirm->trailingAnchor().constraintEqualToAnchor(cell->trailingAnchor(), -10),
        edit->trailingAnchor().constraintEqualToAnchor(cell->trailingAnchor(), -10),
        revert->trailingAnchor().constraintEqualToAnchor(confirm->leadingAnchor(), -6),
    });
    for (const auto& button : {edit, remove, revert, confirm}) {
        ui::LayoutConstraint::activateConstraints({
            button->centerYAnchor().constraintEqualToAnchor(cell->centerYAnchor()),
            button->widthAnchor().constraintEqualToConstant(16),
            button->heightAnchor().constraintEqualToConstant(16),
        });
    }
    cell->backgroundView = plate;
    // Makes the label the cell's textField(), which the click test in the cell, the row set-up and
    // the renaming code all use to reach the name.
    cell->setTextField(name);
    cell->editButton = edit;
    cell->deleteButton = remove;
    cell->revertButton = revert;
    cell->confirmButton = confirm;
    return cell;
}

// Creates the window and its views in code for the given owner. An owner of another type is
// refused with false before anything is built, because the button actions are methods of this
// controller and the views are stored in its fields.
bool buildWindow(ui::ActionTarget& owner) {
    using Controller = OVProfileListWindowController;
    auto* controller = dynamic_cast<Controller*>(&owner);
    if (!controller) {
        return false;
    }
    const double width = Controller::kWindowWidth;
    const double height = 200; // fitted to the rows when the window loads
    auto window = std::make_shared<OVChildWindow>(ui::Rect{0, 0, width, height}, ui::Window::kBorderless);
    auto overlay = std::make_shared<OVOverlayView>(ui::Rect{0, 0, width, height});
    window->setContentView(overlay);

    auto card = std::make_shared<OVColorBorderView>(ui::Rect{0, 0, width, height});
    card->setBackgroundColor(ui::Color::rgb(36 / 256.0, 38 / 256.0, 41 / 256.0));
    card->setStrokeLineColor(kPlateColor);
    card->setCornerRadius(6);
    card->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    overlay->addSubview(card);

    auto header = makeLabel();
    card->addSubview(header);

    auto saveView = std::make_shared<ui::View>();
    saveView->setTranslatesAutoresizingMaskIntoConstraints(false);
    card->addSubview(saveView);
    auto saveInfo = makeLabel();
    saveInfo->setAlignment(ui::TextAlignment::Center);
    saveView->addSubview(saveInfo);
    auto saveButton = std::make_shared<OVCustomButton>();
    saveButton->setTranslatesAutoresizingMaskIntoConstraints(false);
    saveButton->setTarget(controller);
    saveButton->setAction(ui::Action("saveOptionClicked:", &Controller::saveOptionClicked));
    saveView->addSubview(saveButton);

    auto editView = std::make_shared<ui::View>();
    editView->setTranslatesAutoresizingMaskIntoConstraints(false);
    card->addSubview(editView);
    auto editButton = std::make_shared<OVCustomButton>();
    editButton->setTranslatesAutoresizingMaskIntoConstraints(false);
    editButton->setTarget(controller);
    editButton->setAction(ui::Action("editOptionClicked:", &Controller::editOptionClicked));
    editView->addSubview(editButton);

    auto scroll = std::make_shared<ui::ScrollView>();
    scroll->setTranslatesAutoresizingMaskIntoConstraints(false);
    scroll->setDrawsBackground(false);
    scroll->setHasVerticalScroller(true);
    scroll->setAutohidesScrollers(true);
    auto table = std::make_shared<ui::TableView>(ui::Rect{0, 0, width - 2 * kMargin, 100});
    table->addTableColumn(std::make_shared<ui::TableColumn>(kColumnIdentifier));
    table->setBackgroundColor(ui::Color::clear());
    table->setRowHeight(OVProfileListCell::kRowHeight);
    // The table draws no selection of its own; the active profile is shown by the plate colour of
    // its cell instead.
    table->setSelectionHighlightStyle(ui::TableViewSelectionHighlightStyle::None);
    // The factory captures a plain pointer to the controller, as the buttons' targets do, so cells
    // can only be made while the controller lives.
    table->registerViewFactory(OVProfileListCell::kIdentifier, [controller] { return makeCell(controller); });
    scroll->setDocumentView(table);
    card->addSubview(scroll);

    // The edit bar has two possible positions. The one under the header is active from the start
    // with priority 250, and the one under the save bar stays inactive until windowDidLoad turns
    // it on. When both are active the stronger one wins, so the weak one never has to be switched
    // off.
    auto editTop = editView->topAnchor().constraintEqualToAnchor(saveView->bottomAnchor(), kGap);
    auto editUnderHeader = editView->topAnchor().constraintEqualToAnchor(header->bottomAnchor(), kGap);
    editUnderHeader->setPriority(250.0f);
    // Three alternatives for the top of the list, all created inactive. applyConstraints picks
    // between them, since the list has to move up when the save bar or the edit bar is not shown.
    auto toEdit = scroll->topAnchor().constraintEqualToAnchor(editView->bottomAnchor(), kGap);
    auto toSave = scroll->topAnchor().constraintEqualToAnchor(saveView->bottomAnchor(), kGap);
    auto toTop = scroll->topAnchor().constraintEqualToAnchor(header->bottomAnchor(), kGap);
    ui::LayoutConstraint::activateConstraints({
        header->topAnchor().constraintEqualToAnchor(card->topAnchor(), kMargin),
        header->leadingAnchor().constraintEqualToAnchor(card->leadingAnchor(), kMargin + 2),
        header->trailingAnchor().constraintEqualToAnchor(card->trailingAnchor(), -kMargin),
        header->heightAnchor().constraintEqualToConstant(kHeaderHeight),
        saveView->topAnchor().constraintEqualToAnchor(header->bottomAnchor(), kGap),
        saveView->leadingAnchor().constraintEqualToAnchor(card->leadingAnchor(), kMargin),
        saveView->trailingAnchor().constraintEqualToAnchor(card->trailingAnchor(), -kMargin),
        saveView->heightAnchor().constraintEqualToConstant(kSaveViewHeight),
        saveInfo->topAnchor().constraintEqualToAnchor(saveView->topAnchor(), 4),
        saveInfo->leadingAnchor().constraintEqualToAnchor(saveView->leadingAnchor()),
        saveInfo->trailingAnchor().constraintEqualToAnchor(saveView->trailingAnchor()),
        saveButton->topAnchor().constraintEqualToAnchor(saveInfo->bottomAnchor(), 8),
        saveButton->centerXAnchor().constraintEqualToAnchor(saveView->centerXAnchor()),
        saveButton->widthAnchor().constraintEqualToConstant(88),
        saveButton->heightAnchor().constraintEqualToConstant(26),
        editUnderHeader,
        editView->leadingAnchor().constraintEqualToAnchor(card->leadingAnchor(), kMargin),
        editView->trailingAnchor().constraintEqualToAnchor(card->trailingAnchor(), -kMargin),
        editView->heightAnchor().constraintEqualToConstant(kEditViewHeight),
        editButton->trailingAnchor().constraintEqualToAnchor(editView->trailingAnchor()),
        editButton->centerYAnchor().constraintEqualToAnchor(editView->centerYAnchor()),
        editButton->widthAnchor().constraintEqualToConstant(52),
        editButton->heightAnchor().constraintEqualToConstant(22),
        scroll->leadingAnchor().constraintEqualToAnchor(card->leadingAnchor(), kMargin),
        scroll->trailingAnchor().constraintEqualToAnchor(card->trailingAnchor(), -kMargin),
        scroll->bottomAnchor().constraintEqualToAnchor(card->bottomAnchor(), -kBottomMargin),
    });

    // The views are handed over before setWindow, so that the controller's fields are filled by
    // the time windowDidLoad works on them.
    controller->overlayView = overlay;
    controller->backgroundView = card;
    controller->audioProfileText = header;
    controller->saveView = saveView;
    controller->saveInfoText = saveInfo;
    controller->saveButton = saveButton;
    controller->editView = editView;
    controller->editButton = editButton;
    controller->profilesScrollView = scroll;
    controller->profilesTableView = table;
    controller->editViewTopConstraint = editTop;
    controller->profilesToEditConstraint = toEdit;
    controller->profilesToSaveConstraint = toSave;
    controller->profilesTopConstraint = toTop;
    controller->setWindow(window);
    return true;
}

} // namespace

OVProfileListWindowController::OVProfileListWindowController() : ui::WindowController(std::string(kNibName)) {}

// The table was given plain pointers to this controller as its delegate and data source. They are
// cleared here so that a table kept alive by another owner does not call a destroyed object. The
// overlay's event monitors are removed for the same reason.
OVProfileListWindowController::~OVProfileListWindowController() {
    nameObservation_.reset();
    if (profilesTableView) {
        profilesTableView->setDelegate(nullptr);
        profilesTableView->setDataSource(nullptr);
    }
    if (overlayView) {
        overlayView->ov_removeEventMonitors();
    }
}

void OVProfileListWindowController::registerNib() {
    // Ties the builder to the name that the constructor passes to the base class, so this has to
    // run before a controller loads its window.
    ui::Nib::registerNib(kNibName, buildWindow);
}

// Needs the controller to be owned by a shared_ptr already, so it cannot be used from the
// constructor or the destructor.
std::shared_ptr<OVProfileListWindowController> OVProfileListWindowController::self() {
    return std::static_pointer_cast<OVProfileListWindowController>(shared_from_this());
}

bool OVProfileListWindowController::isTempProfileActive() {
    auto store = settingsStore();
    auto active = store ? store->activeProfile() : nullptr;
    // With no store or no active profile the left side is nullopt, which differs from any real
    // identifier, so the answer is false.
    return text(active, kIdentifier) == std::optional<std::string>(OVSettingsStore::kTempProfileIdentifier);
}

// Fills profiles_ with the stored profiles except the temporary one, which is offered through the
// save bar and not as a row. Without a profile store the previous list stays as it was. Row
// numbers elsewhere index this list, not the store's, so the two can differ by the skipped entry.
void OVProfileListWindowController::loadProfiles() {
    auto store = settingsStore();
    auto profileStore = store ? store->profileStore() : nullptr;
    if (!profileStore) {
        return;
    }
    std::vector<Profile> listed;
    for (auto& profile : profileStore->allProfiles()) {
        if (text(profile, kIdentifier) != std::optional<std::string>(OVSettingsStore::kTempProfileIdentifier)) {
            listed.push_back(std::move(profile));
        }
    }
    profiles_ = std::move(listed);
}

void OVProfileListWindowController::windowDidLoad() {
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

    // The list comes first because the table asks for its row count on reload, and the
    // constraints, the edit bar and the window height below all depend on how many profiles there
    // are.
    loadProfiles();
    if (profilesTableView) {
        profilesTableView->setDataSource(this);
        profilesTableView->setDelegate(this);
        profilesTableView->reloadData();
    }
    if (overlayView) {
        overlayView->setClickDelegate(self());
    }
    // Asked once and passed on, so the save bar, the edit bar's position and the window height
    // agree on whether there are unsaved settings.
    const bool temp = isTempProfileActive();
    applyConstraints();
    styleSaveBar(temp);

    const size_t count = profiles_ ? profiles_->size() : 0;
    if (audioProfileText) {
        ui::TextAttributes attributes;
        attributes.foregroundColor = kTitleColor.withAlphaComponent(0.5);
        attributes.font = OVFont::defaultRegularFontWithSize(11);
        audioProfileText->setAttributedStringValue(ui::AttributedString(localized("AUDIO PROFILES"), attributes));
    }
    styleEditButton();
    // With a temporary profile the edit bar sits under the save bar. Otherwise this stays off and
    // the constraint of priority 250 puts the bar directly under the header.
    if (editViewTopConstraint) {
        editViewTopConstraint->setActive(temp);
    }
    if (editView) {
        // The same limit of two profiles decides in applyConstraints whether the list hangs below
        // this bar and in fitWindowHeight whether its height is counted.
        editView->setHidden(count < 2);
    }
    fitWindowHeight(temp);
}

// Chooses what the top of the list is attached to. With three profiles it is the edit bar, whether
// or not the save bar is shown; with one profile and unsaved settings it is the save bar; with one
// or none and nothing unsaved it is the header. The conditions exclude each other, so one rule is
// turned on.
void OVProfileListWindowController::applyConstraints() {
    const size_t count = profiles_ ? profiles_->size() : 0;
    const bool temp = isTempProfileActive();
    // Deactivate first, so that two rules never hold the table at once.
    for (const auto& constraint : {profilesToEditConstraint, profilesToSaveConstraint, profilesTopConstraint}) {
        if (constraint) {
            constraint->setActive(false);
        }
    }
    if (profilesToEditConstraint) {
        profilesToEditConstraint->setActive(count > 1);
    }
    if (profilesToSaveConstraint) {
        profilesToSaveConstraint->setActive(count <= 1 && temp);
    }
    if (profilesTopConstraint) {
        profilesTopConstraint->setActive(count <= 1 && !temp);
    }
}

// Sets the texts and colours of the save bar and shows it only while the temporary profile is
// active. The hint is also the tooltip, which keeps the whole sentence readable if the label cuts
// it.
void OVProfileListWindowController::styleSaveBar(bool tempProfileActive) {
    ui::TextAttributes info;
    info.foregroundColor = kTitleColor.withAlphaComponent(0.5);
    info.font = OVFont::defaultRegularFontWithSize(11);
    info.paragraphStyle = centred();
    const std::string hint = localized("Save above custom Profile");
    if (saveInfoText) {
        saveInfoText->setAttributedStringValue(ui::AttributedString(hint, info));
    }
    if (saveView) {
        saveView->setToolTip(hint);
        saveView->setHidden(!tempProfileActive);
    }
    if (saveButton) {
        ui::TextAttributes title;
        title.foregroundColor = ui::Color::rgb(0.99609375, 0.99609375, 0.99609375, 0.8);
        title.font = OVFont::defaultRegularFontWithSize(12);
        title.paragraphStyle = centred();
        saveButton->setAttributedTitle(ui::AttributedString(localized("Save"), title));
        saveButton->setBackgroundColor(ui::Color::rgb(0.1171875, 0.12109375, 0.140625, 1));
        saveButton->setCornerRadius(4);
        saveButton->setStrokeColor(kPlateColor);
        saveButton->setNeedsDisplay(true);
    }
}

void OVProfileListWindowController::styleEditButton() {
    if (!editButton) {
        return;
    }
    ui::TextAttributes title;
    title.foregroundColor = ui::Color::rgb(0.6015625, 0.62109375, 0.65625, 1);
    title.font = OVFont::defaultRegularFontWithSize(12);
    title.paragraphStyle = centred();
    // The title depends on isInEditingMode_, so this has to be called again after each change of
    // that flag, as editOptionClicked and endRenaming do.
    editButton->setAttributedTitle(ui::AttributedString(localized(isInEditingMode_ ? "Exit" : "Edit"), title));
    editButton->setBackgroundColor(ui::Color::clear());
    editButton->setCornerRadius(2);
    editButton->setStrokeColor(kPlateColor);
    editButton->setNeedsDisplay(true);
}

// Sets the window height from the parts that are shown. One profile without a save bar gives 12 +
// 16 + 6 for the header, 34 for the row and 8 below, 76 in all; the save bar adds 64 + 6 and makes
// it 146.
void OVProfileListWindowController::fitWindowHeight(bool tempProfileActive) {
    const auto& w = window();
    if (!w) {
        return;
    }
    const size_t count = profiles_ ? profiles_->size() : 0;
    // An empty list still takes the height of one row. Above kMaximumVisibleRows the window stops
    // growing and the remaining rows are reached by scrolling.
    const int rows = std::clamp(static_cast<int>(count), 1, kMaximumVisibleRows);
    double height = kMargin + kHeaderHeight + kGap;
    if (tempProfileActive) {
        height += kSaveViewHeight + kGap;
    }
    if (count > 1) {
        height += kEditViewHeight + kGap;
    }
    height += rows * OVProfileListCell::kRowHeight + kBottomMargin;
    ui::Rect frame = w->frame();
    // Moves the origin by the difference so that origin plus height, the top edge, stays in place.
    // A window at 500 with height 200 that shrinks to 76 moves to 624, and its top remains at 700.
    frame.origin.y += frame.height() - height;
    frame.size.height = height;
    w->setFrame(frame, false);
    if (w->contentView()) {
        w->contentView()->layoutSubtreeIfNeeded();
    }
}

void OVProfileListWindowController::showBelow(double x, double y, double width, double) {
    // Cleared before the fade starts, because the callback below reports the list as shown only
    // while this flag is false. A hideWindow during the fade therefore makes the callback answer
    // false.
    isHidden_ = false;
    OVDropDownWindowFadeIn(*this, overlayView.get(), x, y, width, kFadeDuration, [](ui::WindowController& shown) {
        return !static_cast<OVProfileListWindowController&>(shown).isHidden_;
    });
}

void OVProfileListWindowController::hideWindow() {
    const auto& w = window();
    if (w) {
        // Taking the focus away first ends text entry in a name field while the window is still on
        // screen.
        w->makeFirstResponder(nullptr);
    }
    isHidden_ = true;
    // The observation and the event monitors are dropped so that a hidden list no longer reacts to
    // typing or clicks.
    nameObservation_.reset();
    if (overlayView) {
        overlayView->ov_removeEventMonitors();
    }
    if (w) {
        w->setAlphaValue(0);
        w->orderOut();
    }
    // The delegate is told last, when the window is already off screen. It is held weakly, so a
    // delegate that has gone is simply skipped. It may release this controller in reply, which is
    // why callers with more to do hold a reference of their own.
    if (auto delegate = saveWindowDelegate_.lock()) {
        delegate->popOverDidClose();
    }
}

int OVProfileListWindowController::numberOfRowsInTableView(ui::TableView&) {
    return profiles_ ? static_cast<int>(profiles_->size()) : 0;
}

// Prepares the cell of one row. Cells are reused, so each flag, colour and handler that depends on
// the profile is set here in both directions; a state that is only ever switched on would show up
// on another profile's row after scrolling or a reload.
std::shared_ptr<ui::View> OVProfileListWindowController::tableViewViewForTableColumn(ui::TableView& tableView,
                                                                                     ui::TableColumn*, int row) {
    if (!profiles_ || row < 0 || row >= static_cast<int>(profiles_->size())) {
        return nullptr;
    }
    const Profile& profile = (*profiles_)[static_cast<size_t>(row)];
    auto cell = std::dynamic_pointer_cast<OVProfileListCell>(
        tableView.makeViewWithIdentifier(OVProfileListCell::kIdentifier, this));
    if (!cell) {
        return nullptr;
    }
    if (cell->backgroundView) {
        cell->backgroundView->setStrokeLineColor(ui::Color::clear());
        cell->backgroundView->setNeedsDisplay(true);
    }
    ui::TextAttributes attributes;
    attributes.foregroundColor = kTitleColor;
    attributes.font = OVFont::defaultRegularFontWithSize(14);
    ui::ParagraphStyle style;
    style.setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
    attributes.paragraphStyle = style;

    // Rows are reused: a recogniser of the row's last profile must not rename this one.
    cell->setNameDoubleClick(nullptr);
    const auto& field = cell->textField();
    if (field) {
        // Being the field's delegate is what brings the Return key to
        // controlTextViewDoCommandBySelector during a rename.
        field->setDelegate(this);
        const auto name = text(profile, kName);
        field->setAttributedStringValue(
            ui::AttributedString(name ? localized(*name) : localized("Custom Profile"), attributes));
        // The name starts as a plain label. The cell passes a double click to the rename handler
        // only while the field is not editable, and makeEditableWithRow changes this.
        field->setEditable(false);
        field->setSelectable(false);
        field->setFocusRingType(ui::FocusRingType::None);
        field->setTextColor(ui::Color::whiteColor());
    }
    const auto identifier = text(profile, kIdentifier);
    const bool isDefault = identifier == std::optional<std::string>(OVSettingsStore::kDefaultProfileIdentifier);
    auto store = settingsStore();
    auto active = store ? store->activeProfile() : nullptr;
    // The first test matters when a profile has no identifier and there is no active profile: both
    // sides would then be nullopt, compare equal and highlight the row.
    const bool isActive = identifier && identifier == text(active, kIdentifier);
    cell->setIsActiveProfile(isActive);
    if (cell->backgroundView) {
        cell->backgroundView->setBackgroundColor(isActive ? OVProfileListCell::kActiveRowColor : ui::Color::clear());
        cell->backgroundView->setNeedsDisplay(true);
    }
    if (cell->deleteButton) {
        // Delete is shown only in editing mode and not for the default profile, which deleteItem
        // falls back to when the active one is removed.
        cell->deleteButton->setHidden(!(isInEditingMode_ && !isDefault));
    }
    if (cell->confirmButton) {
        cell->confirmButton->setHidden(true);
    }
    if (cell->revertButton) {
        cell->revertButton->setHidden(true);
    }
    // Outside editing mode, and on the default profile's row, no handler is set, so a double click
    // there is handled as an ordinary click.
    if (isInEditingMode_ && !isDefault) {
        // The handler is kept by a cell inside the table this controller owns. A strong reference
        // would close a circle and keep all of them alive, so it holds a weak one and does nothing
        // once the controller is gone.
        std::weak_ptr<OVProfileListWindowController> weak = self();
        cell->setNameDoubleClick([weak](ui::TextField& nameField) {
            if (auto controller = weak.lock()) {
                controller->editTextField(nameField);
            }
        });
    }
    return cell;
}

std::optional<double> OVProfileListWindowController::tableViewHeightOfRow(ui::TableView&, int) {
    return OVProfileListCell::kRowHeight;
}

std::shared_ptr<ui::TableRowView> OVProfileListWindowController::tableViewRowViewForRow(ui::TableView&, int) {
    return std::make_shared<OVEditableRowView>();
}

// Sends the preset of the profile that is active now through a change action. It asks the store
// for the identifier at this moment, so it has to be called after activateProfile; earlier it
// would apply the previous profile's preset.
void OVProfileListWindowController::applyPresetOfActiveProfile(bool forProfileChange) {
    auto store = settingsStore();
    auto presets = store ? store->presetStore() : nullptr;
    std::shared_ptr<OVEQPreset> preset;
    if (presets) {
        preset = presets->presetWithIdentifier(store->activePresetIdentifier());
        // An identifier that matches no preset is replaced by the fallback preset. If that is not
        // found either, nothing is applied.
        if (!preset) {
            preset = presets->presetWithIdentifier(kFallbackPresetIdentifier);
        }
    }
    if (!preset) {
        return;
    }
    OVEQPresetChangeAction action(preset);
    action.setWithExecutor(this);
    action.setShouldUpdateRemote(true);
    if (forProfileChange) {
        action.executeForProfileChange();
    } else {
        action.execute();
    }
}

void OVProfileListWindowController::tableViewSelectionDidChange(const ui::TableViewDelegate::Notification&) {
    // In editing mode a click on a row is meant for its name or buttons, so it neither switches
    // the profile nor closes the list.
    if (isInEditingMode_ || !profilesTableView || !profiles_) {
        return;
    }
    const int row = profilesTableView->selectedRow();
    // A cleared selection arrives here with a negative row and leaves the list open.
    if (row < 0 || row >= static_cast<int>(profiles_->size())) {
        return;
    }
    // Keeps the controller alive to the end of this method, since the callbacks below,
    // popOverDidClose among them, may drop the last other reference.
    auto keep = self();
    const auto identifier = text((*profiles_)[static_cast<size_t>(row)], kIdentifier);
    auto store = settingsStore();
    if (store && identifier) {
        // Unsaved settings belong to the profile they were made on; committing them into the temporary profile
        // itself would drop them.
        OVProfileStore::commitTempProfile(*store, storedActiveIdentifier());
        // The order counts: the unsaved settings are committed above before the profile changes,
        // the temporary record is deleted only after that, and the preset is applied last because
        // it is looked up for the profile then active.
        OVProfileStore::activateProfile(*store, *identifier);
        removeTemporaryProfile(*store);
        applyPresetOfActiveProfile(true);
    }
    hideWindow();
}

// Finds the row from the view that sent the action, so the buttons need no stored row number that
// could go stale after a reload. A null sender or one that is not a view gives kNoRow, which the
// callers treat as out of range.
int OVProfileListWindowController::rowForSender(ui::ActionTarget* sender) const {
    auto* view = dynamic_cast<ui::View*>(sender);
    return view && profilesTableView ? profilesTableView->rowForView(view) : ui::TableView::kNoRow;
}

// Gives null for a negative row, for a row without a view and for a view of another class, so
// callers need only this one check before touching the cell.
OVProfileListCell* OVProfileListWindowController::cellAtRow(int row) const {
    if (!profilesTableView || row < 0) {
        return nullptr;
    }
    return dynamic_cast<OVProfileListCell*>(profilesTableView->viewAtColumn(0, row, false));
}

void OVProfileListWindowController::saveOptionClicked(ui::ActionTarget*) {
    if (auto delegate = saveWindowDelegate_.lock()) {
        delegate->showSaveOptions();
    }
}

void OVProfileListWindowController::editOptionClicked(ui::ActionTarget*) {
    isInEditingMode_ = !isInEditingMode_;
    styleEditButton();
    if (profilesTableView) {
        // The reload runs the row set-up again, which shows or hides the delete buttons and sets
        // or clears the rename handlers for the new mode.
        profilesTableView->reloadData();
    }
}

void OVProfileListWindowController::deleteItem(ui::ActionTarget* sender) {
    const int row = rowForSender(sender);
    // A sender outside the list, or a row beyond it, ends here with the window left open;
    // otherwise the list is hidden whether or not a profile could be deleted.
    if (!profiles_ || row < 0 || row >= static_cast<int>(profiles_->size())) {
        return;
    }
    auto keep = self();
    // The identifier is copied out, so the steps below do not depend on the entry in profiles_.
    const auto identifier = text((*profiles_)[static_cast<size_t>(row)], kIdentifier);
    auto store = settingsStore();
    auto profileStore = store ? store->profileStore() : nullptr;
    if (identifier && profileStore) {
        // Only the active profile's deletion needs another profile in its place; any other leaves the sound alone.
        if (*identifier == storedActiveIdentifier()) {
            OVProfileStore::activateProfile(*store, OVSettingsStore::kDefaultProfileIdentifier);
            removeTemporaryProfile(*store);
            // Without the snapshot: the default profile just chosen must not turn into a temporary one.
            applyPresetOfActiveProfile(true);
        }
        profileStore->deleteProfile(*identifier);
        // Posted after the deletion, so that observers reading the store find the profile gone.
        fnd::NotificationCenter::defaultCenter().post(kDidUpdateProfilesNotification);
    }
    hideWindow();
}

void OVProfileListWindowController::editItem(ui::ActionTarget* sender) {
    // One rename at a time: profileInitialName_ and nameObservation_ hold the state of a single
    // field, and a second start would overwrite them. An unknown sender gives no row, and
    // makeEditableWithRow then does nothing.
    if (isEditing_) {
        return;
    }
    makeEditableWithRow(rowForSender(sender));
}

void OVProfileListWindowController::editTextField(ui::TextField& field) {
    if (isEditing_ || !profilesTableView || !profiles_) {
        return;
    }
    // The row is looked up when the click comes, not remembered by the handler, because rows can
    // move between set-up and click.
    const int row = profilesTableView->rowForView(&field);
    if (row < 0 || row >= static_cast<int>(profiles_->size())) {
        return;
    }
    // The default profile keeps its name. Its row gets no handler either, but this check holds for
    // other callers too.
    if (text((*profiles_)[static_cast<size_t>(row)], kIdentifier) ==
        std::optional<std::string>(OVSettingsStore::kDefaultProfileIdentifier)) {
        return;
    }
    makeEditableWithRow(row);
}

void OVProfileListWindowController::makeEditableWithRow(int row) {
    OVProfileListCell* cell = cellAtRow(row);
    if (!cell || !cell->textField()) {
        return;
    }
    auto field = cell->textField();
    // Remembers the text as displayed, which is what revertEdits puts back. It has to be read
    // before the field becomes editable.
    profileInitialName_ = field->stringValue();
    if (cell->confirmButton) {
        cell->confirmButton->setHidden(false);
    }
    if (cell->revertButton) {
        // Revert stays hidden until the text changes, as there is nothing to undo yet;
        // profileNameDidChange brings it up.
        cell->revertButton->setHidden(true);
    }
    if (cell->deleteButton) {
        cell->deleteButton->setHidden(true);
    }
    // Editable comes before the focus, so that the field can accept typing when it becomes first
    // responder.
    field->setEditable(true);
    isEditing_ = true;
    if (window()) {
        window()->makeFirstResponder(field.get());
    }
    // The controller owns the observation, and the observation owns this callback. A weak
    // reference avoids a circle that would keep the controller alive.
    std::weak_ptr<OVProfileListWindowController> weak = self();
    // Limited to this one field, so typing in other controls does not bring up the revert button.
    // Assigning also replaces the observation of an earlier rename.
    nameObservation_ = fnd::NotificationCenter::defaultCenter().addObserver(
        ui::Control::kTextDidChangeNotification, field.get(), nullptr, [weak](const auto& notification) {
            if (auto controller = weak.lock()) {
                controller->profileNameDidChange(notification);
            }
        });
}

void OVProfileListWindowController::profileNameDidChange(const fnd::NotificationCenter::Notification& notification) {
    auto* field = static_cast<const ui::View*>(notification.object);
    const int row = field && profilesTableView ? profilesTableView->rowForView(field) : ui::TableView::kNoRow;
    if (OVProfileListCell* cell = cellAtRow(row); cell && cell->revertButton) {
        cell->revertButton->setHidden(false);
    }
    // Only the first change is told: from then on the revert button stays.
    auto keepObservationAlive = std::move(nameObservation_);
    fnd::RunLoop::main().perform([keepObservationAlive] {});
}

// Common end of confirming and reverting. It leaves editing mode as a whole, not only the one
// rename, so the button reads "Edit" again. It also forgets the initial name, so revertEdits has
// to use that name before calling this.
void OVProfileListWindowController::endRenaming() {
    isInEditingMode_ = false;
    isEditing_ = false;
    styleEditButton();
    profileInitialName_.reset();
    nameObservation_.reset();
}

void OVProfileListWindowController::confirmEdit(ui::ActionTarget* sender) {
    const int row = rowForSender(sender);
    OVProfileListCell* cell = cellAtRow(row);
    // A negative row needs no test of its own here, because cellAtRow has already answered it with
    // null.
    if (!cell || !cell->textField() || !profiles_ || row >= static_cast<int>(profiles_->size())) {
        return;
    }
    auto keep = self();
    auto field = cell->textField();
    // Moves the text still held by the editor into the field, so that stringValue returns what was
    // typed. The name is then copied before the focus changes and the reload resets the cell.
    field->validateEditing();
    const std::string name = field->stringValue();
    if (window()) {
        window()->makeFirstResponder(nullptr);
    }
    // The flags are cleared before the notification and the reload, so the rows are rebuilt in
    // their normal state, without delete buttons or rename handlers.
    endRenaming();
    auto store = settingsStore();
    auto profileStore = store ? store->profileStore() : nullptr;
    const auto identifier = text((*profiles_)[static_cast<size_t>(row)], kIdentifier);
    if (profileStore && identifier) {
        profileStore->renameProfile(*identifier, name);
    }
    // Posted after the rename, so observers that read the store get the new name.
    fnd::NotificationCenter::defaultCenter().post(kDidUpdateProfilesNotification);
    if (profilesTableView) {
        profilesTableView->reloadData();
    }
}

void OVProfileListWindowController::revertEdits(ui::ActionTarget* sender) {
    OVProfileListCell* cell = cellAtRow(rowForSender(sender));
    if (!cell || !cell->textField()) {
        return;
    }
    auto keep = self();
    auto field = cell->textField();
    if (window()) {
        window()->makeFirstResponder(nullptr);
    }
    // Restores the remembered text before endRenaming clears it. The profile store is not touched,
    // since typing changes only the field.
    field->setStringValue(profileInitialName_.value_or(""));
    endRenaming();
    if (profilesTableView) {
        profilesTableView->reloadData();
    }
}

bool OVProfileListWindowController::controlTextViewDoCommandBySelector(ui::Control& control, ui::TextView&,
                                                                       std::string_view command) {
    // Only Return is taken over. For other commands false leaves the handling to the text editor,
    // so moving the cursor or deleting works as usual.
    if (command != "insertNewline:") {
        return false;
    }
    OVProfileListCell* cell = cellAtRow(profilesTableView ? profilesTableView->rowForView(&control) : -1);
    if (!cell || !cell->confirmButton) {
        return false;
    }
    // Passing the row's confirm button as sender makes Return take the same path as a click on it,
    // because confirmEdit finds the row from the sender.
    confirmEdit(cell->confirmButton.get());
    // The rename has ended and the row is rebuilt: the editor has nothing left to do with this Return.
    return true;
}

bool OVProfileListWindowController::viewDidResignActive(OVOverlayView&) {
    // Goes through hideWindow like a pick or a deletion, so the monitors are removed and the
    // delegate is told in this case too.
    hideWindow();
    return true;
}
