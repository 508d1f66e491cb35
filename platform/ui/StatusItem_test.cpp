#include "platform/ui/StatusItem.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testsupport/PrivateSessionBus.h"
#include "platform/ui/Image.h"
#include "platform/ui/Menu.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/StatusBarButton.h"
#include "platform/ui/StatusNotifierItem.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <systemd/sd-bus.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace ui {
namespace {

class StatusItemTest : public test::UiTest {};

TEST_F(StatusItemTest, ItemsLineUpFromTheRightAndTheirButtonsAct) {
    StatusBar bar;
    auto first = bar.statusItemWithLength(StatusBar::kVariableLength);
    first->button()->setImage(Image::blank({30, 16}));
    auto second = bar.statusItemWithLength(40);
    EXPECT_FALSE(first->isInTray());
    EXPECT_EQ(first->width(), 38);
    Rect window = bar.window().frame();
    EXPECT_EQ(window.width(), 78);
    EXPECT_EQ(window.maxX(), 1920);
    EXPECT_EQ(window.minY(), 1048); // in the top panel, above the visible frame
    EXPECT_EQ(first->button()->frame(), Rect(40, 0, 38, StatusBar::kThickness));
    EXPECT_EQ(second->button()->frame(), Rect(0, 0, 40, StatusBar::kThickness));

    int clicks = 0;
    first->button()->setAction(Action::block("togglePopover:", [&](ActionTarget*) { ++clicks; }));
    first->button()->performClick(nullptr);
    EXPECT_EQ(clicks, 1);
    second->setVisible(false);
    EXPECT_EQ(bar.window().frame().width(), 38);
    bar.removeStatusItem(second);
    EXPECT_EQ(bar.items().size(), 1u);
}

TEST_F(StatusItemTest, AMenuOpensUnderTheButton) {
    StatusBar bar;
    auto item = bar.statusItemWithLength(StatusBar::kSquareLength);
    auto menu = std::make_shared<Menu>();
    menu->addItemWithTitle("Quit", Action::block("terminate:", [](ActionTarget*) {}));
    item->setMenu(menu);
    Rect shown;
    fnd::RunLoop::main().perform(
        [&] {
            shown = menu->window()->frame();
            EXPECT_TRUE(item->button()->isHighlighted());
            menu->cancelTracking();
        },
        {fnd::kEventTrackingRunLoopMode});
    item->button()->performClick(nullptr);
    Rect button = item->button()->convertRectToScreen(item->button()->bounds());
    EXPECT_EQ(shown.maxY(), button.minY() - 1);
    EXPECT_FALSE(item->button()->isHighlighted());
}

// A minimal tray watcher on the test's own session bus, for the tray test.
sd_bus* connectTo(const std::string& address) {
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0 || sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
        sd_bus_start(bus) < 0) {
        sd_bus_unref(bus);
        return nullptr;
    }
    return bus;
}

// Takes the watcher's name, answers that a tray is there and records what registers; runs on its own thread.
class Watcher {
public:
    explicit Watcher(const std::string& address) : bus_(connectTo(address)) {
        static const sd_bus_vtable table[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_METHOD("RegisterStatusNotifierItem", "s", "", &Watcher::onRegister, 0),
            SD_BUS_PROPERTY("IsStatusNotifierHostRegistered", "b", &Watcher::hostProperty, 0, 0),
            SD_BUS_VTABLE_END,
        };
        if (!bus_ ||
            sd_bus_add_object_vtable(bus_, nullptr, StatusNotifierItem::kWatcherPath, "org.kde.StatusNotifierWatcher",
                                     table, this) < 0 ||
            sd_bus_request_name(bus_, StatusNotifierItem::kWatcherService, 0) < 0) {
            return;
        }
        thread_ = std::thread([this] {
            while (!stop_) {
                if (sd_bus_process(bus_, nullptr) == 0) {
                    sd_bus_wait(bus_, 20000);
                }
            }
        });
    }
    ~Watcher() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        sd_bus_flush_close_unref(bus_);
    }
    std::vector<std::string> registered() {
        std::lock_guard lock(mutex_);
        return registered_;
    }

private:
    static int onRegister(sd_bus_message* m, void* userdata, sd_bus_error*) {
        auto* self = static_cast<Watcher*>(userdata);
        const char* service = nullptr;
        sd_bus_message_read(m, "s", &service);
        std::lock_guard lock(self->mutex_);
        self->registered_.push_back(service ? service : "");
        return sd_bus_reply_method_return(m, "");
    }
    static int hostProperty(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                            sd_bus_error*) {
        return sd_bus_message_append(reply, "b", 1);
    }

    sd_bus* bus_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::string> registered_;
};

// Lets the main run loop (where the item lives) and a client connection work until `done` holds, or five seconds.
bool pumpUntil(const std::function<bool()>& done, sd_bus* client = nullptr) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        fnd::RunLoop::main().runOnce(fnd::kDefaultRunLoopMode);
        if (client) {
            while (sd_bus_process(client, nullptr) > 0) {
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST_F(StatusItemTest, AppearsInATrayOverTheBusAndReportsClicksWithTheirPosition) {
    fnd::test::PrivateSessionBus session;
    if (!session.start()) {
        GTEST_SKIP() << "dbus-daemon is not available (install the dbus package) to run a private session bus";
    }
    auto watcher = std::make_unique<Watcher>(session.address());
    StatusBar bar(true, session.address());
    auto item = bar.statusItemWithLength(StatusBar::kVariableLength);
    auto icon = Image::blank({16, 16});
    icon->setTemplate(true);
    item->button()->setImage(icon);
    std::optional<Rect> clickedAt;
    item->button()->setAction(Action::block("togglePopover:", [&](ActionTarget*) {
        clickedAt = item->button()->convertRectToScreen(item->button()->bounds());
    }));
    ASSERT_TRUE(pumpUntil([&] { return item->isInTray(); }));
    auto registered = watcher->registered();
    ASSERT_EQ(registered.size(), 1u);
    EXPECT_EQ(registered[0].rfind("org.kde.StatusNotifierItem-", 0), 0u);

    sd_bus* client = connectTo(session.address());
    ASSERT_TRUE(client);
    std::string title;
    int pixmaps = -1;
    auto readString = [](sd_bus_message* m, void* userdata, sd_bus_error*) {
        const char* s = nullptr;
        if (sd_bus_message_enter_container(m, 'v', "s") >= 0 && sd_bus_message_read(m, "s", &s) >= 0 && s) {
            *static_cast<std::string*>(userdata) = s;
        }
        return 0;
    };
    auto countPixmaps = [](sd_bus_message* m, void* userdata, sd_bus_error*) {
        int count = 0;
        if (sd_bus_message_enter_container(m, 'v', "a(iiay)") >= 0 &&
            sd_bus_message_enter_container(m, 'a', "(iiay)") >= 0) {
            while (sd_bus_message_skip(m, "(iiay)") > 0) {
                ++count;
            }
        }
        *static_cast<int*>(userdata) = count;
        return 0;
    };
    const char* service = registered[0].c_str();
    sd_bus_call_method_async(client, nullptr, service, StatusNotifierItem::kItemPath, "org.freedesktop.DBus.Properties",
                             "Get", readString, &title, "ss", StatusNotifierItem::kItemInterface, "Status");
    sd_bus_call_method_async(client, nullptr, service, StatusNotifierItem::kItemPath, "org.freedesktop.DBus.Properties",
                             "Get", countPixmaps, &pixmaps, "ss", StatusNotifierItem::kItemInterface, "IconPixmap");
    ASSERT_TRUE(pumpUntil([&] { return !title.empty() && pixmaps >= 0; }, client));
    EXPECT_EQ(title, "Active");
    EXPECT_EQ(pixmaps, 2);

    // A click in the tray, 300 pixels from the left and 12 from the top of the screen.
    sd_bus_call_method_async(client, nullptr, service, StatusNotifierItem::kItemPath,
                             StatusNotifierItem::kItemInterface, "Activate", nullptr, nullptr, "ii", 300, 12);
    ASSERT_TRUE(pumpUntil([&] { return clickedAt.has_value(); }, client));
    EXPECT_DOUBLE_EQ(clickedAt->midX(), 300);
    EXPECT_DOUBLE_EQ(clickedAt->midY(), 1080 - 12);

    // The tray goes away: the item is out of it, and comes back when a tray does.
    watcher.reset();
    ASSERT_TRUE(pumpUntil([&] { return !item->isInTray(); }));
    watcher = std::make_unique<Watcher>(session.address());
    ASSERT_TRUE(pumpUntil([&] { return item->isInTray(); }));
    sd_bus_flush_close_unref(client);
}

} // namespace
} // namespace ui
