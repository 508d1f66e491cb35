/*
 * Runs the volume controller against simulated audio hardware and checks what arrives at the other
 * end. The first fixture registers simulated clients with the driver, lets the controller build
 * its rows from them, changes rows and reads the applied volumes back per process. List building
 * finishes through the main queue, so the tests pump that queue until the list or a counter
 * changes before they look at it. The second fixture uses plain simulated devices to check who
 * holds the system-sound role and what a single volume request contains.
 */
#include "app/volume/OVAppwideVolumeController.h"

#include "app/devices/testsupport/SimulatedDevices.h"
#include "app/settings/OVDefaults.h"
#include "app/settings/testsupport/TemporaryHome.h"
#include "app/volume/OVSilentObserver.h"
#include "app/volume/OVVolumeEnvironment.h"
#include "app/volume/testsupport/VolumeTestWorld.h"
#include "driver/testsupport/DriverTestFixture.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/testsupport/BusServiceThread.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using sys::test::applicationScope;
using volumetest::VolumeTestWorld;

// Compares with the row's client id, which for a row built without a grouping rule is the
// application's display name, hence "Player" and not "org.example.Player". Returns null when no
// row fits. A rebuild makes new rows, so look the row up again after clients change.
std::shared_ptr<OVAudioClient> rowNamed(OVAudioClientList& list, const std::string& id) {
    for (const auto& row : list.audioClientList()) {
        if (row->clientID() == id) {
            return row;
        }
    }
    return nullptr;
}

// The controller on the real driver; the clients are simulated applications whose processes the fixture's table
// knows: a player with three processes (each with a bundle id of its own, so that a request reaches only its own
// process) and a recorder.
class AppwideVolumeControllerTest : public drivertest::DriverTest {
protected:
    // Defaults and volume environment are reset before a controller exists, so that no level or
    // mute from an earlier test is restored into this one. The processes are entered before the
    // clients, because a client without a known application gets no row.
    void SetUp() override {
        DriverTest::SetUp();
        fnd::UserDefaults::resetStandardUserDefaults();
        OVVolumeEnvironment::reset();
        const std::string player = applicationScope("org.example.Player", 1100);
        world.addProcess({1100, VolumeTestWorld::kServiceManager, "player", player}, "org.example.Player", "Player");
        world.addProcess({1101, 1100, "player-audio", player});
        world.addProcess({1102, 1100, "player-gpu", player});
        world.addProcess({1103, 1100, "player-late", player});
        world.addProcess(
            {1200, VolumeTestWorld::kServiceManager, "recorder", applicationScope("org.example.Recorder", 1200)},
            "org.example.Recorder", "Recorder");
        // Process 1103 is known to the table but gets no client here. The mute test adds it later
        // as a newcomer to the player's row.
        for (int32_t pid : {1100, 1101, 1102, 1200}) {
            addClient(pid);
        }
        // The handler compares the sender with this test's controller and adds 0 or 1, so a
        // notification from another sender does not raise the counter.
        fnd::NotificationCenter::defaultCenter().addObserver(
            this, OVAppwideVolumeController::kClientListUpdateNotification, nullptr,
            [this](const auto& notification) { listUpdates += notification.object == controller.get(); });
        fnd::NotificationCenter::defaultCenter().addObserver(
            this, OVAppwideVolumeController::kActiveClientListUpdateNotification, nullptr,
            [this](const auto& notification) { activeUpdates += notification.object == controller.get(); });
    }
    // The observers go first because their blocks capture this fixture. The controller is then
    // stopped and released while the driver still exists; it is null in a test that never called
    // start().
    void TearDown() override {
        fnd::NotificationCenter::defaultCenter().removeObserver(this);
        if (controller) {
            controller->stopService();
            controller.reset();
        }
        OVVolumeEnvironment::reset();
        DriverTest::TearDown();
    }

    void addClient(int32_t pid) { ASSERT_NE(host().addClient(device(), pid, "p." + std::to_string(pid)), 0u); }

    // The list is null until the first build has been delivered on the main queue, so the wait has
    // to come before any use of list().
    void start() {
        controller = OVAppwideVolumeController::create(device(), world.workspace());
        controller->startService();
        ASSERT_TRUE(sys::test::pumpMainUntil([&] { return controller->audioClientList() != nullptr; }));
    }
    // Dereferences the controller's current list, so it needs start() to have succeeded. Call it
    // anew after a rebuild instead of keeping the reference.
    OVAudioClientList& list() { return *controller->audioClientList(); }

    // The volume the driver applies to each process, read back through 'gavc'.
    std::map<int64_t, int64_t> volumes() {
        // A map keyed by process id makes the comparisons independent of the order in which the
        // driver reports its clients.
        std::map<int64_t, int64_t> result;
        const fnd::Value list = own(au::fourcc("gavc"));
        for (size_t i = 0; i < list.size(); ++i) {
            result[list[i]["cpid"].intValue()] = list[i]["rvol"].intValue();
        }
        return result;
    }

    settings::test::TemporaryHome home;
    VolumeTestWorld world;
    // Members are destroyed in reverse order, so the controller goes before the world whose
    // workspace it was created with.
    std::shared_ptr<OVAppwideVolumeController> controller;
    int listUpdates = 0;
    int activeUpdates = 0;
};

TEST_F(AppwideVolumeControllerTest, VolumeAndMuteReachEveryProcessOfTheRow) {
    start();
    EXPECT_EQ(ownString(au::fourcc("vcas")), "1");
    const auto player = rowNamed(list(), "Player");
    ASSERT_TRUE(player);
    EXPECT_EQ(player->relatedClients().size(), 3u);

    // Rounding 99.99 would give 100, the value the untouched recorder has as well. Cutting gives
    // 99, so the expected map tells the two apart.
    controller->updateVolumeLevel(99.99, *player);
    EXPECT_EQ(volumes(), (std::map<int64_t, int64_t>{{1100, 99}, {1101, 99}, {1102, 99}, {1200, 100}}))
        << "cut toward zero, one request per process";

    // The mute sends 0 to the three processes while the row holds on to 99.99. That kept level is
    // what lets the unmute below bring back 99 without being given a volume.
    controller->muteVolume(true, *player);
    EXPECT_EQ(volumes(), (std::map<int64_t, int64_t>{{1100, 0}, {1101, 0}, {1102, 0}, {1200, 100}}));
    EXPECT_FALSE(player->volumeState());
    EXPECT_DOUBLE_EQ(player->volumeLevel(), 99.99) << "a muted row keeps its volume";

    controller->muteVolume(false, *player);
    EXPECT_EQ(volumes(), (std::map<int64_t, int64_t>{{1100, 99}, {1101, 99}, {1102, 99}, {1200, 100}}));
}

TEST_F(AppwideVolumeControllerTest, AMutedApplicationsNewProcessIsSilentAtOnce) {
    start();
    controller->muteVolume(true, *rowNamed(list(), "Player"));
    // The count is taken before the client is added, so that the wait ends on an update that came
    // after the start's own.
    const int before = listUpdates;
    addClient(1103);
    ASSERT_TRUE(sys::test::pumpMainUntil([&] { return listUpdates > before; }));
    EXPECT_EQ(volumes()[1103], 0);
    const auto player = rowNamed(list(), "Player");
    ASSERT_TRUE(player);
    EXPECT_FALSE(player->volumeState()) << "the rebuilt row keeps the mute";
    EXPECT_EQ(player->relatedClients().size(), 4u);
}

TEST_F(AppwideVolumeControllerTest, VolumesSurviveARestartByClientID) {
    start();
    controller->updateVolumeLevel(40, *rowNamed(list(), "Player"));
    controller->muteVolume(true, *rowNamed(list(), "Recorder"));
    // Stopping and releasing the controller before the relaunch makes the second one start from
    // stored settings, with nothing carried over in memory.
    controller->stopService();
    controller.reset();
    home.relaunch();
    reload();
    // An application that did not exist in the first run, so there is no stored level for it and
    // it shows the starting values.
    world.addProcess({1300, 1, "tool", ""}, "org.example.Tool", "Tool");
    for (int32_t pid : {1100, 1101, 1102, 1200, 1300}) {
        addClient(pid);
    }

    start();
    const auto player = rowNamed(list(), "Player");
    const auto recorder = rowNamed(list(), "Recorder");
    const auto tool = rowNamed(list(), "Tool");
    ASSERT_TRUE(player && recorder && tool);
    EXPECT_DOUBLE_EQ(player->volumeLevel(), 40);
    EXPECT_TRUE(player->volumeState());
    EXPECT_FALSE(recorder->volumeState());
    EXPECT_DOUBLE_EQ(tool->volumeLevel(), 100) << "never changed: full and sounding";
    EXPECT_TRUE(tool->volumeState());
    // No volume call follows the second start(), so the 40 and the 0 show that starting the
    // service itself sends the remembered state to the driver.
    EXPECT_EQ(volumes(), (std::map<int64_t, int64_t>{{1100, 40}, {1101, 40}, {1102, 40}, {1200, 0}, {1300, 100}}));
}

TEST_F(AppwideVolumeControllerTest, PlayingClientsMarkTheirRowsActive) {
    start();
    EXPECT_GE(activeUpdates, 1) << "every finished build refreshes the playing state";
    const int before = activeUpdates;
    // The process must be in the table before its client registers. As a child of 1200 in the
    // recorder's scope it is expected to join the recorder's row, not to form one of its own.
    world.addProcess({1201, 1200, "recorder-audio", applicationScope("org.example.Recorder", 1200)});
    auto playing = makeApp(1201, "p.1201", hal::Signal());
    // Waits for the rebuilt row with both processes, so that playback starts when the list already
    // holds 1201.
    ASSERT_TRUE(sys::test::pumpMainUntil([&] { return rowNamed(list(), "Recorder")->relatedClients().size() == 2; }));
    ASSERT_EQ(playing->start(), 0);
    host().advance(2.5);
    host().flush();
    // The rebuild for 1201 may have raised the counter already, so the row's flag is needed to
    // show that the playing state was really picked up.
    ASSERT_TRUE(
        sys::test::pumpMainUntil([&] { return activeUpdates > before && rowNamed(list(), "Recorder")->isActive(); }));
    EXPECT_FALSE(rowNamed(list(), "Player")->isActive());
    // By name and by discovery the player would come before the recorder, so this order can come
    // from the playing state alone.
    EXPECT_EQ(list().sortedAudioClientList().front()->clientID(), "Recorder") << "playing rows first";
    playing->stop();
}

// The result of runCycles tells whether something keeps the device running. It is false before the
// start, so the later true results come from the observer and not from the clients added in the
// fixture's setup.
TEST_F(AppwideVolumeControllerTest, SilentObserverKeepsTheDeviceRunningUntilStopped) {
    OVSilentObserver observer(device());
    EXPECT_FALSE(host().runCycles(device()));
    observer.startMonitor();
    EXPECT_TRUE(observer.isMonitoring());
    EXPECT_TRUE(host().runCycles(device()));
    observer.pauseMonitor();
    EXPECT_FALSE(host().runCycles(device()));
    EXPECT_TRUE(observer.isMonitoring()) << "a pause keeps the registration";
    observer.resumeMonitor();
    EXPECT_TRUE(host().runCycles(device()));
    observer.stopMonitor();
    EXPECT_FALSE(observer.isMonitoring());
    EXPECT_FALSE(host().runCycles(device()));

    // Object id 0 stands for no device, so there is nothing to register with and the observer must
    // not report that it is monitoring.
    OVSilentObserver nowhere(0);
    nowhere.startMonitor();
    EXPECT_FALSE(nowhere.isMonitoring());
}

// The system-sound device on simulated devices: the speakers, headphones and a virtual device in the product's
// place.
class SystemSoundDeviceTest : public ::testing::Test {
protected:
    // Both the default output and the system-sound role begin on the speakers, so a role found on
    // another device was moved there by the test or the controller.
    void SetUp() override {
        fnd::UserDefaults::resetStandardUserDefaults();
        speakers = devices.builtIn();
        headphones = devices.add("Headphones", hal::kAudioDeviceTransportTypeUSB);
        virtualDevice = devices.add("OrvoAudio", hal::kAudioDeviceTransportTypeVirtual);
        devices.setDefaultOutput(speakers);
        devices.sim->setDefaultDevice(hal::kAudioHardwarePropertyDefaultSystemOutputDevice, speakers);
    }
    // Asks the audio system and not the controller, so the checks see the role as another program
    // would.
    hal::ObjectID systemSoundDevice() {
        hal::ObjectID device = 0;
        hal::System::shared().getProperty(hal::kAudioObjectSystemObject,
                                          {hal::kAudioHardwarePropertyDefaultSystemOutputDevice}, device);
        return device;
    }
    void setSystemSoundDevice(hal::ObjectID device) {
        hal::System::shared().setProperty(hal::kAudioObjectSystemObject,
                                          {hal::kAudioHardwarePropertyDefaultSystemOutputDevice}, device);
    }

    settings::test::TemporaryHome home;
    devicestest::SimulatedDevices devices;
    VolumeTestWorld world;
    hal::ObjectID speakers = 0, headphones = 0, virtualDevice = 0;
};

TEST_F(SystemSoundDeviceTest, StartTakesTheRoleOnlyForNotificationSoundsAndStopGivesItBack) {
    struct Case {
        const char* what;
        bool controlled;
        bool crashedBefore;     // the role is on the virtual device at start
        bool userMovesIt;       // the user picks the headphones while running
        hal::ObjectID* running; // the role while running
        hal::ObjectID* after;   // and after the stop
    };
    // In the crash case the role is already on the virtual device at start, so there is no earlier
    // holder to return to and the default output, here the speakers, takes its place. In the last
    // case the controller has to notice that the role left the virtual device, and must not move
    // it at the stop.
    const Case cases[] = {
        {"off: left alone", false, false, false, &speakers, &speakers},
        {"on: taken and given back", true, false, false, &virtualDevice, &speakers},
        {"left on the virtual device by a crash: the default output is restored", true, true, false, &virtualDevice,
         &speakers},
        {"the user's own choice stays", true, false, true, &headphones, &headphones},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The setting and the role have to be in place before the service starts, because the
        // start is where the controller decides whether to take the role.
        OVDefaults::sharedDefaults()->setSupportsNotificationSoundControlWithShouldShow(c.controlled);
        setSystemSoundDevice(c.crashedBefore ? virtualDevice : speakers);
        auto controller = OVAppwideVolumeController::create(virtualDevice, world.workspace());
        controller->startService();
        ASSERT_TRUE(sys::test::pumpMainUntil([&] { return controller->audioClientList() != nullptr; }));
        if (c.userMovesIt) {
            setSystemSoundDevice(headphones);
        }
        EXPECT_EQ(systemSoundDevice(), *c.running);
        controller->stopService();
        EXPECT_EQ(systemSoundDevice(), *c.after);
    }
}

} // namespace

namespace {

// A custom 'gavc' property stands in for the driver and records each value written to it. The
// service is not started: changeVolume gets the process and the device as arguments and needs no
// row.
TEST_F(SystemSoundDeviceTest, EachVolumeRequestIsOneProcessWithItsBundleOnlyWhenThereIsOne) {
    std::vector<fnd::Value> requests;
    auto description = devicestest::SimulatedDevices::output("Recorder", hal::kAudioDeviceTransportTypeVirtual);
    hal::CustomProperty volumes;
    volumes.address = {au::fourcc("gavc"), hal::kAudioObjectPropertyScopeGlobal, 0};
    volumes.value = fnd::Value::array();
    // The block refers to the local vector, while the device stays in the fixture after the test
    // body ends. The controller is declared later than the vector and so is destroyed before it.
    volumes.onSet = [&](const fnd::Value& value) {
        requests.push_back(value);
        return 0;
    };
    description.customProperties = {volumes};
    const hal::ObjectID recorder = devices.sim->addDevice(description);
    auto controller = OVAppwideVolumeController::create(recorder, world.workspace());
    // 75.9 becomes 75 and 0.99 becomes 0: the fraction is dropped, so a level below 1 silences the
    // process.
    controller->changeVolume(75.9, std::string("org.example.Player"), 42, recorder);
    controller->changeVolume(0.99, std::nullopt, 43, recorder);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0],
              (fnd::Value(fnd::Array{fnd::Value{
                  {"cpid", fnd::Value(42)}, {"cbid", fnd::Value("org.example.Player")}, {"rvol", fnd::Value(75)}}})));
    EXPECT_EQ(requests[1], (fnd::Value(fnd::Array{fnd::Value{{"cpid", fnd::Value(43)}, {"rvol", fnd::Value(0)}}})))
        << "no bundle id, no \"cbid\"";
}

} // namespace
