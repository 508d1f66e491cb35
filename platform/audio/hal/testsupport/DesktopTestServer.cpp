#include "platform/audio/hal/testsupport/DesktopTestServer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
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
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

extern char** environ;

namespace hal::test {

namespace {

constexpr auto kStartBound = std::chrono::seconds(15);
constexpr auto kStopBound = std::chrono::seconds(5);
constexpr auto kPoll = std::chrono::milliseconds(10);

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

DesktopTestServer::DesktopTestServer(std::vector<std::string> extraModules)
    : home_("orvo-desktop"), runtime_(home_.path() + "/runtime"), log_(home_.path() + "/server.log"),
      modules_(std::move(extraModules)) {
    ::chmod(home_.path().c_str(), 0700);
    ::mkdir(runtime_.c_str(), 0700);
    ::chmod(runtime_.c_str(), 0700);
    if (::geteuid() == 0) {
        std::cerr << "DesktopTestServer: running the sound server as root\n";
    }
    start();
}

DesktopTestServer::~DesktopTestServer() {
    for (pid_t tool : tools_) {
        ::kill(tool, SIGKILL);
        reap(tool, kStopBound);
    }
    stop();
}

std::vector<std::string> DesktopTestServer::environment() const {
    const char* path = std::getenv("PATH");
    return {"PATH=" + std::string(path ? path : "/usr/bin:/bin"),
            "HOME=" + home_.path(),
            "XDG_RUNTIME_DIR=" + runtime_,
            "XDG_CONFIG_HOME=" + home_.configHome(),
            "PULSE_SERVER=unix:" + socketPath(),
            "LANG=C"};
}

pid_t DesktopTestServer::launch(const std::vector<std::string>& argv, const std::string& outputPath) {
    const std::string program = argv.empty() ? std::string() : which(argv[0]);
    if (program.empty()) {
        return -1;
    }
    std::vector<std::string> env = environment();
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
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, log_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

bool DesktopTestServer::start() {
    if (pid_ > 0) {
        return true;
    }
    reason_.clear();
    std::vector<std::string> argv = {"pulseaudio",
                                     "-n",
                                     "--daemonize=no",
                                     "--exit-idle-time=-1",
                                     "--use-pid-file=no",
                                     // Blocks clients hand over in shared memory can trip the server's own pool
                                     // accounting when clients come and go under load (it aborts); sockets carry the
                                     // same audio.
                                     "--disable-shm=yes",
                                     "-L",
                                     "module-native-protocol-unix auth-anonymous=1",
                                     "-L",
                                     "module-null-sink sink_name=ci_out rate=48000 channels=2"};
    for (const auto& m : modules_) {
        argv.push_back("-L");
        argv.push_back(m);
    }
    if (which("pulseaudio").empty()) {
        reason_ = "pulseaudio is not installed";
        return false;
    }
    ::unlink(socketPath().c_str());
    const pid_t pid = launch(argv, log_);
    if (pid <= 0) {
        reason_ = "pulseaudio could not be started";
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + kStartBound;
    while (!answers(socketPath())) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            reason_ = "pulseaudio ended at start: " + tail(log_);
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            reap(pid, kStopBound);
            reason_ = "pulseaudio did not open its socket: " + tail(log_);
            return false;
        }
        std::this_thread::sleep_for(kPoll);
    }
    pid_ = pid;
    return true;
}

void DesktopTestServer::stop() {
    if (pid_ <= 0) {
        return;
    }
    ::kill(pid_, SIGTERM);
    if (!reap(pid_, kStopBound)) {
        ::kill(pid_, SIGKILL);
        reap(pid_, kStopBound);
    }
    pid_ = -1;
}

void DesktopTestServer::kill() {
    if (pid_ <= 0) {
        return;
    }
    ::kill(pid_, SIGKILL);
    reap(pid_, kStopBound);
    pid_ = -1;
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
    const auto frames = static_cast<uint32_t>(samples.size());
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
    for (float v : samples) {
        const auto sample = static_cast<int16_t>(std::lround(std::clamp(double(v), -1.0, 1.0) * 32767.0));
        u16(static_cast<uint16_t>(sample));
        u16(static_cast<uint16_t>(sample));
    }
    return static_cast<bool>(out);
}

} // namespace hal::test
