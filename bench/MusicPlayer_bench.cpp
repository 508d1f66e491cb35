// The music player's costs: the queue's save of a 5,000-entry up-next list (the main thread waits for the store's
// write; budget 30 ms), its restore of 5,000 local entries from the store at launch (budget 150 ms to the full list,
// 15 ms of it the main thread's processor time, counter "main_ms"), and a play click to the first rendered frame on a
// simulated output: with the item loaded (budget 30 ms), a new item through a new engine player over the music list's
// effects (200 ms), and the next item in the engine player already there. Wall time is measured; the simulated clock is
// stepped one 512-frame cycle at a time as fast as the machine allows, and counter "sim_ms" is the simulated time
// the sound took.

#include "app/director/OrvoDirector.h"
#include "app/director/OrvoMediaPlayer.h"
#include "app/director/testsupport/MediaPlayerFakes.h"
#include "app/director/testsupport/SoundRig.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/media/OVMusicLocalStoreCoordinator.h"
#include "app/media/OVMusicStoreModel.h"
#include "app/media/OVOrderList.h"
#include "app/music/OVMusicPlayerQueue.h"
#include "platform/audio/hal/testsupport/DesktopTestServer.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/media/MediaUnits.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/system/CapturePermission.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using directortest::SoundRig;
using Coordinator = OVMusicLocalStoreCoordinator;
using Model = OVMusicStoreModel;

constexpr int kQueueEntries = 5'000;
// Wall-clock bound of a restore or of a sound's start; past it the case fails.
constexpr double kGiveUpSeconds = 30;
constexpr double kSimulatedGiveUpSeconds = 10;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The processor time of the calling thread: what the main thread spends, whatever else runs on a loaded machine.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

std::string songId(int index) {
    char text[32];
    std::snprintf(text, sizeof text, "queued-song-%05d", index);
    return text;
}

// A store of 5,000 songs whose up-next list holds them all, in a home of its own, built once per process.
class QueueLibrary {
public:
    static QueueLibrary& shared() {
        static QueueLibrary library;
        return library;
    }

    // A coordinator of its own over the library, opened as the program's is just after launch.
    std::shared_ptr<Coordinator> openCoordinator() const {
        auto coordinator = Coordinator::make(path_);
        coordinator->privateObjectContext();
        coordinator->managedObjectContext();
        return coordinator;
    }

private:
    QueueLibrary() {
        fnd::UserDefaults::setStandardDomain("com.lumentide.Orvo3D.MusicPlayerBench");
        fnd::UserDefaults::resetStandardUserDefaults();
        std::filesystem::create_directories(home_.dataHome());
        auto coordinator = Coordinator::make(path_);
        auto context = coordinator->privateObjectContext();
        context->performBlockAndWait([&] {
            const fnd::Date start = fnd::Date::now();
            std::vector<OVMixedSourceRecord> upNext;
            for (int i = 0; i < kQueueEntries; ++i) {
                auto media = context->insertNewObject(Model::kMediaEntity);
                media->setValue(Model::kIdentifier, fnd::Value(songId(i)));
                media->setValue(Model::kName, fnd::Value("Queued Song " + std::to_string(i)));
                media->setValue(Model::kMediaSource, fnd::Value(int64_t(0)));
                media->setValue(Model::kPlayUrl, fnd::Value("file:///music/" + songId(i) + ".mp3"));
                media->setValue(Model::kCreationDate, fnd::Value(start.addingTimeInterval(i)));
                upNext.push_back({songId(i), 0});
            }
            for (const char* list :
                 {Coordinator::kPreviousItemsQueue, Coordinator::kUpNextQueue, Coordinator::kUserUpNextQueue}) {
                auto collection = context->insertNewObject(Model::kCollectionEntity);
                collection->setValue(Model::kIdentifier, fnd::Value(list));
                collection->setValue(Model::kName, fnd::Value(list));
                collection->setValue(Model::kCollectionType, fnd::Value(int64_t(0)));
                const auto archive = OVOrderList::archive(
                    std::string(list) == Coordinator::kUpNextQueue ? upNext : std::vector<OVMixedSourceRecord>{});
                collection->setValue(Model::kOrderList, fnd::Value(archive.value_or(fnd::Data())));
                collection->setValue(Model::kCreationDate, fnd::Value(start));
            }
        });
        coordinator->saveContext();
        coordinator->dispatchQueue()->sync([] {});
    }

    fnd::test::TemporaryHome home_{"orvo-music-player-bench"};
    std::string path_ = home_.dataHome() + "/" + Coordinator::kStoreFileName;
};

// A queue restored over its own coordinator; `mainSeconds` gets the processor time the main thread spent in the
// restore's steps (the pumping between them left out), `restored` whether the whole up-next list came back in time.
std::shared_ptr<OVMusicPlayerQueue> restoredQueue(const std::shared_ptr<Coordinator>& coordinator, double& mainSeconds,
                                                  bool& restored) {
    auto queue = std::make_shared<OVMusicPlayerQueue>();
    queue->setLocalStoreCoordinator(coordinator);
    const Clock::time_point start = Clock::now();
    auto onMain = [&](auto&& step) {
        const double began = threadSeconds();
        step();
        mainSeconds += threadSeconds() - began;
    };
    mainSeconds = 0;
    onMain([&] { queue->restore(); });
    while (queue->orderedUpNextItems().size() < size_t(kQueueEntries) || !queue->upNextPlayList()) {
        if (secondsSince(start) > kGiveUpSeconds) {
            restored = false;
            return queue;
        }
        onMain([] { fnd::RunLoop::main().runOnce(); });
        // The store queue resolves the entries; give it the processor.
        std::this_thread::yield();
    }
    restored = true;
    return queue;
}

void BM_RestoreUpNextOf5000LocalEntries(benchmark::State& state) {
    QueueLibrary& library = QueueLibrary::shared();
    double mainSeconds = 0;
    double mainTotal = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto coordinator = library.openCoordinator();
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        bool restored = false;
        auto queue = restoredQueue(coordinator, mainSeconds, restored);
        state.SetIterationTime(secondsSince(start));
        mainTotal += mainSeconds;
        if (!restored) {
            state.SkipWithError("the up-next list did not come back whole");
            break;
        }
        state.PauseTiming();
        queue.reset();
        coordinator->dispatchQueue()->sync([] {});
        fnd::RunLoop::main().runOnce();
        state.ResumeTiming();
    }
    state.counters["main_ms"] = benchmark::Counter(mainTotal * 1000, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RestoreUpNextOf5000LocalEntries)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Each save follows a move of the list's first entry to its end, so that the list differs from what was written.
void BM_SaveUpNextOf5000Entries(benchmark::State& state) {
    auto coordinator = QueueLibrary::shared().openCoordinator();
    double mainSeconds = 0;
    bool restored = false;
    auto queue = restoredQueue(coordinator, mainSeconds, restored);
    if (!restored) {
        state.SkipWithError("the up-next list did not come back whole");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        queue->moveUpNextItem(0, kQueueEntries - 1);
        state.ResumeTiming();
        queue->save();
    }
    // The saves changed the library's order only; its entries stay the same for the next case.
    coordinator->dispatchQueue()->sync([] {});
    fnd::RunLoop::main().runOnce();
}
BENCHMARK(BM_SaveUpNextOf5000Entries)->Unit(benchmark::kMillisecond)->Iterations(20);

// The director over simulated devices with the music list reduced to the booster, the music player playing on its
// own (no system-wide playback), and two songs made for the run.
class PlayRig {
public:
    PlayRig()
        : rig_(boosterOnly(), hal::Signal::constant(0), hal::Signal::constant(0)),
          folder_(std::filesystem::temp_directory_path() / ("orvo-music-player-bench-" + std::to_string(::getpid()))) {
        media::registerMediaUnits();
        sys::CapturePermission::shared().setStatus(sys::CapturePermission::Status::Denied);
        rig_.director().disableSystemWidePlayback();
        rig_.devices().setDefaultOutput(rig_.speakers());
        OrvoMediaPlayer::Services services;
        services.helperPlayer = [](const fnd::Url&, bool) { return nullptr; };
        media().setServices(services);
        std::filesystem::create_directories(folder_);
        for (int i = 0; i < 2; ++i) {
            const std::string file = (folder_ / ("song-" + std::to_string(i) + ".wav")).string();
            ok_ = hal::test::DesktopTestServer::writeSineWav(file, 1000 + 500 * i, 0.25, 60) && ok_;
            songs_.push_back(std::make_shared<directortest::FakeMediaItem>("song-" + std::to_string(i),
                                                                           fnd::Url::fileURLWithPath(file)));
        }
    }
    ~PlayRig() {
        media().resetPlayer();
        std::filesystem::remove_all(folder_);
    }

    bool ok() const { return ok_; }
    OrvoMediaPlayer& media() { return rig_.director().mediaPlayer(); }
    const std::shared_ptr<directortest::FakeMediaItem>& song(int index) const { return songs_[size_t(index) % 2]; }

    void load(const std::shared_ptr<directortest::FakeMediaItem>& song, bool start) {
        media().loadItem(*song->url(), song, start, {}, media().activeMediaItem());
    }

    // Steps the devices and the main loop until the output plays something other than silence; the simulated
    // seconds up to the end of the cycle that sounded, or a negative number when none did.
    double untilSounding() {
        auto& sim = *rig_.devices().sim;
        const double cycle = SoundRig::kCycleFrames / SoundRig::kSampleRate;
        auto recording =
            sim.startRecording(rig_.speakers(), size_t(SoundRig::kSampleRate * (kSimulatedGiveUpSeconds + 1)));
        size_t scanned = 0;
        double result = -1;
        for (double simulated = cycle; simulated < kSimulatedGiveUpSeconds && result < 0; simulated += cycle) {
            fnd::RunLoop::main().runOnce();
            sim.advance(cycle);
            for (const size_t frames = recording->frames(); scanned < frames; ++scanned) {
                if (std::fabs(recording->sample(scanned, 0)) > 1e-4f) {
                    result = simulated;
                    break;
                }
            }
            // The chain prepares and the file decodes on other threads; give them the processor.
            std::this_thread::yield();
        }
        sim.stopRecording(rig_.speakers());
        return result;
    }

    // Lets the output fall silent after a pause or a reset, so that the next start is heard from its first frame.
    bool untilSilent() {
        auto& sim = *rig_.devices().sim;
        const double cycle = SoundRig::kCycleFrames / SoundRig::kSampleRate;
        for (double simulated = 0; simulated < kSimulatedGiveUpSeconds; simulated += cycle) {
            auto recording = sim.startRecording(rig_.speakers(), SoundRig::kCycleFrames);
            fnd::RunLoop::main().runOnce();
            sim.advance(cycle);
            sim.stopRecording(rig_.speakers());
            // A device that rendered nothing this cycle is stopped: silent too.
            bool silent = true;
            for (size_t i = 0; i < recording->frames() && silent; ++i) {
                silent = std::fabs(recording->sample(i, 0)) <= 1e-4f;
            }
            if (silent) {
                return true;
            }
        }
        return false;
    }

private:
    static std::vector<directortest::RigSetting> boosterOnly() {
        const fnd::Value values{{"0", 2.0}, {"2", 0}};
        fnd::Value all = values;
        for (const char* output :
             {"bluetoothSpeaker", "externalSpeaker", "headphone", "internalSpeaker", "usbSpeaker"}) {
            all.set(output, values);
        }
        return {{oveffects::kGainLiftIdentifier, true, all}, {oveffects::kPreampGainIdentifier, false}};
    }

    SoundRig rig_;
    std::filesystem::path folder_;
    std::vector<std::shared_ptr<directortest::FakeMediaItem>> songs_;
    bool ok_ = true;
};

// One play case: `setUp` (untimed) leaves the player where the click finds it, `click` is the user's play.
template <class SetUp, class Click> void measurePlay(benchmark::State& state, PlayRig& rig, SetUp setUp, Click click) {
    if (!rig.ok()) {
        state.SkipWithError("the songs could not be written");
        return;
    }
    double simulated = 0;
    double clickSeconds = 0;
    int iteration = 0;
    for (auto _ : state) {
        if (!setUp(iteration) || !rig.untilSilent()) {
            state.SkipWithError("the player did not come to rest before the click");
            break;
        }
        const Clock::time_point start = Clock::now();
        click(iteration);
        clickSeconds += secondsSince(start);
        simulated = rig.untilSounding();
        state.SetIterationTime(secondsSince(start));
        if (simulated < 0) {
            state.SkipWithError("the song never sounded");
            break;
        }
        ++iteration;
    }
    state.counters["sim_ms"] = simulated * 1000.0;
    // The click's own call, before the first cycle is stepped.
    state.counters["click_ms"] = benchmark::Counter(clickSeconds * 1000, benchmark::Counter::kAvgIterations);
}

void BM_PlayClickWithTheItemLoaded(benchmark::State& state) {
    PlayRig rig;
    bool loaded = false;
    measurePlay(
        state, rig,
        [&](int) {
            if (!loaded) {
                rig.load(rig.song(0), false);
                loaded = enginetest::ChainHarness::runUntil(
                    [&] { return rig.media().playerStatus() == OrvoPlayerStatus::prepared; });
            } else {
                rig.media().pausePlayback();
            }
            return loaded;
        },
        [&](int) { rig.media().resumePlayback(); });
}
BENCHMARK(BM_PlayClickWithTheItemLoaded)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Nothing loaded: a new engine player is made and prepared over the music list before the song starts.
void BM_PlayClickOnANewItem(benchmark::State& state) {
    PlayRig rig;
    measurePlay(
        state, rig,
        [&](int) {
            rig.media().resetPlayer();
            return true;
        },
        [&](int iteration) { rig.load(rig.song(iteration), true); });
}
BENCHMARK(BM_PlayClickOnANewItem)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Next: the engine player already there takes the other song (after a pause, so that its first frame is told from
// the last song's).
void BM_NextClickOnThePlayerThere(benchmark::State& state) {
    PlayRig rig;
    bool started = false;
    measurePlay(
        state, rig,
        [&](int) {
            if (!started) {
                rig.load(rig.song(0), true);
                started = enginetest::ChainHarness::runUntil([&] { return rig.media().isPlaying(); });
            }
            rig.media().pausePlayback();
            return started;
        },
        [&](int iteration) { rig.load(rig.song(iteration + 1), true); });
}
BENCHMARK(BM_NextClickOnThePlayerThere)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
