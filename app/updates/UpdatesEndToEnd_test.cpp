// The installed program updates itself, as a user meets it. The build is installed with `cmake --install` into a
// temporary prefix the user owns (a stranger's when the tests run as root, so that the prefix is not root's),
// whose deployment file names a loopback TLS update service (the test authority as its anchor). On an X display
// with a window manager, the start-up check finds a newer build offered; a click on "Install" downloads it, the
// privileged helper's in-process road checks its SHA-256 and swaps it in, and "Quit and Relaunch" starts the new
// file. A wrong hash is refused with the failure alert and leaves the tree as it was.

#include "app/mainwindow/testsupport/BuiltProgram.h"
#include "app/updates/testsupport/UpdateServiceFixture.h"

#include "frameworks/communicator/testsupport/RequestRecorder.h"
#include "platform/foundation/Process.h"
#include "platform/security/Digest.h"
#include "platform/system/testsupport/TestArchive.h"
#include "platform/ui/testsupport/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ui::test::XvfbDisplay;

constexpr const char* kCheckPath = "/v1/native/queryupdate/";
constexpr const char* kDownloadPath = "/downloads/orvo3d-update.tar";
// The user the program runs as when the tests run as root ("nobody").
constexpr uid_t kStranger = 65534;
// The program's start-up check comes a minute after the launch chain reaches the update service.
constexpr auto kCheckBound = std::chrono::seconds(200);
constexpr auto kStepBound = std::chrono::seconds(90);
// The first button of an alert (its rightmost), from the window's bottom-right corner.
constexpr int kFirstButtonFromRight = 38 + 49;
constexpr int kButtonFromBottom = 16 + 12;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::seconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return true;
}

// The Info value after `key` replaced by `value` in a property list's text.
std::string withInfoValue(const std::string& plist, const std::string& key, const std::string& value) {
    std::smatch match;
    const std::regex entry("<key>" + key + "</key>\\s*<string>([^<]*)</string>");
    if (!std::regex_search(plist, match, entry)) {
        return plist;
    }
    const size_t at = size_t(match.position(1));
    return plist.substr(0, at) + value + plist.substr(at + size_t(match.length(1)));
}

std::string infoValue(const std::string& plist, const std::string& key) {
    std::smatch match;
    const std::regex entry("<key>" + key + "</key>\\s*<string>([^<]*)</string>");
    return std::regex_search(plist, match, entry) ? match[1].str() : std::string();
}

// The number after "NAME=" in xdotool's shell output; 0 when there is none.
int shellValue(const std::string& text, const std::string& name) {
    const size_t at = text.find(name + "=");
    return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + name.size() + 1);
}

class UpdatesEndToEnd : public testing::Test {
protected:
    void SetUp() override {
        built_ = mainwindowtest::builtProgram();
        if (!fs::exists(built_)) {
            GTEST_SKIP() << "orvo3d is not built beside the tests: " << built_;
        }
        ORVO_SKIP_WITHOUT_XVFB(XvfbDisplay::WindowManager::Openbox);
#if defined(__SANITIZE_ADDRESS__)
        // The offered build is the installed tree itself, and the address sanitizer's program alone is about 1 GB:
        // over the 512 MB any download may be, so the offer could only be refused.
        GTEST_SKIP() << "the sanitizer build's tree is larger than an update download may be";
#endif
        if (geteuid() == 0 && !fs::exists("/usr/bin/setpriv")) {
            GTEST_SKIP() << "the tests run as root and setpriv is missing to run the program as a user";
        }
        std::string pattern = (fs::temp_directory_path() / "orvo-updates-e2e-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        fs::permissions(root_, fs::perms(0755));
        prefix_ = root_ / "prefix";
        home_ = root_ / "home";
        ASSERT_NO_FATAL_FAILURE(install());
        ASSERT_NO_FATAL_FAILURE(writeDeployment());
        ASSERT_NO_FATAL_FAILURE(writeHome());
    }

    void TearDown() override {
        if (program_ && program_->isRunning()) {
            program_->terminate();
            program_->waitUntilExit();
        }
        program_.reset();
        endProgramsOfThePrefix();
        display_.reset();
        server_.stop();
        if (!root_.empty()) {
            std::error_code ignored;
            fs::remove_all(root_, ignored);
        }
    }

    // The program leaves its helper running for the session; the test's copies end with the test. Before SetUp made
    // the prefix (a skip) there is nothing of the test's: an empty prefix would match every program.
    void endProgramsOfThePrefix() const {
        if (prefix_.empty()) {
            return;
        }
        std::error_code error;
        for (const auto& entry : fs::directory_iterator("/proc", error)) {
            const std::string name = entry.path().filename().string();
            if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
                continue;
            }
            std::error_code unreadable;
            const std::string exe = fs::read_symlink(entry.path() / "exe", unreadable).string();
            if (!unreadable && exe.rfind(prefix_.string() + "/", 0) == 0) {
                ::kill(std::stoi(name), SIGKILL);
            }
        }
    }

    void install() {
        fnd::Process::Options options;
        options.arguments = {"cmake", "--install", built_.parent_path().parent_path().string(), "--prefix",
                             prefix_.string()};
        options.timeout = 600;
        auto result = fnd::Process::run(options);
        ASSERT_TRUE(result && result->succeeded()) << (result ? result->standardError : std::string("no cmake"));
        ASSERT_TRUE(fs::exists(prefix_ / "bin/orvo3d"));
        ASSERT_TRUE(fs::exists(prefix_ / "share/orvo3d/Info.plist"));
    }

    void writeDeployment() {
        const fs::path bundle = prefix_ / "share/orvo3d";
        const std::vector<std::string> anchors = server_.trustAnchorsPem();
        ASSERT_FALSE(anchors.empty());
        std::ofstream(bundle / "anchor.pem") << anchors.front();
        auto entry = [](const std::string& key, const std::string& value) {
            return "<key>" + key + "</key><string>" + value + "</string>";
        };
        std::ofstream(bundle / "Secrets.plist") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">"
                                                   "<dict>"
                                                << entry("UpdateCheckURL", server_.url(kCheckPath).absoluteString())
                                                << entry("TrustAnchors", "anchor.pem") << "</dict></plist>\n";
        fs::permissions(bundle / "Secrets.plist", fs::perms(0600));
    }

    // The home the program runs in: the Dock question answered, checks for updates on.
    void writeHome() {
        const fs::path defaults =
            home_ / "config" / ORVO_APPLICATION_NAME / (std::string(ORVO_BUNDLE_IDENTIFIER) + ".plist");
        fs::create_directories(defaults.parent_path());
        fs::create_directories(home_ / "runtime");
        fs::permissions(home_ / "runtime", fs::perms(0700));
        std::ofstream(defaults) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                << "<key>" << OVRouter::kDockAlertHandler << "</key><false/><key>"
                                << OVRouter::kVisibilityOfDock << "</key><false/>"
                                << "<key>ovcheckForUpdateState</key><true/></dict></plist>\n";
    }

    // Hands the whole temporary tree to the user the program runs as.
    void chownTree() {
        if (geteuid() != 0) {
            return;
        }
        for (auto it = fs::recursive_directory_iterator(root_); it != fs::recursive_directory_iterator(); ++it) {
            ASSERT_EQ(lchown(it->path().c_str(), kStranger, kStranger), 0) << it->path();
        }
        ASSERT_EQ(lchown(root_.c_str(), kStranger, kStranger), 0);
    }

    // The installed product as an archive of the next version; its hash, or a wrong one, in the service's offer.
    void offerNextVersion(bool rightHash) {
        sys::test::TestArchive archive(sys::test::TestArchive::Format::Tar);
        const std::string info = readFile(prefix_ / "share/orvo3d/Info.plist");
        installedVersion_ = infoValue(info, "CFBundleShortVersionString");
        installedBuild_ = infoValue(info, "CFBundleVersion");
        offeredBuild_ = std::to_string(std::stoll(installedBuild_.empty() ? "0" : installedBuild_) + 1);
        offeredVersion_ = installedVersion_ + ".1";
        const std::vector<fs::path> items = {"bin/orvo3d", "bin/Orvo3DHelper", "bin/OrvoPlayer", "lib/orvo3d",
                                             "share/orvo3d"};
        for (const fs::path& item : items) {
            if (!fs::exists(prefix_ / item)) {
                continue;
            }
            if (!fs::is_directory(prefix_ / item)) {
                archive.file(item.string(), readFile(prefix_ / item), 0755);
                continue;
            }
            for (auto it = fs::recursive_directory_iterator(prefix_ / item); it != fs::recursive_directory_iterator();
                 ++it) {
                const std::string relative = fs::relative(it->path(), prefix_).string();
                const std::string name = it->path().filename().string();
                if (name == "Secrets.plist" || name == "anchor.pem") {
                    continue;
                }
                if (it->is_symlink()) {
                    archive.symlink(relative, fs::read_symlink(it->path()).string());
                } else if (it->is_directory()) {
                    archive.folder(relative);
                } else if (relative == "share/orvo3d/Info.plist") {
                    archive.file(relative, withInfoValue(withInfoValue(info, "CFBundleVersion", offeredBuild_),
                                                         "CFBundleShortVersionString", offeredVersion_));
                } else {
                    const auto permissions = fs::status(it->path()).permissions();
                    archive.file(relative, readFile(it->path()), static_cast<mode_t>(permissions) & 0755);
                }
            }
        }
        const fs::path served = root_ / "served.tar";
        const fnd::Status written = archive.write(served.string());
        ASSERT_TRUE(written.ok()) << written.error().localizedDescription();
        const std::string bytes = readFile(served);
        fs::remove(served);
        server_.answer(kDownloadPath, {200, bytes, "application/x-tar"});
        const std::string hashed = rightHash ? bytes : bytes + "tampered";
        server_.answerJson(
            kCheckPath,
            fnd::Value(fnd::Dictionary{
                {"ResponseStatus", fnd::Value(1)},
                {"AppVersionAvailable", fnd::Value(offeredVersion_)},
                {"DownloadURL", fnd::Value(server_.url(kDownloadPath).absoluteString())},
                {"DownloadSHA256", fnd::Value(sec::Digest::sha256Hex(fnd::Data(hashed.begin(), hashed.end())))},
            }));
    }

    void launch() {
        std::string why;
        display_ = XvfbDisplay::start(XvfbDisplay::WindowManager::Openbox, &why);
        ASSERT_TRUE(display_) << why;
        ASSERT_NO_FATAL_FAILURE(chownTree());
        fnd::Process::Options options;
        if (geteuid() == 0) {
            options.arguments = {"setpriv", "--reuid=" + std::to_string(kStranger),
                                 "--regid=" + std::to_string(kStranger), "--clear-groups", "--"};
        }
        // Its output goes to a log in its home, for a failure's message.
        options.arguments.insert(options.arguments.end(),
                                 {"sh", "-c", "exec \"$0\" >>\"$1\" 2>&1", (prefix_ / "bin/orvo3d").string(),
                                  (home_ / "orvo3d.log").string()});
        options.environment = {
            {"HOME", home_.string()},
            {"XDG_CONFIG_HOME", (home_ / "config").string()},
            {"XDG_DATA_HOME", (home_ / "data").string()},
            {"XDG_CACHE_HOME", (home_ / "cache").string()},
            {"XDG_STATE_HOME", (home_ / "state").string()},
            {"XDG_RUNTIME_DIR", (home_ / "runtime").string()},
            {"PULSE_SERVER", "unix:" + (home_ / "runtime/no-sound-server").string()},
            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (home_ / "runtime/no-bus").string()},
            {"DISPLAY", display_->name()},
            {"ORVO_WINDOW_SERVER", "sdl"},
        };
        options.timeout = 280;
        auto launched = fnd::Process::launch(options, {});
        ASSERT_TRUE(launched) << "orvo3d could not be started";
        program_ = *launched;
    }

    // A visible window of the program with no title: the alerts hide theirs.
    std::string alertWindow() const {
        std::istringstream found(display_->run({"xdotool", "search", "--onlyvisible", "--classname", "orvo3d"}));
        for (std::string id; found >> id;) {
            if (display_->run({"xdotool", "getwindowname", id}) == "\n") {
                return id;
            }
        }
        return {};
    }

    // Every entry under the prefix with its size and contents' hash, the deployment files included.
    std::string treeListing() const {
        std::string listing;
        for (auto it = fs::recursive_directory_iterator(prefix_); it != fs::recursive_directory_iterator(); ++it) {
            listing += fs::relative(it->path(), prefix_).string();
            if (it->is_regular_file() && !it->is_symlink()) {
                const std::string bytes = readFile(it->path());
                listing += " " + sec::Digest::sha256Hex(fnd::Data(bytes.begin(), bytes.end()));
            }
            listing += "\n";
        }
        return listing;
    }

    std::string logs() const { return "program:\n" + readFile(home_ / "orvo3d.log"); }

    bool clickFirstButtonOfNewAlert(std::string* clicked) {
        std::string window;
        if (!waitUntil([&] { return !(window = alertWindow()).empty() && window != *clicked; }, kStepBound)) {
            return false;
        }
        *clicked = window;
        // Once two looks find the window at the same size: a window just shown may still be sized.
        std::string before;
        return waitUntil(
            [&] {
                const std::string geometry = display_->run({"xdotool", "getwindowgeometry", "--shell", window});
                const bool still = !geometry.empty() && geometry == before;
                before = geometry;
                if (still) {
                    display_->run({"xdotool", "mousemove", "--sync", "--window", window,
                                   std::to_string(shellValue(geometry, "WIDTH") - kFirstButtonFromRight),
                                   std::to_string(shellValue(geometry, "HEIGHT") - kButtonFromBottom), "click", "1"});
                }
                return still;
            },
            kStepBound);
    }

    fs::path built_;
    fs::path root_;
    fs::path prefix_;
    fs::path home_;
    comm::test::RequestRecorder server_{comm::test::RequestRecorder::Transport::Https};
    std::unique_ptr<XvfbDisplay> display_;
    std::shared_ptr<fnd::Process> program_;
    std::string installedVersion_;
    std::string installedBuild_;
    std::string offeredVersion_;
    std::string offeredBuild_;
};

TEST_F(UpdatesEndToEnd, InstallsTheOfferedBuildAndRelaunchesIt) {
    ASSERT_NO_FATAL_FAILURE(offerNextVersion(true));
    struct stat old {};
    ASSERT_EQ(stat((prefix_ / "bin/orvo3d").c_str(), &old), 0);
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(waitUntil([&] { return server_.count(kCheckPath) >= 1; }, kCheckBound))
        << "the installed program never asked the deployment's update service\n"
        << logs();
    const auto check = server_.requests(kCheckPath).front();
    EXPECT_EQ(check.json.find("AppVersion") ? check.json.find("AppVersion")->stringValue() : "", installedBuild_);

    std::string clicked;
    ASSERT_TRUE(clickFirstButtonOfNewAlert(&clicked)) << "the offer was never asked about\n" << logs();
    ASSERT_TRUE(waitUntil([&] { return server_.count(kDownloadPath) == 1; }, kStepBound))
        << "\"Install\" downloaded nothing\n"
        << logs();
    ASSERT_TRUE(waitUntil(
        [&] {
            return infoValue(readFile(prefix_ / "share/orvo3d/Info.plist"), "CFBundleShortVersionString") ==
                   offeredVersion_;
        },
        kStepBound))
        << "the offered build was not put in place\n"
        << logs();
    // "Quit and Relaunch".
    ASSERT_TRUE(clickFirstButtonOfNewAlert(&clicked)) << "the update never said it was complete\n" << logs();
    struct stat installed {};
    ASSERT_EQ(stat((prefix_ / "bin/orvo3d").c_str(), &installed), 0);
    EXPECT_NE(installed.st_ino, old.st_ino) << "the program file was not replaced";
    const std::string proc = "/proc/" + std::to_string(program_->processIdentifier()) + "/exe";
    struct stat running {};
    EXPECT_TRUE(
        waitUntil([&] { return stat(proc.c_str(), &running) == 0 && running.st_ino == installed.st_ino; }, kStepBound))
        << "the relaunched process does not run the installed file\n"
        << logs();
    EXPECT_TRUE(waitUntil([&] { return !display_->visibleWindow("orvo3d", "Orvo 3D").empty(); }, kStepBound))
        << "the relaunched program shows no main window\n"
        << logs();
    EXPECT_TRUE(fs::exists(prefix_ / "share/orvo3d/Secrets.plist")) << "the deployment file is kept";
    for (const auto& entry : fs::recursive_directory_iterator(prefix_)) {
        EXPECT_EQ(entry.path().filename().string().find(".old"), std::string::npos) << entry.path();
    }
}

// A build whose hash is not the one the service named is refused: the failure alert, and the tree as it was.
TEST_F(UpdatesEndToEnd, AWrongHashLeavesTheInstalledTreeAlone) {
    ASSERT_NO_FATAL_FAILURE(offerNextVersion(false));
    const std::string before = treeListing();
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(waitUntil([&] { return server_.count(kCheckPath) >= 1; }, kCheckBound))
        << "the installed program never asked the deployment's update service\n"
        << logs();
    std::string clicked;
    ASSERT_TRUE(clickFirstButtonOfNewAlert(&clicked)) << "the offer was never asked about\n" << logs();
    ASSERT_TRUE(waitUntil([&] { return server_.count(kDownloadPath) == 1; }, kStepBound)) << logs();
    ASSERT_TRUE(waitUntil([&] { return logs().find("the update was not installed") != std::string::npos; }, kStepBound))
        << logs();
    // The failure alert's OK.
    ASSERT_TRUE(clickFirstButtonOfNewAlert(&clicked)) << "no failure alert\n" << logs();
    EXPECT_EQ(treeListing(), before);
    EXPECT_TRUE(program_->isRunning()) << "a refused update does not quit";
}

} // namespace
