#pragma once

// The real system-wide player heard on simulated devices: the director begun over a real settings store, with the
// engine's own system audio player capturing what the test plays into the virtual device and playing it on the
// built-in output, whose sound is recorded. Effects change as the program changes them (actions on the director's
// audio system), so a test hears what a click in a panel does. Headers only.

#include "app/core/OVCoreDataService.h"
#include "app/core/OVDataStore.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/devices/testsupport/SimulatedDevices.h"
#include "app/director/OVPlaythroughEngine.h"
#include "app/director/OVSystemPlayer.h"
#include "app/director/OrvoDirector.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OrvoAudioSystem.h"
#include "app/presets/OVPresetsEnvironment.h"
#include "app/presets/OVPresetsStartup.h"
#include "app/presets/OVProfileStore.h"
#include "app/settings/OVSettingsStore.h"
#include "app/settings/testsupport/TemporaryHome.h"
#include "engine/chain/testsupport/ChainHarness.h"
#include "engine/effects/OrvoAudioPlugIns.h"
#include "platform/audio/dsp/ProcessingUnits.h"
#include "platform/audio/hal/DeviceUnits.h"
#include "platform/audio/hal/sim/Recording.h"
#include "platform/audio/hal/sim/Signal.h"
#include "platform/audio/units/BuiltinUnits.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/CapturePermission.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace directortest {

// What came out of the built-in output, one channel after the other, at the rig's rate.
struct HeardSound {
    std::vector<float> left;
    std::vector<float> right;

    const std::vector<float>& channel(int index) const { return index == 0 ? left : right; }

    // The amplitude of a sine of the channel's power.
    double level(int index) const {
        const auto& samples = channel(index);
        double power = 0;
        for (float sample : samples) {
            power += double(sample) * sample;
        }
        return samples.empty() ? 0.0 : std::sqrt(2 * power / double(samples.size()));
    }

    // The strongest frequency of the channel within [low, high] Hz, to a few hundredths of a hertz: a Hann-windowed
    // power scan, coarse then fine around the coarse peak. Sharper than counting crossings where an effect leaves
    // ripples on the tone.
    double peakFrequency(int index, double low, double high, double sampleRate) const {
        const auto& samples = channel(index);
        const size_t count = samples.size();
        std::vector<double> windowed(count);
        for (size_t i = 0; i < count; ++i) {
            windowed[i] = samples[i] * (0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(count)));
        }
        const auto power = [&](double frequency) {
            const double w = 2 * M_PI * frequency / sampleRate;
            double re = 0;
            double im = 0;
            for (size_t i = 0; i < count; ++i) {
                re += windowed[i] * std::cos(w * double(i));
                im -= windowed[i] * std::sin(w * double(i));
            }
            return re * re + im * im;
        };
        const auto scan = [&](double from, double to, double step) {
            double best = from;
            double bestPower = -1;
            for (double f = from; f <= to; f += step) {
                if (const double p = power(f); p > bestPower) {
                    bestPower = p;
                    best = f;
                }
            }
            return best;
        };
        const double coarse = scan(low, high, 0.5);
        return scan(coarse - 0.5, coarse + 0.5, 0.01);
    }

    // The levels of the channel's 10 ms blocks at the rig's rate, for a signal whose loudness changes.
    std::vector<double> blockLevels(int index, size_t blockFrames) const {
        const auto& samples = channel(index);
        std::vector<double> levels;
        for (size_t start = 0; start + blockFrames <= samples.size(); start += blockFrames) {
            double power = 0;
            for (size_t i = start; i < start + blockFrames; ++i) {
                power += double(samples[i]) * samples[i];
            }
            levels.push_back(std::sqrt(2 * power / double(blockFrames)));
        }
        return levels;
    }
};

// One effect's setting in the rig's profile: its state, and values that replace those it ships with.
struct RigSetting {
    std::string identifier;
    bool state = false;
    fnd::Value values = fnd::Value::dictionary();
};

class SoundRig {
public:
    static constexpr double kSampleRate = 48000;
    static constexpr uint32_t kCycleFrames = 512;

    // The profile in force holds every effect the program brings, each off unless `settings` names it, and the
    // pre-amplifier on at 0 dB unless `settings` sets it otherwise. The virtual device's two input channels carry
    // `left` and `right`. `otherOutputs` are listed beside the built-in output from the start (for a test that
    // changes the output), the built-in one staying the default.
    SoundRig(const std::vector<RigSetting>& settings, hal::Signal left, hal::Signal right,
             const std::vector<hal::DeviceDescription>& otherOutputs = {}) {
        linkEngineTables();
        // Every unit a chain may name, as the program registers them.
        au::registerBuiltinUnits();
        dsp::registerProcessingUnits();
        hal::registerDeviceUnits();
        OrvoAudioPlugIns::registerBuiltInUnits();
        auto capture = devicestest::SimulatedDevices::output("OrvoAudio", hal::kAudioDeviceTransportTypeVirtual);
        capture.uid = OrvoDeviceManager::kVirtualDeviceUID;
        capture.inputStreams = {2};
        capture.sampleRate = kSampleRate;
        virtualDevice_ = devices_.sim->addDevice(capture);
        devices_.sim->setInputSignals(virtualDevice_, {std::move(left), std::move(right)});
        speakers_ = devices_.builtIn(devicestest::kHeadphones);
        for (const hal::DeviceDescription& output : otherOutputs) {
            otherOutputs_.push_back(devices_.sim->addDevice(output));
        }
        devices_.setDefaultOutput(speakers_);

        manager_ = OrvoDeviceManager::create();
        manager_->setOrvoDeviceId(virtualDevice_);
        installDriver();
        sys::CapturePermission::shared().setStatus(sys::CapturePermission::Status::Authorized);
        installStore(settings);
        installDirectorEntries();

        OrvoDirector::Links links;
        links.manager = manager_;
        links.installComponents = [] { return true; };
        links.makeVolumeController = [](hal::ObjectID) { return nullptr; };
        links.restoreQueue = [] { return false; };
        links.saveQueue = [] {};
        links.endHelperCommunication = [] {};
        links.restoreAutoEQState = [] {};
        director_.setLinks(links);
        director_.begin();
    }

    ~SoundRig() {
        director_.reset();
        OVEffectsEnvironment::reset();
        OVPresetsEnvironment::reset();
        store_.reset();
        sys::CapturePermission::shared().setStatus(sys::CapturePermission::Status::NotDetermined);
        manager_.reset();
        devicestest::SimulatedDevices::settle();
    }
    SoundRig(const SoundRig&) = delete;
    SoundRig& operator=(const SoundRig&) = delete;

    // Whether the engine came to play; its chain prepares on threads of its own.
    bool waitUntilPlaying() {
        return enginetest::ChainHarness::runUntil([&] {
            const auto& player = director_.systemPlayer();
            return player && player->systemPlayer() &&
                   player->systemPlayer()->playerStatus() == OVPlaythroughEngine::kPlayingStatus;
        });
    }

    // Lets `seconds` of sound pass on the devices with the main run loop turning, so that a change reaches the
    // sound (the chain's own ramps and an effect's start included) before anything is measured.
    void play(double seconds) {
        const int cycles = int(std::ceil(seconds * kSampleRate / kCycleFrames));
        for (int cycle = 0; cycle < cycles; ++cycle) {
            fnd::RunLoop::main().runOnce();
            devices_.sim->advance(kCycleFrames / kSampleRate);
        }
    }

    // Plays `seconds` and answers what came out of the built-in output meanwhile.
    HeardSound record(double seconds) { return record(seconds, speakers_); }

    // Plays `seconds` and answers what came out of `output` meanwhile.
    HeardSound record(double seconds, hal::ObjectID output) {
        const size_t frames = size_t(seconds * kSampleRate);
        auto recording = devices_.sim->startRecording(output, frames + 4 * kCycleFrames);
        play(seconds);
        devices_.sim->stopRecording(output);
        HeardSound heard;
        const size_t kept = std::min(frames, recording->frames());
        for (size_t i = 0; i < kept; ++i) {
            heard.left.push_back(recording->sample(i, 0));
            heard.right.push_back(recording->sample(i, 1));
        }
        return heard;
    }

    OrvoDirector& director() { return director_; }
    OrvoAudioSystem& audioSystem() { return director_.audioSystem(); }
    OVSettingsStore& store() { return *store_; }
    devicestest::SimulatedDevices& devices() { return devices_; }
    hal::ObjectID speakers() const { return speakers_; }
    // The `otherOutputs` the rig was made with, in their order.
    const std::vector<hal::ObjectID>& otherOutputs() const { return otherOutputs_; }

private:
    // The temporary home's bundle gets the engine's tables of the bundle built beside the test program, so the
    // effects tune their units as the program's do (pitch, for one, sends nothing without its table).
    static std::filesystem::path builtBundle() {
        return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "share/orvo3d";
    }

    void linkEngineTables() {
        const std::filesystem::path built = builtBundle() / "Generated";
        std::filesystem::create_directories(home_.bundlePath());
        std::error_code error;
        std::filesystem::create_directory_symlink(built, std::filesystem::path(home_.bundlePath()) / "Generated", error);
    }

    // A driver the device manager accepts, so system-wide playback may start.
    void installDriver() {
        const std::string bundle = home_.path() + "/driver";
        fnd::FileSystem::createDirectories(bundle);
        if (auto bytes = fnd::PropertyList::encode(fnd::Value{{"CFBundleShortVersionString", "1.2.0"}},
                                                   fnd::PropertyList::Format::Xml)) {
            fnd::FileSystem::writeAtomically(bundle + "/Info.plist", *bytes);
        }
        manager_->setDriverBundlePath(bundle);
    }

    void installStore(const std::vector<RigSetting>& settings) {
        OVCoreDataService::registerDictionaryTransformer();
        OVPresetsEnvironment::reset();
        OVEffectsEnvironment::reset();
        // An empty bundle: no built-in presets to load.
        const std::string bundle = home_.path() + "/empty-bundle";
        fnd::FileSystem::createDirectories(bundle + "/Resources");
        OVPresetsStartup::install(std::make_shared<OVDataStore>(fnd::Bundle::withPath(bundle)));
        store_ = std::make_shared<OVSettingsStore>();
        OVEffectsEnvironment::setSettingsStore([store = store_] { return store; });
        OVEffectsEnvironment::setSaveSettings([store = store_] { store->save(); });
        fnd::UserDefaults::standardUserDefaults()->setBool(OrvoDirector::kOrvoState, true);

        // The program's own first profile, so every effect has the values it ships with (the 3D speakers' levels
        // among them), with every effect off but the pre-amplifier at 0 dB, then the test's settings on top.
        fnd::Value list = OVDataStore(fnd::Bundle::withPath(builtBundle().string())).defaultProfiles()[0]["Settings"];
        if (fnd::Array* entries = list.asArray()) {
            for (fnd::Value& entry : *entries) {
                const std::string identifier = entry["SettingIdentifier"].stringValue();
                const bool preamp = identifier == oveffects::kPreampGainIdentifier;
                entry.set("SettingState", preamp);
                if (preamp) {
                    entry.set("SettingValues", fnd::Value{{"0", 0.0}});
                }
                for (const RigSetting& setting : settings) {
                    if (setting.identifier != identifier) {
                        continue;
                    }
                    entry.set("SettingState", setting.state);
                    fnd::Value values = entry["SettingValues"];
                    if (const fnd::Dictionary* changes = setting.values.asDictionary()) {
                        for (const auto& [key, value] : *changes) {
                            values.set(key, value);
                        }
                    }
                    entry.set("SettingValues", std::move(values));
                }
            }
        }
        store_->profileStore()->insertProfile(fnd::Value{{"ProfileIdentifier", "Profile_01"},
                                                         {"ProfileName", "Default"},
                                                         {"ProfileVersion", "9.0"},
                                                         {"Settings", std::move(list)}});
    }

    // The director's steps the actions take, as the program installs them.
    void installDirectorEntries() {
        OrvoDirector* director = &director_;
        OVEffectsEnvironment::setAudioSystem([director] { return &director->audioSystem(); });
        OVEffectsEnvironment::setApplyPreampGain([director] {
            director->applyPreampGain();
            director->updateMediaPlayerPreamp();
        });
        OVEffectsEnvironment::setApplyPreampGainAndEffectStates([director] { director->didUpdateAutoEQPreamp(); });
        OVEffectsEnvironment::setEnableEffectAndApplyStates(
            [director](const std::string& identifier) { director->enableEffect(identifier); });
        OVEffectsEnvironment::setApplyEffectStates([director] { director->applyOrvoState(); });
        OVEffectsEnvironment::setIsSystemWideEnabled([director] { return director->isSystemWideEnabled(); });
        OVEffectsEnvironment::setSystemPlayerSurroundMode([director]() -> std::optional<int64_t> {
            if (const auto& player = director->systemPlayer()) {
                return static_cast<int64_t>(player->playerSurroundMode());
            }
            return std::nullopt;
        });
        OVEffectsEnvironment::setSwitchSystemPlayerSurroundMode([director](int64_t mode, std::function<void()> done) {
            const auto& player = director->systemPlayer();
            if (!player) {
                done();
                return;
            }
            player->updateSurroundMode(static_cast<uint64_t>(mode), [done = std::move(done)](bool) { done(); });
        });
        OVEffectsEnvironment::setAreEffectsInterrupted([director] { return director->isEffectsInterrupted(); });
    }

    settings::test::TemporaryHome home_;
    devicestest::SimulatedDevices devices_;
    hal::ObjectID virtualDevice_ = 0;
    hal::ObjectID speakers_ = 0;
    std::vector<hal::ObjectID> otherOutputs_;
    std::shared_ptr<OrvoDeviceManager> manager_;
    std::shared_ptr<OVSettingsStore> store_;
    OrvoDirector director_;
};

} // namespace directortest
