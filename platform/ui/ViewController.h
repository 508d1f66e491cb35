#pragma once

#include "platform/ui/Popover.h"
#include "platform/ui/Rect.h"
#include "platform/ui/Responder.h"

#include <any>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class ModalPresentation;
class Storyboard;
class StoryboardSegue;
class TouchBar;
class View;
class Window;

// Manages a view: loads it on first use (from the nib of its name, or loadView), tells it when it appears and
// disappears on screen, holds a represented object and child controllers, presents other controllers (as a modal
// window, a sheet or a pop-over) and performs its storyboard's segues. Controllers are shared objects.
class ViewController : public Responder, public std::enable_shared_from_this<ViewController> {
public:
    // nibName: a nib registered under that name builds the view (Nib); empty means loadView's default.
    explicit ViewController(std::string nibName = {});
    ~ViewController() override;
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // The view, loaded on first use: loadView (unless a view was set before), the storyboard's embed segues, then
    // viewDidLoad.
    const std::shared_ptr<View>& view();
    void setView(std::shared_ptr<View> view);
    bool isViewLoaded() const { return view_ != nullptr; }
    void loadViewIfNeeded() { view(); }
    const std::string& nibName() const { return nibName_; }

    // Loads the nib of nibName when one is registered, else makes an empty view. Overrides set the view.
    virtual void loadView();
    virtual void viewDidLoad() {}
    // On screen means: in a window that is visible.
    virtual void viewWillAppear() {}
    virtual void viewDidAppear() {}
    virtual void viewWillDisappear() {}
    virtual void viewDidDisappear() {}
    bool isViewAppeared() const { return appeared_; }

    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    const std::any& representedObject() const { return representedObject_; }
    virtual void setRepresentedObject(std::any object) { representedObject_ = std::move(object); }
    Size preferredContentSize() const { return preferredContentSize_; }
    void setPreferredContentSize(Size size) { preferredContentSize_ = size; }

    // Children.
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }
    void addChildViewController(std::shared_ptr<ViewController> child);
    void removeFromParentViewController();
    ViewController* parentViewController() const { return parent_; }

    // Presentation. Each presented controller is remembered until dismissed.
    void presentViewControllerAsModalWindow(std::shared_ptr<ViewController> controller);
    void presentViewControllerAsSheet(std::shared_ptr<ViewController> controller);
    // As a pop-over pointing at `rect` of `view`, on the preferred edge where it fits.
    void presentViewController(std::shared_ptr<ViewController> controller, const Rect& rect, View* view,
                               RectEdge preferredEdge, Popover::Behavior behavior);
    void dismissViewController(const std::shared_ptr<ViewController>& controller);
    // Dismisses this controller from whoever presented it.
    void dismissController();
    ViewController* presentingViewController() const { return presenting_; }
    std::vector<std::shared_ptr<ViewController>> presentedViewControllers() const;

    // Storyboards.
    const std::shared_ptr<Storyboard>& storyboard() const { return storyboard_; }
    const std::string& sceneIdentifier() const { return sceneIdentifier_; }
    void setStoryboard(std::shared_ptr<Storyboard> storyboard, std::string sceneIdentifier);
    void performSegueWithIdentifier(std::string_view identifier, ActionTarget* sender);
    virtual bool shouldPerformSegueWithIdentifier(std::string_view, ActionTarget*) { return true; }
    virtual void prepareForSegue(StoryboardSegue&, ActionTarget*) {}

    // The Touch Bar, made on first use by makeTouchBar.
    std::shared_ptr<TouchBar> touchBar();
    void setTouchBar(std::shared_ptr<TouchBar> touchBar) { touchBar_ = std::move(touchBar); }
    virtual std::shared_ptr<TouchBar> makeTouchBar() { return nullptr; }

    // After the view: its superview (or window), as on the platform.
    Responder* nextResponder() const override;

    // For views and windows: appearance follows the view entering or leaving a visible window.
    static ViewController* controllerOfView(const View* view);
    static void viewDidChangeWindow(View& view);
    static void windowDidChangeVisibility(Window& window);

private:
    struct Presentation;
    void updateAppearance();
    void presented(std::shared_ptr<ViewController> controller, std::shared_ptr<Popover> popover,
                   std::unique_ptr<ModalPresentation> modal);

    std::string nibName_;
    std::shared_ptr<View> view_;
    bool loading_ = false;
    bool viewLoaded_ = false;
    bool appeared_ = false;
    std::string title_;
    std::any representedObject_;
    Size preferredContentSize_;
    std::vector<std::shared_ptr<ViewController>> children_;
    ViewController* parent_ = nullptr;
    ViewController* presenting_ = nullptr;
    std::vector<std::unique_ptr<Presentation>> presentations_;
    std::shared_ptr<Storyboard> storyboard_;
    std::string sceneIdentifier_;
    std::shared_ptr<TouchBar> touchBar_;
};

} // namespace ui
