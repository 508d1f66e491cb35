#pragma once

#include "platform/audio/units/Status.h"
#include "platform/foundation/Url.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class LTAudioEngine;
class OrvoEffect;
namespace media {
class AudioFile;
}

// Plays one audio file through a list of units straight on an engine, without a chain: the first unit must be the
// file-player unit ('afpl'); the units are loaded, connected in list order, and the file is scheduled on the first
// (played twice). The completion hears the end once: 1 when the file ended by itself, 2 after stopPreview, or the
// state at release.
//
// Threads: main thread; the file player's end, which arrives on its own thread, is told on the main thread.
class LTAudioFilePreview : public std::enable_shared_from_this<LTAudioFilePreview> {
public:
    using StatusCompletion = std::function<void(int32_t status)>;
    using StateCompletion = std::function<void(int32_t state)>;

    static constexpr int32_t kPreviewStateCreated = 0;
    static constexpr int32_t kPreviewStateStarted = 1;
    static constexpr int32_t kPreviewStateStopped = 2;

    // Without a readable file there is no engine and the error says why.
    static std::shared_ptr<LTAudioFilePreview> initWithURL(const fnd::Url& url, bool useAVAudioEngine);
    ~LTAudioFilePreview();

    void loadEngineWithEffects(const std::vector<std::shared_ptr<OrvoEffect>>& units, StatusCompletion completion);
    int32_t startPreviewWithCompletion(StateCompletion completion);
    void stopPreview();
    void previewDidEnded();
    int32_t getPreviewError() const { return error_; }
    int32_t getPreviewState() const { return previewState_.load(); }
    const std::shared_ptr<LTAudioEngine>& audioEngine() const { return audioEngine_; }

private:
    LTAudioFilePreview() = default;
    void loadFirstAudioUnitForFilePreview(OrvoEffect& unit);

    std::unique_ptr<media::AudioFile> audioInputFileId_;
    int32_t error_ = 0;
    std::atomic<int32_t> previewState_{kPreviewStateCreated};
    std::mutex completionMutex_;
    StateCompletion completionCallback_;
    std::shared_ptr<LTAudioEngine> audioEngine_;
    std::vector<std::shared_ptr<OrvoEffect>> units_;
    uint64_t registryKey_ = 0;
};
