// The built program opens the music library's store at launch: a store file it cannot read (another program's
// bytes) is set aside whole beside a fresh store, and the user is told, instead of the program stopping.

#include "app/director/testsupport/ToneOnDesktopServer.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using directortest::builtProgram;
using directortest::DesktopTestServer;
using directortest::eventually;
using directortest::kVirtualSink;
using directortest::launchProgram;
using directortest::logsOf;
using directortest::readText;
using directortest::whyNotRunnable;
using directortest::writeDefaults;

constexpr const char* kStoreName = "Orvo3DMusicQueue.storedata";

// The set-aside copy of the store in `folder`, if any.
std::filesystem::path setAside(const std::filesystem::path& folder) {
    // Gives the first entry whose name marks it as a set-aside copy, in whatever order the folder
    // is listed, and an empty path while there is none; the test polls on that emptiness.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // The dot after the name keeps the fresh store itself out: "Orvo3DMusicQueue.storedata"
        // does not begin with "Orvo3DMusicQueue.storedata.", while the same name with a further
        // ending does. SQLite's "-wal" and "-shm" side files are passed over, so the bytes
        // compared are the main file's.
        if (name.rfind(std::string(kStoreName) + ".", 0) == 0 && name.find("-wal") == std::string::npos &&
            name.find("-shm") == std::string::npos) {
            return entry.path();
        }
    }
    return {};
}

TEST(MusicStoreEndToEnd, AnUnreadableStoreIsSetAsideAtLaunchAndTheUserIsTold) {
    const std::filesystem::path program = builtProgram();
    if (const std::string why = whyNotRunnable(program); !why.empty()) {
        GTEST_SKIP() << why;
    }
    DesktopTestServer server;
    ORVO_REQUIRE_DESKTOP_SERVER(server);
    writeDefaults(server);
    const std::filesystem::path folder =
        std::filesystem::path(server.homeDirectory()) / ".local/share" / ORVO_APPLICATION_NAME;
    // The folder and the unreadable file must be there before the launch, because the program
    // opens the store as it starts.
    std::filesystem::create_directories(folder);
    const std::string garbage = "not a store at all, but a user's file that must not be lost\n";
    std::ofstream(folder / kStoreName, std::ios::binary) << garbage;

    const std::string log = server.homeDirectory() + "/orvo3d.log";
    const pid_t orvo = launchProgram(server, program, log);
    ASSERT_GT(orvo, 0);
    EXPECT_TRUE(eventually([&] { return server.defaultSink() == kVirtualSink; }))
        << "the program never started carrying sound\n"
        << logsOf(server, log);
    // Fatal, unlike the checks around it: without a set-aside file the next line would have no
    // path to read.
    ASSERT_TRUE(eventually([&] { return !setAside(folder).empty(); }))
        << "the unreadable store was not set aside\n"
        << logsOf(server, log);
    EXPECT_EQ(readText(setAside(folder).string()), garbage) << "the set-aside bytes changed";
    // The telling is judged by the program's log, which is polled because the line may come later
    // than the renaming.
    EXPECT_TRUE(eventually([&] { return readText(log).find("error presented") != std::string::npos; }))
        << "the user was not told\n"
        << logsOf(server, log);
    EXPECT_TRUE(std::filesystem::exists(folder / kStoreName)) << "no fresh store beside it";

    ASSERT_EQ(::kill(orvo, SIGTERM), 0);
    EXPECT_EQ(server.wait(orvo, 120), 0) << "the program did not end cleanly\n" << logsOf(server, log);
}

} // namespace
