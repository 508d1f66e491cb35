/*
 * Registers the 3D mixer in the component catalogue with a factory that builds a new unit on each
 * call; the once flag keeps repeated or concurrent calls from registering it twice.
 */
#include "platform/audio/dsp/spatial/SpatialUnits.h"

#include "platform/audio/dsp/spatial/Mixer3DUnit.h"
#include "platform/audio/units/Component.h"

#include <memory>
#include <mutex>

namespace dsp {

void registerSpatialUnits() {
    static std::once_flag once;
    std::call_once(once, [] {
        au::Component::registerClass(Mixer3DUnit::kDescription, "3D mixer", 0x00010000,
                                     [](const au::ComponentDescription&) -> std::unique_ptr<au::AudioUnit> {
                                         return std::make_unique<Mixer3DUnit>();
                                     });
    });
}

} // namespace dsp
