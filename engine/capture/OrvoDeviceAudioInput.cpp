/*
 * Runs an input-only device unit and passes each captured cycle to an observer. Preparation builds
 * the unit, brings the device to the wanted rate, sizes the capture buffers to match and listens
 * for format changes; only then does starting make sense. From there two paths run side by side:
 * the I/O callback renders into the buffers and calls the observer through a real-time handle,
 * while format notices travel over a serial queue to the main queue, where a changed rate turns
 * into a restart request. Teardown cuts both paths before it frees what they use.
 */
#include "engine/capture/OrvoDeviceAudioInput.h"

#include "engine/capture/CaptureLog.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/units/AudioUnit.h"
#include "platform/audio/units/Component.h"
#include "platform/audio/units/FourCC.h"
#include "platform/audio/units/Properties.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

constexpr const char* kSourcePath = "LTAudioSystem/OrvoAudioMac/OrvoDeviceAudioInput";
// The subtype is the platform's hardware I/O unit, which can be bound to one chosen device and can
// capture as well as play.
constexpr au::ComponentDescription kInputUnitDescription{au::kTypeOutput, au::fourcc("ahal"), au::kManufacturerApple, 0,
                                                         0};

hal::PropertyAddress address(hal::PropertySelector selector,
                             hal::PropertyScope scope = hal::kAudioObjectPropertyScopeGlobal) {
    return {selector, scope, hal::kAudioObjectPropertyElementMain};
}

// Prints a failed step and hands its status on.
int32_t failed(int32_t status, int line) {
    printCaptureError(status, kSourcePath, line);
    return status;
}

} // namespace

OrvoDeviceAudioInput::OrvoDeviceAudioInput(hal::ObjectID deviceId) : inputDevice_(deviceId) {}

// The unit holds a raw pointer to this object as its callback context, so it has to be stopped and
// freed before the members go.
OrvoDeviceAudioInput::~OrvoDeviceAudioInput() {
    destroy();
}

// The order matters: setupBuffers dereferences the unit that setupInput stores, so a failure there
// returns at once. Listeners come last, after the device's rate has been set here, and they are
// added whatever setupBuffers answered; its status is the one returned.
int32_t OrvoDeviceAudioInput::prepareWithOutputSampleRate(double sampleRate) {
    const int32_t status = setupInput();
    if (status != 0) {
        return status;
    }
    const int32_t buffers = setupBuffers(sampleRate);
    addDeviceListeners();
    return buffers;
}

int32_t OrvoDeviceAudioInput::setupInput() {
    if (au::Component::count(kInputUnitDescription) == 0) {
        return -1;
    }
    // The unit stays local until every step has succeeded, so a failure on the way frees it and
    // leaves inputDeviceUnit_ as it was.
    std::unique_ptr<au::AudioUnit> unit;
    if (const au::OSStatus status = au::Component::instantiate(kInputUnitDescription, unit); status != au::kNoErr) {
        return failed(status, 145);
    }
    if (const au::OSStatus status = unit->initialize(); status != au::kNoErr) {
        return failed(status, 150);
    }
    // On this unit element 1 is the capture side and element 0 the playback side. Capture is off
    // by default and playback on, so both are switched explicitly.
    if (const au::OSStatus status =
            unit->setPropertyValue(au::kPropertyOutputEnableIO, au::kScopeInput, 1, uint32_t{1});
        status != au::kNoErr) {
        printCaptureError(status, kSourcePath, 201);
        return failed(status, 155);
    }
    if (const au::OSStatus status =
            unit->setPropertyValue(au::kPropertyOutputEnableIO, au::kScopeOutput, 0, uint32_t{0});
        status != au::kNoErr) {
        return failed(status, 155);
    }
    // The default device is looked up once and kept. The rate, stream and listener calls below all
    // address inputDevice_, so they need a real ID, and a later change of the system default does
    // not move the capture.
    if (inputDevice_ == hal::kAudioObjectUnknown) {
        hal::ObjectID device = hal::kAudioObjectUnknown;
        if (const int32_t status = hal::System::shared().getProperty(
                hal::kAudioObjectSystemObject, address(hal::kAudioHardwarePropertyDefaultInputDevice), device);
            status != 0) {
            printCaptureError(status, kSourcePath, 247);
            return failed(status, 160);
        }
        inputDevice_ = device;
    }
    // The device's own sample times, so that the observer stores frames on the capture clock.
    unit->setPropertyValue(au::kPropertyOutputStartTimestampsAtZero, au::kScopeGlobal, 0, uint32_t{0});
    if (const au::OSStatus status =
            unit->setPropertyValue(au::kPropertyOutputCurrentDevice, au::kScopeGlobal, 0, inputDevice_);
        status != au::kNoErr) {
        printCaptureError(status, kSourcePath, 258);
        return failed(status, 160);
    }
    // The input callback only announces that a cycle is ready; it brings no samples, and
    // inputCallback fetches them itself.
    if (const au::OSStatus status =
            unit->setPropertyValue(au::kPropertyOutputSetInputCallback, au::kScopeGlobal, 0,
                                   au::RenderCallback{&OrvoDeviceAudioInput::inputCallback, this});
        status != au::kNoErr) {
        printCaptureError(status, kSourcePath, 231);
        return failed(status, 165);
    }
    if (const au::OSStatus status = unit->initialize(); status != au::kNoErr) {
        return status;
    }
    inputDeviceUnit_ = std::move(unit);
    streamListenerQueue_ = fnd::DispatchQueue::serial("com.lumentide.LTPlaythrough");
    return 0;
}

// Expects the unit from setupInput. It settles the device's rate first and derives the client
// format, the buffers and the cycle's duration from the rate that was actually reached.
int32_t OrvoDeviceAudioInput::setupBuffers(double sampleRate) {
    au::AudioUnit& unit = *inputDeviceUnit_;
    if (const au::OSStatus status =
            unit.getPropertyValue(hal::kAudioDevicePropertyBufferFrameSize, au::kScopeGlobal, 0, bufferFrameSize_);
        status != au::kNoErr) {
        return failed(status, 280);
    }
    au::StreamDescription deviceFormat;
    if (const au::OSStatus status = unit.getPropertyValue(au::kPropertyStreamFormat, au::kScopeInput, 1, deviceFormat);
        status != au::kNoErr) {
        return failed(status, 286);
    }
    // On element 1 the input scope is the format the device delivers, and the output scope is the
    // format the unit hands to this class.
    au::StreamDescription clientFormat;
    if (const au::OSStatus status = unit.getPropertyValue(au::kPropertyStreamFormat, au::kScopeOutput, 1, clientFormat);
        status != au::kNoErr) {
        return failed(status, 293);
    }
    // A non-interleaved client format keeps its sample layout and takes over just the channel
    // count, so that no device channel is lost. Otherwise the device's format is used whole. The
    // sample rate is settled further down in both cases.
    if (clientFormat.formatFlags & au::kFormatFlagIsNonInterleaved) {
        clientFormat.channelsPerFrame = deviceFormat.channelsPerFrame;
    } else {
        const double clientRate = clientFormat.sampleRate;
        clientFormat = deviceFormat;
        clientFormat.sampleRate = clientRate;
    }

    hal::System& system = hal::System::shared();
    const hal::PropertyAddress rateAddress = address(hal::kAudioDevicePropertyNominalSampleRate);
    double rate = sampleRate;
    // A refused rate falls back to 44100. The second call's status is not looked at, because the
    // rate read back below decides. For example, 48000 asked of a device that offers 44100 alone
    // is refused, 44100 is set and read back, and the retry is skipped.
    if (system.setProperty(inputDevice_, rateAddress, rate) != 0) {
        rate = 44100;
        system.setProperty(inputDevice_, rateAddress, rate);
    }
    double actual = 0;
    if (const int32_t status = system.getProperty(inputDevice_, rateAddress, actual); status != 0) {
        return failed(status, 324);
    }
    // A device may take a rate change asynchronously, so an accepted request can still read back
    // the old rate. One more attempt is made with a pause on either side; a rate that still
    // differs fails the preparation.
    if (actual != rate) {
        waitForDevice();
        system.setProperty(inputDevice_, rateAddress, rate);
        waitForDevice();
        if (const int32_t status = system.getProperty(inputDevice_, rateAddress, actual); status != 0) {
            return failed(status, 334);
        }
        if (actual != rate) {
            return -1;
        }
    }

    // Kept as the reference for checkInputSampleRateAndRestart, which rounds to float in the same
    // way before comparing.
    previousInputSampleRate_ = static_cast<float>(actual);
    clientFormat.sampleRate = actual;
    if (const au::OSStatus status = unit.setStreamFormat(au::kScopeOutput, 1, clientFormat); status != au::kNoErr) {
        return failed(status, 343);
    }
    deviceStreamDescription_ = clientFormat;
    // One single-channel buffer per channel, a device buffer long each.
    inputBuffers_.allocate(clientFormat.channelsPerFrame, 1, bufferFrameSize_);
    // Assumes four bytes per sample. With 512 frames, 2 channels of 32 bits and 44100 Hz, that is
    // 2048 * 2 = 4096 bytes over 352800 bytes per second, about 11.6 ms, the same as 512 / 44100.
    // A format without a byte rate gives 0 rather than a division by zero.
    const double bytesPerBuffer = double(bufferFrameSize_) * 4.0;
    const double channels = clientFormat.channelsPerFrame;
    const double bytesPerSecond = channels * clientFormat.bitsPerChannel / 8.0 * clientFormat.sampleRate;
    frameDuration_ = bytesPerSecond > 0 ? bytesPerBuffer * channels / bytesPerSecond : 0.0;
    return 0;
}

void OrvoDeviceAudioInput::waitForDevice() {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// Answers an empty list when the query fails, so the callers then simply add or remove nothing.
// Direction 1 marks an input stream; a stream whose direction cannot be read is left out.
std::vector<hal::ObjectID> OrvoDeviceAudioInput::inputStreams() const {
    std::vector<hal::ObjectID> streams;
    hal::System& system = hal::System::shared();
    const int32_t status = system.getPropertyList(
        inputDevice_, address(hal::kAudioDevicePropertyStreams, hal::kAudioObjectPropertyScopeInput), streams);
    if (status != 0) {
        std::fprintf(stderr, "Error %ld returned from AudioObjectGetPropertyData\n", long(status));
        return {};
    }
    std::vector<hal::ObjectID> inputs;
    for (const hal::ObjectID stream : streams) {
        uint32_t direction = 0;
        if (system.getProperty(stream, address(hal::kAudioStreamPropertyDirection), direction) == 0 && direction == 1) {
            inputs.push_back(stream);
        }
    }
    return inputs;
}

void OrvoDeviceAudioInput::addDeviceListeners() {
    std::weak_ptr<bool> alive = alive_;
    // The notice arrives on the listener queue and is passed to the main queue, where the check
    // belongs. The weak pointer is tested there, just before this is used, because destroy may
    // have run while the check was queued.
    streamListenerBlock_ = hal::PropertyListenerBlock([this, alive](const std::vector<hal::PropertyAddress>&) {
        fnd::DispatchQueue::main()->async([this, alive] {
            if (alive.lock()) {
                checkInputSampleRateAndRestart();
            }
        });
    });
    for (const hal::ObjectID stream : inputStreams()) {
        const int32_t status = hal::System::shared().addPropertyListener(
            stream, address(hal::kAudioStreamPropertyPhysicalFormat), streamListenerQueue_, streamListenerBlock_);
        if (status != 0) {
            std::fprintf(stderr, "Error %ld returned from AudioObjectAddPropertyListenerBlock\n", long(status));
        }
    }
}

// Removal must name the same queue and block as registration did, so it has to happen before
// either is dropped. The empty block afterwards makes a second call return at once.
void OrvoDeviceAudioInput::removeDeviceListeners() {
    if (!streamListenerBlock_) {
        return;
    }
    for (const hal::ObjectID stream : inputStreams()) {
        const int32_t status = hal::System::shared().removePropertyListener(
            stream, address(hal::kAudioStreamPropertyPhysicalFormat), streamListenerQueue_, streamListenerBlock_);
        if (status != 0) {
            std::fprintf(stderr, "Error %ld returned from AudioObjectRemovePropertyListenerBlock\n", long(status));
        }
    }
    streamListenerBlock_ = {};
}

void OrvoDeviceAudioInput::checkInputSampleRateAndRestart() {
    double rate = 0;
    const int32_t status =
        hal::System::shared().getProperty(inputDevice_, address(hal::kAudioDevicePropertyNominalSampleRate), rate);
    // A format notice does not have to mean a new rate, so an unchanged one ends here. The
    // reference value is not updated on a restart request; the next preparation does that.
    if (static_cast<float>(rate) == previousInputSampleRate_) {
        return;
    }
    fnd::Log::writef(fnd::LogLevel::Info, kCaptureLogComponent,
                     "RestartingAudioProcessor due to audio property changes %d\n", int(status));
    if (auto observer = audioObserver_.lock()) {
        observer->needsRestart();
    }
}

bool OrvoDeviceAudioInput::isRunning() const {
    if (!inputDeviceUnit_) {
        return false;
    }
    uint32_t running = 0;
    // A failed query counts as not running, so that a start is tried again.
    if (inputDeviceUnit_->getPropertyValue(au::kPropertyOutputIsRunning, au::kScopeGlobal, 0, running) != au::kNoErr) {
        return false;
    }
    return running != 0;
}

// While the unit runs, the call is ignored and the current observer stays. Otherwise the observer
// is published before the unit starts, so that the first cycle already finds it. An observer that
// has expired is published as null, and its cycles are captured but go nowhere.
void OrvoDeviceAudioInput::startAudio(std::weak_ptr<OrvoAudioInputObserver> observer) {
    if (isRunning()) {
        return;
    }
    audioObserver_ = std::move(observer);
    renderObserver_.replace(audioObserver_.lock().get());
    if (inputDeviceUnit_) {
        inputDeviceUnit_->start();
    }
}

void OrvoDeviceAudioInput::stopAudio() {
    if (isRunning()) {
        inputDeviceUnit_->stop();
    }
    // Withdrawn even when the unit was not running, so that after this call no cycle reaches the
    // observer.
    renderObserver_.withdraw();
}

// The observer goes first, then the listeners, then the unit, and the buffers follow the unit
// because its callback writes into them.
void OrvoDeviceAudioInput::destroy() {
    renderObserver_.withdraw();
    removeDeviceListeners();
    if (inputDeviceUnit_) {
        inputDeviceUnit_->stop();
        inputDeviceUnit_->uninitialize();
        inputDeviceUnit_.reset();
    }
    inputBuffers_.release();
    streamListenerQueue_.reset();
    *alive_ = false;
    // Replacing the pointer drops the old flag, so checks already queued find their weak pointer
    // expired. It is the expiry they test, not the flag's value.
    alive_ = std::make_shared<bool>(false);
}

// real-time
au::OSStatus OrvoDeviceAudioInput::inputCallback(void* refCon, uint32_t* flags, const au::TimeStamp* timeStamp,
                                                 uint32_t bus, uint32_t frames, au::BufferList*) {
    auto& self = *static_cast<OrvoDeviceAudioInput*>(refCon);
    // A cycle longer than the allocated buffers is skipped whole, since growing them would
    // allocate on the I/O thread.
    if (!self.inputDeviceUnit_ || !timeStamp || frames > self.inputBuffers_.maxFrames()) {
        return au::kNoErr;
    }
    au::BufferList& list = self.inputBuffers_.prepare(frames);
    self.inputDeviceUnit_->render(flags, timeStamp, bus, frames, &list);
    // The scope keeps the observer from being withdrawn during the call. The cycle has been
    // rendered by now, so without an observer its samples are dropped and success is returned.
    RealTimeHandle<OrvoAudioInputObserver>::Scope observer(self.renderObserver_);
    if (!observer) {
        return au::kNoErr;
    }
    return observer->didRenderAudio(list, frames, *timeStamp);
}
