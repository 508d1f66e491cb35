#include "app/browser/OVBrowserStartup.h"
#include "app/browser/OVITunesMusicBrowser.h"

#include "app/browser/OVLocalMusicBrowser.h"
#include "app/browser/OVMusicBrowserController.h"
#include "app/browser/OVRadioBrowser.h"
#include "app/mainwindow/OVBrowserStandIn.h"
#include "app/settings/testsupport/TemporaryHome.h"

#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Nib.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class OVBrowserStartupTest : public ui::test::UiTest {
protected:
    // The start-up gives every later controller its sources: the tests after this one in the program make their own.
    void TearDown() override {
        OVMusicBrowserController::setDefaultBrowserFactories({});
        UiTest::TearDown();
    }

    settings::test::TemporaryHome home;
};

// The main window registers its stand-in first; after the browser's start-up the router's browser by name is the
// real controller, and a controller made later gets its three sources without being told.
TEST_F(OVBrowserStartupTest, TheBrowserByNameIsTheControllerOverItsThreeSources) {
    ui::ClassRegistry::registerClass(OVMusicBrowserController::kClassName,
                                     [] { return std::make_shared<OVBrowserStandIn>(); });
    OVBrowserStartup::install();
    EXPECT_TRUE(ui::Nib::isRegistered(OVMusicBrowserController::kNibName));
    EXPECT_TRUE(ui::Nib::isRegistered(OVBrowserSourceColumn::kNibName));

    auto panel = ui::ClassRegistry::make<OVBrowserPanel>(OVMusicBrowserController::kClassName);
    auto controller = std::dynamic_pointer_cast<OVMusicBrowserController>(panel);
    ASSERT_NE(controller, nullptr) << "the stand-in is still what the router gets";
    ASSERT_NE(controller->browserContainerView(), nullptr);

    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 1000, 700), ui::Window::kTitled);
    window->contentView()->addSubview(controller->browserContainerView());
    controller->loadBrowsers(std::nullopt);
    ASSERT_EQ(controller->browsers().size(), 3u);
    EXPECT_NE(std::dynamic_pointer_cast<OVRadioBrowser>(controller->browsers()[0]), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<OVLocalMusicBrowser>(controller->browsers()[1]), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<OVITunesMusicBrowser>(controller->browsers()[2]), nullptr);
    for (const auto& browser : controller->browsers()) {
        browser->tearDown();
    }
    window->close();
}

} // namespace
