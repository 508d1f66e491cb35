/*
 * Drives the surround extension's pop-over through the real router and checks how it opens, looks,
 * closes, opens its links and highlights its description. The fixture installs the main window's
 * start-up, registers the real controller over it and then installs the router, with a close
 * animation that ends at once and a URL opener that only records. Tests open the pop-over through
 * the content routing, as the title bar does, and get the controller back from the router. Closing
 * can leave work on the main run loop, so it is drained before lifetimes are checked and before
 * the main window is closed.
 */
#include "app/effectsui/OVSurroundExtensionUIController.h"

#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVFont.h"
#include "app/effectsui/testsupport/EffectsPanelWorld.h"
#include "app/effectsui/testsupport/TextBundle.h"
#include "app/mainwindow/OVMainContentRouting.h"
#include "app/mainwindow/OVMainWindowStartup.h"
#include "app/mainwindow/OVRouter.h"
#include "app/settings/OVConfig.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Application.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Nib.h"
#include "platform/ui/Popover.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/SnapshotComparison.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using effectsuitest::EffectsPanelWorld;
using effectsuitest::TextBundle;
using Controller = OVSurroundExtensionUIController;

// Holds both highlight phrases, so the snapshot shows the two looks of the text.
constexpr const char* kDescription =
    "Get 5.1 surround sound on Netflix in your browser: the extension hands the film's channels to Orvo 3D.";

fs::path snapshotFolder() {
#ifdef ORVO_EFFECTSUI_SNAPSHOTS
    return ORVO_EFFECTSUI_SNAPSHOTS;
#else
    return fs::path(__FILE__).parent_path() / "testdata" / "snapshots";
#endif
}

// The two highlight phrases have no entry here. The tests count on a key without an entry coming
// back as itself, which makes the phrase searched for equal to its key.
std::map<std::string, std::string> texts(const std::string& description) {
    return {{Controller::kTitleKey, "5.1 Netflix"},
            {Controller::kDescriptionKey, description},
            {Controller::kDownloadKey, "Download from below link"},
            {Controller::kWebstoreKey, "(for Chrome)"},
            {Controller::kAppstoreKey, "(for Safari)"}};
}

// The main window under the real router, the pop-over registered under its class name in place of the stand-in.
class SurroundExtensionPopoverTest : public ::testing::Test {
protected:
    void SetUp() override {
        OVMainWindowStartup::install();
        // Comes after the start-up, whose own entry for the class name it has to replace.
        Controller::registerClass();
        router = OVRouter::install();
        router->setStatusBar(&bar);
        // Calling done() at once finishes a window's close inside the call, with no time to wait
        // for.
        router->setCloseAnimation(
            [](const std::shared_ptr<ui::Window>&, ui::Rect, double, std::function<void()> done) { done(); });
        // Records the address and reports success, so no browser is started.
        ui::Application::shared().setURLOpener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }
    void TearDown() override {
        // A test that failed halfway may leave the pop-over up; it is closed before the window
        // under it.
        if (auto shown = controller()) {
            shown->closePopover();
        }
        drain();
        if (auto window = router->getAppWindow()) {
            window->performClose();
        }
        // The registries outlive the test, so the class and the interface are taken out for
        // whichever test runs next.
        ui::ClassRegistry::registerClass(Controller::kClassName, nullptr);
        ui::Nib::unregisterNib(Controller::kNibName);
    }
    // As the title bar's menu item with tag 8 asks.
    std::shared_ptr<Controller> open(int64_t mode = 0) {
        // The point does not matter here, since the pop-over centres itself whatever it is given.
        OVMainContentRouting::shared().showSurroundExtensionCommunicationWindowAt({0, 0}, mode);
        return controller();
    }
    // Null when the router holds no controller and also when it holds one of another class, so a
    // failed open() can mean either.
    std::shared_ptr<Controller> controller() const {
        return std::dynamic_pointer_cast<Controller>(router->surroundExtensionCommunicationWC());
    }
    // Work run in one pass may queue more for the next, hence several passes; the fixed count
    // keeps a queue that refills itself from hanging the test.
    static void drain() {
        for (int pass = 0; pass < 5; ++pass) {
            fnd::RunLoop::main().runOnce();
        }
    }
    ui::View& mainView() { return *router->ov_mainViewController()->view(); }
    // The anchor is recognised by its size alone, so one left behind by an earlier opening is
    // counted as well.
    size_t anchorsInMainView() {
        size_t anchors = 0;
        for (const auto& view : mainView().subviews()) {
            anchors += view->frame().size == ui::Size{1, 1} ? 1 : 0;
        }
        return anchors;
    }

    EffectsPanelWorld world;
    TextBundle bundle{texts(kDescription)};
    // The router is given this bar's address, so the bar is declared first and outlives the
    // fixture's hold on the router.
    ui::StatusBar bar{false};
    std::shared_ptr<OVRouter> router;
    std::vector<std::string> opened;
};

TEST_F(SurroundExtensionPopoverTest, OpeningWithTheMainWindowClosedShowsItThenOnePopoverCentredOverTheMainView) {
    // Makes sure the opening really goes through the branch that shows the main window.
    ASSERT_FALSE(router->isMainWindowVisible());
    auto shown = open();
    ASSERT_TRUE(shown) << "the router made the stand-in, not the pop-over";
    EXPECT_TRUE(router->isMainWindowVisible());
    ASSERT_TRUE(shown->popover() && shown->popover()->isShown());
    const ui::Popover& popover = *shown->popover();
    EXPECT_EQ(popover.behavior(), ui::Popover::Behavior::Transient);
    EXPECT_FALSE(popover.animates());
    EXPECT_EQ(popover.appearanceName(), ui::Appearance::kVibrantDark);
    EXPECT_EQ(popover.contentViewController()->view(), shown->customBGView);

    // The bubble's content sits over the middle of the main view; the anchor then waits out of the way, in it.
    const ui::Rect main = mainView().convertRectToScreen(mainView().bounds());
    const ui::Rect content = shown->customBGView->convertRectToScreen(shown->customBGView->bounds());
    EXPECT_EQ(content.size, Controller::kContentSize);
    // The anchor spans the point just left of the middle, so its centre is off by 0.5, which the
    // tolerance of 1 covers.
    EXPECT_LE(std::abs(content.midX() - main.midX()), 1.0);
    // The content stands off its anchor by the arrow, so the vertical tolerance grows by the
    // arrow's length.
    EXPECT_LE(std::abs(content.midY() - main.midY()), 1.0 + ui::Popover::kArrowLength);
    ASSERT_TRUE(shown->refView());
    EXPECT_EQ(shown->refView()->superview(), &mainView());
    EXPECT_EQ(shown->refView()->frame(), (ui::Rect{-200, -200, 1, 1}));
    // Taken before a layout and a display pass, either of which would show a pop-over that follows
    // its anchor to the parking place.
    const ui::Rect placed = popover.window()->frame();
    mainView().layoutSubtreeIfNeeded();
    popover.window()->displayIfNeeded();
    EXPECT_EQ(popover.window()->frame(), placed) << "the pop-over stays where it opened";

    // A second request while shown changes nothing, not even a text changed since.
    const std::weak_ptr<ui::Popover> first = shown->popover();
    // The edit is a probe: a second load or a second styling would overwrite it.
    shown->titleLabel->setStringValue("edited");
    EXPECT_EQ(open(), shown);
    EXPECT_EQ(shown->popover(), first.lock());
    EXPECT_EQ(shown->titleLabel->stringValue(), "edited");
    EXPECT_EQ(anchorsInMainView(), 1u);
}

// Every mode the callers may pass gives the plain look: the store buttons at the bottom of the view, the title 40
// below the top, title bar shown, the heading and the bottom bar hidden.
TEST_F(SurroundExtensionPopoverTest, EveryModeTakesThePlainLookWithTheTextsOfTheTable) {
    for (const int64_t mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        auto shown = open(mode);
        ASSERT_TRUE(shown);
        // The controller still remembers the mode it was asked for; only its look ignores it.
        EXPECT_EQ(shown->appearanceMode(), mode);
        // The frames checked below come from constraints, so the layout has to run first.
        shown->customBGView->layoutSubtreeIfNeeded();
        EXPECT_EQ(shown->storeButtonContainerSuperviewBottomConstraint->priority(), 750);
        EXPECT_EQ(shown->storeButtonContainerBottomBarBottomConstraint->priority(), 250);
        EXPECT_DOUBLE_EQ(shown->storeButtonContainer->frame().minY(), 20);
        EXPECT_DOUBLE_EQ(shown->titleTopConstraint->constant(), Controller::kTitleTop);
        // With y growing upward, 40 below the top means an upper edge at 372 - 40 = 332.
        EXPECT_DOUBLE_EQ(shown->titleLabel->frame().maxY(), Controller::kContentSize.height - Controller::kTitleTop);
        EXPECT_TRUE(shown->bottomBar->isHidden());
        EXPECT_TRUE(shown->whatsNewHeading->isHidden());
        EXPECT_FALSE(shown->titleBar->isHidden());
        EXPECT_EQ(shown->customBGView->backgroundColor(), ui::Color::rgb(0.09765625, 0.0859375, 0.08203125));
        EXPECT_EQ(shown->titleLabel->stringValue(), "5.1 Netflix");
        EXPECT_EQ(shown->downloadLinkLabel->stringValue(), "Download from below link");
        EXPECT_EQ(shown->webstoreLabel->stringValue(), "(for Chrome)");
        EXPECT_EQ(shown->appstoreLabel->stringValue(), "(for Safari)");
        EXPECT_EQ(shown->descriptionTextView->string(), kDescription);
        EXPECT_EQ(shown->descriptionTextView->alignment(), ui::TextAlignment::Justified);
        // Closing makes the router let go, so the next mode gets a controller of its own rather
        // than the one already shown.
        shown->closePopover();
        drain();
    }
}

// Whichever way it closes, the anchor goes, the router lets go of the controller, and the next opening loads the
// interface afresh in a new controller.
TEST_F(SurroundExtensionPopoverTest, AnyClosingReleasesTheControllerAndTheNextOpeningLoadsAFreshOne) {
    struct Case {
        const char* how;
        std::function<void(Controller&)> close;
    };
    const std::vector<Case> cases = {
        {"the close button", [](Controller& c) { c.closeButton->performClick(nullptr); }},
        {"the router", [this](Controller&) { router->closeSurroundExtensionCommunicationWC(); }},
        {"the router's auxiliary windows", [this](Controller&) { router->closeAuxiliaryWindows(); }},
        {"a click outside",
         [this](Controller&) {
             // The point (5, 5) lies in the window's corner, well away from the centred pop-over,
             // and a transient pop-over closes on such a click.
             world.headless().click(*router->getAppWindow(), {5, 5});
         }},
    };
    // Holding the last root view keeps its address from being used again, so a different pointer
    // really means a new interface.
    std::shared_ptr<OVCustomBackgroundView> previousInterface;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Only a weak reference is kept, as a strong one would hold the controller alive and
        // defeat the last check.
        std::weak_ptr<Controller> weak = open();
        ASSERT_FALSE(weak.expired());
        EXPECT_NE(weak.lock()->customBGView, previousInterface);
        previousInterface = weak.lock()->customBGView;
        // The temporary from lock() lives until the end of this statement, so the controller
        // survives its own closing.
        c.close(*weak.lock());
        // The router's hold and the anchor must be gone as soon as the close returns, before any
        // run loop pass.
        EXPECT_EQ(router->surroundExtensionCommunicationWC(), nullptr);
        EXPECT_EQ(anchorsInMainView(), 0u);
        // Queued work may still hold the controller for a while, so its end is only checked after
        // the queue has run.
        drain();
        EXPECT_TRUE(weak.expired());
    }
}

TEST_F(SurroundExtensionPopoverTest, TheStoreButtonsOpenTheirSecurePagesAndLeaveThePopoverUp) {
    auto shown = open();
    ASSERT_TRUE(shown);
    shown->webstoreButton->performClick(nullptr);
    // The second address depends on the button's tag of 1 reaching didTapDownload; without it both
    // clicks would open the same page.
    shown->appstoreButton->performClick(nullptr);
    // Fatal, because the next lines index both entries.
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], OVConfig::surroundExtensionWebstoreLink());
    EXPECT_EQ(opened[1], OVConfig::surroundExtensionAppstoreLink());
    EXPECT_NE(opened[0], opened[1]);
    for (const std::string& url : opened) {
        // rfind with position 0 can only match at the very start, so this checks the scheme and
        // the host together.
        EXPECT_EQ(url.rfind("https://www.lumentide.com/", 0), 0u) << url;
    }
    EXPECT_TRUE(shown->popover()->isShown());
}

TEST_F(SurroundExtensionPopoverTest, LooksAsDrawn) {
    auto shown = open();
    ASSERT_TRUE(shown);
    ui::Window& window = *shown->popover()->window();
    // Constraints are resolved before the drawing is compared, so the picture does not depend on
    // an earlier display pass.
    window.contentView()->layoutSubtreeIfNeeded();
    EXPECT_TRUE(
        ui::test::matchesSnapshot(window, (snapshotFolder() / "surround-extension-popover.png").string(), {24, 300}));
}

// Only the first occurrence of each phrase is drawn in the highlight; a phrase the wording lacks is skipped.
TEST(SurroundExtensionDescriptionTest, TheFirstOccurrenceOfEachPhraseFoundIsHighlighted) {
    struct Case {
        const char* what;
        std::string description;
        std::vector<std::string> highlighted;
    };
    const std::vector<Case> cases = {
        {"both phrases", "Hear 5.1 surround sound on Netflix.", {"5.1 surround sound", "on Netflix"}},
        {"one phrase missing", "Hear 5.1 surround sound in films.", {"5.1 surround sound"}},
        {"neither phrase", "Hear films in surround.", {}},
        {"repeated phrase", "on Netflix, and again on Netflix", {"on Netflix"}},
        {"wide characters before", "Écoutez « 5.1 surround sound » on Netflix", {"5.1 surround sound", "on Netflix"}},
    };
    // This test sets up its own world instead of using the fixture, because the fixture fixes one
    // description while each case here needs another.
    EffectsPanelWorld world;
    OVMainWindowStartup::install();
    Controller::registerClass();
    auto router = OVRouter::install();
    ui::StatusBar bar{false};
    router->setStatusBar(&bar);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // In place before the opening, since the texts are read from the bundle when the interface
        // is styled, and kept until the case ends.
        TextBundle bundle(texts(c.description));
        OVMainContentRouting::shared().showSurroundExtensionCommunicationWindowAt({0, 0}, 0);
        auto shown = std::dynamic_pointer_cast<Controller>(router->surroundExtensionCommunicationWC());
        ASSERT_TRUE(shown);
        const ui::AttributedString& text = shown->descriptionTextView->attributedString();
        EXPECT_EQ(text.string(), c.description);
        // The highlight is told by its white, as both faces may fall back to one font on a machine without them.
        const ui::Color white = ui::Color::rgb(0.99609375, 0.99609375, 0.99609375);
        std::vector<std::string> found;
        // Each run in the highlight colour becomes one entry, in text order. Where the phrases
        // stand side by side, the space between them keeps the base colour, so they still give two
        // entries.
        for (const auto& run : text.runs()) {
            const bool highlighted = run.attributes.foregroundColor == white;
            if (highlighted) {
                found.push_back(text.substring(run.range).string());
            } else {
                EXPECT_EQ(run.attributes.foregroundColor, ui::Color::rgb(0.85546875, 0.85546875, 0.85546875, 0.8));
            }
            EXPECT_EQ(run.attributes.font,
                      highlighted ? OVFont::SFUITextBoldFontWithSize(14) : OVFont::SFUITextRegularFontWithSize(14));
            // Checked on the highlighted runs too: the highlight must add to the base look without
            // dropping its paragraph style.
            ASSERT_TRUE(run.attributes.paragraphStyle);
            EXPECT_DOUBLE_EQ(run.attributes.paragraphStyle->lineSpacing(), 2);
        }
        EXPECT_EQ(found, c.highlighted);
        // The router has to release this controller, or the next case would find the pop-over
        // still up with the old description.
        shown->closePopover();
        for (int pass = 0; pass < 5; ++pass) {
            fnd::RunLoop::main().runOnce();
        }
    }
    // Ends as the fixture's TearDown does, since this test shares the same registries and router.
    if (auto window = router->getAppWindow()) {
        window->performClose();
    }
    ui::ClassRegistry::registerClass(Controller::kClassName, nullptr);
    ui::Nib::unregisterNib(Controller::kNibName);
}

} // namespace
