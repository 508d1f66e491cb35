#pragma once

#include "platform/audio/hal/testsupport/DesktopTestServer.h"
#include "platform/audio/hal/testsupport/SinkMonitorRecording.h"
#include "platform/audio/hal/testsupport/TrackFigures.h"

#include <sys/types.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct pa_threaded_mainloop;

namespace hal::test {

// Two applications started at the same moment, as a user's programs play: one plays the product's signal on the left
// channel into the default output (the product's sink, whose processed sound reaches the real sink), the other the
// reference signal on the right channel straight into the real sink. On the real sink's monitor the left channel is
// then the product's track and the right one the reference's, heard at the same moments through the same server:
// what the product breaks that the reference does not is the product's. Both take the server's default buffering, as
// a plain player does.
//
// The players are programs of their own (paplay) by default, so that nothing the test process does (spawning,
// copying recordings, a device layer of its own in the test) holds them up: a player held up in the test process
// breaks where a desktop's players would not. The reference is given its sink by name, and ReferenceJudge fails a
// product that moved it. With ThisProcess both play from this process, each on a connection of its own, the reference
// bound to the real sink, and start in one go to the frame: for a measure of delay between the two tracks, in a
// process that does nothing else meanwhile.
class ReferencedPlayback {
public:
    // The reference's tone: apart from the product's 1 kHz (and 1.25 kHz) in pitch as well as in channel, so that a
    // product that mixes the two tracks shows; eight periods of it in every 10 ms block, as the product's ten.
    static constexpr double kReferenceFrequency = 800;

    enum class Players { OwnProcesses, ThisProcess };

    // Starts both; error() says why not (bounded). An empty signal plays nothing: a reference alone keeps the real
    // sink's own stream going beside what a test plays otherwise.
    ReferencedPlayback(DesktopTestServer& server, Channel product, Channel reference,
                       Players players = Players::OwnProcesses,
                       const std::string& realSink = DesktopTestServer::kOutputSink);
    ~ReferencedPlayback();
    ReferencedPlayback(const ReferencedPlayback&) = delete;
    ReferencedPlayback& operator=(const ReferencedPlayback&) = delete;

    // Empty while both play or once both played out; else what failed.
    const std::string& error() const { return error_; }
    // Both have played out all they had.
    bool finished();
    // When both were started, in seconds of CLOCK_MONOTONIC.
    double startTime() const { return startTime_; }

    struct Tracks {
        Channel product;
        Channel reference;
        // Where the recording's first frame was, in seconds of CLOCK_MONOTONIC, and when the two started.
        double recordingStart = 0;
        double playStart = 0;
    };
    // Records the real sink's monitor from before both start until half a second after both played out (within
    // `boundSeconds` of starting); `whilePlaying`, when given, runs on this thread once both play, with the recording
    // so far at hand. With a lead, the reference starts first and the product once that much of the reference was
    // heard: a steady reference judged from before the product's first moment (a short stream new on the real sink is
    // no reference: a sink mixes a new stream into what it has already handed its monitor, and cuts its start there).
    // Nothing, with `error` set, when the tools could not record or play.
    static std::optional<Tracks>
    playAndRecord(DesktopTestServer& server, Channel product, Channel reference, double boundSeconds,
                  std::string* error = nullptr,
                  const std::function<void(const SinkMonitorRecording&)>& whilePlaying = {},
                  Players players = Players::OwnProcesses, double referenceLeadSeconds = 0);

private:
    struct Player;

    void startProcesses(Channel& product, Channel& reference, const std::string& realSink);
    void startHere(Channel& product, Channel& reference, const std::string& realSink);

    DesktopTestServer& server_;
    std::array<pid_t, 2> processes_{-1, -1};
    pa_threaded_mainloop* loop_ = nullptr;
    std::array<std::unique_ptr<Player>, 2> players_;
    std::string error_;
    double startTime_ = 0;
};

// A sine of `frequency` at `amplitude`, `seconds` long, at TrackFigures::kRate.
Channel sineSignal(double frequency, double amplitude, double seconds);

} // namespace hal::test
