#include "platform/ui/SdlWindowServer.h"

#include "platform/ui/Application.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/CairoCanvas.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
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

// Opens a real window, so it runs only when asked to and a display is there (e.g. under Xvfb):
// ORVO_UI_SDL_TEST=1 DISPLAY=:99 orvo_ui_tests --gtest_filter='SdlWindowServer*'
class SdlWindowServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* wanted = std::getenv("ORVO_UI_SDL_TEST");
        if (!wanted || std::string(wanted) != "1" || !std::getenv("DISPLAY")) {
            GTEST_SKIP() << "set ORVO_UI_SDL_TEST=1 with a display to open real windows";
        }
        auto server = SdlWindowServer::create();
        ASSERT_TRUE(server);
        sdl = server.get();
        Application::setShared(std::make_shared<Application>(std::move(server)));
    }
    void TearDown() override { Application::setShared(nullptr); }
    SdlWindowServer* sdl = nullptr;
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

} // namespace
} // namespace ui
