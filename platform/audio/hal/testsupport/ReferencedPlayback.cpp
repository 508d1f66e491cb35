/*
 * Plays a product track and a reference track side by side on a test server and records what
 * reaches the real sink. The product goes to the left channel and the reference to the right, so
 * one stereo recording keeps them apart. The tracks are played either by paplay processes or by
 * PulseAudio streams on a threaded main loop in this process, and finished() and the destructor
 * tell the two ways apart by whether that loop exists. playAndRecord() ties it together: the
 * recording first, then the players, then a wait until both have played out, and last the recorded
 * channels.
 */
#include "platform/audio/hal/testsupport/ReferencedPlayback.h"

#include "platform/foundation/testsupport/Eventually.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace hal::test {

namespace {

// In seconds, one bound for connections and streams together: startHere() sets a single deadline
// from it.
constexpr double kConnectBound = 30;

} // namespace

// One in-process track. Once the loop runs, its fields are touched from the loop's thread in the
// callbacks and from the test's thread under the loop's lock, so any new access from outside a
// callback needs that lock too.
struct ReferencedPlayback::Player {
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    Channel signal;
    // 0: left, 1: right.
    size_t channel = 0;
    size_t written = 0;
    bool draining = false;
    bool drained = false;
    // Until this is set, the server's requests for sound are ignored. Otherwise the stream that
    // became ready first would start playing ahead of the other.
    bool armed = false;

    // Hands the server up to `bytes` more, then asks it to play out what it has.
    void write(size_t bytes) {
        // A frame is two floats, 8 bytes, and only whole frames are written: a request for 4100
        // bytes gives 512 frames, or fewer when the signal has less left.
        const size_t frames = std::min(bytes / (2 * sizeof(float)), signal.size() - written);
        if (frames > 0) {
            std::vector<float> interleaved(frames * 2, 0.0f);
            for (size_t i = 0; i < frames; ++i) {
                // The other channel keeps its zeros, so any sound found there in the recording
                // came from elsewhere.
                interleaved[2 * i + channel] = signal[written + i];
            }
            pa_stream_write(stream, interleaved.data(), interleaved.size() * sizeof(float), nullptr, 0,
                            PA_SEEK_RELATIVE);
            written += frames;
        }
        // The drain may be asked for once only, and only after the last frame is written; its
        // callback is what marks the track as played out.
        if (written == signal.size() && !draining) {
            draining = true;
            if (pa_operation* operation = pa_stream_drain(stream, &Player::playedOut, this)) {
                pa_operation_unref(operation);
            }
        }
    }
    static void writable(pa_stream*, size_t bytes, void* self) {
        auto* player = static_cast<Player*>(self);
        if (player->armed) {
            player->write(bytes);
        }
    }
    static void playedOut(pa_stream*, int, void* self) { static_cast<Player*>(self)->drained = true; }
};

ReferencedPlayback::ReferencedPlayback(DesktopTestServer& server, Channel product, Channel reference, Players players,
                                       const std::string& realSink)
    : server_(server) {
    if (players == Players::OwnProcesses) {
        startProcesses(product, reference, realSink);
    } else {
        startHere(product, reference, realSink);
    }
}

// An empty signal gets neither a file nor a process. On an error, a process that did start stays
// in processes_ for the destructor to end.
void ReferencedPlayback::startProcesses(Channel& product, Channel& reference, const std::string& realSink) {
    // Counted over the whole program, so that two playbacks on one server, such as a reference
    // with a lead and the product after it, do not overwrite each other's files.
    static int played = 0;
    const std::string stem = server_.homeDirectory() + "/referenced-" + std::to_string(++played);
    const Channel none;
    const std::string productFile = stem + "-product.wav";
    const std::string referenceFile = stem + "-reference.wav";
    if ((!product.empty() && !DesktopTestServer::writeStereoWav(productFile, product, none)) ||
        (!reference.empty() && !DesktopTestServer::writeStereoWav(referenceFile, none, reference))) {
        error_ = "the players' sounds could not be written";
        return;
    }
    // Taken before the processes are started, so that no sound can be earlier than the start time.
    startTime_ = SinkMonitorRecording::monotonicSeconds();
    if (!product.empty()) {
        processes_[0] = server_.spawn({"paplay", "--property=application.name=orvo-test-tone", productFile});
    }
    if (!reference.empty()) {
        processes_[1] =
            server_.spawn({"paplay", "-d", realSink, "--property=application.name=orvo-test-reference", referenceFile});
    }
    if ((!product.empty() && processes_[0] <= 0) || (!reference.empty() && processes_[1] <= 0)) {
        error_ = "paplay could not be started";
    }
}

// Holds the loop's lock from here to the end, except while waitUntil sleeps. Each stage runs only
// while error_ is empty, so the first failure is the one reported, and what was made by then is
// left to the destructor.
void ReferencedPlayback::startHere(Channel& product, Channel& reference, const std::string& realSink) {
    loop_ = pa_threaded_mainloop_new();
    pa_threaded_mainloop_start(loop_);
    pa_threaded_mainloop_lock(loop_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kConnectBound);
    // Polled, not waited for: a server that never answers must not hold the test past the bound.
    const auto waitUntil = [&](auto ready) {
        while (!ready()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            // The loop's thread needs the lock to handle the server's answers; without letting go
            // of it here, no state would ever change.
            pa_threaded_mainloop_unlock(loop_);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            pa_threaded_mainloop_lock(loop_);
        }
        return true;
    };
    const std::string address = "unix:" + server_.socketPath();
    const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, uint32_t(TrackFigures::kRate), 2};
    const char* names[2] = {"orvo-test-tone", "orvo-test-reference"};
    Channel* signals[2] = {&product, &reference};
    for (size_t p = 0; p < 2; ++p) {
        if (signals[p]->empty()) {
            continue;
        }
        auto player = std::make_unique<Player>();
        player->channel = p;
        player->signal = std::move(*signals[p]);
        player->context = pa_context_new(pa_threaded_mainloop_get_api(loop_), names[p]);
        // Stored before connecting, so that the destructor frees the context even when the
        // connection fails. The player lives on the heap, so the address given to the callbacks
        // stays valid.
        players_[p] = std::move(player);
        if (pa_context_connect(players_[p]->context, address.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            error_ = std::string(names[p]) + " could not connect";
        }
    }
    // Every player there is; a signal left empty plays nothing.
    const auto all = [&](auto holds) {
        return std::all_of(players_.begin(), players_.end(),
                           [&](const auto& player) { return !player || holds(*player); });
    };
    const auto contextsSettled = [&] {
        return all([](const Player& player) {
            const pa_context_state_t state = pa_context_get_state(player.context);
            // A failed connection counts as settled too, so a refusal ends the wait at once; the
            // check after the wait then tells ready from failed.
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        });
    };
    if (error_.empty() && (!waitUntil(contextsSettled) || !all([](const Player& player) {
            return pa_context_get_state(player.context) == PA_CONTEXT_READY;
        }))) {
        error_ = "the players' connections were refused";
    }
    for (size_t p = 0; p < 2 && error_.empty(); ++p) {
        if (!players_[p]) {
            continue;
        }
        Player& player = *players_[p];
        player.stream = pa_stream_new(player.context, names[p], &format, nullptr);
        pa_stream_set_write_callback(player.stream, &Player::writable, &player);
        // The product's stream goes wherever the default output is, as an application's does; the reference's is
        // bound to the real sink.
        const bool isReference = p == 1;
        // PA_STREAM_DONT_MOVE keeps the reference on the real sink even if something tries to move
        // streams to another one.
        if (pa_stream_connect_playback(player.stream, isReference ? realSink.c_str() : nullptr, nullptr,
                                       isReference ? PA_STREAM_DONT_MOVE : PA_STREAM_NOFLAGS, nullptr, nullptr) < 0) {
            error_ = std::string(names[p]) + " could not play";
        }
    }
    const auto streamsSettled = [&] {
        return all([](const Player& player) {
            const pa_stream_state_t state = pa_stream_get_state(player.stream);
            return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
        });
    };
    if (error_.empty() && (!waitUntil(streamsSettled) || !all([](const Player& player) {
            return pa_stream_get_state(player.stream) == PA_STREAM_READY;
        }))) {
        error_ = "the players' streams were refused";
    }
    if (error_.empty()) {
        // Both first writes in one go, so that the server starts both streams at the same moment.
        startTime_ = SinkMonitorRecording::monotonicSeconds();
        for (auto& player : players_) {
            if (player) {
                player->armed = true;
                // Writes what the server has room for now, in place of the requests ignored while
                // the player was not armed; the write callback supplies the rest.
                player->write(pa_stream_writable_size(player->stream));
            }
        }
    }
    pa_threaded_mainloop_unlock(loop_);
}

ReferencedPlayback::~ReferencedPlayback() {
    for (const pid_t process : processes_) {
        if (process > 0) {
            server_.end(process);
        }
    }
    if (!loop_) {
        return;
    }
    // Stopped first, and without the lock held, because stopping waits for the loop's thread to
    // end. After that no callback can run, so the players can be taken apart without locking. The
    // loop itself goes last, as the contexts use it.
    pa_threaded_mainloop_stop(loop_);
    for (auto& player : players_) {
        if (!player) {
            continue;
        }
        // There is no stream when startHere() failed before it came to this player.
        if (player->stream) {
            pa_stream_set_write_callback(player->stream, nullptr, nullptr);
            pa_stream_disconnect(player->stream);
            pa_stream_unref(player->stream);
        }
        pa_context_disconnect(player->context);
        pa_context_unref(player->context);
    }
    pa_threaded_mainloop_free(loop_);
}

// Meant to be polled: it does not block until the end. It also returns false after an error, so a
// caller has to look at error() as well or it would wait for nothing.
bool ReferencedPlayback::finished() {
    if (!error_.empty()) {
        return false;
    }
    if (!loop_) {
        for (pid_t& process : processes_) {
            if (process <= 0) {
                continue;
            }
            const int status = server_.wait(process, 0);
            if (status < 0) {
                return false;
            }
            // Forgotten once it has ended, so that neither the next poll nor the destructor acts
            // on a process id that is no longer ours.
            process = -1;
            if (status != 0) {
                error_ = "paplay ended with " + std::to_string(status);
                return false;
            }
        }
        return true;
    }
    pa_threaded_mainloop_lock(loop_);
    const bool done =
        std::all_of(players_.begin(), players_.end(), [](const auto& player) { return !player || player->drained; });
    pa_threaded_mainloop_unlock(loop_);
    return done;
}

std::optional<ReferencedPlayback::Tracks>
ReferencedPlayback::playAndRecord(DesktopTestServer& server, Channel product, Channel reference, double boundSeconds,
                                  std::string* error,
                                  const std::function<void(const SinkMonitorRecording&)>& whilePlaying, Players players,
                                  double referenceLeadSeconds) {
    const auto fail = [&](const std::string& why) -> std::optional<Tracks> {
        if (error) {
            *error = why;
        }
        return std::nullopt;
    };
    // It records from the moment its stream is ready, though the monitor may hand the frames over later.
    const SinkMonitorRecording recording(server);
    if (!recording.error().empty()) {
        return fail("the real sink could not be recorded: " + recording.error());
    }
    Tracks tracks;
    {
        // A reference with a lead plays alone until that much of it was heard.
        std::unique_ptr<ReferencedPlayback> ahead;
        if (referenceLeadSeconds > 0) {
            ahead = std::make_unique<ReferencedPlayback>(server, Channel(), std::move(reference), players);
            if (!ahead->error().empty()) {
                return fail(ahead->error());
            }
            // Start time and recording share the monotonic clock: with a start at 100.0 and a lead
            // of 1.5, the product starts once the recording has reached 101.5.
            if (!recording.waitUntilHeard(ahead->startTime() + referenceLeadSeconds)) {
                return fail("the reference was not heard");
            }
        }
        // With a lead, the reference has already been moved into the playback ahead, so this one
        // gets an empty signal in its place and plays the product alone.
        ReferencedPlayback playback(server, std::move(product), ahead ? Channel() : std::move(reference), players);
        if (!playback.error().empty()) {
            return fail(playback.error());
        }
        tracks.playStart = playback.startTime();
        if (whilePlaying) {
            // Runs on the calling thread, and the time it takes does not count against
            // boundSeconds, which starts afterwards.
            whilePlaying(recording);
        }
        // An error counts as done, so that a failed player does not use up the whole bound; the
        // loop below then reports it.
        const auto done = [&](ReferencedPlayback* p) { return !p || p->finished() || !p->error().empty(); };
        if (!fnd::test::eventually([&] { return done(&playback) && done(ahead.get()); }, boundSeconds)) {
            return fail("the players did not play out within " + std::to_string(boundSeconds) + " s");
        }
        for (ReferencedPlayback* p : {&playback, ahead.get()}) {
            if (p && !p->error().empty()) {
                return fail(p->error());
            }
        }
    }
    // Half a second past the moment both played out, however late the machine runs.
    if (!recording.waitUntilHeard(SinkMonitorRecording::monotonicSeconds() + 0.5)) {
        return fail("the recording stopped: " + recording.error());
    }
    auto channels = recording.channels();
    tracks.product = std::move(channels[0]);
    tracks.reference = std::move(channels[1]);
    tracks.recordingStart = recording.firstFrameTime();
    return tracks;
}

// The phase starts at zero, so the tone sets in without a jump; `amplitude` is the peak. A part of
// a frame at the end is dropped, and `seconds` must not be negative, as it becomes an unsigned
// size.
Channel sineSignal(double frequency, double amplitude, double seconds) {
    Channel samples(size_t(seconds * TrackFigures::kRate));
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = float(amplitude * std::sin(2 * M_PI * frequency * double(i) / TrackFigures::kRate));
    }
    return samples;
}

} // namespace hal::test
