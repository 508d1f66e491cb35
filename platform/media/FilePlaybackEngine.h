#pragma once

#include "platform/foundation/Expected.h"
#include "platform/foundation/Url.h"

#include <memory>

namespace media {

// Plays one local file at a time on the default output device, at the file's own rate and channel count (the
// device layer converts when the device runs otherwise): play, pause, resume, stop, seek, and the times. The
// delegate hears, on the main queue, that rendering started, that the file played to its end, and that the
// output configuration changed (the default output device changed under it). Main thread only.
class FilePlaybackEngine {
public:
    static constexpr const char* kErrorDomain = "media.FilePlaybackEngine";

    class Delegate {
    public:
        virtual ~Delegate() = default;
        virtual void renderingStarted(FilePlaybackEngine& /*engine*/) {}
        virtual void renderingComplete(FilePlaybackEngine& /*engine*/) {}
        virtual void outputConfigurationChanged(FilePlaybackEngine& /*engine*/) {}
    };

    explicit FilePlaybackEngine(std::weak_ptr<Delegate> delegate);
    ~FilePlaybackEngine();
    FilePlaybackEngine(const FilePlaybackEngine&) = delete;
    FilePlaybackEngine& operator=(const FilePlaybackEngine&) = delete;

    // Stops what plays and starts the file from its beginning; an error (code: the status) when the file cannot
    // be opened or the output cannot start.
    fnd::Status play(const fnd::Url& url);
    void pause();
    void resume();
    void stop();
    bool isPlaying() const;
    bool isPaused() const;
    bool isStopped() const;

    // Seconds; 0 without a file.
    double totalTime() const;
    double currentTime() const;
    // Continues from `seconds` (clamped to the file), playing or paused as before.
    fnd::Status seek(double seconds);

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace media
