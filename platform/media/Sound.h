#pragma once

#include "platform/foundation/Bundle.h"
#include "platform/media/FilePlaybackEngine.h"

#include <memory>
#include <string>

namespace media {

class Sound;

// Told when a sound ends: finishedPlaying is false when stop() cut it short.
class SoundDelegate {
public:
    virtual ~SoundDelegate() = default;
    virtual void soundDidFinishPlaying(Sound& sound, bool finishedPlaying) = 0;
};

// A short interface sound (an MP3 or any file the layer plays) from the program's resources, played on the default
// output (in system-wide mode that is the virtual device). Each sound has its own output, so several play at once.
// Main thread only; the delegate is told on the main queue.
class Sound : private FilePlaybackEngine::Delegate, public std::enable_shared_from_this<Sound> {
public:
    // The resource "name" (with its extension, as in ".pop3.mp3") of the bundle, or null when there is none; the
    // name cannot leave the bundle's resources folder.
    static std::shared_ptr<Sound> soundNamed(const std::string& name,
                                             const std::shared_ptr<const fnd::Bundle>& bundle = fnd::Bundle::main());
    static std::shared_ptr<Sound> soundWithContentsOfURL(const fnd::Url& url);
    ~Sound() override;

    void setDelegate(std::weak_ptr<SoundDelegate> delegate) { delegate_ = std::move(delegate); }
    // Starts from the beginning (again, when it was playing); false when the output cannot start.
    bool play();
    // Stops it; the delegate hears finishedPlaying false. Nothing when it does not play.
    bool stop();
    bool isPlaying() const;
    const fnd::Url& url() const { return url_; }

private:
    explicit Sound(fnd::Url url) : url_(std::move(url)) {}
    void renderingComplete(FilePlaybackEngine& engine) override;
    void finish(bool finishedPlaying);

    struct Forwarder;
    const fnd::Url url_;
    std::shared_ptr<Forwarder> forwarder_;
    std::unique_ptr<FilePlaybackEngine> engine_;
    std::weak_ptr<SoundDelegate> delegate_;
};

} // namespace media
