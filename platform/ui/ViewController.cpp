/*
 * Ties a controller to its view, its children and the controllers it presents. The first call of
 * view() builds the view, and setView records it in a map from view to controller and puts the
 * controller behind it in the responder chain. When a view changes window or a window its
 * visibility, the static functions find the controllers through that map, and updateAppearance
 * makes the appear and disappear callbacks. Presentations stay in a list until
 * dismissViewController takes them out. Parent and presenter links are plain pointers, which the
 * destructor clears in the controllers it leaves behind.
 */
#include "platform/ui/ViewController.h"

#include "platform/foundation/Log.h"
#include "platform/ui/ModalPresentation.h"
#include "platform/ui/Nib.h"
#include "platform/ui/PopoverDelegate.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TouchBar.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <unordered_map>

namespace ui {
namespace {

// Which controller manages which view: appearance follows the view, so the view must find its controller.
std::unordered_map<const View*, ViewController*>& controllers() {
    // The entries own neither side, so setView and the destructor take them out again.
    static std::unordered_map<const View*, ViewController*> map;
    return map;
}

} // namespace

// A controller this one presented, with what shows it.
struct ViewController::Presentation : PopoverDelegate {
    ViewController* owner = nullptr;
    std::shared_ptr<ViewController> controller;
    std::shared_ptr<Popover> popover;
    std::unique_ptr<ModalPresentation> modal;

    // A pop-over closed by a click outside dismisses its controller as well.
    void popoverDidClose(const Notification&) override {
        if (owner && controller) {
            // The dismissal destroys this Presentation, so no member may be touched after the
            // call. The local copy keeps the controller alive until it returns.
            auto keep = controller;
            owner->dismissViewController(keep);
        }
    }
};

ViewController::ViewController(std::string nibName) : nibName_(std::move(nibName)) {}

ViewController::~ViewController() {
    if (view_) {
        auto& map = controllers();
        // If the same view was later given to another controller, the entry is that controller's
        // and has to stay.
        if (auto it = map.find(view_.get()); it != map.end() && it->second == this) {
            map.erase(it);
        }
        if (Responder::nextResponder() == nullptr && view_->Responder::nextResponder() == this) {
            view_->setNextResponder(nullptr);
        }
    }
    for (auto& p : presentations_) {
        if (p->popover) {
            // With the delegate still set, closing could come back through popoverDidClose and
            // erase from presentations_ while this loop walks it.
            p->popover->setDelegate(nullptr);
            p->popover->close();
        }
        if (p->controller) {
            p->controller->presenting_ = nullptr;
        }
    }
    // A child that someone else also holds outlives this controller and must not keep a pointer to
    // it.
    for (auto& child : children_) {
        child->parent_ = nullptr;
    }
}

const std::shared_ptr<View>& ViewController::view() {
    // A view given beforehand (by a storyboard scene or setView) still counts as loading now.
    if (!viewLoaded_ && !loading_) {
        // A call of view() from within loadView or an embed segue skips this block and gets view_
        // as it stands, possibly still null, instead of loading again.
        loading_ = true;
        if (!view_) {
            loadView();
        }
        // loadView may leave no view, for instance when no nib is registered under the name; an
        // empty one takes its place.
        if (!view_) {
            setView(std::make_shared<View>());
        }
        // Embed segues run once the view exists and before viewDidLoad, so an override finds the
        // embedding done.
        if (storyboard_) {
            for (const Storyboard::Segue* segue : storyboard_->embedSegues(sceneIdentifier_)) {
                storyboard_->performSegue(*this, *segue, nullptr);
            }
        }
        loading_ = false;
        // Set before viewDidLoad, so that an override calling view() gets the view and does not
        // start a second load.
        viewLoaded_ = true;
        viewDidLoad();
    }
    return view_;
}

void ViewController::setView(std::shared_ptr<View> view) {
    auto& map = controllers();
    // The old view gives up its map entry, and its responder link too, unless that has been
    // pointed elsewhere meanwhile.
    if (view_) {
        map.erase(view_.get());
        if (view_->Responder::nextResponder() == this) {
            view_->setNextResponder(nullptr);
        }
    }
    view_ = std::move(view);
    if (view_) {
        map[view_.get()] = this;
        // The controller follows its view in the responder chain.
        view_->setNextResponder(this);
        // The new view may already be in a visible window, in which case the appear callbacks are
        // due now.
        updateAppearance();
    }
}

void ViewController::loadView() {
    if (!nibName_.empty() && Nib::isRegistered(nibName_)) {
        Nib::loadNibNamed(nibName_, *this);
    }
}

Responder* ViewController::nextResponder() const {
    // A responder set explicitly wins over the place in the view tree.
    if (Responder* next = Responder::nextResponder()) {
        return next;
    }
    if (!view_) {
        return nullptr;
    }
    // The view's own next responder is this controller, so the chain goes on from the superview;
    // returning the view would make a loop. A root view leads to its window, or to nullptr outside
    // one.
    if (View* superview = view_->superview()) {
        return superview;
    }
    return view_->window();
}

void ViewController::addChildViewController(std::shared_ptr<ViewController> child) {
    if (!child || child.get() == this) {
        return;
    }
    // A controller has one parent at a time. Adding a child again to the same parent moves it to
    // the end of the list.
    child->removeFromParentViewController();
    child->parent_ = this;
    children_.push_back(std::move(child));
}

void ViewController::removeFromParentViewController() {
    if (!parent_) {
        return;
    }
    // The parent's list may hold the last reference, and parent_ is still written after the erase.
    // This needs a controller owned by a shared_ptr.
    auto keep = shared_from_this();
    auto& siblings = parent_->children_;
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(), [this](const auto& c) { return c.get() == this; }),
                   siblings.end());
    parent_ = nullptr;
}

void ViewController::setStoryboard(std::shared_ptr<Storyboard> storyboard, std::string sceneIdentifier) {
    storyboard_ = std::move(storyboard);
    sceneIdentifier_ = std::move(sceneIdentifier);
}

void ViewController::performSegueWithIdentifier(std::string_view identifier, ActionTarget* sender) {
    const Storyboard::Segue* segue = storyboard_ ? storyboard_->segue(sceneIdentifier_, identifier) : nullptr;
    if (!segue) {
        fnd::Log::error("ui", "No segue \"" + std::string(identifier) + "\" leaves this controller's scene");
        return;
    }
    if (!shouldPerformSegueWithIdentifier(identifier, sender)) {
        return;
    }
    // Holds the storyboard through the segue, even if a callback gives this controller another
    // one.
    auto keep = storyboard_;
    keep->performSegue(*this, *segue, sender);
}

std::shared_ptr<TouchBar> ViewController::touchBar() {
    // A null result is not remembered: while makeTouchBar returns nullptr, each call asks it
    // again.
    if (!touchBar_) {
        touchBar_ = makeTouchBar();
    }
    return touchBar_;
}

// --- Presentation --------------------------------------------------------------------------------------------------

void ViewController::presented(std::shared_ptr<ViewController> controller, std::shared_ptr<Popover> popover,
                               std::unique_ptr<ModalPresentation> modal) {
    // Allocated on its own, so the address handed out as pop-over delegate stays valid when the
    // vector grows.
    auto p = std::make_unique<Presentation>();
    p->owner = this;
    p->controller = controller;
    p->popover = std::move(popover);
    p->modal = std::move(modal);
    controller->presenting_ = this;
    presentations_.push_back(std::move(p));
}

void ViewController::presentViewControllerAsModalWindow(std::shared_ptr<ViewController> controller) {
    if (!controller) {
        return;
    }
    // Asking for the view loads it, so its frame can size the window: a 400 by 300 view gives a
    // 400 by 300 rectangle.
    auto view = controller->view();
    auto window = std::make_shared<Window>(Rect({}, view->frame().size), Window::kTitled | Window::kClosable);
    window->setTitle(controller->title());
    window->setContentViewController(controller);
    // The ModalPresentation is constructed as an argument, so before the controller is listed and
    // its presenting_ set.
    presented(controller, nullptr,
              std::make_unique<ModalPresentation>(window, ModalPresentation::Style::ModalWindow, nullptr));
}

void ViewController::presentViewControllerAsSheet(std::shared_ptr<ViewController> controller) {
    // Loads the presenter's view if need be; the sheet is attached to the window that view is in.
    Window* parent = view()->window();
    if (!controller || !parent) {
        fnd::Log::error("ui", "A sheet needs a presenting view in a window");
        return;
    }
    auto view = controller->view();
    auto window = std::make_shared<Window>(Rect({}, view->frame().size), Window::kTitled);
    window->setContentViewController(controller);
    presented(controller, nullptr,
              std::make_unique<ModalPresentation>(window, ModalPresentation::Style::Sheet, parent));
}

void ViewController::presentViewController(std::shared_ptr<ViewController> controller, const Rect& rect, View* view,
                                           RectEdge preferredEdge, Popover::Behavior behavior) {
    if (!controller || !view) {
        return;
    }
    auto popover = std::make_shared<Popover>();
    popover->setContentViewController(controller);
    popover->setBehavior(behavior);
    presented(controller, popover, nullptr);
    // The entry just added is the last one. It becomes the delegate before the pop-over shows, so
    // that a later close is noticed.
    popover->setDelegate(presentations_.back().get());
    popover->showRelativeToRect(rect, view, preferredEdge);
}

void ViewController::dismissViewController(const std::shared_ptr<ViewController>& controller) {
    auto it = std::find_if(presentations_.begin(), presentations_.end(),
                           [&](const auto& p) { return p->controller == controller; });
    if (it == presentations_.end()) {
        return;
    }
    // The entry leaves the list before anything closes, so a nested call for the same controller
    // finds nothing and returns. The local owner keeps it alive until the end.
    std::unique_ptr<Presentation> p = std::move(*it);
    presentations_.erase(it);
    p->controller->presenting_ = nullptr;
    if (p->popover) {
        // The dismissal is already under way, so popoverDidClose must not start another.
        p->popover->setDelegate(nullptr);
        p->popover->close();
    }
    p->modal.reset();
}

void ViewController::dismissController() {
    // The presenter, if there is one, does the closing. Otherwise the window holding the view
    // closes; view_ is read directly so that nothing is loaded just to be dismissed.
    if (presenting_) {
        presenting_->dismissViewController(shared_from_this());
    } else if (view_ && view_->window()) {
        view_->window()->close();
    }
}

std::vector<std::shared_ptr<ViewController>> ViewController::presentedViewControllers() const {
    std::vector<std::shared_ptr<ViewController>> out;
    for (const auto& p : presentations_) {
        out.push_back(p->controller);
    }
    return out;
}

// --- Appearance ----------------------------------------------------------------------------------------------------

void ViewController::updateAppearance() {
    bool onScreen = view_ && view_->window() && view_->window()->isVisible();
    // Only a change counts: a view found in a visible window both before and after a move has true
    // on both sides and gets no callbacks.
    if (onScreen == appeared_) {
        return;
    }
    // Keeps the controller alive if a callback drops its last other reference. Unlike
    // shared_from_this, this gives null rather than throwing when no shared_ptr owns it.
    auto keep = weak_from_this().lock();
    if (onScreen) {
        viewWillAppear();
        // Flipped between the two callbacks, so isViewAppeared is still false in viewWillAppear
        // and true in viewDidAppear.
        appeared_ = true;
        viewDidAppear();
    } else {
        viewWillDisappear();
        appeared_ = false;
        viewDidDisappear();
    }
}

ViewController* ViewController::controllerOfView(const View* view) {
    auto& map = controllers();
    auto it = map.find(view);
    return it != map.end() ? it->second : nullptr;
}

void ViewController::viewDidChangeWindow(View& view) {
    // Only the given view is looked up, not its ancestors or subviews.
    if (ViewController* controller = controllerOfView(&view)) {
        controller->updateAppearance();
    }
}

void ViewController::windowDidChangeVisibility(Window& window) {
    if (controllers().empty()) {
        return;
    }
    // The whole tree is walked before any callback runs, since callbacks may add or remove views.
    // The stack takes the last subview first: with subviews A and B, B and all below it come
    // before A.
    std::vector<View*> stack{&window.frameView()};
    std::vector<ViewController*> found;
    while (!stack.empty()) {
        View* v = stack.back();
        stack.pop_back();
        if (ViewController* controller = controllerOfView(v)) {
            found.push_back(controller);
        }
        for (auto& s : v->subviews()) {
            stack.push_back(s.get());
        }
    }
    for (ViewController* controller : found) {
        // A callback may have let go of a controller found here.
        if (controllerOfView(controller->view_.get()) == controller) {
            controller->updateAppearance();
        }
    }
}

} // namespace ui
