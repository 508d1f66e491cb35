// The bar's two pop-overs (the up-next panel and the search), one at a time, and the click monitor that closes
// them when the user clicks elsewhere in the program.

#include "app/controls/OVCustomPopOverWC.h"
#include "app/musicviews/OVPlayerViewController.h"
#include "app/musicviews/OVPlayerViewControllerServices.h"
#include "app/musicviews/OVSearchStandIn.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Event.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/SearchField.h"
#include "platform/ui/Window.h"

namespace {

using Services = OVPlayerViewControllerServices;

const Services& services() {
    return Services::shared();
}

// Whether the event happened inside the view, in the view's own window.
bool eventInside(const ui::Event& event, const ui::View& view) {
    if (!view.window() || event.window() != view.window()) {
        return false;
    }
    const ui::Point point = view.convertPointFromView(event.locationInWindow(), nullptr);
    return view.bounds().contains(point);
}

} // namespace

void OVPlayerViewController::installEventMonitor() {
    removeEventMonitor();
    std::weak_ptr<OVPlayerViewController> weak = weakSelf();
    localMonitor_ = ui::Event::addLocalMonitorForEventsMatchingMask(
        kMonitorMask, [weak](const ui::Event& event) -> std::optional<ui::Event> {
            if (auto controller = weak.lock()) {
                controller->handleMonitoredEvent(event);
            }
            return event;
        });
}

void OVPlayerViewController::removeEventMonitor() {
    if (localMonitor_ != 0) {
        ui::Event::removeMonitor(localMonitor_);
        localMonitor_ = 0;
    }
}

void OVPlayerViewController::handleMonitoredEvent(const ui::Event& event) {
    using Type = ui::Event::Type;
    if (!popOverWC_ || (event.type() != Type::LeftMouseDown && event.type() != Type::RightMouseDown)) {
        return;
    }
    ui::Window* eventWindow = event.window();
    ui::Window* popoverWindow = popOverWC_->ovWindow.get();
    if ((!eventWindow && !popoverWindow) || eventWindow == popoverWindow) {
        return;
    }
    // The buttons' own actions toggle the pop-over.
    if ((searchButton && eventInside(event, *searchButton)) ||
        (musicQueueButton && eventInside(event, *musicQueueButton))) {
        return;
    }
    if (shouldHideWindow()) {
        resignToBar();
        popOverWC_->hidePopover();
    }
}

void OVPlayerViewController::resignToBar() {
    if (isViewLoaded() && view()->window()) {
        view()->window()->makeFirstResponder(view().get());
    }
}

std::shared_ptr<OVCustomPopOverWC> OVPlayerViewController::makePopover(ui::Color background) {
    auto popover = std::make_shared<OVCustomPopOverWC>();
    popover->setDelegate(std::static_pointer_cast<OVPopOverWindowControllerDelegate>(self()));
    // The balloon copies its shape when its window loads, so the shape comes first.
    popover->arrow_height = kArrowHeight;
    popover->arrow_width = kArrowWidth;
    popover->arrowX = kArrowX;
    popover->cornerRadius = kCornerRadius;
    popover->windowSize = kPopoverSize;
    popover->backgroundColor = background;
    return popover;
}

void OVPlayerViewController::placePopover(ui::View& anchor, ui::View& content) {
    const ui::Rect inWindow =
        anchor.superview() ? anchor.superview()->convertRectToView(anchor.frame(), nullptr) : anchor.frame();
    const ui::Rect onScreen = anchor.window() ? anchor.window()->convertRectToScreen(inWindow) : inWindow;
    popOverWC_->positionWindow(onScreen);
    const auto& background = popOverWC_->backgroundView;
    if (!background) {
        return;
    }
    background->addSubview(content.shared_from_this());
    using ui::LayoutAttribute;
    const std::pair<LayoutAttribute, double> edges[] = {{LayoutAttribute::Trailing, kContentTrailing},
                                                        {LayoutAttribute::Leading, kContentLeading},
                                                        {LayoutAttribute::Top, kContentTop},
                                                        {LayoutAttribute::Bottom, kContentBottom}};
    for (const auto& [attribute, constant] : edges) {
        ui::LayoutConstraint::constraintWithItem(&content, attribute, ui::LayoutRelation::Equal, background.get(),
                                                 attribute, 1.0, constant)
            ->setActive(true);
    }
}

// ---- The up-next pop-over.

void OVPlayerViewController::toggleMusicQueue(ui::ActionTarget*) {
    if (!popOverWC_) {
        buildQueuePopover();
    }
    // Whichever pop-over exists is the one toggled.
    if (!popOverWC_->isHidden()) {
        popOverWC_->hidePopover();
    } else {
        popOverWC_->showPopover();
    }
}

void OVPlayerViewController::buildQueuePopover() {
    popOverWC_ = makePopover(kQueuePopoverColor);
    queuePlayerVC_ = services().upNextPanel();
    const auto& content = queuePlayerVC_->view();
    content->setTranslatesAutoresizingMaskIntoConstraints(false);
    placePopover(*musicQueueButton, *content);
}

// ---- The search pop-over.

void OVPlayerViewController::applySearch(ui::ActionTarget*) {
    toggleSearchPopover();
    const std::shared_ptr<ui::Window> main = services().window();
    if (main && main->isKeyWindow() && searchController_ && searchController_->searchField) {
        searchController_->searchText(searchController_->searchField->stringValue());
    }
}

void OVPlayerViewController::toggleSearchPopover() {
    if (!popOverWC_ && !buildSearchPopover()) {
        return;
    }
    if (popOverWC_->isHidden()) {
        showSearchPopover();
    } else {
        popOverWC_->hidePopover();
    }
}

bool OVPlayerViewController::buildSearchPopover() {
    // The search folder registers the real search under the class name; without it the stand-in serves.
    std::shared_ptr<OVSearchPanel> search = ui::ClassRegistry::make<OVSearchPanel>(OVSearchPanel::kClassName);
    if (!search) {
        search = std::make_shared<OVSearchStandIn>();
    }
    const auto& content = search->view();
    if (!content || !search->searchField) {
        return false;
    }
    popOverWC_ = makePopover(kSearchPopoverColor);
    popOverWC_->isNormalPopOver = true;
    searchController_ = std::move(search);
    content->setTranslatesAutoresizingMaskIntoConstraints(false);
    searchController_->setDelegate(std::static_pointer_cast<OVSearchDelegate>(self()));
    if (searchButton && searchButton->window()) {
        placePopover(*searchButton, *content);
    }
    return true;
}

void OVPlayerViewController::showSearchPopover() {
    if (!popOverWC_ || !searchButton || !searchButton->window()) {
        return;
    }
    popOverWC_->showPopover();
    // The pop-over would take the keyboard only once its fade-in ends; what the user types meanwhile belongs in the
    // field, so the window takes it now, with the field (by now inside it) as the one that edits.
    const auto& window = popOverWC_->ovWindow;
    if (window && searchController_ && searchController_->searchField) {
        window->makeKeyAndOrderFront();
        window->makeFirstResponder(searchController_->searchField.get());
    }
}

void OVPlayerViewController::hideSearchPopover() {
    if (popOverWC_) {
        popOverWC_->hidePopover();
    }
}

// ---- Closing.

bool OVPlayerViewController::shouldHideWindow() {
    if (!isViewLoaded() || !view()->window()) {
        return true;
    }
    const ui::Event* event = ui::Application::shared().currentEvent();
    if (searchController_) {
        // The search button's own action closes its pop-over; hiding here first would let that action open it
        // again.
        return !(event &&
                 ((searchController_->searchContainer && eventInside(*event, *searchController_->searchContainer)) ||
                  (searchButton && eventInside(*event, *searchButton))));
    }
    if (!popOverWC_ || !popOverWC_->ovWindow) {
        return true;
    }
    return !(event && musicQueueButton && eventInside(*event, *musicQueueButton));
}

void OVPlayerViewController::popOverDidClose() {
    resignToBar();
    if (queuePlayerVC_) {
        queuePlayerVC_->view()->removeFromSuperview();
        queuePlayerVC_.reset();
    }
    if (searchController_) {
        searchController_->view()->removeFromSuperview();
        if (searchController_->searchField) {
            searchController_->searchField->setStringValue("");
        }
        searchController_.reset();
    }
    // The pop-over is still finishing its hide; it goes on the next turn.
    if (popOverWC_) {
        fnd::DispatchQueue::main()->async([closed = std::move(popOverWC_)] {});
        popOverWC_.reset();
    }
}
