#pragma once

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/sim/SimulatedBackend.h"

namespace capturetest {

// The two devices a system-audio player plays between on the simulated back end: the virtual device it captures
// (stereo both ways, never a default output, as the driver publishes it) and the speakers, the default output.
struct PlaythroughDevices {
    hal::ObjectID virtualDevice = 0;
    hal::ObjectID speakers = 0;
};

inline PlaythroughDevices addPlaythroughDevices(hal::SimulatedBackend& sim) {
    hal::DeviceDescription capture;
    capture.name = "OrvoAudio";
    capture.uid = "OrvoAudio_UID";
    capture.inputStreams = {2};
    capture.outputStreams = {2};
    capture.bufferFrameSize = 512;
    capture.canBeDefaultOutput = false;
    hal::DeviceDescription output;
    output.name = "Speakers";
    output.uid = "speakers";
    output.bufferFrameSize = 512;
    PlaythroughDevices devices;
    devices.virtualDevice = sim.addDevice(capture);
    devices.speakers = sim.addDevice(output);
    sim.setDefaultDevice(hal::kAudioHardwarePropertyDefaultOutputDevice, devices.speakers);
    return devices;
}

} // namespace capturetest
