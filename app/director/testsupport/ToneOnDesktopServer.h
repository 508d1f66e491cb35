#pragma once

// The built program on a private sound server, and the tools to play a tone into the desktop's default output and
// measure what comes out on the user's sink, block by block. Headers only, for the end-to-end tests.

#include "app/core/OVCoreDataService.h"
#include "app/core/OVDataStore.h"
#include "app/core/VersionComparison.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/settings/OVDefaults.h"
#include "app/settings/OVSettingsStore.h"
#include "app/settings/testsupport/TemporaryHome.h"
#include "platform/audio/hal/testsupport/DesktopTestServer.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/testsupport/Eventually.h"

#include <gtest/gtest.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace directortest {

using hal::test::DesktopTestServer;

inline constexpr const char* kVirtualSink = "orvo3d.OrvoAudio";
// The oldest driver the device manager accepts; an older one keeps system-wide playback off.
inline constexpr const char* kAcceptedDriverVersion = "1.2.0";
inline constexpr double kToneFrequency = 1000;
inline constexpr double kToneAmplitude = 0.25;
inline constexpr uint32_t kRecordingRate = 48000;
// Ten periods of the tone, so that the Goertzel bin sits exactly on it.
inline constexpr size_t kBlockFrames = 480;
inline constexpr double kBlockSeconds = double(kBlockFrames) / kRecordingRate;
// Bound for the program and the server on a loaded machine; each check ends as soon as it holds.
inline constexpr auto kPollBound = std::chrono::seconds(120);

inline std::filesystem::path builtProgram() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "orvo3d";
}

inline std::string builtDriverVersion(const std::filesystem::path& program) {
    const auto info = program.parent_path().parent_path() / "lib/orvo3d/OrvoAudio.driver/Info.plist";
    auto plist = fnd::PropertyList::readFile(info.string());
    if (!plist || !plist->isDictionary()) {
        return {};
    }
    const fnd::Value* version = plist->find("CFBundleShortVersionString");
    return version && version->isString() ? version->stringValue() : std::string();
}

// Why the built program cannot take part, or empty when it can.
inline std::string whyNotRunnable(const std::filesystem::path& program) {
    if (!std::filesystem::exists(program)) {
        return "orvo3d is not built beside the tests: " + program.string();
    }
    const std::string driverVersion = builtDriverVersion(program);
    if (driverVersion.empty() || compareVersionStrings(driverVersion, kAcceptedDriverVersion) == 1) {
        return "the built driver's version \"" + driverVersion + "\" is older than " + kAcceptedDriverVersion +
               ", which the program requires before it plays system-wide";
    }
    return {};
}

// Where the program keeps the user's stored choices in the server's home.
inline std::filesystem::path defaultsFile(const DesktopTestServer& server) {
    return std::filesystem::path(server.homeDirectory()) / "config" / ORVO_APPLICATION_NAME /
           (std::string(ORVO_BUNDLE_IDENTIFIER) + ".plist");
}

// The stored choices of writeDefaults but for switching away from a virtual output, which nobody has allowed yet,
// with `extraEntries` beside them.
inline void writeStoredChoices(const DesktopTestServer& server, const std::string& extraEntries) {
    std::filesystem::create_directories(defaultsFile(server).parent_path());
    std::ofstream out(defaultsFile(server));
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<plist version=\"1.0\"><dict>"
           "<key>kOrvoState</key><true/>"
           "<key>CapturePermissionStatus</key><integer>3</integer>"
           "<key>PitchCorrectionAppliedState</key><true/>"
        << extraEntries << "</dict></plist>\n";
}

// The user's stored choices where the program reads its defaults in the server's home: the product on, capture
// allowed, switching away from the server's null sink allowed, and the settings store already in today's pitch
// units (the one-time conversion of older stores would halve the pitch a test stores). `extraEntries` are more
// property-list entries ("<key>…</key><true/>") a test stores beside them.
inline void writeDefaults(const DesktopTestServer& server, const std::string& extraEntries = {}) {
    writeStoredChoices(server, "<key>DriverSwitchAllowed</key><true/>" + extraEntries);
}

// Every profile the program brings, each of its settings handed to `edit` with the setting's identifier.
template <typename Edit>
fnd::Value editedDefaultProfiles(Edit edit) {
    fnd::Value profiles = OVDataStore().defaultProfiles();
    fnd::Array* list = profiles.asArray();
    if (!list) {
        return {};
    }
    for (fnd::Value& profile : *list) {
        fnd::Dictionary* dictionary = profile.asDictionary();
        fnd::Array* settings = dictionary ? (*dictionary)["Settings"].asArray() : nullptr;
        if (!settings) {
            continue;
        }
        for (fnd::Value& setting : *settings) {
            const std::string identifier = setting["SettingIdentifier"].stringValue();
            edit(setting, identifier);
        }
    }
    return profiles;
}

// Every profile the program brings, reduced to the booster at `boost` (its limiter off, the same factor for every
// kind of output) and the pre-amplifier at 0 dB, so that what comes out is the tone times two known factors.
inline fnd::Value boostOnlyProfiles(double boost) {
    return editedDefaultProfiles([boost](fnd::Value& setting, const std::string& identifier) {
        const bool booster = identifier == oveffects::kGainLiftIdentifier;
        const bool preamp = identifier == oveffects::kPreampGainIdentifier;
        setting.set("SettingState", booster || preamp);
        if (preamp) {
            setting.set("SettingValues", fnd::Value{{"0", 0.0}});
        }
        if (!booster) {
            return;
        }
        fnd::Value values = setting["SettingValues"];
        if (fnd::Dictionary* entries = values.asDictionary()) {
            for (auto& [key, value] : *entries) {
                if (value.isDictionary()) {
                    value.set("0", boost);
                    value.set("2", 0);
                }
            }
        }
        values.set("0", boost);
        values.set("2", 0);
        setting.set("SettingValues", std::move(values));
    });
}

// Writes the settings store with those profiles where the program opens it in the server's home. The store is made
// in a home of this process's own and copied over once closed, so the program finds it as if it had saved it.
inline bool writeSettingsStore(const DesktopTestServer& server, const fnd::Value& profiles) {
    const std::filesystem::path target =
        std::filesystem::path(server.homeDirectory()) / ".local/share" / ORVO_APPLICATION_NAME;
    settings::test::TemporaryHome home;
    OVCoreDataService::registerDictionaryTransformer();
    std::string folder;
    {
        auto store = std::make_shared<OVSettingsStore>();
        store->insertDefaultProfiles(profiles);
        if (!store->fetchProfile(OVSettingsStore::kDefaultProfileIdentifier)) {
            return false;
        }
        folder = OVDefaults::sharedDefaults()->applicationSupportFolder();
    }
    std::filesystem::create_directories(target);
    bool copied = false;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(OVSettingsStore::kStoreFileName, 0) == 0) {
            std::filesystem::copy_file(entry.path(), target / name, std::filesystem::copy_options::overwrite_existing);
            copied = true;
        }
    }
    return copied;
}

// The program on the server, started as the user starts it: as the test account that the server and its tools run
// as (never as root), with the server's home as its home. Its standard output and errors both go to `log`; it shows
// its windows on the X display `display` when one is named, and `environment` ("NAME=value") adds to what it gets.
inline pid_t launchProgram(DesktopTestServer& server, const std::filesystem::path& program, const std::string& log,
                           const std::string& display = {}, const std::vector<std::string>& environment = {}) {
    std::vector<std::string> argv{"env"};
    if (!display.empty()) {
        argv.push_back("DISPLAY=" + display);
    }
    argv.insert(argv.end(), environment.begin(), environment.end());
    argv.insert(argv.end(), {"sh", "-c", "exec \"$0\" 2>&1", program.string()});
    return server.spawn(argv, log);
}

inline std::string readText(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What the program and the sound server said, for a failure's message.
inline std::string logsOf(const DesktopTestServer& server, const std::string& programLog) {
    return "program:\n" + readText(programLog) + "sound server:\n" + readText(server.homeDirectory() + "/server.log");
}

// Polls until `done` holds, within the bound for the program and the server.
inline bool eventually(const std::function<bool()>& done) {
    return fnd::test::eventually(done, std::chrono::duration<double>(kPollBound).count());
}

// One 10 ms block of a recording.
struct Block {
    // The amplitude of the left channel (the peak of a sine of its power).
    double level = 0;
    // The share of the left channel's power at the tone's frequency: 1 for the tone itself, low for noise or a tone
    // at the wrong rate.
    double toneShare = 0;
};

// Goertzel at `frequency`: the power of that one bin against the block's whole power.
inline double toneShareOf(const double* block, size_t count, double frequency, double sampleRate) {
    const double coefficient = 2 * std::cos(2 * M_PI * frequency / sampleRate);
    double previous = 0;
    double beforePrevious = 0;
    double total = 0;
    for (size_t i = 0; i < count; ++i) {
        const double current = block[i] + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
        total += block[i] * block[i];
    }
    const double bin = previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
    return total == 0 ? 0 : bin * 2 / (static_cast<double>(count) * total);
}

// A raw 16-bit stereo recording at 48 kHz, cut into blocks.
inline std::vector<Block> blocksOf(const std::string& path) {
    const std::string bytes = readText(path);
    const size_t frames = bytes.size() / 4;
    std::vector<double> left(frames);
    for (size_t i = 0; i < frames; ++i) {
        int16_t sample = 0;
        std::memcpy(&sample, &bytes[i * 4], 2);
        left[i] = sample / 32768.0;
    }
    std::vector<Block> blocks;
    for (size_t start = 0; start + kBlockFrames <= frames; start += kBlockFrames) {
        double power = 0;
        for (size_t i = start; i < start + kBlockFrames; ++i) {
            power += left[i] * left[i];
        }
        blocks.push_back({std::sqrt(power / kBlockFrames) * std::sqrt(2.0),
                          toneShareOf(&left[start], kBlockFrames, kToneFrequency, kRecordingRate)});
    }
    return blocks;
}

inline double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// The level of every fifth block, for a failure's message: where in the recording sound came out.
inline std::string levelsOf(const std::vector<Block>& blocks) {
    std::string text;
    for (size_t i = 0; i < blocks.size(); i += 5) {
        text += std::to_string(int(std::lround(blocks[i].level * 1000))) + " ";
    }
    return text;
}

// The median share of the tone's pitch in the blocks, for a failure's message: low when what came out is not the
// tone at its pitch.
inline double medianToneShare(const std::vector<Block>& blocks) {
    std::vector<double> shares;
    for (const Block& block : blocks) {
        shares.push_back(block.toneShare);
    }
    return median(std::move(shares));
}

// What came out of one tone.
struct Heard {
    // The median level of the blocks that carry the tone.
    double level = 0;
    // How long the tone was heard at least at the floor, in seconds.
    double seconds = 0;
    // From the first to the last block that carries the tone at least at the floor, in seconds: what was lost at
    // the start or the end shortens it, a gap inside (a loaded machine's under-run) does not.
    double span = 0;
    double peak = 0;
    // The first block that carries the tone at least at the floor; the blocks' count when none does.
    size_t onset = 0;
};

// The blocks that carry the tone at its pitch and at least at `floor`; with `floor` 0, those above the noise.
inline Heard hear(const std::vector<Block>& blocks, double floor = 0) {
    constexpr double kSoundFloor = 0.001;
    std::vector<double> levels;
    Heard heard;
    std::optional<size_t> first;
    size_t last = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const Block& block = blocks[i];
        heard.peak = std::max(heard.peak, block.level);
        if (block.toneShare > 0.8 && block.level > std::max(floor, kSoundFloor)) {
            levels.push_back(block.level);
            first = first.value_or(i);
            last = i;
        }
    }
    heard.seconds = double(levels.size()) * kBlockSeconds;
    heard.span = first ? double(last - *first + 1) * kBlockSeconds : 0.0;
    heard.onset = first.value_or(blocks.size());
    heard.level = median(std::move(levels));
    return heard;
}

// Plays the WAV file at `sound` into the default output and records the user's sink's monitor from before it
// starts until well after it ends. The recorder is running before the player starts, so nothing played can fall
// before the recording. Nothing when a tool could not be started or the client could not play.
inline std::optional<std::vector<Block>> playAndRecord(DesktopTestServer& server, const std::string& sound,
                                                       const std::string& name, double playBound = 60) {
    const std::string recorded = server.homeDirectory() + "/" + name + ".raw";
    std::filesystem::remove(recorded);
    const pid_t recorder =
        server.spawn({"parec", "-d", std::string(DesktopTestServer::kOutputSink) + ".monitor", "--raw",
                      "--format=s16le", "--rate=48000", "--channels=2", "--latency-msec=10"},
                     recorded);
    if (recorder <= 0) {
        return std::nullopt;
    }
    auto recordedBytes = [&] {
        std::error_code error;
        const auto size = std::filesystem::file_size(recorded, error);
        return error ? uintmax_t{0} : size;
    };
    constexpr uintmax_t kBytesPerSecond = kRecordingRate * 4;
    const bool recording =
        eventually([&] { return recordedBytes() >= kBytesPerSecond / 10; });
    const pid_t player = recording ? server.spawn({"paplay", sound}) : -1;
    const bool played = player > 0 && server.wait(player, playBound) == 0;
    // Half a second more than everything the player handed over, however late the machine runs it.
    const uintmax_t enough = recordedBytes() + kBytesPerSecond / 2;
    const bool tail = played && eventually([&] { return recordedBytes() >= enough; });
    server.end(recorder);
    if (!tail) {
        return std::nullopt;
    }
    return blocksOf(recorded);
}

// A tone of `seconds` played by a new client, recorded as above.
inline std::optional<std::vector<Block>> playAndRecordTone(DesktopTestServer& server, const std::string& name,
                                                           double seconds) {
    const std::string tone = server.homeDirectory() + "/" + name + ".wav";
    if (!DesktopTestServer::writeSineWav(tone, kToneFrequency, kToneAmplitude, seconds)) {
        return std::nullopt;
    }
    return playAndRecord(server, tone, name);
}

// Starts the built program on the server with the booster alone at `boost` (so that a tone comes out at one steady
// level) and waits until the virtual device is the default output and a tone played into it comes out; fails the
// test otherwise. `orvo` gets the program's process id.
inline void startBoostedProgramCarryingSound(DesktopTestServer& server, const std::filesystem::path& program,
                                             const std::string& log, double boost, pid_t& orvo) {
    writeDefaults(server);
    ASSERT_TRUE(writeSettingsStore(server, boostOnlyProfiles(boost)));
    orvo = launchProgram(server, program, log);
    ASSERT_GT(orvo, 0);
    ASSERT_TRUE(eventually([&] { return server.defaultSink() == kVirtualSink; }))
        << "the virtual device never became the default output\n"
        << logsOf(server, log);
    // On a loaded machine the first playthrough may restart its capture before it carries sound.
    ASSERT_TRUE(eventually([&] {
        const auto probe = playAndRecordTone(server, "probe", 0.5);
        return probe && hear(*probe).seconds > 0.25;
    })) << "nothing played into the default output came out\n"
        << logsOf(server, log);
}

// The samples of the tone, `seconds` long.
inline std::vector<float> toneSamples(double seconds) {
    std::vector<float> samples(size_t(seconds * kRecordingRate));
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = float(kToneAmplitude * std::sin(2 * M_PI * kToneFrequency * double(i) / kRecordingRate));
    }
    return samples;
}

} // namespace directortest
