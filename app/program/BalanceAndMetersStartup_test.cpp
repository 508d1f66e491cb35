// The balance alert and the level meters, reached through the program's own connections: the real start-up on the
// headless window server and a simulated audio system with the virtual device as its driver publishes it, the
// director begun on it, and its system player sounding what the virtual device captures on the built-in output.

#include "app/program/OrvoStartup.h"

#include "app/alerts/OVAlerts.h"
#include "app/alerts/OVCustomAlertWindowController.h"
#include "app/core/AppDelegate.h"
#include "app/core/OVAudioLevelMeter.h"
#include "app/core/OVServiceFinder.h"
#include "app/core/OVServiceLocator.h"
#include "app/core/testsupport/CoreTestHome.h"
#include "app/devices/OVDeviceAccessState.h"
#include "app/devices/OVOrvoDeviceProfile.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/director/OVPlaythroughEngine.h"
#include "app/director/OVSystemPlayer.h"
#include "app/director/OrvoDirector.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/mainwindow/OVRouterEnvironment.h"
#include "app/presets/OVPresetsConstants.h"
#include "app/presets/OVPresetsEnvironment.h"
#include "app/presets/OVProfileStore.h"
#include "app/settings/OVSettingsStore.h"
#include "app/volume/OVAudioDataAnalyzer.h"
#include "app/volume/OVBalanceMonitorService.h"
#include "app/volume/OVVolumeEnvironment.h"

#include "engine/chain/testsupport/ChainHarness.h"

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/sim/SimulatedBackend.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/store/ManagedObject.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using enginetest::ChainHarness;

constexpr double kSampleRate = 48000;
constexpr uint32_t kCycleFrames = 512;
// Tones of whole periods in one device cycle (4 and 8), so that any one played buffer has the tone's steady level;
// the right channel a quarter as loud as the left, so each meter shows a channel of its own.
constexpr double kLeftTone = 375;
constexpr double kRightTone = 750;
constexpr float kLeftAmplitude = 0.4f;
constexpr float kRightAmplitude = 0.1f;

const hal::PropertyAddress kStereoPan{hal::kAudioDevicePropertyStereoPan, hal::kAudioObjectPropertyScopeOutput,
                                      hal::kAudioObjectPropertyElementMain};
const hal::PropertyAddress kBalanceFix{au::fourcc("blFx"), hal::kAudioObjectPropertyScopeGlobal,
                                       hal::kAudioObjectPropertyElementMain};

OrvoDirector& director() {
    return OrvoDirector::director();
}

std::shared_ptr<fnd::UserDefaults> defaults() {
    return fnd::UserDefaults::standardUserDefaults();
}

// Turns the main run loop until `done` holds, within a bound that a loaded machine does not reach.
bool runMainUntil(const std::function<bool()>& done) {
    for (int pass = 0; pass < 20000; ++pass) {
        if (done()) {
            return true;
        }
        fnd::RunLoop::main().runOnce();
    }
    return done();
}

// What the user saw of a custom alert window and answered.
struct AnsweredAlert {
    bool ran = false;
    std::string title;
    std::vector<std::string> buttons;
};

// Answers the next custom alert window that runs modally by pressing one of its buttons, as the user would. A
// stand-by that is disarmed before a window runs does nothing when its turn comes.
class AlertAnswer {
public:
    explicit AlertAnswer(size_t button) : state_(std::make_shared<State>()) {
        fnd::RunLoop::main().perform(
            [state = state_, button] {
                if (!state->armed) {
                    return;
                }
                ui::Window* window = ui::Application::shared().modalWindow();
                auto* alert = window ? dynamic_cast<OVCustomAlertWindowController*>(window->delegate()) : nullptr;
                if (!alert) {
                    return;
                }
                state->seen.ran = true;
                state->seen.title = alert->alertTitle();
                for (const auto& shown : alert->buttonsArray) {
                    if (!shown->isHidden()) {
                        state->seen.buttons.push_back(shown->title());
                    }
                }
                alert->buttonsArray.at(button)->performClick(nullptr);
            },
            {fnd::kModalPanelRunLoopMode});
    }
    ~AlertAnswer() { state_->armed = false; }
    AlertAnswer(const AlertAnswer&) = delete;
    AlertAnswer& operator=(const AlertAnswer&) = delete;

    const AnsweredAlert& seen() const { return state_->seen; }

private:
    struct State {
        bool armed = true;
        AnsweredAlert seen;
    };
    std::shared_ptr<State> state_;
};

class BalanceAndMetersStartupTest : public testing::Test {
protected:
    void SetUp() override {
        // Power and session events stay out: the system bus named here does not exist.
        setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + home_.path() + "/no-system-bus").c_str(), 1);
        // Nor does the session bus the media-player export would be offered on.
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + home_.path() + "/no-session-bus").c_str(), 1);
        addBuiltInOutput();
        harness_.sim->setDefaultDevice(hal::kAudioHardwarePropertyDefaultOutputDevice, builtIn_);
        addVirtualDevice();
        OrvoStartup::installFoundations();
        running_ = OrvoStartup::installServices({"orvo3d"});
        // The process's device manager outlives a test: it forgets the devices of the one before.
        OrvoDeviceManager::shared()->reloadAudioDevicelist();
        OrvoDeviceManager::shared()->setOrvoDeviceId(virtualDevice_);
        installDriver();
        defaults()->setBool(OrvoDirector::kOrvoState, true);
        director().begin();
        ChainHarness::drain();
    }

    void TearDown() override {
        shiftObservation_.reset();
        director().reset();
        OrvoStartup::tearDown(running_);
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        OVEffectsEnvironment::reset();
        OVVolumeEnvironment::reset();
        OVRouterEnvironment::reset();
        OVPresetsEnvironment::reset();
        OVOrvoDeviceProfile::sharedDeviceProfile().setDeviceProfile(DeviceProfile::internalSpeaker);
    }

    // Built-in speakers whose balance is a stereo pan, at the centre.
    void addBuiltInOutput() {
        hal::DeviceDescription description;
        description.name = "Built-in Output";
        description.uid = "Built-in Output-uid";
        description.transportType = hal::kAudioDeviceTransportTypeBuiltIn;
        description.outputStreams = {2};
        description.sampleRate = kSampleRate;
        description.stereoPan = 0.5f;
        builtIn_ = harness_.sim->addDevice(description);
        ChainHarness::drain();
    }
    // The virtual device as a stereo driver publishes it (with the balance fix, unless a test says otherwise),
    // capturing a tone of its own on each channel. The user allowed capturing it.
    void addVirtualDevice() {
        hal::DeviceDescription description;
        description.name = "OrvoAudio";
        description.uid = OrvoDeviceManager::kVirtualDeviceUID;
        description.transportType = hal::kAudioDeviceTransportTypeVirtual;
        description.inputStreams = {2};
        description.outputStreams = {2};
        description.sampleRate = kSampleRate;
        std::vector<const char*> selectors = {"ioac", "sdbl", "hbid", "dbcl", "dlty", "hpac"};
        if (withBalanceFix_) {
            selectors.push_back("blFx");
        }
        for (const char* selector : selectors) {
            hal::CustomProperty property;
            property.address = {au::fourcc(selector), hal::kAudioObjectPropertyScopeGlobal,
                                hal::kAudioObjectPropertyElementMain};
            property.value = fnd::Value("0");
            description.customProperties.push_back(property);
        }
        virtualDevice_ = harness_.sim->addDevice(description);
        harness_.sim->setInputSignals(virtualDevice_, {hal::Signal::sine(kLeftTone, kLeftAmplitude),
                                                       hal::Signal::sine(kRightTone, kRightAmplitude)});
        defaults()->setInteger("CapturePermissionStatus", 3);
    }
    // A stereo driver bundle of the version the device manager accepts, which the user chose over the surround one.
    void installDriver() {
        defaults()->setBool(OVBalanceMonitorService::kIsMultiChannelDriverKey, false);
        const std::string bundle = home_.path() + "/driver";
        ASSERT_TRUE(fnd::FileSystem::createDirectories(bundle + "/Resources"));
        auto info = fnd::PropertyList::encode(fnd::Value{{"CFBundleShortVersionString", "1.2.0"}},
                                              fnd::PropertyList::Format::Xml);
        auto channels =
            fnd::PropertyList::encode(fnd::Value{{"channelCount", int64_t{2}}}, fnd::PropertyList::Format::Xml);
        ASSERT_TRUE(info && channels);
        ASSERT_TRUE(fnd::FileSystem::writeAtomically(bundle + "/Info.plist", *info));
        ASSERT_TRUE(fnd::FileSystem::writeAtomically(bundle + "/Resources/Channels.plist", *channels));
        OrvoDeviceManager::shared()->setDriverBundlePath(bundle);
        ASSERT_EQ(OrvoDeviceManager::shared()->isSystemwideEnabled(), OVDeviceAccessState::enabled);
    }

    static bool systemPlayerPlays() {
        return ChainHarness::runUntil([] {
            const auto& player = director().systemPlayer();
            return player && player->systemPlayer() &&
                   player->systemPlayer()->playerStatus() == OVPlaythroughEngine::kPlayingStatus;
        });
    }
    // Device time passes: the simulated devices run a cycle and the main queue takes what they posted.
    void runCycle() {
        harness_.sim->advance(kCycleFrames / kSampleRate);
        fnd::RunLoop::main().runOnce();
    }

    // A copy of the profile in force with every effect off, activated as the user would.
    static void activateProfileWithEveryEffectOff() {
        OVSettingsStore& store = *OVServiceLocator::sharedServiceLocator().settingStore();
        const auto profiles = store.profileStore();
        constexpr const char* kIdentifier = "Meters-Plain";
        profiles->createProfile(store.activeProfile()->objects(OVPresetsConstants::kSettings), kIdentifier,
                                kIdentifier);
        const auto profile = profiles->fetchProfile(kIdentifier);
        ASSERT_TRUE(profile);
        for (const auto& setting : profile->objects(OVPresetsConstants::kSettings)) {
            setting->setValue(OVPresetsConstants::kState, false);
        }
        store.save();
        OVProfileStore::activateProfile(store, kIdentifier);
    }
    // The level at which each speaker channel plays a steady sound over the next `cycles` device cycles, as a meter
    // shows one buffer of it (100·√rms): the median of the cycles' levels, so that a cycle the capture missed on a
    // loaded machine does not count.
    std::vector<double> steadyLevels(uint32_t cycles) {
        auto recording = harness_.sim->startRecording(builtIn_, cycles * kCycleFrames);
        for (uint32_t cycle = 0; cycle < cycles; ++cycle) {
            runCycle();
        }
        std::vector<double> levels;
        for (uint32_t channel = 0; channel < 2; ++channel) {
            const std::vector<float> samples = recording->channel(channel);
            std::vector<double> perCycle;
            for (size_t from = 0; from + kCycleFrames <= samples.size(); from += kCycleFrames) {
                double sum = 0;
                for (size_t i = from; i < from + kCycleFrames; ++i) {
                    sum += static_cast<double>(samples[i]) * samples[i];
                }
                perCycle.push_back(100.0 * std::sqrt(std::sqrt(sum / kCycleFrames)));
            }
            std::sort(perCycle.begin(), perCycle.end());
            levels.push_back(perCycle.empty() ? 0.0 : perCycle[perCycle.size() / 2]);
        }
        harness_.sim->stopRecording(builtIn_);
        return levels;
    }

    // ---- Balance

    // The balance monitor's launch step, run on the service that the program's service list holds in its place.
    static bool launchBalanceMonitor() {
        AppDelegate delegate;
        for (const auto& service : delegate.services()) {
            if (service->serviceName() == "OVBalanceMonitorService") {
                bool completed = false;
                service->applicationDidFinishLaunching(
                    {"NSApplicationDidFinishLaunchingNotification", nullptr, fnd::Value{}},
                    [&completed] { completed = true; });
                return service == OVBalanceMonitorService::shared() && completed;
            }
        }
        return false;
    }
    static OVBalanceMonitorService& monitor() { return *OVBalanceMonitorService::shared(); }

    float panOfBuiltIn() const {
        float pan = -1;
        hal::System::shared().getProperty(builtIn_, kStereoPan, pan);
        return pan;
    }
    std::string balanceFixOfDriver() const {
        fnd::Value value;
        hal::System::shared().getPropertyValue(virtualDevice_, kBalanceFix, value);
        return value.stringValue();
    }
    // The user (or the system) leans the built-in speakers' balance; returns once the monitor has handled the report
    // the system player passed on, alert and answer included.
    bool leanBuiltIn(float pan) {
        if (!shiftObservation_) {
            // Observed after the monitor, so a report seen here has been handled there.
            shiftObservation_ = fnd::NotificationCenter::defaultCenter().addObserver(
                OVBalanceMonitorService::kDeviceBalanceShiftNotification, nullptr, nullptr,
                [this](const fnd::NotificationCenter::Notification& notification) {
                    reportedBalances_.push_back(static_cast<float>(
                        notification.userInfo[OVBalanceMonitorService::kDeviceBalanceKey].doubleValue()));
                });
        }
        const size_t before = reportedBalances_.size();
        if (hal::System::shared().setProperty(builtIn_, kStereoPan, pan) != hal::kAudioHardwareNoError) {
            return false;
        }
        return runMainUntil([&] { return reportedBalances_.size() > before; });
    }
    static bool alertShownDateStored() {
        return defaults()->object(OVBalanceMonitorService::kBalanceShiftAlertShownDateKey).isDate();
    }
    static bool builtInRemembered() {
        const fnd::Value cache = defaults()->object(OVBalanceMonitorService::kCachedDeviceInfoOnBalanceShiftKey);
        const fnd::Dictionary* devices = cache.asDictionary();
        return devices && devices->find("Built-in Output") != devices->end();
    }

    ChainHarness harness_;
    core::test::CoreTestHome home_;
    bool withBalanceFix_ = true;
    hal::ObjectID builtIn_ = 0;
    hal::ObjectID virtualDevice_ = 0;
    OrvoStartup::Running running_;
    std::shared_ptr<fnd::NotificationCenter::Observation> shiftObservation_;
    std::vector<float> reportedBalances_;
};

// While the virtual device is the output, the leveller the system player made over the built-in speakers reports
// a lean of their balance; the monitor asks with the balance-shift window, records the alert as shown, and the
// offered fix ("Turn On") reaches the driver and puts the speakers back to the centre through that leveller. A
// second lean the same day asks nobody and remembers the speakers.
TEST_F(BalanceAndMetersStartupTest, AShiftedBalanceAsksOnceADayAndTheFixRecentresThroughTheLeveller) {
    ASSERT_TRUE(systemPlayerPlays()) << "system-wide playback never started";
    ASSERT_NE(director().systemPlayer()->volumeControl(), nullptr);
    ASSERT_TRUE(launchBalanceMonitor());
    ASSERT_EQ(monitor().activeDevice(), builtIn_);
    ASSERT_EQ(monitor().deviceInitialBalance(), 0.5f);
    EXPECT_FALSE(alertShownDateStored());

    {
        AlertAnswer turnOn(0);
        ASSERT_TRUE(leanBuiltIn(0.3f));
        ASSERT_TRUE(turnOn.seen().ran) << "no balance-shift window opened";
        EXPECT_EQ(turnOn.seen().title, OVAlerts::localized("Balance Shift Alert Title"));
        EXPECT_EQ(turnOn.seen().buttons,
                  (std::vector<std::string>{OVAlerts::localized("Turn On"), OVAlerts::localized("Cancel")}));
    }
    ASSERT_EQ(reportedBalances_.size(), 1u);
    EXPECT_NEAR(reportedBalances_[0], 0.3f, 1e-6f);
    EXPECT_TRUE(alertShownDateStored());
    EXPECT_TRUE(defaults()->boolForKey(OVBalanceMonitorService::kIsBalanceIssueExistKey));
    EXPECT_EQ(balanceFixOfDriver(), "1");
    EXPECT_FLOAT_EQ(panOfBuiltIn(), 0.5f) << "the leveller did not centre the speakers";
    EXPECT_FALSE(builtInRemembered());

    {
        AlertAnswer unexpected(1);
        ASSERT_TRUE(leanBuiltIn(0.3f));
        EXPECT_FALSE(unexpected.seen().ran) << "a second balance-shift window within the day";
    }
    EXPECT_TRUE(monitor().didActiveDeviceBalanceShift());
    EXPECT_TRUE(builtInRemembered());
    EXPECT_FLOAT_EQ(panOfBuiltIn(), 0.3f);
}

// "Cancel" leaves the lean as it is and remembers the speakers; when the user then switches the balance fix in the
// settings, the monitor centres them through the system player's leveller and forgets them.
TEST_F(BalanceAndMetersStartupTest, ACancelledAlertLeavesTheLeanUntilTheFixChanges) {
    ASSERT_TRUE(systemPlayerPlays()) << "system-wide playback never started";
    ASSERT_TRUE(launchBalanceMonitor());
    {
        AlertAnswer cancel(1);
        ASSERT_TRUE(leanBuiltIn(0.7f));
        ASSERT_TRUE(cancel.seen().ran) << "no balance-shift window opened";
    }
    EXPECT_TRUE(alertShownDateStored());
    EXPECT_FALSE(defaults()->boolForKey(OVBalanceMonitorService::kIsBalanceIssueExistKey));
    EXPECT_TRUE(monitor().didActiveDeviceBalanceShift());
    EXPECT_TRUE(builtInRemembered());
    EXPECT_FLOAT_EQ(panOfBuiltIn(), 0.7f);

    defaults()->setBool(OVBalanceMonitorService::kIsBalanceIssueExistKey, true);
    fnd::NotificationCenter::defaultCenter().post(OVBalanceMonitorService::kBalanceFixStatusChangeNotification,
                                                  nullptr, fnd::Value{{"BalanceFixStatus", true}});
    EXPECT_EQ(balanceFixOfDriver(), "1");
    EXPECT_FLOAT_EQ(panOfBuiltIn(), 0.5f) << "the leveller did not centre the speakers";
    EXPECT_FALSE(monitor().didActiveDeviceBalanceShift());
    EXPECT_FALSE(builtInRemembered());
    EXPECT_EQ(monitor().deviceInitialBalance(), 0.5f);
}

// A driver without the balance fix: the shift offers the driver update instead, and "Cancel" remembers the speakers
// and records the alert as shown, leaving the lean.
class WithoutBalanceFixStartupTest : public BalanceAndMetersStartupTest {
protected:
    WithoutBalanceFixStartupTest() { withBalanceFix_ = false; }
};

TEST_F(WithoutBalanceFixStartupTest, AShiftedBalanceOffersTheDriverUpdate) {
    ASSERT_TRUE(systemPlayerPlays()) << "system-wide playback never started";
    ASSERT_TRUE(launchBalanceMonitor());
    {
        AlertAnswer cancel(1);
        ASSERT_TRUE(leanBuiltIn(0.3f));
        ASSERT_TRUE(cancel.seen().ran) << "no driver-update window opened";
        EXPECT_EQ(cancel.seen().buttons,
                  (std::vector<std::string>{OVAlerts::localized("Update Driver"), OVAlerts::localized("Cancel")}));
    }
    EXPECT_TRUE(alertShownDateStored());
    EXPECT_TRUE(builtInRemembered());
    EXPECT_FLOAT_EQ(panOfBuiltIn(), 0.3f);
}

// ---- Meters

// The main window makes two meters and the effects panel's level timer runs them. What the system player sounds
// reaches its level analyser and, channel by channel, the meters: each shows 100·√rms of what its channel played,
// measured on the speakers. With every effect off the sound is steady and the channels stay apart, so the louder
// left tone shows twice the right one's level. Paused meters show nothing although the analyser keeps counting.
TEST_F(BalanceAndMetersStartupTest, WhatTheSystemPlayerSoundsReachesTheLevelMeters) {
    ASSERT_TRUE(systemPlayerPlays()) << "system-wide playback never started";
    activateProfileWithEveryEffectOff();
    ASSERT_TRUE(systemPlayerPlays()) << "playback did not come back with the profile";
    const std::shared_ptr<OVAudioDataAnalyzer> analyzer = director().systemPlayer()->audioDataAnalyzer();
    ASSERT_NE(analyzer, nullptr);
    OVServiceFinder& finder = OVServiceLocator::sharedServiceLocator().serviceFinder();
    finder.startAudioLevelMonitoringWith(2);
    const auto meters = OVServiceLocator::sharedServiceLocator().audioLevelMeters();
    ASSERT_EQ(meters.size(), 2u);

    // Paused, as the main window leaves them until the panel's timer starts. The engine hands what it played to the
    // main thread on its restart watch's ticks, which run in real time.
    const int64_t counted = analyzer->callbackCount();
    EXPECT_TRUE(ChainHarness::runUntil([&] {
        runCycle();
        return analyzer->callbackCount() > counted + 2 * OVAudioDataAnalyzer::kAnalysedBufferInterval;
    })) << "the played buffers never reached the analyser";
    EXPECT_EQ(meters[0]->averageLevel(), 0.0f);
    EXPECT_EQ(meters[1]->averageLevel(), 0.0f);

    finder.resumeAudioLevelMonitoring();
    const std::vector<double> heard = steadyLevels(40);
    ASSERT_GT(heard[0], 5.0) << "the captured tone never came out";
    const auto matches = [](double shown, double played) { return std::fabs(shown - played) < 0.03 * played; };
    // The analyser hands its copies to the meters on the main thread's delivery timer, also in real time.
    const bool metered = ChainHarness::runUntil([&] {
        runCycle();
        return matches(meters[0]->averageLevel(), heard[0]) && matches(meters[1]->averageLevel(), heard[1]);
    });
    EXPECT_TRUE(metered) << "meters show " << meters[0]->averageLevel() << " and " << meters[1]->averageLevel()
                         << ", the speakers played " << heard[0] << " and " << heard[1];
    // A quarter of the amplitude is half the shown level.
    EXPECT_NEAR(meters[0]->averageLevel() / meters[1]->averageLevel(), 2.0, 0.1);

    finder.pauseAudioLevelMonitoring();
    EXPECT_FALSE(OVServiceLocator::sharedServiceLocator().isLevelIndicatorRunning());
}

} // namespace
