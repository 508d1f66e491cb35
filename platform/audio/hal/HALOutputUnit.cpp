/*
 * Runs an audio unit from a device's I/O callback and keeps its device-side formats in step with
 * that device. On the I/O thread, ioProc hands each cycle to performIO, which first offers
 * captured buffers to the input callback and then renders bus 0 in slices into the device's
 * output, through a converter where client and device formats differ. Property listeners and
 * setters rebind the device or re-read its formats, pausing I/O around the change. device_ and
 * procID_ belong together: an I/O proc is destroyed on the device it was created on before device_
 * moves.
 */
#include "platform/audio/hal/HALOutputUnit.h"

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/StreamConfiguration.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/units/FormatConverter.h"
#include "platform/foundation/DispatchQueue.h"

#include <algorithm>
#include <cstring>

namespace hal {

namespace {

// The unit's own property ids beside the output-unit ones: the device's buffer size, as the platform lets callers
// ask the unit for it.
constexpr au::PropertyId kPropertyBufferFrameSize = kAudioDevicePropertyBufferFrameSize;

// Demands the exact size of T. On a mismatch out is left untouched, so setters that read straight
// into a member keep the old value.
template <typename T> au::OSStatus readValue(const void* data, uint32_t size, T& out) {
    if (data == nullptr || size != sizeof(T)) {
        return au::kErrInvalidPropertyValue;
    }
    std::memcpy(&out, data, sizeof(T));
    return au::kNoErr;
}

// Accepts a buffer larger than the value and reports the bytes written through size; for a smaller
// one it fails and leaves size as it was.
template <typename T> au::OSStatus writeValue(const T& value, void* data, uint32_t& size) {
    if (data == nullptr || size < sizeof(T)) {
        return au::kErrParam;
    }
    std::memcpy(data, &value, sizeof(T));
    size = sizeof(T);
    return au::kNoErr;
}

// Frames in a device buffer of interleaved floats.
uint32_t framesIn(const au::AudioBuffer& b) {
    // A 4096-byte buffer of 2 channels holds 4096 / (2 * 4) = 512 frames. Zero channels count as
    // zero frames, which avoids a division by zero.
    return b.numberChannels ? b.dataByteSize / (b.numberChannels * static_cast<uint32_t>(sizeof(float))) : 0;
}

} // namespace

HALOutputUnit::HALOutputUnit() : HALOutputUnit(kDescription, false) {}

// Either kind of unit starts on the system's default output device, but the listener for later
// changes of that default is added just for defaultOutput. The listener blocks are assigned before
// listen() and addPropertyListener pass them on.
HALOutputUnit::HALOutputUnit(const au::ComponentDescription& description, bool defaultOutput)
    : au::OutputUnit(description, 2, 2), system_(System::shared()), defaultOutput_(defaultOutput) {
    // The changed addresses are ignored, because refreshDeviceFormats re-reads rate and channels
    // together and returns early when nothing differs.
    deviceListener_ = PropertyListenerBlock([this](const std::vector<PropertyAddress>&) { refreshDeviceFormats(); });
    defaultListener_ = PropertyListenerBlock([this](const std::vector<PropertyAddress>&) {
        ObjectID device = kAudioObjectUnknown;
        // deviceChosen_ is tested when the event is delivered, so an explicit choice also
        // overrules default changes that were already queued. An unknown default leaves the
        // present device bound.
        if (!deviceChosen_ &&
            system_.getProperty(kAudioObjectSystemObject, {kAudioHardwarePropertyDefaultOutputDevice}, device) ==
                kAudioHardwareNoError &&
            device != kAudioObjectUnknown) {
            bindDevice(device);
        }
    });
    ObjectID device = kAudioObjectUnknown;
    system_.getProperty(kAudioObjectSystemObject, {kAudioHardwarePropertyDefaultOutputDevice}, device);
    // If this is kAudioObjectUnknown, listen() does nothing, the rate falls back to 48000 and
    // start() answers with a bad-device error.
    device_ = device;
    refreshDeviceFormats(true);
    listen(true);
    if (defaultOutput_) {
        system_.addPropertyListener(kAudioObjectSystemObject, {kAudioHardwarePropertyDefaultOutputDevice},
                                    fnd::DispatchQueue::main(), defaultListener_);
    }
}

// I/O stops first, because the proc's client data is this object. The proc is then destroyed on
// its own device, and the listeners are removed with the same address, queue and block they were
// added with.
HALOutputUnit::~HALOutputUnit() {
    stop();
    if (procID_ != 0) {
        system_.destroyIOProcID(device_, procID_);
    }
    listen(false);
    if (defaultOutput_) {
        system_.removePropertyListener(kAudioObjectSystemObject, {kAudioHardwarePropertyDefaultOutputDevice},
                                       fnd::DispatchQueue::main(), defaultListener_);
    }
}

// Acts on whatever device_ is at the time, so a rebind calls listen(false) before device_ changes
// and listen(true) after it. Both directions walk the same three addresses and so cancel out.
void HALOutputUnit::listen(bool on) {
    if (device_ == kAudioObjectUnknown) {
        return;
    }
    const auto main = fnd::DispatchQueue::main();
    for (PropertyAddress a :
         {PropertyAddress{kAudioDevicePropertyNominalSampleRate},
          PropertyAddress{kAudioDevicePropertyStreamConfiguration, kAudioObjectPropertyScopeOutput},
          PropertyAddress{kAudioDevicePropertyStreamConfiguration, kAudioObjectPropertyScopeInput}}) {
        if (on) {
            system_.addPropertyListener(device_, a, main, deviceListener_);
        } else {
            system_.removePropertyListener(device_, a, main, deviceListener_);
        }
    }
}

// Asks for the size first, since the stream configuration grows with the number of streams, and
// then takes the channel total over them. A failed query or an unreadable configuration counts as
// 0 channels, which has-I/O reports as no I/O in that direction.
uint32_t HALOutputUnit::deviceChannels(PropertyScope scope) const {
    uint32_t size = 0;
    if (system_.getPropertyDataSize(device_, {kAudioDevicePropertyStreamConfiguration, scope}, size) !=
        kAudioHardwareNoError) {
        return 0;
    }
    std::vector<uint8_t> bytes(size);
    if (system_.getPropertyData(device_, {kAudioDevicePropertyStreamConfiguration, scope}, size, bytes.data()) !=
        kAudioHardwareNoError) {
        return 0;
    }
    auto configuration = StreamConfiguration::fromBytes(bytes.data(), size);
    return configuration ? configuration->totalChannels() : 0;
}

// The global scope counts as device side too: setting a stream format there fails as not writable,
// while ownPropertyInfo singles the scope out as invalid.
bool HALOutputUnit::isDeviceSide(au::Scope scope, au::Element element) const {
    return (scope == au::kScopeOutput && element == 0) || (scope == au::kScopeInput && element == 1) ||
           scope == au::kScopeGlobal;
}

// Pauses and resumes through system_ and not through stop() and start(), so the pause itself does
// not reset renderedFrames_ and capturedFrames_. Each state is restored only if it was active on
// entry: an idle unit stays idle, an uninitialized one uninitialized.
void HALOutputUnit::refreshDeviceFormats(bool initializeClientSides) {
    double rate = 0;
    if (device_ == kAudioObjectUnknown ||
        system_.getProperty(device_, {kAudioDevicePropertyNominalSampleRate}, rate) != kAudioHardwareNoError) {
        rate = 48000;
    }
    const auto output = au::StreamDescription::float32(rate, deviceChannels(kAudioObjectPropertyScopeOutput));
    const auto input = au::StreamDescription::float32(rate, deviceChannels(kAudioObjectPropertyScopeInput));
    const bool changed = streamFormat(au::kScopeOutput, 0) != output || streamFormat(au::kScopeInput, 1) != input;
    // The constructor needs the client formats set even if the base class's first formats happen
    // to equal the device's, so its flag overrides the early return.
    if (!changed && !initializeClientSides) {
        return;
    }
    // The I/O stops while the buffers are resized, so that no cycle renders with the old ones.
    const bool running = isRunning() && procID_ != 0;
    if (running) {
        system_.stop(device_, procID_);
    }
    const bool wasInitialized = isInitialized();
    // The converter and renderList_ were built from the old formats in initializeUnit, so the unit
    // is taken down before the formats change and initialized again afterwards.
    if (wasInitialized) {
        uninitialize();
    }
    setFormatDirect(au::kScopeOutput, 0, output);
    setFormatDirect(au::kScopeInput, 1, input);
    if (initializeClientSides) {
        // A direction without channels keeps the client format the base class gave it, so no
        // zero-channel format is put on a client side.
        if (output.channelsPerFrame > 0) {
            setFormatDirect(au::kScopeInput, 0, output);
        }
        if (input.channelsPerFrame > 0) {
            setFormatDirect(au::kScopeOutput, 1, input);
        }
    }
    if (wasInitialized) {
        initialize();
    }
    if (running) {
        system_.start(device_, procID_);
    }
}

// Moves the unit to another device and restarts I/O if it was running. The streams property tells
// a usable device id from a bad one, and it is checked before anything is torn down, so a refused
// id leaves the old binding working as before.
au::OSStatus HALOutputUnit::bindDevice(ObjectID device) {
    if (!system_.hasProperty(device, {kAudioDevicePropertyStreams})) {
        return au::kErrInvalidPropertyValue;
    }
    // Naming the current device succeeds without interrupting I/O. ownSetProperty still records it
    // as chosen, which ends the following of the default.
    if (device == device_) {
        return au::kNoErr;
    }
    const bool running = isRunning();
    stop();
    // The proc id means something only with the device it was made on. Zeroing it makes start()
    // create a new one on the new device.
    if (procID_ != 0) {
        system_.destroyIOProcID(device_, procID_);
        procID_ = 0;
    }
    listen(false);
    device_ = device;
    listen(true);
    // Client formats are left alone here. A client at 44100 moved to a device at 48000 keeps its
    // format, and re-initialization puts a converter in between.
    refreshDeviceFormats();
    return running ? start() : au::kNoErr;
}

// Creates the I/O proc on the first start and keeps it over stop() for later ones. The base class
// is told last, so a device that refuses to start does not leave the unit marked as running.
// Cycles may arrive before that, which is why performIO depends on isInitialized() and not on
// isRunning().
au::OSStatus HALOutputUnit::start() {
    if (!isInitialized()) {
        return au::kErrUninitialized;
    }
    if (isRunning()) {
        return au::kNoErr;
    }
    if (device_ == kAudioObjectUnknown) {
        return kAudioHardwareBadDeviceError;
    }
    if (procID_ == 0) {
        if (OSStatus status = system_.createIOProcID(device_, &HALOutputUnit::ioProc, this, procID_);
            status != kAudioHardwareNoError) {
            return status;
        }
    }
    // Cleared before the device starts, because the I/O thread reads and advances both counters
    // from its first cycle.
    renderedFrames_ = 0;
    capturedFrames_ = 0;
    if (OSStatus status = system_.start(device_, procID_); status != kAudioHardwareNoError) {
        return status;
    }
    return au::OutputUnit::start();
}

au::OSStatus HALOutputUnit::stop() {
    if (procID_ != 0 && isRunning()) {
        system_.stop(device_, procID_);
    }
    return au::OutputUnit::stop();
}

// Builds a converter only when output is enabled, both sides have channels and the formats differ.
// The setup steps are chained on status: the first failure skips the rest, drops the half-built
// converter and becomes the result.
au::OSStatus HALOutputUnit::initializeUnit() {
    const au::StreamDescription& client = streamFormat(au::kScopeInput, 0);
    const au::StreamDescription& device = streamFormat(au::kScopeOutput, 0);
    converter_.reset();
    if (enableOutput_ && device.channelsPerFrame > 0 && client.channelsPerFrame > 0 && client != device) {
        converter_ = std::make_unique<au::FormatConverter>();
        au::OSStatus status = converter_->setStreamFormat(au::kScopeInput, 0, client);
        if (status == au::kNoErr) {
            status = converter_->setStreamFormat(au::kScopeOutput, 0, device);
        }
        if (status == au::kNoErr) {
            // renderOutput asks for at most maximumFramesPerSlice() frames at a time, so the
            // converter is given the same limit before it is initialized.
            status = converter_->setPropertyValue(au::kPropertyMaximumFramesPerSlice, au::kScopeGlobal, 0,
                                                  maximumFramesPerSlice());
        }
        if (status == au::kNoErr) {
            // Closes the pull chain: render() reaches renderBus, which asks the converter, which
            // calls pullClient for client-format frames from whatever feeds input bus 0.
            status = converter_->setPropertyValue(au::kPropertySetRenderCallback, au::kScopeInput, 0,
                                                  au::RenderCallback{&HALOutputUnit::pullClient, this});
        }
        if (status == au::kNoErr) {
            status = converter_->initialize();
        }
        if (status != au::kNoErr) {
            converter_.reset();
            return status;
        }
    }
    // Sized here, so that renderOutput can refill the entries on the I/O thread without resizing
    // the list.
    renderList_.resize(device.bufferCount());
    return au::kNoErr;
}

void HALOutputUnit::uninitializeUnit() {
    converter_.reset();
}

// ---- I/O.

// real-time
OSStatus HALOutputUnit::ioProc(ObjectID, const au::TimeStamp*, const au::BufferList* inputData,
                               const au::TimeStamp* inputTime, au::BufferList* outputData,
                               const au::TimeStamp* outputTime, void* clientData) {
    // clientData is the unit that start() passed to createIOProcID. Render errors do not reach the
    // device as a status; renderOutput turns them into silence.
    static_cast<HALOutputUnit*>(clientData)->performIO(inputData, inputTime, outputData, outputTime);
    return kAudioHardwareNoError;
}

// real-time
au::OSStatus HALOutputUnit::pullClient(void* refCon, uint32_t*, const au::TimeStamp* timeStamp, uint32_t,
                                       uint32_t frames, au::BufferList* ioData) {
    return static_cast<HALOutputUnit*>(refCon)->pullInputInto(0, *timeStamp, frames, *ioData);
}

// real-time
void HALOutputUnit::performIO(const au::BufferList* inputData, const au::TimeStamp* inputTime,
                              au::BufferList* outputData, const au::TimeStamp* outputTime) noexcept {
    if (!isInitialized()) {
        return;
    }
    // Capture runs ahead of playback, so what the input callback fetched is at hand when the same
    // cycle's output is rendered.
    if (enableInput_ && inputData != nullptr && inputData->count() > 0 && inputCallback_.inputProc != nullptr) {
        const uint32_t frames = framesIn((*inputData)[0]);
        inputStamp_ = *inputTime;
        // With start-at-zero on, cycles of 256 frames are stamped 0, 256, 512 and so on; otherwise
        // the device's own input time goes through unchanged.
        if (startAtZero_) {
            inputStamp_.sampleTime = capturedFrames_;
        }
        // The device's buffers are published just for the length of the callback. Rendering bus 1
        // at another time finds null and gets kErrCannotDoInCurrentContext.
        currentInput_ = inputData;
        uint32_t flags = 0;
        // The null buffer list means that no samples are handed over here; the callback fetches
        // them by rendering bus 1 into its own buffers.
        inputCallback_.inputProc(inputCallback_.inputProcRefCon, &flags, &inputStamp_, 1, frames, nullptr);
        currentInput_ = nullptr;
        capturedFrames_ += frames;
    }
    if (enableOutput_ && outputData != nullptr && outputData->count() > 0 && outputTime != nullptr) {
        renderOutput(*outputData, *outputTime);
    }
}

// real-time
void HALOutputUnit::renderOutput(au::BufferList& outputData, const au::TimeStamp& outputTime) noexcept {
    // The first stream sets the length of the cycle. With 1200 frames and a slice limit of 512,
    // the loop renders 512, 512 and 176 frames at offsets 0, 512 and 1024.
    const uint32_t total = framesIn(outputData[0]);
    const uint32_t channels = renderList_.count();
    for (uint32_t offset = 0; offset < total;) {
        const uint32_t frames = std::min(total - offset, maximumFramesPerSlice());
        for (uint32_t c = 0; c < channels; ++c) {
            // The null pointer leaves the memory to render(). The entries are rebuilt for each
            // slice, since the last render filled them in and the final slice may be shorter.
            renderList_[c] = {1, frames * static_cast<uint32_t>(sizeof(float)), nullptr};
        }
        au::TimeStamp stamp = outputTime;
        // Without start-at-zero, a cycle stamped 512 whose second slice begins at offset 256
        // renders that slice at 768.
        stamp.sampleTime = startAtZero_ ? renderedFrames_ : outputTime.sampleTime + offset;
        uint32_t flags = 0;
        // A failed render, or a unit without channels, does not leave the loop: the copy below
        // still runs and writes zeros over the slice.
        const bool rendered = channels > 0 && render(&flags, &stamp, 0, frames, &renderList_) == au::kNoErr;
        // Device channels run across the device's streams in order; those the unit does not have stay silent.
        uint32_t deviceChannel = 0;
        for (uint32_t b = 0; b < outputData.count(); ++b) {
            au::AudioBuffer& buffer = outputData[b];
            float* out = buffer.floats();
            const uint32_t stride = buffer.numberChannels;
            // Limits the copy to this stream's own length, so a stream shorter than the first one
            // is not written past its end.
            const uint32_t room = std::min(framesIn(buffer), total);
            // deviceChannel carries on from buffer to buffer: with two stereo streams, channel 1
            // of the second buffer takes rendered channel 3.
            for (uint32_t c = 0; c < stride; ++c, ++deviceChannel) {
                const float* in = rendered && deviceChannel < channels ? renderList_.floats(deviceChannel) : nullptr;
                for (uint32_t i = 0; i < frames && offset + i < room; ++i) {
                    // Interleaves one channel: in a stereo buffer, frame 3 of channel 1 lands at 3
                    // * 2 + 1 = 7.
                    out[size_t(offset + i) * stride + c] = in ? in[i] : 0.0f;
                }
            }
        }
        // Counted for failed renders too, so sample times keep pace with the frames the device has
        // consumed.
        renderedFrames_ += frames;
        offset += frames;
    }
}

// real-time
au::OSStatus HALOutputUnit::renderBus(uint32_t& flags, const au::TimeStamp& timeStamp, uint32_t bus, uint32_t frames,
                                      au::BufferList& out) noexcept {
    if (bus == 0) {
        if (converter_) {
            return converter_->render(&flags, &timeStamp, 0, frames, &out);
        }
        // Where the two formats are equal no converter was built, and the source writes straight
        // into the caller's buffers.
        return pullInputInto(0, timeStamp, frames, out);
    }
    if (bus != 1) {
        return au::kErrInvalidElement;
    }
    const au::BufferList* input = currentInput_;
    if (input == nullptr) {
        return au::kErrCannotDoInCurrentContext;
    }
    // Device input channels, across its streams, into the client's channels one by one.
    uint32_t channel = 0;
    for (uint32_t b = 0; b < input->count() && channel < out.count(); ++b) {
        const au::AudioBuffer& buffer = (*input)[b];
        const uint32_t stride = buffer.numberChannels;
        // The caller may ask for more than the cycle delivered: 512 frames wanted from a 256-frame
        // buffer gives 256 captured frames followed by 256 zeros.
        const uint32_t available = std::min(frames, framesIn(buffer));
        for (uint32_t c = 0; c < stride && channel < out.count(); ++c, ++channel) {
            float* dest = out.floats(channel);
            const float* src = buffer.floats();
            for (uint32_t i = 0; i < frames; ++i) {
                dest[i] = i < available ? src[size_t(i) * stride + c] : 0.0f;
            }
        }
    }
    // Client channels beyond the device's are silenced, so a mono device feeding a stereo client
    // fills channel 0 and zeroes channel 1. Surplus device channels were dropped by the loop
    // above.
    for (; channel < out.count(); ++channel) {
        std::fill(out.floats(channel), out.floats(channel) + frames, 0.0f);
    }
    return au::kNoErr;
}

// ---- Properties.

au::OSStatus HALOutputUnit::ownPropertyInfo(au::PropertyId id, au::Scope scope, au::Element element, uint32_t& size,
                                            bool& writable) {
    // The sizes given here have to agree with ownSetProperty, whose readValue accepts nothing but
    // the exact size.
    switch (id) {
    case au::kPropertyOutputCurrentDevice:
    case au::kPropertyOutputStartTimestampsAtZero:
    case kPropertyBufferFrameSize:
        size = sizeof(uint32_t);
        writable = true;
        return au::kNoErr;
    case au::kPropertyOutputEnableIO:
    case au::kPropertyOutputHasIO:
        // isDeviceSide() would not do for this test, because it also lets the global scope
        // through.
        if (!((scope == au::kScopeInput && element == 1) || (scope == au::kScopeOutput && element == 0))) {
            return au::kErrInvalidScope;
        }
        size = sizeof(uint32_t);
        writable = id == au::kPropertyOutputEnableIO;
        return au::kNoErr;
    case au::kPropertyOutputSetInputCallback:
        size = sizeof(au::RenderCallback);
        writable = true;
        return au::kNoErr;
    case au::kPropertyStreamFormat:
    case au::kPropertySampleRate:
        if (!isDeviceSide(scope, element)) {
            return au::kErrInvalidProperty;
        }
        size = id == au::kPropertyStreamFormat ? sizeof(au::StreamDescription) : sizeof(double);
        writable = false;
        return scope == au::kScopeGlobal ? au::kErrInvalidProperty : au::kNoErr;
    default:
        return au::OutputUnit::ownPropertyInfo(id, scope, element, size, writable);
    }
}

au::OSStatus HALOutputUnit::ownGetProperty(au::PropertyId id, au::Scope scope, au::Element element, void* data,
                                           uint32_t& size) {
    switch (id) {
    case au::kPropertyOutputCurrentDevice:
        return writeValue(device_, data, size);
    case au::kPropertyOutputStartTimestampsAtZero:
        return writeValue(startAtZero_, data, size);
    case kPropertyBufferFrameSize: {
        uint32_t frames = 0;
        // Asked of the device on each call, so the unit holds no copy that could go stale; a
        // device error is returned as it is.
        OSStatus status = system_.getProperty(device_, {kAudioDevicePropertyBufferFrameSize}, frames);
        return status == kAudioHardwareNoError ? writeValue(frames, data, size) : status;
    }
    case au::kPropertyOutputEnableIO:
    case au::kPropertyOutputHasIO: {
        const bool input = scope == au::kScopeInput && element == 1;
        if (!input && !(scope == au::kScopeOutput && element == 0)) {
            return au::kErrInvalidScope;
        }
        uint32_t value = 0;
        if (id == au::kPropertyOutputEnableIO) {
            value = input ? enableInput_ : enableOutput_;
        } else {
            // Enable-I/O tells what the unit is set to, has-I/O what the device offers. On a
            // device without output channels, an enabled output reads 1 for the first and 0 for
            // the second.
            value = deviceChannels(input ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput) > 0;
        }
        return writeValue(value, data, size);
    }
    case au::kPropertyOutputSetInputCallback:
        return writeValue(inputCallback_, data, size);
    default:
        return au::OutputUnit::ownGetProperty(id, scope, element, data, size);
    }
}

au::OSStatus HALOutputUnit::ownSetProperty(au::PropertyId id, au::Scope scope, au::Element element, const void* data,
                                           uint32_t size) {
    au::OSStatus status = au::kNoErr;
    switch (id) {
    case au::kPropertyOutputCurrentDevice: {
        uint32_t device = 0;
        if ((status = readValue(data, size, device)) != au::kNoErr) {
            return status;
        }
        // Marked as chosen only after the bind succeeds, so a refused id leaves a default output
        // unit following the default device.
        if ((status = bindDevice(device)) == au::kNoErr) {
            deviceChosen_ = true;
        }
        return status;
    }
    case au::kPropertyOutputStartTimestampsAtZero:
        return readValue(data, size, startAtZero_);
    case kPropertyBufferFrameSize: {
        uint32_t frames = 0;
        if ((status = readValue(data, size, frames)) != au::kNoErr) {
            return status;
        }
        return system_.setProperty(device_, {kAudioDevicePropertyBufferFrameSize}, frames);
    }
    case au::kPropertyOutputEnableIO: {
        uint32_t enable = 0;
        if ((status = readValue(data, size, enable)) != au::kNoErr) {
            return status;
        }
        // performIO reads both enable flags on the I/O thread, so they may change only while the
        // unit is stopped.
        if (isRunning()) {
            return au::kErrCannotDoInCurrentContext;
        }
        if (scope == au::kScopeInput && element == 1) {
            // Refuses just the switching on of capture; switching it off on a default output unit
            // is accepted and changes nothing.
            if (defaultOutput_ && enable) {
                return au::kErrInvalidPropertyValue;
            }
            enableInput_ = enable ? 1 : 0;
        } else if (scope == au::kScopeOutput && element == 0) {
            enableOutput_ = enable ? 1 : 0;
        } else {
            return au::kErrInvalidScope;
        }
        // Whether a converter exists depends on enableOutput_, so an initialized unit is built
        // anew, and a failure in that becomes the result of setting the property.
        if (isInitialized()) {
            uninitialize();
            return initialize();
        }
        return au::kNoErr;
    }
    case au::kPropertyOutputHasIO:
        return au::kErrPropertyNotWritable;
    case au::kPropertyOutputSetInputCallback:
        return readValue(data, size, inputCallback_);
    case au::kPropertyStreamFormat:
    case au::kPropertySampleRate:
        return isDeviceSide(scope, element) ? au::kErrPropertyNotWritable : au::kErrInvalidProperty;
    default:
        return au::kErrInvalidProperty;
    }
}

} // namespace hal
