/*
 * Asks the X server directly for window, pointer, monitor and resource details, working beside
 * SDL. Calls given a window borrow SDL's own connection and leave it open; calls without one open
 * a connection for themselves and close it before returning. Most Xlib functions are looked up by
 * name at run time, and a missing one makes the call report failure. Under another video driver,
 * or in a build without X11, callers get -1, 0, false, an empty list or no value.
 */
#include "platform/ui/SdlDisplayConnection.h"

#include <SDL.h>
#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#endif

#include <dlfcn.h>

#include <algorithm>
#include <string>

namespace ui {
namespace {

bool x11Info(SDL_Window* window, SDL_SysWMinfo* info) {
    // SDL reads the version from the struct before filling it, so this must come first. When the
    // result is false, info must not be used.
    SDL_VERSION(&info->version);
    return window && SDL_GetWindowWMInfo(window, info) && info->subsystem == SDL_SYSWM_X11;
}

#if defined(SDL_VIDEO_DRIVER_X11)
// A function of the Xlib SDL loaded; never loads a second copy.
template <typename F> F xlib(const char* name) {
    // Each function type F has its own copy of this static, so the library is looked up once per
    // signature and the handle is kept.
    static void* handle = [] {
        void* h = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
        // With no loaded copy under that name, the search falls back to symbols already visible in
        // the process. A name not found gives null, which callers must test before calling.
        return h ? h : RTLD_DEFAULT;
    }();
    return reinterpret_cast<F>(dlsym(handle, name));
}

// The shape extension lives in libXext, which SDL loads for it.
template <typename F> F xext(const char* name) {
    static void* handle = [] {
        void* h = dlopen("libXext.so.6", RTLD_LAZY | RTLD_NOLOAD);
        return h ? h : RTLD_DEFAULT;
    }();
    return reinterpret_cast<F>(dlsym(handle, name));
}

// RandR lives in libXrandr, which SDL loads for its own display list; loaded here when SDL has not.
template <typename F> F xrandr(const char* name) {
    static void* handle = [] {
        void* h = dlopen("libXrandr.so.2", RTLD_LAZY | RTLD_NOLOAD);
        // Unlike the two helpers above, this one may load the library itself, so monitors can be
        // listed even if SDL did not need it.
        return h ? h : dlopen("libXrandr.so.2", RTLD_LAZY);
    }();
    // The null test matters: on glibc a null handle means the default search scope, so dlsym would
    // search there instead of failing.
    return handle ? reinterpret_cast<F>(dlsym(handle, name)) : nullptr;
}

// From X11/extensions/shape.h, which is not installed with SDL.
constexpr int kShapeSet = 0;
constexpr int kShapeBounding = 0;
// Promises the server nothing about the order of the rectangles, so runs may come in any order.
constexpr int kUnsorted = 0;
#endif

} // namespace

int SdlDisplayConnection::fileDescriptor(SDL_Window* window) {
    SDL_SysWMinfo info;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (x11Info(window, &info) && info.info.x11.display) {
        // The descriptor belongs to SDL's connection: callers may wait on it but must not close
        // it.
        return ConnectionNumber(info.info.x11.display);
    }
#endif
    return -1;
}

uint64_t SdlDisplayConnection::nativeHandle(SDL_Window* window) {
    SDL_SysWMinfo info;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (x11Info(window, &info)) {
        return info.info.x11.window;
    }
#endif
    // X uses 0 for no window, so it cannot be mistaken for a real handle.
    return 0;
}

bool SdlDisplayConnection::pointerOnRoot(SDL_Window* window, int* x, int* y) {
    SDL_SysWMinfo info;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (x11Info(window, &info) && info.info.x11.display) {
        using Query = int (*)(Display*, ::Window, ::Window*, ::Window*, int*, int*, int*, int*, unsigned*);
        auto query = xlib<Query>("XQueryPointer");
        auto rootOf = xlib<::Window (*)(Display*, int)>("XRootWindow");
        ::Window root = 0, child = 0;
        // Xlib writes through every pointer it is given, so the unwanted results need somewhere to
        // go as well.
        int wx = 0, wy = 0;
        unsigned mask = 0;
        // The query also returns false when the pointer is on another X screen. Callers should
        // read x and y only after a true result.
        if (query && rootOf &&
            query(info.info.x11.display, rootOf(info.info.x11.display, DefaultScreen(info.info.x11.display)), &root,
                  &child, x, y, &wx, &wy, &mask)) {
            return true;
        }
    }
#else
    (void)window;
    (void)x;
    (void)y;
#endif
    return false;
}

bool SdlDisplayConnection::raiseWithoutFocus(SDL_Window* window) {
    SDL_SysWMinfo info;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (x11Info(window, &info) && info.info.x11.display) {
        auto raise = xlib<int (*)(Display*, ::Window)>("XRaiseWindow");
        auto flush = xlib<int (*)(Display*)>("XFlush");
        if (raise && flush) {
            // Changes the stacking order and leaves the input focus alone.
            raise(info.info.x11.display, info.info.x11.window);
            // Xlib buffers requests, so without the flush the raise could wait until something
            // else is sent. True means the request was sent, not that the window manager has acted
            // on it.
            flush(info.info.x11.display);
            return true;
        }
    }
#endif
    return false;
}

bool SdlDisplayConnection::bell(SDL_Window* window) {
    SDL_SysWMinfo info;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (x11Info(window, &info) && info.info.x11.display) {
        auto ring = xlib<int (*)(Display*, int)>("XBell");
        auto flush = xlib<int (*)(Display*)>("XFlush");
        if (ring && flush) {
            // The volume is relative to the user's base volume, so 0 rings at exactly that level.
            ring(info.info.x11.display, 0);
            flush(info.info.x11.display);
            return true;
        }
    }
#else
    (void)window;
#endif
    return false;
}

uint64_t SdlDisplayConnection::compositedAlphaVisualId(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    Display* display = nullptr;
    bool own = false;
    SDL_SysWMinfo info;
    // With a window, SDL's connection is used. A null window is allowed, so the visual can be
    // chosen before any window exists.
    if (window) {
        if (!x11Info(window, &info) || !info.info.x11.display) {
            return 0;
        }
        display = info.info.x11.display;
    } else {
        const char* driver = SDL_GetCurrentVideoDriver();
        auto open = xlib<Display* (*)(const char*)>("XOpenDisplay");
        // The driver name is null until SDL's video is initialised.
        if (!driver || std::string(driver) != "x11" || !open) {
            return 0;
        }
        display = open(nullptr);
        own = display != nullptr;
    }
    if (!display) {
        return 0;
    }
    uint64_t id = 0;
    auto intern = xlib<Atom (*)(Display*, const char*, int)>("XInternAtom");
    auto owner = xlib<::Window (*)(Display*, Atom)>("XGetSelectionOwner");
    auto match = xlib<int (*)(Display*, int, int, int, XVisualInfo*)>("XMatchVisualInfo");
    if (intern && owner && match) {
        // A compositing manager owns this selection; without one, alpha would show as black, not blend.
        std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
        // False makes the server create the atom if it is missing, so a missing manager shows up
        // as a selection without an owner.
        Atom selection = intern(display, name.c_str(), False);
        XVisualInfo visual{};
        // The masks demand eight bits each of red, green and blue in the low 24 bits, which leaves
        // the top eight of the 32 for alpha.
        if (selection != 0 && owner(display, selection) != 0 &&
            match(display, DefaultScreen(display), 32, TrueColor, &visual) && visual.red_mask == 0xff0000 &&
            visual.green_mask == 0x00ff00 && visual.blue_mask == 0x0000ff) {
            // A plain number, so it stays usable after the connection is closed below.
            id = visual.visualid;
        }
    }
    // SDL's connection must stay open, so only one opened here is closed.
    if (own) {
        if (auto close = xlib<int (*)(Display*)>("XCloseDisplay")) {
            close(display);
        }
    }
    return id;
#else
    (void)window;
    return 0;
#endif
}

std::vector<SdlDisplayConnection::Monitor> SdlDisplayConnection::monitors() {
    std::vector<Monitor> out;
#if defined(SDL_VIDEO_DRIVER_X11)
    const char* driver = SDL_GetCurrentVideoDriver();
    auto open = xlib<Display* (*)(const char*)>("XOpenDisplay");
    auto close = xlib<int (*)(Display*)>("XCloseDisplay");
    auto atomName = xlib<char* (*)(Display*, Atom)>("XGetAtomName");
    auto release = xlib<int (*)(void*)>("XFree");
    auto get = xrandr<XRRMonitorInfo* (*)(Display*, ::Window, Bool, int*)>("XRRGetMonitors");
    auto freeMonitors = xrandr<void (*)(XRRMonitorInfo*)>("XRRFreeMonitors");
    // Everything is looked up before connecting, so this return has nothing to release.
    if (!driver || std::string(driver) != "x11" || !open || !close || !atomName || !release || !get || !freeMonitors) {
        return out;
    }
    Display* display = open(nullptr);
    if (!display) {
        return out;
    }
    int count = 0;
    // True asks for active monitors only.
    if (XRRMonitorInfo* list = get(display, DefaultRootWindow(display), True, &count)) {
        for (int i = 0; i < count; ++i) {
            Monitor m{list[i].x,           list[i].y,       list[i].width, list[i].height, list[i].primary != 0, {},
                      list[i].mwidth, list[i].mheight};
            // A monitor may have no name atom; its name then stays empty. Xlib allocates the
            // string, so it is copied and then released.
            if (char* name = list[i].name ? atomName(display, list[i].name) : nullptr) {
                m.name = name;
                release(name);
            }
            if (m.width > 0 && m.height > 0) {
                out.push_back(std::move(m));
            }
        }
        freeMonitors(list);
    }
    close(display);
    // A monitor the server keeps for an output that named monitors split up spans them: it is no screen of its own.
    auto contains = [](const Monitor& a, const Monitor& b) {
        // One side must be strictly larger, so two monitors with the same rectangle both stay. A
        // 3840×1080 entry at 0 is dropped when 1920×1080 entries sit at 0 and 1920.
        return &a != &b && a.x <= b.x && a.y <= b.y && a.x + a.width >= b.x + b.width &&
               a.y + a.height >= b.y + b.height && (a.width > b.width || a.height > b.height);
    };
    std::vector<Monitor> kept;
    for (const Monitor& m : out) {
        // Compares with the full list, not with those kept so far, so the result does not depend
        // on the order of entries.
        if (std::none_of(out.begin(), out.end(), [&](const Monitor& other) { return contains(m, other); })) {
            kept.push_back(m);
        }
    }
    out = std::move(kept);
    // Puts the primary monitor first; being stable, it keeps the others in the server's order.
    std::stable_partition(out.begin(), out.end(), [](const Monitor& m) { return m.primary; });
#endif
    return out;
}

std::optional<std::string> SdlDisplayConnection::resourceDatabase() {
#if defined(SDL_VIDEO_DRIVER_X11)
    const char* driver = SDL_GetCurrentVideoDriver();
    auto open = xlib<Display* (*)(const char*)>("XOpenDisplay");
    auto close = xlib<int (*)(Display*)>("XCloseDisplay");
    auto resources = xlib<char* (*)(Display*)>("XResourceManagerString");
    if (!driver || std::string(driver) != "x11" || !open || !close || !resources) {
        return std::nullopt;
    }
    // Xlib takes the resource string when a connection opens, so a new connection sees changes
    // made since SDL connected.
    Display* display = open(nullptr);
    if (!display) {
        return std::nullopt;
    }
    std::optional<std::string> text;
    // The string belongs to the connection and goes away with it, so it is copied before closing.
    // Null means no resources are set and gives the same empty result as a failure.
    if (const char* value = resources(display)) {
        text = value;
    }
    close(display);
    return text;
#else
    return std::nullopt;
#endif
}

bool SdlDisplayConnection::setShape(SDL_Window* window, const std::vector<Run>& runs) {
    SDL_SysWMinfo info;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (x11Info(window, &info) && info.info.x11.display) {
        auto combine =
            xext<void (*)(Display*, ::Window, int, int, int, XRectangle*, int, int, int)>("XShapeCombineRectangles");
        auto flush = xlib<int (*)(Display*)>("XFlush");
        if (!combine || !flush) {
            return false;
        }
        std::vector<XRectangle> rects;
        rects.reserve(runs.size());
        // Each run becomes a rectangle one pixel high: x 2, y 0, width 5 covers pixels 2 to 6 of
        // the top row. X stores these in 16 bits, so larger values would be cut off by the casts.
        for (const Run& r : runs) {
            rects.push_back(
                {static_cast<short>(r.x), static_cast<short>(r.y), static_cast<unsigned short>(r.width), 1});
        }
        // Replaces the whole previous outline, so each call must pass the complete shape. An empty
        // list leaves an empty outline, with nothing of the window showing.
        combine(info.info.x11.display, info.info.x11.window, kShapeBounding, 0, 0, rects.data(),
                static_cast<int>(rects.size()), kShapeSet, kUnsorted);
        flush(info.info.x11.display);
        return true;
    }
#endif
    return false;
}

} // namespace ui
