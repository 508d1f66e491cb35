/*
 * Plays whole driver installations through the manager and the internal installer while audio
 * devices, clock, privileged helper, driver folders and process table are simulated. InstallWorld
 * builds that setting and collects what reaches the delegate, the notification centre and the
 * user; a test arranges it, starts an attempt and moves the clock. WatchedRunner can hold the
 * helper back, so that the device, the time-out or the manager's release comes before the
 * installer's answer. Further tests leave the manager out and call the installer's output restore
 * or its choice of variant directly.
 */
#include "app/devices/OVDeviceInstallationManager.h"

#include "app/devices/DeviceFunctions.h"
#include "app/devices/OVInternalDeviceInstaller.h"
#include "app/devices/OVOwnerAppsHandler.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/devices/testsupport/SimulatedDevices.h"
#include "app/settings/testsupport/TemporaryHome.h"
#include "platform/foundation/ManualClock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testsupport/Eventually.h"
#include "platform/system/PrivilegedHelper.h"
#include "platform/system/testsupport/FakePrivilegedRunner.h"
#include "platform/system/testsupport/FakeProcessTable.h"
#include "platform/system/testsupport/FixtureTree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace hal;
using devicestest::SimulatedDevices;
using State = OVDeviceInstallerState;

// Process ids above the kernel's largest: the fixture's owner programs can never be a real process that the
// installer's quit request would reach.
constexpr pid_t kFramlyPid = 4194400;

// The time is read from the manual clock, which starts at 0 in each world, so it is also the
// number of seconds since the attempt began. The defaulted comparison covers all three fields:
// {"success", 4, true} checks the kind, the moment and the error flag together.
struct Report {
    std::string kind;
    double at = 0;
    bool withError = false;
    bool operator==(const Report&) const = default;
};

// GoogleTest prints a failed comparison through this operator, for example as "success at 4 with
// error".
std::ostream& operator<<(std::ostream& out, const Report& report) {
    return out << report.kind << " at " << report.at << (report.withError ? " with error" : "");
}

class RecordingDelegate : public OVDeviceInstallationManagerDelegateProtocol {
public:
    void deviceInstallationDidSucceeded() override { record("success"); }
    void deviceInstallationDidFailed() override { record("failure"); }
    void deviceInstallationDidCancelled() override { record("cancelled"); }
    bool isSuuccededWithError() const override { return withError_; }
    void setIsSuuccededWithError(bool withError) override { withError_ = withError; }

    std::vector<Report> reports;

private:
    // The error flag is copied at the moment of the report, so a manager that set it only after
    // reporting would be caught with the old value.
    void record(const char* kind) { reports.push_back({kind, fnd::Clock::current()->now(), withError_}); }
    bool withError_ = false;
};

// Stands between the helper and the runner that does the work: it can hold a run back until the test lets it go
// (the helper runs on a global queue, as it waits for the user's authorisation), or answer a scripted result.
class WatchedRunner : public sys::PrivilegedRunner {
public:
    explicit WatchedRunner(std::shared_ptr<sys::PrivilegedRunner> inner) : inner_(std::move(inner)) {}
    ~WatchedRunner() override { release(); }

    fnd::Expected<fnd::Process::Result> run(const std::vector<std::string>& arguments) override {
        {
            // The lock has a scope of its own, so that it is free again while the inner runner
            // works and the test can still read the runs. The run is recorded and counted before
            // the wait, so a started() of 1 means that the helper has reached this gate.
            std::unique_lock lock(mutex_);
            runs_.push_back(arguments);
            started_++;
            // The condition lets a run straight through when nothing is held, and sends a thread
            // that woke without a release back to waiting.
            released_.wait(lock, [this] { return !held_; });
        }
        // A scripted answer leaves the fixture tree untouched, because the inner runner is never
        // called. The tests script it before the attempt starts, so no other thread is reading it
        // at that time.
        if (scripted_) {
            return *scripted_;
        }
        return inner_->run(arguments);
    }
    sys::PrivilegedLocations locations() const override { return inner_->locations(); }

    void hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        released_.notify_all();
    }
    void answer(int status, std::string message) {
        fnd::Process::Result result;
        result.exitStatus = status;
        result.standardError = std::move(message);
        scripted_ = result;
    }
    int started() const { return started_; }
    std::vector<std::vector<std::string>> runs() const {
        std::lock_guard lock(mutex_);
        return runs_;
    }

private:
    std::shared_ptr<sys::PrivilegedRunner> inner_;
    std::optional<fnd::Process::Result> scripted_;
    std::atomic<int> started_{0};
    std::vector<std::vector<std::string>> runs_;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
};

std::string plistText(const fnd::Value& value) {
    auto bytes = fnd::PropertyList::encode(value, fnd::PropertyList::Format::Xml);
    // A value that cannot be encoded gives an empty text.
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// The install flow on simulated devices, a manual clock, the tests' build of the privileged helper over a fixture
// tree (root/source holds the package's bundle, root/driver is where the host loads it from), and a fixture /proc
// for the owner programs. The audio host's reload adds the "OrvoAudio" device and makes it the default output, as
// loading a bundle may.
class InstallWorld {
public:
    InstallWorld() {
        for (const char* folder : {"/source", "/driver", "/plugins", "/proc"}) {
            tree.makeFolder(folder, 0755);
        }
        // The package's bundle carries no channel count. The count found later in the driver
        // folder was therefore put there by the installation run, and shows which variant it
        // installed: 6 for multichannel, 2 for stereo.
        writeBundle("/source/OrvoAudio.driver", "1.3.0", std::nullopt);
        builtIn = devices.builtIn();
        usb = devices.add("USB DAC", kAudioDeviceTransportTypeUSB);
        // The user's output is deliberately not the built-in one, so that a true restore can be
        // told from a fall back to the built-in output.
        devices.setDefaultOutput(usb);
        deviceManager = OrvoDeviceManager::create();
        deviceManager->setDriverBundlePath(tree.path("/driver/OrvoAudio.driver"));
        OVOwnerAppsHandler::setRunningApplications(sys::RunningApplications(tree.root()));

        links.helper = std::make_shared<sys::PrivilegedHelper>(runner);
        // In a full run this is the step that makes the device appear, and the counter shows
        // whether the installer got as far as reloading the host.
        links.reloadDriver = [this] {
            ++reloads;
            addVirtualDevice();
            return fnd::Status();
        };
        links.confirmInstallation = [this](const std::string& name) {
            questions.push_back(name);
            // The process entry disappears while the question is being answered, so the
            // installer's later look at the running programs no longer finds the owner.
            if (ownerQuitsWhenAsked) {
                sys::test::removeProcess(tree, kFramlyPid);
            }
            return confirms;
        };
        links.showQuitOwnerAppsAlert = [this](const std::string& name) { quitAlerts.push_back(name); };
        links.deviceManager = deviceManager;
        // This has to come before start(), because the manager makes its installer in its
        // constructor and that installer works with the process-wide links.
        OVInternalDeviceInstaller::setLinks(links);
        notices = fnd::NotificationCenter::defaultCenter().addObserver(
            OVDeviceInstallationManager::kDeviceInstallationDidSucceeded, nullptr, nullptr,
            [this](const fnd::NotificationCenter::Notification& notification) {
                // start() stores the manager before it runs the attempt, so the pointer already
                // names the manager that posts. Only addresses are compared.
                EXPECT_EQ(notification.object, installation.get());
                ++successNotices;
            });
    }

    ~InstallWorld() {
        // A held run has to be let go first; otherwise its answer could not come and the wait
        // below would be in vain.
        runner->release();
        // A helper still running on its queue finishes before the fixture tree goes.
        fnd::test::eventually([this] { return !answerPending(); });
        installation.reset();
        notices.reset();
        // The links and the list of running applications belong to the process, and the links'
        // callbacks hold a pointer to this world. Left in place, they would reach the next test
        // and call into a destroyed object.
        OVInternalDeviceInstaller::setLinks({});
        OVOwnerAppsHandler::setRunningApplications(std::nullopt);
        deviceManager.reset();
        SimulatedDevices::settle();
    }

    void writeBundle(const std::string& folder, const std::string& version, std::optional<int64_t> channels) const {
        tree.makeFolder(folder, 0755);
        tree.write(folder + "/Info.plist", plistText(fnd::Value{{"CFBundleShortVersionString", version}}));
        // Without a channel count no Channels.plist is written, and installedChannels() then reads
        // "none" for the bundle.
        if (channels) {
            tree.write(folder + "/Resources/Channels.plist", plistText(fnd::Value{{"channelCount", *channels}}));
        }
    }

    void addOwner(const std::string& version) const {
        const std::string program = "/opt/framly/bin/FramlyHelper";
        // An owner program takes two pieces: the process entry that points to the program's path,
        // and the Info.plist in its share folder that gives the version. Both lie under the
        // fixture root, so programs really running on the machine play no part.
        sys::test::writeProcess(tree, {kFramlyPid, 1, "FramlyHelper",
                                       sys::test::applicationScope("com.lumentide.FramlyHelper", kFramlyPid), 0,
                                       tree.path(program)});
        tree.write("/opt/framly/share/FramlyHelper/Info.plist",
                   plistText(fnd::Value{{"CFBundleShortVersionString", version}}));
    }

    void addVirtualDevice() {
        // A test may add the device by hand before the host's reload does. The second call then
        // adds no duplicate and only makes the device the default output again.
        if (deviceForUID(OrvoDeviceManager::kVirtualDeviceUID) == kAudioObjectUnknown) {
            auto description = SimulatedDevices::output("OrvoAudio", kAudioDeviceTransportTypeVirtual);
            description.uid = OrvoDeviceManager::kVirtualDeviceUID;
            virtualDevice = devices.sim->addDevice(description);
        }
        // Taking over the default output gives the installer something to undo, which the tests
        // check by expecting the USB device at the end.
        devices.setDefaultOutput(virtualDevice);
    }

    void start(OVDeviceInstallationType type = OVDeviceInstallationType::inApp) {
        installation = std::make_unique<OVDeviceInstallationManager>(type);
        installation->setDelegate(delegate);
        installation->performInstallation();
    }

    OVInternalDeviceInstaller& installer() const {
        return dynamic_cast<OVInternalDeviceInstaller&>(*installation->deviceInstaller());
    }

    bool answerPending() const { return installation && installer().isAwaitingHelper(); }

    // Runs what is due now: the helper's answer when one is coming, and the device layer's notices.
    void settle() {
        // One pass is not enough. The installer is only queued when an attempt starts, so the
        // first pass may do no more than start it; the next waits for the helper and delivers what
        // follows, and the last picks up work queued by that.
        for (int pass = 0; pass < 3; ++pass) {
            ASSERT_TRUE(fnd::test::eventually([this] { return !answerPending(); }));
            SimulatedDevices::settle();
        }
    }

    // Lets `seconds` pass on the manual clock, a second at a time, settling after each.
    void runFor(double seconds) {
        // Settling before the clock moves gives work that is already due the time 0 and not 1.
        settle();
        // Small steps let a timer that is set during one second's work fall due in a later one, as
        // when a delay is followed by the restore of the output.
        for (double passed = 0; passed < seconds; passed += 1.0) {
            clock->advance(1.0);
            settle();
        }
    }

    std::string installedChannels() const {
        auto channels = fnd::PropertyList::readFile(tree.path("/driver/OrvoAudio.driver/Resources/Channels.plist"));
        const fnd::Value* count = channels && channels->isDictionary() ? channels->find("channelCount") : nullptr;
        // A missing file, a file that is no dictionary and a missing key all read as "none".
        return count ? std::to_string(count->intValue()) : "none";
    }

    // Members are built in this order and destroyed in reverse. The manual clock and the temporary
    // home therefore exist before the devices and the installer's parts, and are the last to go.
    fnd::ScopedManualClock clock{0.0};
    settings::test::TemporaryHome home;
    sys::test::FixtureTree tree{"orvo-install"};
    SimulatedDevices devices;
    ObjectID builtIn = 0;
    ObjectID usb = 0;
    ObjectID virtualDevice = 0;
    std::shared_ptr<OrvoDeviceManager> deviceManager;
    // The inner runner is kept under its own name so that a case can make it dismiss the prompt or
    // refuse to run, behind the runner that watches it.
    std::shared_ptr<sys::test::FakePrivilegedRunner> fake =
        std::make_shared<sys::test::FakePrivilegedRunner>(tree.root());
    std::shared_ptr<WatchedRunner> runner = std::make_shared<WatchedRunner>(fake);
    OVInternalDeviceInstaller::Links links;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::unique_ptr<OVDeviceInstallationManager> installation;
    std::shared_ptr<fnd::NotificationCenter::Observation> notices;
    int reloads = 0;
    int successNotices = 0;
    bool confirms = true;
    bool ownerQuitsWhenAsked = false;
    std::vector<std::string> questions;
    std::vector<std::string> quitAlerts;
};

TEST(DeviceInstallationTest, EachEndingGivesOneReportWithTheInstallersState) {
    struct Case {
        const char* label;
        std::function<void(InstallWorld&)> arrange;
        Report report;
        State state;
        // The variant the helper was asked for; "" when it never ran.
        std::string variant;
        std::string installedChannels;
        int reloads;
        // Asked to let the owner programs be quit; told they still run.
        int questions;
        std::vector<std::string> quitAlerts;
    };
    // Builds the arrangement for two cases: a bundle with the given channel count is already in
    // the driver folder, and the helper answers that it could not move it aside. What decides the
    // ending is whether that bundle is the preferred variant: with 6 channels the attempt is a
    // success with an error, with 2 it is a failure.
    const auto oldBundleStays = [](int64_t channels) {
        return [channels](InstallWorld& w) {
            w.writeBundle("/driver/OrvoAudio.driver", "1.3.0", channels);
            w.runner->answer(74, "install-driver: putting the bundle in place: could not move aside " +
                                     w.tree.path("/driver/OrvoAudio.driver") + ": Is a directory");
        };
    };
    // The times tell which event ended the attempt. A normal success comes at 0, when the reload
    // makes the device appear. With the old bundle left in place nothing is reloaded, so the
    // success waits for the installer's own answer at 4, the time the restore test below also
    // measures. Where an owner program was asked to quit, the ending comes at 8, after the
    // installer has looked again.
    const std::vector<Case> cases = {
        {"installed; the device appears as the host loads it",
         [](InstallWorld&) {},
         {"success", 0},
         State::succeeded,
         "multichannel",
         "6",
         1,
         0,
         {}},
        {"the stereo component chosen earlier",
         [](InstallWorld&) {
             fnd::UserDefaults::standardUserDefaults()->setBool(OrvoDeviceManager::kIsMultiChannelDriver, false);
         },
         {"success", 0},
         State::succeeded,
         "stereo",
         "2",
         1,
         0,
         {}},
        {"the prompt dismissed",
         [](InstallWorld& w) { w.fake->setDismissed(true); },
         {"cancelled", 0},
         State::cancelled,
         "multichannel",
         "none",
         0,
         0,
         {}},
        {"the old bundle stays and is the preferred one",
         oldBundleStays(6),
         {"success", 4, true},
         State::succeededWithError,
         "multichannel",
         "6",
         0,
         0,
         {}},
        {"the old bundle stays and is another variant",
         oldBundleStays(2),
         {"failure", 0},
         State::failed,
         "multichannel",
         "2",
         0,
         0,
         {}},
        {"the helper cannot run",
         [](InstallWorld& w) { w.fake->setUnrunnable(true); },
         {"failure", 0},
         State::failed,
         "multichannel",
         "none",
         0,
         0,
         {}},
        {"no helper at all",
         [](InstallWorld& w) {
             w.links.helper.reset();
             OVInternalDeviceInstaller::setLinks(w.links);
         },
         {"failure", 0},
         State::failed,
         "",
         "none",
         0,
         0,
         {}},
        {"the owner program's question declined",
         [](InstallWorld& w) {
             // This is the lowest version in the table that counts as an owner; the last case
             // shows that 1.2.22 does not.
             w.addOwner("1.2.23");
             w.confirms = false;
         },
         {"cancelled", 0},
         State::cancelled,
         "",
         "none",
         0,
         1,
         {}},
        {"the owner program still runs after the delay",
         [](InstallWorld& w) { w.addOwner("1.3"); },
         {"cancelled", 8},
         State::cancelled,
         "",
         "none",
         0,
         1,
         {"Framly"}},
        {"the owner program quits when asked",
         [](InstallWorld& w) {
             w.addOwner("1.3");
             w.ownerQuitsWhenAsked = true;
         },
         {"success", 8},
         State::succeeded,
         "multichannel",
         "6",
         1,
         1,
         {}},
        {"an older owner program is no owner",
         [](InstallWorld& w) { w.addOwner("1.2.22"); },
         {"success", 0},
         State::succeeded,
         "multichannel",
         "6",
         1,
         0,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        InstallWorld w;
        c.arrange(w);
        w.start();
        // Twenty seconds go well past the latest expected ending at 8, so a second report would be
        // seen, and stay far below the 300-second time-out, so no failure here can come from the
        // timer.
        w.runFor(20);

        EXPECT_EQ(w.delegate->reports, (std::vector<Report>{c.report}));
        EXPECT_EQ(w.installation->installerState(), c.state);
        EXPECT_TRUE(w.installation->responseSent());
        EXPECT_EQ(w.successNotices, c.report.kind == "success" ? 1 : 0);
        const std::vector<std::vector<std::string>> runs = w.runner->runs();
        // The whole list of runs is compared, which also proves that the helper was asked just
        // once and that a failure led to no second try.
        if (c.variant.empty()) {
            EXPECT_TRUE(runs.empty());
        } else {
            EXPECT_EQ(runs, (std::vector<std::vector<std::string>>{
                                {"install-driver", w.tree.path("/source/OrvoAudio.driver"), c.variant}}));
        }
        EXPECT_EQ(w.installedChannels(), c.installedChannels);
        EXPECT_EQ(w.reloads, c.reloads);
        // The parentheses choose the constructor that repeats a value: 0 gives an empty list, 1 a
        // list with one "Framly".
        EXPECT_EQ(w.questions, std::vector<std::string>(c.questions, "Framly"));
        EXPECT_EQ(w.quitAlerts, c.quitAlerts);
        // The output the user had comes back after the host took it for the new device.
        EXPECT_EQ(defaultOutputDevice(), w.usb);
    }
}

TEST(DeviceInstallationTest, TheDeviceAppearingBeforeTheHelpersAnswerIsTheOneSuccess) {
    InstallWorld w;
    w.runner->hold();
    w.start();
    // The world's own settle() would wait for the helper's answer, which cannot come while the
    // runner is held. Settling only the devices is enough to start the queued installer.
    SimulatedDevices::settle();
    // The helper runs on another queue, so the test has to wait until it is really under way; only
    // then is the installer known to be unanswered when the device appears.
    ASSERT_TRUE(fnd::test::eventually([&] { return w.runner->started() == 1; }));

    w.devices.add("Headset", kAudioDeviceTransportTypeBluetooth);
    SimulatedDevices::settle();
    EXPECT_TRUE(w.delegate->reports.empty()) << "another device is no answer";

    w.addVirtualDevice();
    SimulatedDevices::settle();
    ASSERT_EQ(w.delegate->reports, (std::vector<Report>{{"success", 0}}));
    EXPECT_EQ(w.installation->installerState(), State::succeeded) << "the device it waited for is there";

    // The installer now finishes normally and its reload finds the device already there. Its
    // answer meets responseSent_ in the manager and goes no further.
    w.runner->release();
    w.runFor(20);
    EXPECT_EQ(w.delegate->reports.size(), 1u) << "the installer's own answer is no second report";
    // This asks the installer itself, not the manager, whose answer would be succeeded merely
    // because the device appeared.
    EXPECT_EQ(w.installer().installerState(), State::succeeded);
    EXPECT_EQ(w.successNotices, 1);
}

TEST(DeviceInstallationTest, TheTimeOutIsTheOneFailureAndALateAnswerIsDropped) {
    InstallWorld w;
    w.runner->hold();
    w.start();
    SimulatedDevices::settle();
    ASSERT_TRUE(fnd::test::eventually([&] { return w.runner->started() == 1; }));

    // The clock stops at 299 seconds, where nothing may be reported yet, and the one further
    // second brings the failure at exactly 300.
    w.clock->advance(OVDeviceInstallationManager::kThresholdInterval - 1);
    SimulatedDevices::settle();
    EXPECT_TRUE(w.delegate->reports.empty());
    w.clock->advance(1);
    SimulatedDevices::settle();
    ASSERT_EQ(w.delegate->reports, (std::vector<Report>{{"failure", OVDeviceInstallationManager::kThresholdInterval}}));

    // The installation now goes on to its end although the attempt is over: the driver is put in
    // place and loaded, but neither the delegate nor the notification centre hears of it.
    w.runner->release();
    w.runFor(20);
    EXPECT_EQ(w.delegate->reports.size(), 1u) << "neither the device nor the helper's success reports again";
    EXPECT_EQ(w.reloads, 1) << "the installed driver is loaded all the same";
    EXPECT_EQ(w.successNotices, 0);
}

TEST(DeviceInstallationTest, AnInstallationFromOutsideHasNoTimeOut) {
    InstallWorld w;
    w.runner->hold();
    w.start(OVDeviceInstallationType::outsideApp);
    SimulatedDevices::settle();
    // 600 seconds pass, twice the limit for an attempt from inside the program. The attempt is
    // still open afterwards, so the success that follows the release carries the time 600.
    w.clock->advance(2 * OVDeviceInstallationManager::kThresholdInterval);
    SimulatedDevices::settle();
    EXPECT_TRUE(w.delegate->reports.empty());
    w.runner->release();
    w.runFor(5);
    EXPECT_EQ(w.delegate->reports,
              (std::vector<Report>{{"success", 2 * OVDeviceInstallationManager::kThresholdInterval}}));
}

TEST(DeviceInstallationTest, ReleasingTheManagerEndsTheAttemptWithoutAReport) {
    InstallWorld w;
    w.runner->hold();
    w.start();
    SimulatedDevices::settle();
    ASSERT_TRUE(fnd::test::eventually([&] { return w.runner->started() == 1; }));
    // With the manager gone, the callbacks for the timer, the device and the installer's
    // completion find their weak pointer expired and do nothing.
    w.installation.reset();
    w.runner->release();
    // The helper finishes its work; only its answer has nobody to go to.
    ASSERT_TRUE(fnd::test::eventually([&] { return w.installedChannels() == "6"; }));
    // The full 300 seconds are run so that a timer left behind by the manager would have fired.
    w.runFor(OVDeviceInstallationManager::kThresholdInterval);
    // The reload never ran, so the device is added by hand to see whether a forgotten listener
    // would still report it.
    w.addVirtualDevice();
    SimulatedDevices::settle();
    EXPECT_TRUE(w.delegate->reports.empty());
    EXPECT_EQ(w.reloads, 0) << "nothing of the attempt runs after the manager is gone";
}

// Calls the restore for the device with `uid` on an installer of its own, then reads the default output at 1, 2, ...
// 20 seconds; `halfway` runs half a second before each reading.
struct RestoreRun {
    // Stays empty when the completion is never called, so a test that expects 0.0 also proves that
    // it was.
    std::optional<double> completedAfter;
    std::vector<ObjectID> outputs;
};
RestoreRun restore(InstallWorld& w, const std::string& uid, State state,
                   const std::function<void(double second)>& halfway = {}) {
    RestoreRun run;
    const double begin = w.clock->now();
    // The restorer is used without a manager, so no attempt, timer or delegate takes part in what
    // is measured.
    OVInternalDeviceInstaller restorer(w.links);
    // The completion may come during this call or later as the clock moves. It writes into run,
    // which is declared before the restorer and therefore outlives it.
    restorer.handleResetSyystemOutputDevice(uid, state, [&] { run.completedAfter = w.clock->now() - begin; });
    for (int second = 1; second <= 20; ++second) {
        // Half steps place the caller's changes between the restorer's one-second ticks, so it is
        // clear which tick sees them first: a device added at 10.5 is found at 11.
        w.clock->advance(0.5);
        SimulatedDevices::settle();
        if (halfway) {
            halfway(second - 0.5);
        }
        w.clock->advance(0.5);
        SimulatedDevices::settle();
        run.outputs.push_back(defaultOutputDevice());
    }
    return run;
}

TEST(DeviceInstallationOutputTest, OnlyASuccessRestoresAndItsCompletionComesAtFourSeconds) {
    struct Case {
        State state;
        double completedAfter;
        bool restored;
    };
    for (const Case& c : {Case{State::succeeded, 4.0, true}, Case{State::succeededWithError, 4.0, true},
                          Case{State::cancelled, 0.0, false}, Case{State::failed, 0.0, false}}) {
        SCOPED_TRACE(static_cast<int>(c.state));
        InstallWorld w;
        // The default is moved away from the USB device first; otherwise a restore would change
        // nothing that can be seen.
        w.devices.setDefaultOutput(w.builtIn);
        const RestoreRun run = restore(w, "USB DAC-uid", c.state);
        EXPECT_EQ(run.completedAfter, c.completedAfter);
        // The first reading is taken at 1 second. The output is thus already restored on the first
        // tick, three seconds before the completion comes.
        EXPECT_EQ(run.outputs.front(), c.restored ? w.usb : w.builtIn);
    }
}

TEST(DeviceInstallationOutputTest, AGoneDeviceIsAskedForFifteenTimes) {
    // One return falls within the fifteen ticks and the other half a second after the last of
    // them.
    for (const double comesBackAt : {10.5, 15.5}) {
        SCOPED_TRACE(comesBackAt);
        InstallWorld w;
        w.devices.setDefaultOutput(w.builtIn);
        const RestoreRun run = restore(w, "Dock-uid", State::succeeded, [&](double second) {
            // Comparing the doubles exactly works because halves have an exact binary form: the
            // eleventh round passes 11 - 0.5, which equals 10.5.
            if (second == comesBackAt) {
                w.devices.add("Dock", kAudioDeviceTransportTypeUSB);
            }
        });
        EXPECT_EQ(run.completedAfter, 4.0) << "the completion does not wait for the device";
        const ObjectID dock = deviceForUID("Dock-uid");
        ASSERT_NE(dock, kAudioObjectUnknown);
        // Ticks at 1 to 15 seconds: the one that finds the device makes it the default output; none asks after 15.
        const int restoredAt = comesBackAt < 15 ? 11 : 0;
        for (int second = 1; second <= static_cast<int>(run.outputs.size()); ++second) {
            const bool restored = restoredAt != 0 && second >= restoredAt;
            EXPECT_EQ(run.outputs[second - 1], restored ? dock : w.builtIn) << "at " << second << " s";
        }
    }
}

TEST(DeviceInstallationVariantTest, TheStoredChoicesPickTheVariant) {
    settings::test::TemporaryHome home;
    struct Case {
        std::optional<bool> multiChannel;
        std::optional<bool> optedForStereo;
        const char* variant;
    };
    // Stereo wins when either stored choice asks for it, even against a stored true for
    // multichannel as in the last row. With nothing stored the answer is multichannel.
    const Case cases[] = {
        {std::nullopt, std::nullopt, "multichannel"},
        {true, false, "multichannel"},
        {false, std::nullopt, "stereo"},
        {std::nullopt, true, "stereo"},
        {true, true, "stereo"},
    };
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    for (const Case& c : cases) {
        for (const auto& [key, value] :
             {std::pair{OrvoDeviceManager::kIsMultiChannelDriver, c.multiChannel},
              std::pair{OrvoDeviceManager::kHasOptedToDownloadStereoDriver, c.optedForStereo}}) {
            if (value) {
                defaults->setBool(key, *value);
            } else {
                // The rows share one temporary home, so a value from an earlier row has to be
                // removed, or this row would not test an absent choice.
                defaults->removeObject(key);
            }
        }
        EXPECT_EQ(OVInternalDeviceInstaller::preferredVariant(), c.variant);
        // Asking for the variant must only read. If the default were written back, later code
        // could not tell it from a choice the user had made.
        EXPECT_EQ(defaults->object(OrvoDeviceManager::kIsMultiChannelDriver).isNull(), !c.multiChannel)
            << "an absent choice stays absent";
    }
}

} // namespace
