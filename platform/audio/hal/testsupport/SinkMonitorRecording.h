#pragma once

#include "platform/audio/hal/testsupport/DesktopTestServer.h"
#include "platform/audio/hal/testsupport/TrackFigures.h"

#include <array>
#include <cstddef>
#include <string>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

namespace hal::test {

// A sink's monitor on a DesktopTestServer, recorded in this process as float stereo at 48 kHz: what a listener at
// that sink hears, both channels apart. A stretch the server could not hand over (a hole in the recording) is kept
// as silence, where it breaks every track alike. The first frame is dated on CLOCK_MONOTONIC, so that a recording can
// be set against moments of this process: no later than the moment the stream was ready, nor than the median of its
// reads' dates (now, less the stream's latency, less what came before), both of which can only be late (PulseAudio's
// latency leaves out what a monitor holds back).
class SinkMonitorRecording {
public:
    explicit SinkMonitorRecording(const DesktopTestServer& server,
                                  const std::string& sink = DesktopTestServer::kOutputSink);
    ~SinkMonitorRecording();
    SinkMonitorRecording(const SinkMonitorRecording&) = delete;
    SinkMonitorRecording& operator=(const SinkMonitorRecording&) = delete;

    // Empty while it records; else why it does not.
    std::string error() const;
    size_t frames() const;
    // Waits (bounded, turning the main run loop) until the recording holds `frames`.
    bool waitForFrames(size_t frames, double seconds = 60) const;
    // Waits until the recording reaches `moment` (CLOCK_MONOTONIC seconds, now when not given): the monitor hands
    // its frames over only once the sink can no longer mix anything into them, as much as the sink's latency later.
    bool waitUntilHeard(double moment = monotonicSeconds(), double seconds = 60) const;
    // Both channels from frame `from` on.
    std::array<Channel, 2> channels(size_t from = 0) const;
    // When the first frame entered the monitor, in seconds of CLOCK_MONOTONIC; 0 before any was read.
    double firstFrameTime() const;

    static double monotonicSeconds();

private:
    static void readable(pa_stream* stream, size_t bytes, void* self);

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    std::string error_;
    // Under the loop's lock.
    std::array<Channel, 2> channels_;
    std::vector<double> starts_;
    double readyTime_ = 0;
};

} // namespace hal::test
