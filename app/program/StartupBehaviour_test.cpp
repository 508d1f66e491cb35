// The running program's connections, judged by what they make the effects render: the real start-up on the
// headless window server and a simulated audio system, the director begun on it, and the director's own effect
// units played in a chain on one of the simulated outputs.

#include "app/media/OVMusicLocalStoreCoordinator.h"
#include "app/program/OrvoStartup.h"

#include "app/core/OVServiceLocator.h"
#include "app/core/testsupport/CoreTestHome.h"
#include "app/devices/OVDeviceAccessState.h"
#include "app/devices/OVMacSpeaker.h"
#include "app/devices/OVOrvoDeviceProfile.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/devices/testsupport/SimulatedDevices.h"
#include "app/director/OVPlaythroughEngine.h"
#include "app/director/OrvoDirector.h"
#include "app/director/OrvoMediaPlayer.h"
#include "app/effects/OVActionEvents.h"
#include "app/effects/OVAutoEqualizer.h"
#include "app/effects/OVControlBoostStateAction.h"
#include "app/effects/OVEQStateChangeAction.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OVEffectsSetting.h"
#include "app/effects/OVEqualizer.h"
#include "app/effects/OVGainLift.h"
#include "app/effects/OVPreampGainFactor.h"
#include "app/effects/OrvoAudioSystem.h"
#include "app/effects/OrvoEffectslist.h"
#include "app/mainwindow/OVRouterEnvironment.h"
#include "app/presets/OVHeadphoneEQInstallService.h"
#include "app/presets/OVPresetsConstants.h"
#include "app/presets/OVPresetsEnvironment.h"
#include "app/presets/OVProfileStore.h"
#include "app/settings/OVDefaults.h"
#include "app/settings/OVSettingsStore.h"
#include "app/volume/OVVolumeEnvironment.h"

#include "engine/chain/LTDefaultAudioSystem.h"
#include "engine/chain/LTOutputUnit.h"
#include "engine/chain/OrvoChainEndUnits.h"
#include "engine/chain/testsupport/ChainHarness.h"
#include "engine/chain/testsupport/TestSourceUnit.h"
#include "engine/units/LTQualityConsultant.h"
#include "engine/units/OrvoEffect.h"

#include "platform/audio/dsp/GraphicEQDesign.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/sim/SimulatedBackend.h"
#include "platform/audio/units/AudioUnit.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/store/ManagedObject.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using enginetest::ChainHarness;

// The music player's queue restores its lists through the music store: each step's answer comes on the main queue and
// may hand the store's queue the next write, which reads and writes the user defaults. A write the test's last turn of
// the main queue started must be done before the process ends, or it runs on while the process's statics are destroyed
// (a heap fault after every test passed). Nothing turns the main queue after this, so nothing starts another.
class MusicStoreWritesFinish {
public:
    MusicStoreWritesFinish() = default;
    MusicStoreWritesFinish(const MusicStoreWritesFinish&) = delete;
    MusicStoreWritesFinish& operator=(const MusicStoreWritesFinish&) = delete;
    ~MusicStoreWritesFinish() { OVMusicLocalStoreCoordinator::shared()->dispatchQueue()->sync([] {}); }
};

constexpr double kSampleRate = 48000;
constexpr uint32_t kHeadphonesSource = au::fourcc("hdpn");
constexpr uint32_t kInternalSpeakerSource = au::fourcc("ispk");
constexpr uint32_t kCycleFrames = 512;

OrvoDirector& director() {
    return OrvoDirector::director();
}

// A sine of one frequency and amplitude on every channel of a chain's source.
struct SineFeed {
    double frequency = 1000;
    float amplitude = 0.05f;
    uint64_t frame = 0;

    void feed(const OrvoEffect& source) {
        source.audioUnit()->audioUnit()->setPropertyValue(au::kPropertySetRenderCallback, au::kScopeInput, 0,
                                                          au::RenderCallback{&SineFeed::render, this});
    }
    // real-time
    static au::OSStatus render(void* refCon, uint32_t*, const au::TimeStamp*, uint32_t, uint32_t frames,
                               au::BufferList* data) {
        auto* self = static_cast<SineFeed*>(refCon);
        const double step = 2 * M_PI * self->frequency / kSampleRate;
        for (uint32_t c = 0; c < data->count(); ++c) {
            float* out = data->floats(c);
            for (uint32_t i = 0; i < frames; ++i) {
                out[i] = self->amplitude * static_cast<float>(std::sin(step * static_cast<double>(self->frame + i)));
            }
        }
        self->frame += frames;
        return au::kNoErr;
    }
};

// The level in dB of the component at `frequency` over the last whole periods of `samples`.
double componentDb(const std::vector<float>& samples, size_t from, double frequency) {
    const double period = kSampleRate / frequency;
    const size_t periods = static_cast<size_t>(static_cast<double>(samples.size() - from) / period);
    const size_t length = static_cast<size_t>(std::lround(static_cast<double>(periods) * period));
    const size_t start = samples.size() - length;
    std::complex<double> sum = 0;
    for (size_t n = 0; n < length; ++n) {
        const double phase = 2 * M_PI * frequency * static_cast<double>(n) / kSampleRate;
        sum += static_cast<double>(samples[start + n]) * std::complex<double>(std::cos(phase), -std::sin(phase));
    }
    return 20 * std::log10(2 * std::abs(sum) / static_cast<double>(length));
}

// Effect units of the director's lists in a chain of their own that plays on a simulated output; the chain's source
// applies the pre-amplifier factor as a player's does.
class EffectChain {
public:
    EffectChain(ChainHarness& harness, hal::ObjectID device, const LTDefaultAudioSystem::Effects& effects)
        : harness_(harness), device_(device) {
        source_ = std::make_shared<enginetest::TestSourceUnit>();
        auto output = OrvoChainEndUnits::defaultSystemUnit();
        output->setOutputDeviceId(device);
        output->setEnable5_1OutptudevicePlayback(false);
        output->configureInputChannelLayout(
            std::make_shared<LTAudioChannelLayout>(LTAudioChannelLayout::withLabels({1, 2})));
        chain_ = LTDefaultAudioSystem::initWithSourceUnit(source_, output);
        chain_->setEnableOutputDeviceFormatBasedOptimization(false);
        chain_->setOutputDeviceChannelCount(2);
        chain_->setInputFormatDescription(au::StreamDescription::float32(kSampleRate, 2));
        chain_->setOutputFormatDescription(au::StreamDescription::float32(kSampleRate, 2));
        prepared_ = harness.prepare(*chain_, effects).value_or(false);
    }
    ~EffectChain() { chain_->destroySystem(); }
    EffectChain(const EffectChain&) = delete;
    EffectChain& operator=(const EffectChain&) = delete;

    bool prepared() const { return prepared_; }
    void setPreampGainFactor(double factor) {
        chain_->qualityConsultant()->setPreampGainFactor(static_cast<float>(factor));
    }

    // The left channel of `cycles` device cycles of a sine at the output.
    std::vector<float> play(double frequency, float amplitude, uint32_t cycles) {
        SineFeed sine{frequency, amplitude};
        sine.feed(*source_);
        auto recording = harness_.sim->startRecording(device_, cycles * kCycleFrames);
        if (!chain_->audioEngine()->isRunning() && chain_->audioEngine()->startEngine() != au::kNoErr) {
            return {};
        }
        harness_.sim->runCycles(device_, cycles);
        std::vector<float> left = recording->channel(0);
        harness_.sim->stopRecording(device_);
        return left;
    }
    // The level (dB) at which a steady sine comes out once the units settled. Low tones play longer, so that the
    // measurement spans many periods.
    double levelDb(double frequency) {
        const uint32_t cycles = frequency < 100 ? 160 : 60;
        const std::vector<float> left = play(frequency, 0.05f, cycles);
        return left.empty() ? -999 : componentDb(left, left.size() / 2, frequency);
    }
    double peak(double frequency, float amplitude) {
        const std::vector<float> left = play(frequency, amplitude, 60);
        double highest = 0;
        for (size_t i = left.size() / 2; i < left.size(); ++i) {
            highest = std::max(highest, static_cast<double>(std::fabs(left[i])));
        }
        return highest;
    }

private:
    ChainHarness& harness_;
    hal::ObjectID device_;
    std::shared_ptr<enginetest::TestSourceUnit> source_;
    std::shared_ptr<LTDefaultAudioSystem> chain_;
    bool prepared_ = false;
};

class StartupBehaviourTest : public testing::Test {
protected:
    void SetUp() override {
        // Power and session events stay out: the system bus named here does not exist.
        setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + home_.path() + "/no-system-bus").c_str(), 1);
        // Nor does the session bus the media-player export would be offered on.
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + home_.path() + "/no-session-bus").c_str(), 1);
        builtIn_ = addOutput("Built-in Output", hal::kAudioDeviceTransportTypeBuiltIn, kHeadphonesSource);
        harness_.sim->setDefaultDevice(hal::kAudioHardwarePropertyDefaultOutputDevice, builtIn_);
        if (systemWide_) {
            addVirtualDevice();
        }
        OrvoStartup::installFoundations();
        running_ = OrvoStartup::installServices({"orvo3d"});
        // The process's device manager outlives a test: it forgets the devices of the one before.
        OrvoDeviceManager::shared()->reloadAudioDevicelist();
        OrvoDeviceManager::shared()->setOrvoDeviceId(virtualDevice_);
        if (systemWide_) {
            installDriver();
        }
        // What the launch chain's headphone-data step does on a first launch.
        OVHeadphoneEQInstallService(fnd::Bundle::main()).installIfNeeded();
        fnd::UserDefaults::standardUserDefaults()->setBool(OrvoDirector::kOrvoState, true);
        director().begin();
        ChainHarness::drain();
    }

    void TearDown() override {
        chain_.reset();
        director().reset();
        OrvoStartup::tearDown(running_);
        // As the program does when it quits: the output's volume listeners leave before the devices do.
        OVMacSpeaker::sharedSpeaker()->end();
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        OVEffectsEnvironment::reset();
        OVVolumeEnvironment::reset();
        OVRouterEnvironment::reset();
        OVPresetsEnvironment::reset();
        OVOrvoDeviceProfile::sharedDeviceProfile().setDeviceProfile(DeviceProfile::internalSpeaker);
    }

    hal::ObjectID addOutput(const std::string& name, uint32_t transport, uint32_t dataSource = 0) {
        hal::DeviceDescription description;
        description.name = name;
        description.uid = name + "-uid";
        description.transportType = transport;
        description.outputDataSource = dataSource;
        if (dataSource != 0) {
            description.availableDataSources = {kInternalSpeakerSource, kHeadphonesSource};
        }
        description.outputStreams = {2};
        description.sampleRate = kSampleRate;
        const hal::ObjectID device = harness_.sim->addDevice(description);
        ChainHarness::drain();
        return device;
    }
    // The virtual device as the driver publishes it, with six input channels that carry a 5.1 stream: a tone of its
    // own on every channel. The user allowed capturing it.
    void addVirtualDevice() {
        hal::DeviceDescription description;
        description.name = "OrvoAudio";
        description.uid = OrvoDeviceManager::kVirtualDeviceUID;
        description.transportType = hal::kAudioDeviceTransportTypeVirtual;
        description.inputStreams = {6};
        description.outputStreams = {6};
        description.sampleRate = kSampleRate;
        for (const char* selector : {"ioac", "sdbl", "hbid", "dbcl", "dlty", "hpac"}) {
            hal::CustomProperty property;
            property.address = {au::fourcc(selector), hal::kAudioObjectPropertyScopeGlobal,
                                hal::kAudioObjectPropertyElementMain};
            property.value = fnd::Value("0");
            description.customProperties.push_back(property);
        }
        // The driver publishes the layout of its channels, which the capture maps the stream by: 5.1 in the order
        // of its six channels.
        hal::CustomProperty labels;
        labels.address = {au::fourcc("cldf"), hal::kAudioObjectPropertyScopeGlobal,
                          hal::kAudioObjectPropertyElementMain};
        labels.value = fnd::Value::array();
        for (int64_t label = 1; label <= 6; ++label) {
            labels.value.push_back(fnd::Value(label));
        }
        description.customProperties.push_back(labels);
        virtualDevice_ = harness_.sim->addDevice(description);
        std::vector<hal::Signal> channels;
        for (int channel = 0; channel < 6; ++channel) {
            channels.push_back(hal::Signal::sine(200.0 * (channel + 1), 0.2f));
        }
        harness_.sim->setInputSignals(virtualDevice_, std::move(channels));
        fnd::UserDefaults::standardUserDefaults()->setInteger("CapturePermissionStatus", 3);
    }
    // A six-channel driver bundle of the version the device manager accepts.
    void installDriver() {
        const std::string bundle = home_.path() + "/driver";
        ASSERT_TRUE(fnd::FileSystem::createDirectories(bundle + "/Resources"));
        auto info = fnd::PropertyList::encode(fnd::Value{{"CFBundleShortVersionString", "1.2.0"}},
                                              fnd::PropertyList::Format::Xml);
        auto channels =
            fnd::PropertyList::encode(fnd::Value{{"channelCount", int64_t{6}}}, fnd::PropertyList::Format::Xml);
        ASSERT_TRUE(info && channels);
        ASSERT_TRUE(fnd::FileSystem::writeAtomically(bundle + "/Info.plist", *info));
        ASSERT_TRUE(fnd::FileSystem::writeAtomically(bundle + "/Resources/Channels.plist", *channels));
        OrvoDeviceManager::shared()->setDriverBundlePath(bundle);
        ASSERT_EQ(OrvoDeviceManager::shared()->isSystemwideEnabled(), OVDeviceAccessState::enabled);
    }

    // Headphones plugged into, or pulled out of, the built-in output.
    bool plugHeadphones(bool plugged) {
        harness_.sim->setDataSource(builtIn_, hal::kAudioObjectPropertyScopeOutput,
                                    plugged ? kHeadphonesSource : kInternalSpeakerSource);
        const DeviceProfile expected = plugged ? DeviceProfile::headphone : DeviceProfile::internalSpeaker;
        return devicestest::SimulatedDevices::runMainUntil(
            [&] { return OVOrvoDeviceProfile::sharedDeviceProfile().deviceProfile() == expected; });
    }

    // A copy of the profile in force with every effect off but the booster, at `boost` on the headphones and its
    // limiter off, so that what is heard changes with the boost alone.
    void createBoosterProfile(const std::string& identifier, double boost) {
        const auto profiles = store().profileStore();
        profiles->createProfile(store().activeProfile()->objects(OVPresetsConstants::kSettings), identifier,
                                identifier);
        const auto profile = profiles->fetchProfile(identifier);
        ASSERT_TRUE(profile);
        for (const auto& setting : profile->objects(OVPresetsConstants::kSettings)) {
            const std::string effect = setting->value(OVPresetsConstants::kIdentifier).stringValue();
            setting->setValue(OVPresetsConstants::kState, effect == oveffects::kGainLiftIdentifier);
        }
        OVEffectsSetting booster(OVProfileStore::settingWithIdentifier(profile, oveffects::kGainLiftIdentifier), true);
        booster.setSettingValueForDeviceProfile(fnd::Value(boost), "0", "headphone");
        booster.setSettingValueForDeviceProfile(fnd::Value(0.0), "2", "headphone");
        store().save();
    }

    OrvoAudioSystem& system() { return director().audioSystem(); }
    OrvoEffectslist& activeList() { return system().activeList(); }
    OVAutoEqualizer& autoEQ() { return *system().autoEQSetting(); }
    OVSettingsStore& store() { return *OVServiceLocator::sharedServiceLocator().settingStore(); }
    double mediaPlayerFactor() { return director().mediaPlayer().preampGainFactor(); }

    EffectChain& playing(hal::ObjectID device, const LTDefaultAudioSystem::Effects& effects) {
        chain_ = std::make_unique<EffectChain>(harness_, device, effects);
        EXPECT_TRUE(chain_->prepared());
        return *chain_;
    }

    // The headphone model the tests choose and its 31 correction values as the bundle's data file holds them.
    struct Model {
        std::string name;
        std::vector<float> values;
        float median = 0;
    };
    static Model chosenModel() {
        Model model;
        const std::vector<std::string> names = OVHeadphoneEQInstallService::headphoneModelNames();
        if (names.empty()) {
            return model;
        }
        model.name = names.front();
        const std::string folder =
            OVDefaults::sharedDefaults()->applicationSupportFolder() + "/" + OVAutoEqualizer::kDataFolderName;
        if (auto text = fnd::FileSystem::readText(folder + "/" + model.name + ".tsv")) {
            model.values = OVAutoEqualizer::parseCorrectionTable(*text).value_or(std::vector<float>{});
        }
        std::vector<float> sorted = model.values;
        std::sort(sorted.begin(), sorted.end());
        model.median = sorted.size() == OVAutoEqualizer::kBandCount ? std::fabs(sorted[15]) : 0.0f;
        return model;
    }

    // The band centres the equalizer shapes, from 25 Hz (a lower tone needs seconds to measure) to 16 kHz.
    static std::vector<size_t> measuredBands() {
        std::vector<size_t> bands;
        const auto& centres = dsp::GraphicEQDesign::centres();
        for (size_t band = 0; band < centres.size(); ++band) {
            if (centres[band] >= 25 && centres[band] <= 16000) {
                bands.push_back(band);
            }
        }
        return bands;
    }
    std::vector<double> bandLevels(EffectChain& chain) {
        chain.setPreampGainFactor(mediaPlayerFactor());
        std::vector<double> levels;
        for (size_t band : measuredBands()) {
            levels.push_back(chain.levelDb(dsp::GraphicEQDesign::centres()[band]));
        }
        return levels;
    }

    // In this order: the harness, whose destructor turns the main queue, goes first, then the store's last write, then
    // the home it writes into.
    core::test::CoreTestHome home_;
    MusicStoreWritesFinish storeWritesFinish_;
    ChainHarness harness_;
    bool systemWide_ = false;
    hal::ObjectID builtIn_ = 0;
    hal::ObjectID virtualDevice_ = 0;
    OrvoStartup::Running running_;
    std::unique_ptr<EffectChain> chain_;
};

TEST_F(StartupBehaviourTest, TheStartedProgramPlaysOnTheSimulatedHeadphones) {
    EXPECT_TRUE(director().hasBegun());
    EXPECT_EQ(OVOrvoDeviceProfile::sharedDeviceProfile().deviceProfile(), DeviceProfile::headphone);
    ASSERT_NE(system().autoEQSetting(), nullptr);
    ASSERT_NE(activeList().equalizerEffect(), nullptr);
    ASSERT_NE(activeList().gainLift(), nullptr);
    const Model model = chosenModel();
    EXPECT_FALSE(model.name.empty());
    EXPECT_EQ(model.values.size(), OVAutoEqualizer::kBandCount);
}

// The model the user picks reaches the equalizer's unit as its data file's curve, and the player's pre-amplifier
// takes q = 10^(m/20) + 1 in the same step; switching the correction off takes both away again.
TEST_F(StartupBehaviourTest, AHeadphoneModelShapesTheEqualizerByItsDataTogetherWithThePreamplifier) {
    const Model model = chosenModel();
    ASSERT_EQ(model.values.size(), OVAutoEqualizer::kBandCount) << model.name;
    ASSERT_EQ(OVOrvoDeviceProfile::sharedDeviceProfile().deviceProfile(), DeviceProfile::headphone);
    EffectChain& chain = playing(builtIn_, {activeList().equalizerEffect()->effect()});
    // The equalizer plays its preset before and after; only the correction comes and goes.
    OVEQStateChangeAction(true).execute();
    const double plainFactor = mediaPlayerFactor();
    const std::vector<double> plain = bandLevels(chain);

    autoEQ().setActiveHeadphone(model.name);
    autoEQ().setIsAutoEqActiveWithState(true);
    const double q = std::pow(10.0, model.median / 20.0) + 1;
    EXPECT_NEAR(mediaPlayerFactor() / plainFactor, q, 1e-4);
    const std::vector<double> corrected = bandLevels(chain);
    const std::vector<size_t> bands = measuredBands();
    for (size_t i = 0; i < bands.size(); ++i) {
        EXPECT_NEAR(corrected[i] - plain[i], model.values[bands[i]] + 20 * std::log10(q), 0.5)
            << model.name << ", band " << bands[i] << " (" << dsp::GraphicEQDesign::centres()[bands[i]] << " Hz)";
    }

    autoEQ().setIsAutoEqActiveWithState(false);
    EXPECT_DOUBLE_EQ(mediaPlayerFactor(), plainFactor);
    const std::vector<double> off = bandLevels(chain);
    for (size_t i = 0; i < bands.size(); ++i) {
        EXPECT_NEAR(off[i], plain[i], 0.2) << "band " << bands[i];
    }
}

// The user's equalizer switch off while the correction applies: the unit keeps running with the pure correction.
// Unplugging the headphones moves to the speaker's profile, which has no correction, and plugging them in again
// reads the model's values anew.
TEST_F(StartupBehaviourTest, TheCorrectionKeepsTheEqualizerRunningAndFollowsTheOutputsProfile) {
    const Model model = chosenModel();
    ASSERT_EQ(model.values.size(), OVAutoEqualizer::kBandCount) << model.name;
    const auto& equalizer = activeList().equalizerEffect();
    EffectChain& chain = playing(builtIn_, {equalizer->effect()});
    OVEQStateChangeAction(false).execute();
    const std::vector<double> flat = bandLevels(chain);

    autoEQ().setActiveHeadphone(model.name);
    autoEQ().setIsAutoEqActiveWithState(true);
    OVEQStateChangeAction(false).execute();
    EXPECT_FALSE(equalizer->isEnabled());
    EXPECT_FALSE(equalizer->effect()->isMute()) << "the correction needs the equalizer's unit";
    const double q = std::pow(10.0, model.median / 20.0) + 1;
    const std::vector<double> corrected = bandLevels(chain);
    const std::vector<size_t> bands = measuredBands();
    for (size_t i = 0; i < bands.size(); ++i) {
        EXPECT_NEAR(corrected[i] - flat[i], model.values[bands[i]] + 20 * std::log10(q), 0.5) << "band " << bands[i];
    }

    ASSERT_TRUE(plugHeadphones(false));
    EXPECT_TRUE(autoEQ().autoeqValues().empty());
    EXPECT_TRUE(equalizer->effect()->isMute()) << "nothing needs the unit on the speaker";

    ASSERT_TRUE(plugHeadphones(true));
    EXPECT_EQ(autoEQ().autoeqValues(), model.values);
    const std::vector<double> again = bandLevels(chain);
    for (size_t i = 0; i < bands.size(); ++i) {
        EXPECT_NEAR(again[i], corrected[i], 0.2) << "band " << bands[i];
    }
}

// The limiter the user switched on holds the boosted tone below full scale on the built-in speakers; a USB output
// that is plugged in (the director switches to it) protects itself, so the limiter goes off there although the
// stored choice stays on.
TEST_F(StartupBehaviourTest, TheBoostersLimiterGoesOffOnAnExternalOutput) {
    ASSERT_TRUE(plugHeadphones(false));
    director().enableEffect(oveffects::kGainLiftIdentifier);
    const auto& booster = activeList().gainLift();
    booster->effectSetting()->setSettingValueForDeviceProfile(fnd::Value(3.0), "0", "internalSpeaker");
    booster->effectSetting()->setSettingValueForDeviceProfile(fnd::Value(3.0), "0", "usbSpeaker");
    booster->reloadSettings();
    EffectChain& chain = playing(builtIn_, {booster->effect()});
    chain.setPreampGainFactor(1.0);
    // What a player does once its chain is prepared.
    booster->reloadSettings();
    OVControlBoostStateAction(false).execute();
    EXPECT_GT(chain.peak(1000, 0.5f), 1.3) << "the boost without its limiter";

    OVControlBoostStateAction(true).execute();
    EXPECT_TRUE(booster->isControlledBoostOn());
    EXPECT_LE(chain.peak(1000, 0.5f), 1.0) << "the limiter holds the boosted tone";

    addOutput("USB Audio DAC", hal::kAudioDeviceTransportTypeUSB);
    ASSERT_TRUE(devicestest::SimulatedDevices::runMainUntil(
        [] { return OVOrvoDeviceProfile::sharedDeviceProfile().deviceProfile() == DeviceProfile::usbSpeaker; }));
    EXPECT_TRUE(director().isExternalOutputDevice());
    EXPECT_TRUE(booster->effectSetting()->settingValueForKey("2").boolValue()) << "the user's choice is kept";
    EXPECT_FALSE(booster->isControlledBoostOn());
    EXPECT_EQ(booster->effect()->valueForParameterId(OVGainLift::kLimiterParameter), 0.0f);
    EXPECT_GT(chain.peak(1000, 0.5f), 1.3) << "the external output's boost is not limited";
}

// Without system-wide playback the music player is the active player; while it plays nothing, activating a profile
// must still reload the effect models from it and announce it (action event 7).
TEST_F(StartupBehaviourTest, ActivatingAProfileWithTheMusicPlayerIdleReloadsAndAnnouncesIt) {
    createBoosterProfile("Behaviour-Loud", 3.0);
    int announced = 0;
    auto observation = fnd::NotificationCenter::defaultCenter().addObserver(
        OVActionEvents::kActionExecutedNotification, nullptr, nullptr, [&](const auto& notification) {
            const auto event = OVActionEvents::actionEventEnum(notification.userInfo);
            announced += event && static_cast<int64_t>(*event) == OrvoDirector::kProfileAppliedActionEvent ? 1 : 0;
        });
    OVProfileStore::activateProfile(store(), "Behaviour-Loud");
    ChainHarness::drain();
    EXPECT_FLOAT_EQ(activeList().gainLift()->effect()->valueForParameterId(OVGainLift::kBoostParameter), 3.0f);
    EXPECT_EQ(announced, 1);
}

// System-wide playback on a six-channel driver: the director's system player runs the engine's own capture player
// on the simulated virtual device and sounds it on the headphones.
class SystemWideStartupTest : public StartupBehaviourTest {
protected:
    SystemWideStartupTest() { systemWide_ = true; }

    static bool systemPlayerPlays() {
        return ChainHarness::runUntil([] {
            const auto& player = director().systemPlayer();
            return player && player->systemPlayer() &&
                   player->systemPlayer()->playerStatus() == OVPlaythroughEngine::kPlayingStatus;
        });
    }
    // Device time passes: both simulated devices run their cycles and the main queue takes what they posted.
    void runCycles(uint32_t cycles) {
        for (uint32_t cycle = 0; cycle < cycles; ++cycle) {
            harness_.sim->advance(kCycleFrames / kSampleRate);
            fnd::RunLoop::main().runOnce();
        }
    }
    // The level (dB) at which the system player sounds one of the captured channels' tones on the headphones' left
    // channel.
    double playedLevelDb(double frequency) {
        auto recording = harness_.sim->startRecording(builtIn_, 200 * kCycleFrames);
        runCycles(200);
        const std::vector<float> left = recording->channel(0);
        harness_.sim->stopRecording(builtIn_);
        return left.size() < 2 * kCycleFrames ? -999 : componentDb(left, left.size() / 2, frequency);
    }
    // The same once a change has settled: the player restarts its capture to take new settings, on threads of its
    // own, so the level is read until two readings agree (within a bound).
    double settledLevelDb(double frequency) {
        double previous = playedLevelDb(frequency);
        for (int reading = 0; reading < 20; ++reading) {
            const double level = playedLevelDb(frequency);
            if (std::fabs(level - previous) < 0.1) {
                return level;
            }
            previous = level;
        }
        return previous;
    }
};

// Two profiles that differ in the booster's factor alone: activating each through the profile store changes what
// the system player sounds by the ratio of the two.
TEST_F(SystemWideStartupTest, ActivatingAProfileChangesWhatTheSystemPlayerSounds) {
    ASSERT_TRUE(director().isSystemWideEnabled());
    ASSERT_TRUE(systemPlayerPlays()) << "system-wide playback never started";
    createBoosterProfile("Behaviour-Quiet", 1.5);
    createBoosterProfile("Behaviour-Loud", 3.0);

    OVProfileStore::activateProfile(store(), "Behaviour-Quiet");
    const double quiet = settledLevelDb(200);
    OVProfileStore::activateProfile(store(), "Behaviour-Loud");
    const double loud = settledLevelDb(200);
    EXPECT_FLOAT_EQ(activeList().gainLift()->effect()->valueForParameterId(OVGainLift::kBoostParameter), 3.0f);
    EXPECT_GT(quiet, -60) << "the captured tone never came out";
    EXPECT_NEAR(loud - quiet, 20 * std::log10(3.0 / 1.5), 0.5);
}

// The surround-type service asks the start-up's entry what the system player's engine captures, and must be told 5.1
// content (type 3): the capture maps the six captured channels by the layout the driver publishes, and the detection
// finds all six carrying sound.
TEST_F(SystemWideStartupTest, AFiveOneStreamIsReportedAsFiveOneContent) {
    ASSERT_TRUE(director().isSystemWideEnabled());
    ASSERT_TRUE(systemPlayerPlays()) << "system-wide playback never started";
    std::optional<int64_t> type;
    for (int cycle = 0; cycle < 400 && type != 3; ++cycle) {
        harness_.sim->advance(kCycleFrames / kSampleRate);
        fnd::RunLoop::main().runOnce();
        type = OVEffectsEnvironment::currentSystemPlayerContentSourceType();
    }
    EXPECT_EQ(type, 3) << "the captured 5.1 stream reads as content type " << type.value_or(-1);
}

constexpr const char* kQuitProbeDone = "StartupQuitProbeDone";

// This test program again, running one test of its own (a disabled one: a helper run only this way) with freed memory
// poisoned, so that a thread still reading what the process's exit destroyed faults instead of reading stale bytes;
// its temporary folders go under `temporaryFolder`. 0 when it could not start.
pid_t startPoisonedCopy(const std::string& test, const std::string& temporaryFolder) {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable(*entry);
        if (variable.rfind("GLIBC_TUNABLES=", 0) != 0 && variable.rfind("TMPDIR=", 0) != 0) {
            variables.push_back(variable);
        }
    }
    variables.emplace_back("GLIBC_TUNABLES=glibc.malloc.perturb=165");
    variables.emplace_back("TMPDIR=" + temporaryFolder);
    std::vector<char*> envp;
    for (std::string& variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    std::string program = "/proc/self/exe";
    std::string filter = "--gtest_filter=" + test;
    std::string alsoDisabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {program.data(), filter.data(), alsoDisabled.data(), nullptr};
    pid_t pid = 0;
    return posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) == 0 ? pid : 0;
}

// The exit status of a copy, or -1 when a signal ended it or it did not end within the bound (then it is killed).
int exitStatusOf(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(100);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Run only by the test below, as a process of its own: the started program quits as its main does (its tear-down, the
// user defaults' last save, the end of the process) while a write on the music store's queue is still rewriting the
// user defaults. The write lasts a second, far longer than the quit takes, so a quit that does not wait for it meets
// it, and its last value misses the save.
TEST_F(StartupBehaviourTest, DISABLED_QuitsWhileTheMusicStoreWrites) {
    OVMusicLocalStoreCoordinator::shared()->dispatchQueue()->async([] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        for (int64_t write = 0; std::chrono::steady_clock::now() < end; ++write) {
            fnd::UserDefaults::standardUserDefaults()->setInteger("StartupQuitProbe", write);
        }
        fnd::UserDefaults::standardUserDefaults()->setBool(kQuitProbeDone, true);
    });
    OrvoStartup::tearDown(running_);
    fnd::UserDefaults::standardUserDefaults()->synchronize();
    std::fflush(nullptr);
    std::exit(0);
}

// Whether a file under `folder` holds `text`.
bool someFileHolds(const std::string& folder, const std::string& text) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            const auto contents = fnd::FileSystem::readText(entry.path().string());
            if (contents && contents->find(text) != std::string::npos) {
                return true;
            }
        }
    }
    return false;
}

// The program's quit waits for the music store's writes: none still runs while the process's statics are destroyed,
// and what they put into the user defaults is in the defaults' last save.
TEST(StartupExitTest, TheProgramQuitsOnlyOnceTheMusicStoreHasWritten) {
    const fnd::test::TemporaryHome folder("orvo-quit-test");
    const pid_t copy = startPoisonedCopy("StartupBehaviourTest.DISABLED_QuitsWhileTheMusicStoreWrites", folder.path());
    ASSERT_GT(copy, 0) << "the test program could not be started again";
    EXPECT_EQ(exitStatusOf(copy), 0) << "the quit ended by a signal or with a failure";
    EXPECT_TRUE(someFileHolds(folder.path(), kQuitProbeDone)) << "the store's last write missed the defaults' save";
}

} // namespace
