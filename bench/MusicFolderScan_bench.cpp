// A music folder of 50,000 tagged files in six formats (WAVE, AIFF, FLAC, MP3, M4A, Ogg), 250 artists of 10 albums
// of 20 tracks, read as the library: the first rows a scan hands over (budget 2 s), the whole scan with its tags
// (30 s on 8 cores), a reload with nothing changed (1 s), a start on the rows kept by the last run (1 s), and the
// peak resident memory of the process after each.
// The files are a few hundred encoded seeds, each hard-linked under many names, made once per process in the temp
// folder and removed at the end; ORVO_BENCH_MUSIC_FILES sets another count.
#include "platform/media/MusicFolderLibrary.h"
#include "platform/media/testsupport/MediaFixtures.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kTracksPerAlbum = 20;
constexpr int kAlbumsPerArtist = 10;
constexpr int kSeedsPerFormat = 40;

struct Format {
    const char* container;
    const char* extension;
};
constexpr Format kFormats[] = {{"wav", "wav"}, {"aiff", "aiff"}, {"flac", "flac"},
                               {"mp3", "mp3"}, {"ipod", "m4a"},  {"ogg", "ogg"}};

int fileCount() {
    const char* set = std::getenv("ORVO_BENCH_MUSIC_FILES");
    return set && std::atoi(set) > 0 ? std::atoi(set) : 50'000;
}

double processorSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double peakResidentMB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

bool accept(const std::string& path) {
    const auto dot = path.rfind('.');
    if (dot == std::string::npos) {
        return false;
    }
    const std::string extension = path.substr(dot + 1);
    for (const Format& format : kFormats) {
        if (extension == format.extension) {
            return true;
        }
    }
    return false;
}

class Fixture {
public:
    static Fixture& shared() {
        static Fixture fixture;
        return fixture;
    }
    ~Fixture() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    const std::string& folder() const { return music_; }
    int files() const { return files_; }

private:
    Fixture() {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvo-music-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            throw std::runtime_error("no temporary folder");
        }
        root_ = pattern;
        music_ = root_ + "/Music";
        std::vector<std::string> seeds;
        for (const Format& format : kFormats) {
            for (int s = 0; s < kSeedsPerFormat; ++s) {
                media::test::ToneRecipe recipe;
                recipe.container = format.container;
                recipe.sampleRate = 44100;
                recipe.channels = 2;
                recipe.seconds = 0.5;
                recipe.frequencies = {220.0 + s * 10, 330.0 + s * 10};
                const std::string id = std::string(format.extension) + " " + std::to_string(s);
                recipe.tags = {{"title", "Song " + id}, {"artist", "Artist " + id}, {"album", "Album " + id}};
                const std::string seed = root_ + "/seed " + id + "." + format.extension;
                if (const std::string failed = media::test::writeTone(seed, recipe); !failed.empty()) {
                    throw std::runtime_error(seed + ": " + failed);
                }
                seeds.push_back(seed);
            }
        }
        for (int i = 0; i < files_; ++i) {
            const int album = i / kTracksPerAlbum;
            char folder[64];
            std::snprintf(folder, sizeof folder, "/Artist %03d/Album %04d", album / kAlbumsPerArtist, album);
            if (i % kTracksPerAlbum == 0) {
                std::filesystem::create_directories(music_ + folder);
            }
            const std::string& seed = seeds[static_cast<size_t>(i * 7919) % seeds.size()];
            char name[32];
            std::snprintf(name, sizeof name, "/%02d Track %d.", i % kTracksPerAlbum + 1, i);
            std::filesystem::create_hard_link(seed, music_ + folder + name + seed.substr(seed.rfind('.') + 1));
        }
    }

    std::string root_;
    std::string music_;
    const int files_ = fileCount();
};

void report(benchmark::State& state, size_t items) {
    if (items != static_cast<size_t>(Fixture::shared().files())) {
        state.SkipWithError(("listed " + std::to_string(items) + " files").c_str());
    }
    state.counters["files"] = static_cast<double>(items);
    state.counters["peak_rss_MB"] = peakResidentMB();
}

// A scan as the program starts one: the time to the first rows listed (the reported time) and to the whole folder
// (full_scan_s), both from the call that opens it, and the processor time of all its threads (scan_cpu_s), which
// a loaded machine changes less than the wall times.
void BM_ScanFirstRowsAndWhole(benchmark::State& state) {
    const std::string& folder = Fixture::shared().folder();
    size_t items = 0;
    double whole = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double cpuAtStart = processorSeconds();
        std::mutex mutex;
        std::condition_variable changed;
        bool first = false;
        const auto start = std::chrono::steady_clock::now();
        auto library = media::MusicFolderLibrary::openScanning(folder, accept, [&](size_t rows, bool) {
            std::lock_guard lock(mutex);
            if (rows > 0 && !first) {
                first = true;
                changed.notify_all();
            }
        });
        if (!library) {
            state.SkipWithError("the folder did not open");
            break;
        }
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return first; });
        }
        const auto firstRows = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(firstRows - start).count());
        library.value()->waitUntilScanned();
        whole = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu = processorSeconds() - cpuAtStart;
        items = library.value()->allMediaItems().size();
    }
    state.counters["full_scan_s"] = whole;
    state.counters["scan_cpu_s"] = cpu;
    report(state, items);
}
BENCHMARK(BM_ScanFirstRowsAndWhole)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

// The whole folder read with its tags by the blocking open.
void BM_FullScan(benchmark::State& state) {
    const std::string& folder = Fixture::shared().folder();
    size_t items = 0;
    for (auto _ : state) {
        auto library = media::MusicFolderLibrary::open(folder, accept);
        items = library ? library.value()->allMediaItems().size() : 0;
    }
    report(state, items);
}
BENCHMARK(BM_FullScan)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// A reload with nothing changed since the last walk: no file is looked at (files_checked), its folders' times stand
// for them.
void BM_ReloadUnchanged(benchmark::State& state) {
    auto library = media::MusicFolderLibrary::open(Fixture::shared().folder(), accept);
    for (auto _ : state) {
        if (!library.value()->reloadData().ok()) {
            state.SkipWithError("the reload failed");
        }
    }
    state.counters["files_checked"] = static_cast<double>(library.value()->lastWalk().filesChecked);
    report(state, library.value()->allMediaItems().size());
}
BENCHMARK(BM_ReloadUnchanged)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The next start of the program: a library opened on the cache the last one wrote, the folder unchanged.
void BM_StartFromCache(benchmark::State& state) {
    const std::string cache = Fixture::shared().folder() + "/../folder.cache";
    if (!media::MusicFolderLibrary::open(Fixture::shared().folder(), accept, cache)) {
        state.SkipWithError("the folder did not open");
        return;
    }
    size_t items = 0;
    size_t checked = 0;
    for (auto _ : state) {
        auto library = media::MusicFolderLibrary::open(Fixture::shared().folder(), accept, cache);
        items = library ? library.value()->allMediaItems().size() : 0;
        checked = library ? library.value()->lastWalk().filesChecked : 0;
    }
    state.counters["files_checked"] = static_cast<double>(checked);
    report(state, items);
}
BENCHMARK(BM_StartFromCache)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
