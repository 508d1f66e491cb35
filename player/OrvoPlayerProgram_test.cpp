// The built OrvoPlayer on a private sound server, with this test as its owner: it plays a WAV made here through
// the two effects the owner sends by value, its reports reach the owner's main thread in order, a bad replace keeps
// the old file, the owner's death leaves it serving, and a program outside the policy cannot reach it.

#include "frameworks/helperlink/HelperLinkNames.h"
#include "frameworks/helperlink/OrvoPlayerOwnerProtocol.h"
#include "frameworks/helperlink/OrvoPlayerProtocol.h"
#include "platform/audio/hal/testsupport/DesktopTestServer.h"
#include "platform/audio/hal/testsupport/ServerPoll.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Url.h"
#include "platform/ipc/Connection.h"
#include "platform/ipc/Listener.h"
#include "platform/ipc/PeerPolicy.h"
#include "platform/ipc/Server.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

using hal::test::DesktopTestServer;
using Owner = OrvoPlayerOwnerProtocol;
using Protocol = OrvoPlayerProtocol;

constexpr double kToneAmplitude = 0.1;
// Both effects lift the level: 2 × 1.5.
constexpr double kGainA = 2.0;
constexpr double kGainB = 1.5;
// Where the outsider finds the player's name: its copy has no Info values beside it to build the name from.
constexpr const char* kOutsiderNameFile = "outsider-name";

std::filesystem::path thisProgram() {
    return std::filesystem::read_symlink("/proc/self/exe");
}

std::filesystem::path builtPlayer() {
    return thisProgram().parent_path() / HelperLinkNames::kPlayerProgram;
}

std::string playerName() {
    const auto bundle = fnd::Bundle::withPath(
        HelperLinkNames::programBundlePath(fnd::Bundle::main()->bundlePath(), HelperLinkNames::kPlayerProgram));
    return HelperLinkNames::playerConnectionName(bundle ? HelperLinkNames::bundleVersion(*bundle) : std::nullopt);
}

fnd::Value gainLift(double gain, bool mute = false) {
    Protocol::EffectValue effect;
    effect.type = Protocol::kGainLiftType;
    effect.mute = mute;
    effect.parameters = {{0, fnd::Value(gain)}, {1, fnd::Value(1.0)}, {2, fnd::Value(0.0)}};
    return Protocol::encodeEffects({effect}).asArray()->front();
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The loudest sample of a raw 16-bit stereo recording.
double peakOf(const std::string& path) {
    const std::string bytes = readAll(path);
    double peak = 0;
    for (size_t i = 0; i + 2 <= bytes.size(); i += 2) {
        int16_t sample = 0;
        std::memcpy(&sample, &bytes[i], 2);
        peak = std::max(peak, std::abs(sample / 32768.0));
    }
    return peak;
}

// A recorder of the user's sink is running once its file grows: the monitor carries silence until something plays.
bool isRecording(const std::string& path) {
    std::error_code error;
    return std::filesystem::file_size(path, error) > 0 && !error;
}

// The owner's side of the reports: what arrived, in order, and whether each arrived on the main thread.
struct ReportLog {
    std::vector<int64_t> statuses;
    std::vector<int64_t> prepared;
    bool offMainThread = false;

    void install(ipc::Server& server) {
        server.setHandler(Owner::kPlayerStatusDidChange, {ipc::Connection::ArgumentType::Integer},
                          [this](const fnd::Array& arguments) -> fnd::Expected<fnd::Value> {
                              offMainThread |= !fnd::DispatchQueue::isMainThread();
                              statuses.push_back(arguments[0].intValue());
                              return fnd::Value();
                          });
        server.setHandler(Owner::kDidPrepareWithStatus, {ipc::Connection::ArgumentType::Integer},
                          [this](const fnd::Array& arguments) -> fnd::Expected<fnd::Value> {
                              offMainThread |= !fnd::DispatchQueue::isMainThread();
                              prepared.push_back(arguments[0].intValue());
                              return fnd::Value();
                          });
    }
};

// The runtime folder of the server is this process's too, so the names meet.
class RuntimeFolder {
public:
    explicit RuntimeFolder(const std::string& folder) {
        if (const char* previous = std::getenv("XDG_RUNTIME_DIR")) {
            previous_ = previous;
        }
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    }
    ~RuntimeFolder() {
        if (previous_) {
            setenv("XDG_RUNTIME_DIR", previous_->c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
    }

private:
    std::optional<std::string> previous_;
};

class OrvoPlayerProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(builtPlayer())) {
            GTEST_SKIP() << "OrvoPlayer is not built beside the tests";
        }
        ORVO_REQUIRE_DESKTOP_SERVER(server);
        runtime.emplace(server.runtimeDirectory());
        auto product = ipc::Listener::productFolder();
        ASSERT_TRUE(product);
        folder = product.value();
    }

    void TearDown() override {
        if (player > 0) {
            ::kill(player, SIGTERM);
            server.wait(player, 60);
        }
    }

    std::unique_ptr<ipc::Server> startOwner(ReportLog& log) {
        auto owner = ipc::Server::start(folder, HelperLinkNames::kPlayerOwnerConnectionName,
                                        ipc::PeerPolicy({builtPlayer().string()}));
        if (!owner) {
            ADD_FAILURE() << owner.error().localizedDescription();
            return nullptr;
        }
        log.install(*owner.value());
        return std::move(owner.value());
    }

    void launchPlayer() {
        playerLog = server.homeDirectory() + "/player.log";
        player = server.spawn({builtPlayer().string(), "--owner-program", thisProgram().string()}, playerLog);
        ASSERT_GT(player, 0);
        ASSERT_TRUE(hal::test::eventually([&] {
            auto found = ipc::Connection::lookup(folder, playerName(), ipc::PeerPolicy({builtPlayer().string()}));
            if (found) {
                link = std::move(found.value());
                link->activate(fnd::RunLoop::main());
            }
            return link != nullptr;
        })) << readAll(playerLog);
    }

    fnd::Expected<fnd::Value> call(const char* selector, fnd::Array arguments = {}) {
        return link->call(selector, arguments, 10.0);
    }

    DesktopTestServer server;
    std::optional<RuntimeFolder> runtime;
    std::string folder;
    pid_t player = -1;
    std::string playerLog;
    std::unique_ptr<ipc::Connection> link;
};

TEST_F(OrvoPlayerProgram, PlaysAFileThroughTheOwnersEffectsAndReportsInOrderOnTheMainThread) {
    ReportLog log;
    auto owner = startOwner(log);
    ASSERT_TRUE(owner);
    launchPlayer();

    const std::string tone = server.homeDirectory() + "/tone.wav";
    ASSERT_TRUE(DesktopTestServer::writeSineWav(tone, 1000, kToneAmplitude, 1.5));
    const std::string recorded = server.homeDirectory() + "/recorded.raw";
    const pid_t recorder = server.spawn({"parec", "-d", std::string(DesktopTestServer::kOutputSink) + ".monitor",
                                         "--raw", "--format=s16le", "--rate=48000", "--channels=2"},
                                        recorded);
    ASSERT_GT(recorder, 0);
    ASSERT_TRUE(hal::test::eventually([&] { return isRecording(recorded); }));

    ASSERT_TRUE(call(Protocol::kLoadPlayerItemURL, {fnd::Url::fileURLWithPath(tone).absoluteString()}));
    ASSERT_TRUE(call(Protocol::kPrepareWithEffects, {fnd::Value(fnd::Array{gainLift(kGainA), gainLift(kGainB)})}));
    ASSERT_TRUE(hal::test::eventually([&] { return !log.prepared.empty(); })) << readAll(playerLog);
    EXPECT_EQ(log.prepared, std::vector<int64_t>{0});

    ASSERT_TRUE(call(Protocol::kPlay));
    ASSERT_TRUE(call(Protocol::kPause));
    ASSERT_TRUE(call(Protocol::kPlay));
    ASSERT_TRUE(hal::test::eventually([&] { return !log.statuses.empty() && log.statuses.back() == 6; }))
        << readAll(playerLog);
    server.end(recorder);

    EXPECT_EQ(log.statuses, (std::vector<int64_t>{2, 4, 5, 4, 6}));
    EXPECT_FALSE(log.offMainThread);
    const double peak = peakOf(recorded);
    EXPECT_NEAR(peak, kToneAmplitude * kGainA * kGainB, 0.05) << "both effects lift the tone on the user's sink";

    // The owner mutes the second effect: its values cross again, and the next play is lifted by the first alone.
    ASSERT_TRUE(call(Protocol::kUpdateEffects, {fnd::Value(fnd::Array{gainLift(kGainA), gainLift(kGainB, true)})}));
    ASSERT_TRUE(call(Protocol::kLoadPlayerItemURL, {fnd::Url::fileURLWithPath(tone).absoluteString()}));
    ASSERT_TRUE(call(Protocol::kPrepareWithEffects,
                     {fnd::Value(fnd::Array{gainLift(kGainA), gainLift(kGainB, true)})}));
    ASSERT_TRUE(hal::test::eventually([&] { return log.prepared.size() == 2; })) << readAll(playerLog);
    const std::string again = server.homeDirectory() + "/again.raw";
    const pid_t secondRecorder = server.spawn({"parec", "-d", std::string(DesktopTestServer::kOutputSink) + ".monitor",
                                               "--raw", "--format=s16le", "--rate=48000", "--channels=2"},
                                              again);
    ASSERT_GT(secondRecorder, 0);
    ASSERT_TRUE(hal::test::eventually([&] { return isRecording(again); }));
    const size_t statusesBefore = log.statuses.size();
    ASSERT_TRUE(call(Protocol::kPlay));
    ASSERT_TRUE(hal::test::eventually(
        [&] { return log.statuses.size() > statusesBefore && log.statuses.back() == 6; }))
        << readAll(playerLog);
    server.end(secondRecorder);
    EXPECT_NEAR(peakOf(again), kToneAmplitude * kGainA, 0.05) << "the muted effect left the chain";

    // A file that cannot be opened is refused; the old one stays the player's.
    const double before = call(Protocol::kDuration).value().doubleValue();
    EXPECT_NEAR(before, 1.5, 0.05);
    ASSERT_TRUE(call(Protocol::kReplacePlayerWithURL, {std::string("file:///nowhere/missing.wav")}));
    ASSERT_TRUE(hal::test::eventually([&] { return log.prepared.size() == 3; }));
    EXPECT_NE(log.prepared.back(), 0);
    ASSERT_TRUE(hal::test::eventually([&] { return log.statuses.back() == 7; }));
    EXPECT_NEAR(call(Protocol::kDuration).value().doubleValue(), before, 1e-6);
}

TEST_F(OrvoPlayerProgram, RefusesMalformedRequestsAndKeepsServingAfterTheOwnersDeath) {
    ReportLog log;
    auto owner = startOwner(log);
    ASSERT_TRUE(owner);
    launchPlayer();

    // Neither a web address for the file player nor an effect of unknown kind is taken.
    EXPECT_FALSE(call(Protocol::kLoadPlayerItemURL, {std::string("https://example.invalid/a.wav")}));
    fnd::Dictionary unknown{{Protocol::kEffectTypeKey, fnd::Value("shell")},
                            {Protocol::kEffectMuteKey, fnd::Value(false)},
                            {Protocol::kEffectParametersKey, fnd::Value::dictionary()}};
    EXPECT_FALSE(call(Protocol::kPrepareWithEffects, {fnd::Value(fnd::Array{fnd::Value(unknown)})}));

    // Without a file, prepare completes at once and reports nothing to play.
    ASSERT_TRUE(call(Protocol::kPrepareWithEffects, {fnd::Value::array()}));
    ASSERT_TRUE(hal::test::eventually([&] { return log.statuses.size() == 2 && !log.prepared.empty(); }));
    EXPECT_EQ(log.statuses, (std::vector<int64_t>{6, 6}));
    EXPECT_EQ(log.prepared, std::vector<int64_t>{0});

    // A station's player answers while it is current; a file makes the file player current again.
    EXPECT_FALSE(call(Protocol::kLoadRadioPlayerItemURL, {std::string("file:///etc/passwd")}));
    ASSERT_TRUE(call(Protocol::kLoadRadioPlayerItemURL, {std::string("http://127.0.0.1:9/first")}));
    ASSERT_TRUE(call(Protocol::kLoadRadioPlayerItemURL, {std::string("http://127.0.0.1:9/second")}));
    EXPECT_DOUBLE_EQ(call(Protocol::kDuration).value().doubleValue(), 0);
    const std::string tone = server.homeDirectory() + "/tone.wav";
    ASSERT_TRUE(DesktopTestServer::writeSineWav(tone, 1000, kToneAmplitude, 0.5));
    ASSERT_TRUE(call(Protocol::kLoadPlayerItemURL, {tone}));
    ASSERT_TRUE(call(Protocol::kPrepareWithEffects, {fnd::Value::array()}));
    ASSERT_TRUE(hal::test::eventually([&] { return log.prepared.size() == 2; }));
    EXPECT_NEAR(call(Protocol::kDuration).value().doubleValue(), 0.5, 0.05);

    // The owner goes away; the player serves on, and a later owner under the same name hears nothing from it.
    owner.reset();
    ReportLog later;
    auto next = startOwner(later);
    ASSERT_TRUE(next);
    ASSERT_TRUE(call(Protocol::kPrepareWithEffects, {fnd::Value::array()}));
    EXPECT_TRUE(call(Protocol::kCurrentTime));
    EXPECT_TRUE(call(Protocol::kDuration));
    // Whatever the player sent in answer to those has arrived by the time the owner turns its loop.
    for (int turn = 0; turn < 100; ++turn) {
        fnd::RunLoop::main().runOnce();
    }
    EXPECT_TRUE(later.statuses.empty());
    EXPECT_TRUE(later.prepared.empty());
}

TEST_F(OrvoPlayerProgram, AProgramOutsideThePolicyCannotCallIt) {
    ReportLog log;
    auto owner = startOwner(log);
    ASSERT_TRUE(owner);
    launchPlayer();

    // A copy of this test is another program: the player's policy names only the install's programs and its owner.
    const std::string outsider = server.homeDirectory() + "/outsider";
    std::filesystem::copy_file(thisProgram(), outsider);
    std::ofstream(server.homeDirectory() + "/" + kOutsiderNameFile) << playerName();
    const pid_t child = server.spawn({outsider, "--gtest_also_run_disabled_tests",
                                      "--gtest_filter=OrvoPlayerProgramHelpers.DISABLED_CallsThePlayer"});
    ASSERT_GT(child, 0);
    EXPECT_EQ(server.wait(child, 60), 0) << readAll(playerLog);
    // It was refused at the door and logged there; the player serves its owner on.
    EXPECT_TRUE(call(Protocol::kDuration));
}

TEST_F(OrvoPlayerProgram, ASquatterOnTheOwnersNameHearsNothing) {
    // Another program takes the owner's name before the player starts.
    const std::string outsider = server.homeDirectory() + "/squatter";
    std::filesystem::copy_file(thisProgram(), outsider);
    const std::string ready = server.homeDirectory() + "/squatter-ready";
    const std::string heard = server.homeDirectory() + "/squatter-heard";
    const std::string stop = server.homeDirectory() + "/squatter-stop";
    const pid_t child = server.spawn({outsider, "--gtest_also_run_disabled_tests",
                                      "--gtest_filter=OrvoPlayerProgramHelpers.DISABLED_SquatsOnTheOwnersName"});
    ASSERT_GT(child, 0);
    ASSERT_TRUE(hal::test::eventually([&] { return std::filesystem::exists(ready); }));

    launchPlayer();
    // Each of these would report to an owner the player accepted.
    ASSERT_TRUE(call(Protocol::kPrepareWithEffects, {fnd::Value::array()}));
    ASSERT_TRUE(call(Protocol::kPlay));
    ASSERT_TRUE(call(Protocol::kDuration));
    std::ofstream(stop) << "stop";
    EXPECT_EQ(server.wait(child, 60), 0);
    EXPECT_FALSE(std::filesystem::exists(heard)) << readAll(heard);
}

// Run as a squatter: holds the owner's name open to anyone and notes any report that reaches it.
TEST(OrvoPlayerProgramHelpers, DISABLED_SquatsOnTheOwnersName) {
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    auto folder = ipc::Listener::productFolder();
    ASSERT_TRUE(folder);
    auto squatter = ipc::Server::start(folder.value(), HelperLinkNames::kPlayerOwnerConnectionName);
    ASSERT_TRUE(squatter);
    for (const auto& report : Owner::reports()) {
        const std::string selector = report.selector;
        squatter.value()->setHandler(selector, report.argumentTypes,
                                     [selector, home](const fnd::Array&) -> fnd::Expected<fnd::Value> {
                                         std::ofstream(std::string(home) + "/squatter-heard", std::ios::app)
                                             << selector << "\n";
                                         return fnd::Value();
                                     });
    }
    std::ofstream(std::string(home) + "/squatter-ready") << "ready";
    const std::string stop = std::string(home) + "/squatter-stop";
    EXPECT_TRUE(hal::test::eventually([&] { return std::filesystem::exists(stop); }));
    // Whatever was sent before the stop has been read by now.
    for (int turn = 0; turn < 100; ++turn) {
        fnd::RunLoop::main().runOnce();
    }
}

// Run as the outsider: every way in is refused.
TEST(OrvoPlayerProgramHelpers, DISABLED_CallsThePlayer) {
    auto folder = ipc::Listener::productFolder();
    ASSERT_TRUE(folder);
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    const std::string playerName = readAll(std::string(home) + "/" + kOutsiderNameFile);
    ASSERT_FALSE(playerName.empty());
    auto found = ipc::Connection::lookup(folder.value(), playerName);
    if (!found) {
        return;
    }
    found.value()->activate(fnd::RunLoop::main());
    auto result = found.value()->call(Protocol::kLoadPlayerItemURL, {std::string("file:///etc/passwd")}, 10.0);
    EXPECT_FALSE(result) << "a program outside the policy loaded a file";
}

} // namespace
