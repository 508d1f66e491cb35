#include "platform/audio/hal/testsupport/DesktopTestServer.h"

#include "platform/audio/hal/testsupport/PrivateSystemBus.h"
#include "platform/audio/hal/testsupport/TestAccount.h"
#include "platform/foundation/testsupport/BuiltProgramsOfHome.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

namespace hal::test {

namespace {

constexpr auto kStartBound = std::chrono::seconds(15);
constexpr auto kStopBound = std::chrono::seconds(5);
constexpr auto kPoll = std::chrono::milliseconds(10);

// Whether the build only lists the tests (to discover them): that makes no account.
bool listingTests() {
    std::ifstream in("/proc/self/cmdline");
    const std::string arguments((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return arguments.find("--gtest_list_tests") != std::string::npos;
}

// Why the test program is still root, or empty. A program that uses this server becomes the test account before its
// tests start: before any fixture makes a file or starts a process, so that all of it belongs to the account and the
// test can end it; and a peer that checks this process (its user, its program) finds it a user's, as in use.
const std::string& stillRoot() {
    static const std::string why = [] {
        std::string reason;
        // A process the keeper runs as root (a system service's helper) stays root; it makes no keeper of its own.
        if (listingTests() || PrivateSystemBus::isKeepersChild()) {
            return std::string();
        }
        // The system bus and its real-time broker stay root, as on a desktop: readied before this process leaves it.
        PrivateSystemBus::prepare();
        if (TestAccount::becomeIt(&reason)) {
            return std::string();
        }
        return "the test program runs as root: " + reason;
    }();
    return why;
}
[[maybe_unused]] const bool kBecameTestAccount = stillRoot().empty();

bool answers(const std::string& socketPath) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return ok;
}

std::string which(const std::string& program) {
    if (program.find('/') != std::string::npos) {
        return ::access(program.c_str(), X_OK) == 0 ? program : std::string();
    }
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::string candidate = folder + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

std::string tail(const std::string& path) {
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.size() > 600 ? text.substr(text.size() - 600) : text;
}

// Waits for a child to end, up to `bound`; true when it did (and is reaped).
bool reap(pid_t pid, std::chrono::steady_clock::duration bound, int* status = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (true) {
        int s = 0;
        const pid_t r = ::waitpid(pid, &s, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD)) {
            if (status != nullptr) {
                *status = r == pid ? s : -1;
            }
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(kPoll);
    }
}

} // namespace

bool DesktopTestServer::required() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::strcmp(ci, "true") == 0;
}

DesktopTestServer::Kind DesktopTestServer::kindFromEnvironment() {
    const char* kind = std::getenv(kKindVariable);
    return kind != nullptr && std::strcmp(kind, "pipewire") == 0 ? Kind::PipeWire : Kind::PulseAudio;
}

DesktopTestServer::DesktopTestServer(std::vector<std::string> extraModules, Kind kind, std::vector<uint32_t> graphRates,
                                     uint32_t outputChannels)
    : kind_(kind), home_("orvo-desktop"), runtime_(home_.path() + "/runtime"), log_(home_.path() + "/server.log"),
      modules_(std::move(extraModules)), graphRates_(std::move(graphRates)), outputChannels_(outputChannels) {
    ::chmod(home_.path().c_str(), 0700);
    ::mkdir(runtime_.c_str(), 0700);
    ::chmod(runtime_.c_str(), 0700);
    if (!stillRoot().empty()) {
        reason_ = stillRoot();
        return;
    }
    start();
}

DesktopTestServer::~DesktopTestServer() {
    for (pid_t tool : tools_) {
        ::kill(tool, SIGKILL);
        reap(tool, kStopBound);
    }
    // What the tools left behind: the built program starts its helper, which outlives it by design.
    std::error_code unreadable;
    const std::filesystem::path built = std::filesystem::read_symlink("/proc/self/exe", unreadable).parent_path();
    if (!unreadable) {
        fnd::test::endBuiltProgramsOfHome(built, home_.path());
    }
    stop();
}

std::vector<std::string> DesktopTestServer::environment() const {
    const char* path = std::getenv("PATH");
    std::vector<std::string> variables{"PATH=" + std::string(path ? path : "/usr/bin:/bin"),
                                       "HOME=" + home_.path(),
                                       "XDG_RUNTIME_DIR=" + runtime_,
                                       "XDG_CONFIG_HOME=" + home_.configHome(),
                                       "PULSE_SERVER=unix:" + socketPath(),
                                       "LANG=C"};
    if (!systemBus_.empty()) {
        variables.push_back(std::string(PrivateSystemBus::kAddressVariable) + "=" + systemBus_);
    }
    return variables;
}

pid_t DesktopTestServer::launch(const std::vector<std::string>& argv, const std::string& outputPath,
                                const std::vector<std::string>& moreEnvironment) {
    const std::string program = argv.empty() ? std::string() : which(argv[0]);
    if (program.empty()) {
        return -1;
    }
    std::vector<std::string> env = environment();
    env.insert(env.end(), moreEnvironment.begin(), moreEnvironment.end());
    std::vector<char*> args;
    std::vector<char*> envp;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    for (const auto& e : env) {
        envp.push_back(const_cast<char*>(e.c_str()));
    }
    envp.push_back(nullptr);
    const char* output = outputPath.c_str();
    const char* errors = log_.c_str();
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0) {
        return pid;
    }
    // The child of a process with threads: system calls only, until exec.
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(output, O_WRONLY | O_CREAT | O_APPEND, 0600);
    const int err = ::open(errors, O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) {
        ::_exit(127);
    }
    for (const int fd : {in, out, err}) {
        if (fd > 2) {
            ::close(fd);
        }
    }
    // A test that crashes leaves no server or tool behind. It is sent when the thread that started the child ends:
    // tests start theirs from the main thread.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) {
        ::_exit(127);
    }
    ::execve(program.c_str(), args.data(), envp.data());
    ::_exit(127);
}

pid_t DesktopTestServer::startDaemon(const std::vector<std::string>& argv, const std::string& socket,
                                     const std::vector<std::string>& moreEnvironment) {
    const std::string& name = argv.front();
    if (which(name).empty()) {
        reason_ = name + " is not installed";
        return -1;
    }
    if (!socket.empty()) {
        ::unlink(socket.c_str());
    }
    const pid_t pid = launch(argv, log_, moreEnvironment);
    if (pid <= 0) {
        reason_ = name + " could not be started";
        return -1;
    }
    daemons_.push_back(pid);
    const auto deadline = std::chrono::steady_clock::now() + kStartBound;
    while (!socket.empty() && !answers(socket)) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            daemons_.pop_back();
            reason_ = name + " ended at start: " + tail(log_);
            return -1;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            reason_ = name + " did not open its socket: " + tail(log_);
            return -1;
        }
        std::this_thread::sleep_for(kPoll);
    }
    return pid;
}

bool DesktopTestServer::start() {
    if (pid_ > 0) {
        return true;
    }
    if (!stillRoot().empty()) {
        return false;
    }
    reason_.clear();
    // Without it the servers and the program run without real-time threads, as on a desktop without the broker.
    systemBus_ = PrivateSystemBus::start();
    const bool started = kind_ == Kind::PipeWire ? startPipeWire() : startPulseAudio();
    if (!started) {
        endDaemons(SIGKILL);
    }
    return started;
}

std::string DesktopTestServer::channelMapOf(uint32_t channels) {
    switch (channels) {
    case 6:
        return "front-left,front-right,front-center,lfe,rear-left,rear-right";
    case 8:
        return "front-left,front-right,front-center,lfe,rear-left,rear-right,side-left,side-right";
    default:
        return "front-left,front-right";
    }
}

std::string DesktopTestServer::outputSinkModule() const {
    return std::string("module-null-sink sink_name=") + kOutputSink +
           " rate=48000 channels=" + std::to_string(outputChannels_) + " channel_map=" + channelMapOf(outputChannels_);
}

bool DesktopTestServer::startPulseAudio() {
    std::vector<std::string> argv = {"pulseaudio",
                                     "-n",
                                     "--daemonize=no",
                                     "--exit-idle-time=-1",
                                     "--use-pid-file=no",
                                     "-L",
                                     "module-native-protocol-unix auth-anonymous=1",
                                     "-L",
                                     outputSinkModule()};
    for (const auto& m : modules_) {
        argv.push_back("-L");
        argv.push_back(m);
    }
    pid_ = startDaemon(argv, socketPath());
    return pid_ > 0;
}

void DesktopTestServer::writePipeWireSettings() const {
    const std::string config = home_.configHome();
    // The sinks are there before the server's socket answers, as PulseAudio's modules given at its start are: a
    // client that connects at once (a program finding the server back after a crash) sees them.
    std::filesystem::create_directories(config + "/pipewire/pipewire-pulse.conf.d");
    std::ofstream pulse(config + "/pipewire/pipewire-pulse.conf.d/99-private-test-server.conf");
    pulse << "pulse.cmd = [\n";
    pulse << "    { cmd = \"load-module\" args = \"" << outputSinkModule() << "\" flags = [ ] }\n";
    for (const auto& module : modules_) {
        pulse << "    { cmd = \"load-module\" args = \"" << module << "\" flags = [ ] }\n";
    }
    pulse << "]\n";
    if (!graphRates_.empty()) {
        std::filesystem::create_directories(config + "/pipewire/pipewire.conf.d");
        std::ofstream graph(config + "/pipewire/pipewire.conf.d/99-private-test-server.conf");
        graph << "context.properties = {\n    default.clock.allowed-rates = [";
        for (const uint32_t rate : graphRates_) {
            graph << " " << rate;
        }
        graph << " ]\n}\n";
    }
    // The session manager would otherwise take the machine's sound cards and cameras (and ask the system bus for
    // Bluetooth): a private server leaves them to the user's own.
    const std::string manager = config + "/wireplumber";
    std::filesystem::create_directories(manager + "/main.lua.d");
    std::filesystem::create_directories(manager + "/bluetooth.lua.d");
    std::ofstream(manager + "/main.lua.d/99-private-test-server.lua")
        << "alsa_monitor.enabled = false\nv4l2_monitor.enabled = false\nlibcamera_monitor.enabled = false\n";
    std::ofstream(manager + "/bluetooth.lua.d/99-private-test-server.lua") << "bluez_monitor.enabled = false\n";
    // The session manager picks the default output by its own rules; the tests expect "ci_out", as PulseAudio makes
    // its first sink the default. Chosen as the user chooses it, in the manager's state: only the first time, so that
    // after a restart the server comes back with the choice it had, as a user's does.
    const std::string state = home_.path() + "/.local/state/wireplumber";
    if (!std::filesystem::exists(state + "/default-nodes")) {
        std::filesystem::create_directories(state);
        std::ofstream(state + "/default-nodes")
            << "[default-nodes]\ndefault.configured.audio.sink=" << kOutputSink << "\n";
    }
}

bool DesktopTestServer::startPipeWire() {
    const bool first = !std::filesystem::exists(home_.path() + "/.local/state/wireplumber/default-nodes");
    writePipeWireSettings();
    // The session manager needs a session bus; the user's own is never this test's.
    const std::vector<std::string> bus{"DBUS_SESSION_BUS_ADDRESS=" + busAddress()};
    if (startDaemon({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + busAddress()},
                    runtime_ + "/bus") <= 0 ||
        startDaemon({"pipewire"}, runtime_ + "/pipewire-0", bus) <= 0 || startDaemon({"wireplumber"}, {}, bus) <= 0) {
        return false;
    }
    // The session manager puts the user's chosen default back from its state once it is up. A desktop starts it
    // long before any program; here a program that finds the server again at once would make its choice first and
    // have it overwritten. So no client comes in before the choice is back.
    const auto restored = std::chrono::steady_clock::now() + kStartBound;
    for (std::string output; run({"pw-metadata", "-n", "default", "0", "default.configured.audio.sink"}, &output),
                             output.find("default.configured.audio.sink") == std::string::npos;) {
        if (std::chrono::steady_clock::now() >= restored) {
            reason_ = "the session manager never put the default output back: " + tail(log_);
            return false;
        }
        std::this_thread::sleep_for(kPoll);
    }
    pid_ = startDaemon({"pipewire-pulse"}, socketPath(), bus);
    if (pid_ <= 0) {
        return false;
    }
    if (!first) {
        return true;
    }
    // A new server is ready once the session manager has made its choice.
    const auto deadline = std::chrono::steady_clock::now() + kStartBound;
    while (defaultSink() != kOutputSink) {
        if (std::chrono::steady_clock::now() >= deadline) {
            pid_ = -1;
            reason_ = std::string("the session manager never made ") + kOutputSink + " the default: " + tail(log_);
            return false;
        }
        std::this_thread::sleep_for(kPoll);
    }
    return true;
}

void DesktopTestServer::endDaemons(int signal) {
    for (auto daemon = daemons_.rbegin(); daemon != daemons_.rend(); ++daemon) {
        ::kill(*daemon, signal);
        if (!reap(*daemon, kStopBound)) {
            ::kill(*daemon, SIGKILL);
            reap(*daemon, kStopBound);
        }
    }
    daemons_.clear();
    pid_ = -1;
}

void DesktopTestServer::stop() {
    if (pid_ <= 0) {
        return;
    }
    endDaemons(SIGTERM);
}

void DesktopTestServer::kill() {
    if (pid_ <= 0) {
        return;
    }
    endDaemons(SIGKILL);
}

pid_t DesktopTestServer::spawn(const std::vector<std::string>& argv, const std::string& stdoutPath) {
    const pid_t pid = launch(argv, stdoutPath.empty() ? log_ : stdoutPath);
    if (pid > 0) {
        tools_.push_back(pid);
    }
    return pid;
}

int DesktopTestServer::wait(pid_t tool, double timeoutSeconds) {
    int status = 0;
    if (!reap(tool,
              std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                  std::chrono::duration<double>(timeoutSeconds)),
              &status)) {
        return -1;
    }
    tools_.erase(std::remove(tools_.begin(), tools_.end(), tool), tools_.end());
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string DesktopTestServer::logTail() const {
    return tail(log_);
}

std::string DesktopTestServer::pactl(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"pactl"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::string output;
    run(argv, &output);
    return output;
}

std::string DesktopTestServer::defaultSink() {
    std::istringstream lines(pactl({"info"}));
    const std::string label = "Default Sink: ";
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(label, 0) == 0) {
            return line.substr(label.size());
        }
    }
    return {};
}

void DesktopTestServer::end(pid_t tool) {
    ::kill(tool, SIGTERM);
    if (!reap(tool, kStopBound)) {
        ::kill(tool, SIGKILL);
        reap(tool, kStopBound);
    }
    tools_.erase(std::remove(tools_.begin(), tools_.end(), tool), tools_.end());
}

int DesktopTestServer::run(const std::vector<std::string>& argv, std::string* output) {
    const std::string path = home_.path() + "/tool.out";
    ::unlink(path.c_str());
    const pid_t pid = spawn(argv, path);
    if (pid <= 0) {
        return -1;
    }
    const int status = wait(pid, 30.0);
    if (status < 0) {
        end(pid);
    }
    if (output != nullptr) {
        std::ifstream in(path);
        *output = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    return status;
}

bool DesktopTestServer::writeSineWav(const std::string& path, double frequency, double amplitude, double seconds,
                                     uint32_t sampleRate) {
    std::vector<float> samples(static_cast<size_t>(seconds * sampleRate));
    for (size_t f = 0; f < samples.size(); ++f) {
        samples[f] = static_cast<float>(amplitude * std::sin(2.0 * M_PI * frequency * double(f) / sampleRate));
    }
    return writeWav(path, samples, sampleRate);
}

bool DesktopTestServer::writeWav(const std::string& path, const std::vector<float>& samples, uint32_t sampleRate) {
    return writeStereoWav(path, samples, samples, sampleRate);
}

bool DesktopTestServer::writeStereoWav(const std::string& path, const std::vector<float>& left,
                                       const std::vector<float>& right, uint32_t sampleRate) {
    const auto frames = static_cast<uint32_t>(std::max(left.size(), right.size()));
    const uint16_t channels = 2;
    const uint32_t dataBytes = frames * channels * 2;
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(channels);
    u32(sampleRate);
    u32(sampleRate * channels * 2);
    u16(channels * 2);
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    const auto sample = [](const std::vector<float>& channel, size_t frame) {
        const double v = frame < channel.size() ? double(channel[frame]) : 0.0;
        return static_cast<uint16_t>(static_cast<int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0)));
    };
    for (size_t frame = 0; frame < frames; ++frame) {
        u16(sample(left, frame));
        u16(sample(right, frame));
    }
    return static_cast<bool>(out);
}

} // namespace hal::test
