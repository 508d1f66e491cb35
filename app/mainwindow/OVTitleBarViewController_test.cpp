/*
 * Exercises the title bar controller inside a real window, with a router installed as the shared
 * one that writes down each request as text instead of acting on it. A test sets the router's
 * screen and tips fields, shows the bar, then drives it by direct calls, menu choices, posted
 * notifications or steps of the test clock. It then compares the recorded calls and the state of
 * the bar's views. The screen, the tips version, the update flag and the build edition have to be
 * set before the bar is shown, because it reads them as it appears.
 */
#include "app/mainwindow/OVTitleBarViewController.h"

#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVCustomPopOverWC.h"
#include "app/controls/OVTextButton.h"
#include "app/controls/OVThemeColor.h"
#include "app/core/OVCoreEnvironment.h"
#include "app/mainwindow/OVMainContentRouting.h"
#include "app/mainwindow/OVMainWindowEdition.h"
#include "app/mainwindow/OVTitleBarMenuButton.h"
#include "app/settings/OVConfig.h"
#include "app/settings/OVDefaults.h"
#include "app/settings/testsupport/TemporaryHome.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Nib.h"
#include "platform/ui/RecordingCanvas.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Records what the bar asks of the router and answers the tips list it is given.
class RecordingRouting : public OVMainContentRouting {
public:
    // Answers from a field the test sets before the bar is shown; the bar's choice of visible
    // controls depends on it.
    OVActiveScreen activeScreen() const override { return screen; }
    // Page and section are folded into one string, so showSetting(false, 2) is recorded as "about
    // 2". Comparing the whole list then checks the call, its arguments, its order and the absence
    // of other calls at once.
    void showSetting(bool settingsPage, int section) override {
        calls.push_back(std::string(settingsPage ? "settings " : "about ") + std::to_string(section));
    }
    // Derived from the same field as activeScreen(), so the two answers cannot contradict each
    // other within a test.
    bool isSettingsShown() const override { return screen == OVActiveScreen::eSettingScreen; }
    void returnToPreviousScreen() override { calls.emplace_back("return"); }
    void showSettingsScreen(const std::string& entry, const std::string& later, int tab, int section) override {
        calls.push_back("settings screen " + entry + "/" + later + " " + std::to_string(tab) + " " +
                        std::to_string(section));
    }
    // std::to_string prints floating-point coordinates with six decimals, which is why a point at
    // the origin is expected as "0.000000,0.000000".
    void showSurroundExtensionCommunicationWindowAt(ui::Point point, int64_t mode) override {
        calls.push_back("surround extension " + std::to_string(point.x) + "," + std::to_string(point.y) + " " +
                        std::to_string(mode));
    }
    void showFeatureTipsDescriptionWindowWithDescriptionNib(const std::string& nib) override {
        calls.push_back("tip description " + nib);
    }
    void showFeatureTipsInFullscreen() override { calls.emplace_back("tips fullscreen"); }
    void closeFeatureTips() override { calls.emplace_back("close tips"); }
    void terminate() override { calls.emplace_back("terminate"); }
    void openURL(const std::string& url) override { calls.push_back("open " + url); }
    std::optional<int64_t> featureTipsVersion() const override { return tipsVersion; }
    std::optional<std::vector<FeatureTip>> featureTips() const override { return tips; }
    // Records the identifier and then still calls the base implementation, so the view is handled
    // as with the plain router. The tool-tip test relies on both halves: the recorded list and the
    // text on the button.
    void registerToolTip(const std::string& identifier, ui::View& view, const std::string& description) override {
        toolTips.push_back(identifier);
        OVMainContentRouting::registerToolTip(identifier, view, description);
    }
    // Pushes the optional itself: an empty one is an entry too. The list's size therefore counts
    // the calls, while the entry tells on (true) from off (no value).
    void setTestConfigInfo(std::optional<bool> identifySource) override { testConfig.push_back(identifySource); }

    OVActiveScreen screen = OVActiveScreen::eMainScreen;
    // No value means the router knows no tips version, which the bar must treat as nothing new.
    std::optional<int64_t> tipsVersion;
    std::optional<std::vector<FeatureTip>> tips;
    std::vector<std::string> calls;
    std::vector<std::string> toolTips;
    std::vector<std::optional<bool>> testConfig;
};

// Gives each test its own temporary home, router and, on request, a bar in a window. The base
// class supplies the clock that the timing tests advance by hand.
class OVTitleBarViewControllerTest : public ui::test::UiTest {
protected:
    // The home and the router are in place before a test can create a bar, since the bar consults
    // the router as soon as it appears.
    void SetUp() override {
        UiTest::SetUp();
        home_ = std::make_unique<settings::test::TemporaryHome>();
        routing_ = std::make_shared<RecordingRouting>();
        OVMainContentRouting::setShared(routing_);
    }
    void TearDown() override {
        // The window and the bar go first, while the router and the home still exist for whatever
        // the bar does on its way out. Clearing them in the opposite order would leave a live bar
        // without its router.
        window_.reset();
        bar_.reset();
        OVMainContentRouting::setShared(nullptr);
        // The sign-out entry is static and outlives the bar. Its functions capture local variables
        // of the test body by reference, so an entry left behind would reach into a finished test.
        // The reset of the core environment below does the same for the mail and event hooks.
        OVTitleBarViewController::setSignOutEntry({});
        OVCoreEnvironment::reset();
        home_.reset();
        UiTest::TearDown();
    }

    // The bar on screen in a window of the main window's width.
    OVTitleBarViewController& showBar() {
        // Each call makes a new bar and window and drops the previous ones, so a reference
        // returned by an earlier call must not be used afterwards. Ordering the window to the
        // front is what makes the bar appear, and with it run its start-up choices.
        bar_ = std::make_shared<OVTitleBarViewController>();
        window_ = std::make_shared<ui::Window>(ui::Rect{100, 600, 1100, 50}, ui::Window::kBorderless);
        window_->setContentViewController(bar_);
        window_->orderFront();
        return *bar_;
    }

    std::unique_ptr<settings::test::TemporaryHome> home_;
    std::shared_ptr<RecordingRouting> routing_;
    std::shared_ptr<OVTitleBarViewController> bar_;
    std::shared_ptr<ui::Window> window_;
};

// The texts the bar draws, hidden views skipped as on screen.
std::vector<std::string> drawnTexts(ui::View& root) {
    // The canvas has the root view's size and the scope keeps the context current until the
    // function returns. Going through drawHierarchy instead of reading the labels means a text
    // counts just when it is really painted, so a label inside a hidden parent is left out.
    ui::RecordingCanvas canvas({root.frame().size.width, root.frame().size.height});
    ui::GraphicsContext context(canvas, false);
    ui::GraphicsContext::Scope scope(context);
    root.drawHierarchy(context, root.frame());
    std::vector<std::string> texts;
    for (const auto& op : canvas.operations(ui::RecordingCanvas::Operation::Kind::Text)) {
        texts.push_back(op.text);
    }
    return texts;
}

// Compares whole strings, not parts: looking for "Close" does not match a longer text that
// contains it.
bool contains(const std::vector<std::string>& texts, const std::string& text) {
    for (const auto& t : texts) {
        if (t == text) {
            return true;
        }
    }
    return false;
}

// The rows 10, 12 and -5 have no entry in MenuTag and so take the same route as tag 0. The
// trailing 2 in "settings 2" and "about 2" is the section number handed to the router.
TEST_F(OVTitleBarViewControllerTest, MenuSelectionGoesByTagAndUnknownTagsOpenTheSettingsPage) {
    struct Case {
        int tag;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {0, {"settings 2"}},
        {10, {"settings 2"}},
        {12, {"settings 2"}},
        {-5, {"settings 2"}},
        {2, {"about 2"}},
        {4, {"terminate"}},
        {8, {"surround extension 0.000000,0.000000 0"}},
        {11, {"settings screen AudioTabUpgradeComponent/Upgrade Later 1 2"}},
    };
    auto& bar = showBar();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        // One bar serves all the rows, so the list is emptied first; otherwise each row would also
        // see the calls of the rows before it.
        routing_->calls.clear();
        bar.selectMenuItemWithTag(c.tag);
        EXPECT_EQ(routing_->calls, c.calls);
    }
}

// Covers the route from a click through the button's menu to the router, whereas the table test
// above calls the selection method directly.
TEST_F(OVTitleBarViewControllerTest, ChoosingAnItemOfTheMenuButtonSendsItsTagAndResetsTheFace) {
    auto& bar = showBar();
    // Stands in for the user: when the button would present its menu, this function returns the
    // index of the item to choose. It stays in force until the presenter leaves scope.
    ui::PopUpButton::ScopedMenuPresenter presenter([](ui::PopUpButton& button) {
        return button.indexOfItemWithTag(OVTitleBarViewController::kAboutTag);
    });
    std::string imageWhileOpen;
    bar.popUpButton->performClick(nullptr);
    EXPECT_EQ(routing_->calls, std::vector<std::string>{"about 2"});
    EXPECT_EQ(bar.menuImageName(), OVTitleBarViewController::kMenuImage);
    // The chosen item must not remain selected; after the action the button is back at index 0.
    EXPECT_EQ(bar.popUpButton->indexOfSelectedItem(), 0);

    // The pressed face exists only between opening and closing, and performClick has already
    // finished both. Calling menuWillOpen() alone leaves the bar in the open state, where the face
    // can be read.
    bar.menuWillOpen();
    EXPECT_EQ(bar.menuImageName(), OVTitleBarViewController::kMenuPressedImage);
}

// The toolkit's menus are dark: every item shown carries the bar's light text colour, and the surround item a
// title of words rather than its key.
TEST_F(OVTitleBarViewControllerTest, MenuItemsCarryTheBarsTextColourAndReadableTitles) {
    auto& bar = showBar();
    int shown = 0;
    for (const auto& item : bar.popUpButton->itemArray()) {
        // Items with a negative tag and hidden ones are not part of what the user sees. "Sign Out"
        // falls out here because no sign-out entry is installed in this test.
        if (item->tag() < 0 || item->isHidden()) {
            continue;
        }
        ++shown;
        SCOPED_TRACE(item->title());
        ASSERT_TRUE(item->attributedTitle());
        const auto& runs = item->attributedTitle()->runs();
        // Stops the test before front() is called on an empty list of runs.
        ASSERT_FALSE(runs.empty());
        EXPECT_EQ(runs.front().attributes.foregroundColor, OVThemeColor::settingsText());
        EXPECT_EQ(runs.front().attributes.font, ui::Font::systemFont(14));
    }
    // Without this count the loop would pass even if it skipped every item. A change to the menu's
    // visible entries has to change this number too.
    EXPECT_EQ(shown, 6);
    const int surround = bar.popUpButton->indexOfItemWithTag(OVTitleBarViewController::kSurroundExtensionTag);
    // The index is used to fetch an item next, so a tag that was not found has to end the test
    // here.
    ASSERT_GE(surround, 0);
    EXPECT_EQ(bar.popUpButton->itemAtIndex(surround)->attributedTitle()->string(), "5.1 Surround on Netflix");
}

// "Sign Out" is offered while someone is signed in, and only then: the item follows the account store's changes and
// is checked again as the menu opens; a choice from a menu opened before the account went signs nothing out.
TEST_F(OVTitleBarViewControllerTest, SignOutIsOfferedOnlyWhileSomeoneIsSignedIn) {
    // Both variables are captured by reference in the entry below, so the test can sign the user
    // in or out by flipping the flag, without installing a new entry.
    bool signedIn = false;
    int signOuts = 0;
    auto& bar = showBar();
    // Looks the item up by tag on each use, so the checks always see the menu's present item and
    // do not depend on its position.
    auto item = [&] {
        return bar.popUpButton->itemAtIndex(
            bar.popUpButton->indexOfItemWithTag(OVTitleBarViewController::kSignOutTag));
    };
    ASSERT_TRUE(item());
    EXPECT_TRUE(item()->isHidden()) << "nobody provides a sign-out";
    // Unknown tags open the settings page, but the sign-out tag must not fall through to that
    // route when there is nothing to call.
    bar.selectMenuItemWithTag(OVTitleBarViewController::kSignOutTag);
    EXPECT_TRUE(routing_->calls.empty()) << "the item is no settings entry";

    // With the entry set, opening the menu makes the bar ask isSignedIn(). It answers false, so
    // the item stays hidden although a sign-out is now available.
    OVTitleBarViewController::setSignOutEntry({[&] { return signedIn; }, [&] { ++signOuts; }});
    bar.menuWillOpen();
    EXPECT_TRUE(item()->isHidden()) << "nobody is signed in";

    // Flipping the flag tells the bar nothing by itself; the posted notification makes it ask
    // again and reveal the item.
    signedIn = true;
    fnd::NotificationCenter::defaultCenter().post(OVTitleBarViewController::kAccountUpdateNotification);
    EXPECT_FALSE(item()->isHidden());
    EXPECT_EQ(item()->attributedTitle()->string(), "Sign Out");
    EXPECT_EQ(item()->attributedTitle()->runs().front().attributes.foregroundColor, OVThemeColor::settingsText());
    {
        // The block limits the presenter to this one click, so the menu is not answered by it
        // later in the test.
        ui::PopUpButton::ScopedMenuPresenter presenter([](ui::PopUpButton& button) {
            return button.indexOfItemWithTag(OVTitleBarViewController::kSignOutTag);
        });
        bar.popUpButton->performClick(nullptr);
    }
    EXPECT_EQ(signOuts, 1);
    EXPECT_TRUE(routing_->calls.empty());

    // The account is gone but no notification has been posted yet, as with a menu left open. The
    // selection has to ask isSignedIn() again instead of relying on the item being visible, so the
    // count stays at 1. The notification afterwards hides the item.
    signedIn = false;
    bar.selectMenuItemWithTag(OVTitleBarViewController::kSignOutTag);
    EXPECT_EQ(signOuts, 1);
    fnd::NotificationCenter::defaultCenter().post(OVTitleBarViewController::kAccountUpdateNotification);
    EXPECT_TRUE(item()->isHidden());
}

// Both hooks capture the local lists by reference and are removed in TearDown. The support request
// and the analytics event must each happen exactly once for one choice.
TEST_F(OVTitleBarViewControllerTest, HelpSendsTheSupportRequestAndReportsIt) {
    std::vector<std::optional<std::string>> mails;
    std::vector<std::pair<int64_t, fnd::Dictionary>> events;
    OVCoreEnvironment::setSendSupportMail([&](const std::optional<std::string>& url) { mails.push_back(url); });
    OVCoreEnvironment::setTrackEvent(
        [&](int64_t event, const fnd::Dictionary& properties) { events.emplace_back(event, properties); });
    showBar().selectMenuItemWithTag(OVTitleBarViewController::kHelpTag);

    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0], OVConfig::helpLink());
    ASSERT_EQ(events.size(), 1u);
    // Written as a number rather than as kHelpAnalyticsEvent, so that a change to the constant is
    // noticed here.
    EXPECT_EQ(events[0].first, 19);
    const fnd::Dictionary expected{
        {"Vendor Name", OVConfig::resellerName()}, {"Type", "Help"}, {"Screen", "Main Widnow Menu"}};
    // The dictionaries are compared as a whole: a missing, additional or differently spelled entry
    // fails, so the texts here and in the bar have to change together.
    EXPECT_EQ(events[0].second, expected);
}

TEST_F(OVTitleBarViewControllerTest, TheThreeModesShowTheirOwnElements) {
    auto& bar = showBar();
    // One flag for each element, in the order used by the brace lists below; reordering the fields
    // would silently change the meaning of those lists.
    struct Visible {
        bool image, menu, profiles, preAmp, close, closeTips, title;
    };
    auto visible = [&]() {
        return Visible{!bar.titleImageView->isHidden(),  !bar.popUpButton->isHidden(),
                       !bar.profilesContainerView->isHidden(), !bar.preAmpView->isHidden(),
                       !bar.closeSettings->isHidden(),    !bar.closeTipsButton->isHidden(),
                       !bar.titleLabel->isHidden()};
    };
    // Compares field by field instead of as one value, so a failure names the element that is
    // wrong.
    auto expectVisible = [&](Visible v) {
        Visible actual = visible();
        EXPECT_EQ(actual.image, v.image);
        EXPECT_EQ(actual.menu, v.menu);
        EXPECT_EQ(actual.profiles, v.profiles);
        EXPECT_EQ(actual.preAmp, v.preAmp);
        EXPECT_EQ(actual.close, v.close);
        EXPECT_EQ(actual.closeTips, v.closeTips);
        EXPECT_EQ(actual.title, v.title);
    };

    EXPECT_EQ(bar.mode(), OVTitleBarViewController::Mode::Main);
    expectVisible({true, true, true, true, false, false, false});
    auto texts = drawnTexts(*bar.view());
    EXPECT_FALSE(contains(texts, "Settings"));
    EXPECT_TRUE(contains(texts, "Pre - Amp"));

    // Tag 3 is the quit tag, and without forceClose it is kept: the button carries tag 3 and reads
    // "Quit".
    bar.showPageMode(true, 3, false);
    EXPECT_EQ(bar.mode(), OVTitleBarViewController::Mode::Page);
    expectVisible({false, false, false, false, true, false, true});
    EXPECT_EQ(bar.closeSettings->tag(), 3);
    texts = drawnTexts(*bar.view());
    EXPECT_TRUE(contains(texts, "Settings"));
    EXPECT_TRUE(contains(texts, "Quit"));
    EXPECT_FALSE(contains(texts, "Pre - Amp"));

    // Page 0 becomes isSettings == false, hence "About". The same tag 3 as before is now
    // overridden by forceClose, so the button ends with tag 2 and reads "Close".
    bar.showPageTitle(0, 3, true); // the router's form: the about page, forced to a plain close button
    EXPECT_EQ(bar.titleLabel->stringValue(), "About");
    EXPECT_EQ(bar.closeSettings->tag(), 2);
    EXPECT_TRUE(contains(drawnTexts(*bar.view()), "Close"));

    // With tag 2 the router is asked to return to the previous screen. The recording router does
    // nothing further, so the main elements visible afterwards prove that the bar leaves page mode
    // by itself.
    bar.closeSettingsUI(bar.closeSettings.get());
    EXPECT_EQ(routing_->calls, std::vector<std::string>{"return"});
    expectVisible({true, true, true, true, false, false, false});

    // Hidden by hand before the tips page opens, so that the test can tell "kept as it was" from
    // "shown again". After closing, the fourth flag is false while the image, the menu button and
    // the profiles are back.
    bar.preAmpView->setHidden(true); // the tips page keeps the pre-amp control as it was
    bar.showFeatureTipsTitle();
    EXPECT_EQ(bar.mode(), OVTitleBarViewController::Mode::Tips);
    expectVisible({false, false, false, false, false, true, true});
    texts = drawnTexts(*bar.view());
    EXPECT_TRUE(contains(texts, "Feature Tips"));
    EXPECT_TRUE(contains(texts, "Close"));

    bar.closeTipsUI(bar.closeTipsButton.get());
    EXPECT_EQ(routing_->calls.back(), "close tips");
    EXPECT_EQ(bar.mode(), OVTitleBarViewController::Mode::Main);
    expectVisible({true, true, true, false, false, false, false});
}

// The button's tag decides between leaving the page and quitting: with tag 3 the list holds
// "terminate" alone, with no "return" beside it.
TEST_F(OVTitleBarViewControllerTest, TheQuitTagOfTheCloseButtonQuits) {
    auto& bar = showBar();
    bar.showPageMode(false, OVTitleBarViewController::kQuitCloseTag, false);
    bar.closeSettingsUI(bar.closeSettings.get());
    EXPECT_EQ(routing_->calls, std::vector<std::string>{"terminate"});
}

TEST_F(OVTitleBarViewControllerTest, TheMenuButtonIsHiddenOnTheSettingsAndTipsScreensOnly) {
    struct Case {
        OVActiveScreen screen;
        bool menuHidden;
        bool controlsShown; // profile picker and pre-amp
    };
    // The two columns are independent. The 3D, library and radio login screens keep the menu
    // button but hide the profile picker and the pre-amp, while the headphone screen shows the
    // same controls as the main one.
    const Case cases[] = {
        {OVActiveScreen::eMainScreen, false, true},          {OVActiveScreen::eSettingScreen, true, false},
        {OVActiveScreen::eThreeDScreen, false, false},       {OVActiveScreen::eLibraryScreen, false, false},
        {OVActiveScreen::eHeadphoneScreen, false, true},     {OVActiveScreen::eRadioLoginScreen, false, false},
        {OVActiveScreen::eFeatureTipsWebScreen, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(nameOfActiveScreen(c.screen)));
        // Set before the bar is made, because visibility is settled as the bar appears; each row
        // therefore needs a new bar. The pre-amp button stays enabled on all these screens, even
        // where its view is hidden.
        routing_->screen = c.screen;
        auto& bar = showBar();
        EXPECT_EQ(bar.popUpButton->isHidden(), c.menuHidden);
        EXPECT_EQ(bar.profilesContainerView->isHidden(), !c.controlsShown);
        EXPECT_EQ(bar.preAmpView->isHidden(), !c.controlsShown);
        EXPECT_TRUE(bar.preAmpButton->isEnabled());
    }
}

TEST_F(OVTitleBarViewControllerTest, AnUpdateInProgressOpensTheAboutPage) {
    OVDefaults::sharedDefaults()->setUpdateInProgress(true);
    auto& bar = showBar();
    // Put back straight after the bar has appeared, since the flag has done its work by then and
    // should not carry over to other bars.
    OVDefaults::sharedDefaults()->setUpdateInProgress(false);
    EXPECT_EQ(bar.mode(), OVTitleBarViewController::Mode::Page);
    EXPECT_EQ(routing_->calls, std::vector<std::string>{"about 2"});
}

// The indicator depends on comparing the router's tips version with the version stored as viewed.
// The table covers a first run; the steps after it cover opening the list, a newer list and
// closing the menu.
TEST_F(OVTitleBarViewControllerTest, NewTipsRaiseTheIndicatorUntilTheyAreOpened) {
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    struct Case {
        std::optional<int64_t> tipsVersion;
        const char* image;
    };
    // With nothing stored, the viewed version becomes 1. No version or version 1 is then not newer
    // and the plain face stays, while version 2 is greater than 1 and raises the indicator.
    const Case cases[] = {{std::nullopt, OVTitleBarViewController::kMenuImage},
                          {1, OVTitleBarViewController::kMenuImage},
                          {2, OVTitleBarViewController::kMenuIndicatorImage}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tipsVersion.value_or(-1));
        // Makes each row a first run again; otherwise the value stored by the previous row would
        // be compared instead.
        defaults->removeObject(OVTitleBarViewController::kViewedTipsVersionKey);
        routing_->tipsVersion = c.tipsVersion;
        auto& bar = showBar();
        EXPECT_EQ(bar.menuImageName(), c.image);
        // The first read stores the first version as viewed.
        EXPECT_EQ(defaults->object(OVTitleBarViewController::kViewedTipsVersionKey), fnd::Value(int64_t{1}));
    }

    // Opening the full list records the version and clears the indicator through the bar's own observation.
    routing_->tips = std::vector<OVMainContentRouting::FeatureTip>(2);
    // Works on the bar of the last row, where the router still reports version 2. Two tips lead to
    // the full list, so 2 is stored as viewed and the indicator goes.
    bar_->selectMenuItemWithTag(OVTitleBarViewController::kTipsTag);
    EXPECT_EQ(defaults->integerForKey(OVTitleBarViewController::kViewedTipsVersionKey), 2);
    EXPECT_EQ(bar_->menuImageName(), OVTitleBarViewController::kMenuImage);
    EXPECT_EQ(routing_->calls, std::vector<std::string>{"tips fullscreen"});

    // A refresh raises the indicator for a newer list, never clears it.
    routing_->tipsVersion = 3;
    // Version 3 is now compared with the stored 2, so the indicator comes back without a new bar
    // being made.
    fnd::NotificationCenter::defaultCenter().post(OVTitleBarViewController::kTipsDidRefreshNotification);
    EXPECT_EQ(bar_->menuImageName(), OVTitleBarViewController::kMenuIndicatorImage);
    // Closing the menu brings back the plain face even though the full list of version 3 was not
    // opened.
    bar_->menuDidClose();
    EXPECT_EQ(bar_->menuImageName(), OVTitleBarViewController::kMenuImage);
}

// With exactly one tip the bar opens that tip directly instead of the full list. The rows pin
// which names and addresses reach the router; for the others nothing at all may be recorded.
TEST_F(OVTitleBarViewControllerTest, ASingleTipOpensOnlyBundledDescriptionsAndHttpsLinks) {
    // Makes this one name known to the nib registry. The row with a path as its nib name is not
    // registered and so leads to no call.
    ui::Nib::registerNib("OVTipDescriptionBundled", [](ui::ActionTarget&) { return true; });
    struct Case {
        std::optional<std::string> nib;
        std::optional<std::string> link;
        std::vector<std::string> calls;
    };
    // The first row has both a nib and a link and expects one call, so the nib takes precedence.
    // Among the rows with a link alone, the https one is passed on unchanged, while http, file,
    // javascript and plain text are dropped.
    const Case cases[] = {
        {"OVTipDescriptionBundled", "https://example.com/a", {"tip description OVTipDescriptionBundled"}},
        {"../../outside/Evil", std::nullopt, {}},
        {std::nullopt, "https://example.com/tips?id=1", {"open https://example.com/tips?id=1"}},
        {std::nullopt, "http://example.com/tips", {}},
        {std::nullopt, "file:///etc/passwd", {}},
        {std::nullopt, "javascript:alert(1)", {}},
        {std::nullopt, "not a url", {}},
        {std::nullopt, std::nullopt, {}},
    };
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    // Deliberately far from the stored 1: the check at the end of each row shows that opening a
    // single tip does not record version 5 as viewed.
    routing_->tipsVersion = 5;
    auto& bar = showBar();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nib.value_or("") + " " + c.link.value_or(""));
        routing_->calls.clear();
        routing_->tips = std::vector<OVMainContentRouting::FeatureTip>{{c.nib, c.link}};
        bar.selectMenuItemWithTag(OVTitleBarViewController::kTipsTag);
        EXPECT_EQ(routing_->calls, c.calls);
        EXPECT_EQ(defaults->integerForKey(OVTitleBarViewController::kViewedTipsVersionKey), 1);
    }
    // The registration does not belong to the fixture, so the test has to take it back itself.
    ui::Nib::unregisterNib("OVTipDescriptionBundled");
}

TEST_F(OVTitleBarViewControllerTest, PreAmpValueShowsAtMostOneFractionDigit) {
    struct Case {
        float gain;
        const char* text;
    };
    // A whole number loses its fraction, so 3.0 gives "3 dB", and further digits are rounded
    // rather than cut: 2.46 gives "2.5 dB", not "2.4 dB".
    const Case cases[] = {{0.0f, "0 dB"}, {2.5f, "2.5 dB"}, {3.0f, "3 dB"}, {-6.0f, "-6 dB"}, {2.46f, "2.5 dB"}};
    for (const Case& c : cases) {
        EXPECT_EQ(OVTitleBarViewController::preAmpValueText(c.gain), c.text) << c.gain;
    }
    // Without a pre-amplifier in the profile the bar shows the gain actually applied: none.
    EXPECT_EQ(showBar().preAmpValueLabel->stringValue(), "0 dB");
}

TEST_F(OVTitleBarViewControllerTest, PreAmpPopOverOpensBelowTheControlAndWaitsOutTheGuardAfterClosing) {
    auto& bar = showBar();
    bar.didTapPreAmpButton(bar.preAmpButton.get());
    ASSERT_TRUE(bar.isPreAmpPopOverPresented());
    ASSERT_NE(bar.preAmpPopOverWC(), nullptr);
    ASSERT_NE(bar.preAmpPopOverVC(), nullptr);
    // A strong reference of the test's own, so the pop-over can still be examined independently of
    // the bar's pointer.
    auto popOver = bar.preAmpPopOverWC();
    EXPECT_EQ(popOver->windowSize, (ui::Size{197, 52}));
    EXPECT_EQ(popOver->arrowType, OVArrowType::upArrow);
    // The arrow's position is the control's left edge in its parent's coordinates, not on the
    // screen; the screen position is used for placing the window instead.
    EXPECT_EQ(popOver->arrowX, bar.preAmpView->frame().minX());
    // Placed as a pop-over anchored 45 points to the left of the control.
    const ui::Rect anchor = bar.preAmpView->convertRectToScreen(bar.preAmpView->bounds());
    // A second pop-over is given the expected input and placed by the same positionWindow().
    // Comparing the frames checks the anchor the bar passes, without repeating the placement
    // arithmetic here.
    OVCustomPopOverWC reference;
    reference.arrowType = OVArrowType::upArrow;
    reference.windowSize = {197, 52};
    reference.arrowX = popOver->arrowX;
    reference.positionWindow({anchor.minX() - 45, anchor.minY(), 197, 52});
    EXPECT_EQ(popOver->window()->frame(), reference.window()->frame());
    EXPECT_TRUE(bar.preAmpPopOverVC()->view()->isDescendantOf(popOver->backgroundView.get()));

    // The click that takes the key window from the pop-over closes it first; the click itself then does nothing.
    bar.popOverDidClose();
    EXPECT_EQ(bar.preAmpPopOverWC(), nullptr);
    EXPECT_EQ(bar.preAmpPopOverVC(), nullptr);
    // Still at the moment of closing, so the tap counts as the one that closed the pop-over and no
    // new one is made.
    bar.didTapPreAmpButton(bar.preAmpButton.get());
    EXPECT_EQ(bar.preAmpPopOverWC(), nullptr);
    // The guard lasts 0.2 seconds. After 0.19 the flag is still set; 0.02 more makes 0.21 and it
    // is cleared. Both values keep away from the exact limit.
    clock_->advance(0.19);
    EXPECT_TRUE(bar.isPreAmpPopOverPresented());
    clock_->advance(0.02);
    EXPECT_FALSE(bar.isPreAmpPopOverPresented());
    bar.didTapPreAmpButton(bar.preAmpButton.get());
    EXPECT_NE(bar.preAmpPopOverWC(), nullptr);
}

TEST_F(OVTitleBarViewControllerTest, PreAmpPopOverIsTheRegisteredPanelOnTheBarsModelElseThePlaceholder) {
    auto& bar = showBar();
    // Nothing is registered under the panel's class name yet, so this first opening has to fall
    // back to the placeholder.
    bar.didTapPreAmpButton(bar.preAmpButton.get());
    ASSERT_NE(bar.preAmpPopOverVC(), nullptr);
    EXPECT_EQ(dynamic_cast<OVPreAmpPopOverPanel*>(bar.preAmpPopOverVC().get()), nullptr);
    bool placeholderNamed = false;
    for (const auto& subview : bar.preAmpPopOverVC()->view()->subviews()) {
        if (auto* label = dynamic_cast<ui::TextField*>(subview.get())) {
            placeholderNamed |= label->stringValue() == "OVPreAmpPopOverView";
        }
    }
    EXPECT_TRUE(placeholderNamed) << "the waiting place names itself";
    bar.popOverDidClose();
    // Steps past the 0.2 second guard, as the next tap would otherwise be ignored and no panel
    // created.
    clock_->advance(0.3);

    auto panel = std::make_shared<OVPreAmpPopOverPanel>();
    // The factory hands out an object the test already holds, so the check below can require the
    // very same controller and not just one of the same type.
    ui::ClassRegistry::registerClass("OVPreAmpPopOverView", [panel] { return panel; });
    bar.didTapPreAmpButton(bar.preAmpButton.get());
    // Removed as soon as the tap has made the controller, so the registration cannot affect later
    // tests.
    ui::ClassRegistry::registerClass("OVPreAmpPopOverView", nullptr);
    EXPECT_EQ(bar.preAmpPopOverVC(), panel);
    EXPECT_EQ(panel->preampGainVM().get(), &bar.preampGainVM()) << "one gain for the bar's label and the slider";
    // The gain is still 0, so the label already reads "0 dB". Overwriting it first proves that the
    // panel's change callback really rewrites the text.
    bar.preAmpValueLabel->setStringValue("stale");
    panel->preAmpValueDidChange();
    EXPECT_EQ(bar.preAmpValueLabel->stringValue(), "0 dB") << "the bar's label follows the slider";
}

TEST_F(OVTitleBarViewControllerTest, TheProfilePlaceHoldsTheRegisteredControllerMadeOnceElseAnEmptyView) {
    // Nothing registered: the routing's empty view fills the place.
    {
        // The block ends the use of this bar before the second showBar() replaces it.
        auto& bar = showBar();
        EXPECT_EQ(bar.profilesInfoVC, nullptr);
        ASSERT_NE(bar.profilesInfoView, nullptr);
        EXPECT_EQ(bar.profilesInfoView->superview(), bar.profilesContainerView.get());
        EXPECT_TRUE(bar.profilesInfoView->subviews().empty());
    }

    // Counts its own appearances, which shows whether the bar passes its appearing on to the child
    // controller.
    class ProfilesInfo : public ui::ViewController {
    public:
        void viewDidAppear() override { ++appeared; }
        int appeared = 0;
    };
    int made = 0;
    std::shared_ptr<ProfilesInfo> last;
    // The factory captures the locals by reference, so it has to be unregistered before the test
    // ends. It counts its calls to reveal a controller made more than once.
    ui::ClassRegistry::registerClass(OVTitleBarViewController::kProfilesInfoClassName, [&] {
        ++made;
        last = std::make_shared<ProfilesInfo>();
        return last;
    });
    auto& bar = showBar();
    // Takes the bar off the screen and back again, then switches to a page and back. Neither may
    // create a second controller.
    window_->orderOut();
    window_->orderFront();
    bar.showPageMode(true, OVTitleBarViewController::kCloseTag, false);
    bar.showMainTitle();
    ui::ClassRegistry::registerClass(OVTitleBarViewController::kProfilesInfoClassName, nullptr);

    EXPECT_EQ(made, 1) << "one controller for the bar's life, whatever the bar shows";
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(bar.profilesInfoVC, last);
    EXPECT_EQ(bar.profilesInfoView, last->view());
    EXPECT_EQ(last->view()->superview(), bar.profilesContainerView.get());
    EXPECT_EQ(last->view()->frame(), bar.profilesContainerView->bounds());
    EXPECT_EQ(last->parentViewController(), &bar);
    // One appearance from showBar() and one from ordering the window to the front again; switching
    // the bar's mode adds none.
    EXPECT_EQ(last->appeared, 2) << "it appears with the bar's window";
}

TEST_F(OVTitleBarViewControllerTest, DisappearingHidesThePreAmpPopOverAndReleasesIt) {
    auto& bar = showBar();
    bar.didTapPreAmpButton(bar.preAmpButton.get());
    // Shows that an open pop-over is not dropped by the passing of the guard time alone.
    clock_->advance(0.3);
    ASSERT_NE(bar.preAmpPopOverWC(), nullptr);
    window_->orderOut();
    // Leaves time for a closing that does not finish at once before both pointers are checked.
    clock_->advance(0.5);
    EXPECT_EQ(bar.preAmpPopOverWC(), nullptr);
    EXPECT_EQ(bar.preAmpPopOverVC(), nullptr);
}

// The list must hold exactly one entry, so registering the tool tip twice for one bar would fail
// as well.
TEST_F(OVTitleBarViewControllerTest, TheMenuButtonCarriesItsToolTip) {
    auto& bar = showBar();
    EXPECT_EQ(routing_->toolTips, std::vector<std::string>{"HamburgerToolTipItem"});
    EXPECT_FALSE(bar.popUpButton->toolTip().empty());
}

TEST_F(OVTitleBarViewControllerTest, TheTestSwitchTogglesTheTestConfigurationOnlyInATestBuild) {
    auto& plain = showBar();
    EXPECT_TRUE(plain.test3DConfigButton->isHidden());
    // Called directly, past the hidden button, to show that the action itself also checks for a
    // test build.
    plain.apply3DTestSettings(nullptr);
    EXPECT_TRUE(routing_->testConfig.empty());

    // In force until the end of the test. It has to exist before the second bar is shown, because
    // that bar toggles the configuration while appearing.
    OVMainWindowEdition::Scoped3DConfigTestBuild testBuild;
    auto& bar = showBar(); // appearing toggles it once: on
    EXPECT_FALSE(bar.test3DConfigButton->isHidden());
    ASSERT_EQ(routing_->testConfig.size(), 1u);
    EXPECT_EQ(routing_->testConfig[0], std::optional<bool>(true));
    // The button's tag holds the switch's state, 1 for on and 0 for off; the next action goes from
    // 1 to 0 and sends no value instead of true.
    EXPECT_EQ(bar.test3DConfigButton->tag(), 1);
    bar.apply3DTestSettings(bar.test3DConfigButton.get());
    ASSERT_EQ(routing_->testConfig.size(), 2u);
    EXPECT_EQ(routing_->testConfig[1], std::nullopt);
    EXPECT_EQ(bar.test3DConfigButton->tag(), 0);
}

TEST_F(OVTitleBarViewControllerTest, TheEffectsSwitchEventRestoresThePreAmpControl) {
    auto& bar = showBar();
    // Puts the control into a disabled, dimmed state by hand, so that a restoration can be seen.
    bar.preAmpButton->setEnabled(false);
    bar.preAmpValueLabel->setAlphaValue(0.3);
    // Event 3 is not the one the bar waits for, so the button must stay disabled. The following
    // post differs only in its number, 14, and restores both the button and the label's opacity.
    fnd::NotificationCenter::defaultCenter().post(OVTitleBarViewController::kActionExecutedNotification, nullptr,
                                                  fnd::Value{{"OVActionEventType", int64_t{3}}});
    EXPECT_FALSE(bar.preAmpButton->isEnabled());
    fnd::NotificationCenter::defaultCenter().post(OVTitleBarViewController::kActionExecutedNotification, nullptr,
                                                  fnd::Value{{"OVActionEventType", int64_t{14}}});
    EXPECT_TRUE(bar.preAmpButton->isEnabled());
    EXPECT_EQ(bar.preAmpValueLabel->alphaValue(), 1.0);
    // A notification without the event is ignored.
    bar.preAmpButton->setEnabled(false);
    fnd::NotificationCenter::defaultCenter().post(OVTitleBarViewController::kActionExecutedNotification);
    EXPECT_FALSE(bar.preAmpButton->isEnabled());
}

} // namespace
