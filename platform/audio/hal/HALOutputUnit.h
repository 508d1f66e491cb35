#pragma once

#include "platform/audio/hal/IOProc.h"
#include "platform/audio/hal/PropertyListenerBlock.h"
#include "platform/audio/hal/Types.h"
#include "platform/audio/units/OutputUnit.h"

#include <atomic>
#include <memory>

namespace au {
class FormatConverter;
}

namespace hal {

class System;

// 'auou'/'ahal': an output unit bound to a device of the system object. Element 0 plays: what feeds input bus 0
// (the client format, input scope) is converted to the device side (output scope, read-only) and rendered from the
// device's I/O thread. Element 1 captures: with input enabled, the input callback runs on the I/O thread once per
// cycle, and rendering output bus 1 from inside it fetches the captured frames in the client format (output scope
// element 1); the device side of capture is input scope element 1.
//
// Properties of its own: current device, enable-I/O (input scope element 1, output scope element 0; output on and
// input off at first), has-I/O, input callback, start-timestamps-at-zero (on at first: render sample times count
// from 0 at each start; off: they are the device's), and the device's buffer frame size ('fsiz', global scope).
// Device-side formats follow the device: its rate or channel changes reach the unit as property listener events on
// the main queue, which stop the unit's I/O briefly, re-read the formats and re-initialize it.
class HALOutputUnit : public au::OutputUnit {
public:
    static constexpr au::ComponentDescription kDescription{au::kTypeOutput, au::fourcc("ahal"), au::kManufacturerApple,
                                                           0, 0};
    HALOutputUnit();
    ~HALOutputUnit() override;

    au::OSStatus start() override;
    au::OSStatus stop() override;

    ObjectID currentDevice() const { return device_; }

protected:
    // A unit that starts on the default output device and follows it until a device is chosen explicitly, with
    // capture unavailable: the default output unit.
    HALOutputUnit(const au::ComponentDescription& description, bool defaultOutput);

    au::OSStatus initializeUnit() override;
    void uninitializeUnit() override;
    au::OSStatus renderBus(uint32_t& flags, const au::TimeStamp& timeStamp, uint32_t bus, uint32_t frames,
                           au::BufferList& out) noexcept override;
    au::OSStatus ownPropertyInfo(au::PropertyId id, au::Scope scope, au::Element element, uint32_t& size,
                                 bool& writable) override;
    au::OSStatus ownGetProperty(au::PropertyId id, au::Scope scope, au::Element element, void* data,
                                uint32_t& size) override;
    au::OSStatus ownSetProperty(au::PropertyId id, au::Scope scope, au::Element element, const void* data,
                                uint32_t size) override;

private:
    static OSStatus ioProc(ObjectID device, const au::TimeStamp* now, const au::BufferList* inputData,
                           const au::TimeStamp* inputTime, au::BufferList* outputData, const au::TimeStamp* outputTime,
                           void* clientData);
    static au::OSStatus pullClient(void* refCon, uint32_t* flags, const au::TimeStamp* timeStamp, uint32_t bus,
                                   uint32_t frames, au::BufferList* ioData);
    void performIO(const au::BufferList* inputData, const au::TimeStamp* inputTime, au::BufferList* outputData,
                   const au::TimeStamp* outputTime) noexcept;
    void renderOutput(au::BufferList& outputData, const au::TimeStamp& outputTime) noexcept;

    au::OSStatus bindDevice(ObjectID device);
    // Re-reads the device's rate and channels into the device-side formats.
    void refreshDeviceFormats(bool initializeClientSides = false);
    uint32_t deviceChannels(PropertyScope scope) const;
    void listen(bool on);
    bool isDeviceSide(au::Scope scope, au::Element element) const;

    System& system_;
    const bool defaultOutput_;
    bool deviceChosen_ = false;
    ObjectID device_ = kAudioObjectUnknown;
    IOProcID procID_ = 0;
    uint32_t enableOutput_ = 1;
    uint32_t enableInput_ = 0;
    uint32_t startAtZero_ = 1;
    au::RenderCallback inputCallback_;
    PropertyListenerBlock deviceListener_;
    PropertyListenerBlock defaultListener_;

    std::unique_ptr<au::FormatConverter> converter_;
    au::BufferList renderList_;
    double renderedFrames_ = 0;
    double capturedFrames_ = 0;
    const au::BufferList* currentInput_ = nullptr;
    au::TimeStamp inputStamp_;
};

} // namespace hal
