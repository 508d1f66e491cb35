// The preset list that drops down from the preset header: made afresh at every opening, closed by a click anywhere
// else in the program, and the one-time tip pointing at the import of the earlier edition's presets.

#include "app/eqpanels/OVEqualizerViewController.h"

#include "app/effects/OVOrvo3DPresetGenerator.h"
#include "app/eqpanels/OVEqPresetViewController.h"
#include "app/eqpanels/OVPresetBackgroundView.h"
#include "app/mainwindow/OVOnScreenTutorialController.h"
#include "app/mainwindow/OVRouter.h"
#include "app/settings/OVDefaults.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/LayoutAnchor.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

void OVEqualizerViewController::eqPresetButtonClick(ui::ActionTarget*) {
    togglePresetList();
}

void OVEqualizerViewController::eqExpandButtonClick(ui::ActionTarget*) {
    togglePresetList();
}

void OVEqualizerViewController::changePresetClick(ui::ActionTarget*) {
    togglePresetList();
}

// The preset, system and expand buttons all end here. A set presetListVC_ is what counts as open.
// Closing this way leaves tips, header and event monitor alone, unlike collapsePresetList.
void OVEqualizerViewController::togglePresetList() {
    if (presetListVC_) {
        removePresetList();
        return;
    }
    openPresetList();
    if (!presetListVC_) {
        return;
    }
    // removePresetList leaves the monitor running, so one from the last opening may remain.
    // Installing another over it would lose its id, and it could no longer be removed.
    removeEventMonitor();
    constexpr uint64_t mask = ui::Event::maskFor(ui::Event::Type::LeftMouseDown) |
                              ui::Event::maskFor(ui::Event::Type::RightMouseDown) |
                              ui::Event::maskFor(ui::Event::Type::KeyDown);
    std::weak_ptr<OVEqualizerViewController> weak = weakSelf();
    localMonitor_ = ui::Event::addLocalMonitorForEventsMatchingMask(
        mask, [weak](const ui::Event& event) -> std::optional<ui::Event> {
            // The monitor holds the panel weakly, so it does not keep it alive. The event is
            // handed on unchanged, and a click that closes the list still reaches what was
            // clicked.
            if (auto panel = weak.lock()) {
                panel->eventMonitorHandler(event);
            }
            return event;
        });

    // Only asks whether there is something to import: importing here would import at every opening.
    if (!OVOrvo3DPresetGenerator().hasEarlierEditionPresets()) {
        return;
    }
    const auto defaults = OVDefaults::sharedDefaults();
    if (defaults->boolForKey(OVDefaults::kImportTutorialShown, false)) {
        return;
    }
    OVOnScreenTutorialController& tutor = OVRouter::sharedRouter().replaceOnScreenTutor();
    tutor.showTutorial(*tutorialButton, OVOnScreenTutorialController::kImportTutorialKind);
    // Recorded once the tip has been shown, so an opening with nothing to import does not use up
    // its one appearance.
    fnd::UserDefaults::standardUserDefaults()->setBool(OVDefaults::kImportTutorialShown, true);
}

void OVEqualizerViewController::openPresetList() {
    // Ends any typing in the preset name field.
    if (ui::Window* shown = view()->window()) {
        shown->makeFirstResponder(view().get());
    }
    std::shared_ptr<ui::Storyboard> storyboard =
        ui::Storyboard::storyboardWithName(OVEqPresetViewController::kStoryboardName);
    auto list = storyboard
                    ? std::dynamic_pointer_cast<OVEqPresetViewController>(storyboard->instantiateInitialController())
                    : nullptr;
    // Leaves presetListVC_ unset, which togglePresetList takes as a failed opening: no monitor and
    // no tip.
    if (!list) {
        return;
    }
    presetListVC_ = list;
    list->setDelegate(std::weak_ptr<OVEqPresetViewDelegate>(self()));
    const std::shared_ptr<ui::View>& listView = list->view();
    listView->setTranslatesAutoresizingMaskIntoConstraints(false);
    view()->addSubview(listView);
    // The list starts at the header's top edge, not below it, so the header's buttons lie within
    // its frame. eventMonitorHandler depends on that.
    ui::LayoutConstraint::activateConstraints({
        listView->topAnchor().constraintEqualToAnchor(presetView->topAnchor()),
        listView->leadingAnchor().constraintEqualToAnchor(presetView->leadingAnchor()),
        listView->trailingAnchor().constraintEqualToAnchor(presetView->trailingAnchor()),
        listView->heightAnchor().constraintEqualToConstant(kPresetListHeight),
    });
    // Gives the list its real frame now, as the very next click is tested against it.
    view()->layoutSubtreeIfNeeded();
}

// Does nothing when no list is open. The monitor is left to remove itself at the next event it
// sees.
void OVEqualizerViewController::removePresetList() {
    if (!presetListVC_) {
        return;
    }
    // Dropped first: whatever the list's going away sets off finds the list closed.
    std::shared_ptr<OVEqPresetViewController> list = std::move(presetListVC_);
    presetListVC_.reset();
    list->view()->removeFromSuperview();
    list->setDelegate({});
}

// The tidy way to close, used for a click outside. Tips are dismissed on the current tutorial
// before it is replaced, because afterwards the router hands out another one.
void OVEqualizerViewController::collapsePresetList() {
    OVRouter& router = OVRouter::sharedRouter();
    if (const auto& tutor = router.onScreenTutor()) {
        tutor->dismissTutorials();
    }
    router.replaceOnScreenTutor().dismissTutorials();
    updatePresetHeader();
    removePresetList();
}

void OVEqualizerViewController::eventMonitorHandler(const ui::Event& event) {
    if (!presetListVC_) {
        removeEventMonitor();
        return;
    }
    // Key presses are watched too, but with the list open they change nothing; they only serve to
    // clear a leftover monitor above.
    if (event.type() != ui::Event::Type::LeftMouseDown && event.type() != ui::Event::Type::RightMouseDown) {
        return;
    }
    ui::Window* shown = view()->window();
    // A click in another of the program's windows is outside the list too.
    if (shown && event.window() == shown) {
        // The list's frame is in the panel's coordinates while the event is in the window's, so
        // the point is converted first. A click on a header button counts as inside; otherwise the
        // monitor would close the list and the button's own action would open it again.
        const ui::Point point = view()->convertPointFromView(event.locationInWindow(), shown->contentView().get());
        if (presetListVC_->view()->frame().contains(point)) {
            return;
        }
    }
    // A dialog or the import notice may have been raised from the list, so clicks made while one
    // is up leave it open.
    if (ui::Application::shared().modalWindow() || OVRouter::sharedRouter().isShowingImportAlert()) {
        return;
    }
    collapsePresetList();
}

// Zero means no monitor is installed, so repeated calls are harmless.
void OVEqualizerViewController::removeEventMonitor() {
    if (localMonitor_ != 0) {
        ui::Event::removeMonitor(localMonitor_);
        localMonitor_ = 0;
    }
}
