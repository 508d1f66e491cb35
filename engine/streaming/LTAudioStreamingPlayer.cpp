/*
 * Plays a network audio resource by passing its bytes through a chain of stages on three threads.
 * The stream's reader thread brings bytes to the parser, whose packets are converted to
 * interleaved float stereo and put into a ring buffer; the audio thread's render callback empties
 * the ring into the converter unit, which feeds the filter processor or a mixer and then the
 * output. Control, status changes and the graph belong to the main queue. The reader posts its
 * failures there, and the render callback leaves events that a timer drains. A resource must be
 * prepared before play has an effect.
 */
#include "engine/streaming/LTAudioStreamingPlayer.h"

#include "platform/audio/units/AudioUnit.h"
#include "platform/audio/units/ComponentDescription.h"
#include "platform/audio/units/Engine.h"
#include "platform/audio/units/EngineNode.h"
#include "platform/audio/units/FourCC.h"
#include "platform/audio/units/Properties.h"
#include "platform/audio/units/RenderCallback.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/DispatchTimerSource.h"
#include "platform/media/AudioConverter.h"
#include "platform/media/AudioFileStream.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// The converter's input supplier answers this once it has handed its one batch.
constexpr au::OSStatus kNoMoreData = 100;
// Converter, mixer and output get the same limit, so that no unit asks its neighbour for a bigger
// slice than that one is set up for.
constexpr uint32_t kMaximumFramesPerSlice = 4096;
// The average packet size is taken from the first 4096 packets; after that the totals stand still,
// and with them the bit rate and duration derived from them.
constexpr uint64_t kMaximumCountedPackets = 4096;
// In test mode this much silence is played before the player suspends for buffering.
constexpr uint64_t kTestModeSilenceBytes = 32768;
// How often the main run loop takes the render thread's reports.
constexpr double kRenderEventInterval = 0.01;
// How long the reader waits between looks at a full buffer.
constexpr auto kFullBufferWait = std::chrono::milliseconds(5);

// One parsed batch on its way into the converter. It lives on convertBuffer's stack and borrows
// its pointers, so it is valid for a single fillComplexBuffer call.
struct Supplier {
    const void* data;
    uint32_t bytes;
    uint32_t packets;
    uint32_t channels;
    media::PacketDescription* descriptions;
    bool used;
};

// Hands over the whole batch on the first call. The converter asks again while it has output room
// left, and then gets zero packets with kNoMoreData, which convertBuffer takes as the normal end
// of a batch.
au::OSStatus supplyBatch(media::AudioConverter*, uint32_t* ioNumberDataPackets, au::BufferList* ioData,
                         media::PacketDescription** outDescriptions, void* userData) {
    auto* supplier = static_cast<Supplier*>(userData);
    if (supplier->used) {
        *ioNumberDataPackets = 0;
        return kNoMoreData;
    }
    if (ioData->count() < 1)
        ioData->resize(1);
    (*ioData)[0] = {supplier->channels, supplier->bytes, const_cast<void*>(supplier->data)};
    if (outDescriptions)
        *outDescriptions = supplier->descriptions;
    *ioNumberDataPackets = supplier->packets;
    supplier->used = true;
    return 0;
}

} // namespace

LTAudioStreamingPlayer::LTAudioStreamingPlayer() = default;

// The processor is borrowed: it must outlive the player, whose destructor still calls
// destroyProcessor on it.
LTAudioStreamingPlayer::LTAudioStreamingPlayer(LTAudioStreamingFilterProcessor* filterProcessor)
    : filterProcessor_(filterProcessor) {}

LTAudioStreamingPlayer::~LTAudioStreamingPlayer() {
    if (drainTimer_)
        drainTimer_->cancel();
    // Raised before the join: a reader waiting for room in the full ring leaves its loop on this
    // flag, and without it cancelStreaming could wait for it forever.
    abandon_ = true;
    if (audioStream_) {
        audioStream_->cancelStreaming();
        audioStream_->setDataDelegate(nullptr);
    }
    // The render callback holds a bare pointer to this object and reads the ring, so the engine
    // stops before either goes away.
    stopEngine();
    cleanup();
    if (filterProcessor_)
        filterProcessor_->destroyProcessor();
}

// The format of the ring and of the converter unit's input, not of the device. Both channels share
// one buffer, so a frame is 2 * 4 = 8 bytes, and kBytesPerFrame has to agree with that.
au::StreamDescription LTAudioStreamingPlayer::getOutputStreamDescription() {
    au::StreamDescription format;
    format.sampleRate = kSampleRate;
    format.formatId = au::kFormatLinearPCM;
    format.formatFlags = au::kFormatFlagIsFloat;
    format.bytesPerPacket = kBytesPerFrame;
    format.framesPerPacket = 1;
    format.bytesPerFrame = kBytesPerFrame;
    format.channelsPerFrame = 2;
    format.bitsPerChannel = 32;
    return format;
}

// What the converter unit passes on. The channels lie in separate buffers, so the byte sizes count
// one channel: 4 bytes a frame, not 8.
au::StreamDescription LTAudioStreamingPlayer::getPlaybackStreamDescription() {
    au::StreamDescription format;
    format.sampleRate = kSampleRate;
    format.formatId = au::kFormatLinearPCM;
    format.formatFlags = au::kFormatFlagIsFloat | au::kFormatFlagIsNonInterleaved;
    format.bytesPerPacket = 4;
    format.framesPerPacket = 1;
    format.bytesPerFrame = 4;
    format.channelsPerFrame = 2;
    format.bitsPerChannel = 32;
    return format;
}

std::map<std::string, std::string> LTAudioStreamingPlayer::httpHeaders() const {
    // The parser replaces the map on the reader thread, hence a copy made under the lock.
    std::lock_guard lock(headersMutex_);
    return httpHeaders_;
}

// Judged by the stream's type hint, not by the parsed format; without a stream the answer is
// false.
bool LTAudioStreamingPlayer::isUncompressed() const {
    uint32_t hint = audioStream_ ? audioStream_->fileTypeId() : 0;
    return hint == au::fourcc("caff") || hint == au::fourcc("WAVE") || hint == au::fourcc("AIFF");
}

// Render counts the bytes it was asked for, even where the ring gave fewer, so used can pass
// received. With 1000 received and 1200 used this gives 0 instead of a huge unsigned number.
uint64_t LTAudioStreamingPlayer::waitingBytes() const {
    uint64_t received = playbackBufferReceivedInBytes_;
    uint64_t used = playbackBufferUsedInBytes_;
    return received > used ? received - used : 0;
}

// Used where a callback off the main queue has to change the player's state. The work holds the
// player weakly and is dropped if it has gone; a player not owned by a shared_ptr would drop all
// of it.
void LTAudioStreamingPlayer::onMain(std::function<void(LTAudioStreamingPlayer&)> work) {
    std::weak_ptr<LTAudioStreamingPlayer> weak = weak_from_this();
    fnd::DispatchQueue::main()->async([weak, work = std::move(work)] {
        if (auto self = weak.lock())
            work(*self);
    });
}

void LTAudioStreamingPlayer::reportStatus(int64_t status) {
    // Stored before the delegate is called, so a delegate that looks at the player finds the new
    // status. Code that writes status_ directly does so to change it without a notification.
    status_ = status;
    if (auto* delegate = delegate_.load())
        delegate->playerStateDidChanged(status);
}

// ---- Graph ----

void LTAudioStreamingPlayer::setConverterProperties(au::AudioUnit* unit) {
    if (!unit)
        return;
    unit->setPropertyValue(au::kPropertyMaximumFramesPerSlice, au::kScopeGlobal, 0, kMaximumFramesPerSlice);
    unit->setPropertyValue(au::kPropertyStreamFormat, au::kScopeInput, 0, getOutputStreamDescription());
    unit->setPropertyValue(au::kPropertyStreamFormat, au::kScopeOutput, 0, getPlaybackStreamDescription());
}

void LTAudioStreamingPlayer::setOutputProperties(au::AudioUnit* unit) {
    if (!unit)
        return;
    unit->setPropertyValue(au::kPropertyMaximumFramesPerSlice, au::kScopeGlobal, 0, kMaximumFramesPerSlice);
    // On an input/output unit element 0 is the playback side and element 1 the recording side: the
    // first is switched on, the second off.
    unit->setPropertyValue(au::kPropertyOutputEnableIO, au::kScopeOutput, 0, uint32_t(1));
    unit->setPropertyValue(au::kPropertyOutputEnableIO, au::kScopeInput, 1, uint32_t(0));
    unit->setPropertyValue(au::kPropertyStreamFormat, au::kScopeInput, 0, getPlaybackStreamDescription());
}

// Whichever of the two set-ups was built answers, the engine object first; before any set-up the
// result is null.
au::AudioUnit* LTAudioStreamingPlayer::getConverterAudioUnit() const {
    if (converterEngineUnit_)
        return converterEngineUnit_->audioUnit();
    return converterUnit_;
}

au::AudioUnit* LTAudioStreamingPlayer::getMixerAudioUnit() const {
    if (mixerEngineUnit_)
        return mixerEngineUnit_->audioUnit();
    return mixerUnit_;
}

// Builds the audio path once for the life of the player. Later calls clear what the converter unit
// holds and complete at once. With a filter processor the completion may come after this method
// has returned, so work that needs the path belongs in the completion.
void LTAudioStreamingPlayer::setupPlaybackGraph(std::function<void()> completion) {
    if (hasGraph_) {
        resetGraphBuffers();
        completion();
        return;
    }
    hasGraph_ = true;
    if (!drainTimer_) {
        // The timer keeps only a weak reference; a strong one would form a cycle, since the player
        // owns the timer.
        std::weak_ptr<LTAudioStreamingPlayer> weak = weak_from_this();
        drainTimer_ = fnd::DispatchTimerSource::make(fnd::DispatchQueue::main());
        drainTimer_->setEventHandler([weak] {
            if (auto self = weak.lock())
                self->drainRenderEvents();
        });
        drainTimer_->schedule(kRenderEventInterval, kRenderEventInterval);
        drainTimer_->resume();
    }
    std::weak_ptr<LTAudioStreamingPlayer> weak = weak_from_this();
    auto connected = [weak, completion = std::move(completion)] {
        auto self = weak.lock();
        if (!self)
            return;
        // The callback goes in once the path is complete and before the graph is initialized. It
        // gets a bare pointer, which is why every teardown stops the engine first.
        if (au::AudioUnit* converter = self->getConverterAudioUnit())
            converter->setPropertyValue(au::kPropertySetRenderCallback, au::kScopeInput, 0,
                                        au::RenderCallback{&LTAudioStreamingPlayer::render, self.get()});
        if (self->audioGraph_) {
            self->audioGraph_->initialize();
            self->audioGraph_->update(nullptr);
        } else if (self->audioEngine_) {
            self->audioEngine_->prepare();
        }
        completion();
    };
    if (!useGraphEngine_) {
        setupEngineObject(std::move(connected));
        return;
    }
    const au::StreamDescription conversion = getOutputStreamDescription();
    const au::StreamDescription playback = getPlaybackStreamDescription();
    audioGraph_ = std::make_shared<au::Graph>();
    audioGraph_->open();
    audioGraph_->addNode({au::kTypeFormatConverter, au::fourcc("conv"), au::kManufacturerApple, 0, 0}, &converterNode_);
    audioGraph_->nodeInfo(converterNode_, nullptr, &converterUnit_);
    setConverterProperties(converterUnit_);
    audioGraph_->addNode({au::kTypeOutput, au::fourcc("def "), au::kManufacturerApple, 0, 0}, &outputNode_);
    audioGraph_->nodeInfo(outputNode_, nullptr, &outputUnit_);
    setOutputProperties(outputUnit_);
    if (filterProcessor_) {
        // The processor takes over the connection and calls connected when its own units are in
        // place, so the mixer below is not made.
        filterProcessor_->connectNode(converterNode_, converterUnit_, conversion, 0, outputNode_, outputUnit_, playback,
                                      0, audioGraph_, std::move(connected));
        return;
    }
    // Without a processor the converter plays through a mixer of its own.
    audioGraph_->addNode({au::kTypeMixer, au::fourcc("mcmx"), au::kManufacturerApple, 0, 0}, &mixerNode_);
    audioGraph_->nodeInfo(mixerNode_, nullptr, &mixerUnit_);
    if (mixerUnit_) {
        mixerUnit_->setPropertyValue(au::kPropertyMaximumFramesPerSlice, au::kScopeGlobal, 0, kMaximumFramesPerSlice);
        mixerUnit_->setPropertyValue(au::kPropertyElementCount, au::kScopeInput, 0, uint32_t(1));
        mixerUnit_->setPropertyValue(au::kPropertyStreamFormat, au::kScopeInput, 0, playback);
    }
    audioGraph_->connectNodeInput(converterNode_, 0, mixerNode_, 0);
    audioGraph_->connectNodeInput(mixerNode_, 0, outputNode_, 0);
    connected();
}

// The counterpart of the graph branch for the engine object: the same formats and the same choice
// between processor and mixer, ending in the same connected callback.
void LTAudioStreamingPlayer::setupEngineObject(std::function<void()> connected) {
    const au::StreamDescription conversion = getOutputStreamDescription();
    const au::StreamDescription playback = getPlaybackStreamDescription();
    audioEngine_ = std::make_shared<au::Engine>();
    converterEngineUnit_ =
        au::EngineNode::make({au::kTypeFormatConverter, au::fourcc("conv"), au::kManufacturerApple, 0, 0});
    if (converterEngineUnit_) {
        audioEngine_->attach(converterEngineUnit_);
        setConverterProperties(converterEngineUnit_->audioUnit());
    }
    // The output node comes from the engine itself, so unlike the converter and the mixer it is
    // not attached here.
    outputEngineUnit_ = audioEngine_->outputNode();
    if (outputEngineUnit_)
        setOutputProperties(outputEngineUnit_->audioUnit());
    if (filterProcessor_) {
        filterProcessor_->connectUnit(converterEngineUnit_, conversion, 0, outputEngineUnit_, playback, 0, audioEngine_,
                                      std::move(connected));
        return;
    }
    mixerEngineUnit_ = au::EngineNode::makeMixer();
    if (mixerEngineUnit_ && converterEngineUnit_ && outputEngineUnit_) {
        audioEngine_->attach(mixerEngineUnit_);
        audioEngine_->connect(converterEngineUnit_, mixerEngineUnit_, 0, 0);
        audioEngine_->connect(mixerEngineUnit_, outputEngineUnit_, 0, 0);
    }
    connected();
}

// Drops the audio still inside the converter unit, so the end of one resource is not heard at the
// start of the next.
void LTAudioStreamingPlayer::resetGraphBuffers() {
    if (au::AudioUnit* converter = getConverterAudioUnit())
        converter->reset(au::kScopeGlobal, 0);
}

bool LTAudioStreamingPlayer::isRunning() const {
    if (audioEngine_)
        return audioEngine_->isRunning();
    return audioGraph_ && audioGraph_->isRunning();
}

// Start failures are not reported: the device's own failure reports reach the owner by other ways.
void LTAudioStreamingPlayer::startEngine() {
    if (audioEngine_)
        audioEngine_->start();
    else if (audioGraph_)
        audioGraph_->start();
}

// Does nothing when the engine is not running, so teardown and seek paths can call it more than
// once.
void LTAudioStreamingPlayer::stopEngine() {
    if (!isRunning())
        return;
    if (audioEngine_)
        audioEngine_->stop();
    else if (audioGraph_)
        audioGraph_->stop();
}

// ---- Control ----

void LTAudioStreamingPlayer::clearCounters() {
    // With the sample rate, packet totals and content length at zero, calculatedBitRate and
    // duration give 0, meaning unknown, until the next resource has been parsed far enough.
    contentLength_ = 0;
    dataOffset_ = 0;
    sampleRate_ = 0;
    processedPacketsCount_ = 0;
    processedPacketsSizeTotal_ = 0;
    seekByteOffset_ = 0;
    packetBufferSize_ = 0;
    packetDuration_ = 0;
    fileLength_ = 0;
    audioDataByteCount_ = 0;
    audioDataByteCountKnown_ = false;
}

void LTAudioStreamingPlayer::preparePlayerWithURL(const std::optional<fnd::Url>& url,
                                                  std::function<void(std::optional<fnd::Error>)> completion) {
    destroy();
    playURL_ = url;
    isInTestMode_ = false;
    clearCounters();
    std::weak_ptr<LTAudioStreamingPlayer> weak = weak_from_this();
    setupPlaybackGraph([weak, completion = std::move(completion)] {
        auto self = weak.lock();
        if (!self)
            return;
        // A missing URL shows up as the status Failed with ParserError; the completion is not
        // called in that case.
        if (!self->playURL_) {
            self->failWithError(ParserError);
            return;
        }
        self->preparePlayerWithURL(self->playURL_);
        if (completion)
            completion(std::nullopt);
    });
}

// Without building the graph: the stream and the buffers for a graph made by an earlier preparation.
void LTAudioStreamingPlayer::preparePlayerWithURL(const std::optional<fnd::Url>& url) {
    if (audioStream_ || playbackBuffer_.length() != 0)
        destroy();
    playURL_ = url;
    if (!url) {
        failWithError(ParserError);
        return;
    }
    resetGraphBuffers();
    {
        // The reader thread uses these buffers under the same mutex.
        std::lock_guard lock(pipelineMutex_);
        // Room for two seconds per conversion. At a kSampleRate of 44100 that is 88200 frames:
        // 176400 floats for the PCM side, and as many bytes for the packet copy as those floats
        // take.
        pcmBufferTotalFrameCount_ = static_cast<uint32_t>(kSampleRate * 2);
        pcmBuffer_.assign(size_t(pcmBufferTotalFrameCount_) * 2, 0.0f);
        packetData_.assign(size_t(pcmBufferTotalFrameCount_) * kBytesPerFrame, 0);
    }
    playbackBuffer_.init(size_t(kBytesPerFrame * bufferCachingInSeconds_ * kSampleRate));
    playbackBuffer_.clear();
    // The amount that must wait in the ring before output starts. It has to stay below the ring's
    // size, or startOutputIfBuffered could never be satisfied.
    playbackBufferPreCacheInBytes_ = uint64_t(kBytesPerFrame * preBufferingCacheInSeconds_ * kSampleRate);
    audioStream_ = std::make_shared<LTAudioStream>(*url, this);
    audioStream_->setAdditionalTrustAnchorsPem(trustAnchors_);
    // The stream exists but has not started. The flag says so, and lets the first resumeDownload
    // start it.
    downloadPaused_ = true;
    reportStatus(Prepared);
    playbackBufferReceivedInBytes_ = 0;
    framesPlayed_ = 0;
    seekByteOffset_ = 0;
    seekTime_ = 0;
    seekRequested_ = false;
    playbackBufferUsedInBytes_ = 0;
}

void LTAudioStreamingPlayer::resumeDownload() {
    // The flag makes repeated calls harmless: a running download is neither started again nor
    // announced twice.
    if (!downloadPaused_ || !audioStream_)
        return;
    if (auto* delegate = delegate_.load())
        delegate->networkActivityDidBegin();
    audioStream_->startStreaming();
    downloadPaused_ = false;
}

void LTAudioStreamingPlayer::holdDownload() {
    // Unlike resumeDownload this does not look at the flag first, so the delegate can hear of the
    // end of network activity several times in a row.
    downloadPaused_ = true;
    if (audioStream_)
        audioStream_->pauseStreaming();
    if (auto* delegate = delegate_.load())
        delegate->networkActivityDidEnd();
}

// Idle is ignored because nothing is prepared, which is also the state after stop. A failed player
// starts again through a seek to its present position. Otherwise the download resumes, and output
// starts now if enough is buffered, or later when convertBuffer sees the threshold reached.
void LTAudioStreamingPlayer::play() {
    int64_t status = status_;
    if (status == Playing || status == Idle)
        return;
    if (status == Failed) {
        seekToTime(currentPlaybackTime());
        return;
    }
    resumeDownload();
    startOutputIfBuffered();
    if (status_ != Playing)
        reportStatus(Buffering);
}

// The one place where waiting audio turns into Playing. play calls it directly, convertBuffer
// through the main queue, so the status is checked again here: it may have changed since the call
// was posted.
void LTAudioStreamingPlayer::startOutputIfBuffered() {
    if (waitingBytes() < playbackBufferPreCacheInBytes_ || status_ == Playing || status_ == Ended || status_ == Failed)
        return;
    if (!isRunning())
        startEngine();
    reportStatus(Playing);
}

void LTAudioStreamingPlayer::pause() {
    if (status_ != Playing && status_ != Buffering)
        return;
    holdDownload();
    if (isRunning()) {
        // Status first: from here on the render callback gives silence, also for a slice asked for
        // before the engine has stopped.
        reportStatus(Paused);
        stopEngine();
    }
}

void LTAudioStreamingPlayer::stop() {
    holdDownload();
    if (isRunning()) {
        reportStatus(Paused);
        stopEngine();
    }
    // Written without a report, so the last thing the delegate hears is Paused, and failWithError
    // can follow with Failed. From Idle, play does nothing until the next preparation.
    status_ = Idle;
}

void LTAudioStreamingPlayer::cleanup() {
    // The render callback reads the ring without the mutex, so the engine must be still before the
    // ring is freed. Callers have already joined the reader.
    stopEngine();
    std::lock_guard lock(pipelineMutex_);
    if (audioFileStream_)
        audioFileStream_->close();
    audioFileStream_.reset();
    pcmBuffer_ = {};
    playbackBuffer_.clear();
    playbackBuffer_.cleanup();
    packetData_ = {};
    streamToPCMConverter_.reset();
}

// Takes the player back to its state before a preparation but keeps the graph and its timer, so
// the next set-up merely resets them. No status is reported.
void LTAudioStreamingPlayer::destroy() {
    framesPlayed_ = 0;
    seekByteOffset_ = 0;
    seekRequested_ = false;
    playbackBufferUsedInBytes_ = 0;
    contentLength_ = 0;
    // The reader may be inside a delivery: it lets go and is joined before anything it uses is freed.
    abandon_ = true;
    if (audioStream_) {
        audioStream_->cancelStreaming();
        audioStream_->setDataDelegate(nullptr);
        audioStream_.reset();
    }
    cleanup();
    status_ = Idle;
    clearCounters();
    playbackBufferReceivedInBytes_ = 0;
    // Lowered once no reader is left; while it is up, didReceiveDataBytes drops what arrives.
    abandon_ = false;
}

void LTAudioStreamingPlayer::failWithError(int64_t code) {
    // The first failure counts: later ones neither replace the code nor notify again until the
    // status has changed. This stops the engine and calls the delegate, so other threads come here
    // through onMain.
    if (status_ == Failed)
        return;
    streamErrorCode_ = code;
    if (audioStream_)
        audioStream_->pauseStreaming();
    stop();
    reportStatus(Failed);
}

// Plays silence without any resource, to try out the audio path. It works just once, on a player
// that has no graph yet. The ring is allocated because render returns early when its length is 0.
void LTAudioStreamingPlayer::testPrepare() {
    if (hasGraph_)
        return;
    std::weak_ptr<LTAudioStreamingPlayer> weak = weak_from_this();
    setupPlaybackGraph([weak] {
        auto self = weak.lock();
        if (!self)
            return;
        if (self->playbackBuffer_.length() == 0)
            self->playbackBuffer_.init(size_t(kBytesPerFrame * self->bufferCachingInSeconds_ * kSampleRate));
        self->isInTestMode_ = true;
        self->startEngine();
        self->reportStatus(Playing);
    });
}

// ---- Time, rate, seeking ----

double LTAudioStreamingPlayer::calculatedBitRate() const {
    // Bits per second from the average packet size: packets of 418 bytes lasting 1152 / 44100 s
    // give about 128000. Formats with a fixed frame size need more than 64 packets for this,
    // others 3. Until then the frame size decides, as in 8 * 4 * 44100 = 1411200; it is 0 for
    // formats without a fixed frame size, and the rate is then unknown.
    double duration = packetDuration_;
    uint64_t count = processedPacketsCount_;
    bool fixedFrames = inputBytesPerFrame_ != 0;
    if (duration > 0 && (count > 64 || (count >= 3 && !fixedFrames)))
        return 8.0 * (double(processedPacketsSizeTotal_) / double(count)) / duration;
    return 8.0 * inputBytesPerFrame_ * sampleRate_;
}

// Audio bytes divided by bytes per second; 0 means unknown. A length of 1601000 with the audio
// starting at 1000, at 128000 bits per second, gives 1600000 / 16000 = 100 s.
double LTAudioStreamingPlayer::duration() const {
    double bitRate = calculatedBitRate();
    int64_t length = contentLength_;
    if (bitRate == 0 || length == 0)
        return 0;
    return double(length - dataOffset_) / (bitRate / 8.0);
}

double LTAudioStreamingPlayer::currentPlaybackTime() const {
    // While a seek is pending its target is the position, so the time shown does not jump back.
    // Afterwards it is the frames played since the last seek plus that seek's time: 88200 frames
    // at 44100 after a seek to 30 s give 32.
    if (seekRequested_)
        return requestedSeekTime_;
    return framesPlayed_ / kSampleRate + seekTime_;
}

// Gathers seeks: the first one schedules the move a second later, and those arriving meanwhile
// just replace the target. Requests for 10, 20 and 30 s in a row cause one restart, at 30. Only
// the first caller's completion is kept.
void LTAudioStreamingPlayer::seekToTime(double seconds, std::function<void(bool)> completion) {
    requestedSeekTime_ = seconds;
    if (seekRequested_)
        return;
    seekRequested_ = true;
    stopEngine();
    holdDownload();
    std::weak_ptr<LTAudioStreamingPlayer> weak = weak_from_this();
    fnd::DispatchQueue::main()->after(1.0, [weak, completion = std::move(completion)] {
        auto self = weak.lock();
        if (!self)
            return;
        // Repeated because play or a buffer event may have started things again during the second
        // of waiting.
        self->stopEngine();
        self->holdDownload();
        bool moved = self->seekStep();
        // A refused seek must not block the next one.
        if (!moved)
            self->seekRequested_ = false;
        // Also after a refused seek, since the download was held above and would otherwise stay
        // so.
        self->resumeDownload();
        if (completion)
            completion(moved);
    });
}

// Turns the requested time into a byte offset and restarts the stream there. False means nothing
// was moved: the player had ended, has no stream, or the target lies too close to the end.
bool LTAudioStreamingPlayer::seekStep() {
    if (status_ == Ended || !audioStream_)
        return false;
    const int64_t length = contentLength_;
    const int64_t offset = dataOffset_;
    const double total = duration();
    // A reader waiting on the full ring holds pipelineMutex_, and with the engine stopped nobody
    // makes room. The flag gets it out, so that the lock below can be taken and the reader joined.
    abandon_ = true;
    if (total <= 0 || length <= 0) {
        // Nothing is known of the length (live radio): the server can only serve its live position.
        seekByteOffset_ = 0;
        seekTime_ = requestedSeekTime_;
    } else {
        // The time as a share of the audio part of the file. With length 1601000, offset 1000 and
        // a duration of 100 s, a seek to 25 s gives 1000 + 1600000 * 0.25 = 401000.
        auto target = uint64_t(double(offset) + double(length - offset) * (requestedSeekTime_ / total));
        // A target within the last two packet sizes counts as the end. With a packet size of 2048
        // the limit in that example is 1596904.
        int64_t limit = length - 2 * int64_t(packetBufferSize_);
        if (limit < int64_t(target)) {
            abandon_ = false;
            seekByteOffset_ = uint64_t(std::max<int64_t>(limit, 0));
            stopEngine();
            reportStatus(Ended);
            return false;
        }
        seekByteOffset_ = target;
        seekTime_ = requestedSeekTime_;
        double bitRate = calculatedBitRate();
        // The byte estimate can fall inside a packet. If the parser knows the exact start of the
        // wanted packet, the download begins there and the time moves along: 400800 instead of
        // 401000 is 200 bytes less, and 200 * 8 / 128000 takes 0.0125 s off. Packet offsets count
        // from the start of the audio data, hence the added offset.
        if (packetDuration_ > 0 && bitRate > 0) {
            std::lock_guard lock(pipelineMutex_);
            int64_t packetOffset = 0;
            uint32_t flags = 0;
            if (audioFileStream_ &&
                audioFileStream_->seek(int64_t(seekTime_ / packetDuration_), &packetOffset, &flags) == 0 &&
                !(flags & media::kAudioFileStreamSeekFlagOffsetIsEstimated)) {
                double corrected =
                    seekTime_ - (double(seekByteOffset_) - double(packetOffset + offset)) * 8.0 / bitRate;
                seekTime_ = corrected;
                seekByteOffset_ = uint64_t(packetOffset + offset);
            }
        }
    }
    // The old download is ended (and its reader joined) before the buffer forgets what it delivered.
    audioStream_->seekToOffset(seekByteOffset_);
    // Both counters and the ring are emptied together, because waitingBytes must describe what the
    // ring holds.
    playbackBufferReceivedInBytes_ = 0;
    playbackBufferUsedInBytes_ = 0;
    playbackBuffer_.clear();
    framesPlayed_ = 0;
    abandon_ = false;
    // The ring is empty and the engine stopped, so Playing no longer holds, and a failed player
    // leaves its failure here. A paused one stays paused.
    if (status_ == Playing || status_ == Failed)
        reportStatus(Buffering);
    return true;
}

// ---- Stream delegate ----

void LTAudioStreamingPlayer::didReceiveDataBytes(const uint8_t* bytes, uint64_t length) {
    // Held through parsing, conversion and the wait for room in the ring. Whoever wants this mutex
    // while a download runs has to raise abandon_ first.
    std::lock_guard lock(pipelineMutex_);
    if (abandon_ || packetData_.empty())
        return;
    // The parser is opened with the first bytes, because by then the answer's header may have
    // given a better type hint than the extension. It is kept across seeks.
    if (!audioFileStream_) {
        uint32_t hint = audioStream_ ? audioStream_->fileTypeId() : 0;
        if (media::AudioFileStream::open(this, &propertyListener, &packetsProc, hint, audioFileStream_) != 0) {
            onMain([](LTAudioStreamingPlayer& self) { self.failWithError(ParserError); });
            return;
        }
        if (isUncompressed()) {
            preBufferingCacheInSeconds_ = 10;
            playbackBufferPreCacheInBytes_ = uint64_t(kBytesPerFrame * preBufferingCacheInSeconds_ * kSampleRate);
        }
    }
    if (audioStream_)
        contentLength_ = audioStream_->length();
    // After a seek the bytes do not continue the earlier ones; the flag tells the parser not to
    // join them.
    uint32_t flags = discontinuous_ ? media::kAudioFileStreamParseFlagDiscontinuity : 0;
    if (audioFileStream_->parseBytes(uint32_t(length), bytes, flags) != 0)
        onMain([](LTAudioStreamingPlayer& self) { self.failWithError(ParseBytesError); });
}

void LTAudioStreamingPlayer::didCompletedReading() {
    onMain([](LTAudioStreamingPlayer& self) {
        // While Playing, the ring can still hold audio, so the end is left to
        // suspendPlaybackForBuffering, which runs when the ring has drained.
        if (self.status_ == Buffering) {
            self.stop();
            self.reportStatus(Ended);
        }
    });
}

void LTAudioStreamingPlayer::didEncounteredAnError(const std::optional<fnd::Error>& error) {
    // Code 50 becomes NetworkError; any other code, and a missing error, become ParserError.
    failWithError(error && error->code() == 50 ? NetworkError : ParserError);
}

void LTAudioStreamingPlayer::seekStarted() {
    {
        // The restarted bytes have no link to the old ones: compressed data is marked
        // discontinuous for the parser, and the converter forgets what it kept from earlier
        // packets.
        std::lock_guard lock(pipelineMutex_);
        if (!isUncompressed())
            discontinuous_ = true;
        if (streamToPCMConverter_)
            streamToPCMConverter_->reset();
    }
    // The restart is under way, so currentPlaybackTime counts frames again and a new seek may be
    // scheduled.
    seekRequested_ = false;
}

void LTAudioStreamingPlayer::connectionDidLost() {
    onMain([](LTAudioStreamingPlayer& self) {
        std::weak_ptr<LTAudioStreamingPlayer> weak = self.weak_from_this();
        // Reconnecting is a seek to the present position, and its delay of a second spaces the
        // attempts. If a seek is already pending, the position is that seek's target, which is
        // therefore kept.
        self.seekToTime(self.currentPlaybackTime(), [weak](bool moved) {
            if (auto player = weak.lock(); player && !moved)
                player->failWithError(NetworkError);
        });
    });
}

// ---- Parser ----

void LTAudioStreamingPlayer::propertyListener(void* clientData, media::AudioFileStream* stream, uint32_t property,
                                              uint32_t*) {
    // Called by the parser from inside parseBytes, so on the reader thread with pipelineMutex_
    // held; failures are posted, not handled here.
    auto* self = static_cast<LTAudioStreamingPlayer*>(clientData);
    if (property == media::kAudioFileStreamPropertyAudioDataByteCount) {
        uint64_t count = 0;
        uint32_t size = sizeof(count);
        if (stream->getProperty(property, &size, &count) == 0) {
            self->audioDataByteCount_ = count;
            self->audioDataByteCountKnown_ = true;
            // Byte count and data offset can arrive in either order, so both branches work out the
            // file length, and the later one has the final value.
            self->fileLength_ = uint64_t(self->dataOffset_) + count;
        }
    } else if (property == media::kAudioFileStreamPropertyDataFormat) {
        au::StreamDescription format;
        uint32_t size = sizeof(format);
        if (stream->getProperty(property, &size, &format) == 0)
            self->setupPlayback(format);
        else
            self->onMain([](LTAudioStreamingPlayer& player) { player.failWithError(ParseBytesError); });
    } else if (property == media::kAudioFileStreamPropertyDataOffset) {
        int64_t offset = 0;
        uint32_t size = sizeof(offset);
        if (stream->getProperty(property, &size, &offset) == 0) {
            self->dataOffset_ = offset;
            if (self->audioDataByteCountKnown_)
                self->fileLength_ = uint64_t(offset) + self->audioDataByteCount_;
        }
    } else if (property == media::kAudioFileStreamPropertyFormatList) {
        uint32_t size = 0;
        bool writable = false;
        if (stream->getPropertyInfo(property, &size, &writable) != 0 || size == 0)
            return;
        std::vector<media::AudioFormatListItem> items(size / sizeof(media::AudioFormatListItem));
        if (stream->getProperty(property, &size, items.data()) != 0)
            return;
        for (const auto& item : items) {
            // The list can offer an AAC stream in several formats. The first aach or aacp entry
            // wins, and setupPlayback then replaces the converter made for the plain data format.
            if (item.format.formatId == au::fourcc("aach") || item.format.formatId == au::fourcc("aacp")) {
                self->setupPlayback(item.format);
                break;
            }
        }
    } else if (property == media::kAudioFileStreamPropertyInfoDictionary) {
        std::lock_guard lock(self->headersMutex_);
        self->httpHeaders_ = stream->infoDictionary();
    } else if (property == media::kAudioFileStreamPropertyMagicCookieData) {
        uint32_t size = 0;
        bool writable = false;
        // A cookie that arrives before the converter exists is not lost: setupPlayback asks the
        // parser for it again.
        if (self->streamToPCMConverter_ && stream->getPropertyInfo(property, &size, &writable) == 0 && size > 0) {
            std::vector<uint8_t> cookie(size);
            if (stream->getProperty(property, &size, cookie.data()) == 0)
                self->streamToPCMConverter_->setDecompressionMagicCookie(cookie.data(), size);
        }
    } else if (property == media::kAudioFileStreamPropertyReadyToProducePackets) {
        if (!self->isUncompressed())
            self->discontinuous_ = true;
    }
}

// Records the format's figures for time and bit rate and makes a new converter from it to the
// ring's format. It can run twice for one resource, first for the data format and then for an
// entry of the format list; the last call counts.
void LTAudioStreamingPlayer::setupPlayback(const au::StreamDescription& format) {
    sampleRate_ = format.sampleRate;
    // For 1152 frames at 44100 this is about 0.026 s. It is 0 when the format gives no frames per
    // packet, and the packet average and exact seeking are then not used.
    packetDuration_ = format.sampleRate > 0 ? format.framesPerPacket / format.sampleRate : 0;
    inputBytesPerFrame_ = format.bytesPerFrame;
    inputStreamDescription_ = format;
    uint32_t bound = 0;
    uint32_t size = sizeof(bound);
    // The upper bound is preferred, then the largest packet found, then 2048. seekStep uses the
    // result to keep clear of the end of the file.
    if (audioFileStream_->getProperty(media::kAudioFileStreamPropertyPacketSizeUpperBound, &size, &bound) != 0 ||
        bound == 0) {
        size = sizeof(bound);
        if (audioFileStream_->getProperty(media::kAudioFileStreamPropertyMaximumPacketSize, &size, &bound) != 0)
            bound = 0;
    }
    packetBufferSize_ = bound != 0 ? bound : 2048;
    streamToPCMConverter_.reset();
    if (media::AudioConverter::create(format, getOutputStreamDescription(), streamToPCMConverter_) != 0) {
        streamToPCMConverter_.reset();
        onMain([](LTAudioStreamingPlayer& self) { self.failWithError(ConverterError); });
        return;
    }
    uint32_t cookieSize = 0;
    bool writable = false;
    if (audioFileStream_->getPropertyInfo(media::kAudioFileStreamPropertyMagicCookieData, &cookieSize, &writable) ==
            0 &&
        cookieSize > 0) {
        std::vector<uint8_t> cookie(cookieSize);
        if (audioFileStream_->getProperty(media::kAudioFileStreamPropertyMagicCookieData, &cookieSize, cookie.data()) ==
            0)
            streamToPCMConverter_->setDecompressionMagicCookie(cookie.data(), cookieSize);
    }
}

void LTAudioStreamingPlayer::packetsProc(void* clientData, uint32_t numberBytes, uint32_t numberPackets,
                                         const void* inputData, const media::PacketDescription* descriptions) {
    static_cast<LTAudioStreamingPlayer*>(clientData)->storePackets(inputData, numberPackets, numberBytes, descriptions);
}

void LTAudioStreamingPlayer::storePackets(const void* data, uint32_t packets, uint32_t bytes,
                                          const media::PacketDescription* descriptions) {
    if (packetData_.empty() || !streamToPCMConverter_)
        return;
    // Packets have come out, so the parser is in step again and the next bytes are parsed as a
    // continuation.
    discontinuous_ = false;
    // Batches without descriptions leave the count at 0, and calculatedBitRate then falls back to
    // the frame size.
    if (descriptions) {
        for (uint32_t index = 0; index < packets; ++index) {
            if (processedPacketsCount_ < kMaximumCountedPackets) {
                processedPacketsSizeTotal_ += descriptions[index].dataByteSize;
                ++processedPacketsCount_;
            }
        }
    }
    // A batch larger than the copy is converted in the part that fits; 2048-byte reads never make one.
    bytes = std::min<uint32_t>(bytes, uint32_t(packetData_.size()));
    std::memcpy(packetData_.data(), data, bytes);
    // Without descriptions both ends are null, which leaves the vector empty, and the converter
    // gets a null pointer instead of an empty list.
    packetDescriptions_.assign(descriptions, descriptions ? descriptions + packets : descriptions);
    convertBuffer(packets, bytes, packetDescriptions_.empty() ? nullptr : packetDescriptions_.data());
}

void LTAudioStreamingPlayer::convertBuffer(uint32_t packets, uint32_t bytes,
                                           const media::PacketDescription* descriptions) {
    Supplier supplier{packetData_.data(),
                      bytes,
                      packets,
                      inputStreamDescription_.channelsPerFrame,
                      const_cast<media::PacketDescription*>(descriptions),
                      false};
    au::BufferList output;
    output.resize(1);
    output[0] = {2, uint32_t(pcmBuffer_.size() * sizeof(float)), pcmBuffer_.data()};
    // On the way in, the number of frames the PCM buffer can take; on the way out, the number
    // produced.
    uint32_t frames = pcmBufferTotalFrameCount_;
    au::OSStatus status = streamToPCMConverter_->fillComplexBuffer(&supplyBatch, &supplier, &frames, &output, nullptr);
    if (status != 0 && status != kNoMoreData) {
        onMain([](LTAudioStreamingPlayer& self) { self.failWithError(ConverterError); });
        return;
    }
    const uint32_t produced = frames * kBytesPerFrame;
    // A small batch may give no output yet, which is no failure.
    if (produced == 0)
        return;
    uint32_t room = 0;
    playbackBuffer_.head(&room);
    const uint32_t roomBefore = room;
    // A full ring: the reader waits for the render side, never spinning.
    while (room < produced) {
        // Checked on each round because the wait happens with pipelineMutex_ held: a player that
        // has ended, failed or is being torn down will not make room.
        if (status_ == Ended || status_ == Failed || abandon_)
            return;
        std::this_thread::sleep_for(kFullBufferWait);
        playbackBuffer_.head(&room);
    }
    playbackBuffer_.produceBytes(pcmBuffer_.data(), produced);
    playbackBufferReceivedInBytes_ += produced;
    // Fewer than four such batches fitted, so the download is paused before the reader has to
    // block: for 9216 bytes produced, the mark is 36864. Render asks for the download again when
    // the ring runs low. The delegate is told on the main queue, which is why holdDownload is not
    // called here.
    if (roomBefore < 4ull * produced) {
        downloadPaused_ = true;
        if (audioStream_)
            audioStream_->pauseStreaming();
        onMain([](LTAudioStreamingPlayer& self) {
            if (auto* delegate = self.delegate_.load())
                delegate->networkActivityDidEnd();
        });
    }
    if (status_ == Buffering && waitingBytes() >= playbackBufferPreCacheInBytes_)
        onMain([](LTAudioStreamingPlayer& self) { self.startOutputIfBuffered(); });
}

// ---- Render ----

au::OSStatus LTAudioStreamingPlayer::render(void* refCon, uint32_t*, const au::TimeStamp*, uint32_t, uint32_t frames,
                                            au::BufferList* data) {
    // Runs on the audio thread, so it takes no lock and calls no delegate: it touches atomics and
    // the ring, and passes requests on through renderEvents_.
    auto* self = static_cast<LTAudioStreamingPlayer*>(refCon);
    if (!data || data->count() == 0)
        return 0;
    // The converter unit's input is interleaved, so both channels are in this first buffer.
    au::AudioBuffer& out = (*data)[0];
    const uint32_t requested = out.dataByteSize;
    // Silence first, so each early return below, and the tail of a slice the ring cannot fill,
    // plays as silence.
    std::memset(out.data, 0, requested);
    const int64_t status = self->status_.load(std::memory_order_acquire);
    if (status == Paused || self->playbackBuffer_.length() == 0)
        return 0;
    uint32_t fill = 0;
    void* tail = self->playbackBuffer_.tail(&fill);
    if (status == Playing) {
        if (fill <= kUnderrunBytes) {
            if (self->isInTestMode_) {
                // With slices of 4096 bytes the first seven calls return silence, and the eighth
                // reaches 32768 and goes on to ask for the suspension.
                self->playbackBufferUsedInBytes_.fetch_add(requested, std::memory_order_relaxed);
                if (self->playbackBufferUsedInBytes_ < kTestModeSilenceBytes)
                    return 0;
            }
            // One suspend request at a time, though the callback may come many times before the
            // main queue looks. If the queue is full the flag is lowered again, so that a later
            // slice retries.
            if (!self->suspendPending_.exchange(true) && !self->renderEvents_.push(RenderEvent::Suspend))
                self->suspendPending_ = false;
            return 0;
        }
        // Asks for more data while twice the starting amount is still there, so the download has
        // time to get going before the ring runs dry.
        if (fill < 2 * self->playbackBufferPreCacheInBytes_ && self->downloadPaused_ &&
            !self->resumePending_.exchange(true) && !self->renderEvents_.push(RenderEvent::ResumeDownload))
            self->resumePending_ = false;
        self->framesPlayed_.fetch_add(frames, std::memory_order_relaxed);
        self->playbackBufferUsedInBytes_.fetch_add(requested, std::memory_order_relaxed);
    }
    const uint32_t copied = std::min(requested, fill);
    std::memcpy(out.data, tail, copied);
    self->playbackBuffer_.consume(copied);
    return 0;
}

void LTAudioStreamingPlayer::drainRenderEvents() {
    while (auto event = renderEvents_.pop()) {
        if (*event == RenderEvent::Suspend) {
            // Lowered before the work, so that an underrun from now on can be reported. The status
            // is checked because a pause or seek may have come after the event was queued.
            suspendPending_ = false;
            if (status_ == Playing)
                suspendPlaybackForBuffering();
        } else {
            resumePending_ = false;
            resumeDownload();
        }
    }
}

void LTAudioStreamingPlayer::suspendPlaybackForBuffering() {
    // An empty ring means the end if the stream has read everything; otherwise the network was too
    // slow, and playback waits for the threshold again.
    if (audioStream_ && audioStream_->hasEndOfStreamReached()) {
        stopEngine();
        reportStatus(Ended);
        return;
    }
    stopEngine();
    reportStatus(Buffering);
    // Raised so that resumeDownload does not return early: the stream is told to start even if it
    // was thought to be running.
    downloadPaused_ = true;
    resumeDownload();
}
