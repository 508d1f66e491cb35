#pragma once

#include "platform/foundation/Expected.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ClickCounter.h"
#include "platform/ui/Event.h"
#include "platform/ui/WindowServer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ui {

// Windows without a display: each renders into its own backing store, which can be saved as PNG. Tests (and
// people) drive it with synthetic input, delivered at once through Application::sendEvent; click counts and
// timestamps come from the process clock, so a manual clock decides what counts as a double click.
// With ORVO_UI_SNAPSHOT_DIR set, every window is written as PNG to that folder when it is ordered front and again,
// if still on screen, when the application quits (snapshotFileName gives the name).
class HeadlessWindowServer : public WindowServer {
public:
    static constexpr const char* kSnapshotDirectoryEnvironmentKey = "ORVO_UI_SNAPSHOT_DIR";

    // 1920 × 1080 at one pixel per point, with a 32-point panel along the top.
    static Screen defaultScreen();

    explicit HeadlessWindowServer(std::vector<Screen> screens = {defaultScreen()});
    ~HeadlessWindowServer() override;

    void setScreens(std::vector<Screen> screens) { screens_ = std::move(screens); }

    std::string name() const override { return "headless"; }
    std::vector<Screen> screens() const override { return screens_; }
    void attach(Application& application) override;
    void windowOrdered(Window& window, bool onScreen) override;
    void windowDestroyed(Window& window) override;
    void windowFrameChanged(Window&) override {}
    void windowPropertiesChanged(Window&) override {}
    void windowMadeKey(Window&) override { ++raises_; }
    void windowMiniaturized(Window&, bool) override {}
    void present(Window& window) override;
    bool supportsPerPixelTransparency(const Window&) const override { return perPixelTransparency_; }
    // Stands in for a display without a compositor when false.
    void setPerPixelTransparency(bool supported) { perPixelTransparency_ = supported; }
    void setCursor(Cursor::Kind kind) override { cursor_ = kind; }
    Point mouseLocation() const override { return mouse_; }
    void activate() override { ++raises_; }
    // Without a display the alert sound is only counted.
    void beep() override { ++beeps_; }

    // Synthetic input; locations are in the window's coordinates, flags are added to the raw event bit.
    void moveMouse(Window& window, Point location, uint64_t flags = 0);
    // Button 0 left, 1 right, 2 other.
    void pressMouse(Window& window, Point location, int button = 0, uint64_t flags = 0);
    void releaseMouse(Window& window, Point location, int button = 0, uint64_t flags = 0);
    void click(Window& window, Point location, int button = 0, uint64_t flags = 0);
    void scroll(Window& window, Point location, double deltaX, double deltaY, bool precise = true, uint64_t flags = 0);
    // Key down and up in the key window; characters default to what the key types by itself.
    void pressKey(uint16_t keyCode, std::string characters = {}, uint64_t flags = 0);
    void keyDown(uint16_t keyCode, std::string characters = {}, uint64_t flags = 0, bool isARepeat = false);
    void keyUp(uint16_t keyCode, std::string characters = {}, uint64_t flags = 0);
    // Text committed with no key of its own (an input method, an on-screen keyboard), and text an input method
    // is composing (empty ends the composition; caret in bytes).
    void typeText(const std::string& text);
    void composeText(const std::string& text, size_t caret);
    // Media and volume keys (Event::kAuxKey…), which arrive as system-defined events belonging to no window.
    void pressMediaKey(uint16_t auxKeyCode);
    void mediaKeyDown(uint16_t auxKeyCode, bool isARepeat = false);
    void mediaKeyUp(uint16_t auxKeyCode);
    // A click in some other application, at a screen location: only global monitors see it.
    void clickElsewhere(Point screenLocation, int button = 0);
    // The window manager gave the keyboard focus to a window, or (nullptr) to another application.
    void focusWindow(Window* window);
    // Files dropped on a window; those no view takes go to the application delegate.
    void dropFiles(Window& window, Point location, const std::vector<std::string>& paths);

    // Observation.
    bool isOnScreen(const Window& window) const;
    // How often the window's pixels were handed over since it was created.
    int presentCount(const Window& window) const;
    // How often the program asked for its windows to be raised or focused.
    int raiseRequests() const { return raises_; }
    // How often the alert sound was asked for.
    int beepCount() const { return beeps_; }
    Cursor::Kind cursor() const { return cursor_; }
    fnd::Status saveWindowPNG(Window& window, const std::string& path);

    // Where windows are written as they come on screen and at quit; empty writes none. Starts as the environment
    // says; the folder is made when the first window is written.
    const std::string& snapshotDirectory() const { return snapshotDirectory_; }
    void setSnapshotDirectory(std::string directory) { snapshotDirectory_ = std::move(directory); }
    // "<title>-<number>.png": the window's title with every character other than a letter, digit, '.', '-' or '_'
    // made '_' ("window" for an untitled one), then its window number; ordering the window front again rewrites it.
    static std::string snapshotFileName(const Window& window);

private:
    void sendMouse(Window& window, int type, Point location, uint64_t flags, int clickCount);
    void sendKey(Event::Type type, uint16_t keyCode, std::string characters, uint64_t flags, bool isARepeat);
    void writeSnapshot(Window& window);

    std::vector<Screen> screens_;
    Point mouse_;
    Cursor::Kind cursor_ = Cursor::Kind::Arrow;
    ClickCounter clicks_;
    std::map<int, bool> onScreen_;
    std::map<int, int> presents_;
    int pointerWindow_ = 0;
    uint32_t buttonsDown_ = 0;
    int lastClickCount_ = 1;
    int raises_ = 0;
    int beeps_ = 0;
    bool perPixelTransparency_ = true;
    std::string snapshotDirectory_;
    std::shared_ptr<fnd::NotificationCenter::Observation> quitObservation_;
};

} // namespace ui
