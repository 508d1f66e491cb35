// The status item as a desktop tray sees it: a private session bus with a fake watcher and host.
#include "app/mainwindow/OVStatusItemController.h"

#include "app/effectspanels/OVVolumeBoostVM.h"
#include "app/mainwindow/testsupport/RouterMainWindowTest.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testsupport/PrivateSessionBus.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/StatusItem.h"
#include "platform/ui/testsupport/FakeBusPeer.h"
#include "platform/ui/testsupport/FakeStatusNotifierHost.h"
#include "platform/ui/testsupport/FakeStatusNotifierWatcher.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Pixmaps = std::vector<ui::StatusNotifierItem::Pixmap>;
using ui::test::FakeBusPeer;

class StatusItemTrayTest : public mainwindowtest::RouterMainWindowTest {
protected:
    void SetUp() override {
        RouterMainWindowTest::SetUp();
        if (!session.start()) {
            GTEST_SKIP() << "dbus-daemon is not available (install the dbus package) to run a private session bus";
        }
        watcher = std::make_unique<ui::test::FakeStatusNotifierWatcher>(session.address());
        host = std::make_unique<ui::test::FakeStatusNotifierHost>(session.address());
        trayBar = std::make_unique<ui::StatusBar>(true, session.address());
    }
    void TearDown() override {
        item.reset();
        trayBar.reset();
        host.reset();
        watcher.reset();
        RouterMainWindowTest::TearDown();
    }

    // The item set up in the tray; its bus name.
    std::string itemInTray() {
        item = std::make_shared<OVStatusItemController>(*trayBar);
        OVStatusItemController::Sources sources;
        sources.outputDeviceState = [] { return std::optional<int64_t>(0); };
        sources.effectsInterrupted = [] { return false; };
        sources.volumeLevel = [this] { return level; };
        sources.boostMaximum = [] { return 6.0; };
        item->setSources(sources);
        item->setUpStatusItem();
        EXPECT_TRUE(FakeBusPeer::waitFor([&] { return item->statusItem()->isInTray(); }));
        const auto items = watcher->registeredItems();
        return items.empty() ? std::string() : items.back();
    }
    Pixmaps icon(const std::string& service) {
        ui::Application::shared().displayIfNeeded();
        return host->iconPixmaps(service);
    }
    static uint8_t alphaAt(const ui::StatusNotifierItem::Pixmap& pixmap, int x, int y) {
        return pixmap.argb[static_cast<size_t>((y * pixmap.width + x) * 4)];
    }

    fnd::test::PrivateSessionBus session;
    std::unique_ptr<ui::test::FakeStatusNotifierWatcher> watcher;
    std::unique_ptr<ui::test::FakeStatusNotifierHost> host;
    std::unique_ptr<ui::StatusBar> trayBar;
    std::shared_ptr<OVStatusItemController> item;
    double level = 1.0;
};

TEST_F(StatusItemTrayTest, TheTrayShowsTheLevelIconAndHearsOfABoostChange) {
    const std::string service = itemInTray();
    ASSERT_FALSE(service.empty());
    const Pixmaps first = icon(service);
    ASSERT_EQ(first.size(), 2u);
    for (size_t i = 0; i < first.size(); ++i) {
        const int size = i == 0 ? 22 : 44;
        EXPECT_EQ(first[i].width, size);
        EXPECT_EQ(first[i].height, size);
        ASSERT_EQ(first[i].argb.size(), static_cast<size_t>(size * size * 4));
        EXPECT_GT(alphaAt(first[i], size / 2, size / 2), 0) << "the level icon's dot in the middle";
    }

    const int signals = host->newIconCount();
    level = 5.5;
    fnd::NotificationCenter::defaultCenter().post(
        OVVolumeBoostVM::kActionExecutedNotification, nullptr,
        fnd::Value{{std::string(OVVolumeBoostVM::kActionEventTypeKey), OVVolumeBoostVM::kVolumeChangeActionEvent}});
    const Pixmaps boosted = icon(service);
    ASSERT_EQ(boosted.size(), 2u);
    EXPECT_NE(boosted[1].argb, first[1].argb) << "the fifth level's arcs";
    EXPECT_TRUE(FakeBusPeer::waitFor([&] { return host->newIconCount() > signals; }));
}

TEST_F(StatusItemTrayTest, ThePhoneBadgeShowsInTheTrayOnceAndLeavesWithTheDisconnect) {
    const std::string service = itemInTray();
    ASSERT_FALSE(service.empty());
    const Pixmaps plain = icon(service);
    ASSERT_EQ(plain.size(), 2u);
    auto& center = fnd::NotificationCenter::defaultCenter();
    center.post(OVStatusItemController::kDeviceSessionDidConnectDevice);
    const Pixmaps badged = icon(service);
    ASSERT_EQ(badged.size(), 2u);
    EXPECT_NE(badged[1].argb, plain[1].argb) << "the badge over the button";
    center.post(OVStatusItemController::kDeviceSessionDidConnectDevice);
    EXPECT_EQ(icon(service)[1].argb, badged[1].argb) << "a second connect draws no second badge";
    center.post(OVStatusItemController::kDeviceSessionDidDisconnectDevice);
    EXPECT_EQ(icon(service)[1].argb, plain[1].argb) << "no badge left";
}

TEST_F(StatusItemTrayTest, TheTraysMenuSwitchesTheEffectsOffAndRetitlesItsEntry) {
    fnd::UserDefaults::standardUserDefaults()->setBool(OVStatusItemController::kOrvoStateKey, true);
    const std::string service = itemInTray();
    ASSERT_FALSE(service.empty());
    const auto entryLabelled = [&](const std::string& label) -> std::optional<int32_t> {
        for (const auto& entry : host->menuEntries(service)) {
            if (entry.label == label) {
                return entry.id;
            }
        }
        return std::nullopt;
    };
    std::vector<std::string> labels;
    for (const auto& entry : host->menuEntries(service)) {
        labels.push_back(entry.label);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Open Orvo 3D", "Effects Off", "Quit"}));
    const std::optional<int32_t> off = entryLabelled("Effects Off");
    ASSERT_TRUE(off);
    host->clickMenuEntry(service, *off);
    EXPECT_TRUE(FakeBusPeer::waitFor(
        [] { return !fnd::UserDefaults::standardUserDefaults()->boolForKey(OVStatusItemController::kOrvoStateKey); }));
    EXPECT_TRUE(FakeBusPeer::waitFor([&] { return entryLabelled("Effects On").has_value(); }));
}

} // namespace
