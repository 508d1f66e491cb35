/*
 * Stands in for a window system without a display: it records which windows are on screen and how
 * often they present, and turns method calls into input events for the shared Application. Pointer
 * calls share the held buttons, last screen position, click count and window under the pointer, so
 * a press affects the moves and the release that follow. Key events go to the key window. When a
 * snapshot directory is set, windows are written as PNG files on being ordered in and, once attach
 * has been called, when the application terminates.
 */
#include "platform/ui/HeadlessWindowServer.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Window.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace ui {

Screen HeadlessWindowServer::defaultScreen() {
    return Screen({0, 0, 1920, 1080}, {0, 0, 1920, 1048}, 1.0, "Headless");
}

HeadlessWindowServer::HeadlessWindowServer(std::vector<Screen> screens) : screens_(std::move(screens)) {
    if (const char* directory = std::getenv(kSnapshotDirectoryEnvironmentKey)) {
        snapshotDirectory_ = directory;
    }
}

HeadlessWindowServer::~HeadlessWindowServer() {
    // The observer captures this, so it must be gone before the object is.
    if (quitObservation_) {
        fnd::NotificationCenter::defaultCenter().remove(quitObservation_);
    }
}

void HeadlessWindowServer::attach(Application& application) {
    // Attaching again replaces the earlier observation, so a quit does not write the snapshots
    // twice.
    if (quitObservation_) {
        fnd::NotificationCenter::defaultCenter().remove(quitObservation_);
    }
    // Posted before the delegate hears of the quit, so windows it closes on the way out are still in the picture.
    quitObservation_ = fnd::NotificationCenter::defaultCenter().addObserver(
        Application::kWillTerminateNotification, &application, nullptr,
        [this, &application](const fnd::NotificationCenter::Notification&) {
            for (Window* window : application.orderedWindows()) {
                writeSnapshot(*window);
            }
        });
}

void HeadlessWindowServer::windowOrdered(Window& window, bool onScreen) {
    onScreen_[window.windowNumber()] = onScreen;
    if (onScreen) {
        writeSnapshot(window);
    }
}

std::string HeadlessWindowServer::snapshotFileName(const Window& window) {
    std::string name;
    // The unsigned type is required, as isalnum is undefined for negative values. A title "Main
    // Window" on window 3 gives "Main_Window-3.png"; the number keeps windows with equal titles
    // apart.
    for (unsigned char c : window.title()) {
        name += std::isalnum(c) || c == '.' || c == '-' || c == '_' ? static_cast<char>(c) : '_';
    }
    if (name.empty()) {
        name = "window";
    }
    return name + "-" + std::to_string(window.windowNumber()) + ".png";
}

void HeadlessWindowServer::writeSnapshot(Window& window) {
    // An empty directory means snapshots are off.
    if (snapshotDirectory_.empty()) {
        return;
    }
    // Passing an error code keeps create_directories from throwing. Its result is not examined; a
    // failure is logged only from the status of writePNG.
    std::error_code error;
    std::filesystem::create_directories(snapshotDirectory_, error);
    std::string path = (std::filesystem::path(snapshotDirectory_) / snapshotFileName(window)).string();
    fnd::Status status = window.writePNG(path);
    if (!status) {
        fnd::Log::error("ui", "window snapshot " + path + " could not be written");
    }
}

void HeadlessWindowServer::windowDestroyed(Window& window) {
    onScreen_.erase(window.windowNumber());
    presents_.erase(window.windowNumber());
    // Zero means no window is under the pointer. Without this reset, the next move would look up a
    // window that is gone in order to send it an exit.
    if (pointerWindow_ == window.windowNumber()) {
        pointerWindow_ = 0;
    }
}

void HeadlessWindowServer::present(Window& window) {
    // The first present creates the entry at zero before counting it.
    ++presents_[window.windowNumber()];
}

bool HeadlessWindowServer::isOnScreen(const Window& window) const {
    auto it = onScreen_.find(window.windowNumber());
    return it != onScreen_.end() && it->second;
}

int HeadlessWindowServer::presentCount(const Window& window) const {
    // A lookup that does not insert, so a window that has never presented reads as 0.
    auto it = presents_.find(window.windowNumber());
    return it == presents_.end() ? 0 : it->second;
}

fnd::Status HeadlessWindowServer::saveWindowPNG(Window& window, const std::string& path) {
    return window.writePNG(path);
}

void HeadlessWindowServer::sendMouse(Window& window, int type, Point location, uint64_t flags, int clickCount) {
    Event e = Event::mouseEvent(static_cast<Event::Type>(type), location, window.windowNumber(),
                                Event::kRawEventFlag | flags, clickCount);
    Application::shared().sendEvent(e);
}

void HeadlessWindowServer::moveMouse(Window& window, Point location, uint64_t flags) {
    // The window being left hears of it first, with the location converted through screen
    // coordinates into its own. The lookup may find nothing, and then no exit is sent.
    if (pointerWindow_ != 0 && pointerWindow_ != window.windowNumber()) {
        if (Window* previous = Application::shared().windowWithWindowNumber(pointerWindow_)) {
            sendMouse(*previous, static_cast<int>(Event::Type::MouseExited),
                      previous->convertPointFromScreen(window.convertPointToScreen(location)), flags, 0);
        }
    }
    pointerWindow_ = window.windowNumber();
    mouse_ = window.convertPointToScreen(location);
    Event::Type type = Event::Type::MouseMoved;
    // Button n is held as bit n, so 1, 2 and 4 are buttons 0, 1 and 2. With several held, the
    // lowest decides the kind of drag: left and right together, mask 3, drag as left.
    if (buttonsDown_ & 1) {
        type = Event::Type::LeftMouseDragged;
    } else if (buttonsDown_ & 2) {
        type = Event::Type::RightMouseDragged;
    } else if (buttonsDown_ & 4) {
        type = Event::Type::OtherMouseDragged;
    }
    sendMouse(window, static_cast<int>(type), location, flags, 0);
}

void HeadlessWindowServer::pressMouse(Window& window, Point location, int button, uint64_t flags) {
    pointerWindow_ = window.windowNumber();
    mouse_ = window.convertPointToScreen(location);
    buttonsDown_ |= 1u << button;
    // The click counter gets the button, window, screen position and current time, so under a
    // controlled clock the spacing of presses is up to the caller.
    int count = clicks_.press(button, window.windowNumber(), mouse_, fnd::Clock::current()->now());
    // Kept for releaseMouse, which does not consult the counter again.
    lastClickCount_ = count;
    Event::Type type = button == 0   ? Event::Type::LeftMouseDown
                       : button == 1 ? Event::Type::RightMouseDown
                                     : Event::Type::OtherMouseDown;
    sendMouse(window, static_cast<int>(type), location, flags, count);
}

void HeadlessWindowServer::releaseMouse(Window& window, Point location, int button, uint64_t flags) {
    mouse_ = window.convertPointToScreen(location);
    // Only this button's bit is cleared, so others still held go on dragging: with 3 held,
    // releasing button 0 leaves 2.
    buttonsDown_ &= ~(1u << button);
    Event::Type type = button == 0   ? Event::Type::LeftMouseUp
                       : button == 1 ? Event::Type::RightMouseUp
                                     : Event::Type::OtherMouseUp;
    // The release repeats the press's click count, as the platform reports it.
    sendMouse(window, static_cast<int>(type), location, flags, lastClickCount_);
}

void HeadlessWindowServer::click(Window& window, Point location, int button, uint64_t flags) {
    pressMouse(window, location, button, flags);
    releaseMouse(window, location, button, flags);
}

void HeadlessWindowServer::scroll(Window& window, Point location, double deltaX, double deltaY, bool precise,
                                  uint64_t flags) {
    // Scrolling updates the screen position but leaves pointerWindow_ alone, so it causes no exit
    // event in another window.
    mouse_ = window.convertPointToScreen(location);
    Event e =
        Event::scrollEvent(location, deltaX, deltaY, precise, window.windowNumber(), Event::kRawEventFlag | flags);
    Application::shared().sendEvent(e);
}

void HeadlessWindowServer::pressKey(uint16_t keyCode, std::string characters, uint64_t flags) {
    // The characters are passed as a copy because the key-up needs them too.
    keyDown(keyCode, characters, flags);
    keyUp(keyCode, characters, flags);
}

void HeadlessWindowServer::keyDown(uint16_t keyCode, std::string characters, uint64_t flags, bool isARepeat) {
    sendKey(Event::Type::KeyDown, keyCode, std::move(characters), flags, isARepeat);
}

void HeadlessWindowServer::keyUp(uint16_t keyCode, std::string characters, uint64_t flags) {
    sendKey(Event::Type::KeyUp, keyCode, std::move(characters), flags, false);
}

void HeadlessWindowServer::sendKey(Event::Type type, uint16_t keyCode, std::string characters, uint64_t flags,
                                   bool isARepeat) {
    std::string special = KeyCodes::specialCharacters(keyCode);
    // Callers may leave the characters empty for special keys and have them filled in from the key
    // code; text they do give is kept.
    if (characters.empty()) {
        characters = special;
    }
    // Shortcuts arrive as the SDL server builds them: the key's character ignoring modifiers, and the characters
    // with Shift applied to a letter.
    std::string ignoring = characters;
    // For Command with "S", ignoring becomes "s" and the characters are rebuilt from it and the
    // flags. Special keys and strings longer than one byte are left as they are, since tolower
    // works on a single byte.
    if ((flags & Event::kCommandFlag) && special.empty() && characters.size() == 1) {
        ignoring = std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(characters[0]))));
        characters = KeyCodes::shortcutCharacters(ignoring, flags);
    }
    Window* key = Application::shared().keyWindow();
    // Without a key window the event still goes to the application, carrying window number 0.
    Event e = Event::keyEvent(type, keyCode, characters, ignoring, key ? key->windowNumber() : 0,
                              Event::kRawEventFlag | flags, isARepeat);
    Application::shared().sendEvent(e);
}

void HeadlessWindowServer::typeText(const std::string& text) {
    Window* key = Application::shared().keyWindow();
    // The whole text travels in a single key-down with an unknown key code, and no key-up follows.
    Application::shared().sendEvent(Event::keyEvent(Event::Type::KeyDown, KeyCodes::kUnknown, text, text,
                                                    key ? key->windowNumber() : 0, Event::kRawEventFlag));
}

void HeadlessWindowServer::composeText(const std::string& text, size_t caret) {
    // Composition goes straight to the first responder instead of through an event, and is dropped
    // when there is no key window.
    if (Window* key = Application::shared().keyWindow()) {
        key->firstResponder()->setMarkedText(text, caret);
    }
}

void HeadlessWindowServer::pressMediaKey(uint16_t auxKeyCode) {
    mediaKeyDown(auxKeyCode);
    mediaKeyUp(auxKeyCode);
}

void HeadlessWindowServer::mediaKeyDown(uint16_t auxKeyCode, bool isARepeat) {
    Application::shared().sendEvent(Event::auxControlButtonEvent(auxKeyCode, true, isARepeat));
}

void HeadlessWindowServer::mediaKeyUp(uint16_t auxKeyCode) {
    Application::shared().sendEvent(Event::auxControlButtonEvent(auxKeyCode, false));
}

void HeadlessWindowServer::clickElsewhere(Point screenLocation, int button) {
    Event::Type type = button == 0 ? Event::Type::LeftMouseDown : Event::Type::RightMouseDown;
    // Window number 0 marks the click as outside the application's windows, so the location stays
    // in screen coordinates. It goes through deliverGlobalEvent and leaves the held buttons,
    // pointer position and click counter unchanged.
    Event e = Event::mouseEvent(type, screenLocation, 0, Event::kRawEventFlag, 1);
    Application::shared().deliverGlobalEvent(e);
}

void HeadlessWindowServer::focusWindow(Window* window) {
    Application::shared().windowSystemFocusChanged(window);
}

void HeadlessWindowServer::dropFiles(Window& window, Point location, const std::vector<std::string>& paths) {
    // The window gets the first chance at the drop; only when it declines are the files opened by
    // the application.
    if (!window.handleFileDrop(paths, location)) {
        Application::shared().openFiles(paths);
    }
}

} // namespace ui
