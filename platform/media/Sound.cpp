#include "platform/media/Sound.h"

namespace media {

// The engine holds its delegate weakly; this keeps the sound's part of it alive as long as the engine.
struct Sound::Forwarder : FilePlaybackEngine::Delegate {
    Sound* sound = nullptr;
    void renderingComplete(FilePlaybackEngine& engine) override {
        if (sound) {
            static_cast<FilePlaybackEngine::Delegate*>(sound)->renderingComplete(engine);
        }
    }
};

std::shared_ptr<Sound> Sound::soundNamed(const std::string& name, const std::shared_ptr<const fnd::Bundle>& bundle) {
    if (!bundle) {
        return nullptr;
    }
    const auto path = bundle->pathForResource(name);
    if (!path) {
        return nullptr;
    }
    return soundWithContentsOfURL(fnd::Url::fileURLWithPath(*path));
}

std::shared_ptr<Sound> Sound::soundWithContentsOfURL(const fnd::Url& url) {
    if (!url.isFileURL()) {
        return nullptr;
    }
    return std::shared_ptr<Sound>(new Sound(url));
}

Sound::~Sound() {
    if (forwarder_) {
        forwarder_->sound = nullptr;
    }
}

bool Sound::play() {
    if (!engine_) {
        forwarder_ = std::make_shared<Forwarder>();
        forwarder_->sound = this;
        engine_ = std::make_unique<FilePlaybackEngine>(forwarder_);
    }
    return engine_->play(url_).ok();
}

bool Sound::stop() {
    if (!isPlaying()) {
        return false;
    }
    engine_->stop();
    finish(false);
    return true;
}

bool Sound::isPlaying() const {
    return engine_ && engine_->isPlaying();
}

void Sound::renderingComplete(FilePlaybackEngine&) {
    finish(true);
}

void Sound::finish(bool finishedPlaying) {
    // The delegate may drop its last reference to the sound while it is told.
    auto keep = shared_from_this();
    if (auto delegate = delegate_.lock()) {
        delegate->soundDidFinishPlaying(*this, finishedPlaying);
    }
}

} // namespace media
