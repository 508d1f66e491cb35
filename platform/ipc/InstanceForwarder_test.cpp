/*
 * Exercises the hand-over between real processes by starting this test program again as a child.
 * The two disabled tests are the bodies of those children, picked by name, and are not meant to
 * run in an ordinary pass. The fixture points the runtime directory at a temporary home, so parent
 * and child meet there and not at a name the user's own program holds. Calls from a child are
 * served on this process's main run loop, so a test has to keep that loop turning while it waits.
 */
#include "platform/ipc/InstanceForwarder.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/ipc/testsupport/SelfChild.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/HeadlessWindowServer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace ipc {
namespace {

constexpr const char* kArgumentsVariable = "ORVO_TEST_IPC_ARGUMENTS";
// The mixed case makes each test that uses it also show that the scheme is matched in any case and
// that the link arrives with its spelling unchanged.
constexpr const char* kLink = "ltOrvo3D://enableSettings?a=1";

// The second start of the program: main's one call, with the arguments the test put in the environment (one per
// line). Exits with what main would return, or 7 when this start would have gone on as the instance.
TEST(IpcInstanceChild, DISABLED_StartsAgain) {
    // Fills argv[0], which forwardOrBecomeInstance skips; without it the first real argument would
    // be lost.
    std::vector<std::string> arguments{"orvo3d"};
    const std::string lines = std::getenv(kArgumentsVariable) != nullptr ? std::getenv(kArgumentsVariable) : "";
    for (size_t at = 0; at < lines.size();) {
        // The last line has no newline, so find gives npos and min turns that into the end of the
        // text. For "ab\ncd" the ends are 2 and 5, then at becomes 6 and the loop stops. An empty
        // text adds no argument.
        const size_t end = std::min(lines.find('\n', at), lines.size());
        arguments.push_back(lines.substr(at, end - at));
        at = end + 1;
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        // These pointers lead into the strings of arguments, so that vector must not change from
        // here on.
        argv.push_back(argument.data());
    }
    std::optional<int> exitCode =
        InstanceForwarder::forwardOrBecomeInstance(static_cast<int>(argv.size()), argv.data());
    // Leaves at once, without destructors or the test framework's own exit status, so the parent
    // sees exactly this number. A 7 where the parent expects 0 shows that no hand-over took place.
    std::_Exit(exitCode ? *exitCode : 7);
}

// An instance that serves until it is killed, as a crashed one would be.
TEST(IpcInstanceChild, DISABLED_StaysTheInstance) {
    auto instance = InstanceForwarder::start({}, InstanceForwarder::Options{});
    if (instance->outcome() != InstanceForwarder::Outcome::BecameInstance) {
        // Ending early lets the waiting test see that the child is gone, where a child that ran on
        // without the name would only use up the test's polling.
        std::_Exit(3);
    }
    fnd::RunLoop::main().run();
    std::_Exit(0);
}

// Records what the target receives in urls_, files_ and reopens_. The recording functions hold a
// pointer to the fixture, so a forwarder made with them must not outlive the test; the tests keep
// theirs in local variables.
class InstanceForwarderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fnd::FileSystem::writeAtomically(file_, std::string("song")).ok());
        // Has to happen before a test calls start, since the folder for names is derived from this
        // variable.
        ASSERT_EQ(setenv("XDG_RUNTIME_DIR", home_.path().c_str(), 1), 0);
    }
    void TearDown() override {
        // A variable that was absent before must be removed again, because one set to an empty
        // text is not the same as none.
        if (savedRuntime_) {
            setenv("XDG_RUNTIME_DIR", savedRuntime_->c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
    }

    // Replaces only the target; folder, name, policy and timeout keep the defaults the child uses
    // too, or the two would not meet. The functions append, so an item delivered twice would show
    // up twice.
    InstanceForwarder::Options recordingOptions() {
        InstanceForwarder::Options options;
        options.target.openURLs = [this](const std::vector<std::string>& urls) {
            urls_.insert(urls_.end(), urls.begin(), urls.end());
        };
        options.target.openFiles = [this](const std::vector<std::string>& files) {
            files_.insert(files_.end(), files.begin(), files.end());
        };
        options.target.reopen = [this] { ++reopens_; };
        return options;
    }

    // The child blocks in a call that this very process has to answer. Waiting without turning the
    // main run loop would keep the handlers from running, and the child's call would time out.
    std::optional<int> startAgain(const std::string& argumentLines) {
        test::SelfChild child("IpcInstanceChild.DISABLED_StartsAgain", {{kArgumentsVariable, argumentLines}});
        EXPECT_TRUE(child.started());
        return child.waitOnRunLoop(fnd::RunLoop::main());
    }

    // Copied into a string while the fixture is built, before SetUp changes the variable, because
    // setenv may invalidate the text getenv points to.
    std::optional<std::string> savedRuntime_ = std::getenv("XDG_RUNTIME_DIR") != nullptr
                                                   ? std::optional<std::string>(std::getenv("XDG_RUNTIME_DIR"))
                                                   : std::nullopt;
    fnd::test::TemporaryHome home_{"orvo-ipc"};
    // Must stay declared after home_, since members are initialised in order and this one asks
    // home_ for its path.
    std::string file_ = home_.file("song.mp3");
    std::vector<std::string> urls_;
    std::vector<std::string> files_;
    int reopens_ = 0;
};

TEST_F(InstanceForwarderTest, TheOpenNameIsTheMainBundlesIdentifier) {
    // Points the main bundle back where it was, however the test ends.
    struct MainBundleRestorer {
        const char* saved = std::getenv(fnd::Bundle::kBundleDirEnvironmentKey);
        // The destructor uses this copy and not the raw pointer above, which the setenv calls in
        // the test may leave dangling.
        std::optional<std::string> bundle = saved ? std::optional<std::string>(saved) : std::nullopt;
        ~MainBundleRestorer() {
            bundle ? setenv(fnd::Bundle::kBundleDirEnvironmentKey, bundle->c_str(), 1)
                   : unsetenv(fnd::Bundle::kBundleDirEnvironmentKey);
        }
    } restorer;
    const std::string identified = home_.file("identified");
    const std::string anonymous = home_.file("anonymous");
    ASSERT_TRUE(fnd::FileSystem::createDirectories(identified).ok());
    ASSERT_TRUE(fnd::FileSystem::createDirectories(anonymous).ok());
    ASSERT_TRUE(fnd::FileSystem::writeAtomically(
                    identified + "/Info.plist", std::string("<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
                                                            "<string>com.example.Player</string></dict></plist>"))
                    .ok());
    ASSERT_TRUE(fnd::FileSystem::writeAtomically(anonymous + "/Info.plist",
                                                 std::string("<plist version=\"1.0\"><dict/></plist>"))
                    .ok());

    setenv(fnd::Bundle::kBundleDirEnvironmentKey, identified.c_str(), 1);
    EXPECT_EQ(InstanceForwarder::openName(), "com.example.Player.open");
    // Default member initialisers run for each new Options, so the name follows the bundle that is
    // current at that moment.
    EXPECT_EQ(InstanceForwarder::Options().name, "com.example.Player.open");
    setenv(fnd::Bundle::kBundleDirEnvironmentKey, anonymous.c_str(), 1);
    EXPECT_EQ(InstanceForwarder::openName(), fnd::Paths::applicationName() + ".open");
}

TEST_F(InstanceForwarderTest, OnlyTheProductsLinksAndExistingFilesAreItems) {
    char previous[PATH_MAX];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    // Lets the bare "song.mp3" below resolve to the fixture's file.
    ASSERT_EQ(chdir(home_.path().c_str()), 0);
    // The prefix has 11 characters, so the link is 11 + 8192 = 8203 bytes long and fails on size
    // alone.
    const std::string longLink = "ltorvo3d://" + std::string(InstanceForwarder::kMaximumItemSize, 'x');
    // The refused ones fail for different reasons: three have another scheme, one is a directory,
    // one does not exist and one is too long. "ltorvo3d" and "-psn_0_42" have no colon, so they
    // are tried as file names and not found.
    auto items = InstanceForwarder::itemsFromArguments({kLink, "LTORVO3D:x", "javascript:alert(1)", "file://" + file_,
                                                        "http://example.com", "song.mp3", home_.path(),
                                                        home_.file("missing"), "ltorvo3d", longLink, "-psn_0_42"});
    EXPECT_EQ(items.urls, (std::vector<std::string>{kLink, "LTORVO3D:x"}));
    // The answer is a resolved path, so this comparison needs a temporary home whose own path has
    // no symbolic links in it.
    EXPECT_EQ(items.files, (std::vector<std::string>{file_})) << "relative paths are made absolute";
    ASSERT_EQ(chdir(previous), 0); // the temporary home goes away; later child processes must not start in it

    // 74 valid links go in and 64 come out.
    std::vector<std::string> many(InstanceForwarder::kMaximumItems + 10, kLink);
    EXPECT_EQ(InstanceForwarder::itemsFromArguments(many).urls.size(), InstanceForwarder::kMaximumItems);
}

TEST_F(InstanceForwarderTest, ASecondStartHandsItsLinkAndFileToTheInstanceAndExits) {
    auto instance = InstanceForwarder::start({}, recordingOptions());
    ASSERT_EQ(instance->outcome(), InstanceForwarder::Outcome::BecameInstance);

    // The child's own filter drops the two middle lines: neither has the product's scheme, and a
    // text with a colon but no leading slash is not tried as a path.
    EXPECT_EQ(startAgain(std::string(kLink) + "\njavascript:alert(1)\nfile:///etc/passwd\n" + file_), 0);
    EXPECT_EQ(urls_, (std::vector<std::string>{kLink}));
    EXPECT_EQ(files_, (std::vector<std::string>{file_}));
    EXPECT_EQ(reopens_, 0);

    // With no lines the child has only its program name, so its items are empty and it calls the
    // reopen selector.
    EXPECT_EQ(startAgain(""), 0);
    EXPECT_EQ(reopens_, 1) << "a start with nothing to hand over asks for a reopen";
    EXPECT_EQ(urls_.size(), 1u);
}

// The program's own wiring: the forwarder's default target hands what arrives to the shared application, which hands
// links to its delegate.
TEST_F(InstanceForwarderTest, ASecondStartsLinkReachesTheApplicationsDelegate) {
    struct RecordingDelegate : ui::ApplicationDelegate {
        void applicationOpenURLs(ui::Application&, const std::vector<std::string>& urls) override {
            opened.insert(opened.end(), urls.begin(), urls.end());
        }
        std::vector<std::string> opened;
    } delegate;
    // The default target looks the shared application up on arrival, so it has to be in place
    // before the child sends its link.
    ui::Application::setShared(std::make_shared<ui::Application>(std::make_unique<ui::HeadlessWindowServer>()));
    ui::Application::shared().setDelegate(&delegate);
    // Declared after the delegate and so destroyed before it: the shared application is reset
    // while the delegate it was given still exists.
    struct ApplicationRestorer {
        ~ApplicationRestorer() { ui::Application::setShared(nullptr); }
    } restorer;

    auto instance = InstanceForwarder::start({}, InstanceForwarder::Options{});
    ASSERT_EQ(instance->outcome(), InstanceForwarder::Outcome::BecameInstance);
    const std::string callback = "ltOrvo3D://enableSettings?3D=on&eq=Movie";
    EXPECT_EQ(startAgain(callback), 0);
    EXPECT_EQ(delegate.opened, (std::vector<std::string>{callback}));
}

TEST_F(InstanceForwarderTest, WithNoInstanceTheStartKeepsItsLinkAndBecomesTheInstance) {
    auto first = InstanceForwarder::start({kLink, "javascript:alert(1)"}, recordingOptions());
    ASSERT_EQ(first->outcome(), InstanceForwarder::Outcome::BecameInstance);
    EXPECT_EQ(first->items().urls, (std::vector<std::string>{kLink}));
    EXPECT_TRUE(urls_.empty()) << "nothing is opened before the main run loop runs";
    // The start queued its own items on the main queue, and one turn of the loop runs that task.
    fnd::RunLoop::main().runOnce();
    EXPECT_EQ(urls_, (std::vector<std::string>{kLink}));

    // Another program under the same name is not an instance to hand links to.
    InstanceForwarder::Options other = recordingOptions();
    // The first forwarder still holds the name, but its program is not the one this policy admits.
    // The new start can therefore neither hand its link over nor register, and ends up Alone.
    other.policy = PeerPolicy({"/bin/true"});
    EXPECT_EQ(InstanceForwarder::start({kLink}, other)->outcome(), InstanceForwarder::Outcome::Alone);
}

// kill -9 leaves the socket behind: the next start finds nobody accepting on it, takes the name over and is the
// instance a later start hands its link to.
TEST_F(InstanceForwarderTest, AKilledInstancesSocketIsTakenOverAndTheNewInstanceStillAnswers) {
    const std::string folder = home_.path() + "/orvo3d";
    // Asked of Listener and not joined by hand, because a path too long for a socket address is
    // replaced by a digest name.
    const std::string socket = Listener::socketPath(folder, InstanceForwarder::openName()).value();
    {
        test::SelfChild crashed("IpcInstanceChild.DISABLED_StaysTheInstance", {});
        ASSERT_TRUE(crashed.started());
        // Polled with a bound: the child registers the name once it has started.
        bool serving = false;
        // At most 600 waits of 0.05, 30 in all, besides the time the lookups take. A wait that
        // returns a status means the child has exited, which ends the test at once.
        for (int i = 0; i < 600 && !serving; ++i) {
            serving = static_cast<bool>(Connection::lookup(folder, InstanceForwarder::openName(), PeerPolicy::thisProgram()));
            if (!serving) {
                ASSERT_FALSE(crashed.waitOnRunLoop(fnd::RunLoop::main(), 0.05)) << "the child ended";
            }
        }
        ASSERT_TRUE(serving) << "the first instance never answered";
        crashed.kill();
    }
    ASSERT_TRUE(fnd::FileSystem::exists(socket)) << "a killed instance leaves its socket";

    // The system released the dead child's lock, so registering gets as far as the old socket,
    // finds nobody answering, removes it and binds a new one.
    auto instance = InstanceForwarder::start({}, recordingOptions());
    ASSERT_EQ(instance->outcome(), InstanceForwarder::Outcome::BecameInstance);
    EXPECT_EQ(startAgain(kLink), 0);
    EXPECT_EQ(urls_, (std::vector<std::string>{kLink}));
}

TEST_F(InstanceForwarderTest, TheInstanceChecksWhatArrivesAgain) {
    auto instance = InstanceForwarder::start({}, recordingOptions());
    ASSERT_EQ(instance->outcome(), InstanceForwarder::Outcome::BecameInstance);
    auto connection =
        Connection::lookup(home_.path() + "/orvo3d", InstanceForwarder::openName(), PeerPolicy::thisProgram());
    ASSERT_TRUE(connection.ok()) << connection.error().localizedDescription();
    // A peer that skips the start's filtering: only what the start would have sent gets through.
    fnd::Array urls{fnd::Value("javascript:alert(1)"), fnd::Value(kLink), fnd::Value(7)};
    // Each refused entry meets a different check: "/etc" is a directory, "relative.mp3" has no
    // leading slash and "" is empty.
    fnd::Array files{fnd::Value("/etc"), fnd::Value("relative.mp3"), fnd::Value(""), fnd::Value(file_)};
    (*connection)->send("openURLs:files:", {fnd::Value(urls), fnd::Value(files)});
    (*connection)->send("openURLs:files:", {fnd::Value(kLink)});
    fnd::RunLoop::main().runOnce();
    fnd::RunLoop::main().runOnce();
    // The second message carried one string where the handler declares two arrays, so it adds
    // nothing and the link is recorded once.
    EXPECT_EQ(urls_, (std::vector<std::string>{kLink}));
    EXPECT_EQ(files_, (std::vector<std::string>{file_}));
}

} // namespace
} // namespace ipc
