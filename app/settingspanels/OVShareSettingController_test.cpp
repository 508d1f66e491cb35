#include "app/settingspanels/OVShareSettingController.h"

#include "app/alerts/OVSiteLinks.h"
#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVShareButton.h"
#include "app/controls/OVSmallStrokeButton.h"
#include "app/mainwindow/OVRouter.h"
#include "app/settings/OVConfig.h"
#include "app/settingspanels/OVAppstoreSettingsController.h"
#include "app/settingspanels/OVContactBlock.h"
#include "app/settingspanels/OVOrvoLogoSettingController.h"
#include "app/settingspanels/OVOrvoSetttingsController.h"
#include "app/settingspanels/OVSettingsLinks.h"
#include "app/settingspanels/OVShareUIController.h"
#include "app/settingspanels/testsupport/SettingsPanelsWorld.h"

#include "platform/foundation/Url.h"
#include "platform/ui/Button.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using settingspanelstest::SettingsPanelsWorld;

constexpr const char* kFacebook = "https://www.facebook.com/orvo-test";
constexpr const char* kTwitter = "https://twitter.com/orvo-test";
constexpr const char* kDiscord = "https://discord.gg/orvo-test";

class SharePagesTest : public SettingsPanelsWorld {
protected:
    void SetUp() override {
        SettingsPanelsWorld::SetUp();
        OVSiteLinks::setTable(fnd::Value{{"Facebook", kFacebook}, {"Twitter", kTwitter}, {"Discord", kDiscord}});
    }
    void TearDown() override {
        OVSiteLinks::setTable(std::nullopt);
        if (storeWindow) {
            storeWindow->orderOut();
        }
        SettingsPanelsWorld::TearDown();
    }

    // The share page as the About page embeds it, on screen in the main window.
    std::shared_ptr<OVShareSettingController> sharePage() {
        openAbout();
        const auto about = std::dynamic_pointer_cast<OVOrvoSetttingsController>(router()->registerSettingController());
        return about ? about->shareSettingsController() : nullptr;
    }

    // The store editions' About page as the router makes it, in a window of its own.
    std::shared_ptr<OVAppstoreSettingsController> storePage() {
        auto board = ui::Storyboard::storyboardWithName(OVAppstoreSettingsController::kStoryboardName);
        auto page = board
                        ? std::dynamic_pointer_cast<OVAppstoreSettingsController>(board->instantiateInitialController())
                        : nullptr;
        if (!page) {
            return nullptr;
        }
        storeWindow = std::make_shared<ui::Window>(
            ui::Rect{0, 0, OVAppstoreSettingsController::kWidth, OVAppstoreSettingsController::kHeight},
            ui::Window::kBorderless);
        storeWindow->setContentViewController(page);
        storeWindow->makeKeyAndOrderFront();
        render(*storeWindow);
        return page;
    }

    // How many "Help" events of that type were recorded.
    int helpEvents(const char* type) const {
        int found = 0;
        for (const auto& tracked : trackedEvents) {
            if (tracked.event == OVAppstoreSettingsController::kHelpEvent) {
                const fnd::Value properties(tracked.properties);
                EXPECT_EQ(properties["Screen"], fnd::Value("Help"));
                EXPECT_EQ(properties["Vendor Name"], fnd::Value(OVConfig::resellerName()));
                if (properties["Type"] == fnd::Value(type)) {
                    ++found;
                }
            }
        }
        return found;
    }

    std::shared_ptr<ui::Window> storeWindow;
};

// The About page: the product's name and version on top, the share page under it, both embedded by their segues.
TEST_F(SharePagesTest, AboutPageShowsNameAndVersionOverTheSharePage) {
    openAbout();
    const auto about = std::dynamic_pointer_cast<OVOrvoSetttingsController>(router()->registerSettingController());
    ASSERT_TRUE(about);
    EXPECT_EQ(about->view()->window(), mainWindow().get());
    const auto logo = about->logoSettingsController();
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->nameField->stringValue(), "Orvo 3D");
    const std::string version = OVOrvoLogoSettingController::shortVersionString();
    EXPECT_FALSE(version.empty()) << "the build's bundle has no version";
    EXPECT_EQ(logo->versionField->stringValue(), "v" + version);
    const auto share = about->shareSettingsController();
    ASSERT_TRUE(share);
    const ui::Rect logoFrame = logo->view()->convertRectToView(logo->view()->bounds(), nullptr);
    const ui::Rect shareFrame = share->view()->convertRectToView(share->view()->bounds(), nullptr);
    EXPECT_LE(shareFrame.maxY(), logoFrame.minY()) << "the share page is not under the About page";
    EXPECT_TRUE(share->uninstallButton->isHidden());
    EXPECT_TRUE(share->driverSwitchButton->isHidden());
    EXPECT_EQ(share->copyrightText->stringValue(), OVContactBlock::copyrightNotice(OVContactBlock::currentYear()));
}

// Only the logo segue sets the About page's reference: another destination empties it, another identifier leaves it.
TEST_F(SharePagesTest, OnlyTheLogoSegueSetsTheAboutReference) {
    openAbout();
    const auto about = std::dynamic_pointer_cast<OVOrvoSetttingsController>(router()->registerSettingController());
    ASSERT_TRUE(about);
    const auto logo = about->logoSettingsController();
    ASSERT_TRUE(logo);
    ui::StoryboardSegue other("AnotherSegue", about.get(), std::make_shared<OVOrvoLogoSettingController>(),
                              ui::StoryboardSegue::Kind::Embed);
    about->prepareForSegue(other, nullptr);
    EXPECT_EQ(about->logoSettingsController(), logo);
    ui::StoryboardSegue wrong(OVOrvoSetttingsController::kLogoSegueIdentifier, about.get(),
                              std::make_shared<OVShareUIController>(), ui::StoryboardSegue::Kind::Embed);
    about->prepareForSegue(wrong, nullptr);
    EXPECT_FALSE(about->logoSettingsController());
}

// Each social button opens its site link; the privacy mail goes to the configured mailbox with its subject encoded.
TEST_F(SharePagesTest, LinksOpenTheConfiguredAddresses) {
    const auto share = sharePage();
    ASSERT_TRUE(share);
    share->likeButton->performClick(nullptr);
    share->twitterButton->performClick(nullptr);
    share->discordButton->performClick(nullptr);
    share->hereButton->performClick(nullptr);
    const auto store = storePage();
    ASSERT_TRUE(store);
    store->likeButton->performClick(nullptr);
    store->followButton->performClick(nullptr);
    store->discordButton->performClick(nullptr);
    store->hereButton->performClick(nullptr);
    const std::string mail = "mailto:?to=privacy@lumentide.com&SUBJECT=Orvo3D:%20Privacy";
    const std::vector<std::string> once = {kFacebook, kTwitter, kDiscord, mail};
    std::vector<std::string> expected = once;
    expected.insert(expected.end(), once.begin(), once.end());
    EXPECT_EQ(openedPages, expected);
    const auto parsed = fnd::Url::parse(mail);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(fnd::Url::removingPercentEncoding(parsed->absoluteString()).value_or(""),
              "mailto:?to=privacy@lumentide.com&SUBJECT=Orvo3D: Privacy");
}

// A site link that is not plain https never reaches the desktop; a missing one opens nothing.
TEST_F(SharePagesTest, LinksThatAreNotHttpsAreRefused) {
    OVSiteLinks::setTable(fnd::Value{{"Facebook", "http://www.facebook.com/orvo-test"},
                                     {"Twitter", "https://user:secret@twitter.com/orvo-test"},
                                     {"Other", "https://elsewhere.example/"}});
    const auto share = sharePage();
    ASSERT_TRUE(share);
    share->likeButton->performClick(nullptr);
    share->twitterButton->performClick(nullptr);
    share->discordButton->performClick(nullptr);
    EXPECT_TRUE(openedPages.empty()) << openedPages.front();

    const struct {
        const char* address;
        bool allowed;
    } cases[] = {
        {"https://www.lumentide.com/orvo3d/manual", true},
        {"HTTPS://WWW.LUMENTIDE.COM/x", true},
        {"http://www.lumentide.com/orvo3d/manual", false},
        {"https://user:secret@www.lumentide.com/", false},
        {"https://elsewhere.example/", false},
        {"https://www.lumentide.com.elsewhere.example/", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OVSettingsLinks::isAllowed(c.address), c.allowed) << c.address;
    }
}

// Support opens the support request on both pages; only the store page records it, and its manual, as "Help".
TEST_F(SharePagesTest, SupportAndManualAreRecordedOnlyOnTheStorePage) {
    const auto share = sharePage();
    ASSERT_TRUE(share);
    share->feedback->performClick(nullptr);
    share->feedBackButton->performClick(nullptr);
    EXPECT_EQ(supportRequests.size(), 2u);
    EXPECT_EQ(helpEvents("Support"), 0);

    const auto store = storePage();
    ASSERT_TRUE(store);
    store->supportButton->performClick(nullptr);
    EXPECT_EQ(supportRequests.size(), 3u);
    EXPECT_EQ(helpEvents("Support"), 1);
    store->downloadManualButton->performClick(nullptr);
    EXPECT_EQ(openedPages, std::vector<std::string>{OVConfig::downloadManualLink()});
    EXPECT_EQ(helpEvents("Manual"), 1);
    EXPECT_EQ(store->downloadManualButton->attributedTitle().string(), "Download Manual");
    EXPECT_EQ(store->tagLine->stringValue(), "Feel Your Audio");
}

// The share pane covers the share page; closing it takes it down, and Share again makes a new one. On the store page
// it ends 60 points above the bottom of its box.
TEST_F(SharePagesTest, TheSharePaneComesAndGoes) {
    const auto share = sharePage();
    ASSERT_TRUE(share);
    share->shareButton->performClick(nullptr);
    const auto first = share->shareUIController();
    ASSERT_TRUE(first);
    render(*mainWindow());
    EXPECT_EQ(first->view()->superview(), share->view().get());
    EXPECT_EQ(first->view()->frame(), share->view()->bounds());
    first->closeButton->performClick(nullptr);
    EXPECT_FALSE(share->shareUIController());
    EXPECT_FALSE(first->view()->superview());
    share->shareButton->performClick(nullptr);
    ASSERT_TRUE(share->shareUIController());
    EXPECT_NE(share->shareUIController(), first);

    const auto store = storePage();
    ASSERT_TRUE(store);
    store->shareButton->performClick(nullptr);
    ASSERT_TRUE(store->shareUIController());
    render(*storeWindow);
    const ui::Rect pane = store->shareUIController()->view()->frame();
    const ui::Rect box = store->shareView->bounds();
    EXPECT_EQ(store->shareUIController()->view()->superview(), store->shareView.get());
    EXPECT_DOUBLE_EQ(pane.height(), box.height() - 60);
    EXPECT_DOUBLE_EQ(pane.width(), box.width());
    EXPECT_DOUBLE_EQ(pane.maxY(), box.maxY()) << "the pane does not reach the top of its box";
}

// The copyright notice ends in the year it is given; the hidden switch offers the other component.
TEST(ContactBlock, CopyrightYearAndSwitchTitle) {
    EXPECT_NE(OVContactBlock::copyrightNotice(2031).find("2031"), std::string::npos);
    EXPECT_EQ(OVContactBlock::copyrightNotice(2031).find("%d"), std::string::npos);
    const std::string multi = OVContactBlock::localized(OVContactBlock::kUseMultichannelKey);
    const std::string stereo = OVContactBlock::localized(OVContactBlock::kUseStereoKey);
    EXPECT_EQ(OVContactBlock::driverSwitchTitle(2), multi);
    EXPECT_EQ(OVContactBlock::driverSwitchTitle(6), stereo);
    EXPECT_EQ(OVContactBlock::driverSwitchTitle(0), stereo);
}

} // namespace
