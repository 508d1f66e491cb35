/*
 * Loads a window on first request, then shows it, closes it and passes content controllers to it.
 * Showing a window or setting its content goes through window() and so may trigger the load, while
 * closing and reading the content controller use only a window already there. Two flags keep the
 * load hooks from running twice or re-entering.
 */
#include "platform/ui/WindowController.h"

#include "platform/ui/Nib.h"
#include "platform/ui/TouchBar.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace ui {
namespace {

constexpr Rect kDefaultFrame(0, 0, 480, 360);

} // namespace

WindowController::WindowController() = default;

WindowController::WindowController(std::shared_ptr<Window> window) : window_(std::move(window)) {}

WindowController::WindowController(std::string windowNibName) : windowNibName_(std::move(windowNibName)) {}

WindowController::~WindowController() = default;

const std::shared_ptr<Window>& WindowController::window() {
    // A window given beforehand (by a storyboard scene or setWindow) still counts as loading now.
    if (!windowLoaded_ && !loading_) {
        // A load hook that calls window() gets window_ as it stands, possibly null, instead of
        // starting a second load.
        loading_ = true;
        if (!window_) {
            windowWillLoad();
            loadWindow();
        }
        loading_ = false;
        // Set even if an overridden loadWindow produced nothing: later calls then return null
        // without retrying, until setWindow(nullptr) clears the flag.
        windowLoaded_ = true;
        if (window_) {
            windowDidLoad();
        }
    }
    return window_;
}

void WindowController::setWindow(std::shared_ptr<Window> window) {
    window_ = std::move(window);
    // A controller whose window was let go loads a new one the next time it is asked for it.
    if (!window_ && !loading_) {
        windowLoaded_ = false;
    }
}

void WindowController::loadWindow() {
    if (!windowNibName_.empty() && Nib::isRegistered(windowNibName_)) {
        Nib::loadNibNamed(windowNibName_, *this);
    }
    // Covers both a nib that is not registered and one that left window_ unset.
    if (!window_) {
        window_ = std::make_shared<Window>(kDefaultFrame, Window::kTitled | Window::kClosable);
    }
}

void WindowController::showWindow(ActionTarget*) {
    if (auto& w = window()) {
        w->makeKeyAndOrderFront();
    }
}

void WindowController::close() {
    // Tests the member, not window(), so that closing never loads a window just to close it.
    if (window_) {
        window_->close();
    }
}

std::shared_ptr<ViewController> WindowController::contentViewController() const {
    return window_ ? window_->contentViewController() : nullptr;
}

void WindowController::setContentViewController(std::shared_ptr<ViewController> controller) {
    if (auto& w = window()) {
        w->setContentViewController(std::move(controller));
    }
}

void WindowController::setStoryboard(std::shared_ptr<Storyboard> storyboard, std::string sceneIdentifier) {
    storyboard_ = std::move(storyboard);
    sceneIdentifier_ = std::move(sceneIdentifier);
}

std::shared_ptr<TouchBar> WindowController::touchBar() {
    // While makeTouchBar returns null, as it does by default, each call asks it again.
    if (!touchBar_) {
        touchBar_ = makeTouchBar();
    }
    return touchBar_;
}

} // namespace ui
