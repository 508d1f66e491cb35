/*
 * Carries out a prepared segue according to its kind and the type of its destination. A custom
 * segue is left to its handler, and a window controller just has its window shown; the remaining
 * kinds need view controllers at both ends and are delegated to the source's presentation methods.
 * Embedding is done here, by adding a child controller and pinning its view to the container.
 */
#include "platform/ui/StoryboardSegue.h"

#include "platform/foundation/Log.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WindowController.h"

namespace ui {

void StoryboardSegue::perform() {
    auto* source = dynamic_cast<ViewController*>(source_);
    auto destination = std::dynamic_pointer_cast<ViewController>(destination_);
    // Tested first, so custom segues escape the type checks below and may join other responders.
    // Without a handler nothing happens.
    if (kind_ == Kind::Custom) {
        if (handler_) {
            handler_(*this);
        }
        return;
    }
    // Applies whatever the kind, so a Sheet or Popover segue to a window controller also just
    // shows the window.
    if (auto windowController = std::dynamic_pointer_cast<WindowController>(destination_)) {
        windowController->showWindow(nullptr);
        return;
    }
    if (!source || !destination) {
        fnd::Log::error("ui", "Segue \"" + identifier_ + "\" needs view controllers at both ends");
        return;
    }
    switch (kind_) {
    case Kind::Show:
    case Kind::Modal:
        source->presentViewControllerAsModalWindow(destination);
        break;
    case Kind::Sheet:
        source->presentViewControllerAsSheet(destination);
        break;
    case Kind::Popover: {
        View* anchor = anchor_ ? anchor_ : source->view().get();
        source->presentViewController(destination, anchor->bounds(), anchor, edge_, behavior_);
        break;
    }
    case Kind::Embed: {
        if (!container_) {
            fnd::Log::error("ui", "Embed segue \"" + identifier_ + "\" has no container view");
            return;
        }
        source->addChildViewController(destination);
        auto view = destination->view();
        view->setFrame(container_->bounds());
        // Otherwise constraints derived from the frame could conflict with the four edge
        // constraints below.
        view->setTranslatesAutoresizingMaskIntoConstraints(false);
        // The view joins the container before the constraints are activated, so that both sides
        // share an ancestor.
        container_->addSubview(view);
        LayoutConstraint::activateConstraints({
            view->leadingAnchor().constraintEqualToAnchor(container_->leadingAnchor()),
            view->trailingAnchor().constraintEqualToAnchor(container_->trailingAnchor()),
            view->topAnchor().constraintEqualToAnchor(container_->topAnchor()),
            view->bottomAnchor().constraintEqualToAnchor(container_->bottomAnchor()),
        });
        break;
    }
    case Kind::Custom:
        break;
    }
}

} // namespace ui
