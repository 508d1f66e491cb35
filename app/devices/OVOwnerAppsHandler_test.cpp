/*
 * Checks which running programs count as owners of the virtual device, how their names are joined
 * for display, and how they are asked to quit. The selection test builds a made-up /proc in a
 * fixture tree and points the handler at it through static setters. That state belongs to the
 * whole process, so each case has to put it back before the next one starts. The naming and
 * quitting tests need no tree and pass hand-made records instead.
 */
#include "app/devices/OVOwnerAppsHandler.h"

#include "platform/foundation/Process.h"
#include "platform/foundation/PropertyList.h"
#include "platform/system/testsupport/FakeProcessTable.h"
#include "platform/system/testsupport/FixtureTree.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kFramlySuitely = "com.lumentide.Framly-suitely.FramlyHelper";
constexpr const char* kFramly = "com.lumentide.FramlyHelper";
constexpr const char* kOrvo2 = "com.lumentide.Orvo2";
constexpr const char* kOrvo2XAS = "com.lumentide.Orvo2XAS";
constexpr const char* kOrvo3D = "com.lumentide.Orvo3D";

// Process ids above the kernel's largest, so that nothing here can reach a real process.
constexpr pid_t kFirstPid = 4194400;

// A program as the desktop started it: in a scope named after its application id, with its Info in
// share/<program>/ beside its bin/ folder (none when the version is nullopt).
struct Program {
    const char* identifier;
    std::optional<std::string> version;
};

// A fixture /proc with these programs running, read by the handler while the object lives.
class RunningPrograms {
public:
    // Process ids count up from kFirstPid and also name the folders, so the first program lives in
    // /opt/program4194400/bin/ and the second in /opt/program4194401/bin/. Each program thus has
    // an Info of its own, even when two of them carry the same identifier.
    RunningPrograms(const std::vector<Program>& programs, bool considerOrvo3D = false) {
        // With an empty program list the loop writes no process, so the folder is made here to
        // give the handler a /proc to read in that case too.
        tree_.makeFolder("/proc");
        pid_t pid = kFirstPid;
        for (const Program& program : programs) {
            const std::string name = "program" + std::to_string(pid);
            // Unit names escape a dash inside a name part.
            std::string unitId = program.identifier;
            // The replacement text holds no dash itself, so searching on from the same position
            // ends. "com.lumentide.Framly-suitely.FramlyHelper" has one dash and becomes
            // "com.lumentide.Framly\x2dsuitely.FramlyHelper"; the handler must report it with the
            // dash again.
            for (size_t dash = unitId.find('-'); dash != std::string::npos; dash = unitId.find('-', dash)) {
                unitId.replace(dash, 1, "\\x2d");
            }
            sys::test::writeProcess(tree_, {pid, 1, name, sys::test::applicationScope(unitId, pid), 0,
                                            tree_.path("/opt/" + name + "/bin/" + name)});
            if (program.version) {
                auto info = fnd::PropertyList::encode(fnd::Value{{"CFBundleShortVersionString", *program.version}},
                                                      fnd::PropertyList::Format::Xml);
                // If encoding fails, an empty Info.plist is written. It holds no version, so a
                // case that expects this owner fails on its comparison.
                tree_.write("/opt/" + name + "/share/" + name + "/Info.plist",
                            info ? std::string(info->begin(), info->end()) : std::string());
            }
            ++pid;
        }
        OVOwnerAppsHandler::setRunningApplications(sys::RunningApplications(tree_.root()));
        OVOwnerAppsHandler::setConsiderOrvo3D(considerOrvo3D);
    }
    // The destructor body runs before tree_ is destroyed, so the handler has already left the
    // fixture when the tree goes away.
    ~RunningPrograms() {
        OVOwnerAppsHandler::setRunningApplications(std::nullopt);
        OVOwnerAppsHandler::setConsiderOrvo3D(false);
    }

private:
    sys::test::FixtureTree tree_{"orvo-owners"};
};

std::vector<std::string> identifiers(const std::vector<sys::RunningApplication>& apps) {
    std::vector<std::string> result;
    for (const auto& app : apps) {
        result.push_back(app.bundleIdentifier);
    }
    return result;
}

// Sets only the process id and the identifier, which is what naming and quitting are tested with;
// there is no executable to read a version from.
sys::RunningApplication application(const char* identifier, pid_t pid = kFirstPid) {
    sys::RunningApplication app;
    app.processIdentifier = pid;
    app.bundleIdentifier = identifier;
    return app;
}

// Process ids follow the order of the running list, so the case with both helpers gives the lower
// id to the one that must lose. This shows that the handler's search order decides, and not the
// order of the processes. Version 1.3 passes the minimum 1.2.23 although it has fewer parts.
TEST(OVOwnerAppsHandlerTest, FindsAtMostOneQualifyingProgramOfEachGroup) {
    struct Case {
        const char* label;
        std::vector<Program> running;
        bool considerOrvo3D;
        std::vector<std::string> owners;
        const char* name;
    };
    const Case cases[] = {
        {"nothing runs", {}, false, {}, ""},
        {"the helper before its sharing release", {{kFramly, "1.2.22"}}, false, {}, ""},
        {"the helper from that release on", {{kFramly, "1.2.23"}}, false, {kFramly}, "Framly"},
        {"a later helper", {{kFramly, "1.3"}}, false, {kFramly}, "Framly"},
        {"both helpers: the first identifier wins",
         {{kFramly, "1.3"}, {kFramlySuitely, "1.2.23"}},
         false,
         {kFramlySuitely},
         "Framly"},
        {"an older first helper gives way to the second",
         {{kFramlySuitely, "1.0"}, {kFramly, "1.2.23"}},
         false,
         {kFramly},
         "Framly"},
        {"no Info, no version", {{kOrvo2, std::nullopt}}, false, {}, ""},
        {"the earlier edition alone", {{kOrvo2, "1.6.13"}}, false, {kOrvo2}, "Orvo 2"},
        {"the earlier edition too old", {{kOrvo2XAS, "1.6.12"}}, false, {}, ""},
        {"both groups, in search order",
         {{kOrvo2XAS, "2.0"}, {kFramly, "1.2.23"}},
         false,
         {kFramly, kOrvo2XAS},
         "Framly, Orvo 2"},
        {"this product's own copy is no owner by default", {{kOrvo3D, std::nullopt}}, false, {}, ""},
        {"unless asked for: then first, in any version",
         {{kOrvo2, "1.7"}, {kOrvo3D, std::nullopt}},
         true,
         {kOrvo3D, kOrvo2},
         "Orvo 2, Orvo 3D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Built inside the loop, so each case gets a fresh tree and its destructor resets the
        // handler before the next case.
        RunningPrograms running(c.running, c.considerOrvo3D);
        const std::vector<sys::RunningApplication> owners = OVOwnerAppsHandler::runningOwnerAppsWithIsOSDependent();
        EXPECT_EQ(identifiers(owners), c.owners);
        EXPECT_EQ(OVOwnerAppsHandler::generateCombinedOwnerAppNameWithRunningOwnerApps(owners), c.name);
    }
}

TEST(OVOwnerAppsHandlerTest, TheCombinedNameKeepsItsOwnOrderWhateverTheList) {
    // The list is deliberately out of order and holds two identifiers of the Orvo 2 group, which
    // must yield that name once.
    EXPECT_EQ(OVOwnerAppsHandler::generateCombinedOwnerAppNameWithRunningOwnerApps(
                  {application(kOrvo3D), application(kOrvo2XAS), application(kFramlySuitely), application(kOrvo2)}),
              "Framly, Orvo 2, Orvo 3D");
    EXPECT_EQ(OVOwnerAppsHandler::generateCombinedOwnerAppNameWithRunningOwnerApps(
                  {application(""), application("org.example.Player")}),
              "");
}

// The first process id lies above the kernel's largest, so no signal can reach it; the second
// belongs to a real child. A loop that gave up at the first failure would leave the child asleep.
TEST(OVOwnerAppsHandlerTest, QuitAsksEveryProgramInTurnEvenAfterOneCannotBeAsked) {
    fnd::Process::Options options;
    // The sleep ends by itself after 60 seconds, so the wait below is bounded even if no request
    // arrives.
    options.arguments = {"sleep", "60"};
    options.timeout = 60;
    auto child = fnd::Process::launch(options, nullptr);
    ASSERT_TRUE(child);
    OVOwnerAppsHandler::quitOwnerAppsWithRunningApps(
        {application(kFramly, kFirstPid), application(kOrvo2, (*child)->processIdentifier())});
    const fnd::Process::Result result = (*child)->waitUntilExit();
    // Ending by SIGTERM tells a requested quit from a sleep that simply ran out.
    EXPECT_EQ(result.terminationSignal, SIGTERM);
}

} // namespace
