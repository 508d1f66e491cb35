/*
 * Holds the program's windows, focus and life cycle and drives them from the main run loop. Events
 * enter through sendEvent, pass the local monitors and the modal check, and end at one window.
 * Modal sessions form a stack, and each runs the same main loop again until its own flag is
 * cleared, so ending one means clearing the flag and stopping the loop. Redraw requests are
 * gathered into one delayed pass over the display observers and the windows on screen. An
 * application must be installed through setShared to be attached to its window server.
 */
#include "platform/ui/Application.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/system/UrlOpener.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/SdlWindowServer.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <string>

namespace ui {
namespace {

std::shared_ptr<Application>& instance() {
    // Made on first use, so it does not depend on the order in which other files set up their
    // statics.
    static std::shared_ptr<Application> application;
    return application;
}

// An unset variable and an empty one read the same.
std::string environment(const char* key) {
    const char* value = std::getenv(key);
    return value ? value : "";
}

bool isKeyEvent(Event::Type type) {
    return type == Event::Type::KeyDown || type == Event::Type::KeyUp || type == Event::Type::FlagsChanged;
}

// A window as the debug log names it: its number, title and level.
std::string describe(const Window* window) {
    if (!window) {
        return "none";
    }
    std::string text = "window " + std::to_string(window->windowNumber());
    if (!window->title().empty()) {
        text += " \"" + window->title() + "\"";
    }
    return text + " (level " + std::to_string(window->level()) + ")";
}

} // namespace

Application::Application(std::unique_ptr<WindowServer> server) : server_(std::move(server)) {
    if (!server_) {
        // Later code uses server_ without a check, so a null argument is replaced here.
        server_ = std::make_unique<HeadlessWindowServer>();
    }
    reduceTransparency_ = environment(kReduceTransparencyEnvironmentKey) == "1";
}

Application::~Application() = default;

Application& Application::shared() {
    return *sharedPointer();
}

std::shared_ptr<Application> Application::sharedPointer() {
    // After setShared(nullptr) the next caller gets a new application here.
    if (!instance()) {
        setShared(std::make_shared<Application>(makeWindowServer()));
    }
    return instance();
}

void Application::setShared(std::shared_ptr<Application> application) {
    instance() = std::move(application);
    if (instance()) {
        // Attached only once installed, so a server that asks for shared() during attach finds
        // this application instead of making a second one.
        instance()->server_->attach(*instance());
    }
}

std::unique_ptr<WindowServer> Application::makeWindowServer() {
    std::string choice = environment(kWindowServerEnvironmentKey);
    bool display = !environment("DISPLAY").empty() || !environment("WAYLAND_DISPLAY").empty();
    // Tests see real windows only when they ask for them.
    bool testing = !environment("ORVO_TEST").empty();
    // "sdl" is tried even without a display or in a test run. With no choice made, SDL needs a
    // display and no test run. Any other text, a misspelling included, gives the headless server.
    if (choice == "sdl" || (choice.empty() && display && !testing)) {
        if (auto sdl = SdlWindowServer::create()) {
            return sdl;
        }
        fnd::Log::error("ui", "no display could be opened; windows are drawn offscreen");
    }
    return std::make_unique<HeadlessWindowServer>();
}

void Application::finishLaunching() {
    if (launched_) {
        return;
    }
    launched_ = true;
    fnd::NotificationCenter::Notification note{kWillFinishLaunchingNotification, this, {}};
    fnd::NotificationCenter::defaultCenter().post(kWillFinishLaunchingNotification, this);
    if (delegate_) {
        delegate_->applicationWillFinishLaunching(note);
    }
    // Comes between the two launch steps, so a window the delegate opened in the first can already
    // take the keyboard when the second is announced.
    activateIgnoringOtherApps(true);
    note.name = kDidFinishLaunchingNotification;
    fnd::NotificationCenter::defaultCenter().post(kDidFinishLaunchingNotification, this);
    if (delegate_) {
        delegate_->applicationDidFinishLaunching(note);
    }
}

void Application::run() {
    finishLaunching();
    // The delegate may have quit during launch; the loop is then not entered.
    running_ = !terminated_;
    // The loop can also be stopped just to end a modal session, so a return from runUntil ends the
    // program only if running_ was cleared.
    while (running_) {
        if (!fnd::RunLoop::main().runUntil(std::numeric_limits<double>::infinity())) {
            break; // nothing could ever happen again
        }
    }
    running_ = false;
}

void Application::stop() {
    running_ = false;
    // A modal session loops on its own flag: left running, it would hold the program past a quit (a signal that
    // arrives while an alert is up) for as long as nobody answers.
    for (ModalSession& session : modalSessions_) {
        // A session that was already answered keeps its code even if its loop has not returned
        // yet.
        if (session.running) {
            session.running = false;
            session.code = kModalResponseAbort;
        }
    }
    fnd::RunLoop::main().stop();
}

void Application::terminate() {
    TerminateReply reply = delegate_ ? delegate_->applicationShouldTerminate(*this) : TerminateReply::Now;
    switch (reply) {
    case TerminateReply::Cancel:
        break;
    case TerminateReply::Later:
        // Nothing stops here: the application runs on until replyToApplicationShouldTerminate
        // brings the answer.
        terminationPending_ = true;
        break;
    case TerminateReply::Now:
        quit();
        break;
    }
}

void Application::replyToApplicationShouldTerminate(bool shouldTerminate) {
    // Only the first reply to a postponed request counts; one that nobody asked for does nothing.
    if (!terminationPending_) {
        return;
    }
    terminationPending_ = false;
    if (shouldTerminate) {
        quit();
    }
}

void Application::quit() {
    if (terminated_) {
        return;
    }
    fnd::NotificationCenter::Notification note{kWillTerminateNotification, this, {}};
    // Observers, then the delegate, are told while hasTerminated() is still false and before the
    // loop is stopped.
    fnd::NotificationCenter::defaultCenter().post(kWillTerminateNotification, this);
    if (delegate_) {
        delegate_->applicationWillTerminate(note);
    }
    terminated_ = true;
    stop();
}

void Application::reopen() {
    bool hasVisible = !onScreen_.empty();
    // A delegate that answers false has dealt with the request itself. Otherwise, with nothing on
    // screen, the first miniaturized window in creation order comes back.
    if (delegate_ && !delegate_->applicationShouldHandleReopen(*this, hasVisible)) {
        return;
    }
    if (!hasVisible) {
        for (Window* w : windows_) {
            if (w->isMiniaturized()) {
                w->deminiaturize();
                break;
            }
        }
    }
}

void Application::openFiles(const std::vector<std::string>& paths) {
    if (delegate_) {
        delegate_->applicationOpenFiles(*this, paths);
    }
}

void Application::openURLs(const std::vector<std::string>& urls) {
    if (urlEventHandler_) {
        // A copy: a handler may replace itself while it runs.
        const std::function<void(const std::string&)> handler = urlEventHandler_;
        for (const std::string& url : urls) {
            handler(url);
        }
        return;
    }
    if (delegate_) {
        delegate_->applicationOpenURLs(*this, urls);
    }
}

void Application::sendEvent(const Event& event) {
    // Restored on every way out, so that an event dispatched inside another's handling does not outlive its own.
    struct CurrentEventScope {
        const Event*& slot;
        const Event* previous;
        ~CurrentEventScope() { slot = previous; }
    } scope{currentEvent_, currentEvent_};
    // Points at the caller's event, not a copy: currentEvent() keeps showing the original even
    // after a monitor has put another in its place.
    currentEvent_ = &event;
    std::optional<Event> current = event;
    // Walks a copy because handlers may add or remove monitors. One added now first runs for the
    // next event.
    std::vector<Monitor> monitors = monitors_;
    for (const Monitor& m : monitors) {
        // The mask is tested against the event as earlier monitors left it, so a changed type also
        // changes which later monitors see it.
        if (!m.local || !(m.mask & Event::maskFor(current->type()))) {
            continue;
        }
        // A handler may have removed a later monitor.
        bool stillThere =
            std::any_of(monitors_.begin(), monitors_.end(), [&](const Monitor& x) { return x.id == m.id; });
        if (!stillThere) {
            continue;
        }
        current = m.local(*current);
        // A monitor that returns nothing swallows the event: neither later monitors nor the window
        // get it.
        if (!current) {
            return;
        }
    }
    // Chosen after the monitors, so a replaced event goes where its new type and window number
    // lead. Key events ignore the number.
    Window* target = isKeyEvent(current->type()) ? keyWindow_ : windowWithWindowNumber(current->windowNumber());
    if (!target || blockedByModal(*current, target)) {
        return;
    }
    target->sendEvent(*current);
}

bool Application::blockedByModal(const Event& event, Window* target) const {
    Window* modal = modalWindow();
    if (!modal || target == modal) {
        return false;
    }
    // Windows attached to the modal one, at any depth, stay usable, such as a child of its child.
    for (Window* w = target->parentWindow(); w; w = w->parentWindow()) {
        if (w == modal) {
            return false;
        }
    }
    // Pointer movement still reaches the windows behind the modal one; everything else is held
    // back.
    switch (event.type()) {
    case Event::Type::MouseMoved:
    case Event::Type::MouseEntered:
    case Event::Type::MouseExited:
        return false;
    default:
        return true;
    }
}

uint64_t Application::addLocalMonitor(uint64_t mask, Event::LocalMonitor handler) {
    uint64_t id = nextMonitorId_++;
    // Just one of the two handlers is set, and the dispatch loops tell the kinds apart by that.
    // Both kinds draw ids from one counter, so removeMonitor needs only the id.
    monitors_.push_back({id, mask, std::move(handler), nullptr});
    return id;
}

uint64_t Application::addGlobalMonitor(uint64_t mask, Event::GlobalMonitor handler) {
    uint64_t id = nextMonitorId_++;
    monitors_.push_back({id, mask, nullptr, std::move(handler)});
    return id;
}

void Application::removeMonitor(uint64_t monitor) {
    monitors_.erase(
        std::remove_if(monitors_.begin(), monitors_.end(), [&](const Monitor& m) { return m.id == monitor; }),
        monitors_.end());
}

void Application::deliverGlobalEvent(const Event& event) {
    std::vector<Monitor> monitors = monitors_;
    for (const Monitor& m : monitors) {
        if (m.global && (m.mask & Event::maskFor(event.type()))) {
            m.global(event);
        }
    }
}

Point Application::mouseLocation() const {
    return server_->mouseLocation();
}

void Application::beep() {
    server_->beep();
}

bool Application::setActivationPolicy(ActivationPolicy policy) {
    policy_ = policy;
    applyActivationPolicy();
    return true;
}

Application::ActivationPolicy Application::appliedActivationPolicy() const {
    if (policy_ == ActivationPolicy::Accessory && !statusItemInTray_) {
        return ActivationPolicy::Regular;
    }
    return policy_;
}

void Application::setStatusItemShownInTray(bool shown) {
    statusItemInTray_ = shown;
    // Until a policy has been applied for the first time, the tray state is only remembered.
    if (applied_) {
        applyActivationPolicy();
    }
}

void Application::applyActivationPolicy() {
    ActivationPolicy now = appliedActivationPolicy();
    // applied_ starts empty and so differs from every policy: the first call always reaches the
    // server, later ones only when the result changes.
    if (applied_ != now) {
        applied_ = now;
        server_->setShowsInTaskbar(now == ActivationPolicy::Regular);
    }
}

void Application::becomeActive() {
    if (!active_) {
        active_ = true;
        fnd::NotificationCenter::defaultCenter().post(kDidBecomeActiveNotification, this);
    }
}

void Application::activateIgnoringOtherApps(bool) {
    becomeActive();
    server_->activate();
    // An existing key window keeps the keyboard; otherwise the frontmost window able to take it
    // does.
    if (!keyWindow_) {
        for (Window* w : orderedWindows()) {
            if (w->canBecomeKeyWindow()) {
                setKeyWindow(w);
                break;
            }
        }
    }
}

void Application::activateWithKeyboardIn(Window& window) {
    becomeActive();
    server_->giveKeyboardFocus(window);
}

void Application::windowSystemFocusChanged(Window* focused) {
    fnd::Log::debug("ui", "the window system gives the keyboard to " + describe(focused));
    if (!focused) {
        deactivate();
        return;
    }
    // Only a return counts: the first focus after launch is no coming back.
    bool cameBack = !active_ && leftOnce_;
    becomeActive();
    if (focused->canBecomeKeyWindow()) {
        // The news came from the window system, so the server is not told it again.
        changeKeyWindow(focused, false);
    }
    if (focused->canBecomeMainWindow()) {
        setMainWindow(focused);
    }
    if (cameBack) {
        // Posted last, so observers find the key and main window already updated.
        fnd::NotificationCenter::defaultCenter().post(kWindowSystemDidActivateWindowNotification, focused);
    }
}

void Application::deactivate() {
    if (active_) {
        active_ = false;
        leftOnce_ = true;
        fnd::NotificationCenter::defaultCenter().post(kDidResignActiveNotification, this);
    }
}

void Application::hide() {
    if (hidden_) {
        return;
    }
    hidden_ = true;
    hiddenWindows_.clear();
    // Collected first because windowOrderedOut erases from onScreen_, which must not change under
    // a loop. The shared pointers also keep the windows alive while they are hidden.
    std::copy_if(onScreen_.begin(), onScreen_.end(), std::back_inserter(hiddenWindows_),
                 [](const std::shared_ptr<Window>& w) { return w->canHide(); });
    for (auto& w : hiddenWindows_) {
        w->orderOut();
    }
}

void Application::unhide() {
    if (!hidden_) {
        return;
    }
    hidden_ = false;
    auto windows = std::move(hiddenWindows_);
    hiddenWindows_.clear();
    // The list runs back to front, so bringing each to the front in turn restores the old
    // stacking.
    for (auto& w : windows) {
        w->orderFront();
    }
}

std::vector<Window*> Application::orderedWindows() const {
    std::vector<Window*> out;
    for (auto it = onScreen_.rbegin(); it != onScreen_.rend(); ++it) {
        out.push_back(it->get());
    }
    return out;
}

Window* Application::windowWithWindowNumber(int number) const {
    for (Window* w : windows_) {
        if (w->windowNumber() == number) {
            return w;
        }
    }
    return nullptr;
}

int Application::runModalForWindow(Window& window) {
    modalSessions_.push_back({&window});
    window.makeKeyAndOrderFront();
    auto& loop = fnd::RunLoop::main();
    // A nested session pops itself before it returns, so back() is this session again whenever the
    // flag is read here.
    while (modalSessions_.back().running) {
        if (!loop.runUntil(std::numeric_limits<double>::infinity(), fnd::kModalPanelRunLoopMode)) {
            // Nothing is registered for the modal mode, so nothing could ever end the session.
            modalSessions_.back().code = kModalResponseAbort;
            break;
        }
    }
    int code = modalSessions_.back().code;
    modalSessions_.pop_back();
    // A quit during this session ended the ones around it too; the loop that runs them must look again.
    if (modalSessions_.empty() ? terminated_ : !modalSessions_.back().running) {
        loop.stop();
    }
    return code;
}

void Application::stopModalWithCode(int code) {
    if (modalSessions_.empty()) {
        return;
    }
    modalSessions_.back().running = false;
    modalSessions_.back().code = code;
    // The session's loop waits without a time limit, so the cleared flag is seen only once the run
    // loop returns.
    fnd::RunLoop::main().stop();
}

Window* Application::modalWindow() const {
    for (auto it = modalSessions_.rbegin(); it != modalSessions_.rend(); ++it) {
        // A session that has ended but not yet returned is passed over, so an outer one that still
        // runs takes the input.
        if (it->running) {
            return it->window;
        }
    }
    return nullptr;
}

bool Application::presentError(const fnd::Error& error) {
    fnd::Log::error("ui", "error presented: " + error.localizedDescription());
    return errorPresenter_ ? errorPresenter_(error) : false;
}

bool Application::openURL(const std::string& url) {
    // Taken as unsigned char because bytes from 0x80 up could be negative as plain char and would
    // then count as control characters.
    bool clean = std::none_of(url.begin(), url.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
    // Local files are shown through the file manager, never opened by their URL.
    if (!clean || !sys::UrlOpener::isOpenableURL(url)) {
        fnd::Log::error("ui", "refusing to open a URL that is not web, mail or the application's own");
        return false;
    }
    // Sits after the check, so a replacement opener sees only URLs that passed it.
    if (urlOpener_) {
        return urlOpener_(url);
    }
    static sys::UrlOpener opener;
    fnd::Status opened = opener.openURL(url);
    if (!opened) {
        fnd::Log::error("ui", "the URL could not be opened: " + opened.error().localizedDescription());
        return false;
    }
    return true;
}

void Application::scheduleDisplay() {
    if (displayScheduled_) {
        return;
    }
    displayScheduled_ = true;
    // The delayed block holds a bare `this`. The token dies with the application, and a block that
    // fires later sees that and does nothing.
    std::weak_ptr<int> alive = alive_;
    fnd::RunLoop::main().performAfterDelay(kDisplayInterval,
                                           [this, alive] {
                                               if (alive.expired()) {
                                                   return;
                                               }
                                               // Cleared before drawing, so a request made during
                                               // this cycle schedules another one instead of being
                                               // dropped.
                                               displayScheduled_ = false;
                                               displayIfNeeded();
                                           },
                                           {fnd::kRunLoopCommonModes});
}

void Application::displayIfNeeded() {
    // An observer may remove others (or itself) while the cycle runs: those removed no longer run.
    std::vector<uint64_t> ids;
    for (const auto& entry : displayObservers_) {
        ids.push_back(entry.first);
    }
    for (uint64_t id : ids) {
        auto it = std::find_if(displayObservers_.begin(), displayObservers_.end(),
                               [id](const auto& entry) { return entry.first == id; });
        if (it != displayObservers_.end()) {
            // Runs a copy, since a block that removes itself would otherwise destroy the function
            // being executed.
            auto block = it->second;
            block();
        }
    }
    // The copied shared pointers keep each window alive and the loop valid if drawing takes a
    // window off screen.
    auto windows = onScreen_;
    for (auto& w : windows) {
        w->displayIfNeeded();
    }
}

uint64_t Application::addDisplayCycleObserver(std::function<void()> block) {
    uint64_t id = nextDisplayObserverId_++;
    displayObservers_.emplace_back(id, std::move(block));
    return id;
}

void Application::removeDisplayCycleObserver(uint64_t id) {
    std::erase_if(displayObservers_, [id](const auto& entry) { return entry.first == id; });
}

int Application::registerWindow(Window& window) {
    windows_.push_back(&window);
    // Numbers count up from 1 and are not reused, so a late event for a window that is gone finds
    // no other window.
    return nextWindowNumber_++;
}

void Application::unregisterWindow(Window& window) {
    // These lists hold plain pointers, so a window must be taken out before it is destroyed. The
    // key and main window are cleared without telling the window.
    windows_.erase(std::remove(windows_.begin(), windows_.end(), &window), windows_.end());
    if (keyWindow_ == &window) {
        keyWindow_ = nullptr;
    }
    if (mainWindow_ == &window) {
        mainWindow_ = nullptr;
    }
    for (auto& session : modalSessions_) {
        // Once marked as ended, the session is skipped by modalWindow(), which therefore does not
        // hand out the pointer of a window that is gone.
        if (session.window == &window && session.running) {
            session.running = false;
            session.code = kModalResponseAbort;
        }
    }
}

void Application::windowOrderedFront(const std::shared_ptr<Window>& window) {
    // Taking the window out first lets one already on screen move forward without being listed
    // twice.
    onScreen_.erase(std::remove(onScreen_.begin(), onScreen_.end(), window), onScreen_.end());
    // Goes in before the first window of a higher level: with levels 0, 0, 3 a new window of level
    // 0 lands third, in front of its equals and behind the 3.
    auto it = std::find_if(onScreen_.begin(), onScreen_.end(), [&](auto& w) { return w->level() > window->level(); });
    onScreen_.insert(it, window);
}

void Application::windowOrderedOut(Window& window) {
    auto it = std::find_if(onScreen_.begin(), onScreen_.end(), [&](auto& w) { return w.get() == &window; });
    if (it != onScreen_.end()) {
        // May be the last reference. Held until the entry is erased, so a window destroyed here
        // that calls back finds the list already in order.
        auto released = std::move(*it);
        onScreen_.erase(it);
    }
}

void Application::setKeyWindow(Window* window) {
    changeKeyWindow(window, true);
}

void Application::changeKeyWindow(Window* window, bool tellServer) {
    if (keyWindow_ == window) {
        return;
    }
    Window* old = keyWindow_;
    // Set before either window is told, so a callback that asks for keyWindow() gets the new one.
    // The old window hears first.
    keyWindow_ = window;
    fnd::Log::debug("ui", "key window: " + describe(window) + ", was " + describe(old));
    if (old) {
        old->didChangeKeyState(false);
    }
    if (window) {
        if (tellServer) {
            server_->windowMadeKey(*window);
        }
        window->didChangeKeyState(true);
    }
}

void Application::setMainWindow(Window* window) {
    if (mainWindow_ == window) {
        return;
    }
    Window* old = mainWindow_;
    // Follows the same order as the key window, but the window server is not involved.
    mainWindow_ = window;
    if (old) {
        old->didChangeMainState(false);
    }
    if (window) {
        window->didChangeMainState(true);
    }
}

} // namespace ui
