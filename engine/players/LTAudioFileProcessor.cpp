/*
 * Pulls a file through a chain of units offline and writes the result to a second file. Creation
 * opens both files, wraps the caller's effects between a varispeed and a generic output, and
 * connects them on an engine. Processing then renders the last unit slice by slice; each pull
 * travels back through the chain to the input callback, which reads the file at the requested
 * sample time. The files are closed before the completion is called, so one object serves one run.
 * The engine holds a raw pointer to the object through the callback, which is why destruction
 * stops it and unloads the units.
 */
#include "engine/players/LTAudioFileProcessor.h"

#include "engine/units/LTAVAudioEngine.h"
#include "engine/units/LTAudioComponentDescription.h"
#include "engine/units/LTAudioGraphEngine.h"
#include "engine/units/OrvoEffect.h"
#include "platform/audio/units/AudioUnit.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/DispatchSemaphore.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/ProcessingFormatFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Waits for an engine's load completion, turning the main run loop when called on it (the engine object completes
// there).
bool waitForLoad(const std::shared_ptr<LTAudioEngine>& engine, const std::shared_ptr<OrvoEffect>& unit) {
    // Shared with the completion, so the state lives as long as either side still needs it. The
    // plain failed flag is written before finished is stored with release, so a waiter that sees
    // finished also sees the right failed.
    struct State {
        fnd::DispatchSemaphore done{0};
        std::atomic<bool> finished{false};
        bool failed = false;
    };
    auto state = std::make_shared<State>();
    engine->loadUnit(unit, [state](std::optional<fnd::Error> error) {
        state->failed = error.has_value();
        state->finished.store(true, std::memory_order_release);
        state->done.signal();
    });
    // Blocking on the semaphore here would deadlock with an engine that completes on the main
    // thread, so the run loop is turned instead.
    if (fnd::DispatchQueue::isMainThread()) {
        while (!state->finished.load(std::memory_order_acquire)) {
            fnd::RunLoop::main().runOnce();
        }
    } else {
        state->done.wait();
    }
    // A load without an error still counts as failed when the unit ended up without a node.
    return !state->failed && unit->hasAudioNode();
}

} // namespace

std::shared_ptr<LTAudioFileProcessor>
LTAudioFileProcessor::initWithInputFile(const fnd::Url& input, const fnd::Url& output,
                                        const std::vector<std::shared_ptr<OrvoEffect>>& effects,
                                        bool useAVAudioEngine) {
    if (input == fnd::Url{}) {
        return nullptr;
    }
    std::shared_ptr<LTAudioFileProcessor> processor(new LTAudioFileProcessor());
    processor->useAVAudioEngine_ = useAVAudioEngine;
    if (media::ProcessingFormatFile::openForReading(input, processor->inputFile_) != au::kNoErr) {
        return nullptr;
    }
    processor->outputURL_ = output;
    // The output takes its settings from the input file, so the input has to be open first.
    if (media::ProcessingFormatFile::openForWriting(output, processor->inputFile_->fileFormatSettings(),
                                                    processor->outputFile_) != au::kNoErr) {
        return nullptr;
    }
    processor->effects_ = lt_fileProcessingEffectsList(effects);
    if (processor->lt_setupGraph() != au::kNoErr) {
        processor->closeFiles();
        return nullptr;
    }
    return processor;
}

LTAudioFileProcessor::~LTAudioFileProcessor() {
    // The files go first; from then on a pull that still reaches renderInput finds no input and
    // returns an error instead of reading.
    closeFiles();
    if (audioGraph_) {
        audioGraph_->stopEngine();
        // Units leave in the reverse of the order in which they were connected.
        for (auto it = effects_.rbegin(); it != effects_.rend(); ++it) {
            audioGraph_->unloadUnit(**it);
        }
        audioGraph_->destroyEngine();
    }
}

std::vector<std::shared_ptr<OrvoEffect>>
LTAudioFileProcessor::lt_fileProcessingEffectsList(const std::vector<std::shared_ptr<OrvoEffect>>& effects) {
    std::vector<std::shared_ptr<OrvoEffect>> list;
    list.push_back(std::make_shared<OrvoEffect>(LTAudioComponentDescription::getVarispeedComponentDescription()));
    list.insert(list.end(), effects.begin(), effects.end());
    list.push_back(std::make_shared<OrvoEffect>(LTAudioComponentDescription::getGenericOutputDescription()));
    return list;
}

au::OSStatus LTAudioFileProcessor::lt_setupGraph() {
    if (useAVAudioEngine_) {
        audioGraph_ = LTAVAudioEngine::initDefaultEngine(false);
    } else {
        audioGraph_ = LTAudioGraphEngine::initDefaultEngine(false);
    }
    if (!audioGraph_ || !inputFile_) {
        return au::kErrUninitialized;
    }
    // The units must stand in the engine, connected in list order, before anything renders through them.
    const au::StreamDescription format = inputFile_->processingFormat();
    OrvoEffect* previous = nullptr;
    for (const auto& unit : effects_) {
        // Every unit gets the input's processing format on both sides, so no connection in the
        // chain has to convert.
        unit->setInputFormat(format);
        unit->setOutputFormat(format);
        if (!waitForLoad(audioGraph_, unit)) {
            return au::kErrUninitialized;
        }
        // Has to cover the largest slice startProcessing asks for.
        unit->setMaximumFramesPerSlice(kSliceFrames);
        // The first unit has no predecessor and is passed null; its input comes from the render
        // callback installed below.
        if (const au::OSStatus status = audioGraph_->connectUnit(previous, *unit); status != au::kNoErr) {
            return status;
        }
        previous = unit.get();
    }
    au::AudioUnit* first =
        effects_.front()->getOutputAudioUnit() ? effects_.front()->getOutputAudioUnit()->audioUnit() : nullptr;
    if (!first) {
        return au::kErrUninitialized;
    }
    const au::OSStatus status = first->setPropertyValue(au::kPropertySetRenderCallback, au::kScopeInput, 0,
                                                        au::RenderCallback{&LTAudioFileProcessor::renderInput, this});
    audioGraph_->updateEngine();
    audioGraph_->prepare();
    return status;
}

au::OSStatus LTAudioFileProcessor::renderInput(void* refCon, uint32_t* /*flags*/, const au::TimeStamp* timeStamp,
                                               uint32_t /*bus*/, uint32_t frames, au::BufferList* data) {
    auto* self = static_cast<LTAudioFileProcessor*>(refCon);
    if (!self->inputFile_ || !data || !timeStamp) {
        return -1;
    }
    // The sample time is used directly as the file position, so the timestamps must start at 0 and
    // advance by the frames pulled.
    const auto start = static_cast<int64_t>(timeStamp->sampleTime);
    if (start < 0) {
        return -1;
    }
    uint32_t got = 0;
    // Past the end the units still hold the input's last frames: they are flushed with silence.
    const au::OSStatus status =
        start < self->inputFile_->length() ? self->inputFile_->read(start, frames, *data, &got) : au::kNoErr;
    // Past the end of the input the pull is given silence.
    for (au::AudioBuffer& buffer : *data) {
        // Also covers a short read: with 300 of 512 frames read, the last 212 are cleared. Past
        // the end got stays 0 and the whole buffer is cleared.
        if (buffer.data && got < frames) {
            std::memset(buffer.floats() + got, 0, (frames - got) * sizeof(float));
        }
    }
    return status;
}

void LTAudioFileProcessor::startProcessing(const Completion& completion) {
    if (!inputFile_ || !outputFile_ || !audioGraph_) {
        if (completion) {
            completion(au::kErrUninitialized, outputURL_);
        }
        return;
    }
    audioGraph_->startEngine();
    const int64_t length = inputFile_->length();
    au::AudioUnit* last =
        effects_.back()->getOutputAudioUnit() ? effects_.back()->getOutputAudioUnit()->audioUnit() : nullptr;
    au::TimeStamp stamp = au::TimeStamp::withSampleTime(0);
    au::BufferList list(inputFile_->processingFormat().channelsPerFrame);
    // The units' delay is rendered and dropped first, so that the output lines up with the input frame for frame.
    int64_t skip = latencyFrames();
    int64_t done = 0;
    au::OSStatus writeStatus = au::kNoErr;
    while (done < length && !shouldStopFileProcessing() && last) {
        // The last slice is rendered and written only as long as the input still is.
        const auto frames = static_cast<uint32_t>(std::min<int64_t>(kSliceFrames, length - done + skip));
        for (au::AudioBuffer& buffer : list) {
            // The previous slice may have moved these pointers past dropped frames, so they are
            // cleared and the unit supplies its own memory.
            buffer.data = nullptr;
        }
        uint32_t flags = 0;
        const au::OSStatus status = last->render(&flags, &stamp, 0, frames, &list);
        if (status != au::kNoErr) {
            // The completion gets a local copy, and no member is touched after it, so it may
            // release the processor.
            const fnd::Url url = outputURL_;
            closeFiles();
            if (completion) {
                completion(status, url);
            }
            return;
        }
        stamp.sampleTime += frames;
        const auto dropped = static_cast<uint32_t>(std::min<int64_t>(skip, frames));
        skip -= dropped;
        if (dropped > 0) {
            for (au::AudioBuffer& buffer : list) {
                if (buffer.data && dropped < frames) {
                    buffer.data = buffer.floats() + dropped;
                    buffer.dataByteSize -= dropped * uint32_t(sizeof(float));
                }
            }
        }
        // A delay longer than a slice takes several rounds: with 600 frames, the first 512 are
        // dropped whole and nothing is written, then 88 are dropped from the next slice.
        if (dropped == frames) {
            continue;
        }
        writeStatus = outputFile_->write(list, frames - dropped);
        if (writeStatus != au::kNoErr) {
            break;
        }
        done += frames - dropped;
    }
    const fnd::Url url = outputURL_;
    closeFiles();
    if (completion) {
        completion(writeStatus, url);
    }
}

int64_t LTAudioFileProcessor::latencyFrames() const {
    double seconds = 0;
    // The whole effect, not its output unit alone: effects of several units delay the sound in inner ones too.
    for (const auto& effect : effects_) {
        seconds += effect->latencySeconds();
    }
    const double rate = inputFile_ ? inputFile_->processingFormat().sampleRate : 0;
    // The delays are summed in seconds and rounded once, so rounding errors do not add up: 0.001 s
    // at 44,100 Hz is 44.1, so 44 frames.
    return static_cast<int64_t>(std::lround(seconds * rate));
}

void LTAudioFileProcessor::closeFiles() {
    // Resetting the pointers makes a second call harmless, as when the destructor runs after
    // processing, and makes a later startProcessing report kErrUninitialized.
    if (outputFile_) {
        outputFile_->close();
        outputFile_.reset();
    }
    if (inputFile_) {
        inputFile_->close();
        inputFile_.reset();
    }
}
