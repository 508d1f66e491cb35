/*
 * Runs the window that hangs below an anchor rectangle and hosts the status content.
 * loadStatusView builds that content, from an installed factory or as a standard status view, and
 * sizes the window; showPopover then places it under the anchor and fades it in. When the window
 * loses key or main status, windowDidResign asks the delegate and may hide it. Hiding discards the
 * content, so loadStatusView has to run again before the next show. giveUpStatusView does the
 * discarding for reloading, hiding and destruction alike.
 */
#include "app/statusmenu/OVPopOverWindowController.h"

#include "app/controls/OVBackgroundView.h"
#include "app/controls/OVPopOverWindow.h"
#include "app/settings/OVDefaults.h"
#include "app/settings/OVSettingsEnvironment.h"
#include "app/statusmenu/OVStatusPlayerSection.h"
#include "app/statusmenu/OVStatusViewController.h"
#include "app/volumeviews/OVAppListViewController.h"
#include "app/volume/OVAudioClientList.h"
#include "app/volume/OVOtherAppsVolumeVM.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AnimationContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Nib.h"
#include "platform/ui/OutlineView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <utility>

namespace {

constexpr const char* kShouldUseTapPlaythrough = "ShouldUseTapPlaythrough";
// In seconds; used where hidesAtOnce() is false.
constexpr double kOldSystemHideDelay = 0.1;

// A static local is built on first use, so a factory can be installed at any point of start-up.
// Until then it is empty and tests false, which selects the standard status view.
OVPopOverWindowController::ContentFactory& installedFactory() {
    static OVPopOverWindowController::ContentFactory factory;
    return factory;
}

// Fills the owner's outlets in place of a nib file and refuses an owner of another type. The
// height of 100 is provisional: statusViewDidResize sets the real one, and the autoresizing mask
// makes the background follow.
bool buildNib(ui::ActionTarget& owner) {
    auto* controller = dynamic_cast<OVPopOverWindowController*>(&owner);
    if (!controller) {
        return false;
    }
    const ui::Rect frame(0, 0, OVPopOverWindowController::kContentWidth, 100);
    controller->ovWindow = std::make_shared<OVPopOverWindow>(frame, ui::Window::kBorderless);
    controller->backgroundView = std::make_shared<OVBackgroundView>(ui::Rect(0, 0, frame.width(), frame.height()));
    controller->backgroundView->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    controller->ovWindow->setContentView(controller->backgroundView);
    controller->setWindow(controller->ovWindow);
    return true;
}

bool hidesAtOnce() {
    return OVSettingsEnvironment::current().isOperatingSystemAtLeast(10, 12, 0);
}

} // namespace

OVPopOverWindowController::OVPopOverWindowController() : ui::WindowController(std::string(kNibName)) {
    registerNib();
}

// Drops the content and the observers without going through hidePopover, so the delegate gets no
// popOverDidClose from here.
OVPopOverWindowController::~OVPopOverWindowController() {
    giveUpStatusView();
    observations_.clear();
}

// Takes effect at the next loadStatusView; content already on show stays. An empty factory brings
// back the standard status view.
void OVPopOverWindowController::setContentFactory(ContentFactory factory) {
    installedFactory() = std::move(factory);
}

void OVPopOverWindowController::registerNib() {
    if (!ui::Nib::isRegistered(kNibName)) {
        ui::Nib::registerNib(kNibName, buildNib);
    }
}

// The client count includes the group clients, so they are subtracted before application rows are
// counted: 5 clients with 2 in groups give 3 application rows and 2 group rows. Clamping at 0
// keeps inconsistent counts, such as 1 client and 2 groups, from shrinking the height. With tap
// capture the counts are ignored.
double OVPopOverWindowController::appListHeight(bool tapCapture, int64_t clients, int64_t groupClients) {
    if (tapCapture) {
        return kTapListHeight;
    }
    const int64_t applications = std::max<int64_t>(0, clients - groupClients);
    return static_cast<double>(applications) * kApplicationRowHeight +
           static_cast<double>(std::max<int64_t>(0, groupClients)) * kGroupRowHeight;
}

// Adds the room needed around the list, then caps the sum; an empty list still gets that room.
double OVPopOverWindowController::contentHeight(bool statusMenu, double listHeight) {
    const double limit = statusMenu ? kStatusMenuHeightLimit : kPopoverHeightLimit;
    const double room = statusMenu ? kStatusMenuListRoom : kPopoverListRoom;
    return std::min(limit, listHeight + room);
}

void OVPopOverWindowController::loadWindow() {
    // The base call comes first because it runs the nib, which creates backgroundView. The look is
    // taken from isStatusMenu_ as it stands at this moment.
    ui::WindowController::loadWindow();
    if (backgroundView) {
        backgroundView->setBackgroundColor(isStatusMenu_ ? ui::Color::clear() : kDarkBackground);
        backgroundView->setShouldUseArrow(!isStatusMenu_);
    }
}

void OVPopOverWindowController::windowDidLoad() {
    if (!ovWindow) {
        return;
    }
    // shared_from_this() requires the controller to be owned by a shared_ptr before its window
    // loads; otherwise it throws.
    std::shared_ptr<OVPopOverWindowDelegate> self =
        std::static_pointer_cast<OVPopOverWindowController>(shared_from_this());
    ovWindow->setOvdelegate(self);
    // A clear colour together with a non-opaque window leaves visible just what the background
    // view draws, including the arrow's outline.
    ovWindow->setBackgroundColor(ui::Color::clear());
    ovWindow->setLevel(ui::Window::kPopUpMenuLevel);
    ovWindow->setOpaque(false);
    ovWindow->setTitlebarAppearsTransparent(true);
    ovWindow->setMovable(false);
    if (OVSettingsEnvironment::current().isOperatingSystemAtLeast(10, 14, 0)) {
        ovWindow->setStyleMask(ui::Window::kBorderless);
    }
}

void OVPopOverWindowController::loadStatusView() {
    giveUpStatusView();
    // Called for its side effect: the first call loads the window and with it backgroundView,
    // which the next check needs.
    window();
    if (!backgroundView) {
        return;
    }
    applistVM_ = std::make_shared<OVOtherAppsVolumeVM>();
    if (const ContentFactory& factory = installedFactory()) {
        const bool tapCapture = OVDefaults::sharedDefaults()->boolForKey(kShouldUseTapPlaythrough, false);
        content_ = factory(tapCapture, applistVM_);
        // Both counts stay 0 when there is no client list yet; without tap capture the window then
        // gets the height of an empty list.
        int64_t clients = 0;
        int64_t groups = 0;
        if (const auto& list = applistVM_->audioClientList()) {
            clients = list->audioClientListCount();
            groups = applistVM_->groupClientCount();
        }
        // Positions the window by the anchor of the last showPopover; the next one moves it to its
        // own anchor and keeps this size.
        statusViewDidResize(kContentWidth, contentHeight(isStatusMenu_, appListHeight(tapCapture, clients, groups)));
    } else {
        OVStatusViewController::registerNib();
        auto status = std::make_shared<OVStatusViewController>();
        std::shared_ptr<OVStatusViewControllerDelegate> self =
            std::static_pointer_cast<OVPopOverWindowController>(shared_from_this());
        // The delegate, look, mode and app list model are in place before view() below first asks
        // for the view.
        status->setDelegate(self);
        status->setIsStatusMenu(isStatusMenu_);
        status->setStatusMenuMode(OVStatusMenuMode::eStatusMenuModeAppVolume);
        status->applistVM = applistVM_;
        status->registerObservers();
        statusViewController_ = status;
        content_.owner = status;
        content_.view = status->view();
        status->tellHostHeight(contentHeight(isStatusMenu_, status->appListHeight()));
    }

    if (!content_.view) {
        return;
    }
    ui::View& listView = *content_.view;
    ui::View& background = *backgroundView;
    background.addSubview(content_.view);
    // Otherwise the view's autoresizing mask would become constraints of its own and conflict with
    // the four edges below.
    listView.setTranslatesAutoresizingMaskIntoConstraints(false);
    using ui::LayoutAttribute;
    const std::pair<LayoutAttribute, double> edges[] = {{LayoutAttribute::Trailing, 0.0},
                                                        {LayoutAttribute::Leading, 0.0},
                                                        {LayoutAttribute::Top, extraRoom()},
                                                        {LayoutAttribute::Bottom, 0.0}};
    for (const auto& [attribute, constant] : edges) {
        // The content's top lies below the background's top by the arrow's room.
        const bool top = attribute == LayoutAttribute::Top;
        // For the top edge the two items trade places and the constant changes sign. With 10
        // points of room this reads background.top = list.top - 10, which puts the list 10 below
        // the background's top.
        background.addConstraint(ui::LayoutConstraint::constraintWithItem(
            top ? &background : &listView, attribute, ui::LayoutRelation::Equal, top ? &listView : &background,
            attribute, 1.0, top ? -constant : constant));
    }
}

void OVPopOverWindowController::giveUpStatusView() {
    // Moving the pointer out empties the member first, so a nested call during the tear-down finds
    // no status view and does not tear it down twice.
    if (auto status = std::move(statusViewController_)) {
        if (isStatusMenu_) {
            // Done while the delegate is still set, before tearDown and the clearing below.
            status->resizeToNormalMode();
        }
        status->tearDown();
        status->setDelegate({});
        // The status view may be the caller (its open-window action closes the pop-over): it goes once the call
        // has returned.
        fnd::DispatchQueue::main()->async([status] {});
    }
    if (content_.view) {
        content_.view->removeFromSuperview();
    }
    content_ = {};
    applistVM_.reset();
}

// A responder named by the content wins; otherwise the standard status view's app list is used.
// Null is a valid result and leaves the window itself as first responder.
ui::View* OVPopOverWindowController::listFirstResponder() const {
    if (content_.firstResponder || !statusViewController_) {
        return content_.firstResponder;
    }
    const auto& list = statusViewController_->playerSection().applistViewController();
    return list ? list->applistOutlineView.get() : nullptr;
}

// Centres the window under the anchor with its top at the anchor's lower edge; y grows upwards.
// For an anchor at x 500, 20 wide, with its lower edge at 800, a 300 by 400 content and 10 of
// extra room give x 360, y 390 and a height of 410, so the top is at 800.
void OVPopOverWindowController::statusViewDidResize(double width, double height) {
    const auto& w = window();
    if (!w) {
        return;
    }
    const double e = extraRoom();
    const ui::Rect& a = statusmenuRect_;
    w->setFrame({a.minX() + a.width() / 2 - width / 2, a.minY() - height - e, width, height + e}, false);
}

void OVPopOverWindowController::showPopover(const ui::Rect& anchor) {
    const auto& w = window();
    std::weak_ptr<ui::WindowController> weak = weak_from_this();
    // The callbacks hold the controller weakly, so neither the observers nor a running fade keeps
    // it alive.
    auto self = [weak] { return std::static_pointer_cast<OVPopOverWindowController>(weak.lock()); };
    if (w && observations_.empty()) {
        // One pair however often the pop-over shows.
        auto& center = fnd::NotificationCenter::defaultCenter();
        for (const char* name : {ui::Window::kDidResignKeyNotification, ui::Window::kDidResignMainNotification}) {
            observations_.push_back(center.addObserver(name, w.get(), nullptr, [self](const auto&) {
                if (auto controller = self()) {
                    controller->windowDidResign();
                }
            }));
        }
    }
    isHidden_ = false;
    statusmenuRect_ = anchor;
    if (!w) {
        return;
    }
    // The size already includes the arrow's room, added by statusViewDidResize, so just the
    // position changes here.
    const ui::Size size = w->frame().size;
    w->setFrame(
        {anchor.minX() + anchor.width() / 2 - size.width / 2, anchor.minY() - size.height, size.width, size.height},
        false);
    w->setAlphaValue(0);
    if (backgroundView) {
        // The arrow's x is relative to the window, so it is computed from the frame the window
        // really has after setFrame.
        backgroundView->setArrowX(anchor.minX() + anchor.width() / 2 - w->frame().minX());
    }
    ui::AnimationContext::runAnimationGroup(
        [&w](ui::AnimationContext& context) {
            context.setDuration(kFadeInDuration);
            w->setAlphaValue(1); // on the window itself: not animated
        },
        [self] {
            auto controller = self();
            // hidePopover may have run during the fade; without the isHidden_ check this
            // completion would bring the closed window back.
            if (!controller || !controller->ovWindow || controller->isHidden_) {
                return;
            }
            controller->ovWindow->makeKeyAndOrderFront();
            ui::Application::shared().activateIgnoringOtherApps(true);
            // Comes last, once the window is in front, so that typing goes to the list straight
            // away.
            controller->ovWindow->makeFirstResponder(controller->listFirstResponder());
        });
}

void OVPopOverWindowController::hidePopover() {
    giveUpStatusView();
    // Dropped before orderOut, which makes the window resign key; its notice would otherwise lead
    // back into windowDidResign. showPopover adds the observers again because it finds the list
    // empty.
    observations_.clear();
    isHidden_ = true;
    if (ovWindow) {
        ovWindow->makeFirstResponder(nullptr);
        ovWindow->setAlphaValue(0);
        ovWindow->orderOut();
    }
    // Told last, when the content is gone and the window is out, so the delegate finds the
    // pop-over fully closed.
    if (auto delegate = delegate_.lock()) {
        delegate->popOverDidClose();
    }
}

void OVPopOverWindowController::windowDidResign() {
    // One strong reference serves the whole sequence, so the delegate cannot vanish between its
    // calls. Without a delegate the window hides unasked.
    auto delegate = delegate_.lock();
    if (delegate) {
        delegate->willResignPopOverWindow();
    }
    if (!delegate || delegate->shouldHideWindow()) {
        if (hidesAtOnce()) {
            hidePopover();
        } else {
            std::weak_ptr<ui::WindowController> weak = weak_from_this();
            // The wait means that didResignPopOverWindow below reaches the delegate before the
            // window hides, whereas the immediate path hides first. The weak pointer covers a
            // controller destroyed in the meantime.
            fnd::RunLoop::main().performAfterDelay(kOldSystemHideDelay, [weak] {
                if (auto controller = std::static_pointer_cast<OVPopOverWindowController>(weak.lock())) {
                    controller->hideWindow();
                }
            });
        }
    }
    if (delegate) {
        delegate->didResignPopOverWindow();
    }
}

void OVPopOverWindowController::otherAppsViewDidExpand() {
    if (backgroundView) {
        // In the status menu the background stays clear whether the section is open or closed; the
        // pop-over alone changes colour.
        backgroundView->setBackgroundColor(isStatusMenu_ ? ui::Color::clear() : kExpandedBackground);
        backgroundView->setNeedsDisplay(true);
    }
}

void OVPopOverWindowController::otherAppsViewDidCollapse() {
    if (backgroundView) {
        // Returns to the colour loadWindow chose.
        backgroundView->setBackgroundColor(isStatusMenu_ ? ui::Color::clear() : kDarkBackground);
        backgroundView->setNeedsDisplay(true);
    }
}
