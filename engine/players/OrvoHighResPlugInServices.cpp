/*
 * Implements the table of services that the high-resolution plug-in calls, on top of this
 * process's media layer, main queue, log and image decoder. An engine handed to the plug-in is a
 * bridge: commands go straight down to the media engine, while its reports come back through a
 * relay that holds the plug-in's delegate weakly. The reading and logging services keep no state
 * between calls, so one constant instance can serve every player.
 */
#include "engine/players/OrvoHighResPlugInServices.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/media/Asset.h"
#include "platform/media/FilePlaybackEngine.h"
#include "platform/media/MetadataItem.h"
#include "platform/ui/Image.h"

namespace {

constexpr const char* kLogComponent = "OrvoHighResFilePlayer";

// The media layer's engine speaks to a delegate of its own type; this turns its calls into the table's.
class EngineBridge : public OrvoHighResPlugInHost::Engine, public media::FilePlaybackEngine::Delegate {
public:
    // Builds the bridge in two steps, because the engine needs the relay that the constructor
    // makes. The methods below use engine_ without a null check, so a bridge must come from here
    // and not from the constructor alone.
    static std::unique_ptr<EngineBridge> make(std::weak_ptr<OrvoHighResPlugInHost::EngineDelegate> delegate) {
        auto bridge = std::unique_ptr<EngineBridge>(new EngineBridge(std::move(delegate)));
        bridge->engine_ = std::make_unique<media::FilePlaybackEngine>(bridge->relay_);
        return bridge;
    }

    fnd::Status play(const fnd::Url& url) override { return engine_->play(url); }
    fnd::Status start(const fnd::Url& url) override {
        // The engine has no paused start: pausing in the same main-thread turn stops the output before a render
        // cycle reaches the device.
        fnd::Status status = engine_->play(url);
        // Only an engine that did start is paused; a failed start goes back to the caller with its
        // error unchanged.
        if (status.ok()) {
            engine_->pause();
        }
        return status;
    }
    void pause() override { engine_->pause(); }
    void resume() override { engine_->resume(); }
    void stop() override { engine_->stop(); }
    bool isPlaying() const override { return engine_->isPlaying(); }
    bool isPaused() const override { return engine_->isPaused(); }
    bool isStopped() const override { return engine_->isStopped(); }
    double totalTime() const override { return engine_->totalTime(); }
    double currentTime() const override { return engine_->currentTime(); }
    fnd::Status seek(double seconds) override { return engine_->seek(seconds); }

private:
    // Held by the engine weakly; it dies with the bridge, so late reports of a dropped engine reach nobody.
    struct Relay : media::FilePlaybackEngine::Delegate {
        // Weak, so the engine does not keep the plug-in's delegate alive.
        std::weak_ptr<OrvoHighResPlugInHost::EngineDelegate> target;
        void renderingStarted(media::FilePlaybackEngine&) override {
            // The lock keeps the delegate alive for the length of the call; if it has gone
            // already, the report is dropped.
            if (auto delegate = target.lock()) {
                delegate->renderingStarted();
            }
        }
        void renderingComplete(media::FilePlaybackEngine&) override {
            if (auto delegate = target.lock()) {
                delegate->renderingComplete();
            }
        }
        void outputConfigurationChanged(media::FilePlaybackEngine&) override {
            if (auto delegate = target.lock()) {
                delegate->outputConfigurationChanged();
            }
        }
    };

    // Leaves engine_ null; make fills it in.
    explicit EngineBridge(std::weak_ptr<OrvoHighResPlugInHost::EngineDelegate> delegate)
        : relay_(std::make_shared<Relay>()) {
        relay_->target = std::move(delegate);
    }

    // Declared before engine_, so it is destroyed after it: the relay still exists while the
    // engine is being torn down.
    std::shared_ptr<Relay> relay_;
    std::unique_ptr<media::FilePlaybackEngine> engine_;
};

} // namespace

// The static local is built by the first call, and C++ makes that safe when several threads arrive
// at once.
const OrvoHighResPlugInServices& OrvoHighResPlugInServices::shared() {
    static const OrvoHighResPlugInServices services;
    return services;
}

std::unique_ptr<OrvoHighResPlugInHost::Engine>
OrvoHighResPlugInServices::makeEngine(std::weak_ptr<EngineDelegate> delegate) const {
    return EngineBridge::make(std::move(delegate));
}

// A file that cannot be loaded gives the error, while a file without artwork succeeds with an
// empty list. Callers have to tell the two apart.
fnd::Expected<OrvoHighResPlugInHost::Metadata> OrvoHighResPlugInServices::readMetadata(const fnd::Url& url) const {
    const auto asset = media::Asset::assetWithURL(url);
    if (const fnd::Status status = asset->loadMetadataNow(); !status.ok()) {
        return status.error();
    }
    Metadata metadata;
    for (const auto& item :
         media::MetadataItem::itemsWithCommonKey(asset->commonMetadata(), media::kMetadataCommonKeyArtwork)) {
        // Items without bytes are left out, so each picture in the result has at least one byte to
        // decode.
        if (!item.dataValue.empty()) {
            metadata.pictures.push_back(item.dataValue);
        }
    }
    return metadata;
}

// Loads the asset itself instead of relying on an earlier readMetadata, so the two can be called
// in any order or alone.
fnd::Expected<OrvoHighResPlugInHost::Properties> OrvoHighResPlugInServices::readProperties(const fnd::Url& url) const {
    const auto asset = media::Asset::assetWithURL(url);
    if (const fnd::Status status = asset->loadMetadataNow(); !status.ok()) {
        return status.error();
    }
    return Properties{asset->durationSeconds()};
}

// The decoder's error is dropped here: the table promises the plug-in only a picture or null.
std::shared_ptr<ui::Image> OrvoHighResPlugInServices::imageWithData(const std::vector<uint8_t>& bytes) const {
    auto image = ui::Image::fromData(bytes);
    return image.ok() ? image.value() : nullptr;
}

// The block is moved into the main queue's timer, so whatever it captures has to stay valid until
// the delay has passed.
void OrvoHighResPlugInServices::afterOnMainQueue(double seconds, std::function<void()> block) const {
    fnd::DispatchQueue::main()->after(seconds, std::move(block));
}

void OrvoHighResPlugInServices::log(const std::string& message) const {
    fnd::Log::info(kLogComponent, message);
}

std::string OrvoHighResPlugInServices::describe(const fnd::Url& url) const {
    return url.absoluteString();
}

std::string OrvoHighResPlugInServices::describe(const fnd::Error& error) const {
    return error.localizedDescription();
}
