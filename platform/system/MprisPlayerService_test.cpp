/*
 * Drives the service from both ends on a private bus: the tests call its setters as the owner
 * would, and a probe on a connection of its own reads, writes and calls as the desktop would.
 * Requests come back through handlers that only append to vectors, and they arrive on the main
 * queue, so a test pumps that queue until the expected number is there. Signals arrive on their
 * own time as well, so settle() comes before any count of them that follows a setter. Each fixture
 * test calls start() first, because service_ is null until then.
 */
#include "platform/system/MprisPlayerService.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/testsupport/PrivateSessionBus.h"
#include "platform/system/testsupport/BusServiceThread.h"
#include "platform/system/testsupport/MprisProbe.h"

#include <systemd/sd-bus.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unistd.h>

namespace sys {
namespace {

using Command = MprisPlayerService::Command;
using Status = MprisPlayerService::PlaybackStatus;
// The interface names the probe asks for; kName is the service's prefix followed by the name that
// options() passes.
constexpr const char* kRoot = "org.mpris.MediaPlayer2";
constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";
constexpr const char* kName = "org.mpris.MediaPlayer2.testplayer";

class MprisPlayerServiceTest : public ::testing::Test {
protected:
    // A skip or a failed assertion here keeps the test body from running, so the tests use probe_
    // without checking it.
    void SetUp() override {
        if (!bus_.start()) {
            GTEST_SKIP() << "dbus-daemon is not available to run a private bus";
        }
        probe_ = std::make_unique<test::MprisProbe>(bus_.address());
        ASSERT_TRUE(probe_->connected());
    }

    // Fills Options by position, and its first four fields are all strings: a change of their
    // order in the struct would still compile and give the service the wrong name or identity.
    MprisPlayerService::Options options(MprisPlayerService::Capabilities capabilities = {}) const {
        return {bus_.address(), "testplayer", "Test Player", "org.example.TestPlayer", true, capabilities};
    }

    // Starts the service and waits until it holds its name.
    void start(MprisPlayerService::Options options) {
        // The seek handler stays empty, as no test here sends a relative Seek.
        MprisPlayerService::Handlers handlers;
        handlers.command = [this](Command command) {
            EXPECT_TRUE(fnd::DispatchQueue::isMainThread());
            commands_.push_back(command);
        };
        handlers.setPosition = [this](int64_t position) { positions_.push_back(position); };
        handlers.volume = [this](double volume) { volumes_.push_back(volume); };
        auto started = MprisPlayerService::start(options, std::move(handlers));
        ASSERT_TRUE(started) << started.error().localizedDescription();
        // Stored before the wait, since the condition below reads the name through service_.
        service_ = std::move(*started);
        // start() returns before the bus has answered the name request; the answer is taken in
        // while the main queue is pumped.
        ASSERT_TRUE(test::pumpMainUntil([&] { return !service_->busName().empty(); }));
    }

    // Lets every signal sent so far arrive: a call answered after them comes after them.
    void settle() { ASSERT_TRUE(probe_->get(service_->busName(), kPlayer, "PlaybackStatus")); }

    // Counts signals that carry the property, whatever its value. One signal with several
    // properties counts once for each of them, which is why a test also looks at the total.
    size_t changesOf(const std::string& property) const {
        size_t count = 0;
        for (const test::MprisProbe::Change& change : probe_->changes()) {
            count += change.changed.contains(property) ? 1 : 0;
        }
        return count;
    }

    // Members are destroyed from the last to the first, so the service and the probe are gone
    // before the bus they are connected to.
    fnd::test::PrivateSessionBus bus_;
    std::unique_ptr<test::MprisProbe> probe_;
    std::unique_ptr<MprisPlayerService> service_;
    std::vector<Command> commands_;
    std::vector<int64_t> positions_;
    std::vector<double> volumes_;
};

TEST_F(MprisPlayerServiceTest, ExportsBothInterfacesWithNothingLoaded) {
    start(options());
    EXPECT_EQ(service_->busName(), kName);

    const auto root = probe_->getAll(kName, kRoot);
    ASSERT_TRUE(root);
    EXPECT_EQ((*root)["Identity"].stringValue(), "Test Player");
    EXPECT_EQ((*root)["DesktopEntry"].stringValue(), "org.example.TestPlayer");
    // Where false is expected, true is passed as the fallback, so a property that is missing
    // cannot pass for a false one.
    EXPECT_FALSE((*root)["CanQuit"].boolValue(true));
    EXPECT_TRUE((*root)["CanRaise"].boolValue());
    EXPECT_FALSE((*root)["HasTrackList"].boolValue(true));
    // The array itself is asserted first: an empty list has to be exported, which is not the same
    // as no list.
    ASSERT_TRUE((*root)["SupportedUriSchemes"].asArray());
    EXPECT_TRUE((*root)["SupportedUriSchemes"].asArray()->empty());
    EXPECT_TRUE((*root)["SupportedMimeTypes"].asArray()->empty());

    const auto player = probe_->getAll(kName, kPlayer);
    ASSERT_TRUE(player);
    EXPECT_EQ((*player)["PlaybackStatus"].stringValue(), "Stopped");
    // The three rates are all 1, which tells the desktop that no other speed is on offer; the
    // volume starts at full.
    for (const char* rate : {"Rate", "MinimumRate", "MaximumRate", "Volume"}) {
        EXPECT_EQ((*player)[rate].doubleValue(), 1.0) << rate;
    }
    ASSERT_TRUE((*player)["Metadata"].asDictionary());
    EXPECT_TRUE((*player)["Metadata"].asDictionary()->empty());
    EXPECT_EQ((*player)["Position"].intValue(-1), 0);
    EXPECT_TRUE((*player)["CanControl"].boolValue());
    EXPECT_TRUE((*player)["CanGoNext"].boolValue());
    EXPECT_FALSE((*player)["CanSeek"].boolValue(true));
}

// The track's key is an address with a colon, a space, a question mark and an equals sign, none of
// which an object path may hold, so the key cannot be exported as it stands.
TEST_F(MprisPlayerServiceTest, MetadataCarriesTheTrackAndOnlySafeArtAddresses) {
    start(options());
    MprisPlayerService::Metadata track{
        "https://example.com/a song?id=1",     "Song", {"Singer", "Band"}, "Album", 183'000'000,
        "file:///home/u/Music/cover%20art.png"};
    service_->setMetadata(track);
    auto metadata = probe_->get(kName, kPlayer, "Metadata");
    ASSERT_TRUE(metadata);
    const std::string trackPath = (*metadata)["mpris:trackid"].stringValue();
    EXPECT_TRUE(sd_bus_object_path_is_valid(trackPath.c_str())) << trackPath;
    // rfind with position 0 can match only at the very start, so this is a test for the prefix.
    EXPECT_NE(trackPath.rfind("/org/mpris/", 0), 0u) << "that namespace is the desktop's own";
    EXPECT_EQ((*metadata)["xesam:title"].stringValue(), "Song");
    EXPECT_EQ((*metadata)["xesam:artist"], fnd::Value(fnd::Array{fnd::Value("Singer"), fnd::Value("Band")}));
    EXPECT_EQ((*metadata)["xesam:album"].stringValue(), "Album");
    EXPECT_EQ((*metadata)["mpris:length"].intValue(), 183'000'000);
    EXPECT_EQ((*metadata)["mpris:artUrl"].stringValue(), "file:///home/u/Music/cover%20art.png");

    struct Case {
        const char* artUrl;
        bool passed;
    };
    // The upper-case HTTPS must pass, so the scheme is compared without regard to case; text
    // without a scheme is dropped like a forbidden one.
    const Case cases[] = {{"http://example.com/a.jpg", true},  {"HTTPS://example.com/a.jpg", true},
                          {"javascript:alert(1)", false},      {"ftp://example.com/a.jpg", false},
                          {"smb://server/share/a.jpg", false}, {"not a url", false}};
    for (const Case& c : cases) {
        // Only the art address differs from one pass to the next, so a refused one must also clear
        // the address the pass before had exported.
        track.artUrl = c.artUrl;
        service_->setMetadata(track);
        metadata = probe_->get(kName, kPlayer, "Metadata");
        ASSERT_TRUE(metadata);
        EXPECT_EQ(!(*metadata)["mpris:artUrl"].stringValue().empty(), c.passed) << c.artUrl;
    }

    // A tag that is not UTF-8 must not make every read of the player fail.
    track.title = std::string("Caf\xE9 Song");
    track.artists = {};
    track.length = 0;
    service_->setMetadata(track);
    metadata = probe_->get(kName, kPlayer, "Metadata");
    ASSERT_TRUE(metadata);
    // The byte E9 would need continuation bytes after it, but a space follows, so it alone turns
    // into U+FFFD (EF BF BD) and the text around it stays.
    EXPECT_EQ((*metadata)["xesam:title"].stringValue(), "Caf\xEF\xBF\xBD Song");
    // An empty artist list is left out altogether, not exported as an empty array.
    EXPECT_FALSE((*metadata)["xesam:artist"].asArray());
    EXPECT_FALSE((*metadata)["mpris:length"].isInteger()) << "an unknown length is left out";

    service_->setMetadata(std::nullopt);
    metadata = probe_->get(kName, kPlayer, "Metadata");
    ASSERT_TRUE(metadata);
    EXPECT_TRUE(metadata->asDictionary()->empty());
}

// Four of these calls should signal: Playing, the track, volume 0.5 and Paused. The first Stopped
// equals the starting state, and the other repeats equal the value before them.
TEST_F(MprisPlayerServiceTest, PropertiesChangedComesOncePerRealChangeAndNeverForThePosition) {
    start(options());
    const MprisPlayerService::Metadata track{"one", "Song", {}, "", 1'000'000, ""};
    service_->setPlaybackStatus(Status::Stopped);
    service_->setPlaybackStatus(Status::Playing);
    service_->setPlaybackStatus(Status::Playing);
    service_->setMetadata(track);
    service_->setMetadata(track);
    service_->setVolume(0.5);
    service_->setVolume(0.5);
    service_->setPosition(400'000);
    service_->setPosition(500'000);
    // Equal to the capabilities the service was started with, so nothing is sent.
    service_->setCapabilities({});
    service_->seeked(250'000);
    service_->setPlaybackStatus(Status::Paused);
    settle();

    EXPECT_EQ(changesOf("PlaybackStatus"), 2u);
    EXPECT_EQ(changesOf("Metadata"), 1u);
    EXPECT_EQ(changesOf("Volume"), 1u);
    EXPECT_EQ(changesOf("Position"), 0u);
    EXPECT_EQ(changesOf("CanSeek"), 0u);
    // The total catches a signal for a property that is not counted by name above.
    EXPECT_EQ(probe_->changes().size(), 4u);
    EXPECT_EQ(probe_->seeks(), std::vector<int64_t>{250'000});
    // seeked() also stores the position: 250,000 replaces the 500,000 set before it.
    EXPECT_EQ(probe_->get(kName, kPlayer, "Position")->intValue(), 250'000);
    EXPECT_EQ(probe_->changes().back().changed["PlaybackStatus"].stringValue(), "Paused");

    // Only the last flag, canSeek, differs from before, and the signal must carry that one without
    // the unchanged ones.
    service_->setCapabilities({true, true, true, true, true, true});
    settle();
    EXPECT_EQ(changesOf("CanSeek"), 1u);
    EXPECT_EQ(changesOf("CanGoNext"), 0u);
}

TEST_F(MprisPlayerServiceTest, RequestsReachTheHandlersOnlyWhereTheCapabilitiesAllow) {
    MprisPlayerService::Capabilities capabilities;
    capabilities.canGoNext = false;
    capabilities.canSeek = true;
    start(options(capabilities));
    service_->setMetadata(MprisPlayerService::Metadata{"one", "Song", {}, "", 10'000'000, ""});
    const std::string current = probe_->get(kName, kPlayer, "Metadata")->operator[]("mpris:trackid").stringValue();

    // Next is forbidden here, yet it is answered without an error like the others; only the list
    // of commands below shows that it was dropped.
    for (const char* method : {"Next", "PlayPause", "Play", "Pause", "Stop", "Previous"}) {
        EXPECT_EQ(probe_->call(kName, kPlayer, method), "") << method;
    }
    EXPECT_EQ(probe_->call(kName, kRoot, "Raise"), "");
    EXPECT_EQ(probe_->call(kName, kRoot, "Quit"), "") << "CanQuit is false: the call changes nothing";
    EXPECT_EQ(probe_->call(kName, kPlayer, "OpenUri", "s", {fnd::Value("file:///tmp/a.mp3")}),
              "org.freedesktop.DBus.Error.NotSupported");
    // A stale track, a position past the end, then the current track.
    EXPECT_EQ(probe_->call(kName, kPlayer, "SetPosition", "ox", {fnd::Value("/track/other/_"), fnd::Value(1)}), "");
    // The track lasts 10,000,000 microseconds, so 20,000,000 lies past its end and is dropped, not
    // cut down to the end.
    EXPECT_EQ(probe_->call(kName, kPlayer, "SetPosition", "ox", {fnd::Value(current), fnd::Value(20'000'000)}), "");
    EXPECT_EQ(probe_->call(kName, kPlayer, "SetPosition", "ox", {fnd::Value(current), fnd::Value(3'000'000)}), "");
    // Five player commands and Raise make six. The accepted position was sent last, so it alone in
    // the list shows that the two before it were dropped.
    ASSERT_TRUE(test::pumpMainUntil([&] { return commands_.size() == 6 && positions_.size() == 1; }));
    EXPECT_EQ(commands_, (std::vector<Command>{Command::PlayPause, Command::Play, Command::Pause, Command::Stop,
                                               Command::Previous, Command::Raise}));
    EXPECT_EQ(positions_, std::vector<int64_t>{3'000'000});

    // A player that cannot be controlled takes no command at all.
    commands_.clear();
    // canControl is false while canPlay stays true: the first overrules the second.
    service_->setCapabilities({false, true, true, true, true, true});
    EXPECT_EQ(probe_->call(kName, kPlayer, "Play"), "");
    EXPECT_EQ(probe_->call(kName, kRoot, "Raise"), "");
    // Raise serves as the marker. It was sent after Play and does not depend on canControl, so
    // once it is there a Play that had been let through would be there too.
    ASSERT_TRUE(test::pumpMainUntil([&] { return commands_.size() == 1; }));
    EXPECT_EQ(commands_, std::vector<Command>{Command::Raise});
}

TEST_F(MprisPlayerServiceTest, VolumeWritesAreClampedAndLeftToTheOwner) {
    start(options());
    struct Case {
        double asked;
        double handed;
    };
    const Case cases[] = {{1.7, 1.0}, {-0.5, 0.0}, {0.25, 0.25}};
    for (const Case& c : cases) {
        // A value out of range is no error to the caller: 1.7 is accepted and handed on as 1.0.
        EXPECT_EQ(probe_->set(kName, kPlayer, "Volume", "d", fnd::Value(c.asked)), "") << c.asked;
    }
    // Not-a-number has no nearest value within 0–1, so the write is refused and the handler is not
    // called.
    EXPECT_EQ(probe_->set(kName, kPlayer, "Volume", "d", fnd::Value(std::numeric_limits<double>::quiet_NaN())),
              "org.freedesktop.DBus.Error.InvalidArgs");
    ASSERT_TRUE(test::pumpMainUntil([&] { return volumes_.size() == 3; }));
    EXPECT_EQ(volumes_, (std::vector<double>{1.0, 0.0, 0.25}));
    EXPECT_EQ(probe_->get(kName, kPlayer, "Volume")->doubleValue(), 1.0) << "only the owner changes the volume";
    EXPECT_EQ(changesOf("Volume"), 0u);

    // The owner's setter clamps in the same way, 3.0 to 1.0, and not-a-number leaves the volume as
    // it was.
    service_->setVolume(3.0);
    EXPECT_EQ(service_->volume(), 1.0);
    service_->setVolume(std::nan(""));
    EXPECT_EQ(service_->volume(), 1.0);
}

TEST_F(MprisPlayerServiceTest, ATakenNameGivesTheInstanceName) {
    test::BusServiceThread other(bus_.address());
    bool taken = false;
    // Flags of 0 do not allow replacement, so the service cannot take the name over while this
    // connection holds it.
    other.run([&](sd_bus* bus) { taken = sd_bus_request_name(bus, kName, 0) >= 0; });
    ASSERT_TRUE(taken);
    start(options());
    // The service runs inside the test's own process, so the process number in its name is this
    // one.
    const std::string instance = std::string(kName) + ".instance" + std::to_string(getpid());
    EXPECT_EQ(service_->busName(), instance);
    EXPECT_EQ(probe_->get(instance, kRoot, "Identity")->stringValue(), "Test Player");
}

// The unreachable address comes first because it needs no bus, so it is checked even where the
// rest is skipped. A malformed name must fail in start() itself, not later as an empty name.
TEST(MprisPlayerServiceStart, FailsWithoutABusOrWithABadName) {
    const auto options = [](std::string address, std::string name) {
        MprisPlayerService::Options options;
        options.busAddress = std::move(address);
        options.name = std::move(name);
        return options;
    };
    EXPECT_FALSE(MprisPlayerService::start(options("unix:path=/nonexistent/bus", "player"), {}));
    fnd::test::PrivateSessionBus bus;
    if (!bus.start()) {
        GTEST_SKIP() << "dbus-daemon is not available to run a private bus";
    }
    EXPECT_FALSE(MprisPlayerService::start(options(bus.address(), ""), {}));
    EXPECT_FALSE(MprisPlayerService::start(options(bus.address(), "bad name!"), {}));
}

} // namespace
} // namespace sys
