/*
 * Tests storyboards from registration to a performed segue, using one definition with a main
 * window, a settings page, an embedded page and a pop-over page. The settings controller appends
 * its callbacks to a log, and the tests compare that log to check which callbacks ran and in what
 * order. The fixture registers the definition before each test, and each test then builds its own
 * storyboard and controllers from it.
 */
#include "platform/ui/Storyboard.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowController.h"
#include "platform/ui/testsupport/UiTest.h"

namespace ui {
namespace {

// A scene's controller: an outlet and an action wired by the storyboard, and the segue it prepares.
class SettingsController : public ViewController {
public:
    std::shared_ptr<Button> closeButton; // outlet
    std::shared_ptr<View> container;     // outlet for the embedded page
    std::vector<std::string> log;
    // Not owned; set while the embed segue prepares, and valid afterwards because the controller
    // has the page as a child.
    ViewController* embedded = nullptr;

    void closeClicked(Button*) { log.push_back("close"); }
    void viewDidLoad() override { log.push_back("didLoad"); }
    void viewWillAppear() override { log.push_back("willAppear"); }
    void viewDidAppear() override { log.push_back("didAppear"); }
    void viewDidDisappear() override { log.push_back("didDisappear"); }
    void prepareForSegue(StoryboardSegue& segue, ActionTarget*) override {
        log.push_back("prepare " + segue.identifier());
        if (segue.identifier() == "AboutSegue") {
            embedded = dynamic_cast<ViewController*>(segue.destinationController().get());
        }
        if (segue.identifier() == "ShowDetails") {
            auto details = std::dynamic_pointer_cast<ViewController>(segue.destinationController());
            // Stored as a std::string on purpose: the test reads it back with
            // std::any_cast<std::string>, which demands exactly that type and would throw for a
            // string literal's pointer.
            details->setRepresentedObject(std::string("volume"));
        }
    }
};

class MainWindowController : public WindowController {
public:
    void windowDidLoad() override { loaded = true; }
    bool loaded = false;
};

void defineSettingsStoryboard(Storyboard& storyboard) {
    storyboard.addScene("Settings", [](Storyboard&) {
        auto controller = std::make_shared<SettingsController>();
        auto view = std::make_shared<View>(Rect(0, 0, 300, 200));
        controller->closeButton = Button::buttonWithTitle("Close", controller.get(),
                                                          Action("closeClicked:", &SettingsController::closeClicked));
        view->addSubview(controller->closeButton);
        controller->container = std::make_shared<View>(Rect(0, 50, 300, 150));
        view->addSubview(controller->container);
        // Handing over the finished view does not yet count as loading it. The embed segue and
        // viewDidLoad wait for loadViewIfNeeded, by which time the controller knows its
        // storyboard.
        controller->setView(view);
        return controller;
    });
    storyboard.addScene("About", [](Storyboard&) {
        auto about = std::make_shared<ViewController>();
        // Needs no size of its own, since embedding sets its frame to the container's bounds, here
        // 300 by 150.
        about->setView(std::make_shared<View>());
        return about;
    });
    storyboard.addScene("Details", [](Storyboard&) {
        auto details = std::make_shared<ViewController>();
        details->setView(std::make_shared<View>(Rect(0, 0, 120, 80)));
        return details;
    });
    storyboard.addScene("MainWindow", [](Storyboard& board) {
        auto controller = std::make_shared<MainWindowController>();
        controller->setWindow(std::make_shared<Window>(Rect(0, 0, 300, 200), Window::kTitled));
        // Goes through the storyboard rather than building the controller directly, so the nested
        // settings controller also receives its storyboard and scene identifier and can perform
        // segues.
        controller->setContentViewController(
            std::dynamic_pointer_cast<ViewController>(board.instantiateControllerWithIdentifier("Settings")));
        return controller;
    });
    storyboard.setInitialScene("MainWindow");
    Storyboard::Segue embed;
    embed.source = "Settings";
    embed.identifier = "AboutSegue";
    embed.destination = "About";
    embed.kind = StoryboardSegue::Kind::Embed;
    // The cast holds because the segue's source is the "Settings" scene, whose factory makes a
    // SettingsController.
    embed.container = [](ViewController& source) { return static_cast<SettingsController&>(source).container.get(); };
    storyboard.addSegue(embed);
    Storyboard::Segue details;
    details.source = "Settings";
    details.identifier = "ShowDetails";
    details.destination = "Details";
    details.kind = StoryboardSegue::Kind::Popover;
    details.preferredEdge = RectEdge::MinY;
    storyboard.addSegue(details);
}

class StoryboardTest : public test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Registering the same name again for the next test simply replaces the earlier
        // definition.
        Storyboard::registerStoryboard("TestSettings", defineSettingsStoryboard);
    }
};

TEST_F(StoryboardTest, InstantiatesByIdentifierWithOutletsActionsAndEmbeddedScenes) {
    auto storyboard = Storyboard::storyboardWithName("TestSettings");
    ASSERT_TRUE(storyboard);
    auto controller =
        std::dynamic_pointer_cast<SettingsController>(storyboard->instantiateControllerWithIdentifier("Settings"));
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->storyboard(), storyboard);
    EXPECT_EQ(controller->sceneIdentifier(), "Settings");
    ASSERT_TRUE(controller->closeButton);
    // Clicked before the view is loaded, which is why "close" leads the expected log.
    controller->closeButton->performClick(nullptr);
    // The embed segue ran while the view loaded, before viewDidLoad.
    controller->loadViewIfNeeded();
    EXPECT_EQ(controller->log, (std::vector<std::string>{"close", "prepare AboutSegue", "didLoad"}));
    ASSERT_TRUE(controller->embedded);
    EXPECT_EQ(controller->childViewControllers().size(), 1u);
    EXPECT_TRUE(controller->embedded->view()->isDescendantOf(controller->container.get()));
}

TEST_F(StoryboardTest, TheInitialWindowControllerShowsItsContentWhichAppears) {
    auto windowController = std::dynamic_pointer_cast<MainWindowController>(
        Storyboard::storyboardWithName("TestSettings")->instantiateInitialController());
    ASSERT_TRUE(windowController);
    // Checked before showWindow: a window set by the factory is already reported as loaded once
    // the scene has been instantiated.
    EXPECT_TRUE(windowController->loaded);
    auto content = std::dynamic_pointer_cast<SettingsController>(windowController->contentViewController());
    ASSERT_TRUE(content);
    EXPECT_EQ(windowController->window()->contentView(), content->view());
    // Drops what loading logged, so the comparison below sees only the callbacks caused by showing
    // the window.
    content->log.clear();
    windowController->showWindow(nullptr);
    EXPECT_EQ(content->log, (std::vector<std::string>{"willAppear", "didAppear"}));
    windowController->close();
    EXPECT_EQ(content->log.back(), "didDisappear");
}

TEST_F(StoryboardTest, PerformsASegueThatCallsPrepareForSegue) {
    // No variable holds the storyboard, so the segue performed below depends on the controllers
    // having kept it.
    auto windowController = std::dynamic_pointer_cast<WindowController>(
        Storyboard::storyboardWithName("TestSettings")->instantiateInitialController());
    windowController->showWindow(nullptr);
    auto settings = std::dynamic_pointer_cast<SettingsController>(windowController->contentViewController());
    // The button is a view, so performSegue makes it the pop-over's anchor.
    settings->performSegueWithIdentifier("ShowDetails", settings->closeButton.get());
    // Being the last entry, it also shows that the settings page got no disappear callback when
    // the pop-over opened.
    EXPECT_EQ(settings->log.back(), "prepare ShowDetails");
    auto presented = settings->presentedViewControllers();
    ASSERT_EQ(presented.size(), 1u);
    EXPECT_EQ(std::any_cast<std::string>(presented[0]->representedObject()), "volume");
    EXPECT_TRUE(presented[0]->isViewAppeared()); // in a pop-over at the button
    settings->dismissViewController(presented[0]);
    EXPECT_FALSE(presented[0]->isViewAppeared());

    // Capturing starts only now, so the match must come from the unknown segue, which is logged
    // and otherwise ignored.
    fnd::LogCapture log;
    settings->performSegueWithIdentifier("NoSuchSegue", nullptr);
    EXPECT_TRUE(log.contains("NoSuchSegue"));
    EXPECT_FALSE(Storyboard::storyboardWithName("NoSuchStoryboard"));
}

} // namespace
} // namespace ui
