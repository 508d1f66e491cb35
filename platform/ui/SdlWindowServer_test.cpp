#include "platform/ui/SdlWindowServer.h"

#include "platform/foundation/ManualClock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

#include "platform/ui/Application.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/Button.h"
#include "platform/ui/CairoCanvas.h"
#include "platform/ui/GenieTransition.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuTracker.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Popover.h"
#include "platform/ui/PopoverWindow.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/XvfbDisplay.h"

#include <SDL.h>
#include <gtest/gtest.h>
// After the test framework: the display server's header defines names such as None as macros, and None is also
// the test display's way to say "no window manager".
#include <SDL_syswm.h>
#undef None

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace ui {
namespace {

class Target : public View {
public:
    using View::View;
    void drawRect(const Rect&) override {
        Color::rgb(0.2, 0.4, 0.8).set();
        BezierPath::fillRect({10, 10, 40, 20});
    }
    void mouseDown(const Event& e) override { down = e; }
    void keyDown(const Event& e) override { key = e; }
    bool acceptsFirstResponder() const override { return true; }
    std::optional<Event> down;
    std::optional<Event> key;
};

// Real windows on a private Xvfb display that each test starts for itself.
class SdlWindowServerTest : public ::testing::Test {
protected:
    virtual test::XvfbDisplay::WindowManager manager() const { return test::XvfbDisplay::WindowManager::None; }
    // What the desktop publishes before the program starts.
    virtual void prepareDisplay() {}
    void SetUp() override {
        ORVO_SKIP_WITHOUT_XVFB(manager());
        std::string why;
        display = test::XvfbDisplay::start(manager(), &why);
        ASSERT_TRUE(display) << why;
        // The test runner's environment may name no locale; titles and typed text need a UTF-8 one.
        if (!std::getenv("LC_ALL")) {
            setenv("LC_CTYPE", "C.UTF-8", 1);
        }
        prepareDisplay();
        auto server = SdlWindowServer::create();
        ASSERT_TRUE(server);
        sdl = server.get();
        Application::setShared(std::make_shared<Application>(std::move(server)));
    }
    void TearDown() override {
        Application::setShared(nullptr);
        display.reset();
    }
    bool waitFor(const std::function<bool()>& condition) {
        return test::XvfbDisplay::waitFor(condition, [this] { sdl->pumpEvents(); });
    }
    std::string handle(const Window& w) { return std::to_string(sdl->nativeHandle(w)); }

    std::unique_ptr<test::XvfbDisplay> display;
    SdlWindowServer* sdl = nullptr;
};

class SdlWindowServerManagedTest : public SdlWindowServerTest {
protected:
    test::XvfbDisplay::WindowManager manager() const override { return test::XvfbDisplay::WindowManager::Openbox; }
};

class FlippedView : public View {
public:
    using View::View;
    bool isFlipped() const override { return true; }
};

size_t threadCount() {
    return static_cast<size_t>(
        std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator()));
}

class Paint : public View {
public:
    Paint(Rect frame, Color color) : View(frame), color_(color) {}
    void drawRect(const Rect&) override {
        color_.set();
        BezierPath::fillRect(bounds());
    }

private:
    Color color_;
};

TEST_F(SdlWindowServerTest, ShowsTheSamePixelsAsTheBackingStoreAndTranslatesInput) {
    auto window = std::make_shared<Window>(Rect(50, 50, 120, 80), Window::kTitled);
    auto target = std::make_shared<Target>(Rect(0, 0, 120, 80));
    window->contentView()->addSubview(target);
    window->makeKeyAndOrderFront();
    sdl->pumpEvents();
    window->display();

    int w = 0, h = 0;
    auto shown = sdl->readBack(*window, &w, &h);
    const CairoCanvas& canvas = window->backingCanvas();
    ASSERT_EQ(w, canvas.pixelWidth());
    ASSERT_EQ(h, canvas.pixelHeight());
    int differing = 0;
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<const uint32_t*>(canvas.pixels() + static_cast<size_t>(y) * canvas.stride());
        for (int x = 0; x < w; ++x) {
            differing += (shown[static_cast<size_t>(y) * w + x] & 0xffffff) != (row[x] & 0xffffff);
        }
    }
    EXPECT_EQ(differing, 0);

    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.windowID = sdl->nativeWindowId(*window);
    click.button.button = SDL_BUTTON_LEFT;
    click.button.clicks = 2;
    click.button.x = 30;
    click.button.y = 70; // 10 points above the bottom edge
    SDL_PushEvent(&click);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.windowID = click.button.windowID;
    key.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    key.key.keysym.sym = SDLK_ESCAPE;
    SDL_PushEvent(&key);
    sdl->pumpEvents();
    ASSERT_TRUE(target->down);
    EXPECT_EQ(target->down->locationInWindow(), Point(30, 10));
    EXPECT_EQ(target->down->clickCount(), 2);
    ASSERT_TRUE(target->key);
    EXPECT_EQ(target->key->keyCode(), KeyCodes::kEscape);
    EXPECT_EQ(target->key->modifierFlags() & ~Event::kCapsLockFlag, Event::kRawEventFlag);
}

// A busy program reads a double click's second press long after it happened, or two slow clicks together: the
// count goes by the display server's time of each press, not by when SDL read it, and a release carries its press's
// count (a table's double action looks at the release).
// A capture of a window partly off the screen reads what is on it, black beyond the edge, and does not end the test
// program with an X error.
TEST_F(SdlWindowServerTest, TheDisplayReadsOnlyWhatIsOnTheScreen) {
    ASSERT_TRUE(display->paintRoot(0x00ff00));
    const std::vector<uint32_t> pixels = display->pixelsIn(-2, -2, 4, 4);
    ASSERT_EQ(pixels.size(), 16u);
    EXPECT_EQ(pixels[0], 0u);
    EXPECT_EQ(pixels[2 * 4 + 2], 0x00ff00u);
    EXPECT_EQ(display->pixelAt(-1, 0), 0u);
    EXPECT_TRUE(display->pixelsIn(-10, -10, 5, 5).empty());
}

TEST_F(SdlWindowServerTest, ClicksAreCountedByTheDisplaysTimeOfEachPress) {
    class Clicks : public View {
    public:
        using View::View;
        void mouseDown(const Event& e) override { counts.push_back(e.clickCount()); }
        void mouseUp(const Event& e) override { counts.push_back(-e.clickCount()); }
        std::vector<int> counts;
    };
    auto window = std::make_shared<Window>(Rect(50, 50, 120, 80), Window::kTitled);
    auto clicks = std::make_shared<Clicks>(Rect(0, 0, 120, 80));
    window->contentView()->addSubview(clicks);
    window->makeKeyAndOrderFront();
    sdl->pumpEvents();

    struct Press {
        unsigned long displayTime; // milliseconds
        Uint8 sdlClicks;           // what SDL counted when it read the press
    };
    struct Case {
        const char* what;
        std::vector<Press> presses;
        std::vector<int> counts; // presses positive, releases negative
    };
    const std::vector<Case> cases{
        {"a double click read half a second apart", {{10000, 1}, {10080, 1}}, {1, -1, 2, -2}},
        {"two clicks two seconds apart read together", {{20000, 1}, {22000, 2}}, {1, -1, 1, -1}},
        {"a triple click", {{30000, 1}, {30150, 1}, {30300, 3}}, {1, -1, 2, -2, 3, -3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clicks->counts.clear();
        std::vector<SDL_SysWMmsg> messages(c.presses.size());
        for (size_t i = 0; i < c.presses.size(); ++i) {
            SDL_SysWMmsg& message = messages[i];
            SDL_VERSION(&message.version);
            message.subsystem = SDL_SYSWM_X11;
            message.msg.x11.event.xbutton.type = ButtonPress;
            message.msg.x11.event.xbutton.button = 1;
            message.msg.x11.event.xbutton.time = c.presses[i].displayTime;
            SDL_Event system{};
            system.type = SDL_SYSWMEVENT;
            system.syswm.msg = &message;
            ASSERT_EQ(SDL_PushEvent(&system), 1);
            SDL_Event button{};
            button.type = SDL_MOUSEBUTTONDOWN;
            button.button.windowID = sdl->nativeWindowId(*window);
            button.button.button = SDL_BUTTON_LEFT;
            button.button.clicks = c.presses[i].sdlClicks;
            button.button.x = 30;
            button.button.y = 40;
            ASSERT_EQ(SDL_PushEvent(&button), 1);
            button.type = SDL_MOUSEBUTTONUP;
            ASSERT_EQ(SDL_PushEvent(&button), 1);
        }
        sdl->pumpEvents();
        EXPECT_EQ(clicks->counts, c.counts);
    }
}

TEST_F(SdlWindowServerTest, MediaKeysBecomeAuxiliaryControlButtonEvents) {
    auto window = std::make_shared<Window>(Rect(50, 50, 120, 80), Window::kTitled);
    window->makeKeyAndOrderFront();
    sdl->pumpEvents();
    std::vector<int64_t> data1;
    uint64_t monitor =
        Event::addLocalMonitorForEventsMatchingMask(Event::maskFor(Event::Type::SystemDefined), [&](const Event& e) {
            EXPECT_EQ(e.subtype(), Event::kAuxControlButtonsSubtype);
            data1.push_back(e.data1());
            return std::optional<Event>(e);
        });
    auto push = [&](SDL_Scancode scancode, Uint32 type, Uint8 repeat) {
        SDL_Event key{};
        key.type = type;
        key.key.windowID = sdl->nativeWindowId(*window);
        key.key.keysym.scancode = scancode;
        key.key.repeat = repeat;
        SDL_PushEvent(&key);
    };
    push(SDL_SCANCODE_AUDIOPLAY, SDL_KEYDOWN, 0);
    push(SDL_SCANCODE_AUDIOPLAY, SDL_KEYUP, 0);
    push(SDL_SCANCODE_AUDIONEXT, SDL_KEYDOWN, 1);
    push(SDL_SCANCODE_AUDIOPREV, SDL_KEYDOWN, 0);
    push(SDL_SCANCODE_VOLUMEUP, SDL_KEYDOWN, 0);
    push(SDL_SCANCODE_MUTE, SDL_KEYDOWN, 0);
    sdl->pumpEvents();
    Event::removeMonitor(monitor);
    EXPECT_EQ(data1, (std::vector<int64_t>{0x100A00, 0x100B00, 0x130A01, 0x140A00, 0x000A00, 0x070A00}));
}

TEST_F(SdlWindowServerTest, AWindowPresentsWithoutStartingRenderingThreads) {
    size_t before = threadCount();
    auto window = std::make_shared<Window>(Rect(50, 50, 300, 200), Window::kTitled);
    window->contentView()->addSubview(std::make_shared<Paint>(Rect(0, 0, 300, 200), Color::rgb(0.9, 0.1, 0.1)));
    window->makeKeyAndOrderFront();
    window->display();
    sdl->pumpEvents();
    // A GL context would bring a pool of software-rendering workers with it.
    EXPECT_LE(threadCount(), before + 1);
    int w = 0, h = 0;
    auto shown = sdl->readBack(*window, &w, &h);
    ASSERT_EQ(shown.size(), 300u * 200u);
    const CairoCanvas& canvas = window->backingCanvas();
    auto* row = reinterpret_cast<const uint32_t*>(canvas.pixels() + 100 * static_cast<size_t>(canvas.stride()));
    EXPECT_EQ(shown[100 * 300 + 150] & 0xffffff, row[150] & 0xffffff);
}

TEST_F(SdlWindowServerTest, TypedTextComesFromTextEventsAlone) {
    auto window = std::make_shared<Window>(Rect(50, 50, 300, 100), Window::kTitled);
    auto field = std::make_shared<TextField>(Rect(10, 40, 200, 24));
    window->contentView()->addSubview(field);
    window->makeKeyAndOrderFront();
    window->makeFirstResponder(field.get());
    auto* editor = dynamic_cast<TextView*>(window->firstResponder());
    ASSERT_TRUE(editor);
    Uint32 id = sdl->nativeWindowId(*window);
    auto key = [&](SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod = 0) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = id;
        e.key.keysym.scancode = scancode;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    };
    auto text = [&](const char* typed) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = id;
        SDL_strlcpy(e.text.text, typed, sizeof(e.text.text));
        SDL_PushEvent(&e);
    };
    key(SDL_SCANCODE_APOSTROPHE, '\''); // a dead key: the press types nothing
    key(SDL_SCANCODE_A, 'a');
    text("\u00e1");       // the composed letter comes with the last key
    text("\u00f1\u20ac"); // text with no key at all (an input method, synthetic typing)
    sdl->pumpEvents();
    EXPECT_EQ(field->stringValue(), "\u00e1\u00f1\u20ac");

    SDL_Event edit{};
    edit.type = SDL_TEXTEDITING;
    edit.edit.windowID = id;
    SDL_strlcpy(edit.edit.text, "k\u00e4", sizeof(edit.edit.text));
    edit.edit.start = 2;
    SDL_PushEvent(&edit);
    sdl->pumpEvents();
    EXPECT_EQ(editor->markedRange(), (AttributedString::Range{3, 2}));
    text("\u00e4");
    key(SDL_SCANCODE_Z, 'z', KMOD_LCTRL); // Ctrl is the shortcut key: undo
    sdl->pumpEvents();
    EXPECT_FALSE(editor->hasMarkedText());
    EXPECT_EQ(field->stringValue(), "\u00e1\u00f1\u20ac");
}

TEST_F(SdlWindowServerTest, XdotoolTypingGivesExactlyTheCharacters) {
    auto window = std::make_shared<Window>(Rect(50, 50, 300, 100), Window::kTitled);
    auto field = std::make_shared<TextField>(Rect(10, 40, 200, 24));
    window->contentView()->addSubview(field);
    window->makeKeyAndOrderFront();
    window->makeFirstResponder(field.get());
    sdl->pumpEvents();
    ASSERT_TRUE(display->mapKeys({"ntilde", "EuroSign", "dead_acute", "Multi_key", "apostrophe"}));
    display->run({"xdotool", "windowfocus", "--sync", handle(*window)});
    ASSERT_TRUE(waitFor([&] { return SDL_GetKeyboardFocus() != nullptr; }));
    // Plain characters, a dead key and a Compose sequence: each must give exactly the intended characters.
    display->run({"xdotool", "type", "--delay", "20", "\u00f1\u20ac"});
    display->run({"xdotool", "key", "--delay", "20", "dead_acute", "e", "Multi_key", "apostrophe", "a"});
    const std::string expected = "\u00f1\u20ac\u00e9\u00e1";
    waitFor([&] { return field->stringValue().size() >= expected.size(); });
    EXPECT_EQ(field->stringValue(), expected);
}

TEST_F(SdlWindowServerTest, TitlesReachTheWindowSystemAsUtf8) {
    const std::string title = "Pr\u00e9amp \u2014 \u00e9t\u00e9";
    auto window = std::make_shared<Window>(Rect(50, 50, 200, 100), Window::kTitled);
    window->setTitle(title);
    window->makeKeyAndOrderFront();
    sdl->pumpEvents();
    std::string shown = display->run({"xprop", "-id", handle(*window), "_NET_WM_NAME"});
    EXPECT_NE(shown.find("\"" + title + "\""), std::string::npos) << shown;
}

TEST_F(SdlWindowServerTest, MenusStayAboveTheirParentWithoutAWindowManager) {
    auto window = std::make_shared<Window>(Rect(100, 100, 400, 300), Window::kTitled);
    window->contentView()->addSubview(std::make_shared<Paint>(Rect(0, 0, 400, 300), Color::rgb(1, 0, 0)));
    window->makeKeyAndOrderFront();
    auto menu = std::make_shared<Window>(Rect(200, 200, 120, 80), Window::kBorderless);
    menu->setLevel(Window::kPopUpMenuLevel);
    menu->contentView()->addSubview(std::make_shared<Paint>(Rect(0, 0, 120, 80), Color::rgb(0, 0, 1)));
    menu->orderFront();
    sdl->pumpEvents();
    Screen screen = Screen::screens().front();
    // The middle of the menu, in the root window's top-left pixels.
    int mx = 260, my = static_cast<int>(screen.frame().height()) - 240;
    ASSERT_TRUE(waitFor([&] { return display->pixelAt(mx, my) == 0x0000ff; }));
    // The pointer entering the main window gives it the focus (no window manager: focus follows the pointer),
    // and a click in it raises it: the menu stays above through both.
    int wx = 120, wy = static_cast<int>(screen.frame().height()) - 120;
    display->run({"xdotool", "mousemove", "--sync", std::to_string(wx), std::to_string(wy)});
    display->run({"xdotool", "click", "1"});
    ASSERT_TRUE(waitFor([&] { return display->pixelAt(wx, wy) == 0xff0000 && window->isKeyWindow(); }));
    sdl->pumpEvents();
    EXPECT_EQ(display->pixelAt(mx, my), 0x0000ffu);
}

// Where a press, the drag after it and its release arrived.
class DragTarget : public View {
public:
    using View::View;
    void mouseDown(const Event& e) override { down = e.locationInWindow(); }
    void mouseDragged(const Event& e) override { dragged.push_back(e.locationInWindow()); }
    void mouseUp(const Event& e) override { up = e.locationInWindow(); }
    std::optional<Point> down;
    std::vector<Point> dragged;
    std::optional<Point> up;
};

// A menu never has the keyboard, its parent window keeps it; a drag begun in the menu (a slider in it) and its
// release still go to the menu, however long the pointer rested before the press.
TEST_F(SdlWindowServerTest, ADragBegunInAMenuStaysWithTheMenuWhileItsParentHasTheKeyboard) {
    auto window = std::make_shared<Window>(Rect(100, 100, 400, 300), Window::kTitled);
    auto below = std::make_shared<DragTarget>(Rect(0, 0, 400, 300));
    window->contentView()->addSubview(below);
    window->makeKeyAndOrderFront();
    auto menu = std::make_shared<Window>(Rect(200, 200, 120, 80), Window::kBorderless);
    menu->setLevel(Window::kPopUpMenuLevel);
    auto target = std::make_shared<DragTarget>(Rect(0, 0, 120, 80));
    menu->contentView()->addSubview(target);
    menu->orderFront();
    sdl->pumpEvents();
    display->run({"xdotool", "windowfocus", "--sync", handle(*window)});
    ASSERT_TRUE(waitFor([&] { return SDL_GetKeyboardFocus() == SDL_GetWindowFromID(sdl->nativeWindowId(*window)); }));
    const int height = static_cast<int>(Screen::screens().front().frame().height());
    // The pointer rests in the menu before the press; the program reads the press before the pointer moves on.
    display->run({"xdotool", "mousemove", "--sync", "230", std::to_string(height - 240)});
    sdl->pumpEvents();
    display->run({"xdotool", "mousedown", "1"});
    ASSERT_TRUE(waitFor([&] { return target->down.has_value(); }));
    EXPECT_EQ(*target->down, Point(30, 40));
    display->run({"xdotool", "mousemove", "--sync", "290", std::to_string(height - 250)});
    EXPECT_TRUE(waitFor([&] { return !target->dragged.empty() && target->dragged.back() == Point(90, 50); }))
        << (target->dragged.empty() ? std::string("no drag reached the menu")
                                    : "the drag ended at " + std::to_string(target->dragged.back().x) + ", " +
                                          std::to_string(target->dragged.back().y));
    display->run({"xdotool", "mouseup", "1"});
    ASSERT_TRUE(waitFor([&] { return target->up.has_value(); }));
    EXPECT_EQ(*target->up, Point(90, 50));
    EXPECT_FALSE(below->down || !below->dragged.empty() || below->up) << "the window below took part of the drag";
}

// A rounded panel on a clear background, as menus and pop-overs are drawn.
class RoundedPanel : public View {
public:
    using View::View;
    void drawRect(const Rect&) override {
        Color::rgb(0, 0, 1).set();
        BezierPath::roundedRect(bounds(), 20, 20).fill();
    }
};

std::shared_ptr<Window> transparentPanel(Rect frame) {
    auto panel = std::make_shared<Window>(frame, Window::kBorderless);
    panel->setLevel(Window::kPopUpMenuLevel);
    panel->setOpaque(false);
    panel->setBackgroundColor(Color::clear());
    panel->contentView()->addSubview(std::make_shared<RoundedPanel>(Rect({}, frame.size)));
    return panel;
}

TEST_F(SdlWindowServerTest, TransparentCornersShowWhatIsBelowWithoutACompositor) {
    auto window = std::make_shared<Window>(Rect(100, 100, 400, 300), Window::kTitled);
    window->contentView()->addSubview(std::make_shared<Paint>(Rect(0, 0, 400, 300), Color::rgb(1, 0, 0)));
    window->makeKeyAndOrderFront();
    auto panel = transparentPanel({200, 200, 120, 80});
    panel->orderFront();
    panel->display();
    sdl->pumpEvents();
    auto info = display->windowInfo(sdl->nativeHandle(*panel));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->depth, 24); // no compositor: no visual with alpha, the window is cut to its shape instead
    // The panel's corner pixel and its middle, in root pixels.
    int cornerX = info->x + 1, cornerY = info->y + 1;
    int middleX = info->x + 60, middleY = info->y + 40;
    ASSERT_TRUE(waitFor([&] { return display->pixelAt(middleX, middleY) == 0x0000ff; }));
    EXPECT_EQ(display->pixelAt(cornerX, cornerY), 0xff0000u); // the main window, not black
    EXPECT_EQ(display->pixelAt(info->x + 60, info->y + 1), 0x0000ffu);
}

// A see-through window over an opaque one, under a real compositor: where nothing draws the window below shows, and a
// dark veil of 0.85 darkens it rather than standing black.
TEST_F(SdlWindowServerTest, UndrawnAndVeiledPartsBlendWithWhatIsBelowUnderACompositor) {
    if (!test::XvfbDisplay::compositorInstalled()) {
        if (test::XvfbDisplay::missingIsFailure()) {
            FAIL() << "xcompmgr is not installed, and CI=true requires on-screen tests";
        }
        GTEST_SKIP() << "xcompmgr is not installed";
    }
    ASSERT_TRUE(display->startCompositor());
    auto below = std::make_shared<Window>(Rect(100, 100, 400, 300), Window::kBorderless);
    below->contentView()->addSubview(std::make_shared<Paint>(Rect(0, 0, 400, 300), Color::rgb(1, 1, 1)));
    below->makeKeyAndOrderFront();
    below->display();
    auto above = std::make_shared<Window>(Rect(150, 150, 200, 100), Window::kBorderless);
    above->setOpaque(false);
    above->setBackgroundColor(Color::clear());
    // Left half blue; the right half's top a black veil of 0.85; its bottom left alone.
    above->contentView()->addSubview(std::make_shared<Paint>(Rect(0, 0, 100, 100), Color::rgb(0, 0, 1)));
    above->contentView()->addSubview(std::make_shared<Paint>(Rect(100, 50, 100, 50), Color::rgb(0, 0, 0, 0.85)));
    above->orderFront();
    above->display();
    sdl->pumpEvents();
    auto info = display->windowInfo(sdl->nativeHandle(*above));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->depth, 32);
    ASSERT_TRUE(waitFor([&] { return display->pixelAt(info->x + 50, info->y + 50) == 0x0000ff; }));
    EXPECT_EQ(display->pixelAt(info->x + 150, info->y + 75), 0xffffffu); // nothing drawn: the window below
    uint32_t veiled = display->pixelAt(info->x + 150, info->y + 25);
    for (int shift : {0, 8, 16}) {
        EXPECT_NEAR(static_cast<int>((veiled >> shift) & 0xff), 38, 3) << std::hex << veiled; // 15 % of white
    }
}

TEST_F(SdlWindowServerTest, TransparentWindowsGetAVisualWithAlphaUnderACompositor) {
    ASSERT_TRUE(display->claimCompositorSelection());
    // The first window of the program is a transparent one (a status menu opened before any other window).
    auto panel = transparentPanel({200, 200, 120, 80});
    panel->orderFront();
    auto opaque = std::make_shared<Window>(Rect(100, 100, 100, 100), Window::kTitled);
    opaque->orderFront();
    auto second = transparentPanel({400, 200, 120, 80});
    second->orderFront();
    sdl->pumpEvents();
    struct Case {
        Window* window;
        int depth;
    };
    for (auto [window, depth] : {Case{panel.get(), 32}, Case{opaque.get(), 24}, Case{second.get(), 32}}) {
        auto info = display->windowInfo(sdl->nativeHandle(*window));
        ASSERT_TRUE(info);
        EXPECT_EQ(info->depth, depth) << window->frame().minX();
    }
    // Its pixels reach the window with their alpha: the corner is clear, the middle opaque blue.
    panel->display();
    int w = 0, h = 0;
    auto shown = sdl->readBack(*panel, &w, &h);
    ASSERT_EQ(shown.size(), 120u * 80u);
    EXPECT_EQ(shown[0] >> 24, 0u);
    EXPECT_EQ(shown[40 * 120 + 60], 0xff0000ffu);
}

TEST_F(SdlWindowServerTest, PerPixelTransparencyIsThereExactlyWhenACompositorRuns) {
    auto shown = transparentPanel({200, 200, 120, 80});
    shown->orderFront();
    auto notYetShown = transparentPanel({400, 200, 120, 80});
    EXPECT_FALSE(sdl->supportsPerPixelTransparency(*shown));
    EXPECT_FALSE(sdl->supportsPerPixelTransparency(*notYetShown));

    ASSERT_TRUE(display->claimCompositorSelection());
    // A window made before the compositor came keeps the visual it has; a new one would get alpha.
    EXPECT_FALSE(sdl->supportsPerPixelTransparency(*shown));
    EXPECT_TRUE(sdl->supportsPerPixelTransparency(*notYetShown));
    notYetShown->orderFront();
    EXPECT_TRUE(sdl->supportsPerPixelTransparency(*notYetShown));
}

TEST_F(SdlWindowServerTest, AGenieInASeeThroughWindowMovesAndFadesWithoutACompositor) {
    fnd::ScopedManualClock clock;
    auto stage = transparentPanel({100, 100, 400, 300});
    auto picture = std::make_shared<Target>(Rect(50, 50, 200, 100));
    stage->contentView()->addSubview(picture);
    stage->orderFront();
    int completions = 0;
    auto genie = GenieTransition::genieIn(picture, 0.5, {140, 0, 20, 1}, GenieEdge::Bottom, [&] { ++completions; });
    EXPECT_TRUE(genie->usesFallback());
    clock->advance(0.25);
    EXPECT_LT(picture->alphaValue(), 1.0);
    clock->advance(0.25);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(picture->isHidden());
}

// Where the window system puts a window whose frame reaches above the screen, at 1× and 2×.
class SdlWindowServerPlacementTest : public SdlWindowServerTest, public ::testing::WithParamInterface<double> {
protected:
    void SetUp() override {
        setenv(SdlWindowServer::kScaleEnvironmentKey, std::to_string(GetParam()).c_str(), 1);
        SdlWindowServerTest::SetUp();
    }
    void TearDown() override {
        SdlWindowServerTest::TearDown();
        unsetenv(SdlWindowServer::kScaleEnvironmentKey);
    }
};

TEST_P(SdlWindowServerPlacementTest, AWindowPlacedAboveTheScreenIsMovedDownOntoIt) {
    const double scale = GetParam();
    Screen screen = Screen::screens().front();
    ASSERT_EQ(screen.backingScaleFactor(), scale);
    Rect visible = screen.visibleFrame();
    // The top 40 pixels above the screen, as a frame computed for another scale would put it.
    Rect asked(60, visible.maxY() - 200 + 40 / scale, 300, 200);
    auto window = std::make_shared<Window>(asked, Window::kTitled);
    window->makeKeyAndOrderFront();
    sdl->pumpEvents();
    EXPECT_EQ(window->frame(), Rect(60, visible.maxY() - 200, 300, 200));
    auto info = display->windowInfo(sdl->nativeHandle(*window));
    ASSERT_TRUE(info);
    EXPECT_GE(info->y, 0);
    EXPECT_EQ(info->x, static_cast<int>(std::lround(60 * scale)));
    // A window already on screen stays where it was asked to be.
    Rect inside(80, 40, 200, 100);
    auto other = std::make_shared<Window>(inside, Window::kTitled);
    other->orderFront();
    sdl->pumpEvents();
    EXPECT_EQ(other->frame(), inside);
}

INSTANTIATE_TEST_SUITE_P(Scales, SdlWindowServerPlacementTest, ::testing::Values(1.0, 2.0));

TEST_F(SdlWindowServerTest, APopUpMenuOpenedByAClickPicksTheItemClicked) {
    auto window = std::make_shared<Window>(Rect(100, 100, 400, 300), Window::kTitled);
    window->contentView()->addSubview(std::make_shared<Paint>(Rect(0, 0, 400, 300), Color::rgb(1, 0, 0)));
    auto popUp = std::make_shared<PopUpButton>(Rect(40, 200, 160, 24));
    popUp->addItemsWithTitles({"Name", "Artist", "Album", "Date Added"});
    window->contentView()->addSubview(popUp);
    window->makeKeyAndOrderFront();
    window->display();
    double screenHeight = Screen::screens().front().frame().height();
    auto rootPixel = [&](Point screen) {
        return std::pair<int, int>(static_cast<int>(std::lround(screen.x)),
                                   static_cast<int>(std::lround(screenHeight - screen.y)));
    };
    auto button = rootPixel(window->convertPointToScreen(popUp->convertPointToView({30, 12}, nullptr)));
    ASSERT_TRUE(waitFor([&] { return display->pixelAt(button.first, button.second + 40) == 0xff0000; }));

    // Once the menu tracks, the item's row is looked for on screen and clicked with real pointer events.
    bool menuShown = false;
    uint32_t rowPixel = 0;
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        Menu::kDidBeginTrackingNotification, nullptr, nullptr, [&](const fnd::NotificationCenter::Notification& n) {
            auto* menu = static_cast<Menu*>(const_cast<void*>(n.object));
            fnd::RunLoop::main().perform(
                [&, menu] {
                    Window* menuWindow = menu->window();
                    if (menuWindow == nullptr) {
                        ADD_FAILURE() << "the tracked menu has no window";
                        menu->cancelTracking(); // a failure ends the session instead of leaving it open for ever
                        return;
                    }
                    Rect row = menuWindow->convertRectToScreen(menu->rectOfItemAtIndex(2));
                    // Left of the title, where the row shows the menu's own background.
                    auto item = rootPixel({row.minX() + 4, row.midY()});
                    menuShown = waitFor([&] {
                        rowPixel = display->pixelAt(item.first, item.second);
                        return rowPixel != 0xff0000 && rowPixel != 0;
                    });
                    display->run({"xdotool", "mousemove", "--sync", std::to_string(item.first),
                                  std::to_string(item.second), "click", "1"});
                },
                {fnd::kEventTrackingRunLoopMode});
        });
    display->run(
        {"xdotool", "mousemove", "--sync", std::to_string(button.first), std::to_string(button.second), "click", "1"});
    ASSERT_TRUE(waitFor([&] { return popUp->titleOfSelectedItem() == "Album"; })) << popUp->titleOfSelectedItem();
    EXPECT_TRUE(menuShown) << std::hex << rowPixel;
    EXPECT_EQ(MenuTracker::current(), nullptr);
}

// The tray opens the status item's menu while another application has the keyboard: the menu takes it, so Escape
// typed on the real keyboard reaches it, and the application is active while it is open.
TEST_F(SdlWindowServerManagedTest, AMenuOpenedFromOutsideTakesTheKeyboard) {
    auto menu = std::make_shared<Menu>();
    menu->addItemWithTitle("Open Orvo 3D", Action::block("open:", [](ActionTarget*) {}));
    menu->addItemWithTitle("Quit", Action::block("quit:", [](ActionTarget*) {}));
    bool escapeSeen = false;
    uint64_t monitor = Application::shared().addLocalMonitor(
        Event::maskFor(Event::Type::KeyDown), [&](const Event& e) -> std::optional<Event> {
            escapeSeen = escapeSeen || e.keyCode() == KeyCodes::kEscape;
            return e;
        });
    bool shown = false, activeWhileOpen = false;
    fnd::RunLoop::main().perform(
        [&] {
            activeWhileOpen = Application::shared().isActive();
            Window* menuWindow = menu->window();
            if (menuWindow == nullptr) {
                ADD_FAILURE() << "the tracked menu has no window";
                menu->cancelTracking();
                return;
            }
            shown = waitFor([&] { return display->windowInfo(sdl->nativeHandle(*menuWindow)).has_value(); });
            display->run({"xdotool", "key", "Escape"});
            if (!waitFor([&] { return escapeSeen; })) {
                menu->cancelTracking(); // the keyboard never came: end the session rather than wait for ever
            }
        },
        {fnd::kEventTrackingRunLoopMode});
    ASSERT_FALSE(Application::shared().isActive());
    MenuTracker::setOpeningFromOutside(true);
    EXPECT_FALSE(menu->popUpMenuPositioningItem(nullptr, {300, 700}, nullptr));
    Application::shared().removeMonitor(monitor);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(activeWhileOpen);
    EXPECT_TRUE(escapeSeen);
    EXPECT_EQ(MenuTracker::current(), nullptr);
}

TEST_F(SdlWindowServerManagedTest, FocusSettlesAfterAPopoverAndAClickOnTheMainWindow) {
    auto window = std::make_shared<Window>(Rect(100, 100, 400, 300), Window::kTitled);
    auto anchor = std::make_shared<View>(Rect(150, 100, 100, 40));
    window->contentView()->addSubview(anchor);
    window->makeKeyAndOrderFront();
    auto content = std::make_shared<ViewController>();
    content->setView(std::make_shared<View>(Rect(0, 0, 160, 80)));
    auto popover = std::make_shared<Popover>();
    popover->setContentViewController(content);
    popover->setAnimates(false);
    popover->setBehavior(Popover::Behavior::Semitransient);
    popover->showRelativeToRect(anchor->bounds(), anchor.get(), RectEdge::MinY);
    ASSERT_TRUE(waitFor([&] { return SDL_GetKeyboardFocus() != nullptr; }));
    int becameKey = 0;
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        Window::kDidBecomeKeyNotification, nullptr, nullptr,
        [&](const fnd::NotificationCenter::Notification&) { ++becameKey; });
    Screen screen = Screen::screens().front();
    display->run({"xdotool", "mousemove", "--sync", "130",
                  std::to_string(static_cast<int>(screen.frame().height()) - 370), "click", "1"});
    ASSERT_TRUE(waitFor([&] { return window->isKeyWindow(); }));
    // Two windows raising each other would trade the focus dozens of times a second; watch for a while.
    for (int i = 0; i < 100; ++i) {
        SDL_WaitEventTimeout(nullptr, 10);
        sdl->pumpEvents();
    }
    EXPECT_LE(becameKey, 4);
    EXPECT_TRUE(window->isKeyWindow());
    popover->close();
}

TEST_F(SdlWindowServerManagedTest, TitleAreaControlsTakeClicksOfAnyLengthAndItsBackgroundDragsTheWindow) {
    const Rect start(100, 100, 400, 300);
    auto window = std::make_shared<Window>(start, Window::kTitled | Window::kFullSizeContentView);
    window->contentView()->addSubview(std::make_shared<Paint>(Rect(0, 0, 400, 300), Color::rgb(0.2, 0.2, 0.2)));
    auto button = Button::buttonWithTitle("Pre-Amp", nullptr, Action());
    button->setFrame({200, 276, 80, 20}); // inside the top 28 points
    struct Counter : Responder {
        void pressed(Button*) { ++count; }
        int count = 0;
    } counter;
    button->setTarget(&counter);
    button->setAction(Action("pressed:", &Counter::pressed));
    window->contentView()->addSubview(button);
    window->makeKeyAndOrderFront();
    window->display();
    ASSERT_TRUE(waitFor([&] { return window->isKeyWindow(); }));
    double screenHeight = Screen::screens().front().frame().height();
    auto root = [&](Point inWindow) {
        Point s = window->convertPointToScreen(inWindow);
        return std::vector<std::string>{std::to_string(std::lround(s.x)), std::to_string(std::lround(screenHeight - s.y))};
    };
    auto xdotool = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        display->run(args);
    };
    auto settle = [&] {
        for (int i = 0; i < 30; ++i) {
            SDL_WaitEventTimeout(nullptr, 10);
            sdl->pumpEvents();
        }
    };

    // Presses with no time between down and up, and with some, all reach the control.
    auto onButton = root({240, 286});
    xdotool({"mousemove", "--sync", onButton[0], onButton[1], "mousedown", "1", "mouseup", "1"});
    ASSERT_TRUE(waitFor([&] { return counter.count == 1; }));
    xdotool({"mousemove", "--sync", onButton[0], onButton[1], "mousedown", "1", "sleep", "0.12", "mouseup", "1"});
    ASSERT_TRUE(waitFor([&] { return counter.count == 2; }));

    // A quick click on the background leaves the window where it was when the pointer moves on.
    auto background = root({100, 286});
    xdotool({"mousemove", "--sync", background[0], background[1], "mousedown", "1", "mouseup", "1"});
    xdotool({"mousemove", "--sync", "--", std::to_string(std::stoi(background[0]) + 80),
             std::to_string(std::stoi(background[1]) + 60)});
    settle();
    EXPECT_EQ(window->frame(), start);
    auto info = display->windowInfo(sdl->nativeHandle(*window));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->x, 100);

    // A drag there moves it with the pointer.
    xdotool({"mousemove", "--sync", background[0], background[1], "mousedown", "1"});
    settle();
    for (int step = 1; step <= 4; ++step) {
        xdotool({"mousemove", "--sync", std::to_string(std::stoi(background[0]) + 15 * step),
                 std::to_string(std::stoi(background[1]) + 10 * step)});
        settle();
    }
    xdotool({"mouseup", "1"});
    ASSERT_TRUE(waitFor([&] { return window->frame().origin == start.origin + Point(60, -40); }))
        << window->frame().minX() << "," << window->frame().minY();
    EXPECT_EQ(counter.count, 2);
}

TEST_F(SdlWindowServerTest, AWheelNotchScrollsThreeLinesAndSmoothDeltasFollowTheirFraction) {
    auto window = std::make_shared<Window>(Rect(50, 50, 200, 200), Window::kTitled);
    auto scroll = std::make_shared<ScrollView>(Rect(0, 0, 200, 200));
    scroll->setDocumentView(std::make_shared<FlippedView>(Rect(0, 0, 200, 100000)));
    scroll->setLineScroll(20); // as a table with 20-point rows sets it
    window->contentView()->addSubview(scroll);
    window->makeKeyAndOrderFront();
    sdl->pumpEvents();
    auto wheel = [&](float y) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = sdl->nativeWindowId(*window);
        e.wheel.y = static_cast<Sint32>(y);
        e.wheel.preciseY = y;
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        SDL_PushEvent(&e);
    };
    for (int notch = 0; notch < 10; ++notch) {
        wheel(-1); // towards the user: down the document
    }
    sdl->pumpEvents();
    EXPECT_EQ(scroll->documentVisibleRect().minY(), 30 * 20.0);
    // Half a step of a touchpad goes half as far as a notch scrolls a plain line-by-line view.
    wheel(-0.5f);
    sdl->pumpEvents();
    EXPECT_EQ(scroll->documentVisibleRect().minY(), 600 + 0.5 * 3 * ScrollView::kDefaultLineScroll);
    wheel(2);
    sdl->pumpEvents();
    EXPECT_EQ(scroll->documentVisibleRect().minY(), 615 - 2 * 3 * 20.0);
}

class SdlWindowServerHiDpiTest : public SdlWindowServerTest {
protected:
    void prepareDisplay() override { ASSERT_TRUE(display->setResources("Xft.antialias:\t1\nXft.dpi:\t192\n")); }
};

TEST_F(SdlWindowServerHiDpiTest, TheDesktopsXftDpiSetsTheScale) {
    ASSERT_EQ(std::getenv(SdlWindowServer::kScaleEnvironmentKey), nullptr);
    Screen screen = Screen::screens().front();
    EXPECT_EQ(screen.backingScaleFactor(), 2.0);
    EXPECT_EQ(screen.frame().size, Size(640, 400)); // 1280 × 800 pixels
    auto window = std::make_shared<Window>(Rect(50, 50, 200, 100), Window::kTitled);
    window->makeKeyAndOrderFront();
    sdl->pumpEvents();
    window->display();
    EXPECT_EQ(window->backingScaleFactor(), 2.0);
    int w = 0, h = 0;
    sdl->readBack(*window, &w, &h);
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 200);
}

class SdlWindowServerTwoMonitorTest : public SdlWindowServerTest {
protected:
    void prepareDisplay() override {
        ASSERT_TRUE(display->setMonitors({{"LEFT", 0, 0, 640, 800}, {"RIGHT", 640, 0, 640, 800}}));
    }
};

TEST_F(SdlWindowServerTwoMonitorTest, ACentredWindowOpensOnOneMonitor) {
    auto screens = Screen::screens();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0].frame(), Rect(0, 0, 640, 800));
    EXPECT_EQ(screens[1].frame(), Rect(640, 0, 640, 800));
    auto window = std::make_shared<Window>(Rect(500, 300, 400, 300), Window::kTitled);
    window->center();
    window->makeKeyAndOrderFront();
    sdl->pumpEvents();
    Rect frame = window->frame();
    bool onOne = screens[0].frame().contains(frame) || screens[1].frame().contains(frame);
    EXPECT_TRUE(onOne) << frame.minX() << "," << frame.minY() << " " << frame.width() << "×" << frame.height();
}

class SdlWindowServerMixedScaleTest : public SdlWindowServerTest {
protected:
    void prepareDisplay() override {
        ASSERT_TRUE(display->setMonitors({{"PLAIN", 0, 0, 640, 800, 96}, {"SHARP", 640, 0, 640, 800, 192}}));
    }
    // The colour shown at a point of the window (top-left origin, in its points), read back from the display.
    uint32_t shownAt(Window& w, double x, double y) {
        int width = 0, height = 0;
        auto pixels = sdl->readBack(w, &width, &height);
        double scale = w.backingScaleFactor();
        int px = static_cast<int>(x * scale), py = static_cast<int>(y * scale);
        return px < width && py < height ? pixels[static_cast<size_t>(py) * width + px] & 0xffffff : 0;
    }
};

TEST_F(SdlWindowServerMixedScaleTest, AWindowTakesTheScaleOfTheMonitorItIsOnAndDrawsAnewWhenMoved) {
    auto screens = Screen::screens();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0].backingScaleFactor(), 1.0);
    EXPECT_EQ(screens[1].backingScaleFactor(), 2.0);
    EXPECT_EQ(screens[1].frame(), Rect(640, 400, 320, 400));
    auto window = std::make_shared<Window>(Rect(50, 500, 200, 100), Window::kBorderless);
    window->setContentView(std::make_shared<Target>(Rect(0, 0, 200, 100)));
    window->makeKeyAndOrderFront();
    window->display();
    auto pixelSize = [&] {
        int w = 0, h = 0;
        sdl->readBack(*window, &w, &h);
        return std::pair(w, h);
    };
    ASSERT_TRUE(waitFor([&] { return pixelSize() == std::pair(200, 100); }));
    EXPECT_EQ(window->backingScaleFactor(), 1.0);
    // The target's rectangle, 10 points in from the left and 70 down from the top.
    const uint32_t blue = 0x3366cc;
    EXPECT_EQ(shownAt(*window, 12, 72), blue);

    // Dragged onto the sharp monitor by the window system: the same points take twice the pixels.
    display->run({"xdotool", "windowmove", handle(*window), "700", "100"});
    ASSERT_TRUE(waitFor([&] { return pixelSize() == std::pair(400, 200); }));
    EXPECT_EQ(window->backingScaleFactor(), 2.0);
    EXPECT_EQ(window->frame().size, Size(200, 100));
    EXPECT_TRUE(screens[1].frame().contains(window->frame()));
    EXPECT_EQ(window->backingStore()->pixelWidth(), 400);
    ASSERT_TRUE(waitFor([&] { return shownAt(*window, 12, 72) == blue && shownAt(*window, 52, 72) != blue; }));

    // Put back by the program: scale 1 again.
    window->setFrameOrigin({50, 500});
    ASSERT_TRUE(waitFor([&] { return pixelSize() == std::pair(200, 100); }));
    EXPECT_EQ(window->backingScaleFactor(), 1.0);
    ASSERT_TRUE(waitFor([&] { return shownAt(*window, 12, 72) == blue; }));
}

} // namespace
} // namespace ui
