#pragma once

#include "platform/foundation/testsupport/TemporaryHome.h"

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace hal::test {

// A private desktop sound server for one test: its own runtime folder and home (0700, inside a TemporaryHome, so
// that the client library in this process also keeps its files there), started from argument vectors, waited for
// until its socket answers, and ended by its pids. Tests never reach the user's own server.
//
// It runs as users run it: as an ordinary user (a test program that uses it and was started as root becomes the
// test account at its start, see TestAccount), with the server's default settings (shared memory on). It is one of
// two kinds: PulseAudio, or PipeWire with its PulseAudio-protocol server and its session manager (on a private
// session bus of its own, with the hardware monitors off so that it never takes a real device). As on a desktop, a
// system bus with the real-time broker (PrivateSystemBus, running as root) grants the server's threads and the
// program's real-time scheduling. The kind comes from
// ORVO_TEST_SOUND_SERVER ("pulseaudio", the default, or "pipewire"), so that CTest can run the same test on each.
//
// The server has one null sink, "ci_out" (48 kHz, stereo unless `outputChannels` asks for a card's 5.1 or 7.1
// layout), its default output; `extraModules` loads more ("module-null-sink sink_name=..."). Tools started through
// spawn() talk to this server only, and are ended with it (or die with the test, should it crash).
class DesktopTestServer {
public:
    static constexpr const char* kOutputSink = "ci_out";
    static constexpr const char* kKindVariable = "ORVO_TEST_SOUND_SERVER";

    enum class Kind { PulseAudio, PipeWire };
    // The kind ORVO_TEST_SOUND_SERVER names; PulseAudio when it names none.
    static Kind kindFromEnvironment();

    // `graphRates`: on PipeWire, the rates its graph may run at (a desktop set up for hi-res outputs), else only
    // its default clock rate; PulseAudio runs each sink at its own rate either way.
    explicit DesktopTestServer(std::vector<std::string> extraModules = {}, Kind kind = kindFromEnvironment(),
                               std::vector<uint32_t> graphRates = {}, uint32_t outputChannels = 2);
    ~DesktopTestServer();
    DesktopTestServer(const DesktopTestServer&) = delete;
    DesktopTestServer& operator=(const DesktopTestServer&) = delete;

    // Empty when the server runs; else why it could not start.
    const std::string& unavailableReason() const { return reason_; }
    bool isRunning() const { return pid_ > 0; }
    // CI=true: a server that cannot start fails the test instead of skipping it.
    static bool required();

    Kind kind() const { return kind_; }
    const std::string& runtimeDirectory() const { return runtime_; }
    const std::string& homeDirectory() const { return home_.path(); }
    std::string socketPath() const { return runtime_ + "/pulse/native"; }
    // The process that serves the socket.
    pid_t pid() const { return pid_; }
    // Every process of the server (on PipeWire its bus, the server, its session manager and its pulse server).
    const std::vector<pid_t>& processes() const { return daemons_; }

    // Ends the server (SIGTERM, then SIGKILL after a bound), or kills it at once as a crash would (on PipeWire, all
    // three of its processes).
    void stop();
    void kill();
    // A new server on the same folders, as after a crash and a restart; false (with the reason) when it fails.
    bool start();

    // A tool (paplay, parec, pactl ..., or a program by its path) talking to this server; its pid, or -1. Output goes
    // to `stdoutPath` when given, else to the server's log.
    pid_t spawn(const std::vector<std::string>& argv, const std::string& stdoutPath = {});
    // Runs a tool to its end; its exit status, or -1.
    int run(const std::vector<std::string>& argv, std::string* output = nullptr);
    // pactl with these arguments against this server, run to its end; what it printed.
    std::string pactl(const std::vector<std::string>& arguments);
    // The server's default sink by name, as pactl reports it; empty when it names none.
    std::string defaultSink();
    // Ends a spawned tool by its pid.
    void end(pid_t tool);
    // Waits for a spawned tool to finish of its own accord (bounded); its exit status, or -1.
    int wait(pid_t tool, double timeoutSeconds);
    // The end of what the server's processes and the tools without an output of their own printed, for a failure's
    // message: a server or a player that gave up says why there.
    std::string logTail() const;

    // The channel map a sound card gives an output of this width (2, 6 or 8 channels), in pactl's words.
    static std::string channelMapOf(uint32_t channels);

    // A 16-bit stereo WAV file of a sine (for paplay), made at test time; false when it cannot be written.
    static bool writeSineWav(const std::string& path, double frequency, double amplitude, double seconds,
                             uint32_t sampleRate = 48000);
    // A 16-bit stereo WAV file of these samples on both channels.
    static bool writeWav(const std::string& path, const std::vector<float>& samples, uint32_t sampleRate = 48000);
    // A 16-bit stereo WAV file of two channels apart, the shorter one ending in silence.
    static bool writeStereoWav(const std::string& path, const std::vector<float>& left, const std::vector<float>& right,
                               uint32_t sampleRate = 48000);

private:
    std::vector<std::string> environment() const;
    pid_t launch(const std::vector<std::string>& argv, const std::string& outputPath,
                 const std::vector<std::string>& moreEnvironment = {});
    // A server process started and waited for until `socket` answers; its pid, or -1 with the reason set.
    pid_t startDaemon(const std::vector<std::string>& argv, const std::string& socket,
                      const std::vector<std::string>& moreEnvironment = {});
    bool startPulseAudio();
    bool startPipeWire();
    void writePipeWireSettings() const;
    // The module line of the user's sink, at its width.
    std::string outputSinkModule() const;
    std::string busAddress() const { return "unix:path=" + runtime_ + "/bus"; }
    // Ends the server's processes, last started first; `signal` first, SIGKILL after a bound.
    void endDaemons(int signal);

    Kind kind_;
    fnd::test::TemporaryHome home_;
    std::string runtime_;
    std::string log_;
    std::vector<std::string> modules_;
    std::vector<uint32_t> graphRates_;
    uint32_t outputChannels_;
    std::string reason_;
    // The private system bus with the real-time broker (PrivateSystemBus); empty when there is none.
    std::string systemBus_;
    pid_t pid_ = -1;
    // Every process of the server, in the order they started.
    std::vector<pid_t> daemons_;
    std::vector<pid_t> tools_;
};

} // namespace hal::test

// Skips the test (with the reason) when the server did not start, or fails it when CI requires the server.
#define ORVO_REQUIRE_DESKTOP_SERVER(server)                                                                            \
    do {                                                                                                               \
        if (!(server).isRunning()) {                                                                                   \
            if (::hal::test::DesktopTestServer::required()) {                                                          \
                FAIL() << (server).unavailableReason();                                                                \
            }                                                                                                          \
            GTEST_SKIP() << (server).unavailableReason();                                                              \
        }                                                                                                              \
    } while (false)
