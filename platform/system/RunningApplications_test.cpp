/*
 * Checks the reading of /proc and of the desktop entries, first against a fixture tree and then
 * against the live system. The fixture tests write process folders and entries into a tree, point
 * a source at it and compare what it reports, with a manual clock where snapshots or polling
 * depend on time. Two further groups check unit names, Exec lines and the lookup of entries
 * without any process. The live tests use the real /proc; those that start a child wait until
 * /proc shows it in its final state before they list or signal it.
 */
#include "platform/system/RunningApplications.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/ManualClock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Process.h"
#include "platform/system/WorkspaceNotifications.h"
#include "platform/system/testsupport/FixtureTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>

namespace sys {
namespace {

// A /proc entry as the kernel writes it: starttime is the 22nd field of stat.
void writeProcess(const test::FixtureTree& tree, pid_t pid, pid_t parent, const std::string& command,
                  const std::string& cgroup, const std::string& exe = {}, unsigned flags = 4194560, uid_t uid = 1000) {
    const std::string folder = "/proc/" + std::to_string(pid);
    // State and parent are followed by four fillers and the flags, then by twelve fillers and the
    // start time. That is 5000 + pid, so process 100 gets 5100. The default flags, 4194560 or
    // 0x400100, lack the kernel thread bit.
    tree.write(folder + "/stat", std::to_string(pid) + " (" + command + ") S " + std::to_string(parent) + " 1 1 0 -1 " +
                                     std::to_string(flags) + " 100 0 0 0 1 2 0 0 20 0 1 0 " +
                                     std::to_string(5000 + pid) + " 1000 100\n");
    tree.write(folder + "/status", "Name:\t" + command + "\nUid:\t" + std::to_string(uid) + "\t" + std::to_string(uid) +
                                       "\t" + std::to_string(uid) + "\t" + std::to_string(uid) + "\n");
    // An empty cgroup leaves the file empty, so scope finds no line at all; "/" gives a line whose
    // path has no last part.
    tree.write(folder + "/cgroup", cgroup.empty() ? std::string() : "0::" + cgroup + "\n");
    if (!exe.empty()) {
        tree.symlink(exe, folder + "/exe");
    }
}

// One process for each way to get an id: 100 by its unit, 102 by its program, 103 by its file name
// and 104 by its command name. Process 101 is a kernel thread.
class RunningApplicationsFixtureTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The Name in the second section must not replace the one in the first.
        tree_.write("/share/applications/org.example.Player.desktop",
                    "[Desktop Entry]\nName=Example Player\nExec=/opt/player/bin/player %U\n"
                    "[Desktop Action New]\nName=Not this one\n");
        tree_.write("/share/applications/tool.desktop", "[Desktop Entry]\nName=Tool\nExec=\"/usr/bin/tool\" --x\n");
        writeProcess(tree_, 100, 1, "player",
                     "/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-org.example.Player-4242.scope",
                     "/opt/player/bin/player");
        // 0x04208040 contains the bit 0x00200000 that marks a kernel thread.
        writeProcess(tree_, 101, 2, "kworker/0:1", "/", {}, 0x04208040);
        // A session scope is no application unit, so the entry is found through the program name
        // "tool", although its Exec line quotes the path and adds an argument.
        writeProcess(tree_, 102, 100, "tool", "/user.slice/session-2.scope", "/usr/bin/tool");
        // Parentheses and spaces in the name test the search for the last ")", and the path
        // carries the mark of a removed executable, which the listing strips.
        writeProcess(tree_, 103, 100, "we (i) rd)", "", "/usr/libexec/we (i) rd) (deleted)");
        writeProcess(tree_, 104, 100, "unreadable", "");
    }

    // Each call builds a new plain source over the same folder, so the sources of one test share
    // the cached index.
    RunningApplications applications() const {
        return RunningApplications(tree_.root(), InstalledApplications({tree_.path("/share/applications")}));
    }

    test::FixtureTree tree_;
};

TEST_F(RunningApplicationsFixtureTest, ListsProcessesWithIdsNamesParentsAndScopes) {
    std::vector<RunningApplication> list = applications().applications();
    // The order of the list is that of the folder listing, so it is sorted before the comparison
    // by position.
    std::sort(list.begin(), list.end(),
              [](const auto& a, const auto& b) { return a.processIdentifier < b.processIdentifier; });
    ASSERT_EQ(list.size(), 4u) << "the kernel thread is left out";
    struct Expected {
        pid_t pid;
        pid_t parent;
        const char* identifier;
        const char* name;
        const char* executable;
        const char* scope;
    };
    const Expected expected[] = {
        {100, 1, "org.example.Player", "Example Player", "/opt/player/bin/player",
         "app-gnome-org.example.Player-4242.scope"},
        {102, 100, "tool", "Tool", "/usr/bin/tool", "session-2.scope"},
        {103, 100, "we (i) rd)", "we (i) rd)", "/usr/libexec/we (i) rd)", ""},
        {104, 100, "unreadable", "unreadable", "", ""},
    };
    for (size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(expected[i].pid);
        EXPECT_EQ(list[i].processIdentifier, expected[i].pid);
        EXPECT_EQ(list[i].parentProcessIdentifier, expected[i].parent);
        EXPECT_EQ(list[i].bundleIdentifier, expected[i].identifier);
        EXPECT_EQ(list[i].localizedName, expected[i].name);
        EXPECT_EQ(list[i].executablePath, expected[i].executable);
        EXPECT_EQ(list[i].scope, expected[i].scope);
        EXPECT_EQ(list[i].userId, 1000u);
    }
    EXPECT_EQ(list[0].startTime, 5100u);
}

TEST_F(RunningApplicationsFixtureTest, LooksUpByProcessAndApplicationAndReadsTheTreeForClimbs) {
    const RunningApplications source = applications();
    ASSERT_TRUE(source.applicationWithProcessIdentifier(102));
    EXPECT_EQ(source.applicationWithProcessIdentifier(102)->localizedName, "Tool");
    // Neither gives an application: 999 has no stat to read, and 101 is refused for its flags.
    EXPECT_FALSE(source.applicationWithProcessIdentifier(999));
    EXPECT_FALSE(source.applicationWithProcessIdentifier(101));
    const auto players = source.applicationsWithBundleIdentifier("org.example.Player");
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(players[0].processIdentifier, 100);
    EXPECT_EQ(source.parentProcessIdentifier(103), 100);
    EXPECT_FALSE(source.parentProcessIdentifier(999));
    EXPECT_EQ(source.commandName(103), "we (i) rd)");
    EXPECT_EQ(source.scope(100), "app-gnome-org.example.Player-4242.scope");
    EXPECT_EQ(source.scope(103), "");
}

// A second login of the same user, or a private sound server, has its own runtime folder: its programs are not ours
// to stop. Only an environment that cannot be read leaves the question open, and then the process counts as ours.
TEST_F(RunningApplicationsFixtureTest, ProcessesShareTheRuntimeFolderTheirEnvironmentNames) {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // Copied at once, since setenv may invalidate the pointer from getenv.
    const std::string previous = saved ? saved : "";
    setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
    using namespace std::string_literals;
    // The s suffix keeps the bytes after the first NUL; a plain literal would end there.
    tree_.write("/proc/100/environ", "HOME=/home/u\0XDG_RUNTIME_DIR=/run/user/1000\0LANG=C\0"s);
    tree_.write("/proc/102/environ", "XDG_RUNTIME_DIR=/tmp/other-session\0"s);
    // The last entry has no closing NUL, so the reader has to end it at the file's size.
    tree_.write("/proc/103/environ", "XDG_RUNTIME_DIR_OLD=/run/user/1000\0HOME=/home/u"s);
    const RunningApplications source = applications();
    EXPECT_TRUE(source.sharesRuntimeFolder(100));
    EXPECT_FALSE(source.sharesRuntimeFolder(102));
    EXPECT_FALSE(source.sharesRuntimeFolder(103)) << "a longer name is not the variable";
    EXPECT_TRUE(source.sharesRuntimeFolder(104)) << "unreadable";
    // With the variable unset here, 103, which names only the longer one, compares empty with
    // empty, while 100 still names a folder.
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_TRUE(source.sharesRuntimeFolder(103)) << "neither names one";
    EXPECT_FALSE(source.sharesRuntimeFolder(100));
    if (saved) {
        setenv("XDG_RUNTIME_DIR", previous.c_str(), 1);
    }
}

// The start asks several times at one moment who runs: one reading answers them all for its lifetime, copies
// included, and what changed in between is seen once the clock has moved past it.
TEST_F(RunningApplicationsFixtureTest, ASnapshotAnswersFromOneReadingForItsLifetime) {
    fnd::ScopedManualClock clock(100.0);
    const RunningApplications plain = applications();
    const RunningApplications source = plain.withSnapshotLifetime(0.5);
    const auto listed = [](const RunningApplications& from) {
        std::vector<pid_t> pids;
        for (const RunningApplication& application : from.applications()) {
            pids.push_back(application.processIdentifier);
        }
        std::sort(pids.begin(), pids.end());
        return pids;
    };
    const auto nameOf = [](const RunningApplications& from, pid_t pid) {
        const auto application = from.applicationWithProcessIdentifier(pid);
        return application ? application->localizedName : std::string();
    };
    // These two calls take the listing and the index at 100.0; the changes below must stay hidden
    // until that reading is stale.
    ASSERT_EQ(listed(source), (std::vector<pid_t>{100, 102, 103, 104}));
    ASSERT_EQ(nameOf(source, 102), "Tool");

    writeProcess(tree_, 105, 1, "late", "");
    fnd::FileSystem::remove(tree_.path("/proc/103"));
    tree_.write("/share/applications/tool.desktop", "[Desktop Entry]\nName=Renamed Tool\nExec=/usr/bin/tool\n");
    struct Step {
        const char* when;
        double advance;
        std::vector<pid_t> listed;
        const char* toolName;
    };
    // The advances add up, so the clock stands at 100.0, 100.49 and 100.5. The reading from 100.0
    // is fresh while its age is below 0.5: it answers the first two steps and is replaced at the
    // third.
    const Step steps[] = {
        {"at once", 0.0, {100, 102, 103, 104}, "Tool"},
        {"within the lifetime", 0.49, {100, 102, 103, 104}, "Tool"},
        {"at its end", 0.01, {100, 102, 104, 105}, "Renamed Tool"},
    };
    const RunningApplications copy = source;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.when);
        clock->advance(step.advance);
        EXPECT_EQ(listed(copy), step.listed);
        // Process 105 has neither unit nor executable, so its id is its command name "late"; the
        // expected count is 0 or 1.
        EXPECT_EQ(source.applicationsWithBundleIdentifier("late").size(),
                  static_cast<size_t>(std::count(step.listed.begin(), step.listed.end(), 105)));
        // The process itself is read anew, but its name comes from the kept index, so the
        // rewritten entry shows only at the third step.
        EXPECT_EQ(nameOf(source, 102), step.toolName);
        EXPECT_EQ(listed(plain), (std::vector<pid_t>{100, 102, 104, 105})) << "a plain source always reads anew";
    }

    fnd::FileSystem::remove(tree_.path("/proc/105"));
    // The last reading dates from 100.5. At 50.0 its age would be -50.5, which is below the
    // lifetime, so fresh has to ask as well that the clock is not earlier than the reading.
    fnd::ScopedManualClock earlier(50.0);
    EXPECT_EQ(listed(source), (std::vector<pid_t>{100, 102, 104})) << "a clock set back sees a reading as stale";
}

// Lookups one after another share what they read of the desktop entries, but never past a change to them.
TEST_F(RunningApplicationsFixtureTest, APlainSourceSeesTheDesktopEntriesAsTheyAreNow) {
    const RunningApplications source = applications();
    struct Step {
        const char* change;
        std::function<void()> apply;
        const char* name;
    };
    const std::string entry = "/share/applications/tool.desktop";
    // Rewriting makes the entry 2 bytes longer (the name gains 8, the Exec line loses 6), so the
    // signature differs even if the times are equal. After the removal the command name takes
    // over, and the entry under another id is found through the program "tool" again.
    const Step steps[] = {
        {"none", [] {}, "Tool"},
        {"rewritten", [&] { tree_.write(entry, "[Desktop Entry]\nName=Renamed Tool\nExec=/usr/bin/tool\n"); },
         "Renamed Tool"},
        {"removed", [&] { fnd::FileSystem::remove(tree_.path(entry)); }, "tool"},
        {"added under another id",
         [&] { tree_.write("/share/applications/other.desktop", "[Desktop Entry]\nName=Other\nExec=/usr/bin/tool\n"); },
         "Other"},
    };
    for (const Step& step : steps) {
        step.apply();
        const auto application = source.applicationWithProcessIdentifier(102);
        ASSERT_TRUE(application) << step.change;
        EXPECT_EQ(application->localizedName, step.name) << step.change;
        // A new source gets the cached index for these folders, which must be just as current.
        EXPECT_EQ(applications().applicationWithProcessIdentifier(102)->localizedName, step.name)
            << step.change << ": another source of the same folders";
    }
}

// Polling through a snapshot still notices every launch, one poll after it.
TEST_F(RunningApplicationsFixtureTest, AnObservedSnapshotReportsLaunchesAtTheNextPoll) {
    fnd::ScopedManualClock clock(100.0);
    // The lifetime of 0.5 is shorter than the interval of 1.0, so each poll finds the last reading
    // stale. With a longer lifetime a poll could be answered from the old listing.
    const RunningApplications source = applications().withSnapshotLifetime(0.5);
    std::vector<int64_t> launched;
    auto observing = fnd::NotificationCenter::workspaceCenter().addObserver(
        kWorkspaceDidLaunchApplicationNotification, nullptr, nullptr,
        [&](const fnd::NotificationCenter::Notification& n) {
            launched.push_back(n.userInfo[kWorkspaceApplicationKey][kApplicationProcessIdentifierKey].intValue());
        });
    // The four programs already running are recorded without a notice, so launched holds only what
    // starts later.
    auto observation = source.observe(1.0);
    EXPECT_EQ(source.applications().size(), 4u);
    writeProcess(tree_, 105, 1, "late", "");
    clock->advance(1.0);
    EXPECT_EQ(launched, std::vector<int64_t>{105});
    writeProcess(tree_, 106, 1, "later", "");
    clock->advance(1.0);
    EXPECT_EQ(launched, (std::vector<int64_t>{105, 106}));
}

// A scope drops its last part as random, a service does not: "app-kde-org.example.Daemon.service"
// has two parts and gives the second, while "app-a-b-c-d.scope" is left with three and gives
// nothing. The doubled backslash is a single one in the string, so \x2d turns back into a dash.
TEST(RunningApplicationsUnits, ApplicationIdsComeOnlyFromDesktopStartedUnits) {
    const std::pair<const char*, const char*> cases[] = {
        {"app-org.example.Player-1234.scope", "org.example.Player"},
        {"app-gnome-org.example.Player-1234.scope", "org.example.Player"},
        {"app-flatpak-org.example.My\\x2dApp-99.scope", "org.example.My-App"},
        {"app-org.example.Daemon@abc.service", "org.example.Daemon"},
        {"app-kde-org.example.Daemon.service", "org.example.Daemon"},
        {"session-2.scope", ""},
        {"pulseaudio.service", ""},
        {"app-a-b-c-d.scope", ""},
        {"app-.scope", ""},
        {"init.scope", ""},
        {"", ""},
    };
    for (const auto& [unit, identifier] : cases) {
        EXPECT_EQ(RunningApplications::applicationIdFromUnit(unit), identifier) << unit;
    }
}

// Quotes group words and are removed, the field codes %U and %f vanish, and %% becomes one percent
// sign. "$(touch x)" must come out as plain text, since no shell takes part. An open quote or a
// blank line gives no arguments at all.
TEST(InstalledApplicationsTest, ExecLinesSplitByDesktopQuotingWithoutAShell) {
    using Args = std::vector<std::string>;
    const std::pair<const char*, std::optional<Args>> cases[] = {
        {"player %U", Args{"player"}},
        {"/usr/bin/tool --x=1  %f", Args{"/usr/bin/tool", "--x=1"}},
        {"\"/opt/My App/run\" \"a \\\"b\\\"\" 100%%", Args{"/opt/My App/run", "a \"b\"", "100%"}},
        {"sh -c \"$(touch x)\"", Args{"sh", "-c", "$(touch x)"}},
        {"\"unterminated", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const auto& [exec, arguments] : cases) {
        EXPECT_EQ(InstalledApplications::parseExec(exec), arguments) << exec;
    }
}

TEST(InstalledApplicationsTest, FindsEntriesFirstFolderFirstAndSkipsHiddenOnes) {
    test::FixtureTree tree;
    tree.write("/home/applications/org.example.A.desktop", "[Desktop Entry]\nName=Mine\nExec=a\n");
    tree.write("/system/applications/org.example.A.desktop", "[Desktop Entry]\nName=System\nExec=a\n");
    tree.write("/system/applications/org.example.B.desktop", "[Desktop Entry]\nName=B\nExec=b\nHidden=true\n");
    // The order of the folders is the order of precedence, so the first entry for org.example.A
    // hides the second.
    const InstalledApplications installed({tree.path("/home/applications"), tree.path("/system/applications")});
    ASSERT_TRUE(installed.applicationWithIdentifier("org.example.A"));
    EXPECT_EQ(installed.applicationWithIdentifier("org.example.A")->name, "Mine");
    EXPECT_FALSE(installed.applicationWithIdentifier("org.example.B"));
    EXPECT_FALSE(installed.applicationWithIdentifier("../system/applications/org.example.A"));
    EXPECT_EQ(installed.all().size(), 1u);
    EXPECT_FALSE(installed.launchApplication("org.example.Missing"));
}

class RunningApplicationsLiveTest : public ::testing::Test {
protected:
    // Failure is recorded and gives nullptr, because a fatal assertion cannot be used in a
    // function that returns a value; the callers stop with their own ASSERT_TRUE.
    static std::shared_ptr<fnd::Process> start(std::vector<std::string> arguments) {
        fnd::Process::Options options;
        options.arguments = std::move(arguments);
        options.timeout = 60;
        auto process = fnd::Process::launch(options, [](const fnd::Process::Result&) {});
        EXPECT_TRUE(process);
        return process ? *process : nullptr;
    }
};

TEST_F(RunningApplicationsLiveTest, AChildIsListedItsEndIsNoticedAndAskingItToQuitEndsIt) {
    // The observation's timer runs on this clock, so polls happen only where the test advances it.
    fnd::ScopedManualClock clock;
    const RunningApplications source;
    auto child = start({"sleep", "60"});
    ASSERT_TRUE(child);
    const pid_t pid = child->processIdentifier();
    // The child may not have become sleep yet.
    for (int i = 0; i < 5000 && source.commandName(pid) != "sleep"; ++i) {
        usleep(1000);
    }

    std::optional<RunningApplication> listed = source.applicationWithProcessIdentifier(pid);
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->parentProcessIdentifier, getpid());
    EXPECT_EQ(listed->commandName, "sleep");
    EXPECT_EQ(listed->bundleIdentifier, "sleep");
    EXPECT_EQ(listed->userId, getuid());
    const auto all = source.applications();
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const auto& a) { return a.processIdentifier == pid; }));

    std::vector<std::string> terminated;
    auto observing = fnd::NotificationCenter::workspaceCenter().addObserver(
        kWorkspaceDidTerminateApplicationNotification, nullptr, nullptr,
        [&](const fnd::NotificationCenter::Notification& n) {
            const fnd::Value application = n.userInfo[kWorkspaceApplicationKey];
            // Other programs on the machine may end before the same poll, so only this child
            // counts.
            if (application[kApplicationProcessIdentifierKey].intValue() == pid) {
                terminated.push_back(application[kApplicationLocalizedNameKey].stringValue());
            }
        });
    // Has to start while the child runs: the notice is built from the record taken here, and a
    // program that was not seen alive is not reported as ended.
    auto observation = source.observe(1.0);
    ASSERT_TRUE(source.askToQuit(pid).ok());
    // Waiting here makes sure that the child has ended before the next poll lists the processes.
    const fnd::Process::Result result = child->waitUntilExit();
    EXPECT_EQ(result.terminationSignal, SIGTERM);
    clock->advance(1.0);
    EXPECT_EQ(terminated, std::vector<std::string>{"sleep"});
    clock->advance(1.0);
    EXPECT_EQ(terminated.size(), 1u) << "reported once";
}

TEST_F(RunningApplicationsLiveTest, ThisProgramsDeactivationNamesItself) {
    fnd::Value application;
    auto observing = fnd::NotificationCenter::workspaceCenter().addObserver(
        kWorkspaceDidDeactivateApplicationNotification, nullptr, nullptr,
        [&](const fnd::NotificationCenter::Notification& n) { application = n.userInfo[kWorkspaceApplicationKey]; });
    // A plain source with the default root reads this process from the real /proc.
    RunningApplications().postThisApplicationDidDeactivate();
    EXPECT_EQ(application[kApplicationProcessIdentifierKey].intValue(), getpid());
    EXPECT_EQ(application[kApplicationExecutablePathKey].stringValue(), fnd::Process::executablePath());
}

TEST_F(RunningApplicationsLiveTest, AskingAnotherUsersProcessToQuitIsRefused) {
    if (getuid() != 0) {
        GTEST_SKIP() << "starting a process as another user needs root";
    }
    auto child = start({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "sleep", "60"});
    ASSERT_TRUE(child);
    const pid_t pid = child->processIdentifier();
    const RunningApplications source;
    // setpriv becomes sleep in place; wait until it has dropped to the other user.
    for (int i = 0;
         i < 2000 && source.applicationWithProcessIdentifier(pid).value_or(RunningApplication{}).userId != 65534; ++i) {
        // While the child cannot be read, value_or supplies a record with user id 0, which keeps
        // the loop going.
        usleep(1000);
    }
    ASSERT_EQ(source.applicationWithProcessIdentifier(pid)->userId, 65534u);
    // Root may signal the child, so EPERM has to come from askToQuit's own comparison of user 0
    // with 65534, before a signal is sent.
    const fnd::Status refused = source.askToQuit(pid);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code(), EPERM);
    EXPECT_TRUE(fnd::Process::isRunning(pid));
    // The refused child still runs and would otherwise sleep on.
    child->terminate();
    child->waitUntilExit();
}

TEST_F(RunningApplicationsLiveTest, LaunchesAnInstalledApplicationFromItsArgumentVector) {
    test::FixtureTree tree;
    tree.write("/applications/org.example.Sleeper.desktop", "[Desktop Entry]\nName=Sleeper\nExec=sleep 60 %U\n");
    const InstalledApplications installed({tree.path("/applications")});
    fnd::Expected<pid_t> pid = installed.launchApplication("org.example.Sleeper");
    ASSERT_TRUE(pid) << pid.error().localizedDescription();
    const RunningApplications source;
    for (int i = 0; i < 5000 && source.commandName(*pid) != "sleep"; ++i) {
        usleep(1000);
    }
    EXPECT_EQ(source.commandName(*pid), "sleep");
    // Ends the sleeper, which could otherwise outlive the test.
    EXPECT_TRUE(source.askToQuit(*pid).ok());
}

} // namespace
} // namespace sys
