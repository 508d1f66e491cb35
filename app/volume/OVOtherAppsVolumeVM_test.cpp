/*
 * Checks the view model first with no controller installed, then against a real controller on the
 * driver fixture. The fixture installs two environment callbacks in place of the director: one
 * hands out the controller member, the other creates it when missing and starts it. Where a list
 * arrives later, the tests pump the main thread until the view model has it. The notices are
 * counted at once, because they are posted before applyAppWideVolumeState returns.
 */
#include "app/volume/OVOtherAppsVolumeVM.h"

#include "app/settings/OVDefaults.h"
#include "app/settings/testsupport/TemporaryHome.h"
#include "app/volume/OVAppWideVolumeControlStateService.h"
#include "app/volume/OVAppwideVolumeController.h"
#include "app/volume/OVVolumeEnvironment.h"
#include "app/volume/testsupport/VolumeTestWorld.h"
#include "driver/testsupport/DriverTestFixture.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/testsupport/BusServiceThread.h"

#include <gtest/gtest.h>

namespace {

using volumetest::VolumeTestWorld;

// Counts the state-change posts while it lives and checks that each carries no object. The
// destructor has to remove the observer, since the callback holds this.
class StateNotices {
public:
    StateNotices() {
        fnd::NotificationCenter::defaultCenter().addObserver(this,
                                                             OVOtherAppsVolumeVM::kAppWideVolumeStateChangeNotification,
                                                             nullptr, [this](const auto& notification) {
                                                                 ++count;
                                                                 EXPECT_EQ(notification.object, nullptr);
                                                             });
    }
    ~StateNotices() { fnd::NotificationCenter::defaultCenter().removeObserver(this); }
    int count = 0;
};

// With the environment reset, switching on finds neither a start entry nor a controller, so no
// list is fetched. Each call still posts, so off and then on gives 2.
TEST(OtherAppsVolumeVMWithoutController, PostsTheStateChangeAndSendsNothing) {
    settings::test::TemporaryHome home;
    OVVolumeEnvironment::reset();
    StateNotices notices;
    OVOtherAppsVolumeVM vm;
    EXPECT_EQ(vm.audioClientList(), nullptr);
    EXPECT_EQ(vm.groupClientCount(), 0);
    vm.applyAppWideVolumeState(false);
    vm.applyAppWideVolumeState(true);
    EXPECT_EQ(notices.count, 2);
    EXPECT_EQ(vm.audioClientList(), nullptr);

    OVAppWideVolumeControlStateService service;
    bool next = false;
    // The flag is checked without pumping the main thread, so next has to run inside this call.
    service.applicationDidFinishLaunching({}, [&] { next = true; });
    EXPECT_TRUE(next) << "the launch chain goes on at once";
}

// The director's part played by the test: startDriverService makes the one controller on the real driver and
// starts it unless it runs.
class OtherAppsVolumeVMTest : public drivertest::DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        fnd::UserDefaults::resetStandardUserDefaults();
        OVVolumeEnvironment::reset();
        OVDefaults::sharedDefaults()->setSupportsNotificationSoundControlWithShouldShow(true);
        world.addProcess(
            {1100, VolumeTestWorld::kServiceManager, "player", sys::test::applicationScope("org.example.Player", 1100)},
            "org.example.Player", "Player");
        world.addProcess({1500, VolumeTestWorld::kServiceManager, "canberra-gtk-pl"}, "canberra-gtk-play",
                         "canberra-gtk-play");
        ASSERT_NE(host().addClient(device(), 1100, "org.example.Player"), 0u);
        ASSERT_NE(host().addClient(device(), 1500, ""), 0u);
        // Both callbacks read the controller member when they are called, so this one answers null
        // until the start callback has run and the same object from then on.
        OVVolumeEnvironment::setAppwideVolumeController([this] { return controller; });
        OVVolumeEnvironment::setStartDriverService([this] {
            if (!controller) {
                controller = OVAppwideVolumeController::create(device(), world.workspace());
                ++created;
            }
            if (!controller->isServiceRunning()) {
                controller->startService();
            }
        });
    }
    void TearDown() override {
        // The controller goes while the fixture's device is still there, and the reset then drops
        // the callbacks, which hold a pointer to this fixture.
        if (controller) {
            controller->stopService();
        }
        controller.reset();
        OVVolumeEnvironment::reset();
        DriverTest::TearDown();
    }

    settings::test::TemporaryHome home;
    VolumeTestWorld world;
    std::shared_ptr<OVAppwideVolumeController> controller;
    int created = 0;
};

TEST_F(OtherAppsVolumeVMTest, SwitchingOnAndOffGoesThroughTheDirectorsController) {
    StateNotices notices;
    // Both view models are made before there is a controller, so neither observes list updates; vm
    // gets its list only because applyAppWideVolumeState asks for one.
    OVOtherAppsVolumeVM early;
    OVOtherAppsVolumeVM vm;
    vm.applyAppWideVolumeState(true);
    vm.applyAppWideVolumeState(true);
    EXPECT_EQ(created, 1) << "the second switch-on neither creates nor restarts";
    EXPECT_EQ(notices.count, 2);
    // The controller has only just started, so its first list comes through a later completion.
    ASSERT_TRUE(sys::test::pumpMainUntil([&] { return vm.audioClientList() != nullptr; }));
    EXPECT_TRUE(controller->isServiceRunning());
    EXPECT_EQ(ownString(au::fourcc("vcas")), "1");
    EXPECT_EQ(vm.groupClientCount(), 1) << "the notification sounds' group, not the player";

    // A view model made before the controller existed never observes its lists.
    fnd::NotificationCenter::defaultCenter().post(OVAppwideVolumeController::kClientListUpdateNotification,
                                                  controller.get());
    EXPECT_EQ(early.audioClientList(), nullptr);

    vm.applyAppWideVolumeState(false);
    EXPECT_EQ(notices.count, 3);
    EXPECT_EQ(ownString(au::fourcc("vcas")), "0");
    EXPECT_FALSE(controller->isServiceRunning());
    EXPECT_EQ(created, 1) << "the controller stays with the director";
}

TEST_F(OtherAppsVolumeVMTest, AViewModelMadeWithAControllerFollowsItsLists) {
    OVVolumeEnvironment::runStartDriverService();
    // Waiting for the controller's own list first lets it answer the constructor's request at
    // once, so the next check needs no pumping.
    ASSERT_TRUE(sys::test::pumpMainUntil([&] { return controller->audioClientList() != nullptr; }));
    OVOtherAppsVolumeVM vm;
    EXPECT_EQ(vm.audioClientList(), controller->audioClientList()) << "an existing list comes at once";
    // Holding the old list keeps its address in use, so a different pointer later can only be a
    // new list object.
    const auto first = vm.audioClientList();
    // Process 1101 is a child of 1100 in the same application scope. The test asks for nothing
    // after adding its client, so the new list can reach vm only through the update notification.
    world.addProcess({1101, 1100, "player-audio", sys::test::applicationScope("org.example.Player", 1100)});
    ASSERT_NE(host().addClient(device(), 1101, "org.example.Player.helper"), 0u);
    ASSERT_TRUE(sys::test::pumpMainUntil([&] { return vm.audioClientList() != first; }));
    EXPECT_EQ(vm.audioClientList(), controller->audioClientList());
}

} // namespace
