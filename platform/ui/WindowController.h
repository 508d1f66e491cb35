#pragma once

#include "platform/ui/Responder.h"

#include <memory>
#include <string>

namespace ui {

class Storyboard;
class TouchBar;
class ViewController;
class Window;

// Manages a window: loads it on first use (from the nib of its name, or loadWindow), shows and closes it, and holds
// the window's content view controller. Controllers are shared objects; the window is the controller's.
class WindowController : public Responder, public std::enable_shared_from_this<WindowController> {
public:
    WindowController();
    explicit WindowController(std::shared_ptr<Window> window);
    // A nib registered under the name builds the window (Nib).
    explicit WindowController(std::string windowNibName);
    ~WindowController() override;
    WindowController(const WindowController&) = delete;
    WindowController& operator=(const WindowController&) = delete;

    // The window, loaded on first use: windowWillLoad and loadWindow (unless a window was set before), then
    // windowDidLoad. After setWindow(nullptr) the next call loads a window anew.
    const std::shared_ptr<Window>& window();
    void setWindow(std::shared_ptr<Window> window);
    bool isWindowLoaded() const { return window_ != nullptr; }
    const std::string& windowNibName() const { return windowNibName_; }

    virtual void windowWillLoad() {}
    // Loads the nib of windowNibName when one is registered, else makes a plain titled window.
    virtual void loadWindow();
    virtual void windowDidLoad() {}

    void showWindow(ActionTarget* sender);
    void close();

    std::shared_ptr<ViewController> contentViewController() const;
    void setContentViewController(std::shared_ptr<ViewController> controller);

    const std::shared_ptr<Storyboard>& storyboard() const { return storyboard_; }
    const std::string& sceneIdentifier() const { return sceneIdentifier_; }
    void setStoryboard(std::shared_ptr<Storyboard> storyboard, std::string sceneIdentifier);

    // The Touch Bar, made on first use by makeTouchBar.
    std::shared_ptr<TouchBar> touchBar();
    void setTouchBar(std::shared_ptr<TouchBar> touchBar) { touchBar_ = std::move(touchBar); }
    virtual std::shared_ptr<TouchBar> makeTouchBar() { return nullptr; }

private:
    std::string windowNibName_;
    std::shared_ptr<Window> window_;
    bool loading_ = false;
    bool windowLoaded_ = false;
    std::shared_ptr<Storyboard> storyboard_;
    std::string sceneIdentifier_;
    std::shared_ptr<TouchBar> touchBar_;
};

} // namespace ui
