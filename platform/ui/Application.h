#pragma once

#include "platform/foundation/Error.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/Event.h"
#include "platform/ui/WindowServer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class Menu;
class Window;

// The one application object: windows, the key and main window, event dispatch, launching and terminating, modal
// sessions and the display cycle. Main thread only.
class Application : public std::enable_shared_from_this<Application> {
public:
    enum class ActivationPolicy { Regular = 0, Accessory = 1, Prohibited = 2 };

    static constexpr int kModalResponseOK = 1;
    static constexpr int kModalResponseCancel = 0;
    static constexpr int kModalResponseStop = -1000;
    static constexpr int kModalResponseAbort = -1001;
    static constexpr int kModalResponseContinue = -1002;

    static constexpr const char* kWillFinishLaunchingNotification = "NSApplicationWillFinishLaunchingNotification";
    static constexpr const char* kDidFinishLaunchingNotification = "NSApplicationDidFinishLaunchingNotification";
    static constexpr const char* kWillTerminateNotification = "NSApplicationWillTerminateNotification";
    static constexpr const char* kDidBecomeActiveNotification = "NSApplicationDidBecomeActiveNotification";
    static constexpr const char* kDidResignActiveNotification = "NSApplicationDidResignActiveNotification";
    // The window system gave the keyboard to one of our windows (the object) while another application had it: the
    // user came back through the task bar, a window switcher or a click on that window.
    static constexpr const char* kWindowSystemDidActivateWindowNotification =
        "OrvoApplicationWindowSystemDidActivateWindowNotification";

    // Environment: ORVO_WINDOW_SERVER=headless|sdl overrides the choice; ORVO_REDUCE_TRANSPARENCY=1 sets the
    // accessibility flag.
    static constexpr const char* kWindowServerEnvironmentKey = "ORVO_WINDOW_SERVER";
    static constexpr const char* kReduceTransparencyEnvironmentKey = "ORVO_REDUCE_TRANSPARENCY";

    explicit Application(std::unique_ptr<WindowServer> server);
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The shared application, made on first use with the window server makeWindowServer picks.
    static Application& shared();
    static std::shared_ptr<Application> sharedPointer();
    // Installs an application (a subclass, or a fresh one per test); nullptr drops the current one.
    static void setShared(std::shared_ptr<Application> application);
    // SDL when a display is reachable, headless otherwise, unless the environment says which.
    static std::unique_ptr<WindowServer> makeWindowServer();

    WindowServer& windowServer() { return *server_; }
    // Not owned.
    ApplicationDelegate* delegate() const { return delegate_; }
    void setDelegate(ApplicationDelegate* delegate) { delegate_ = delegate; }

    // Launching and running.
    void finishLaunching();
    // finishLaunching, then the main run loop until terminate.
    void run();
    bool isRunning() const { return running_; }
    void stop();
    // Asks the delegate, then quits (now, never, or when replied to).
    void terminate();
    void replyToApplicationShouldTerminate(bool shouldTerminate);
    bool hasTerminated() const { return terminated_; }
    // The platform asks to reopen (launcher click, second start).
    void reopen();
    void openFiles(const std::vector<std::string>& paths);
    // Hands opened links to the URL handler once one is set, one call per link; to the delegate's
    // applicationOpenURLs until then.
    void openURLs(const std::vector<std::string>& urls);
    void setURLEventHandler(std::function<void(const std::string& url)> handler) {
        urlEventHandler_ = std::move(handler);
    }
    bool hasURLEventHandler() const { return static_cast<bool>(urlEventHandler_); }

    // Events: local monitors first, then the event's window (the key window for keys).
    virtual void sendEvent(const Event& event);
    // The event being dispatched now (innermost when dispatch nests, as in a menu's tracking loop), or nullptr.
    const Event* currentEvent() const { return currentEvent_; }
    uint64_t addLocalMonitor(uint64_t mask, Event::LocalMonitor handler);
    uint64_t addGlobalMonitor(uint64_t mask, Event::GlobalMonitor handler);
    void removeMonitor(uint64_t monitor);
    // An event meant for another application, as the window system reports it: global monitors observe it.
    void deliverGlobalEvent(const Event& event);
    Point mouseLocation() const;
    // The alert sound, as the window server can make it (the headless one counts it).
    void beep();

    // Activation. The policy asked for is kept and reported; Accessory takes the application out of the task bar
    // only while a desktop tray shows one of its status items, since without one nothing would be left to reach
    // it by: until then the task-bar entry stays, and the policy applies when a tray takes an item.
    ActivationPolicy activationPolicy() const { return policy_; }
    bool setActivationPolicy(ActivationPolicy policy);
    // The policy in force on the desktop now.
    ActivationPolicy appliedActivationPolicy() const;
    // The status bar tells whether a tray shows one of the application's items.
    void setStatusItemShownInTray(bool shown);
    bool isStatusItemShownInTray() const { return statusItemInTray_; }
    void activateIgnoringOtherApps(bool ignoreOthers);
    // Makes the application active with the keyboard in `window` (a menu opened from outside, by the tray), leaving
    // the other windows where they are.
    void activateWithKeyboardIn(Window& window);
    void deactivate();
    // The window system moved the keyboard focus to one of our windows, or (nullptr) to another application.
    // Only state follows: raising in answer would ask the window manager for focus again, and two windows would
    // take it from each other for ever.
    void windowSystemFocusChanged(Window* focused);
    bool isActive() const { return active_; }
    // Takes all windows that can hide (Window::canHide) off screen until unhide.
    void hide();
    void unhide();
    bool isHidden() const { return hidden_; }

    std::shared_ptr<Menu> mainMenu() const { return mainMenu_; }
    void setMainMenu(std::shared_ptr<Menu> menu) { mainMenu_ = std::move(menu); }

    // Windows.
    Window* keyWindow() const { return keyWindow_; }
    Window* mainWindow() const { return mainWindow_; }
    // Every window that exists, in creation order.
    std::vector<Window*> windows() const { return windows_; }
    // On-screen windows, front to back.
    std::vector<Window*> orderedWindows() const;
    Window* windowWithWindowNumber(int number) const;

    // Modal sessions: the window takes all input until stopModal; the run loop runs in the modal-panel mode.
    int runModalForWindow(Window& window);
    void stopModal() { stopModalWithCode(kModalResponseStop); }
    void stopModalWithCode(int code);
    void abortModal() { stopModalWithCode(kModalResponseAbort); }
    Window* modalWindow() const;

    // Shows an error to the user through the presenter (the alerts layer installs one); logs it in any case.
    // Returns whether the error was recovered from.
    bool presentError(const fnd::Error& error);
    void setErrorPresenter(std::function<bool(const fnd::Error&)> presenter) { errorPresenter_ = std::move(presenter); }
    // Opens a URL in the user's default handler (xdg-open, started without a shell). Only web, mail and file URLs.
    bool openURL(const std::string& url);
    // Replaces how URLs are opened (tests).
    void setURLOpener(std::function<bool(const std::string&)> opener) { urlOpener_ = std::move(opener); }

    bool accessibilityDisplayShouldReduceTransparency() const { return reduceTransparency_; }
    void setAccessibilityDisplayShouldReduceTransparency(bool reduce) { reduceTransparency_ = reduce; }

    // Display cycle: dirty windows are redrawn together, at most once per display frame.
    static constexpr double kDisplayInterval = 1.0 / 60.0;
    void scheduleDisplay();
    void displayIfNeeded();
    // Blocks run at the start of every display cycle, before the windows on screen draw: for what draws without
    // being on screen (the status bar's window feeding the tray) and what follows its views' frames (an open
    // menu). Returns an id for removeDisplayCycleObserver.
    uint64_t addDisplayCycleObserver(std::function<void()> block);
    void removeDisplayCycleObserver(uint64_t id);

    // For windows.
    int registerWindow(Window& window);
    void unregisterWindow(Window& window);
    void windowOrderedFront(const std::shared_ptr<Window>& window);
    void windowOrderedOut(Window& window);
    void setKeyWindow(Window* window);
    void setMainWindow(Window* window);

private:
    struct Monitor {
        uint64_t id;
        uint64_t mask;
        Event::LocalMonitor local;
        Event::GlobalMonitor global;
    };
    struct ModalSession {
        Window* window;
        bool running = true;
        int code = kModalResponseContinue;
    };
    void quit();
    void changeKeyWindow(Window* window, bool tellServer);
    void becomeActive();
    bool blockedByModal(const Event& event, Window* target) const;

    std::unique_ptr<WindowServer> server_;
    ApplicationDelegate* delegate_ = nullptr;
    bool launched_ = false;
    bool running_ = false;
    bool terminated_ = false;
    bool terminationPending_ = false;
    void applyActivationPolicy();

    ActivationPolicy policy_ = ActivationPolicy::Regular;
    std::optional<ActivationPolicy> applied_;
    bool statusItemInTray_ = false;
    std::vector<std::pair<uint64_t, std::function<void()>>> displayObservers_;
    uint64_t nextDisplayObserverId_ = 1;
    bool active_ = false;
    bool leftOnce_ = false;
    bool hidden_ = false;
    std::vector<std::shared_ptr<Window>> hiddenWindows_;
    std::shared_ptr<Menu> mainMenu_;
    std::vector<Window*> windows_;
    // On-screen windows, back to front; kept alive while shown.
    std::vector<std::shared_ptr<Window>> onScreen_;
    const Event* currentEvent_ = nullptr;
    Window* keyWindow_ = nullptr;
    Window* mainWindow_ = nullptr;
    int nextWindowNumber_ = 1;
    std::vector<Monitor> monitors_;
    uint64_t nextMonitorId_ = 1;
    std::vector<ModalSession> modalSessions_;
    std::function<bool(const fnd::Error&)> errorPresenter_;
    std::function<bool(const std::string&)> urlOpener_;
    std::function<void(const std::string&)> urlEventHandler_;
    bool reduceTransparency_ = false;
    bool displayScheduled_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace ui
