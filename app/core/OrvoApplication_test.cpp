/*
 * Sends key events to the application object and checks their effects: the key codes that reach
 * the window, the text view's content and selection, the window's state, and whether the
 * application has terminated. The window used here records what it is sent, so an empty record
 * means that the application consumed the event first. The media key test instead presses a key
 * through the headless window server and reads what a fake router was given.
 */
#include "app/core/OrvoApplication.h"
#include "app/core/testsupport/CoreTestHome.h"
#include "app/core/testsupport/FakeRouter.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

namespace {

class RecordingWindow : public ui::Window {
public:
    RecordingWindow() : ui::Window(ui::Rect({100, 100}, {300, 200}), kTitled | kClosable | kMiniaturizable) {}
    void sendEvent(const ui::Event& event) override {
        // Recorded before the base class handles the event, so the code is kept whatever that
        // handling does.
        received.push_back(event.keyCode());
        ui::Window::sendEvent(event);
    }
    std::vector<uint16_t> received;
};

class OrvoApplicationTest : public testing::Test {
protected:
    OrvoApplication& application() { return OrvoApplication::sharedApplication(); }
    ui::Event key(uint16_t keyCode, uint64_t flags, int windowNumber) {
        // The character strings are left empty, so a command can be recognised by its key code
        // alone.
        return ui::Event::keyEvent(ui::Event::Type::KeyDown, keyCode, "", "", windowNumber,
                                   flags | ui::Event::kRawEventFlag);
    }
    // The window is made key because the edit and window commands find their target through the
    // key window.
    std::shared_ptr<RecordingWindow> keyWindow() {
        auto window = std::make_shared<RecordingWindow>();
        window->makeKeyAndOrderFront();
        return window;
    }

    // A fixture member, so it is created anew before each test body and destroyed after it.
    core::test::CoreTestHome home;
};

TEST_F(OrvoApplicationTest, EditKeysAreConsumedAndOtherCommandKeysPassOn) {
    auto window = keyWindow();
    const uint64_t command = ui::Event::kCommandFlag;
    for (uint16_t code :
         {OrvoApplication::kKeyA, OrvoApplication::kKeyX, OrvoApplication::kKeyC, OrvoApplication::kKeyV}) {
        // The window has no text view to edit, yet the keys must still be consumed. Shift is held
        // to show that a further modifier does not stop the match.
        application().sendEvent(key(code, command | ui::Event::kShiftFlag, window->windowNumber()));
    }
    EXPECT_TRUE(window->received.empty());
    // Key code 6 is not among the commands, and kKeyC without Command is an ordinary key, so both
    // reach the window in this order.
    application().sendEvent(key(6, command, window->windowNumber()));
    application().sendEvent(key(OrvoApplication::kKeyC, 0, window->windowNumber()));
    EXPECT_EQ(window->received, (std::vector<uint16_t>{6, OrvoApplication::kKeyC}));
}

TEST_F(OrvoApplicationTest, EditKeysGoToTheFirstResponder) {
    auto window = keyWindow();
    auto text = std::make_shared<ui::TextView>(ui::Rect({0, 0}, {200, 20}));
    text->setEditable(true);
    text->setString("hello");
    window->contentView()->addSubview(text);
    // Edit actions are sent to the first responder only, so without this step the text view would
    // get none of them.
    ASSERT_TRUE(window->makeFirstResponder(text.get()));
    auto press = [&](uint16_t code) {
        application().sendEvent(key(code, ui::Event::kCommandFlag, window->windowNumber()));
    };

    // Select all covers the five characters of "hello", cut empties the view, and two pastes give
    // "hellohello", since pasting leaves the copied text available.
    press(OrvoApplication::kKeyA);
    EXPECT_EQ(text->selectedRange(), (ui::AttributedString::Range{0, 5}));
    press(OrvoApplication::kKeyC);
    press(OrvoApplication::kKeyX);
    EXPECT_EQ(text->string(), "");
    press(OrvoApplication::kKeyV);
    press(OrvoApplication::kKeyV);
    EXPECT_EQ(text->string(), "hellohello");
    EXPECT_TRUE(window->received.empty());
}

TEST_F(OrvoApplicationTest, WindowCommandsActOnTheKeyWindow) {
    auto minimised = keyWindow();
    application().sendEvent(key(OrvoApplication::kKeyM, ui::Event::kCommandFlag, minimised->windowNumber()));
    EXPECT_TRUE(minimised->isMiniaturized());

    // A second window becomes key here, so that Command-W acts on it and not on the miniaturised
    // one.
    auto closed = keyWindow();
    application().sendEvent(key(OrvoApplication::kKeyW, ui::Event::kCommandFlag, closed->windowNumber()));
    EXPECT_FALSE(closed->isVisible());
    EXPECT_TRUE(closed->received.empty());
}

TEST_F(OrvoApplicationTest, QuitNeedsAKeyWindowAndNoModalSession) {
    // No window has been made key yet, so the command is consumed without quitting.
    application().sendEvent(key(OrvoApplication::kKeyQ, ui::Event::kCommandFlag, 0));
    EXPECT_FALSE(application().hasTerminated());

    auto window = keyWindow();
    // Queued before the modal session starts, because runModalForWindow does not return until the
    // session is stopped. The block is registered for the modal panel mode so that it runs during
    // the session: it first tries to quit while the modal window is up, then ends the session.
    fnd::RunLoop::main().perform(
        [&] {
            application().sendEvent(key(OrvoApplication::kKeyQ, ui::Event::kCommandFlag, window->windowNumber()));
            application().stopModal();
        },
        {fnd::kModalPanelRunLoopMode});
    application().runModalForWindow(*window);
    EXPECT_FALSE(application().hasTerminated());

    // The same key press quits now that the session is over and the window is still key.
    application().sendEvent(key(OrvoApplication::kKeyQ, ui::Event::kCommandFlag, window->windowNumber()));
    EXPECT_TRUE(application().hasTerminated());
}

// While a key recorder has the focus, Command keys are keys to record: they reach the window, and quit nothing.
TEST_F(OrvoApplicationTest, ARecordingFirstResponderGetsCommandKeysFirst) {
    // Being a text view lets it become first responder, and being a KeyRecorder lets the
    // application find it by a dynamic cast.
    class Recorder : public ui::TextView, public OrvoApplication::KeyRecorder {
    public:
        Recorder() : ui::TextView(ui::Rect({0, 0}, {200, 20})) {}
        bool isRecordingKeys() const override { return recording; }
        bool recording = true;
    };
    auto window = keyWindow();
    auto recorder = std::make_shared<Recorder>();
    window->contentView()->addSubview(recorder);
    ASSERT_TRUE(window->makeFirstResponder(recorder.get()));

    application().sendEvent(key(OrvoApplication::kKeyQ, ui::Event::kCommandFlag, window->windowNumber()));
    application().sendEvent(key(OrvoApplication::kKeyW, ui::Event::kCommandFlag, window->windowNumber()));
    EXPECT_FALSE(application().hasTerminated());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->received, (std::vector<uint16_t>{OrvoApplication::kKeyQ, OrvoApplication::kKeyW}));

    // The recorder keeps the focus and only its answer changes, which shows that Command keys are
    // held back by active recording and not by the type of the first responder.
    recorder->recording = false;
    application().sendEvent(key(OrvoApplication::kKeyQ, ui::Event::kCommandFlag, window->windowNumber()));
    EXPECT_TRUE(application().hasTerminated());
}

TEST_F(OrvoApplicationTest, MediaKeysReachTheRouterDecodedAndNothingElse) {
    auto router = std::make_shared<core::test::FakeRouter>();
    OVRouterBase::setShared(router);
    auto window = keyWindow();
    int monitored = 0;
    // The monitor accepts every event and returns it unchanged, so it only counts. A count of zero
    // shows that the media key was taken before local monitors were asked.
    uint64_t monitor =
        ui::Event::addLocalMonitorForEventsMatchingMask(ui::Event::kAnyEventMask, [&](const ui::Event& e) {
            ++monitored;
            return std::optional<ui::Event>(e);
        });
    // The unchecked cast relies on the application having been made with the headless window
    // server.
    auto& server = static_cast<ui::HeadlessWindowServer&>(application().windowServer());

    server.pressMediaKey(ui::Event::kAuxKeyPlay);
    ui::Event::removeMonitor(monitor);

    EXPECT_EQ(router->mediaKeys, (std::vector<OVMediaKey>{OVMediaKey{ui::Event::kAuxKeyPlay, 0x0A00}}))
        << "the key-up is not passed on";
    EXPECT_EQ(monitored, 0);
    EXPECT_TRUE(window->received.empty());
}

} // namespace
