#pragma once

#include "platform/audio/units/BufferListStorage.h"
#include "platform/audio/units/Status.h"
#include "platform/audio/units/TimeStamp.h"
#include "platform/foundation/Url.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class LTAudioEngine;
class OrvoEffect;
namespace media {
class ProcessingFormatFile;
}

// Renders an audio file through a list of effects into another file, faster than real time: a varispeed unit
// pulls the input, the effects process it and a generic output hands each slice back to be written. The output
// file has the input's file settings and exactly the input's length.
//
// Threads: made and run on one thread (rendering is synchronous on the caller's); cancelProcessing may come from
// another and takes effect before the next slice.
//
// The units' delay (the varispeed's resampler) is rendered and dropped before the first written frame, so the
// output lines up with the input.
class LTAudioFileProcessor {
public:
    using Completion = std::function<void(int32_t status, const fnd::Url& outputURL)>;
    static constexpr uint32_t kSliceFrames = 512;

    // Null for an empty input URL or when the units cannot be loaded and connected.
    static std::shared_ptr<LTAudioFileProcessor>
    initWithInputFile(const fnd::Url& input, const fnd::Url& output,
                      const std::vector<std::shared_ptr<OrvoEffect>>& effects, bool useAVAudioEngine);
    ~LTAudioFileProcessor();

    // A varispeed unit, the effects in order, a generic output.
    static std::vector<std::shared_ptr<OrvoEffect>>
    lt_fileProcessingEffectsList(const std::vector<std::shared_ptr<OrvoEffect>>& effects);
    // Makes the engine, loads and connects the units in list order, then installs the input callback.
    au::OSStatus lt_setupGraph();

    // Renders the whole input, then closes both files and calls the block with 0 (or the failing write's status,
    // or the failing render's) and the output URL.
    void startProcessing(const Completion& completion);
    void cancelProcessing() { stopFileProcessing_.store(true, std::memory_order_release); }
    bool shouldStopFileProcessing() const { return stopFileProcessing_.load(std::memory_order_acquire); }
    bool useAVAudioEngine() const { return useAVAudioEngine_; }
    const std::vector<std::shared_ptr<OrvoEffect>>& effects() const { return effects_; }

private:
    LTAudioFileProcessor() = default;
    static au::OSStatus renderInput(void* refCon, uint32_t* flags, const au::TimeStamp* timeStamp, uint32_t bus,
                                    uint32_t frames, au::BufferList* data);
    void closeFiles();
    // Frames by which the units delay the signal.
    int64_t latencyFrames() const;

    std::shared_ptr<media::ProcessingFormatFile> inputFile_;
    std::shared_ptr<media::ProcessingFormatFile> outputFile_;
    fnd::Url outputURL_;
    std::vector<std::shared_ptr<OrvoEffect>> effects_;
    std::shared_ptr<LTAudioEngine> audioGraph_;
    std::atomic<bool> stopFileProcessing_{false};
    bool useAVAudioEngine_ = false;
};
