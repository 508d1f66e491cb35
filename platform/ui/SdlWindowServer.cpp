#include "platform/ui/SdlWindowServer.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Application.h"
#include "platform/ui/CairoCanvas.h"
#include "platform/ui/ClickCounter.h"
#include "platform/ui/DesktopScale.h"
#include "platform/ui/Image.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/PagePrefault.h"
#include "platform/ui/ScreenLayout.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SdlDisplayConnection.h"
#include "platform/ui/TextSupport.h"
#include "platform/ui/Window.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <poll.h>

namespace ui {
namespace {

// Pixels reach the screen through the window's own surface (shared memory on X11): a renderer would start a GL
// context with a pool of software-rendering threads for what is a plain copy.
struct Native {
    SDL_Window* window = nullptr;
    // The rows of the shape last given to a window with transparent parts, as runs of opaque pixels.
    std::vector<SdlDisplayConnection::Run> shape;
    bool alphaVisual = false;
    // Pixels per point: the scale of the monitor the window is on.
    double scale = 1.0;
    // The window system's image last presented into; a new one (first present, resize) has its pages faulted in at
    // once rather than one by one by the copy.
    const void* surfacePixels = nullptr;
    ~Native() {
        if (window) {
            SDL_DestroyWindow(window);
        }
    }
};

constexpr double kFallbackPollInterval = 1.0 / 60.0;
// Events that other SDL calls read off the socket wait in SDL's queue without waking us; this catches them. Once a
// second: an idle program wakes no more often than that, and such events follow our own calls, which the socket's
// next activity pumps anyway.
constexpr double kSafetyPollInterval = 1.0;
constexpr int kResizeBorder = 4;
// As desktop toolkits scroll: three lines for each notch of a wheel.
constexpr double kLinesPerNotch = 3.0;

bool isModifierKey(uint16_t code) {
    return code == KeyCodes::kShift || code == KeyCodes::kRightShift || code == KeyCodes::kControl ||
           code == KeyCodes::kRightControl || code == KeyCodes::kOption || code == KeyCodes::kRightOption ||
           code == KeyCodes::kCommand || code == KeyCodes::kRightCommand || code == KeyCodes::kCapsLock;
}

bool isFunctionKey(uint16_t code) {
    return !KeyCodes::specialCharacters(code).empty() && code != KeyCodes::kReturn && code != KeyCodes::kTab &&
           code != KeyCodes::kDelete && code != KeyCodes::kEscape && code != KeyCodes::kKeypadEnter;
}

// Ctrl is the shortcut key of Linux desktops, so it reports as the platform's Command key; the Super key stays
// an alias for it. Shortcuts and Command-clicks then work with the keys Linux users press.
uint64_t modifierFlags(SDL_Keymod mod) {
    uint64_t flags = Event::kRawEventFlag;
    if (mod & KMOD_LSHIFT) {
        flags |= Event::kShiftFlag | Event::kLeftShiftFlag;
    }
    if (mod & KMOD_RSHIFT) {
        flags |= Event::kShiftFlag | Event::kRightShiftFlag;
    }
    if (mod & (KMOD_LCTRL | KMOD_LGUI)) {
        flags |= Event::kCommandFlag | Event::kLeftCommandFlag;
    }
    if (mod & (KMOD_RCTRL | KMOD_RGUI)) {
        flags |= Event::kCommandFlag | Event::kRightCommandFlag;
    }
    if (mod & KMOD_LALT) {
        flags |= Event::kOptionFlag | Event::kLeftOptionFlag;
    }
    if (mod & KMOD_RALT) {
        flags |= Event::kOptionFlag | Event::kRightOptionFlag;
    }
    if (mod & KMOD_CAPS) {
        flags |= Event::kCapsLockFlag;
    }
    return flags;
}

// Media and volume keys become auxiliary control-button events. The track keys report as the fast and rewind keys,
// as the track keys of the platform's own keyboards do, so the player's next and previous work from any keyboard.
std::optional<uint16_t> auxKeyFor(SDL_Scancode scancode) {
    switch (scancode) {
    case SDL_SCANCODE_VOLUMEUP:
        return Event::kAuxKeySoundUp;
    case SDL_SCANCODE_VOLUMEDOWN:
        return Event::kAuxKeySoundDown;
    case SDL_SCANCODE_MUTE:
    case SDL_SCANCODE_AUDIOMUTE:
        return Event::kAuxKeyMute;
    case SDL_SCANCODE_AUDIOPLAY:
        return Event::kAuxKeyPlay;
    case SDL_SCANCODE_AUDIONEXT:
    case SDL_SCANCODE_AUDIOFASTFORWARD:
        return Event::kAuxKeyFast;
    case SDL_SCANCODE_AUDIOPREV:
    case SDL_SCANCODE_AUDIOREWIND:
        return Event::kAuxKeyRewind;
    default:
        return std::nullopt;
    }
}

SDL_HitTestResult hitTest(SDL_Window* window, const SDL_Point* area, void* data);

// Editing events count the caret in characters; the responders take bytes.
size_t utf8Offset(const std::string& text, int characters) {
    size_t i = 0;
    for (int n = 0; n < characters && i < text.size(); ++n) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) {
            ++i;
        }
    }
    return i;
}

} // namespace

struct SdlWindowServer::Impl {
    Application* app = nullptr;
    // What the desktop says about scale for all monitors alike; each monitor adds its own resolution.
    DesktopScale::Sources desktop;
    ScreenLayout layout;
    std::map<int, std::unique_ptr<Native>> natives;
    std::map<Uint32, int> numbers;
    std::map<Cursor::Kind, SDL_Cursor*> cursors;
    std::unique_ptr<fnd::RunLoop::Source> source;
    std::shared_ptr<fnd::Timer> poll;
    bool showsInTaskbar = true;
    bool managerMovesWindows = false;
    std::vector<std::string> drops;
    Point mouse;
    // Clicks are counted by the display server's time of each press, which SDL's own count (taken when the program
    // reads the press) does not know: a busy program would lose double clicks and make them from slow single ones.
    ClickCounter clickCounter;
    std::optional<unsigned long> pressTime;
    std::map<Uint8, int> pressClicks;
    // While a button is held, SDL hands the pointer to the window that has the keyboard (its mouse capture), which
    // a pop-up menu over a key window never is: the drag and the release would go to the window below. They belong
    // to the window the first press was in, as on every desktop, so they are taken there.
    int pressWindow = 0;
    Uint32 heldButtons = 0;

    // SDL's top-left pixel rectangles ↔ our bottom-left point rectangles, through the monitor they lie on most.
    static ScreenLayout::PixelRect pixels(const SDL_Rect& r) { return {r.x, r.y, r.w, r.h}; }
    Rect fromSdl(const SDL_Rect& r) const {
        return layout.toPoints(pixels(r), layout.outputForPixels(pixels(r)));
    }
    SDL_Rect toSdl(const Rect& f) const {
        ScreenLayout::PixelRect p = layout.toPixels(f, layout.outputForPoints(f));
        return {p.x, p.y, p.width, p.height};
    }
    double scaleFor(const Rect& f) const {
        return layout.empty() ? 1.0 : layout.outputs()[layout.outputForPoints(f)].scale;
    }
    void readLayout();
    void followMonitor(Window& w, Native& native, SDL_Rect r);
    Window* windowFor(Uint32 id) const {
        auto it = numbers.find(id);
        return it == numbers.end() || !app ? nullptr : app->windowWithWindowNumber(it->second);
    }
    Native* nativeFor(const Window& w) const {
        auto it = natives.find(w.windowNumber());
        return it == natives.end() ? nullptr : it->second.get();
    }
    Point toWindowPoint(const Window& w, double x, double y) const {
        Native* native = nativeFor(w);
        double scale = native ? native->scale : 1.0;
        return {x / scale, w.frame().height() - y / scale};
    }
    // The window a held pointer's event belongs to, with `point` (in `reported`'s coordinates) moved into it.
    Window* heldPointerWindow(Window& reported, Point& point) const {
        Window* pressed = pressWindow != 0 && heldButtons != 0 ? app->windowWithWindowNumber(pressWindow) : nullptr;
        if (!pressed || pressed == &reported) {
            return &reported;
        }
        point = pressed->convertPointFromScreen(reported.convertPointToScreen(point));
        return pressed;
    }

    Uint32 flagsFor(const Window& w) const {
        Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI;
        uint32_t style = w.styleMask();
        if (!(style & Window::kTitled) || (style & Window::kFullSizeContentView)) {
            flags |= SDL_WINDOW_BORDERLESS;
        }
        if (style & Window::kResizable) {
            flags |= SDL_WINDOW_RESIZABLE;
        }
        if (w.level() >= Window::kPopUpMenuLevel) {
            // Menus are placed and stacked by us alone, as menus are on X11.
            flags |= SDL_WINDOW_POPUP_MENU;
        } else if (w.level() > Window::kNormalLevel) {
            flags |= SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_UTILITY;
        }
        if (!showsInTaskbar || w.level() > Window::kNormalLevel || !(style & Window::kTitled) || w.parentWindow()) {
            flags |= SDL_WINDOW_SKIP_TASKBAR;
        }
        return flags;
    }

    Native* create(Window& w) {
        auto native = std::make_unique<Native>();
        // Placed on screen the first time: a frame computed for another scale or screen may reach past it.
        w.frameChangedByWindowSystem(
            w.constrainFrameRectToScreen(w.frame(), w.screen() ? w.screen() : Screen::mainScreen()));
        SDL_Rect r = toSdl(w.frame());
        native->scale = scaleFor(w.frame());
        // Windows with transparent parts (menus, pop-overs) get a visual with alpha where a compositor blends it;
        // without one they are cut to their drawn shape when presented.
        uint64_t visual = 0;
        if (!w.isOpaque()) {
            visual = SdlDisplayConnection::compositedAlphaVisualId(natives.empty() ? nullptr
                                                                                   : natives.begin()->second->window);
        }
        if (visual) {
            SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, std::to_string(visual).c_str());
        }
        native->window = SDL_CreateWindow(w.title().c_str(), r.x, r.y, std::max(1, r.w), std::max(1, r.h), flagsFor(w));
        if (visual) {
            SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, "");
        }
        native->alphaVisual = visual != 0;
        if (!native->window) {
            fnd::Log::error("ui", std::string("SDL_CreateWindow failed: ") + SDL_GetError());
            return nullptr;
        }
        SDL_SetWindowHitTest(native->window, hitTest, this);
        SDL_SetWindowOpacity(native->window, static_cast<float>(w.alphaValue()));
        numbers[SDL_GetWindowID(native->window)] = w.windowNumber();
        Native* raw = native.get();
        natives[w.windowNumber()] = std::move(native);
        if (!source) {
            watchConnection(raw->window);
        }
        // The window manager keeps a child above its parent only when it knows the parent.
        if (Window* parent = w.parentWindow()) {
            if (Native* p = nativeFor(*parent)) {
                SDL_SetWindowModalFor(raw->window, p->window);
            }
        }
        return raw;
    }

    // Puts every window that must be above `w` (its children, windows of higher levels) back above it, in the
    // application's order, without asking for focus.
    void restackAbove(const Window& w) {
        if (!app) {
            return;
        }
        auto ordered = app->orderedWindows(); // front to back
        std::vector<Window*> above;
        for (Window* other : ordered) {
            if (other == &w) {
                break;
            }
            above.push_back(other);
        }
        for (auto it = above.rbegin(); it != above.rend(); ++it) {
            Native* n = nativeFor(**it);
            if (n && (*it)->isVisible() && ((*it)->level() > w.level() || isAncestor(w, **it))) {
                SdlDisplayConnection::raiseWithoutFocus(n->window);
            }
        }
    }
    static bool isAncestor(const Window& ancestor, const Window& w) {
        for (Window* p = w.parentWindow(); p; p = p->parentWindow()) {
            if (p == &ancestor) {
                return true;
            }
        }
        return false;
    }
    void raise(const Window& w, bool focus) {
        Native* n = nativeFor(w);
        if (!n) {
            return;
        }
        if (focus || !SdlDisplayConnection::raiseWithoutFocus(n->window)) {
            SDL_RaiseWindow(n->window);
        }
        restackAbove(w);
    }
    void updateShape(Native& native, const CairoCanvas& canvas);
    void sendText(const std::string& text);

    void watchConnection(SDL_Window* window);
    void handle(const SDL_Event& e);
    void handleKey(const SDL_KeyboardEvent& key, bool down);
    void handleWindowEvent(const SDL_WindowEvent& e);
    void noteSystemEvent(const SDL_SysWMmsg* message);
};

namespace {

SDL_HitTestResult hitTest(SDL_Window* window, const SDL_Point* area, void* data) {
    auto* impl = static_cast<SdlWindowServer::Impl*>(data);
    Window* w = impl->windowFor(SDL_GetWindowID(window));
    if (!w || !w->isMovable()) {
        return SDL_HITTEST_NORMAL;
    }
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    bool borderless = !(w->styleMask() & Window::kTitled) || (w->styleMask() & Window::kFullSizeContentView);
    if (borderless && (w->styleMask() & Window::kResizable)) {
        bool left = area->x < kResizeBorder, right = area->x >= width - kResizeBorder;
        bool top = area->y < kResizeBorder, bottom = area->y >= height - kResizeBorder;
        if (top && left) {
            return SDL_HITTEST_RESIZE_TOPLEFT;
        }
        if (top && right) {
            return SDL_HITTEST_RESIZE_TOPRIGHT;
        }
        if (bottom && left) {
            return SDL_HITTEST_RESIZE_BOTTOMLEFT;
        }
        if (bottom && right) {
            return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
        }
        if (top) {
            return SDL_HITTEST_RESIZE_TOP;
        }
        if (bottom) {
            return SDL_HITTEST_RESIZE_BOTTOM;
        }
        if (left) {
            return SDL_HITTEST_RESIZE_LEFT;
        }
        if (right) {
            return SDL_HITTEST_RESIZE_RIGHT;
        }
    }
    // Where we may place windows ourselves, the window follows a drag on its background itself (Window::mouseDown):
    // a draggable answer would hand the press to the window manager before any view saw it, so controls there could
    // not be clicked, and a press released before the manager grabs the pointer would leave the window following
    // it. Only where no client places windows (Wayland) does the manager move it.
    if (!impl->managerMovesWindows) {
        return SDL_HITTEST_NORMAL;
    }
    Point p = impl->toWindowPoint(*w, area->x, area->y);
    return w->canMoveByDragAt(p) ? SDL_HITTEST_DRAGGABLE : SDL_HITTEST_NORMAL;
}

} // namespace

void SdlWindowServer::Impl::watchConnection(SDL_Window* window) {
    int fd = SdlDisplayConnection::fileDescriptor(window);
    if (fd >= 0) {
        source = fnd::RunLoop::main().addFileDescriptor(fd, POLLIN, [this](short) {
            if (app) {
                static_cast<SdlWindowServer&>(app->windowServer()).pumpEvents();
            }
        });
    }
    if (poll) {
        poll->invalidate();
    }
    poll = fnd::Timer::make(fd >= 0 ? kSafetyPollInterval : kFallbackPollInterval, true, [this](fnd::Timer&) {
        if (app) {
            static_cast<SdlWindowServer&>(app->windowServer()).pumpEvents();
        }
    });
    fnd::RunLoop::main().addTimer(poll, fnd::kRunLoopCommonModes);
}

void SdlWindowServer::Impl::handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_MOUSEMOTION: {
        Window* w = windowFor(e.motion.windowID);
        if (!w) {
            break;
        }
        Point p = toWindowPoint(*w, e.motion.x, e.motion.y);
        mouse = w->convertPointToScreen(p);
        if (e.motion.state == 0) {
            // Whatever release was missed, nothing is held now.
            heldButtons = 0;
            pressWindow = 0;
        }
        w = heldPointerWindow(*w, p);
        Event::Type type = (e.motion.state & SDL_BUTTON_LMASK)   ? Event::Type::LeftMouseDragged
                           : (e.motion.state & SDL_BUTTON_RMASK) ? Event::Type::RightMouseDragged
                           : (e.motion.state & SDL_BUTTON_MMASK) ? Event::Type::OtherMouseDragged
                                                                 : Event::Type::MouseMoved;
        app->sendEvent(Event::mouseEvent(type, p, w->windowNumber(), modifierFlags(SDL_GetModState()), 0));
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        Window* w = windowFor(e.button.windowID);
        if (!w) {
            break;
        }
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        Point p = toWindowPoint(*w, e.button.x, e.button.y);
        mouse = w->convertPointToScreen(p);
        const Uint32 button = SDL_BUTTON(e.button.button);
        if (down && (heldButtons == 0 || (heldButtons & button) != 0)) {
            // A first press, or one whose release was missed, begins a new hold here.
            heldButtons = 0;
            pressWindow = w->windowNumber();
        }
        w = heldPointerWindow(*w, p);
        heldButtons = down ? heldButtons | button : heldButtons & ~button;
        if (heldButtons == 0) {
            pressWindow = 0;
        }
        int clicks = e.button.clicks;
        if (down) {
            if (pressTime) {
                clicks = clickCounter.press(e.button.button, w->windowNumber(), mouse,
                                            static_cast<double>(*pressTime) / 1000.0);
            }
            pressClicks[e.button.button] = clicks;
        } else if (auto pressed = pressClicks.find(e.button.button); pressed != pressClicks.end()) {
            // A release ends the click its press began.
            clicks = pressed->second;
        }
        pressTime.reset();
        Event::Type type;
        if (e.button.button == SDL_BUTTON_LEFT) {
            type = down ? Event::Type::LeftMouseDown : Event::Type::LeftMouseUp;
        } else if (e.button.button == SDL_BUTTON_RIGHT) {
            type = down ? Event::Type::RightMouseDown : Event::Type::RightMouseUp;
        } else {
            type = down ? Event::Type::OtherMouseDown : Event::Type::OtherMouseUp;
        }
        Event event = Event::mouseEvent(type, p, w->windowNumber(), modifierFlags(SDL_GetModState()), clicks);
        if (e.button.button != SDL_BUTTON_LEFT && e.button.button != SDL_BUTTON_RIGHT) {
            event.setButtonNumber(e.button.button == SDL_BUTTON_MIDDLE ? 2 : e.button.button - 1);
        }
        app->sendEvent(event);
        break;
    }
    case SDL_MOUSEWHEEL: {
        Window* w = windowFor(e.wheel.windowID);
        if (!w) {
            break;
        }
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        double dx = e.wheel.preciseX, dy = e.wheel.preciseY;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
            dx = -dx;
            dy = -dy;
        }
        // Wheel notches arrive as whole steps and go on as lines, kLinesPerNotch each, which scroll views turn into
        // their own line height (a table's row). Smooth devices report fractions of a step: they go on as points,
        // a step's worth being as far as a notch scrolls by default, so neither kind outruns the other.
        bool precise = dx != std::round(dx) || dy != std::round(dy);
        double factor = kLinesPerNotch * (precise ? ScrollView::kDefaultLineScroll : 1.0);
        // Rightward wheel motion scrolls content left: the platform reports that as a negative x delta.
        app->sendEvent(Event::scrollEvent(toWindowPoint(*w, x, y), dx == 0 ? 0.0 : -dx * factor, dy * factor, precise,
                                          w->windowNumber(), modifierFlags(SDL_GetModState())));
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        handleKey(e.key, e.type == SDL_KEYDOWN);
        break;
    case SDL_TEXTINPUT:
        sendText(e.text.text);
        break;
    case SDL_TEXTEDITING:
        if (Window* keyWindow = app->keyWindow()) {
            std::string text = e.edit.text;
            keyWindow->firstResponder()->setMarkedText(text, utf8Offset(text, e.edit.start));
        }
        break;
    case SDL_WINDOWEVENT:
        handleWindowEvent(e.window);
        break;
    case SDL_SYSWMEVENT:
        noteSystemEvent(e.syswm.msg);
        break;
    case SDL_DROPBEGIN:
        drops.clear();
        break;
    case SDL_DROPFILE:
        if (e.drop.file) {
            drops.emplace_back(e.drop.file);
            SDL_free(e.drop.file);
        }
        break;
    case SDL_DROPCOMPLETE: {
        auto paths = std::move(drops);
        drops.clear();
        Window* w = windowFor(e.drop.windowID);
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        if (!w || !w->handleFileDrop(paths, toWindowPoint(*w, x, y))) {
            app->openFiles(paths);
        }
        break;
    }
    case SDL_DISPLAYEVENT:
        readLayout();
        break;
    case SDL_QUIT:
        app->terminate();
        break;
    default:
        break;
    }
}

void SdlWindowServer::Impl::handleKey(const SDL_KeyboardEvent& key, bool down) {
    if (std::optional<uint16_t> aux = auxKeyFor(key.keysym.scancode)) {
        app->sendEvent(Event::auxControlButtonEvent(*aux, down, key.repeat != 0,
                                                    modifierFlags(static_cast<SDL_Keymod>(key.keysym.mod))));
        return;
    }
    uint16_t code = KeyCodes::fromHidUsage(key.keysym.scancode);
    if (code == KeyCodes::kUnknown) {
        return;
    }
    uint64_t flags = modifierFlags(static_cast<SDL_Keymod>(key.keysym.mod));
    if (KeyCodes::isKeypad(code)) {
        flags |= Event::kNumericPadFlag;
    }
    if (isFunctionKey(code)) {
        flags |= Event::kFunctionFlag;
        if (code >= KeyCodes::kLeftArrow && code <= KeyCodes::kUpArrow) {
            flags |= Event::kNumericPadFlag;
        }
    }
    Window* keyWindow = app->keyWindow();
    int number = keyWindow ? keyWindow->windowNumber() : 0;
    if (isModifierKey(code)) {
        app->sendEvent(Event::keyEvent(Event::Type::FlagsChanged, code, {}, {}, number, flags));
        return;
    }
    std::string special = KeyCodes::specialCharacters(code);
    std::string ignoring = special;
    SDL_Keycode sym = key.keysym.sym;
    if (ignoring.empty() && sym > 0 && sym < 0x80) {
        ignoring = std::string(1, static_cast<char>(sym));
    }
    // Typed text comes from the text event that follows the press and from nowhere else: a key that a Compose
    // sequence, a dead key or an input method swallows has no text, and must not insert its own character.
    std::string characters = special;
    if (down) {
        SDL_Event next;
        if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 && next.type == SDL_TEXTINPUT) {
            SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
            characters = next.text.text;
        } else if (characters.empty() && (flags & Event::kCommandFlag) && ignoring.size() == 1) {
            characters = KeyCodes::shortcutCharacters(ignoring, flags);
        }
    } else if (characters.empty()) {
        characters = ignoring;
    }
    app->sendEvent(Event::keyEvent(down ? Event::Type::KeyDown : Event::Type::KeyUp, code, characters, ignoring, number,
                                   flags, key.repeat != 0));
}

void SdlWindowServer::Impl::noteSystemEvent(const SDL_SysWMmsg* message) {
#if defined(SDL_VIDEO_DRIVER_X11)
    // SDL hands each display event over just before the event it makes of it: a button's press comes right before
    // its SDL_MOUSEBUTTONDOWN. Buttons 4 to 7 are wheel steps, which make no button event.
    if (message && message->subsystem == SDL_SYSWM_X11 && message->msg.x11.event.type == ButtonPress) {
        const XButtonEvent& press = message->msg.x11.event.xbutton;
        if (press.button < 4 || press.button > 7) {
            pressTime = press.time;
        }
    }
#else
    (void)message;
#endif
}

void SdlWindowServer::Impl::sendText(const std::string& text) {
    // Text committed without a key of its own (input methods, on-screen keyboards, synthetic typing) travels as
    // a key press of no particular key, so it reaches the first responder as typing does.
    Window* keyWindow = app->keyWindow();
    app->sendEvent(Event::keyEvent(Event::Type::KeyDown, KeyCodes::kUnknown, text, text,
                                   keyWindow ? keyWindow->windowNumber() : 0, Event::kRawEventFlag));
}

void SdlWindowServer::Impl::readLayout() {
    std::vector<ScreenLayout::Output> outputs;
    auto scaleWith = [this](std::optional<double> dpi) {
        DesktopScale::Sources sources = desktop;
        sources.displayDpi = dpi;
        return DesktopScale::choose(sources);
    };
    auto sdlDpi = [](int display) -> std::optional<double> {
        float diagonal = 0, horizontal = 0, vertical = 0;
        if (SDL_GetDisplayDPI(display, &diagonal, &horizontal, &vertical) == 0 && horizontal > 0) {
            return horizontal;
        }
        return std::nullopt;
    };
    // Monitors as RandR lays them out, each with its own resolution: SDL may see one display spanning several,
    // and a window centred on that would sit across the seam. The work area is SDL's display's, cut to each.
    std::vector<SdlDisplayConnection::Monitor> monitors = SdlDisplayConnection::monitors();
    if (!monitors.empty()) {
        SDL_Rect usable{0, 0, 0, 0};
        if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
            SDL_GetDisplayBounds(0, &usable);
        }
        for (const auto& m : monitors) {
            SDL_Rect bounds{m.x, m.y, m.width, m.height}, inside{0, 0, 0, 0};
            if (!SDL_IntersectRect(&bounds, &usable, &inside)) {
                inside = bounds;
            }
            std::optional<double> dpi = DesktopScale::monitorDpi(m.width, m.widthMillimetres);
            outputs.push_back({pixels(bounds), pixels(inside), scaleWith(dpi ? dpi : sdlDpi(0)), m.name});
        }
    } else {
        for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
            SDL_Rect bounds{0, 0, 0, 0}, usable{0, 0, 0, 0};
            if (SDL_GetDisplayBounds(i, &bounds) != 0) {
                continue;
            }
            if (SDL_GetDisplayUsableBounds(i, &usable) != 0) {
                usable = bounds;
            }
            const char* name = SDL_GetDisplayName(i);
            outputs.push_back({pixels(bounds), pixels(usable), scaleWith(sdlDpi(i)), name ? name : ""});
        }
    }
    layout = ScreenLayout(std::move(outputs));
}

void SdlWindowServer::Impl::followMonitor(Window& w, Native& native, SDL_Rect r) {
    // A window moved onto a monitor of another scale keeps its size in points: its pixels grow or shrink and it
    // draws anew at that scale. It changes over only when it would still lie mostly on that monitor at its new
    // size, so a window across the seam does not flip back and forth.
    size_t output = layout.outputForPixels(pixels(r));
    double scale = layout.empty() ? native.scale : layout.outputs()[output].scale;
    if (scale != native.scale) {
        SDL_Rect resized{r.x, r.y, static_cast<int>(std::lround(r.w / native.scale * scale)),
                         static_cast<int>(std::lround(r.h / native.scale * scale))};
        if (layout.outputForPixels(pixels(resized)) == output) {
            native.scale = scale;
            SDL_SetWindowSize(native.window, std::max(1, resized.w), std::max(1, resized.h));
            w.frameChangedByWindowSystem(layout.toPoints(pixels(resized), output));
            if (auto content = w.contentView()) {
                content->setNeedsLayout(true);
            }
            w.display();
            return;
        }
    }
    // Placed where the monitor it lies on most says, at the size its own scale gives its pixels.
    Rect placed = layout.toPoints(pixels(r), output);
    Size size{r.w / native.scale, r.h / native.scale};
    w.frameChangedByWindowSystem({{placed.minX(), placed.maxY() - size.height}, size});
    w.displayIfNeeded();
}

void SdlWindowServer::Impl::handleWindowEvent(const SDL_WindowEvent& e) {
    Window* w = windowFor(e.windowID);
    if (!w) {
        return;
    }
    Native* native = nativeFor(*w);
    switch (e.event) {
    case SDL_WINDOWEVENT_EXPOSED:
        static_cast<SdlWindowServer&>(app->windowServer()).present(*w);
        break;
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
        SDL_Rect r{0, 0, 0, 0};
        SDL_GetWindowPosition(native->window, &r.x, &r.y);
        SDL_GetWindowSize(native->window, &r.w, &r.h);
        followMonitor(*w, *native, r);
        if (e.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            // A resized window has a new surface that nothing has drawn, and a smaller one no exposure follows.
            static_cast<SdlWindowServer&>(app->windowServer()).present(*w);
        }
        break;
    }
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        app->windowSystemFocusChanged(w);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // Focus moving between our own windows arrives as a loss and a gain; only a loss with no window of ours
        // focused afterwards means another application has the keyboard.
        if (!SDL_GetKeyboardFocus()) {
            app->windowSystemFocusChanged(nullptr);
        }
        break;
    case SDL_WINDOWEVENT_ENTER:
    case SDL_WINDOWEVENT_LEAVE: {
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        Event::Type type = e.event == SDL_WINDOWEVENT_ENTER ? Event::Type::MouseEntered : Event::Type::MouseExited;
        app->sendEvent(
            Event::mouseEvent(type, toWindowPoint(*w, x, y), w->windowNumber(), modifierFlags(SDL_GetModState()), 0));
        break;
    }
    case SDL_WINDOWEVENT_CLOSE:
        w->performClose();
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        if (!w->isMiniaturized()) {
            w->miniaturize();
        }
        break;
    case SDL_WINDOWEVENT_RESTORED:
        if (w->isMiniaturized()) {
            w->deminiaturize();
        }
        break;
    default:
        break;
    }
}

std::unique_ptr<SdlWindowServer> SdlWindowServer::create() {
    // Xlib converts window titles and typed text through the C library's character set: left at "C", titles
    // with accents or dashes reach the window manager garbled and input methods refuse to start.
    std::setlocale(LC_CTYPE, "");
    // Fonts and the picture renderer get ready while the display opens and the program sets itself up, not when its
    // first window draws.
    text::prepareInBackground();
    Image::prepareRendererInBackground();
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Pre-edit text comes to us as editing events, to be shown in the field, rather than in a separate window.
    SDL_SetHint(SDL_HINT_IME_SHOW_UI, "0");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // Wayland lets no program place its windows, so a menu could not open by the tray's icon; where the desktop
    // offers X11 beside it, windows go there. The user's SDL_VIDEODRIVER still decides.
    if (!std::getenv("SDL_VIDEODRIVER") && std::getenv("DISPLAY") && *std::getenv("DISPLAY")) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        fnd::Log::error("ui", std::string("SDL video: ") + SDL_GetError());
        return nullptr;
    }
    auto server = std::make_unique<SdlWindowServer>(Key{});
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, "x11") == 0) {
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    }
    server->impl_->managerMovesWindows = driver && std::strcmp(driver, "wayland") == 0;
    auto environment = [](const char* key) -> std::optional<std::string> {
        const char* value = std::getenv(key);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    server->impl_->desktop = {environment(kScaleEnvironmentKey), environment("GDK_SCALE"),
                              environment("GDK_DPI_SCALE"), SdlDisplayConnection::resourceDatabase(), {}};
    server->impl_->readLayout();
    return server;
}

SdlWindowServer::SdlWindowServer(Key) : impl_(std::make_unique<Impl>()) {}

SdlWindowServer::~SdlWindowServer() {
    if (impl_->poll) {
        impl_->poll->invalidate();
    }
    impl_->source.reset();
    impl_->natives.clear();
    for (auto& [kind, cursor] : impl_->cursors) {
        SDL_FreeCursor(cursor);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::string SdlWindowServer::name() const {
    const char* driver = SDL_GetCurrentVideoDriver();
    return std::string("sdl:") + (driver ? driver : "?");
}

std::vector<Screen> SdlWindowServer::screens() const {
    std::vector<Screen> out;
    const ScreenLayout& layout = impl_->layout;
    for (size_t i = 0; i < layout.outputs().size(); ++i) {
        const ScreenLayout::Output& o = layout.outputs()[i];
        out.emplace_back(layout.frame(i), layout.visibleFrame(i), o.scale, o.name);
    }
    return out;
}

void SdlWindowServer::attach(Application& application) {
    impl_->app = &application;
}

void SdlWindowServer::windowOrdered(Window& window, bool onScreen) {
    Native* native = impl_->nativeFor(window);
    if (onScreen) {
        if (!native) {
            native = impl_->create(window);
        }
        if (native) {
            // Ordering front is stacking, not focus: the key window asks for focus itself (windowMadeKey).
            SDL_ShowWindow(native->window);
            impl_->raise(window, false);
        }
    } else if (native) {
        SDL_HideWindow(native->window);
    }
}

void SdlWindowServer::windowDestroyed(Window& window) {
    auto it = impl_->natives.find(window.windowNumber());
    if (it != impl_->natives.end()) {
        impl_->numbers.erase(SDL_GetWindowID(it->second->window));
        impl_->natives.erase(it);
    }
}

void SdlWindowServer::windowFrameChanged(Window& window) {
    if (Native* native = impl_->nativeFor(window)) {
        SDL_Rect r = impl_->toSdl(window.frame());
        double scale = impl_->scaleFor(window.frame());
        if (scale != native->scale) {
            // Put onto a monitor of another scale: drawn anew at that scale once the window system has resized it.
            native->scale = scale;
            window.setNeedsDisplayInRect({0, 0, window.frame().width(), window.frame().height()});
        }
        SDL_SetWindowPosition(native->window, r.x, r.y);
        SDL_SetWindowSize(native->window, std::max(1, r.w), std::max(1, r.h));
    }
}

void SdlWindowServer::windowPropertiesChanged(Window& window) {
    Native* native = impl_->nativeFor(window);
    if (!native) {
        return;
    }
    SDL_SetWindowTitle(native->window, window.title().c_str());
    SDL_SetWindowOpacity(native->window, static_cast<float>(window.alphaValue()));
    Uint32 flags = impl_->flagsFor(window);
    SDL_SetWindowBordered(native->window, (flags & SDL_WINDOW_BORDERLESS) ? SDL_FALSE : SDL_TRUE);
    SDL_SetWindowResizable(native->window, (flags & SDL_WINDOW_RESIZABLE) ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowAlwaysOnTop(native->window, (flags & SDL_WINDOW_ALWAYS_ON_TOP) ? SDL_TRUE : SDL_FALSE);
}

void SdlWindowServer::windowMadeKey(Window& window) {
    Native* native = impl_->nativeFor(window);
    if (native && window.isVisible() && SDL_GetKeyboardFocus() != native->window) {
        impl_->raise(window, true);
    }
}

void SdlWindowServer::windowMiniaturized(Window& window, bool miniaturized) {
    if (Native* native = impl_->nativeFor(window)) {
        if (miniaturized) {
            SDL_MinimizeWindow(native->window);
        } else {
            SDL_RestoreWindow(native->window);
        }
    }
}

void SdlWindowServer::present(Window& window) {
    Native* native = impl_->nativeFor(window);
    const CairoCanvas* canvas = window.backingStore();
    if (!native || !canvas || !window.isVisible()) {
        return;
    }
    SDL_Surface* surface = SDL_GetWindowSurface(native->window);
    if (!surface || SDL_LockSurface(surface) != 0) {
        return;
    }
    if (surface->pixels != native->surfacePixels) {
        native->surfacePixels = surface->pixels;
        PagePrefault::makeWritable(surface->pixels,
                                   static_cast<size_t>(surface->pitch) * static_cast<size_t>(surface->h));
    }
    int w = std::min(surface->w, canvas->pixelWidth()), h = std::min(surface->h, canvas->pixelHeight());
    const SDL_PixelFormat* f = surface->format;
    if (f->BytesPerPixel == 4 && f->Rmask == 0xff0000 && f->Gmask == 0x00ff00 && f->Bmask == 0x0000ff) {
        // Premultiplied words copied as they are: the alpha byte lands where a visual with alpha reads it, and a
        // 24-bit visual ignores it.
        for (int y = 0; y < h; ++y) {
            std::memcpy(static_cast<uint8_t*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch,
                        canvas->pixels() + static_cast<size_t>(y) * canvas->stride(), static_cast<size_t>(w) * 4);
        }
    } else {
        SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_ARGB8888, canvas->pixels(), canvas->stride(), f->format,
                          surface->pixels, surface->pitch);
    }
    SDL_UnlockSurface(surface);
    if (!window.isOpaque() && !native->alphaVisual) {
        impl_->updateShape(*native, *canvas);
    }
    SDL_UpdateWindowSurface(native->window);
}

std::optional<double> SdlWindowServer::backingScaleFactor(const Window& window) const {
    if (Native* native = impl_->nativeFor(window)) {
        return native->scale;
    }
    return std::nullopt;
}

bool SdlWindowServer::supportsPerPixelTransparency(const Window& window) const {
    if (Native* native = impl_->nativeFor(window)) {
        return native->alphaVisual;
    }
    // Not on screen yet: it would get an alpha visual exactly when a compositor runs.
    return SdlDisplayConnection::compositedAlphaVisualId(
               impl_->natives.empty() ? nullptr : impl_->natives.begin()->second->window) != 0;
}

void SdlWindowServer::Impl::updateShape(Native& native, const CairoCanvas& canvas) {
    // A pixel shows when it is at least half covered, so anti-aliased edges neither grow nor shrink the shape.
    std::vector<SdlDisplayConnection::Run> runs;
    // Read once: the canvas answers each through the drawing library, which costs more than the test per pixel.
    const int width = canvas.pixelWidth(), height = canvas.pixelHeight();
    const size_t stride = static_cast<size_t>(canvas.stride());
    const uint8_t* pixels = canvas.pixels();
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<const uint32_t*>(pixels + static_cast<size_t>(y) * stride);
        int start = -1;
        for (int x = 0; x <= width; ++x) {
            bool shown = x < width && (row[x] >> 24) >= 0x80;
            if (shown && start < 0) {
                start = x;
            } else if (!shown && start >= 0) {
                runs.push_back({y, start, x - start});
                start = -1;
            }
        }
    }
    if (runs != native.shape) {
        SdlDisplayConnection::setShape(native.window, runs);
        native.shape = std::move(runs);
    }
}

void SdlWindowServer::setCursor(Cursor::Kind kind) {
    SDL_Cursor*& cursor = impl_->cursors[kind];
    if (!cursor) {
        cursor = SDL_CreateSystemCursor(kind == Cursor::Kind::PointingHand ? SDL_SYSTEM_CURSOR_HAND
                                        : kind == Cursor::Kind::IBeam      ? SDL_SYSTEM_CURSOR_IBEAM
                                                                           : SDL_SYSTEM_CURSOR_ARROW);
    }
    if (cursor) {
        SDL_SetCursor(cursor);
    }
}

Point SdlWindowServer::mouseLocation() const {
    int x = 0, y = 0;
    if (impl_->natives.empty() ||
        !SdlDisplayConnection::pointerOnRoot(impl_->natives.begin()->second->window, &x, &y)) {
        SDL_GetGlobalMouseState(&x, &y);
    }
    return impl_->layout.pointAt(x, y);
}

std::optional<Point> SdlWindowServer::pointAtScreenPixel(int x, int y) const {
    for (const ScreenLayout::Output& o : impl_->layout.outputs()) {
        const ScreenLayout::PixelRect& b = o.bounds;
        if (x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height) {
            return impl_->layout.pointAt(x, y);
        }
    }
    return std::nullopt;
}

void SdlWindowServer::giveKeyboardFocus(Window& window) {
    if (Native* native = impl_->nativeFor(window)) {
        // Menus are windows the manager does not manage; X11 lets us hand them the keyboard ourselves.
        SDL_SetWindowInputFocus(native->window);
    }
}

void SdlWindowServer::activate() {
    if (Window* key = impl_->app ? impl_->app->keyWindow() : nullptr) {
        impl_->raise(*key, true);
    }
}

void SdlWindowServer::beep() {
    Window* key = impl_->app ? impl_->app->keyWindow() : nullptr;
    Native* native = key ? impl_->nativeFor(*key) : nullptr;
    if (!native && !impl_->natives.empty()) {
        native = impl_->natives.begin()->second.get();
    }
    if (native) {
        SdlDisplayConnection::bell(native->window);
    }
}

void SdlWindowServer::setShowsInTaskbar(bool shows) {
    // SDL fixes this when a window is created, so it applies to windows made from now on.
    impl_->showsInTaskbar = shows;
}

void SdlWindowServer::pumpEvents() {
    if (!impl_->app) {
        return;
    }
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        impl_->handle(e);
    }
}

uint32_t SdlWindowServer::nativeWindowId(const Window& window) const {
    Native* native = impl_->nativeFor(window);
    return native ? SDL_GetWindowID(native->window) : 0;
}

std::vector<uint32_t> SdlWindowServer::readBack(Window& window, int* width, int* height) {
    Native* native = impl_->nativeFor(window);
    std::vector<uint32_t> pixels;
    SDL_Surface* surface = native ? SDL_GetWindowSurface(native->window) : nullptr;
    if (!surface || SDL_LockSurface(surface) != 0) {
        return pixels;
    }
    pixels.resize(static_cast<size_t>(surface->w) * surface->h);
    if (SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels, surface->pitch,
                          SDL_PIXELFORMAT_ARGB8888, pixels.data(), surface->w * 4) != 0) {
        pixels.clear();
    }
    SDL_UnlockSurface(surface);
    *width = surface->w;
    *height = surface->h;
    return pixels;
}

uint64_t SdlWindowServer::nativeHandle(const Window& window) const {
    Native* native = impl_->nativeFor(window);
    return native ? SdlDisplayConnection::nativeHandle(native->window) : 0;
}

} // namespace ui
