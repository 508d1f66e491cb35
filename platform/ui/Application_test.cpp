/*
 * Tests the application object against a headless window server: launching and quitting, modal
 * sessions, opening URLs and files, error presenting, event monitors, hiding, activation policy
 * and screens. All tests but one run on a fixture that installs a recording delegate; they drive
 * the application through its own calls or input injected with headless(), then compare logs,
 * counters or window state. The task bar test builds its own Application around a server that
 * records requests. Modal tests queue their steps on the main run loop before opening the session,
 * because runModalForWindow returns only once the session has ended.
 */
#include "platform/ui/Application.h"

#include "platform/foundation/RunLoop.h"
#include "platform/system/UrlOpener.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace ui {
namespace {

using test::UiTest;

// Logs each callback it overrides in call order, so a test can compare a whole sequence at once. A
// test sets `reply` before calling terminate() to choose the answer; the default, Now, lets a quit
// go straight through.
class Delegate : public ApplicationDelegate {
public:
    void applicationWillFinishLaunching(const Notification&) override { log.push_back("willFinish"); }
    void applicationDidFinishLaunching(const Notification&) override { log.push_back("didFinish"); }
    TerminateReply applicationShouldTerminate(Application&) override {
        log.push_back("shouldTerminate");
        return reply;
    }
    void applicationWillTerminate(const Notification&) override { log.push_back("willTerminate"); }
    void applicationOpenFiles(Application&, const std::vector<std::string>& paths) override {
        // Only the first path is logged, so the list must not be empty.
        log.push_back("open:" + paths.front());
    }
    TerminateReply reply = TerminateReply::Now;
    std::vector<std::string> log;
};

class ClickView : public View {
public:
    using View::View;
    void mouseDown(const Event&) override { ++clicks; }
    int clicks = 0;
};

class ApplicationTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        app().setDelegate(&delegate);
    }
    void TearDown() override {
        // The application was given the address of a fixture member, so it has to let go of it
        // before the fixture is destroyed. Doing so ahead of the base teardown also keeps that
        // teardown out of the log.
        app().setDelegate(nullptr);
        UiTest::TearDown();
    }
    Delegate delegate;
};

// The log shows that the delegate is asked once for each terminate(): twice here, for Cancel and
// for Later. The reply that settles Later does not ask again, and willTerminate appears only for
// the quit that goes through.
TEST_F(ApplicationTest, LaunchingAndTerminatingFollowTheDelegatesReplies) {
    app().finishLaunching();
    EXPECT_TRUE(app().isActive());
    delegate.reply = TerminateReply::Cancel;
    app().terminate();
    EXPECT_FALSE(app().hasTerminated());
    delegate.reply = TerminateReply::Later;
    app().terminate();
    EXPECT_FALSE(app().hasTerminated());
    app().replyToApplicationShouldTerminate(true);
    EXPECT_TRUE(app().hasTerminated());
    EXPECT_EQ(delegate.log, (std::vector<std::string>{"willFinish", "didFinish", "shouldTerminate", "shouldTerminate",
                                                      "willTerminate"}));
}

TEST_F(ApplicationTest, ModalSessionsTakeAllInputUntilStopped) {
    auto other = std::make_shared<Window>(Rect(0, 0, 100, 100), Window::kTitled);
    auto otherView = std::make_shared<ClickView>(Rect(0, 0, 100, 100));
    other->contentView()->addSubview(otherView);
    other->orderFront();
    auto panel = std::make_shared<Window>(Rect(300, 0, 100, 100), Window::kTitled);
    auto panelView = std::make_shared<ClickView>(Rect(0, 0, 100, 100));
    panel->contentView()->addSubview(panelView);
    // Queued before the session starts and under the modal mode, so it runs inside
    // runModalForWindow, which blocks until the block itself stops the session. Without the stop
    // the test would hang.
    fnd::RunLoop::main().perform(
        [&] {
            EXPECT_EQ(app().modalWindow(), panel.get());
            headless().click(*other, {50, 50});
            headless().click(*panel, {50, 50});
            app().stopModalWithCode(Application::kModalResponseOK);
        },
        {fnd::kModalPanelRunLoopMode});
    EXPECT_EQ(app().runModalForWindow(*panel), Application::kModalResponseOK);
    EXPECT_EQ(otherView->clicks, 0);
    EXPECT_EQ(panelView->clicks, 1);
    EXPECT_EQ(app().modalWindow(), nullptr);
    // With the session over the other window takes input again. Two clicks give a count of one,
    // which also shows that the click made during the session was dropped and not delivered late.
    headless().click(*other, {50, 50});
    headless().click(*other, {50, 50});
    EXPECT_EQ(otherView->clicks, 1) << "the first click only makes the window key";
}

TEST_F(ApplicationTest, QuittingEndsEveryModalSessionAndTheRun) {
    auto outer = std::make_shared<Window>(Rect(0, 0, 100, 100), Window::kTitled);
    auto inner = std::make_shared<Window>(Rect(200, 0, 100, 100), Window::kTitled);
    int innerCode = 0;
    fnd::RunLoop::main().perform(
        [&] {
            // The quit is queued before the inner session opens, so it runs while both sessions
            // are nested. The delegate's default reply makes it take effect at once; inner ends
            // first and stores its code, then outer returns, both with the abort code.
            fnd::RunLoop::main().perform([&] { app().terminate(); }, {fnd::kModalPanelRunLoopMode});
            innerCode = app().runModalForWindow(*inner);
        },
        {fnd::kModalPanelRunLoopMode});
    EXPECT_EQ(app().runModalForWindow(*outer), Application::kModalResponseAbort);
    EXPECT_EQ(innerCode, Application::kModalResponseAbort);
    EXPECT_EQ(app().modalWindow(), nullptr);
    // The run that follows ends at once: the quit has happened.
    app().run();
    EXPECT_TRUE(app().hasTerminated());
}

// The opener stands in for the system and accepts whatever reaches it, so each false comes from
// the application's own check. Three URLs pass (https, mailto and the registered scheme), and the
// final count of 3 proves that the refused ones never got to the opener.
TEST_F(ApplicationTest, OpensOnlyWebMailAndTheApplicationsOwnUrls) {
    sys::UrlOpener::registerApplicationScheme("ltOrvo3D");
    std::vector<std::string> opened;
    app().setURLOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    EXPECT_TRUE(app().openURL("https://example.org/help?x=1"));
    EXPECT_TRUE(app().openURL("mailto:support@example.org"));
    EXPECT_FALSE(app().openURL("javascript:alert(1)"));
    EXPECT_FALSE(app().openURL("--help"));
    EXPECT_FALSE(app().openURL("https://example.org/\nrm"));
    EXPECT_FALSE(app().openURL("file:///etc/passwd"));
    // The scheme was registered with capitals and is used here in lower case: schemes match
    // without regard to case.
    EXPECT_TRUE(app().openURL("ltorvo3d://preset/open"));
    EXPECT_EQ(opened.size(), 3u);
}

TEST_F(ApplicationTest, ErrorsGoToThePresenter) {
    // With no presenter set there is nobody to show the error, and the result is false. Once one
    // is set, its own return value is what the caller gets.
    EXPECT_FALSE(app().presentError(fnd::Error::make("test", 1, "no presenter")));
    std::string shown;
    app().setErrorPresenter([&](const fnd::Error& error) {
        shown = error.localizedDescription();
        return true;
    });
    EXPECT_TRUE(app().presentError(fnd::Error::make("test", 2, "Disk full")));
    EXPECT_EQ(shown, "Disk full");
}

TEST_F(ApplicationTest, GlobalMonitorsSeeOtherApplicationsOnly) {
    int global = 0;
    int local = 0;
    uint64_t a = Event::addGlobalMonitorForEventsMatchingMask(Event::maskFor(Event::Type::LeftMouseDown),
                                                              [&](const Event&) { ++global; });
    uint64_t b = Event::addLocalMonitorForEventsMatchingMask(Event::kAnyEventMask, [&](const Event& e) {
        ++local;
        return std::optional<Event>(e);
    });
    headless().clickElsewhere({500, 500});
    // The extra argument makes an event outside the LeftMouseDown mask, so the global count stays
    // at 1. The local monitor takes any event and still sees neither click, since both belong to
    // other applications.
    headless().clickElsewhere({500, 500}, 1);
    EXPECT_EQ(global, 1);
    EXPECT_EQ(local, 0);
    Event::removeMonitor(a);
    Event::removeMonitor(b);
    headless().clickElsewhere({500, 500});
    EXPECT_EQ(global, 1);
}

TEST_F(ApplicationTest, MediaKeysArriveAsSystemDefinedEventsOfNoWindow) {
    std::vector<Event> seen;
    uint64_t monitor =
        Event::addLocalMonitorForEventsMatchingMask(Event::maskFor(Event::Type::SystemDefined), [&](const Event& e) {
            seen.push_back(e);
            return std::optional<Event>(e);
        });

    headless().mediaKeyDown(Event::kAuxKeyRewind, true);
    headless().pressMediaKey(Event::kAuxKeyPlay);
    Event::removeMonitor(monitor);

    // This must be an ASSERT: the loop below indexes expectedData1 by position, and a fourth event
    // would read past its three entries.
    ASSERT_EQ(seen.size(), 3u);
    const int64_t expectedData1[] = {0x140A01, 0x100A00, 0x100B00};
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].type(), Event::Type::SystemDefined);
        EXPECT_EQ(seen[i].subtype(), Event::kAuxControlButtonsSubtype);
        EXPECT_EQ(seen[i].data1(), expectedData1[i]) << i;
        EXPECT_EQ(seen[i].windowNumber(), 0);
    }
}

TEST_F(ApplicationTest, HidingTakesWindowsOffScreenAndBack) {
    auto window = std::make_shared<Window>(Rect(0, 0, 100, 100), Window::kTitled);
    window->makeKeyAndOrderFront();
    app().hide();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(app().isHidden());
    app().unhide();
    EXPECT_TRUE(window->isVisible());
    // Coming back on screen is not enough; the window must also be in front again.
    EXPECT_EQ(app().orderedWindows().front(), window.get());
    EXPECT_TRUE(app().setActivationPolicy(Application::ActivationPolicy::Accessory));
    EXPECT_EQ(app().activationPolicy(), Application::ActivationPolicy::Accessory);
    // Files dropped on a window reach the delegate through applicationOpenFiles.
    headless().dropFiles(*window, {10, 10}, {"/music/song.flac"});
    EXPECT_EQ(delegate.log.back(), "open:/music/song.flac");
}

// Records what the application asks of the task bar.
class TaskbarRecordingServer : public HeadlessWindowServer {
public:
    // Appends every request, repeats included, so a comparison with the full list also catches a
    // needless second request.
    void setShowsInTaskbar(bool shows) override { shown.push_back(shows); }
    std::vector<bool> shown;
};

TEST(ApplicationTaskbarTest, AccessoryLeavesTheTaskBarOnlyWhileATrayShowsAnItem) {
    using Policy = Application::ActivationPolicy;
    auto server = std::make_unique<TaskbarRecordingServer>();
    // Taken before the move: the application owns the server from then on, and this reference is
    // valid only as long as the application keeps it.
    TaskbarRecordingServer& taskbar = *server;
    Application application(std::move(server));
    struct Step {
        std::function<void()> change;
        Policy applied;
        std::vector<bool> shown; // every request to the task bar so far
    };
    // The steps build on each other, so their order matters. Accessory is applied only once a tray
    // shows the item; until then Regular stays applied and the list holds just {true}. Losing the
    // tray brings back Regular and a second true. The next two steps leave Regular applied and add
    // no request, and Prohibited ends with false.
    const Step steps[] = {
        {[&] { application.setActivationPolicy(Policy::Accessory); }, Policy::Regular, {true}},
        {[&] { application.setStatusItemShownInTray(true); }, Policy::Accessory, {true, false}},
        {[&] { application.setStatusItemShownInTray(false); }, Policy::Regular, {true, false, true}},
        {[&] { application.setActivationPolicy(Policy::Regular); }, Policy::Regular, {true, false, true}},
        {[&] { application.setStatusItemShownInTray(true); }, Policy::Regular, {true, false, true}},
        {[&] { application.setActivationPolicy(Policy::Prohibited); }, Policy::Prohibited, {true, false, true, false}},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        steps[i].change();
        EXPECT_EQ(application.appliedActivationPolicy(), steps[i].applied) << "step " << i;
        EXPECT_EQ(taskbar.shown, steps[i].shown) << "step " << i;
    }
    EXPECT_EQ(application.activationPolicy(), Policy::Prohibited);
}

TEST_F(ApplicationTest, AWindowThatCannotHideStaysOnScreenWhenTheApplicationHides) {
    auto stays = std::make_shared<Window>(Rect(0, 0, 100, 100), Window::kBorderless);
    auto goes = std::make_shared<Window>(Rect(200, 0, 100, 100), Window::kTitled);
    EXPECT_TRUE(stays->canHide());
    stays->setCanHide(false);
    EXPECT_FALSE(stays->canHide());
    stays->orderFront();
    goes->orderFront();
    app().hide();
    EXPECT_TRUE(stays->isVisible());
    // Asks the server as well as the window, so the window's own flag cannot hide a disagreement
    // between the two.
    EXPECT_TRUE(headless().isOnScreen(*stays));
    EXPECT_FALSE(goes->isVisible());
    app().unhide();
    EXPECT_TRUE(goes->isVisible());
    EXPECT_TRUE(stays->isVisible());
    // A window that may hide again is taken along next time.
    stays->setCanHide(true);
    app().hide();
    EXPECT_FALSE(stays->isVisible());
    app().unhide();
    EXPECT_TRUE(stays->isVisible());
}

TEST_F(ApplicationTest, ScreensComeFromTheWindowServer) {
    headless().setScreens(
        {Screen({0, 0, 1440, 900}, {0, 0, 1440, 875}, 2.0), Screen({1440, 0, 800, 600}, {1440, 0, 800, 600}, 1.0)});
    ASSERT_EQ(Screen::screens().size(), 2u);
    EXPECT_EQ(Screen::mainScreen()->backingScaleFactor(), 2.0);
    // x = 1500 lies on the second screen, which spans 1440 to 2240. Making the window key moves
    // mainScreen() there from the first screen, and the window takes that screen's scale of 1.
    auto window = std::make_shared<Window>(Rect(1500, 100, 100, 100), Window::kTitled);
    window->makeKeyAndOrderFront();
    EXPECT_EQ(Screen::mainScreen()->frame(), Rect(1440, 0, 800, 600));
    EXPECT_EQ(window->backingScaleFactor(), 1.0);
    window->center();
    // Centred on its own screen: 1440 + 800 / 2 = 1840.
    EXPECT_EQ(window->frame().midX(), 1840);
}

} // namespace
} // namespace ui
