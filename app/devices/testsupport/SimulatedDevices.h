#pragma once

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/System.h"
#include "platform/audio/hal/sim/SimulatedBackend.h"
#include "platform/foundation/RunLoop.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace devicestest {

inline constexpr uint32_t kInternalSpeaker = au::fourcc("ispk");
inline constexpr uint32_t kHeadphones = au::fourcc("hdpn");

// The simulated back end in manual mode, with descriptions of the kinds of output the device code tells apart.
class SimulatedDevices {
public:
    SimulatedDevices() : sim(hal::SimulatedBackend::install()) {}
    ~SimulatedDevices() {
        sim->uninstall();
        settle();
    }
    SimulatedDevices(const SimulatedDevices&) = delete;
    SimulatedDevices& operator=(const SimulatedDevices&) = delete;

    static hal::DeviceDescription output(std::string name, uint32_t transport, uint32_t dataSource = 0) {
        hal::DeviceDescription d;
        d.name = std::move(name);
        d.uid = d.name + "-uid";
        d.transportType = transport;
        d.outputDataSource = dataSource;
        return d;
    }
    hal::ObjectID builtIn(uint32_t dataSource = kInternalSpeaker) {
        auto d = output("Built-in Output", hal::kAudioDeviceTransportTypeBuiltIn, dataSource);
        d.availableDataSources = {kInternalSpeaker, kHeadphones};
        return sim->addDevice(d);
    }
    hal::ObjectID add(std::string name, uint32_t transport, uint32_t dataSource = 0) {
        return sim->addDevice(output(std::move(name), transport, dataSource));
    }
    // An aggregate of the devices with these UIDs; private ones are what process taps make.
    hal::ObjectID aggregate(const std::string& name, const std::vector<std::string>& subDeviceUIDs,
                            bool isPrivate = false) {
        fnd::Value composition{{hal::kAudioAggregateDeviceNameKey, name},
                               {hal::kAudioAggregateDeviceUIDKey, name + "-uid"}};
        if (isPrivate) {
            composition.set(hal::kAudioAggregateDeviceIsPrivateKey, fnd::Value(int64_t{1}));
        }
        hal::ObjectID device = 0;
        hal::System::shared().createAggregateDevice(composition, device);
        fnd::Value subDevices = fnd::Value::array();
        for (const auto& uid : subDeviceUIDs) {
            subDevices.push_back(fnd::Value(uid));
        }
        hal::System::shared().setPropertyValue(device, {hal::kAudioAggregateDevicePropertyFullSubDeviceList},
                                               subDevices);
        return device;
    }
    void setDefaultOutput(hal::ObjectID device) {
        sim->setDefaultDevice(hal::kAudioHardwarePropertyDefaultOutputDevice, device);
    }

    // Runs the main queue until `done` holds or a generous bound of passes is used up: listeners reach the main
    // queue from the system's own queue.
    static bool runMainUntil(const std::function<bool()>& done) {
        for (int pass = 0; pass < 20000; ++pass) {
            if (done()) {
                return true;
            }
            fnd::RunLoop::main().runOnce();
        }
        return done();
    }
    static void settle() {
        for (int i = 0; i < 3; ++i) {
            fnd::RunLoop::main().runOnce();
        }
    }

    std::shared_ptr<hal::SimulatedBackend> sim;
};

} // namespace devicestest
