#pragma once

#include "platform/ui/WindowServer.h"

#include <memory>

namespace ui {

// Real windows through SDL2 on X11 or Wayland; X11 (XWayland under a Wayland desktop) unless SDL_VIDEODRIVER says
// otherwise, because only there may a program place its own windows, as menus opened from the tray need. Each window's backing store is uploaded as a texture when it was
// redrawn; input is translated into events with the platform's key codes, modifier bits and y-up locations.
// The run loop wakes on the display connection's socket where there is one and polls at the display rate
// otherwise. Points are as many pixels as the desktop asks (see DesktopScale: Xft.dpi, GDK_SCALE, each monitor's
// resolution); setting ORVO_UI_SCALE (e.g. 2) overrides that. Each window takes the scale of the monitor it is on
// and draws anew at the other's when moved onto a monitor of another scale (see ScreenLayout).
class SdlWindowServer : public WindowServer {
    struct Key {};

public:
    static constexpr const char* kScaleEnvironmentKey = "ORVO_UI_SCALE";

    // nullptr when no display can be opened.
    static std::unique_ptr<SdlWindowServer> create();
    // Use create(), which opens the display first.
    explicit SdlWindowServer(Key);
    ~SdlWindowServer() override;

    std::string name() const override;
    std::vector<Screen> screens() const override;
    void attach(Application& application) override;
    void windowOrdered(Window& window, bool onScreen) override;
    void windowDestroyed(Window& window) override;
    void windowFrameChanged(Window& window) override;
    void windowPropertiesChanged(Window& window) override;
    void windowMadeKey(Window& window) override;
    void windowMiniaturized(Window& window, bool miniaturized) override;
    void present(Window& window) override;
    bool supportsPerPixelTransparency(const Window& window) const override;
    std::optional<double> backingScaleFactor(const Window& window) const override;
    void setCursor(Cursor::Kind kind) override;
    Point mouseLocation() const override;
    std::optional<Point> pointAtScreenPixel(int x, int y) const override;
    void giveKeyboardFocus(Window& window) override;
    void activate() override;
    void setShowsInTaskbar(bool shows) override;
    // The display's bell, rung through any of our windows' connection; silent while none is on screen.
    void beep() override;

    // Handles every pending window-system event now.
    void pumpEvents();
    // The pixels last shown in a window, read back from the display (row 0 at the top, ARGB words); empty when
    // the window is not on screen.
    std::vector<uint32_t> readBack(Window& window, int* width, int* height);
    // The SDL id of the window's native counterpart, 0 when it has none.
    uint32_t nativeWindowId(const Window& window) const;
    // The window system's own id of the window (the X window), 0 when it has none.
    uint64_t nativeHandle(const Window& window) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace ui
