/*
 * Exercises the owner's side of the helper link against a fake system. The fixture replaces the
 * communicator's services with lambdas that log to one event list and answer from maps a test can
 * edit, while a real ipc server on a second thread plays the helper. A test starts the
 * communicator, moves a manual clock one monitor interval per tick, then compares the logged
 * events and the requests the helper recorded. The helper must be serving under the expected name
 * before the tick that is meant to link.
 */
#include "app/director/OVOrvoHelperCommunicator.h"

#include "app/settings/OVDefaults.h"
#include "app/settings/testsupport/TemporaryHome.h"

#include "frameworks/helperlink/OrvoHelperProtocol.h"
#include "platform/foundation/ManualClock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ipc/LoginItem.h"
#include "platform/ipc/Server.h"
#include "platform/system/RunningApplications.h"
#include "platform/system/testsupport/FakeProcessTable.h"
#include "platform/system/testsupport/ProcReadingCounter.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

using Calls = std::vector<std::pair<std::string, fnd::Array>>;

// The helper's side on a thread and run loop of its own, since each request holds the owner's main thread until
// it is answered. Records every request; one selector may be made to hang until the helper is stopped.
class FakeHelper {
public:
    // The thread is started in the body, not in the initialiser list, because its lambda uses the
    // mutex, the condition variable and the call list, which are declared after thread_ and would
    // not exist yet. The constructor returns only once the thread has reported whether its server
    // started.
    FakeHelper(std::string folder, std::string name, std::string hangingSelector = {})
        : folder_(std::move(folder)), name_(std::move(name)), hanging_(std::move(hangingSelector)) {
        // Taken before the thread exists, so the promise is touched by one thread at a time.
        auto ready = started_.get_future();
        thread_ = std::thread([this] {
            fnd::RunLoop& loop = fnd::RunLoop::current();
            // The server is a local of the thread's function: it is created on the thread whose
            // loop serves it and goes away there once loop.run() returns.
            auto server = ipc::Server::start(folder_, name_, {}, loop);
            if (server) {
                for (const HelperLinkMessage& message : OrvoHelperProtocol::requests()) {
                    const std::string selector(message.selector);
                    (*server)->setHandler(selector, message.argumentTypes,
                                          [this, selector](const fnd::Array& arguments) -> fnd::Expected<fnd::Value> {
                                              // Recording comes before the answer, so a request
                                              // the owner has seen answered is already in the call
                                              // list. For the hanging selector this call also does
                                              // the waiting.
                                              record(selector, arguments);
                                              if (selector == OrvoHelperProtocol::kTestNewConnection) {
                                                  return fnd::Value(name_);
                                              }
                                              return fnd::Value();
                                          });
                }
            }
            {
                std::lock_guard lock(mutex_);
                loop_ = &loop;
            }
            // Sent after the handlers are set and loop_ is stored. The constructor waits for it,
            // so no test can reach a helper with half its handlers, and the destructor may read
            // loop_ without the lock. The loop runs even when the server failed, so that the
            // destructor has something to stop.
            started_.set_value(static_cast<bool>(server));
            loop.run();
        });
        serving_ = ready.get();
    }
    // The order matters. A handler still waiting in record() occupies the loop's thread, so the
    // stop could not run there until release() lets it go; the join then keeps the members alive
    // until the thread has finished with them.
    ~FakeHelper() {
        release();
        loop_->perform([loop = loop_] { loop->stop(); });
        thread_.join();
    }

    bool serving() const { return serving_; }
    // Lets a hanging request return.
    void release() {
        {
            // The flag is changed under the mutex so that a handler between testing it and going
            // to sleep cannot miss the notification.
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        released.notify_all();
    }
    // Returns a copy made under the lock, since the helper's thread may append while the test
    // reads.
    Calls calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<std::string> selectors() {
        std::vector<std::string> names;
        for (const auto& call : calls()) {
            names.push_back(call.first);
        }
        return names;
    }

private:
    // Runs on the helper's thread. The call is stored before the wait, and the wait gives up the
    // mutex, so calls() works while a request hangs. released_ is not set back: after one
    // release() the same selector no longer hangs.
    void record(const std::string& selector, const fnd::Array& arguments) {
        std::unique_lock lock(mutex_);
        calls_.emplace_back(selector, arguments);
        if (selector == hanging_) {
            released.wait(lock, [this] { return released_; });
        }
    }

    std::string folder_;
    std::string name_;
    std::string hanging_;
    std::promise<bool> started_;
    std::thread thread_;
    // Points to the helper thread's own run loop, so it is valid only until that thread is joined.
    fnd::RunLoop* loop_ = nullptr;
    bool serving_ = false;
    std::mutex mutex_;
    std::condition_variable released;
    bool released_ = false;
    Calls calls_;
};

using ReadingCounter = sys::test::ProcReadingCounter;

// Holds the fake system that the communicator under test sees. The service lambdas capture the
// fixture, so a communicator has to be a local of the test body and end before it.
class OVOrvoHelperCommunicatorTest : public ::testing::Test {
protected:
    // The defaults object is shared, so each test starts by setting all four choices again. These
    // values are what the helper receives: launch at login as 1, keep running as true, hide the
    // driver as false.
    void SetUp() override {
        auto defaults = OVDefaults::sharedDefaults();
        defaults->setShowOrvoAtLoginWebsite(true);
        defaults->setKeepHelperRunningState(true);
        defaults->setShouldHideDriverOnAppQuit(false);
        defaults->setMonitorInputDeviceSwitchStateWithState(true);
    }

    // Each call builds a fresh set of services over the same fixture state, so communicators made
    // one after another in a test share events, login items and processes.
    OVOrvoHelperCommunicator::Services services() {
        OVOrvoHelperCommunicator::Services s;
        s.helperIdentifier = "com.lumentide.Orvo3DHelper";
        s.helperIdentifiers = {"com.lumentide.Orvo3DHelper", "com.lumentide.Orvo3DXASHelper",
                               "com.lumentide.Orvo3DSuitelyHelper", "com.lumentide.Orvo3DPlaydockHelper"};
        s.helperProgram = "/install/bin/Orvo3DHelper";
        s.helperBundlePath = home.path() + "/no-helper-info";
        s.ownerIdentifier = "com.lumentide.Orvo3D";
        s.ownerVersion = "1.2.0";
        s.namesFolder = home.path() + "/names";
        s.enableLoginItem = [this](const std::string& identifier, const std::string& program) {
            // Login items and quit requests write to the same list, which lets a test check their
            // order relative to each other.
            events.push_back("enable " + identifier + " " + program);
            enabled[identifier] = true;
            return fnd::Status::success();
        };
        s.disableLoginItem = [this](const std::string& identifier) {
            events.push_back("disable " + identifier);
            enabled[identifier] = false;
            return fnd::Status::success();
        };
        s.isLoginItemEnabled = [this](const std::string& identifier) { return enabled[identifier]; };
        s.runningHelpers = [this](const std::vector<std::string>& identifiers) {
            ++looks;
            std::map<std::string, std::vector<pid_t>> found;
            for (const std::string& identifier : identifiers) {
                // The subscript adds an empty list for an identifier with no process, which gives
                // every identifier asked about an entry, as the service promises.
                found[identifier] = running[identifier];
            }
            return found;
        };
        s.askToQuit = [this](pid_t pid) {
            events.push_back("quit " + std::to_string(pid));
            // The helper quits at once: its pid leaves whichever list holds it, so the next look
            // no longer finds it.
            for (auto& [identifier, pids] : running) {
                std::erase(pids, pid);
            }
        };
        s.isPlayingthrough = [this] { return playingThrough; };
        s.playthroughDevices = [] { return std::make_pair(hal::ObjectID{7}, hal::ObjectID{9}); };
        s.uidOfDevice = [](hal::ObjectID device) { return "uid-" + std::to_string(device); };
        return s;
    }
    std::unique_ptr<FakeHelper> serveHelper(std::string hanging = {}) {
        // The name is the helper identifier, a dot and the owner's version, here
        // "com.lumentide.Orvo3DHelper" and "1.2.0". It must agree with services(), or the
        // communicator would look for another name and not link.
        auto helper = std::make_unique<FakeHelper>(home.path() + "/names", "com.lumentide.Orvo3DHelper.1.2.0",
                                                   std::move(hanging));
        EXPECT_TRUE(helper->serving());
        return helper;
    }
    // A linked communicator: started, and its first tick found the helper.
    void link(OVOrvoHelperCommunicator& communicator) {
        // Needs a helper that already serves. One interval is exactly one tick, so linking must
        // succeed on the first try. The assertion leaves only this function, not the calling test.
        communicator.beginCommunication();
        clock->advance(OVOrvoHelperCommunicator::kLaunchMonitorInterval);
        ASSERT_TRUE(communicator.isDaemonConnected());
    }

    settings::test::TemporaryHome home;
    fnd::ScopedManualClock clock;
    std::vector<std::string> events;
    // Login items by identifier; one that was not switched on yet reads as off.
    std::map<std::string, bool> enabled;
    std::map<std::string, std::vector<pid_t>> running;
    // Looks at the process list.
    int looks = 0;
    bool playingThrough = false;
};

// The settings in the order they are sent. Tests index the recorded calls by it: 0 is launch at
// login, 1 keep running, 2 hide the driver, 3 the input device monitor.
const std::vector<std::string> kSettings = {
    OrvoHelperProtocol::kSetLaunchAtLoginStateForBundleId, OrvoHelperProtocol::kSetKeepHelprRunningState,
    OrvoHelperProtocol::kSetHideDrivrState, OrvoHelperProtocol::kSetInputDeviceMonitorState};

// The quits follow the order of helperIdentifiers, so 40 comes before 41 although 41 was entered
// first. The two editions without a process and with their items off leave no event. Our own item
// is switched off a second time directly before it is switched on.
TEST_F(OVOrvoHelperCommunicatorTest, OtherHelpersQuitBeforeTheEditionsHelperIsRegisteredAndStarted) {
    running["com.lumentide.Orvo3DXASHelper"] = {41};
    running["com.lumentide.Orvo3DHelper"] = {40};
    OVOrvoHelperCommunicator communicator(services());
    communicator.beginCommunication();
    EXPECT_EQ(events, (std::vector<std::string>{"disable com.lumentide.Orvo3DHelper", "quit 40",
                                                "disable com.lumentide.Orvo3DXASHelper", "quit 41",
                                                "disable com.lumentide.Orvo3DHelper",
                                                "enable com.lumentide.Orvo3DHelper /install/bin/Orvo3DHelper"}));
    EXPECT_TRUE(communicator.isMonitoringDaemonLaunch());
    EXPECT_TRUE(communicator.appIsPresentInLoginItems());
}

// Reading the process list is the start's dearest step: one look answers every edition, and only a helper asked to
// quit is looked for again (once for its edition, once for ours before our login item is switched on).
TEST_F(OVOrvoHelperCommunicatorTest, TheStartLooksAtTheProcessesOnceUnlessAHelperWasAskedToQuit) {
    struct Case {
        std::map<std::string, std::vector<pid_t>> running;
        int looks;
        std::vector<std::string> events;
    };
    const std::string enable = "enable com.lumentide.Orvo3DHelper /install/bin/Orvo3DHelper";
    const Case cases[] = {
        {{}, 1, {"disable com.lumentide.Orvo3DHelper", enable}},
        {{{"com.lumentide.Orvo3DSuitelyHelper", {52}}},
         3,
         {"disable com.lumentide.Orvo3DSuitelyHelper", "quit 52", "disable com.lumentide.Orvo3DHelper", enable}},
    };
    for (const Case& k : cases) {
        // Only the processes, the events and the look count start afresh. The login item that the
        // first case switched on stays on for the second, which still expects the same switch-off
        // and switch-on at the end.
        running = k.running;
        events.clear();
        looks = 0;
        OVOrvoHelperCommunicator communicator(services());
        communicator.beginCommunication();
        EXPECT_EQ(looks, k.looks);
        EXPECT_EQ(events, k.events);
    }
}

// The program's looks over a /proc of a fixture tree: each look the link asks for reads the processes once, and the
// login item's switches after it answer from that reading. The helper is started without waiting for it (a real
// program here, that ends at once), and the link connects once the helper serves.
TEST_F(OVOrvoHelperCommunicatorTest, EachLookReadsTheProcessesOnceAndTheStartDoesNotWaitForTheHelper) {
    struct Case {
        std::string runs; // the identifier of the helper that runs; "": none
        int readings;
    };
    const Case cases[] = {
        {"com.lumentide.Orvo3DHelper", 3},
        {"com.lumentide.Orvo3DXASHelper", 3},
        {"", 1},
    };
    // Beyond any real process id: nothing real is ever asked to quit for it.
    constexpr pid_t kHelper = 99999999;
    const std::string program = "/bin/true";
    for (const Case& k : cases) {
        sys::test::FixtureTree tree("orvo-helper-start");
        tree.makeFolder("/proc");
        if (k.runs == "com.lumentide.Orvo3DHelper") {
            // Our own helper is recognised here by its program and the other edition's by its
            // application scope. The path is made canonical because /bin may be a link, and the
            // executable path in /proc is a resolved one.
            sys::test::writeProcess(tree, {kHelper, 1, "Orvo3DHelper", {}, 0, std::filesystem::canonical(program)});
        } else if (!k.runs.empty()) {
            sys::test::writeProcess(tree, {kHelper, 1, "Orvo3DHelper", sys::test::applicationScope(k.runs, kHelper)});
        }
        if (!k.runs.empty()) {
            const std::string uid = std::to_string(getuid());
            // Gives the process the uid of the user running the test in all four fields: real,
            // effective, saved and file system.
            tree.write("/proc/" + std::to_string(kHelper) + "/status",
                       "Name:\tOrvo3DHelper\nUid:\t" + uid + "\t" + uid + "\t" + uid + "\t" + uid + "\n");
        }
        // The login items are real autostart entries in this test. An entry left by the previous
        // case would let the presence check below pass even if this start wrote none. Removing a
        // missing file is no error.
        std::filesystem::remove(ipc::LoginItem::entryPath("com.lumentide.Orvo3DHelper"));

        OVOrvoHelperCommunicator::Services s = services();
        // The program has to be set before useProcesses, which builds its login item and process
        // services from it and replaces the fixture's. From then on only askToQuit logs an event,
        // hence the expected 1 or 0.
        s.helperProgram = program;
        OVOrvoHelperCommunicator::useProcesses(s, sys::RunningApplications(tree.root()));
        // Events alike are merged while unread: the readings are counted after each question.
        ReadingCounter readings(tree.path("/proc"));
        const auto counted = [&readings](auto question) {
            // The wrapped service is held by value, so assigning the wrapper back to the same
            // field does not make it call itself. The reading count is drained after the service
            // has run and before its answer is returned.
            return [&readings, question](const auto&... arguments) {
                auto answer = question(arguments...);
                readings.sofar();
                return answer;
            };
        };
        s.runningHelpers = counted(s.runningHelpers);
        s.enableLoginItem = counted(s.enableLoginItem);
        s.disableLoginItem = counted(s.disableLoginItem);
        // No signal is sent: the process is taken out of the fixture tree, so the next reading
        // finds it gone.
        s.askToQuit = [&](pid_t pid) {
            events.push_back("quit " + std::to_string(pid));
            sys::test::removeProcess(tree, pid);
        };
        events.clear();
        OVOrvoHelperCommunicator communicator(std::move(s));
        communicator.beginCommunication();
        // With a helper running the three readings are the first look, one after the quit and one
        // before our item is switched on. With none running, the first reading serves the whole
        // start.
        EXPECT_EQ(readings.sofar(), k.readings) << k.runs;
        EXPECT_EQ(events.size(), k.runs.empty() ? 0u : 1u) << k.runs;
        EXPECT_TRUE(communicator.appIsPresentInLoginItems());
        EXPECT_FALSE(communicator.isDaemonConnected());

        auto helper = serveHelper();
        clock->advance(OVOrvoHelperCommunicator::kLaunchMonitorInterval);
        EXPECT_TRUE(communicator.isDaemonConnected()) << "linked once it serves";
        EXPECT_EQ(helper->selectors(), kSettings);
    }
}

TEST_F(OVOrvoHelperCommunicatorTest, TheMonitorLinksWithinItsTicksAndSendsTheSettingsThenPlaythrough) {
    playingThrough = true;
    OVOrvoHelperCommunicator communicator(services());
    communicator.beginCommunication();
    communicator.playthroughDidStartForDevice(7, 9);
    // Set after the start, which would otherwise have asked 40 to quit. The three ticks that
    // follow find a process but no served name, so they neither link nor start a second helper.
    running["com.lumentide.Orvo3DHelper"] = {40};
    events.clear();
    clock->advance(OVOrvoHelperCommunicator::kLaunchMonitorInterval * 3);
    EXPECT_FALSE(communicator.isDaemonConnected()) << "nothing serves yet: the monitor goes on";
    EXPECT_TRUE(communicator.isMonitoringDaemonLaunch());
    EXPECT_TRUE(events.empty()) << "a helper process runs: nothing is started";
    // With no process left and the login item still on, the next tick starts the helper again by
    // enabling the item, with no switch-off first.
    running.clear();
    clock->advance(OVOrvoHelperCommunicator::kLaunchMonitorInterval);
    EXPECT_EQ(events, std::vector<std::string>{"enable com.lumentide.Orvo3DHelper /install/bin/Orvo3DHelper"})
        << "none runs while its login item is on: it is started";

    auto helper = serveHelper();
    clock->advance(OVOrvoHelperCommunicator::kLaunchMonitorInterval);
    EXPECT_TRUE(communicator.isDaemonConnected());
    EXPECT_FALSE(communicator.isMonitoringDaemonLaunch());
    std::vector<std::string> expected = kSettings;
    expected.push_back(OrvoHelperProtocol::kPlaythroughStartedWithDeviceFromDevice);
    EXPECT_EQ(helper->selectors(), expected) << "the start before the link is not sent; the tick sends it";
    // Calls 0 to 3 are the settings and 4 is the playthrough start. The tick takes the devices
    // from playthroughDevices, output 7 and capture 9, and sends them as "uid-7" and "uid-9".
    const Calls calls = helper->calls();
    EXPECT_EQ(calls[0].second, (fnd::Array{fnd::Value(int64_t{1}), fnd::Value("com.lumentide.Orvo3D")}));
    EXPECT_EQ(calls[1].second, fnd::Array{fnd::Value(true)});
    EXPECT_EQ(calls[2].second, fnd::Array{fnd::Value(false)});
    EXPECT_EQ(calls[4].second, (fnd::Array{fnd::Value("uid-7"), fnd::Value("uid-9")})) << "UIDs, never ids";
}

// Keep running is stored as true by SetUp, yet false is sent: hiding the driver on quit overrides
// it. The stored choice to hide goes out unchanged as true.
TEST_F(OVOrvoHelperCommunicatorTest, HidingTheDriverOnQuitSendsKeepRunningOff) {
    OVDefaults::sharedDefaults()->setShouldHideDriverOnAppQuit(true);
    auto helper = serveHelper();
    OVOrvoHelperCommunicator communicator(services());
    link(communicator);
    const Calls calls = helper->calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[1].second, fnd::Array{fnd::Value(false)});
    EXPECT_EQ(calls[2].second, fnd::Array{fnd::Value(true)});
}

TEST_F(OVOrvoHelperCommunicatorTest, ALostHelperIsLookedUpAgainByTheNextRequest) {
    auto helper = serveHelper();
    OVOrvoHelperCommunicator communicator(services());
    link(communicator);
    // Destroying the helper joins its thread, so its server is gone before the next request is
    // made.
    helper.reset();
    communicator.playthroughDidEnd();
    EXPECT_FALSE(communicator.daemonOnDuty());
    EXPECT_TRUE(communicator.isDaemonConnected()) << "stays set once linked";

    auto again = serveHelper();
    communicator.playthroughDidStartForDevice(7, 9);
    // The new helper gets this one request only: looking the helper up again does not send the
    // settings a second time.
    EXPECT_EQ(again->selectors(),
              std::vector<std::string>{OrvoHelperProtocol::kPlaythroughStartedWithDeviceFromDevice});
}

TEST_F(OVOrvoHelperCommunicatorTest, ARequestThatExpiresCountsAsTheHelpersEnd) {
    auto helper = serveHelper(OrvoHelperProtocol::kPlaythroughDidEnded);
    OVOrvoHelperCommunicator communicator(services());
    link(communicator);
    // The helper holds this request past the time-out: the owner's main thread is let go, and the link dropped.
    communicator.playthroughDidEnd();
    // The fake serves on a single thread, so the next request could not be answered while the
    // expired one still holds it.
    helper->release();
    communicator.playthroughDidStartForDevice(7, 9);
    const std::vector<std::string> selectors = helper->selectors();
    ASSERT_FALSE(selectors.empty());
    EXPECT_EQ(selectors.back(), OrvoHelperProtocol::kPlaythroughStartedWithDeviceFromDevice)
        << "the next request looked the helper up again";
}

TEST_F(OVOrvoHelperCommunicatorTest, EndCommunicationTellsTheHelperAndSwitchesTheLoginItemOffByTheRule) {
    struct Case {
        bool launchAtLogin;
        bool keepRunning;
        bool hide;
        bool linked;
        bool switchedOff;
    };
    // The login item goes off when launch at login is no and the helper need not stay, meaning
    // keep running is no or the driver is to be hidden. So {false, true, true} switches it off,
    // while {true, false, true} leaves it on. The last case shows that the rule holds without a
    // link too.
    const Case cases[] = {
        {false, true, false, true, false}, {false, true, true, true, true},    {false, false, false, true, true},
        {true, false, true, true, false},  {false, false, false, false, true},
    };
    for (const Case& k : cases) {
        auto defaults = OVDefaults::sharedDefaults();
        defaults->setShowOrvoAtLoginWebsite(k.launchAtLogin);
        defaults->setKeepHelperRunningState(k.keepRunning);
        defaults->setShouldHideDriverOnAppQuit(k.hide);
        // A helper serves in the unlinked case as well. What keeps it unreached is that the clock
        // does not move, so no monitor tick comes. It is declared before the communicator and
        // therefore outlives it.
        auto helper = serveHelper();
        OVOrvoHelperCommunicator communicator(services());
        if (k.linked) {
            link(communicator);
        } else {
            communicator.beginCommunication();
        }
        // Drops the events of the start, so that the comparison below sees only what
        // endCommunication does.
        events.clear();
        communicator.endCommunication();
        const std::vector<std::string> selectors = helper->selectors();
        const bool terminated =
            std::find(selectors.begin(), selectors.end(), OrvoHelperProtocol::kTerminateHelper) != selectors.end();
        EXPECT_EQ(terminated, k.linked) << "a helper never reached is not told";
        if (k.linked) {
            EXPECT_EQ(selectors.back(), OrvoHelperProtocol::kTerminateHelper) << "after the settings";
        }
        EXPECT_EQ(events == std::vector<std::string>{"disable com.lumentide.Orvo3DHelper"}, k.switchedOff)
            << k.launchAtLogin << k.keepRunning << k.hide << k.linked;
        EXPECT_FALSE(communicator.isMonitoringDaemonLaunch());
    }
}

TEST_F(OVOrvoHelperCommunicatorTest, LaunchAtLoginRegistersOnlyWhenTheItemIsMissing) {
    auto helper = serveHelper();
    OVOrvoHelperCommunicator communicator(services());
    link(communicator);
    events.clear();
    communicator.setlaunchAtlogin(true);
    EXPECT_TRUE(events.empty()) << "present: only the settings";
    OVDefaults::sharedDefaults()->setShowOrvoAtLoginWebsite(false);
    communicator.setlaunchAtlogin(false);
    EXPECT_TRUE(events.empty()) << "no does not unregister";
    const Calls calls = helper->calls();
    ASSERT_GE(calls.size(), 4u);
    // The last four calls are one round of settings, so the fourth from the end is launch at
    // login, and the stored false arrives as the integer 0.
    EXPECT_EQ(calls[calls.size() - 4].second[0], fnd::Value(int64_t{0})) << "the stored choice";

    // Forgets the login item, so it reads as off. The stored choice is still false at this point,
    // so it is the argument that decides to register. Registering also starts the launch monitor
    // again, although the communicator has been linked before.
    enabled.clear();
    communicator.setlaunchAtlogin(true);
    EXPECT_EQ(events.back(), "enable com.lumentide.Orvo3DHelper /install/bin/Orvo3DHelper");
    EXPECT_TRUE(communicator.isMonitoringDaemonLaunch());
}

} // namespace
