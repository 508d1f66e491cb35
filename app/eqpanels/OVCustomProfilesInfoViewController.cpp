/*
 * Shows the active profile's name as a button with a drop-down arrow and opens two windows below
 * it, the profile list and the save options. The registered builder makes the view and connects
 * both buttons to openProfilesList; viewDidLoad then subscribes to profile and action
 * notifications, which refresh the title or the enabled state. Both windows are created on demand
 * with this controller as their delegate and are placed from the position that anchor computes.
 * popOverDidClose lets go of both window controllers, so the next opening builds fresh ones.
 */
#include "app/eqpanels/OVCustomProfilesInfoViewController.h"

#include "app/controls/OVColorBorderView.h"
#include "app/effects/OVActionEvent.h"
#include "app/effects/OVActionEvents.h"
#include "app/effects/OVAudioProfileCreateAction.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OVOrvoStateChangeAction.h"
#include "app/eqpanels/OVCustomProfileViewButtonCell.h"
#include "app/eqpanels/OVProfileListWindowController.h"
#include "app/eqpanels/OVSaveOptionWindowController.h"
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
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Image.h"
#include "platform/ui/Nib.h"
#include "platform/ui/TextAttributes.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

using namespace OVPresetsConstants;

namespace {

constexpr const char* kActiveProfileIdentifierKey = "ActiveProfileIdentifier";
constexpr double kDropDownWidth = 26;

// The key is also the fallback, so a profile name without a translation comes back unchanged, as
// it does when there is no main bundle.
std::string localized(std::string_view key) {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key, key) : std::string(key);
}

// Nullopt covers a null record as well as a value that is not a string, so callers can pass in the
// result of a failed fetch. An empty string still counts as a value.
std::optional<std::string> text(const std::shared_ptr<store::ManagedObject>& record, std::string_view key) {
    if (!record) {
        return std::nullopt;
    }
    if (const std::string* s = record->value(key).asString()) {
        return *s;
    }
    return std::nullopt;
}

std::shared_ptr<ui::Button> makeButton(const ui::Rect& frame) {
    auto button = std::make_shared<ui::Button>(frame, std::make_shared<OVCustomProfileViewButtonCell>());
    button->setBordered(false);
    button->setTitle("");
    return button;
}

// Returns false before building anything when the owner is of another class, since the buttons
// need the controller as their target and the outlets belong to it.
bool buildView(ui::ActionTarget& owner) {
    using Controller = OVCustomProfilesInfoViewController;
    auto* controller = dynamic_cast<Controller*>(&owner);
    if (!controller) {
        return false;
    }
    const double width = Controller::kViewWidth;
    const double height = Controller::kViewHeight;
    auto view = std::make_shared<ui::View>(ui::Rect{0, 0, width, height});
    view->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    auto box = std::make_shared<OVColorBorderView>(ui::Rect{0, 0, width, height});
    box->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    view->addSubview(box);

    // The title takes what the arrow leaves: at a width of 200 it runs from 10 to 174 and the
    // arrow from 174 to 196, with 4 points free at the right. When the view widens, the title
    // grows while the arrow keeps its width and follows the right edge.
    auto title = makeButton({10, 0, width - 10 - kDropDownWidth, height});
    title->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    title->setAlignment(ui::TextAlignment::Left);
    auto arrow = makeButton({width - kDropDownWidth, 0, kDropDownWidth - 4, height});
    arrow->setAutoresizingMask(ui::View::kMinXMargin | ui::View::kHeightSizable);
    arrow->setImage(ui::Image::named("profile_dropdown"));
    arrow->setImagePosition(ui::CellImagePosition::ImageOnly);
    // Both send the same action, so a click on the name and one on the arrow do the same.
    for (const auto& button : {title, arrow}) {
        button->setTarget(controller);
        button->setAction(ui::Action("openProfilesList:", &Controller::openProfilesList));
        view->addSubview(button);
    }
    controller->backgrounView = box;
    controller->profileTitleButton = title;
    controller->dropDownButton = arrow;
    controller->setView(view);
    return true;
}

} // namespace

// The base finds the view's builder by this name, so registerClass has to run before the view is
// loaded.
OVCustomProfilesInfoViewController::OVCustomProfilesInfoViewController() : ui::ViewController(kNibName) {}

OVCustomProfilesInfoViewController::~OVCustomProfilesInfoViewController() {
    observations_.clear();
}

void OVCustomProfilesInfoViewController::registerClass() {
    ui::Nib::registerNib(kNibName, buildView);
    ui::ClassRegistry::registerClass(kClassName, [] { return std::make_shared<OVCustomProfilesInfoViewController>(); });
}

void OVCustomProfilesInfoViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    auto& center = fnd::NotificationCenter::defaultCenter();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // The blocks hold the controller weakly. A strong capture would keep it alive as long as it
    // observes, and its destructor, which drops the observations, would never run. When the lock
    // gives null, the notification is ignored.
    auto self = [weak] { return std::static_pointer_cast<OVCustomProfilesInfoViewController>(weak.lock()); };
    observations_.push_back(center.addObserver(kDidUpdateProfilesNotification, nullptr, nullptr, [self](const auto&) {
        if (auto controller = self()) {
            controller->setupUI();
        }
    }));
    observations_.push_back(center.addObserver(OVActionEvents::kActionExecutedNotification, nullptr, nullptr,
                                               [self](const auto& notification) {
                                                   if (auto controller = self()) {
                                                       controller->actionEventWithNotification(notification);
                                                   }
                                               }));
    setupUI();
}

// Runs at load and again after each profile update, so it sets everything from the current state
// and skips outlets that are null.
void OVCustomProfilesInfoViewController::setupUI() {
    if (backgrounView) {
        backgrounView->setBackgroundColor(ui::Color::rgb(0.171875, 0.19140625, 0.2265625, 1));
        backgrounView->setCornerRadius(6);
        backgrounView->setNeedsDisplay(true);
        backgrounView->setStrokeLineColor(ui::Color::clear());
    }
    auto store = OVEffectsEnvironment::currentSettingsStore();
    const auto name = text(store ? store->activeProfile() : nullptr, kName);
    // Without a store, an active profile or a name in it, the generic title is shown.
    const std::string title = name ? localized(*name) : localized("Custom Profile");
    if (profileTitleButton) {
        ui::TextAttributes attributes;
        attributes.foregroundColor = ui::Color::rgb(0.76171875, 0.78515625, 0.85546875, 1);
        // The button's cell takes only the string from this title and applies its own font and
        // colours when it draws.
        profileTitleButton->setAttributedTitle(ui::AttributedString(title, attributes));
        profileTitleButton->setToolTip(title);
        profileTitleButton->setNeedsDisplay(true);
    }
    updateEnabledState();
}

void OVCustomProfilesInfoViewController::updateEnabledState() {
    const auto defaults = fnd::UserDefaults::standardUserDefaults();
    // A missing key is written as false, so the buttons start out disabled and the key exists from
    // then on.
    if (defaults->object(OVOrvoStateChangeAction::kOrvoStateKey).isNull()) {
        defaults->setBool(OVOrvoStateChangeAction::kOrvoStateKey, false);
    }
    const bool on = defaults->boolForKey(OVOrvoStateChangeAction::kOrvoStateKey);
    for (const auto& button : {dropDownButton, profileTitleButton}) {
        if (button) {
            button->setEnabled(on);
            button->setNeedsDisplay(true);
        }
    }
}

void OVCustomProfilesInfoViewController::actionEventWithNotification(
    const fnd::NotificationCenter::Notification& notification) {
    // Other actions are ignored here; changes to the profiles arrive through the other observer.
    if (OVActionEvents::actionEventEnum(notification.userInfo) == OVActionEvent::orvoState) {
        updateEnabledState();
    }
}

// Takes the view's superview as the container and that view's superview as the title bar. The
// result is nullopt while the view is not loaded or not yet placed in a window, and callers then
// show nothing. Checking isViewLoaded first keeps a mere question about the position from loading
// the view.
std::optional<OVCustomProfilesInfoViewController::Anchor> OVCustomProfilesInfoViewController::anchor() const {
    ui::View* container =
        isViewLoaded() ? const_cast<OVCustomProfilesInfoViewController*>(this)->view()->superview() : nullptr;
    ui::View* titleBar = container ? container->superview() : nullptr;
    ui::Window* window = container ? container->window() : nullptr;
    if (!container || !titleBar || !window) {
        return std::nullopt;
    }
    // The frame is in the title bar's coordinates but is converted as if it were in the window's,
    // hence the correction below. With a window 400 high at y 100, a bar 50 high and the container
    // at y 10 in the bar, this gives 110; adding 400 - 50 makes the bottom 460.
    const ui::Rect onScreen = window->convertRectToScreen(container->frame());
    // The title bar runs along the window's top edge, so the container's frame in the bar is its frame in the
    // window shifted by what lies below the bar.
    const double bottom = onScreen.minY() + (window->frame().height() - titleBar->frame().height());
    return Anchor{onScreen.minX(), onScreen.width(), onScreen.height(), bottom};
}

void OVCustomProfilesInfoViewController::openProfilesList(ui::ActionTarget*) {
    // Created at the first click and reused until popOverDidClose lets it go.
    if (!profileListWindowController_) {
        profileListWindowController_ = std::make_shared<OVProfileListWindowController>();
        profileListWindowController_->setSaveWindowDelegate(
            std::static_pointer_cast<OVCustomProfilesInfoViewController>(shared_from_this()));
    }
    // A local reference, because hiding the window can lead to popOverDidClose, which empties the
    // member during the call.
    auto list = profileListWindowController_;
    // A click while the list is open closes it, so the buttons work as a toggle.
    if (!list->isHidden()) {
        list->hideWindow();
        return;
    }
    const auto a = anchor();
    const auto& window = list->window();
    if (!a || !window) {
        return;
    }
    const double width = window->frame().width();
    list->showBelow(a->x + (width - a->width) / 2, a->bottom - kListGap, a->width, a->height);
}

// Looks the profile up by the identifier in the user defaults, whereas the title comes from the
// settings store's active profile. The result is null when there is no settings store, when its
// profile store has not been created yet, or when the fetch finds nothing.
std::shared_ptr<store::ManagedObject> OVCustomProfilesInfoViewController::storedActiveProfile() {
    const auto defaults = fnd::UserDefaults::standardUserDefaults();
    std::string identifier = OVSettingsStore::kDefaultProfileIdentifier;
    if (auto stored = defaults->stringForKey(kActiveProfileIdentifierKey)) {
        identifier = *stored;
    } else {
        // With no identifier stored, the default profile's is used and written back, so later
        // readers find the same one.
        defaults->setString(kActiveProfileIdentifierKey, identifier);
    }
    auto store = OVEffectsEnvironment::currentSettingsStore();
    auto profiles = store ? store->profileStoreIfCreated() : nullptr;
    return profiles ? profiles->fetchProfile(identifier) : nullptr;
}

void OVCustomProfilesInfoViewController::showSaveOptions() {
    // Closing a window calls back into this controller, so it holds on to itself until the method
    // returns.
    auto keep = shared_from_this();
    if (profileListWindowController_) {
        // Its close drops both controllers here.
        profileListWindowController_->hideWindow();
    }
    // Checked only after the list was hidden, as that close may just have emptied this member too.
    // A controller that is still here belongs to an open or reusable window and keeps the name it
    // was given.
    if (!saveWindowController_) {
        auto controller = std::make_shared<OVSaveOptionWindowController>();
        const auto stored = storedActiveProfile();
        const auto name = text(stored, kName);
        controller->setCurrentName(name ? localized(*name) : std::string());
        // Overwriting is ruled out only when the fetched record is the default profile.
        controller->setAllowsOverwrite(!stored ||
                                       text(stored, kIdentifier) !=
                                           std::optional<std::string>(OVSettingsStore::kDefaultProfileIdentifier));
        controller->setSaveDelegate(std::static_pointer_cast<OVCustomProfilesInfoViewController>(shared_from_this()));
        saveWindowController_ = controller;
    }
    // Held locally for the same reason as the list: hiding can empty the member.
    auto save = saveWindowController_;
    if (!save->isHidden()) {
        save->hideWindow();
        return;
    }
    const auto a = anchor();
    const auto& window = save->window();
    if (!a || !window) {
        return;
    }
    const double width = window->frame().width();
    // Centres the window under the container. For a container 200 wide at x 300 and a window 260
    // wide, x is 300 + (200 - 260) / 2 = 270, so the window stands out by 30 on either side.
    save->showBelow(a->x + (a->width - width) / 2, a->bottom - kSaveGap, a->width, a->height);
}

// The title is not touched here; setupUI runs again when the profile update notification arrives.
void OVCustomProfilesInfoViewController::addNewItemWithName(const std::string& name) {
    OVAudioProfileCreateAction action;
    action.setProfileName(name);
    action.execute();
}

void OVCustomProfilesInfoViewController::overwriteCurrentItem() {
    const auto stored = storedActiveProfile();
    const auto identifier = text(stored, kIdentifier);
    auto store = OVEffectsEnvironment::currentSettingsStore();
    // Both are checked before the action starts, so no preset is created that could not be
    // committed.
    if (!identifier || !store) {
        return;
    }
    OVAudioProfileCreateAction action;
    action.createCustomPreset();
    // The identifier was read before the preset was created, so the commit goes to the profile
    // that was stored as active when the user asked.
    OVProfileStore::commitTempProfile(*store, *identifier);
}

void OVCustomProfilesInfoViewController::popOverDidClose() {
    // The window that told us may be in the middle of its own event: let both go once it has returned.
    auto retired = std::make_shared<
        std::pair<std::shared_ptr<OVSaveOptionWindowController>, std::shared_ptr<OVProfileListWindowController>>>(
        std::move(saveWindowController_), std::move(profileListWindowController_));
    saveWindowController_ = nullptr;
    profileListWindowController_ = nullptr;
    // The block is empty on purpose: its capture carries the references moved out above, and they
    // are released once the main loop is done with the block.
    fnd::RunLoop::main().perform([retired] {});
}
