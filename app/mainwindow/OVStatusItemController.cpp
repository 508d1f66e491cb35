/*
 * Keeps a status bar button in step with the audio state and answers its clicks. setUpStatusItem
 * makes the item, the observers and the boost model; after that, notifications and boost changes
 * lead to updateStatusbarImage, which gathers the readings, lets iconFor choose and has applyIcon
 * draw. A click runs from togglePopover to showStatusMenu, which rebuilds a one-row menu around a
 * new status view, and menuDidClose empties it again. Entries in sources_ take precedence over the
 * live objects, so they belong in place before setUpStatusItem, whose first icon update already
 * reads them.
 */
#include "app/mainwindow/OVStatusItemController.h"

#include "app/devices/OVOutputDeviceMonitor.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/director/OVSystemPlayer.h"
#include "app/director/OrvoDirector.h"
#include "app/effectspanels/OVEffectsPanelsServices.h"
#include "app/effectspanels/OVVolumeBoostVM.h"
#include "app/mainwindow/OVRouter.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/StatusBarButton.h"
#include "platform/ui/StatusItem.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Window.h"

#include <cmath>
#include <string>

namespace {

constexpr const char* kLogComponent = "OVStatusItemController";

// A missing image is logged and returned as null, so an icon update carries on without it;
// applyIcon tests for null before it sets the template flag.
std::shared_ptr<ui::Image> namedImage(const std::string& name) {
    auto image = ui::Image::named(name);
    if (!image) {
        fnd::Log::error(kLogComponent, "no image named " + name);
    }
    return image;
}

} // namespace

OVStatusItemController::OVStatusItemController() : OVStatusItemController(ui::StatusBar::systemStatusBar()) {}

// The bar is held by plain pointer and must live until setUpStatusItem has taken an item from it.
// The menu is made here, so later code uses it without a null check.
OVStatusItemController::OVStatusItemController(ui::StatusBar& bar)
    : bar_(&bar), statusMenu_(std::make_shared<ui::Menu>()) {}

OVStatusItemController::~OVStatusItemController() {
    // The handlers capture this, so their observations go before anything they use is taken apart.
    observations_.clear();
    // The menu is shared through statusMenu() and may outlive this object, so its plain pointer
    // back here is cleared.
    statusMenu_->setDelegate(nullptr);
    if (statusViewController_) {
        statusViewController_->tearDown();
    }
    ov_removeRemoteIndication();
    if (statusItem_ && statusItem_->statusBar()) {
        statusItem_->statusBar()->removeStatusItem(statusItem_);
    }
}

// ---- Set-up.

void OVStatusItemController::setUpStatusItem() {
    // The item doubles as the mark that set-up has run: a second call ends here and cannot
    // register the observers twice.
    if (statusItem_) {
        return;
    }
    OVRouter::sharedRouter().playerControl().adoptQueueCurrentItem();
    statusItem_ = bar_->statusItemWithLength(ui::StatusBar::kVariableLength);
    statusItem_->setHighlightMode(true);
    registerObservers();
    if (ui::StatusBarButton* button = statusItem_->button()) {
        button->setTarget(this);
        button->setAction(ui::Action("togglePopover:", &OVStatusItemController::togglePopover));
    }
    if (!volumeBoostVM_) {
        volumeBoostVM_ = std::make_unique<OVVolumeBoostVM>(OVEffectsPanelsServices{});
        // The model dies with this controller, so its callback never outlives it.
        volumeBoostVM_->setValueChangeCallback([this](OVVolumeBoostVMEvent) { updateStatusbarImage(); });
    }
    // The observers react only to later changes, so the first icon is drawn explicitly, once the
    // boost model exists to supply a level.
    updateStatusbarImage();
    updateTrayMenu();
}

void OVStatusItemController::registerObservers() {
    auto& center = fnd::NotificationCenter::defaultCenter();
    // Serves the notices whose content does not matter. The observation is stored because the
    // destructor ends the subscriptions by clearing that list.
    const auto observe = [&](const std::string& name, std::function<void()> handler) {
        observations_.push_back(center.addObserver(name, nullptr, nullptr,
                                                   [handler](const fnd::NotificationCenter::Notification&) {
                                                       handler();
                                                   }));
    };
    observe(kDeviceSessionDidConnectDevice, [this] { ov_addRemoteIndication(); });
    observe(kDeviceSessionDidDisconnectDevice, [this] { ov_removeRemoteIndication(); });
    for (const char* name : {OrvoDirector::kOutputDeviceSwitchNotification,
                             OVOutputDeviceMonitor::kFaceTimeIsStartedNotification,
                             OVOutputDeviceMonitor::kFaceTimeEndedNotification,
                             OrvoDirector::kAudioEngineEffectInterruptionClearedNotification,
                             OrvoDirector::kAudioEngineEffectInterruptedNotification}) {
        observe(name, [this] { updateStatusbarImage(); });
    }
    // The power switch, whoever pressed it: the tray's switch is titled after it.
    observations_.push_back(
        center.addObserver(OVVolumeBoostVM::kActionExecutedNotification, nullptr, nullptr,
                           [this](const fnd::NotificationCenter::Notification& notification) {
                               // A missing entry, or one that is not an integer, is ignored; the
                               // type is tested before the value is read.
                               const fnd::Value* event = notification.userInfo.find(OVVolumeBoostVM::kActionEventTypeKey);
                               if (event && event->isInteger() && event->intValue() == kOrvoStateActionEvent) {
                                   updateTrayMenu();
                               }
                           }));
}

// ---- Icon.

std::optional<int> OVStatusItemController::boostLevel(double v, double m) {
    // One fifth of the boost range above 1. With m = 2, g is 0.2 and the upper bounds of levels 1
    // to 4 are 1.0, 1.4, 1.6 and 1.8, so 1.5 gives 3 and 1.9 gives 5.
    const double g = (m - 1.0) / 5.0;
    // Spelled as comparisons so that a level that is not a number matches none of them.
    if (v <= 1.0) {
        // Decided without g, so a level of 1 or less gives 1 even when the maximum is not a
        // number.
        return 1;
    }
    if (v > 1.0 && v <= 1.0 + 2.0 * g) {
        return 2;
    }
    if (v > 1.0 + 2.0 * g && v <= 1.0 + 3.0 * g) {
        return 3;
    }
    if (v > 1.0 + 3.0 * g && v <= 1.0 + 4.0 * g) {
        return 4;
    }
    // There is no upper bound, so levels beyond m also give 5. With m = 1 the range is empty and a
    // level just above 1 lands here too.
    if (v > 1.0 + 4.0 * g) {
        return 5;
    }
    // Also reached when v is above 1 but m is not a number, because each comparison with g then
    // fails.
    return std::nullopt;
}

std::optional<OVStatusItemController::Icon> OVStatusItemController::iconFor(OVDeviceAccessState access,
                                                                           int64_t outputState,
                                                                           bool effectsInterrupted,
                                                                           double volumeLevel, double boostMaximum) {
    // The order settles overlaps: output states 2 and 1 win over interrupted effects, which win
    // over state 3. Interrupted effects with state 3 therefore show the call images. Unless access
    // is enabled, none of these count and the boost level alone decides.
    if (access == OVDeviceAccessState::enabled) {
        if (outputState == 2) {
            return Icon{kFaceTimeNormalImage, kFaceTimeSelectedImage};
        }
        if (outputState == 1) {
            return Icon{kAirPlayNormalImage, kAirPlaySelectedImage};
        }
        // Interrupted effects look like a call: either way the effects cannot be heard now.
        if (effectsInterrupted) {
            return Icon{kFaceTimeNormalImage, kFaceTimeSelectedImage};
        }
        if (outputState == 3) {
            // One image serves both looks, so highlighting does not change it; the last flag is
            // clearsWindow, which applyIcon acts on.
            return Icon{kDeviceNotAllowedImage, kDeviceNotAllowedImage, false, true};
        }
    }
    const std::optional<int> level = boostLevel(volumeLevel, boostMaximum);
    if (!level) {
        return std::nullopt;
    }
    const std::string digit = std::to_string(*level);
    // Level 3 gives "3_Normal" and "3_Clicked". These boost icons are the only ones marked as
    // templates.
    return Icon{digit + "_Normal", digit + "_Clicked", true};
}

void OVStatusItemController::updateStatusbarImage() {
    if (!statusItem_ || !statusItem_->button()) {
        return;
    }
    OrvoDirector& director = OrvoDirector::director();
    std::optional<int64_t> output;
    // With neither a source nor a system player, output stays empty and is passed on as 0, which
    // matches none of the states iconFor tests.
    if (sources_.outputDeviceState) {
        output = sources_.outputDeviceState();
    } else if (const auto& player = director.systemPlayer()) {
        output = static_cast<int64_t>(player->systemwideOutputDeviceState(OrvoDeviceManager::shared()->activeDeviceId()));
    }
    const OVDeviceAccessState access = OVRouter::sharedRouter().deviceAccessState();
    const bool interrupted = sources_.effectsInterrupted ? sources_.effectsInterrupted() : director.isEffectsInterrupted();
    // The boost level only counts while there is a model to read it from.
    double level = std::nan("");
    double maximum = std::nan("");
    // The model is dereferenced only when the source is empty, and this condition then guarantees
    // that it exists. With neither, the level stays not a number.
    if (volumeBoostVM_ || sources_.volumeLevel) {
        level = sources_.volumeLevel ? sources_.volumeLevel() : volumeBoostVM_->volumeLevel();
    }
    if (volumeBoostVM_ || sources_.boostMaximum) {
        maximum = sources_.boostMaximum ? sources_.boostMaximum()
                                        : static_cast<double>(volumeBoostVM_->maximumVolumeLevel());
    }
    // When iconFor returns none, the button keeps the images it already has.
    if (const std::optional<Icon> icon = iconFor(access, output.value_or(0), interrupted, level, maximum)) {
        applyIcon(*icon);
    }
}

void OVStatusItemController::applyIcon(const Icon& icon) {
    // Relies on the caller having checked that the item and its button exist, as
    // updateStatusbarImage does.
    ui::StatusBarButton* button = statusItem_->button();
    auto image = namedImage(icon.image);
    auto alternate = namedImage(icon.alternateImage);
    // Images are shared by name: the flag is set on every use, for the state images too.
    for (const auto& each : {image, alternate}) {
        if (each) {
            each->setTemplate(icon.isTemplate);
        }
    }
    if (icon.clearsWindow) {
        if (ui::Window* window = button->window()) {
            window->setOpaque(false);
        }
    }
    // The alternate first: the tray redraws from the image, which then finds its partner in place.
    button->setAlternateImage(alternate);
    button->setImage(image);
}

// ---- Click and menu.

void OVStatusItemController::togglePopover(ui::ActionTarget*) {
    // The menu opens from the run loop's tracking; keep this controller for its whole length.
    const auto keep = weak_from_this().lock();
    // Runs ahead of the modal and access tests, so the routing is re-checked even on a click that
    // opens no menu.
    if (sources_.recheckPlayback) {
        sources_.recheckPlayback();
    } else {
        OrvoDirector::director().verifyPlaythroughRouting();
    }
    ui::Application& application = ui::Application::shared();
    const bool modal = sources_.hasModalWindow ? sources_.hasModalWindow() : application.modalWindow() != nullptr;
    // A modal window takes precedence over the access state: the application comes forward, its
    // main window is raised if it has one, and no menu opens.
    if (modal) {
        application.activateIgnoringOtherApps(true);
        if (ui::Window* main = application.mainWindow()) {
            main->makeKeyAndOrderFront();
        }
        return;
    }
    OVRouter& router = OVRouter::sharedRouter();
    if (router.deviceAccessState() == OVDeviceAccessState::enabled) {
        // Posted ahead of showStatusMenu, so observers are told before this opening's status view
        // is built.
        fnd::NotificationCenter::defaultCenter().post(kStatusWindowDidOpenNotification, this);
        showStatusMenu();
        return;
    }
    router.showMainWindow();
}

void OVStatusItemController::buildStatusMenu() {
    statusMenu_->removeAllItems();
    if (statusViewController_) {
        // The old controller is shared through statusViewController() and may outlive the reset
        // below. Without its delegate it can no longer resize the new view or close the new menu.
        statusViewController_->setDelegate({});
        statusViewController_.reset();
    }
    // The class is found by its registered name. If there is none, the menu stays empty and
    // statusViewController_ stays null, which the menu callbacks allow for.
    auto controller = ui::ClassRegistry::make<OVStatusMenuPanel>(kStatusViewClassName);
    if (!controller) {
        fnd::Log::error(kLogComponent, "no status view is registered");
        return;
    }
    statusViewController_ = controller;
    std::weak_ptr<OVStatusViewControllerDelegate> host;
    // When no shared_ptr owns this controller, the lock fails and the view gets an empty delegate.
    if (auto self = weak_from_this().lock()) {
        host = std::static_pointer_cast<OVStatusViewControllerDelegate>(self);
    }
    controller->setDelegate(host);
    controller->setIsStatusMenu(true);
    controller->setStatusMenuMode(OVStatusMenuMode::eStatusMenuModeNormal);
    controller->setUpViewModels();
    // Read after the mode and the view models are set. A base height of 400 with the
    // content-source row shown gives a view of 352 by 478.
    double height = controller->baseContentHeight();
    if (controller->isContentSourceShown()) {
        height += kContentSourceRowHeight;
    }
    const std::shared_ptr<ui::View>& view = controller->view();
    if (view) {
        view->setFrameSize({kMenuWidth, height});
        view->layoutSubtreeIfNeeded();
    }
    auto item = std::make_shared<ui::MenuItem>();
    item->setView(view);
    statusMenu_->addItem(item);
    statusMenu_->setDelegate(this);
    statusMenu_->setAppearanceName(ui::Appearance::kVibrantDark);
}

ui::Point OVStatusItemController::menuLocation(ui::Rect buttonBounds, double menuViewWidth) {
    const double x = buttonBounds.minX();
    const double y = buttonBounds.minY();
    const double w = buttonBounds.width();
    const double hb = buttonBounds.height();
    // The x value is the button's middle less half the menu's width. For bounds 0, 0, 30, 22 and a
    // width of 352, it is 30 - 176 - 15 = -161, and y is 22 + 10 = 32. A negative x is normal,
    // since the menu is wider than the button.
    return {x + w - menuViewWidth / 2.0 - w / 2.0, y + hb + kMenuGap};
}

double OVStatusItemController::firstItemViewWidth(const ui::Menu& menu) {
    ui::MenuItem* first = menu.itemAtIndex(0);
    // A width of 0 makes menuLocation return the button's middle as the left edge.
    return first && first->view() ? first->view()->frame().width() : 0.0;
}

void OVStatusItemController::showStatusMenu() {
    buildStatusMenu();
    ui::StatusBarButton* button = statusItem_ ? statusItem_->button() : nullptr;
    if (!button) {
        return;
    }
    // The width is taken from the item just built, so buildStatusMenu has to come first. The
    // button is passed along because the location is in its coordinates.
    const ui::Point location = menuLocation(button->bounds(), firstItemViewWidth(*statusMenu_));
    statusMenu_->popUpMenuPositioningItem(nullptr, location, button);
}

void OVStatusItemController::menuWillOpen(ui::Menu&) {
    if (statusViewController_) {
        statusViewController_->refreshLayout();
    }
}

void OVStatusItemController::menuDidClose(ui::Menu&) {
    // The report is made while the menu's item and its status view are still in place; the
    // clearing follows.
    reportStatusWindowSession();
    statusMenu_->removeAllItems();
    // A closed menu's view stops observing; it stays referenced until the next opening replaces it.
    if (statusViewController_) {
        statusViewController_->tearDown();
    }
}

void OVStatusItemController::statusViewDidResize(double width, double height) {
    if (!statusViewController_) {
        return;
    }
    if (const std::shared_ptr<ui::View>& view = statusViewController_->view()) {
        view->setFrameSize({width, height});
        view->layoutSubtreeIfNeeded();
    }
}

void OVStatusItemController::closeStatusView() {
    // This asks the menu to stop tracking; emptying it and tearing down the view are left to
    // menuDidClose.
    statusMenu_->cancelTracking();
}

// ---- Phone badge.

void OVStatusItemController::ov_addRemoteIndication() {
    // A second connect notice while a phone is shown keeps the one badge: the notices are not counted, so the
    // disconnect that follows must take every trace away.
    ov_removeRemoteIndication();
    ui::StatusBarButton* button = statusItem_ ? statusItem_->button() : nullptr;
    if (!button) {
        return;
    }
    auto badge = ui::ImageView::imageViewWithImage(namedImage(kRemoteConnectedImage));
    badge->setImageAlignment(ui::ImageAlignment::Center);
    remoteIndication_ = badge;
    ui::View* holder = button->superview();
    // The badge goes into the button's grandparent if there is one, else into its parent. With no
    // parent it is kept in remoteIndication_ but not placed.
    if (holder && holder->superview()) {
        holder = holder->superview();
    }
    if (!holder) {
        return;
    }
    // Added before the pins are activated, because constraints between the badge and the button
    // need a common ancestor.
    holder->addSubview(badge);
    // Left on, the badge's own frame would be turned into constraints that compete with the pins.
    badge->setTranslatesAutoresizingMaskIntoConstraints(false);
    std::vector<std::shared_ptr<ui::LayoutConstraint>> pins;
    for (const ui::LayoutAttribute edge : {ui::LayoutAttribute::Leading, ui::LayoutAttribute::Trailing,
                                           ui::LayoutAttribute::Top, ui::LayoutAttribute::Bottom}) {
        // A multiplier of 1 and a constant of 0 on all four edges keep the badge exactly over the
        // button when its size changes.
        pins.push_back(ui::LayoutConstraint::constraintWithItem(badge.get(), edge, ui::LayoutRelation::Equal, button,
                                                                edge, 1.0, 0.0));
    }
    ui::LayoutConstraint::activateConstraints(pins);
}

void OVStatusItemController::ov_removeRemoteIndication() {
    // Having no badge is a normal case: the destructor and ov_addRemoteIndication both call this
    // without checking.
    if (!remoteIndication_) {
        return;
    }
    // The holder keeps its own reference to the badge, so releasing ours alone would leave it on
    // screen.
    remoteIndication_->removeFromSuperview();
    remoteIndication_.reset();
}
