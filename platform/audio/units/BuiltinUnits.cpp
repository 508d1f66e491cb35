/*
 * Registers this layer's plain units with the component catalogue, one add call per class, pairing
 * the class's static description with a factory that default-constructs it.
 */
#include "platform/audio/units/BuiltinUnits.h"

#include "platform/audio/units/Component.h"
#include "platform/audio/units/Delay.h"
#include "platform/audio/units/FormatConverter.h"
#include "platform/audio/units/GenericOutput.h"
#include "platform/audio/units/Merger.h"
#include "platform/audio/units/MultiChannelMixer.h"
#include "platform/audio/units/Splitter.h"
#include "platform/audio/units/StereoMixer.h"
#include "platform/audio/units/Varispeed.h"

#include <mutex>

namespace au {

namespace {

constexpr uint32_t kBuiltinVersion = 0x10000;

template <typename Unit> void add(const char* name) {
    Component::registerClass(Unit::kDescription, name, kBuiltinVersion,
                             [](const ComponentDescription&) { return std::make_unique<Unit>(); });
}

} // namespace

void registerBuiltinUnits() {
    static std::once_flag once;
    // Concurrent callers wait here until the first one finishes, so none goes on with a
    // half-filled catalogue. The order below is the order in which a wildcard lookup meets these
    // units.
    std::call_once(once, [] {
        add<Splitter>("Splitter");
        add<Merger>("Merger");
        add<MultiChannelMixer>("MultiChannelMixer");
        add<StereoMixer>("StereoMixer");
        add<FormatConverter>("Converter");
        add<Varispeed>("Varispeed");
        add<GenericOutput>("GenericOutput");
        add<Delay>("Delay");
    });
}

} // namespace au
