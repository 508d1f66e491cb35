/*
 * Enters the default-output and device-output units in the component catalogue, each with a
 * factory that builds a new unit for every request. A once flag guards both registrations, so
 * repeated calls add nothing.
 */
#include "platform/audio/hal/DeviceUnits.h"

#include "platform/audio/hal/DefaultOutputUnit.h"
#include "platform/audio/hal/HALOutputUnit.h"
#include "platform/audio/units/Component.h"

#include <mutex>

namespace hal {

void registerDeviceUnits() {
    static std::once_flag once;
    // A caller that arrives while another thread is registering waits here, so both units can be
    // looked up as soon as its own call returns.
    std::call_once(once, [] {
        au::Component::registerClass(DefaultOutputUnit::kDescription, "Default Output", 0x10000,
                                     [](const au::ComponentDescription&) -> std::unique_ptr<au::AudioUnit> {
                                         return std::make_unique<DefaultOutputUnit>();
                                     });
        au::Component::registerClass(HALOutputUnit::kDescription, "Device Output", 0x10000,
                                     [](const au::ComponentDescription&) -> std::unique_ptr<au::AudioUnit> {
                                         return std::make_unique<HALOutputUnit>();
                                     });
    });
}

} // namespace hal
