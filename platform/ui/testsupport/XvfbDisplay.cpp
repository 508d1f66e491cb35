/*
 * Runs a private X server as a child process and lets a test look at and change what is on it.
 * start launches Xvfb, points DISPLAY at it, opens one Xlib connection and may add openbox; the
 * destructor ends them again. Some helpers spawn command-line X clients through run and parse what
 * they print. Others call Xlib functions, looked up at run time, on the shared connection_, and
 * answer false, zero or empty when the connection or a function is not there. Xlib buffers
 * requests, so helpers that change the display sync before they return.
 */
#include "platform/ui/testsupport/XvfbDisplay.h"

#include "platform/ui/CairoCanvas.h"
#include "platform/ui/GraphicsContext.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
// Xlib names a constant None; the window-manager choice below has one too.
#undef None

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace ui::test {
namespace {

// Seconds that one waitFor call may take. With a look every 10 ms that is at most about 2000
// looks; start can spend the bound anew for each display number it tries.
constexpr double kStartBound = 20.0;
constexpr auto kPollStep = std::chrono::milliseconds(10);

// Looks through PATH folder by folder for an executable of that name. An unset PATH reads as empty
// and finds nothing; empty entries are skipped, not taken as the current folder.
bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

// Xlib is opened at run time, as the library SDL itself loads, so the tests link nothing more.
struct Xlib {
    // Never closed, so the function pointers handed out stay valid. When the library does not
    // open, get answers nullptr for each name, which callers must check before they call. Nothing
    // checks F against the real function: the signature written at the call has to match Xlib's.
    void* handle = dlopen("libX11.so.6", RTLD_LAZY);
    template <typename F> F get(const char* name) const {
        return handle ? reinterpret_cast<F>(dlsym(handle, name)) : nullptr;
    }
};

// Opened on first use and shared by the whole process; the language makes the first call
// thread-safe.
const Xlib& xlib() {
    static Xlib library;
    return library;
}

} // namespace

bool XvfbDisplay::installed(WindowManager manager) {
    return onPath("Xvfb") && (manager == WindowManager::None || onPath("openbox"));
}

bool XvfbDisplay::missingIsFailure() {
    const char* ci = std::getenv("CI");
    // Only the exact value "true" counts: "1" or "TRUE" leaves a missing server a reason to skip.
    return ci && std::string(ci) == "true";
}

// The steady clock keeps a change of the system time from stretching or cutting the wait. The
// deadline is checked only between looks, so a slow pump or condition, such as one that runs a
// client, can overrun it.
bool XvfbDisplay::waitFor(const std::function<bool()>& condition, const std::function<void()>& pump) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kStartBound);
    while (std::chrono::steady_clock::now() < deadline) {
        if (pump) {
            pump();
        }
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(kPollStep);
    }
    return false;
}

// why must point to a string, as failures write to it unchecked. Processes are stored in display
// as soon as they are accepted, so a later failure that returns nullptr also ends them through the
// destructor.
std::unique_ptr<XvfbDisplay> XvfbDisplay::start(WindowManager manager, std::string* why) {
    std::unique_ptr<XvfbDisplay> display(new XvfbDisplay);
    // A number from the process id, so parallel tests rarely collide; a taken one is skipped.
    int first = 200 + static_cast<int>(getpid() % 3000);
    // Tries up to 50 numbers in a row and stops once a server is kept. Process id 4321 gives 4321
    // % 3000 = 1321, so first is 1521 and the last number tried is 1570.
    for (int n = first; n < first + 50 && !display->server_; ++n) {
        std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
        std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        // Either file marks the number as taken. One left behind by a dead server merely costs
        // that number.
        if (std::filesystem::exists(lock) || std::filesystem::exists(socket)) {
            continue;
        }
        fnd::Process::Options options;
        // The server listens on no TCP port, so clients come in through the local socket, the file
        // the wait below looks for. The depth of 24 is what the pixel helpers count on when they
        // read 0xRRGGBB.
        options.arguments = {"Xvfb", ":" + std::to_string(n), "-nolisten", "tcp", "-screen", "0", "1280x800x24"};
        auto launched = fnd::Process::launch(options, [](const fnd::Process::Result&) {});
        // A launch that fails ends the search at once, while an Xvfb that starts and then exits
        // only moves it on to the next number.
        if (!launched) {
            *why = "Xvfb could not be started: " + launched.error().localizedDescription();
            return nullptr;
        }
        auto server = *launched;
        // The wait also ends when the server exits, for instance because another one took the
        // number after the check above. So a true answer does not yet mean success, and isRunning
        // is asked again.
        bool up = waitFor([&] { return std::filesystem::exists(socket) || !server->isRunning(); });
        if (up && server->isRunning()) {
            display->server_ = server;
            display->name_ = ":" + std::to_string(n);
        } else if (server->isRunning()) {
            // Still running but without a socket after the full wait: ended here, so it does not
            // linger while the next number is tried.
            server->terminate();
        }
    }
    if (!display->server_) {
        *why = "no display number could be taken";
        return nullptr;
    }
    // Copied before setenv, which may invalidate the pointer getenv gave. hadDisplay_ tells an
    // unset variable from an empty one, so the destructor knows whether to set or to unset.
    if (const char* old = std::getenv("DISPLAY")) {
        display->hadDisplay_ = true;
        display->oldDisplay_ = old;
    }
    // This changes the environment of the whole process. Two displays alive at once must therefore
    // be destroyed in reverse order, or DISPLAY ends up naming the wrong server.
    setenv("DISPLAY", display->name_.c_str(), 1);
    auto open = xlib().get<Display* (*)(const char*)>("XOpenDisplay");
    // A missing connection does not fail the start by itself: helpers built on run still work.
    // With openbox it does, since the framing probe below needs the connection.
    display->connection_ = open ? open(display->name_.c_str()) : nullptr;
    if (manager == WindowManager::Openbox) {
        fnd::Process::Options options;
        options.arguments = {"openbox", "--sm-disable"};
        options.environment["DISPLAY"] = display->name_;
        auto launched = fnd::Process::launch(options, [](const fnd::Process::Result&) {});
        if (!launched) {
            *why = "openbox could not be started";
            return nullptr;
        }
        display->manager_ = *launched;
        // A window manager that follows the EWMH standard puts this property on the root window.
        // xprop prints "window id" only when it is set, and run gives an empty string while xprop
        // fails, so both cases just poll again.
        bool managing = waitFor([&] {
            return display->run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") != std::string::npos;
        });
        // The check window appears before openbox's event loop runs, and a window mapped in between can be
        // left unmanaged for good, with SDL blocked waiting for it to show: wait until a probe gets its frame.
        if (!managing || !waitFor([&] { return display->managerFramesAWindow(); })) {
            *why = "openbox did not take the display";
            return nullptr;
        }
    }
    return display;
}

// The connection is closed before the server goes, because Xlib by default exits the whole program
// when it loses its server. The compositor and window manager are ended ahead of the server they
// are clients of.
XvfbDisplay::~XvfbDisplay() {
    if (connection_) {
        if (auto close = xlib().get<int (*)(Display*)>("XCloseDisplay")) {
            close(static_cast<Display*>(connection_));
        }
    }
    for (auto* process : {&compositor_, &manager_, &server_}) {
        // Not waited for: the launcher's own thread reaps it, and a server slow to go must not hold up the test.
        if (*process && (*process)->isRunning()) {
            (*process)->terminate();
        }
    }
    if (hadDisplay_) {
        setenv("DISPLAY", oldDisplay_.c_str(), 1);
    } else {
        unsetenv("DISPLAY");
    }
}

// Maps a small window and watches its parent. A reparenting manager such as openbox puts a managed
// window inside a frame, so the parent stops being the root window; while unmanaged it stays a
// direct child of root.
bool XvfbDisplay::managerFramesAWindow() const {
    auto* display = static_cast<Display*>(connection_);
    auto create = xlib()
                      .get<::Window (*)(Display*, ::Window, int, int, unsigned, unsigned, unsigned, unsigned long,
                                        unsigned long)>("XCreateSimpleWindow");
    auto map = xlib().get<int (*)(Display*, ::Window)>("XMapWindow");
    auto destroy = xlib().get<int (*)(Display*, ::Window)>("XDestroyWindow");
    auto queryTree = xlib().get<int (*)(Display*, ::Window, ::Window*, ::Window*, ::Window**, unsigned*)>("XQueryTree");
    auto freeData = xlib().get<int (*)(void*)>("XFree");
    auto sync = xlib().get<int (*)(Display*, int)>("XSync");
    if (!display || !create || !map || !destroy || !queryTree || !freeData || !sync) {
        return false;
    }
    ::Window root = DefaultRootWindow(display);
    ::Window probe = create(display, root, 0, 0, 10, 10, 0, 0, 0);
    map(display, probe);
    // Sends the buffered create and map requests and waits until the server has handled them. The
    // 0 keeps queued events instead of discarding them.
    sync(display, 0);
    bool framed = false;
    // Each probe gets half a second, then the caller's waitFor makes a new one, around 40 within
    // its 20 seconds. Waiting longer on one probe would not help, as a window mapped too early may
    // never be framed.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (!framed && std::chrono::steady_clock::now() < deadline) {
        ::Window rootOut = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned count = 0;
        if (queryTree(display, probe, &rootOut, &parent, &children, &count)) {
            framed = parent != root;
            // XQueryTree allocates the list of children and leaves freeing it to the caller; it is
            // null when there are none.
            if (children) {
                freeData(children);
            }
        }
        if (!framed) {
            std::this_thread::sleep_for(kPollStep);
        }
    }
    destroy(display, probe);
    sync(display, 0);
    return framed;
}

// The fixed locale keeps the printed labels in English for the parsers here and lets titles
// through as UTF-8. A client that fails or exceeds 30 seconds gives an empty string, the same as
// one that printed nothing.
std::string XvfbDisplay::run(std::vector<std::string> arguments) const {
    fnd::Process::Options options;
    options.arguments = std::move(arguments);
    options.environment["DISPLAY"] = name_;
    options.environment["LC_ALL"] = "C.UTF-8";
    options.timeout = 30.0;
    auto result = fnd::Process::run(options);
    return result && result->succeeded() ? result->standardOutput : std::string();
}

// xdotool takes className as a regular expression, while title must match exactly. The ids come
// one per line and the first match wins; the line end after each printed name is stripped, or no
// title would compare equal.
std::string XvfbDisplay::visibleWindow(const std::string& className, const std::string& title) const {
    std::istringstream ids(run({"xdotool", "search", "--onlyvisible", "--classname", className}));
    for (std::string id; ids >> id;) {
        std::string shown = run({"xdotool", "getwindowname", id});
        while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) {
            shown.pop_back();
        }
        if (shown == title) {
            return id;
        }
    }
    return {};
}

// Codes are handed out in order from 200, so {"ntilde", "dead_acute"} lands on 200 and 201. A
// second call starts at 200 again and overwrites the first one's keys, so pass all names together.
// X key codes end at 255, which leaves room for 56 names. An unknown name stops the loop with
// false, after earlier names were already requested.
bool XvfbDisplay::mapKeys(const std::vector<std::string>& keysyms) const {
    auto* display = static_cast<Display*>(connection_);
    auto toKeysym = xlib().get<KeySym (*)(const char*)>("XStringToKeysym");
    auto changeMapping = xlib().get<int (*)(Display*, int, int, KeySym*, int)>("XChangeKeyboardMapping");
    auto sync = xlib().get<int (*)(Display*, int)>("XSync");
    if (!display || !toKeysym || !changeMapping || !sync) {
        return false;
    }
    // Key codes near the top of the range are unused by Xvfb's keyboard.
    int code = 200;
    for (const std::string& name : keysyms) {
        KeySym sym = toKeysym(name.c_str());
        if (sym == NoSymbol) {
            return false;
        }
        // The same symbol fills the plain and the shifted level, so the key gives it whether or
        // not Shift is held.
        KeySym both[2] = {sym, sym};
        changeMapping(display, code++, 2, both, 1);
    }
    sync(display, 0);
    return true;
}

bool XvfbDisplay::claimCompositorSelection() const {
    auto* display = static_cast<Display*>(connection_);
    auto create = xlib()
                      .get<::Window (*)(Display*, ::Window, int, int, unsigned, unsigned, unsigned, unsigned long,
                                        unsigned long)>("XCreateSimpleWindow");
    auto intern = xlib().get<Atom (*)(Display*, const char*, int)>("XInternAtom");
    auto setOwner = xlib().get<int (*)(Display*, Atom, ::Window, Time)>("XSetSelectionOwner");
    auto getOwner = xlib().get<::Window (*)(Display*, Atom)>("XGetSelectionOwner");
    auto sync = xlib().get<int (*)(Display*, int)>("XSync");
    if (!display || !create || !intern || !setOwner || !getOwner || !sync) {
        return false;
    }
    // The owner is an unmapped window of this connection, gone with it.
    ::Window owner = create(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    Atom selection = intern(display, "_NET_WM_CM_S0", 0);
    setOwner(display, selection, owner, CurrentTime);
    sync(display, 0);
    // XSetSelectionOwner does not report whether the claim took effect, so the server is asked who
    // the owner is now.
    return getOwner(display, selection) == owner;
}

bool XvfbDisplay::compositorInstalled() {
    return onPath("xcompmgr");
}

bool XvfbDisplay::startCompositor() {
    auto* display = static_cast<Display*>(connection_);
    auto intern = xlib().get<Atom (*)(Display*, const char*, int)>("XInternAtom");
    auto getOwner = xlib().get<::Window (*)(Display*, Atom)>("XGetSelectionOwner");
    if (!display || !intern || !getOwner || !compositorInstalled()) {
        return false;
    }
    fnd::Process::Options options;
    options.arguments = {"xcompmgr"};
    options.environment["DISPLAY"] = name_;
    auto launched = fnd::Process::launch(options, [](const fnd::Process::Result&) {});
    if (!launched) {
        return false;
    }
    // Stored before the wait, so the destructor ends the process even when it never takes the
    // selection.
    compositor_ = *launched;
    // It composites from the moment it owns the compositing-manager selection.
    Atom selection = intern(display, "_NET_WM_CM_S0", 0);
    // The wait ends on an owner or on the process's exit; the second isRunning keeps an early exit
    // from passing as success.
    return waitFor([&] { return getOwner(display, selection) != 0 || !compositor_->isRunning(); }) &&
           compositor_->isRunning();
}

bool XvfbDisplay::setResources(const std::string& text) const {
    auto* display = static_cast<Display*>(connection_);
    auto intern = xlib().get<Atom (*)(Display*, const char*, int)>("XInternAtom");
    auto change = xlib().get<int (*)(Display*, ::Window, Atom, Atom, int, int, const unsigned char*, int)>(
        "XChangeProperty");
    auto sync = xlib().get<int (*)(Display*, int)>("XSync");
    if (!display || !intern || !change || !sync) {
        return false;
    }
    // Replaces the whole earlier database, not single entries. Xlib reads this property when a
    // client connects, so set it before the client under test opens the display. The 8 is the
    // element size in bits, which makes the length a count of bytes.
    change(display, DefaultRootWindow(display), intern(display, "RESOURCE_MANAGER", 0), XA_STRING, 8,
           PropModeReplace, reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    sync(display, 0);
    return true;
}

bool XvfbDisplay::setMonitors(const std::vector<Monitor>& monitors) const {
    auto* display = static_cast<Display*>(connection_);
    // Opened on the first call and kept for the process, like libX11.
    static void* randr = dlopen("libXrandr.so.2", RTLD_LAZY);
    auto intern = xlib().get<Atom (*)(Display*, const char*, int)>("XInternAtom");
    auto sync = xlib().get<int (*)(Display*, int)>("XSync");
    auto set = randr ? reinterpret_cast<void (*)(Display*, ::Window, XRRMonitorInfo*)>(dlsym(randr, "XRRSetMonitor"))
                     : nullptr;
    if (!display || !intern || !sync || !set) {
        return false;
    }
    bool first = true;
    for (const Monitor& m : monitors) {
        XRRMonitorInfo info{};
        info.name = intern(display, m.name.c_str(), 0);
        // Only the first entry of the list becomes primary. An empty list changes nothing and
        // still answers true.
        info.primary = first;
        info.x = m.x;
        info.y = m.y;
        info.width = m.width;
        info.height = m.height;
        // Size in millimetres from pixels and dpi at 25.4 mm per inch, in whole numbers: 1280
        // pixels at 96 dpi give 1280 * 254 / 960 = 338, rounded down. dpi must not be 0.
        info.mwidth = m.width * 254 / (m.dpi * 10);
        info.mheight = m.height * 254 / (m.dpi * 10);
        set(display, DefaultRootWindow(display), &info);
        first = false;
    }
    sync(display, 0);
    return true;
}

std::optional<XvfbDisplay::WindowInfo> XvfbDisplay::windowInfo(uint64_t window) const {
    std::string text = run({"xwininfo", "-id", std::to_string(window)});
    // Reads the number after a label; atoi skips the blanks between them and keeps a minus sign,
    // so a window left of the screen gives a negative X. A missing label, as when run came back
    // empty, gives nullopt and makes the whole result nullopt.
    auto field = [&](const std::string& label) -> std::optional<int> {
        size_t at = text.find(label);
        if (at == std::string::npos) {
            return std::nullopt;
        }
        return std::atoi(text.c_str() + at + label.size());
    };
    auto depth = field("Depth:");
    auto x = field("Absolute upper-left X:");
    auto y = field("Absolute upper-left Y:");
    if (!depth || !x || !y) {
        return std::nullopt;
    }
    return WindowInfo{*depth, *x, *y};
}

bool XvfbDisplay::paintRoot(uint32_t rgb) const {
    auto* display = static_cast<Display*>(connection_);
    auto background = xlib().get<int (*)(Display*, ::Window, unsigned long)>("XSetWindowBackground");
    auto clear = xlib().get<int (*)(Display*, ::Window)>("XClearWindow");
    auto sync = xlib().get<int (*)(Display*, int)>("XSync");
    if (!display || !background || !clear || !sync) {
        return false;
    }
    // The default visual of Xvfb's 24-bit screen is 0xRRGGBB.
    background(display, DefaultRootWindow(display), rgb);
    // Setting the background does not repaint what is already shown; clearing the window does.
    clear(display, DefaultRootWindow(display));
    sync(display, 0);
    return true;
}

// Failure and a point off the screen answer 0, which is also black, so a test that expects black
// cannot tell them apart.
uint32_t XvfbDisplay::pixelAt(int x, int y) const {
    auto* display = static_cast<Display*>(connection_);
    auto getImage =
        xlib().get<XImage* (*)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int)>("XGetImage");
    if (!display || !getImage) {
        return 0;
    }
    // Off the screen there is nothing to read, and asking would be an X error that ends the test program.
    if (x < 0 || y < 0 || x >= DisplayWidth(display, DefaultScreen(display)) ||
        y >= DisplayHeight(display, DefaultScreen(display))) {
        return 0;
    }
    XImage* image = getImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) {
        return 0;
    }
    // The calls go through the function pointers in the image itself, so nothing from libX11 has
    // to be linked. The mask drops whatever lies above the 24 colour bits.
    uint32_t pixel = static_cast<uint32_t>(image->f.get_pixel(image, 0, 0)) & 0xffffff;
    image->f.destroy_image(image);
    return pixel;
}

// The result keeps the requested size even when part of it is off the screen. With x = -10 and
// width = 30, left is 0 and right is 20: the first 10 entries of each row stay 0 and screen column
// 0 lands at index 10.
std::vector<uint32_t> XvfbDisplay::pixelsIn(int x, int y, int width, int height) const {
    auto* display = static_cast<Display*>(connection_);
    auto getImage =
        xlib().get<XImage* (*)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int)>("XGetImage");
    if (!display || !getImage || width <= 0 || height <= 0) {
        return {};
    }
    // Only the part on the screen is read (asking for more is an X error that ends the test program); a window
    // partly off the screen reads black beyond its edge.
    const int left = std::max(x, 0);
    const int top = std::max(y, 0);
    const int right = std::min(x + width, DisplayWidth(display, DefaultScreen(display)));
    const int bottom = std::min(y + height, DisplayHeight(display, DefaultScreen(display)));
    // A rectangle wholly off the screen gives an empty vector, not a black one.
    if (right <= left || bottom <= top) {
        return {};
    }
    XImage* image = getImage(display, DefaultRootWindow(display), left, top, static_cast<unsigned>(right - left),
                             static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap);
    if (!image) {
        return {};
    }
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    for (int row = top; row < bottom; ++row) {
        for (int column = left; column < right; ++column) {
            // The target index counts from the requested corner, the image's from the clipped one;
            // mixing them up would shift the picture when x or y is negative.
            pixels[static_cast<size_t>(row - y) * static_cast<size_t>(width) + static_cast<size_t>(column - x)] =
                static_cast<uint32_t>(image->f.get_pixel(image, column - left, row - top)) & 0xffffff;
        }
    }
    image->f.destroy_image(image);
    return pixels;
}

bool XvfbDisplay::writePNG(int x, int y, int width, int height, const std::string& path) const {
    const std::vector<uint32_t> pixels = pixelsIn(x, y, width, height);
    // A result that is not empty also proves width and height positive, which the canvas and the
    // loops below rely on.
    if (pixels.empty()) {
        return false;
    }
    CairoCanvas canvas(Size(width, height));
    GraphicsContext context(canvas);
    // A row's runs of one colour are filled as one rectangle.
    for (int row = 0; row < height; ++row) {
        // end moves to the first pixel of another colour, so a row A A B B B becomes two
        // rectangles, 2 and 3 pixels wide, and column jumps from 0 to 2 to 5.
        for (int column = 0; column < width;) {
            const uint32_t colour = pixels[static_cast<size_t>(row) * static_cast<size_t>(width) + column];
            int end = column + 1;
            while (end < width && pixels[static_cast<size_t>(row) * static_cast<size_t>(width) + end] == colour) {
                ++end;
            }
            // Splits 0xRRGGBB into parts from 0 to 1: 0xff8000 gives 1.0, about 0.502 and 0.
            context.setFillColor(Color::rgb((colour >> 16 & 0xff) / 255.0, (colour >> 8 & 0xff) / 255.0,
                                            (colour & 0xff) / 255.0));
            context.fillRect(Rect(column, row, end - column, 1), CompositingOperation::Copy);
            column = end;
        }
    }
    return bool(canvas.writePNG(path));
}

} // namespace ui::test
