// The per-application list on a real (private) sound server with the product's playthrough running: players write
// into "OrvoAudio", the list shows them, its controls reach the driver, and what the user hears is recorded from
// "ci_out"'s monitor.

#include "app/volumeviews/OVAppListViewController.h"

#include "app/settings/OVDefaults.h"
#include "app/volume/OVAppwideVolumeController.h"
#include "app/volume/OVOtherAppsVolumeVM.h"
#include "app/volume/OVVolumeEnvironment.h"
#include "app/volumeviews/OVOtherAppsTableCellView.h"
#include "app/volumeviews/testsupport/ApplicationDesktop.h"
#include "engine/capture/testsupport/DesktopPlaythroughRig.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Process.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/testsupport/BusServiceThread.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/OutlineView.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using capture_testsupport::DesktopPlaythroughRig;
using hal::test::DesktopTestServer;
using volumeviewstest::ApplicationDesktop;

constexpr size_t kRate = 48000;
constexpr size_t kWindow = 480;

// The left channel of what a test client records from "ci_out"'s monitor, read as it grows.
class MonitorRecording {
public:
    MonitorRecording(DesktopTestServer& server, const std::string& path) : server_(server), path_(path) {
        // Raw stereo float32 makes a frame 2 × 4 = 8 bytes, with no header before the first one.
        // left() and frames() both divide by that 8, so a change of format or channel count here
        // must be carried over there. What the client writes goes to the file at path_.
        pid_ = server_.spawn({"parec", "-d", std::string(DesktopTestServer::kOutputSink) + ".monitor", "--raw",
                              "--format=float32le", "--rate=48000", "--channels=2", "--latency-msec=10"},
                             path_);
    }
    ~MonitorRecording() {
        if (pid_ > 0) {
            server_.end(pid_);
        }
    }
    MonitorRecording(const MonitorRecording&) = delete;
    MonitorRecording& operator=(const MonitorRecording&) = delete;

    bool started() const { return pid_ > 0; }
    std::vector<float> left() const {
        // The whole file is read anew on each call, while the client may still be writing. Integer
        // division drops a frame that is only partly there: 8004 bytes give 1000 samples. The left
        // sample is the first four bytes of each frame, copied with memcpy because a char buffer
        // may not be read through a float pointer.
        std::ifstream in(path_, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<float> out(bytes.size() / 8);
        for (size_t i = 0; i < out.size(); ++i) {
            std::memcpy(&out[i], bytes.data() + i * 8, sizeof(float));
        }
        return out;
    }
    // The frames recorded so far.
    size_t frames() const {
        std::error_code error;
        // The error_code form does not throw, so a file that is not there yet counts as 0 frames
        // and a polling caller simply tries again.
        const auto bytes = std::filesystem::file_size(path_, error);
        return error ? 0 : static_cast<size_t>(bytes / 8);
    }

private:
    DesktopTestServer& server_;
    std::string path_;
    pid_t pid_ = -1;
};

// The tone's level from `from` on: the median of the 10 ms windows' peaks, over the windows with sound in them (a
// loaded machine may leave a gap, which must not decide the level).
double levelFrom(const std::vector<float>& samples, size_t from) {
    std::vector<float> peaks;
    for (size_t start = from; start + kWindow <= samples.size(); start += kWindow) {
        float peak = 0;
        for (size_t i = start; i < start + kWindow; ++i) {
            peak = std::max(peak, std::fabs(samples[i]));
        }
        if (peak > 0.005f) {
            peaks.push_back(peak);
        }
    }
    if (peaks.empty()) {
        return 0;
    }
    // nth_element puts the middle peak in place without sorting the rest. With an even number of
    // peaks it is the upper of the two middle ones: of four, index 2, the third smallest.
    std::nth_element(peaks.begin(), peaks.begin() + long(peaks.size() / 2), peaks.end());
    return peaks[peaks.size() / 2];
}

std::vector<int64_t> clientProcesses(hal::ObjectID device) {
    fnd::Value list;
    hal::System::shared().getPropertyValue(device, {au::fourcc("clst")}, list);
    std::vector<int64_t> pids;
    for (size_t i = 0; i < list.size(); ++i) {
        pids.push_back(list[i]["cpid"].intValue());
    }
    return pids;
}

// The driver's volume of each process, 0 to 100.
std::map<int64_t, int64_t> driverVolumes(hal::ObjectID device) {
    fnd::Value volumes;
    hal::System::shared().getPropertyValue(device, {au::fourcc("gavc")}, volumes);
    std::map<int64_t, int64_t> byProcess;
    for (size_t i = 0; i < volumes.size(); ++i) {
        byProcess[volumes[i]["cpid"].intValue()] = volumes[i]["rvol"].intValue();
    }
    return byProcess;
}

class AppListDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        ORVO_REQUIRE_DESKTOP_SERVER(rig.server);
        // Defaults and environment are shared by the whole process, and one test here stores the
        // per-application switch as off; without the reset that would carry over into the next
        // test's rows.
        fnd::UserDefaults::resetStandardUserDefaults();
        OVVolumeEnvironment::reset();
        // Two components come off the executable's path: /x/bin/test becomes /x, and the bundle is
        // looked for at /x/share/orvo3d. Where that directory does not exist, the environment
        // variable is left as it was.
        const std::string bundle =
            fnd::Paths::deletingLastComponent(fnd::Paths::deletingLastComponent(fnd::Process::executablePath())) +
            "/share/orvo3d";
        if (fnd::FileSystem::isDirectory(bundle)) {
            ::setenv(fnd::Bundle::kBundleDirEnvironmentKey, bundle.c_str(), 1);
        }
        DesktopPlaythroughRig::Options options;
        options.gain = 1.0f;
        options.sharedMemoryPrefix = "/orvo-volumeviews-rig-";
        const std::string why = rig.start(options);
        ASSERT_TRUE(why.empty()) << why;
        // The member is read at each call and not captured now: the controller is still null at
        // this point and first exists once the start function below has run.
        OVVolumeEnvironment::setAppwideVolumeController([this] { return controller; });
        OVVolumeEnvironment::setStartDriverService([this] {
            // Running this again reuses the controller and starts the service only if it is
            // stopped, so a start on a running service changes nothing.
            if (!controller) {
                controller = OVAppwideVolumeController::create(rig.virtualDevice(), desktop.workspace());
            }
            if (!controller->isServiceRunning()) {
                controller->startService();
            }
        });
        ASSERT_TRUE(DesktopTestServer::writeSineWav(rig.file("tone.wav"), 1000, 0.4, 120.0));
    }
    void TearDown() override {
        // The list goes first, while the controller that its actions depend on still exists. The
        // service is stopped before the fixture's reference to the controller is dropped, and the
        // players end after that.
        list.reset();
        if (controller) {
            controller->stopService();
            controller.reset();
        }
        for (pid_t player : players) {
            rig.server.end(player);
        }
        // The functions installed in SetUp() capture this fixture, so they must be gone before it
        // is destroyed.
        OVVolumeEnvironment::reset();
    }

    // A player of the tone into "OrvoAudio", listed by the driver and known to the desktop as `name`.
    pid_t play(const std::string& name) {
        const pid_t player = rig.play(rig.file("tone.wav"), "org.example." + name);
        EXPECT_GT(player, 0);
        players.push_back(player);
        EXPECT_TRUE(fnd::test::eventually([&] {
            const auto pids = clientProcesses(rig.virtualDevice());
            return std::count(pids.begin(), pids.end(), player) == 1;
        })) << name
            << " never became a client of the virtual device";
        desktop.addApplication(player, "org.example." + name, name, "paplay");
        return player;
    }
    // Per-application volume on as the director switches it on, then the list as a pop-over makes it.
    void showList() {
        OVVolumeEnvironment::runStartDriverService();
        // The main loop is pumped until the controller has a client list, so that the view
        // controller finds its rows in its constructor's first reload instead of depending on a
        // later notification.
        ASSERT_TRUE(sys::test::pumpMainUntil([&] { return controller && controller->audioClientList(); }));
        list = std::make_unique<OVAppListViewController>(std::make_shared<OVOtherAppsVolumeVM>());
    }
    int rowOf(const std::string& name) const {
        for (const auto& node : *list->appNodes()) {
            if (node->nodeName == name) {
                return static_cast<int>(node->tag);
            }
        }
        return -1;
    }
    OVOtherAppsTableCellView* cell(int row) const {
        return dynamic_cast<OVOtherAppsTableCellView*>(list->applistOutlineView->viewAtColumn(0, row, true));
    }
    static std::string imageOf(const ui::Button& button) {
        return button.image() ? button.image()->name() : std::string();
    }

    // Members are destroyed in reverse order, so the rig with its server outlives the desktop, the
    // controller and the list.
    DesktopPlaythroughRig rig;
    ApplicationDesktop desktop;
    std::vector<pid_t> players;
    std::shared_ptr<OVAppwideVolumeController> controller;
    std::unique_ptr<OVAppListViewController> list;
};

TEST_F(AppListDesktopTest, TwoPlayersAreTwoRowsWhoseSlidersMuteAndUnmute) {
    const pid_t one = play("One");
    const pid_t two = play("Two");
    showList();
    ASSERT_GE(rowOf("One"), 0);
    ASSERT_GE(rowOf("Two"), 0);
    size_t applications = 0;
    for (const auto& node : *list->appNodes()) {
        applications += node->isGroupNode ? 0 : 1;
    }
    EXPECT_EQ(applications, 2u);

    const int row = rowOf("One");
    OVOtherAppsTableCellView* view = cell(row);
    // Zero both sets the level and mutes: volumeChange() takes its else branch, clears the node's
    // volumeState and reloads the row. That is why the button's image turns, and why the view is
    // fetched again afterwards.
    view->activeVolumeSlider->setDoubleValue(0);
    list->groupVolumeChange(view->activeVolumeSlider.get());
    view = cell(row);
    EXPECT_EQ(imageOf(*view->volumeButton), "Volume_Off");
    EXPECT_EQ(view->volumeField->stringValue(), "0%");
    EXPECT_EQ(driverVolumes(rig.virtualDevice())[one], 0);
    EXPECT_EQ(driverVolumes(rig.virtualDevice())[two], 100) << "the other player keeps its volume";

    // The muted row shows the dimmed slider, whose action goes by the node's state. 65.7 is above
    // zero, so the row is unmuted, and the text cuts the value to 65.
    view->deactiveVolumeSlider->setDoubleValue(65.7);
    list->appVolumeChange(view->deactiveVolumeSlider.get());
    view = cell(row);
    EXPECT_EQ(imageOf(*view->volumeButton), "Volume_On");
    EXPECT_EQ(view->volumeField->stringValue(), "65%");
    EXPECT_EQ(driverVolumes(rig.virtualDevice())[one], 65);
}

TEST_F(AppListDesktopTest, ARowAtHalfIsHeardAtTheDriversCurve) {
    play("One");
    showList();
    const int row = rowOf("One");
    ASSERT_GE(row, 0);
    MonitorRecording recording(rig.server, rig.file("monitor.raw"));
    ASSERT_TRUE(recording.started());
    ASSERT_TRUE(fnd::test::eventually([&] { return levelFrom(recording.left(), 0) > 0.2; }))
        << "the player was never heard on \"ci_out\"";
    const size_t fullFrom = recording.frames();
    ASSERT_TRUE(fnd::test::eventually([&] { return recording.frames() >= fullFrom + kRate / 2; }));
    const double full = levelFrom(recording.left(), fullFrom);

    OVOtherAppsTableCellView* view = cell(row);
    view->activeVolumeSlider->setDoubleValue(50);
    list->groupVolumeChange(view->activeVolumeSlider.get());
    // What was on its way when the row moved has passed after a quarter of a second.
    const size_t halfFrom = recording.frames() + kRate / 4;
    ASSERT_TRUE(fnd::test::eventually([&] { return recording.frames() >= halfFrom + kRate / 2; }));
    // Only the ratio to the full level is tested, so the amplitude of the tone itself does not
    // matter: a full level of 0.4 should fall to about 0.1.
    const double half = levelFrom(recording.left(), halfFrom);
    // 50 on the driver's scale is −12 dB, a quarter of the amplitude.
    EXPECT_NEAR(half / full, 0.25, 0.04) << full << " -> " << half;
}

TEST_F(AppListDesktopTest, PerApplicationVolumeOffDisablesEveryRow) {
    play("One");
    play("Two");
    showList();
    // As the pop-over's switch does it: the stored state first, then the view model, then the rows.
    OVDefaults::sharedDefaults()->setApplicationWideVolumeState(false);
    list->applistVM()->applyAppWideVolumeState(false);
    list->reloadAppNodes();
    // Without this the loop below would pass on an empty list.
    ASSERT_GE(list->applistOutlineView->numberOfRows(), 2);
    for (int row = 0; row < list->applistOutlineView->numberOfRows(); ++row) {
        OVOtherAppsTableCellView* view = cell(row);
        EXPECT_FALSE(view->volumeButton->isEnabled()) << row;
        EXPECT_TRUE(view->activeVolumeSliderContainer->isHidden()) << row;
        EXPECT_FALSE(view->deactiveVolumeSlider->isEnabled()) << row;
    }
    // Applying the off state must also stop the service, though the fixture still holds the
    // controller object.
    EXPECT_FALSE(controller->isServiceRunning());
}

} // namespace
