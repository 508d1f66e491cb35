#pragma once

#include "platform/ui/Popover.h"
#include "platform/ui/Rect.h"

#include <functional>
#include <memory>
#include <string>

namespace ui {

class Responder;
class View;

// A transition from one storyboard scene to another: made when the source performs it (or, for embedding, when the
// source's view loads), handed to the source's prepareForSegue, then performed by its kind.
class StoryboardSegue {
public:
    enum class Kind {
        Show,    // a window controller's window is shown; a view controller appears in a modal window
        Modal,   // the destination appears in an application-modal window
        Sheet,   // the destination appears as a sheet on the source's window
        Popover, // the destination appears in a pop-over pointing at the anchor view
        Embed,   // the destination becomes a child whose view fills a container of the source
        Custom,  // the segue's own perform handler does it
    };

    StoryboardSegue(std::string identifier, Responder* source, std::shared_ptr<Responder> destination, Kind kind)
        : identifier_(std::move(identifier)), source_(source), destination_(std::move(destination)), kind_(kind) {}

    const std::string& identifier() const { return identifier_; }
    Responder* sourceController() const { return source_; }
    const std::shared_ptr<Responder>& destinationController() const { return destination_; }
    Kind kind() const { return kind_; }

    // Pop-over segues: the view pointed at (the sender's view when it is one), its edge and the behaviour.
    View* anchorView() const { return anchor_; }
    void setAnchorView(View* view) { anchor_ = view; }
    RectEdge preferredEdge() const { return edge_; }
    void setPreferredEdge(RectEdge edge) { edge_ = edge; }
    Popover::Behavior popoverBehavior() const { return behavior_; }
    void setPopoverBehavior(Popover::Behavior behavior) { behavior_ = behavior; }
    // Embed segues: the view the destination's view fills.
    View* containerView() const { return container_; }
    void setContainerView(View* view) { container_ = view; }
    void setPerformHandler(std::function<void(StoryboardSegue&)> handler) { handler_ = std::move(handler); }

    void perform();

private:
    std::string identifier_;
    Responder* source_;
    std::shared_ptr<Responder> destination_;
    Kind kind_;
    View* anchor_ = nullptr;
    RectEdge edge_ = RectEdge::MaxY;
    Popover::Behavior behavior_ = Popover::Behavior::Transient;
    View* container_ = nullptr;
    std::function<void(StoryboardSegue&)> handler_;
};

} // namespace ui
