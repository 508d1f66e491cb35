// The built program on a private sound server, without a display: with the product on, capture allowed and the
// device notice wanted, a null sink the user makes the default output brings up the output-device notice naming it,
// settled at the top right of the screen, and its picture lands in the snapshot folder.

#include "platform/audio/hal/testsupport/DesktopTestServer.h"
#include "platform/foundation/testsupport/Eventually.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using hal::test::DesktopTestServer;

constexpr const char* kVirtualSink = "orvo3d.OrvoAudio";
constexpr const char* kNewSink = "desk_speakers";
constexpr const char* kNewSinkDescription = "DeskSpeakers";
// Bound of one check on the program and the server on a loaded machine (each ends as soon as it holds): the three
// checks fit in CTest's timeout, so a failing one still ends the test with the program's log.
constexpr double kPollSeconds = 30;

std::filesystem::path builtProgram() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "orvo3d";
}

void writeDefaults(const DesktopTestServer& server) {
    const std::filesystem::path folder =
        std::filesystem::path(server.homeDirectory()) / "config" / ORVO_APPLICATION_NAME;
    std::filesystem::create_directories(folder);
    std::ofstream out(folder / (std::string(ORVO_BUNDLE_IDENTIFIER) + ".plist"));
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<plist version=\"1.0\"><dict>"
           "<key>kOrvoState</key><true/>"
           "<key>CapturePermissionStatus</key><integer>3</integer>"
           "<key>DriverSwitchAllowed</key><true/>"
           "<key>DeviceUpdateNotificationv2</key><true/>"
           "</dict></plist>\n";
}

std::set<std::string> pictures(const std::filesystem::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() == ".png") {
            names.insert(entry.path().filename().string());
        }
    }
    return names;
}

TEST(OutputDeviceNoticeEndToEnd, ANewDefaultSinkShowsTheNoticeNamingItAtTheTopRight) {
    const std::filesystem::path program = builtProgram();
    if (!std::filesystem::exists(program)) {
        GTEST_SKIP() << "orvo3d is not built beside the tests: " << program;
    }
    DesktopTestServer server;
    ORVO_REQUIRE_DESKTOP_SERVER(server);
    writeDefaults(server);

    const std::filesystem::path snapshots = std::filesystem::path(server.homeDirectory()) / "snapshots";
    const std::string log = server.homeDirectory() + "/orvo3d.log";
    // The program's own log goes to its error stream; it is kept beside its output for the checks below.
    const pid_t orvo = server.spawn({"env", "ORVO_WINDOW_SERVER=headless", "ORVO_UI_SNAPSHOT_DIR=" + snapshots.string(),
                                     "sh", "-c", "exec \"$0\" 2>&1", program.string()},
                                    log);
    ASSERT_GT(orvo, 0);
    auto programLog = [&] {
        std::ifstream in(log);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };

    ASSERT_TRUE(fnd::test::eventually([&] { return server.defaultSink() == kVirtualSink; }, kPollSeconds))
        << "the virtual device never became the default output\n"
        << programLog();
    // The server's own sink may bring a notice at start-up (it is a virtual output too); only the notice naming the
    // new sink, and where that one settles, count.
    const auto switched = std::filesystem::file_time_type::clock::now();
    server.pactl({"load-module", "module-null-sink", std::string("sink_name=") + kNewSink,
                   std::string("sink_properties=device.description=") + kNewSinkDescription});
    server.pactl({"set-default-sink", kNewSink});

    const std::regex named(std::string("output-device notice: [^\n]*") + kNewSinkDescription);
    const std::regex settled("notice ([0-9]+) slides in to \\(([0-9-]+), ([0-9-]+), ([0-9]+) x ([0-9]+)\\) on a "
                             "screen at \\(([0-9-]+), ([0-9-]+), ([0-9]+) x ([0-9]+)\\)");
    std::smatch place;
    std::string text;
    const bool shown = fnd::test::eventually([&] {
        text = programLog();
        std::smatch notice;
        if (!std::regex_search(text, notice, named)) {
            return false;
        }
        const auto after = text.cbegin() + notice.position(0) + notice.length(0);
        return std::regex_search(after, text.cend(), place, settled);
    }, kPollSeconds);
    ASSERT_TRUE(shown) << "no output-device notice named " << kNewSinkDescription << "\n" << text;

    // Top right: 30 points from the screen's right edge, 40 from its top (the origin is at the bottom left).
    const double x = std::stod(place[2]);
    const double y = std::stod(place[3]);
    const double w = std::stod(place[4]);
    const double h = std::stod(place[5]);
    const double screenX = std::stod(place[6]);
    const double screenY = std::stod(place[7]);
    const double screenW = std::stod(place[8]);
    const double screenH = std::stod(place[9]);
    EXPECT_NEAR(x + w, screenX + screenW - 30, 1);
    EXPECT_NEAR(y + h, screenY + screenH - 40, 1);

    // The picture is written as the notice is ordered front, named after its window number.
    const std::string suffix = "-" + place[1].str() + ".png";
    std::filesystem::path picture;
    fnd::test::eventually([&] {
        for (const std::string& name : pictures(snapshots)) {
            const auto path = snapshots / name;
            std::error_code error;
            if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
                std::filesystem::last_write_time(path, error) >= switched && !error &&
                std::filesystem::file_size(path, error) > 0) {
                picture = path;
                return true;
            }
        }
        return false;
    }, kPollSeconds);
    EXPECT_FALSE(picture.empty()) << "no picture of window " << place[1] << " in " << snapshots;

    ::kill(orvo, SIGTERM);
    server.wait(orvo, 120);
}

} // namespace
