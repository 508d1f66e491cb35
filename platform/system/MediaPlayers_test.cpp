/*
 * Runs `MediaPlayers` against fake players on a private session bus, and
 * `MediaPlayersProperties::apply` without a bus. The fixture owns the bus, a tree of desktop
 * entries, the automation permission and the object under test; a test usually puts its fakes on
 * the bus, calls `start()` and waits until they are listed. Lists, changes and answers arrive
 * through the main queue, so each wait goes through `pumpMainUntil`, which keeps that queue
 * running until a condition holds. What a command really did is read from the fake's record of
 * calls or, for launches, from a file the started program creates.
 */
#include "platform/system/MediaPlayers.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/testsupport/PrivateSessionBus.h"
#include "platform/system/AutomationPermission.h"
#include "platform/system/MediaPlayersProperties.h"
#include "platform/system/testsupport/BusServiceThread.h"
#include "platform/system/testsupport/FakeMprisPlayer.h"
#include "platform/system/testsupport/FixtureTree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

namespace sys {
namespace {

using test::FakeMprisPlayer;
using test::pumpMainUntil;

// A fake player in a process of its own, as every outside player is: the cache tells it from this process's own.
class PlayerInChildProcess {
public:
    // Two pipes tie the processes together: over `ready` the child reports with one byte whether
    // its player is up, and `hold` keeps it alive until the parent closes its end. The constructor
    // returns only after the report, so `ready()` is final from then on.
    PlayerInChildProcess(const std::string& address, const std::string& name) {
        int ready[2];
        int hold[2];
        if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(hold, O_CLOEXEC) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            // The child must give up its own copy of the write end, or its read on `hold` would
            // never see the end of the pipe and the process would never leave.
            close(hold[1]);
            // Made after the fork, so that the connection to the bus belongs to the child's
            // process id, which is what the cache is meant to see.
            FakeMprisPlayer player(address, name);
            const char ok = player.ready() ? 1 : 0;
            [[maybe_unused]] ssize_t written = write(ready[1], &ok, 1);
            char byte = 0;
            // Blocks until the parent closes `hold`, when read returns 0. Only an interrupted read
            // is tried again.
            while (read(hold[0], &byte, 1) < 0 && errno == EINTR) {
            }
            // Leaves without running the exit handlers and static destructors copied from the test
            // program, which are the parent's to run.
            _exit(0);
        }
        // With the parent's write end closed, a child that dies before reporting ends the read
        // below with 0 instead of blocking it for good.
        close(ready[1]);
        close(hold[0]);
        hold_ = hold[1];
        char ok = 0;
        // Ready takes a successful fork, exactly one byte and the value 1 in it. A child whose
        // player did not come up sends 0.
        ready_ = pid_ > 0 && read(ready[0], &ok, 1) == 1 && ok == 1;
        close(ready[0]);
    }
    ~PlayerInChildProcess() {
        // Closing comes before waiting: it is what lets the child end, and the other way round
        // `waitpid` would never return. The wait also leaves no zombie behind.
        close(hold_);
        if (pid_ > 0) {
            waitpid(pid_, nullptr, 0);
        }
    }

    bool ready() const { return ready_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int hold_ = -1;
    bool ready_ = false;
};

class MediaPlayersTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!bus_.start()) {
            GTEST_SKIP() << "dbus-daemon is not available to run a private bus";
        }
    }

    // The fakes run inside the test's process, so none is left out as the program's own unless asked.
    void start(std::optional<pid_t> ownProcess = 0) {
        MediaPlayers::Options options;
        options.sessionBusAddress = bus_.address();
        // Only the fixture's own directory is searched, so applications installed on the machine
        // cannot change a result.
        options.installed = InstalledApplications({tree_.path("/applications")});
        options.ownProcess = ownProcess;
        options.permission = &permission_;
        auto players = MediaPlayers::start(std::move(options));
        ASSERT_TRUE(players) << players.error().localizedDescription();
        players_ = std::move(*players);
    }

    std::unique_ptr<FakeMprisPlayer> player(const std::string& name, FakeMprisPlayer::Script script = {}) {
        auto fake = std::make_unique<FakeMprisPlayer>(bus_.address(), name, std::move(script));
        EXPECT_TRUE(fake->ready());
        return fake;
    }

    // Keeps the order of the listing, so that tests can check the order as well as the names.
    std::vector<std::string> listedNames() const {
        std::vector<std::string> names;
        for (const MediaPlayers::Player& player : *players_->players()) {
            names.push_back(player.busName);
        }
        return names;
    }

    bool listed(const std::string& busName) const { return players_->player(busName).has_value(); }

    // Runs a command and waits for its answer on the main queue.
    fnd::Status await(const std::function<void(MediaPlayers::Completion)>& command) {
        std::optional<fnd::Status> outcome;
        command([&](fnd::Status status) {
            EXPECT_TRUE(fnd::DispatchQueue::isMainThread());
            outcome = std::move(status);
        });
        // The completion runs while the main queue is pumped here; a command that answered from
        // another thread would fail the check inside it.
        EXPECT_TRUE(pumpMainUntil([&] { return outcome.has_value(); }));
        // ETIME marks a wait that ran out in the test itself. It differs from ETIMEDOUT, which a
        // test expects from a player that hangs, so the two cannot be confused.
        return outcome.value_or(fnd::Status(fnd::Error::make("test", ETIME, "no answer")));
    }

    fnd::test::PrivateSessionBus bus_;
    test::FixtureTree tree_{"orvo-players"};
    AutomationPermission permission_;
    // Declared last and so destroyed first, while the permission it was given by pointer and the
    // bus are still there.
    std::unique_ptr<MediaPlayers> players_;
};

TEST_F(MediaPlayersTest, ListsPlayersAsTheyComeWithWhatTheyAreAndDropsOneThatLeaves) {
    FakeMprisPlayer::Script vlc;
    vlc.identity = "VLC media player";
    vlc.desktopEntry = "vlc";
    auto first = player("vlc", vlc);
    start();
    int changes = 0;
    players_->setChangeHandler([&] { ++changes; });
    ASSERT_TRUE(pumpMainUntil([&] { return listed(first->busName()); }));

    FakeMprisPlayer::Script other;
    other.identity = "Other Player";
    other.desktopEntry = "org.example.Other";
    auto second = player("other.instance42", other);
    ASSERT_TRUE(pumpMainUntil([&] { return players_->players()->size() == 2; }));
    // The order is that of arrival: by name, "other.instance42" would come before "vlc".
    EXPECT_EQ(listedNames(),
              (std::vector<std::string>{"org.mpris.MediaPlayer2.vlc", "org.mpris.MediaPlayer2.other.instance42"}));
    // A copy, which stays as it is when the listing is replaced later.
    const MediaPlayers::Player listedSecond = *players_->player(second->busName());
    EXPECT_EQ(listedSecond.identity, "Other Player");
    EXPECT_EQ(listedSecond.desktopEntry, "org.example.Other");
    EXPECT_EQ(listedSecond.owner, second->uniqueName());
    // The fake runs inside the test, so its owner is this very process; it is listed only because
    // `start()` passes 0 as the own process.
    EXPECT_EQ(listedSecond.processIdentifier, getpid());
    EXPECT_TRUE(listedSecond.canRaise);
    EXPECT_EQ(players_->playerForDesktopEntry("vlc")->busName, first->busName());
    EXPECT_FALSE(players_->playerForDesktopEntry(""));
    // The handler is called on the main queue, perhaps later than the listing was seen to change,
    // so it gets a wait of its own.
    ASSERT_TRUE(pumpMainUntil([&] { return changes > 0; }));

    // Destroying the fake takes its name off the bus, and the listing has to follow without being
    // asked.
    first.reset();
    ASSERT_TRUE(pumpMainUntil([&] { return players_->players()->size() == 1; }));
    EXPECT_EQ(listedNames(), std::vector<std::string>{second->busName()});
    EXPECT_FALSE(players_->playerForDesktopEntry("vlc"));
}

TEST_F(MediaPlayersTest, APlayerOfThisProcessIsLeftOut) {
    auto own = player("orvo3d");
    PlayerInChildProcess outside(bus_.address(), "outside");
    ASSERT_TRUE(outside.ready());
    // An unset id stands for this process here, in place of the 0 the other tests use, so the fake
    // in the test's process has to be left out and the child's has to stay.
    start(std::nullopt);
    // Both names are looked up in one pass, this process's first answered by the bus before the outside player
    // gives its properties: once the outside one is listed, the own one has been judged.
    ASSERT_TRUE(pumpMainUntil([&] { return listed("org.mpris.MediaPlayer2.outside"); }));
    EXPECT_EQ(listedNames(), std::vector<std::string>{"org.mpris.MediaPlayer2.outside"});
    EXPECT_EQ(players_->player("org.mpris.MediaPlayer2.outside")->processIdentifier, outside.pid());
    // Being left out holds for commands too: the name is on the bus, yet the command fails and the
    // fake records no call.
    EXPECT_FALSE(await([&](auto done) { players_->play(own->busName(), done); }));
    EXPECT_TRUE(own->calls().empty());
}

TEST_F(MediaPlayersTest, PropertyChangesKeepTheCacheAndReadsNeverAskThePlayer) {
    auto fake = player("vlc");
    start();
    ASSERT_TRUE(pumpMainUntil([&] { return listed(fake->busName()); }));
    EXPECT_EQ(players_->player(fake->busName())->playbackStatus, MediaPlayers::kStopped);

    fake->update([](FakeMprisPlayer::Script& s) {
        s.playbackStatus = "Playing";
        s.trackId = "/org/example/track/7";
        s.title = "Blue in Green";
        s.artists = {"Miles", "Bill"};
        s.album = "Kind";
        s.length = 337'000'000;
        s.volume = 0.25;
        s.canGoNext = false;
    });
    // The status is what the wait looks at; the fields below are read right after it, so they have
    // to reach the cache no later than the status does.
    ASSERT_TRUE(pumpMainUntil([&] { return players_->player(fake->busName())->isPlaying(); }));
    MediaPlayers::Player cached = *players_->player(fake->busName());
    EXPECT_EQ(cached.trackId, "/org/example/track/7");
    EXPECT_EQ(cached.title, "Blue in Green");
    EXPECT_EQ(cached.artists, (std::vector<std::string>{"Miles", "Bill"}));
    EXPECT_EQ(cached.album, "Kind");
    EXPECT_EQ(cached.length, 337'000'000);
    EXPECT_DOUBLE_EQ(cached.volume, 0.25);
    EXPECT_FALSE(cached.canGoNext);
    // `canGoPrevious` was not touched by the update and must keep the value it had.
    EXPECT_TRUE(cached.canGoPrevious);

    // A new track without an album leaves none behind from the last one.
    fake->update([](FakeMprisPlayer::Script& s) {
        s.title = "So What";
        s.album.clear();
    });
    ASSERT_TRUE(pumpMainUntil([&] { return players_->player(fake->busName())->title == "So What"; }));
    EXPECT_EQ(players_->player(fake->busName())->album, "");

    // What the player did not announce is not known: the cache is what answers.
    fake->updateSilently([](FakeMprisPlayer::Script& s) { s.playbackStatus = "Paused"; });
    EXPECT_EQ(players_->player(fake->busName())->playbackStatus, MediaPlayers::kPlaying);
    // All the reads above were answered without one recorded call to the player.
    EXPECT_TRUE(fake->calls().empty());
}

TEST_F(MediaPlayersTest, CommandsReachThePlayerAndAnswerOnTheMainQueue) {
    FakeMprisPlayer::Script script;
    script.desktopEntry = "vlc";
    auto fake = player("vlc", script);
    start();
    ASSERT_TRUE(pumpMainUntil([&] { return listed(fake->busName()); }));
    const std::string name = fake->busName();
    using Command = std::function<void(MediaPlayers::Completion)>;
    // Each command stands beside the call the fake should record. The last two share "Raise":
    // `activate` sends it directly, and `launchWithConsent` finds a running player whose desktop
    // entry is "vlc" and brings that forward.
    const std::vector<std::pair<Command, std::string>> cases = {
        {[&](auto done) { players_->play(name, done); }, "Play"},
        {[&](auto done) { players_->pause(name, done); }, "Pause"},
        {[&](auto done) { players_->playPause(name, done); }, "PlayPause"},
        {[&](auto done) { players_->stop(name, done); }, "Stop"},
        {[&](auto done) { players_->next(name, done); }, "Next"},
        {[&](auto done) { players_->previous(name, done); }, "Previous"},
        {[&](auto done) { players_->seek(name, -5'000'000, done); }, "Seek -5000000"},
        {[&](auto done) { players_->activate(name, done); }, "Raise"},
        {[&](auto done) { players_->launchWithConsent("vlc", done); }, "Raise"},
    };
    std::vector<std::string> expected;
    for (const auto& [command, call] : cases) {
        // Waiting for each answer before sending the next command makes the recorded order the
        // order of the cases.
        const fnd::Status status = await(command);
        EXPECT_TRUE(status) << call << ": " << status.error().localizedDescription();
        expected.push_back(call);
    }
    EXPECT_EQ(fake->calls(), expected);
    // Raising a running player is no launch: nothing was asked.
    EXPECT_EQ(permission_.status("vlc"), AutomationPermission::Status::NotDetermined);

    // The change is not announced, so 42000000 can only come from asking the player at the time of
    // the call.
    fake->updateSilently([](FakeMprisPlayer::Script& s) { s.position = 42'000'000; });
    // The outer optional tells whether an answer came at all, the inner `Expected` whether it was
    // a position or an error.
    std::optional<fnd::Expected<int64_t>> position;
    players_->position(name, [&](fnd::Expected<int64_t> answer) { position = std::move(answer); });
    ASSERT_TRUE(pumpMainUntil([&] { return position.has_value(); }));
    ASSERT_TRUE(*position);
    EXPECT_EQ(**position, 42'000'000);
}

TEST_F(MediaPlayersTest, APlayerGoneOrHangingAnswersAnError) {
    FakeMprisPlayer::Script hanging;
    // The player still gets listed, so the command does go out to it and ends by its time limit,
    // not as one for an unknown name.
    hanging.answersCalls = false;
    auto fake = player("stuck", hanging);
    start();
    ASSERT_TRUE(pumpMainUntil([&] { return listed(fake->busName()); }));

    const fnd::Status unanswered = await([&](auto done) { players_->playPause(fake->busName(), done); });
    ASSERT_FALSE(unanswered);
    EXPECT_EQ(unanswered.error().code(), ETIMEDOUT);

    // No player ever took this name, so the answer is ENOENT, unlike the ETIMEDOUT of one that is
    // there but silent.
    const fnd::Status gone = await([&](auto done) { players_->next("org.mpris.MediaPlayer2.nobody", done); });
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().code(), ENOENT);
    std::optional<fnd::Expected<int64_t>> position;
    players_->position("org.mpris.MediaPlayer2.nobody", [&](fnd::Expected<int64_t> answer) { position = answer; });
    ASSERT_TRUE(pumpMainUntil([&] { return position.has_value(); }));
    EXPECT_FALSE(*position);
}

TEST_F(MediaPlayersTest, VolumeAndRateAreSentOnlyWithinTheirBounds) {
    FakeMprisPlayer::Script script;
    script.minimumRate = 0.5;
    script.maximumRate = 2.0;
    auto bounded = player("bounded", script);
    // `player()` took its own copy of the script, so the first fake keeps its minimum of 0.5. The
    // second one allows rates from 0 to 2.
    script.minimumRate = 0.0;
    auto fromZero = player("fromzero", script);
    start();
    ASSERT_TRUE(pumpMainUntil([&] { return listed(bounded->busName()) && listed(fromZero->busName()); }));

    struct Case {
        FakeMprisPlayer* player;
        bool volume;
        double asked;
        std::optional<std::string> sent; // nullopt: refused, nothing sent
    };
    // Values outside the range are moved to its nearest end: volume 1.7 is sent as 1, rate 4 as 2.
    // The zero test comes after that step: a rate of 0 becomes 0.5 for the first player and is
    // sent, but stays 0 for the second and is refused, as does -1, which is raised to 0.
    const Case cases[] = {
        {bounded.get(), true, 1.7, "Set Volume 1"},          {bounded.get(), true, -0.2, "Set Volume 0"},
        {bounded.get(), true, 0.4, "Set Volume 0.4"},        {bounded.get(), true, std::nan(""), std::nullopt},
        {bounded.get(), false, 4.0, "Set Rate 2"},           {bounded.get(), false, 0.1, "Set Rate 0.5"},
        {bounded.get(), false, 0.0, "Set Rate 0.5"},         {bounded.get(), false, 1.5, "Set Rate 1.5"},
        {fromZero.get(), false, 0.0, std::nullopt},          {fromZero.get(), false, -1.0, std::nullopt},
        {fromZero.get(), false, std::nan(""), std::nullopt},
    };
    for (const Case& c : cases) {
        // Counting before and after shows that an accepted value makes exactly one call and a
        // refused one makes none, whatever earlier cases left in the record.
        const size_t before = c.player->calls().size();
        const fnd::Status status = await([&](auto done) {
            c.volume ? players_->setVolume(c.player->busName(), c.asked, done)
                     : players_->setRate(c.player->busName(), c.asked, done);
        });
        const auto calls = c.player->calls();
        if (c.sent) {
            EXPECT_TRUE(status) << *c.sent;
            ASSERT_EQ(calls.size(), before + 1) << *c.sent;
            EXPECT_EQ(calls.back(), *c.sent);
        } else {
            ASSERT_FALSE(status) << c.asked;
            EXPECT_EQ(status.error().code(), EINVAL);
            EXPECT_EQ(calls.size(), before) << c.asked;
        }
    }
    // The player's answer reaches the cache like any change it announces.
    ASSERT_TRUE(pumpMainUntil([&] { return players_->player(bounded->busName())->rate == 1.5; }));
}

class MediaPlayersLaunchTest : public MediaPlayersTest {
protected:
    void SetUp() override {
        MediaPlayersTest::SetUp();
        // A skip in the base `SetUp` returns only from that function, so without this check the
        // rest would go on with no bus running.
        if (IsSkipped()) {
            return;
        }
        // Each entry's program only touches a marker file, so a launch shows as that file existing
        // and nothing else on the machine is started.
        for (const char* id : {"org.example.Player", "org.example.Other"}) {
            tree_.write(std::string("/applications/") + id + ".desktop",
                        std::string("[Desktop Entry]\nName=Player\nExec=touch ") + marker(id) + "\n");
        }
        // The prompt is recorded and left open. The test decides later whether to call the stored
        // answer with yes or no, or to drop it by clearing `answers_`.
        permission_.setPrompt([this](const std::string& appId, std::function<void(bool)> answer) {
            prompts_.push_back(appId);
            answers_.push_back(std::move(answer));
        });
        start();
    }

    std::string marker(const std::string& id) const { return tree_.path("/launched-" + id); }
    bool launched(const std::string& id) const { return std::filesystem::exists(marker(id)); }

    std::vector<std::string> prompts_;
    std::vector<std::function<void(bool)>> answers_;
};

TEST_F(MediaPlayersLaunchTest, AnInstalledPlayerStartsOnlyAfterTheUserAllowedIt) {
    // One installed id among several is enough.
    EXPECT_TRUE(players_->isInstalled({"org.example.Missing", "org.example.Player"}));
    EXPECT_FALSE(players_->isInstalled({"org.example.Missing", ""}));

    // Two requests while the question is open ask it once.
    std::vector<fnd::Status> outcomes;
    auto keep = [&](fnd::Status status) { outcomes.push_back(std::move(status)); };
    players_->launchWithConsent("org.example.Player", keep);
    players_->launchWithConsent("org.example.Player", keep);
    ASSERT_TRUE(pumpMainUntil([&] { return !prompts_.empty(); }));
    EXPECT_EQ(prompts_, std::vector<std::string>{"org.example.Player"});
    // Both requests stay unanswered for as long as the question is open.
    EXPECT_TRUE(outcomes.empty());
    EXPECT_FALSE(launched("org.example.Player")) << "nothing starts before the answer";

    // A single yes has to settle both requests, each through its own completion.
    answers_.front()(true);
    ASSERT_TRUE(pumpMainUntil([&] { return outcomes.size() == 2; }));
    EXPECT_TRUE(outcomes[0] && outcomes[1]);
    // The completion tells that the start was accepted; the program runs in its own time, so its
    // marker is waited for.
    EXPECT_TRUE(pumpMainUntil([&] { return launched("org.example.Player"); }));
    EXPECT_EQ(prompts_.size(), 1u);
}

TEST_F(MediaPlayersLaunchTest, ARefusalStartsNothing) {
    struct Case {
        const char* name;
        std::optional<AutomationPermission::Status> stored;
        std::optional<bool> userAnswer; // nullopt: the prompt is dropped unanswered
        size_t prompts;
    };
    // Three ways to end without consent, all answered EPERM. A stored denial must not ask again,
    // hence its 0 prompts; the other two ask once.
    const Case cases[] = {
        {"stored denial", AutomationPermission::Status::Denied, std::nullopt, 0},
        {"user says no", std::nullopt, false, 1},
        {"prompt dropped", std::nullopt, std::nullopt, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts_.clear();
        answers_.clear();
        // Each case sets the stored status itself, so an answer kept from the case before cannot
        // decide this one.
        permission_.setStatus("org.example.Player", c.stored.value_or(AutomationPermission::Status::NotDetermined));
        std::optional<fnd::Status> outcome;
        players_->launchWithConsent("org.example.Player", [&](fnd::Status status) { outcome = std::move(status); });
        if (c.prompts > 0) {
            ASSERT_TRUE(pumpMainUntil([&] { return !answers_.empty(); }));
            if (c.userAnswer) {
                answers_.front()(*c.userAnswer);
            }
            // Destroys the stored callback. In the last case it was never called, and the launch
            // still has to answer instead of waiting for good.
            answers_.clear();
        }
        ASSERT_TRUE(pumpMainUntil([&] { return outcome.has_value(); }));
        ASSERT_FALSE(*outcome);
        EXPECT_EQ(outcome->error().code(), EPERM);
        EXPECT_EQ(prompts_.size(), c.prompts);
    }
    // An allowed launch of another application after the refusals shows the launcher works, and by the time its
    // program has run the refused one would have too.
    permission_.setStatus("org.example.Other", AutomationPermission::Status::Authorized);
    EXPECT_TRUE(await([&](auto done) { players_->launchWithConsent("org.example.Other", done); }));
    ASSERT_TRUE(pumpMainUntil([&] { return launched("org.example.Other"); }));
    EXPECT_FALSE(launched("org.example.Player"));

    prompts_.clear();
    // ENOENT and no prompt together show that the desktop entry is looked up before the permission
    // is asked.
    const fnd::Status missing = await([&](auto done) { players_->launchWithConsent("org.example.Missing", done); });
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code(), ENOENT);
    EXPECT_TRUE(prompts_.empty()) << "nothing to ask about an application that is not installed";
}

TEST(MediaPlayersPropertiesTest, ValuesOfTheWrongTypeOrRangeLeaveTheCacheAsItWas) {
    constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";
    constexpr const char* kRoot = "org.mpris.MediaPlayer2";
    struct Case {
        const char* interface;
        const char* name;
        fnd::Value value;
        bool taken;
    };
    // `taken` is the expected result of `apply`. The refusals cover a wrong type, an unknown
    // status word, numbers that are not finite, a property on the wrong interface, one the cache
    // does not keep and a foreign interface. The integer volume is accepted, since integers count
    // as numbers.
    const Case cases[] = {
        {kRoot, "Identity", fnd::Value("VLC"), true},
        {kRoot, "Identity", fnd::Value(int64_t{3}), false},
        {kRoot, "CanRaise", fnd::Value(true), true},
        {kPlayer, "Identity", fnd::Value("on the wrong interface"), false},
        {kPlayer, "PlaybackStatus", fnd::Value("Paused"), true},
        {kPlayer, "PlaybackStatus", fnd::Value("Exploding"), false},
        {kPlayer, "Volume", fnd::Value(int64_t{1}), true},
        {kPlayer, "Volume", fnd::Value("loud"), false},
        {kPlayer, "Rate", fnd::Value(std::nan("")), false},
        {kPlayer, "Rate", fnd::Value(INFINITY), false},
        {kPlayer, "CanSeek", fnd::Value("yes"), false},
        {kPlayer, "Metadata", fnd::Value("not a map"), false},
        {kPlayer, "LoopStatus", fnd::Value("Track"), false},
        {"org.example.Other", "Volume", fnd::Value(0.5), false},
    };
    for (const Case& c : cases) {
        MediaPlayers::Player player;
        player.identity = "before";
        player.rate = 1.0;
        player.volume = 0.5;
        const MediaPlayers::Player before = player;
        EXPECT_EQ(MediaPlayersProperties::apply(player, c.interface, c.name, c.value), c.taken)
            << c.interface << " " << c.name;
        // The fields start from known values, and a refused one must leave them exactly so.
        if (!c.taken) {
            EXPECT_EQ(player.identity, before.identity);
            EXPECT_EQ(player.playbackStatus, before.playbackStatus);
            EXPECT_EQ(player.rate, before.rate);
            EXPECT_EQ(player.volume, before.volume);
        }
    }

    // Players that send one artist as a string, a length as another integer width or a negative one.
    MediaPlayers::Player player;
    ASSERT_TRUE(MediaPlayersProperties::apply(
        player, kPlayer, "Metadata",
        fnd::Value(fnd::Dictionary{{"xesam:artist", fnd::Value("Solo")}, {"mpris:length", fnd::Value(-5)}})));
    EXPECT_EQ(player.artists, std::vector<std::string>{"Solo"});
    EXPECT_EQ(player.length, 0);
    // The second map replaces the first as a whole: it names no artist, so "Solo" has to go, and
    // the length sent as a real number becomes an integer.
    ASSERT_TRUE(MediaPlayersProperties::apply(player, kPlayer, "Metadata",
                                              fnd::Value(fnd::Dictionary{{"mpris:length", fnd::Value(2.5e6)}})));
    EXPECT_EQ(player.length, 2'500'000);
    EXPECT_TRUE(player.artists.empty());
}

} // namespace
} // namespace sys
