// The outside players' status tick, as the remote's player list asks it once a second: five players on a private
// bus, each found by its desktop entry in the cached listing, whether it plays and its title. No call reaches a
// player during a tick; the second case copies each player out whole, the convenient and dearer way.
#include "platform/foundation/testsupport/PrivateSessionBus.h"
#include "platform/system/AutomationPermission.h"
#include "platform/system/MediaPlayers.h"
#include "platform/system/testsupport/BusServiceThread.h"
#include "platform/system/testsupport/FakeMprisPlayer.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

// The position in this array ties the cases together: entry i is served by the fake named "p" plus
// i, and its state lands in slot i of the tick. The tick array has a length of five of its own, so
// the two sizes must change together.
const std::array<std::string, 5> kDesktopEntries = {"org.example.Music", "org.example.Video", "org.example.Radio",
                                                    "org.example.Stream", "org.example.Tube"};

// Member order matters because destruction runs backwards: the players object goes first, then the
// permission it was given by pointer, then the fakes, and the bus they were connected through
// last.
struct Players {
    fnd::test::PrivateSessionBus bus;
    std::vector<std::unique_ptr<sys::test::FakeMprisPlayer>> fakes;
    sys::AutomationPermission permission;
    std::unique_ptr<sys::MediaPlayers> players;

    bool start() {
        if (!bus.start()) {
            return false;
        }
        for (size_t i = 0; i < kDesktopEntries.size(); ++i) {
            sys::test::FakeMprisPlayer::Script script;
            script.desktopEntry = kDesktopEntries[i];
            script.identity = "Player " + std::to_string(i);
            script.title = "A track with a title of a usual length " + std::to_string(i);
            script.artists = {"Someone"};
            // Even positions play and odd ones are paused, so entries 0, 2 and 4 report "Playing"
            // and entries 1 and 3 "Paused".
            script.playbackStatus = i % 2 == 0 ? "Playing" : "Paused";
            fakes.push_back(
                std::make_unique<sys::test::FakeMprisPlayer>(bus.address(), "p" + std::to_string(i), script));
        }
        sys::MediaPlayers::Options options;
        options.sessionBusAddress = bus.address();
        options.installed = sys::InstalledApplications(std::vector<std::string>{});
        options.ownProcess = 0;
        options.permission = &permission;
        auto started = sys::MediaPlayers::start(std::move(options));
        if (!started) {
            return false;
        }
        players = std::move(*started);
        // Listing happens while the main loop is pumped, so start succeeds only once exactly five
        // players are listed. Without this wait a tick could time an empty or partial list.
        return sys::test::pumpMainUntil([&] { return players->players()->size() == kDesktopEntries.size(); });
    }
};

struct PlayerState {
    // Playing and title keep their values from an earlier tick when a player is not found, so they
    // mean something only while this flag is true.
    bool listed = false;
    bool playing = false;
    std::string title;
};

void BM_FivePlayerStatusTick(benchmark::State& state) {
    Players players;
    if (!players.start()) {
        state.SkipWithError("no private bus, or the players were not listed");
        return;
    }
    std::array<PlayerState, 5> tick;
    for (auto _ : state) {
        // One list is held for the whole tick, so all five lookups read the same listing.
        const sys::MediaPlayers::List list = players.players->players();
        for (size_t i = 0; i < kDesktopEntries.size(); ++i) {
            PlayerState& entry = tick[i];
            entry.listed = false;
            // The scan stops at the first match. With five players listed in the order of the
            // entries, a tick makes 1 + 2 + 3 + 4 + 5 = 15 string comparisons.
            for (const sys::MediaPlayers::Player& player : *list) {
                if (player.desktopEntry == kDesktopEntries[i]) {
                    entry.listed = true;
                    entry.playing = player.isPlaying();
                    entry.title = player.title;
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(tick);
    }
}
BENCHMARK(BM_FivePlayerStatusTick)->Unit(benchmark::kMicrosecond);

void BM_FivePlayersCopiedOut(benchmark::State& state) {
    Players players;
    if (!players.start()) {
        state.SkipWithError("no private bus, or the players were not listed");
        return;
    }
    for (auto _ : state) {
        for (const std::string& id : kDesktopEntries) {
            benchmark::DoNotOptimize(players.players->playerForDesktopEntry(id));
        }
    }
}
BENCHMARK(BM_FivePlayersCopiedOut)->Unit(benchmark::kMicrosecond);

} // namespace
