/*
 * Supplies a minimal constant-output unit and the exported factory that creates it, for tests that
 * load a unit as a plugin.
 */
#include "platform/audio/units/AudioUnit.h"
#include "platform/audio/units/Component.h"

#include <memory>

namespace {

// A generator that outputs 0.25 on every channel.
class PluginTone : public au::AudioUnit {
public:
    // Carries the description it is given rather than a fixed one.
    explicit PluginTone(const au::ComponentDescription& description) : AudioUnit(description, 0, 1) {}

protected:
    au::OSStatus renderBus(uint32_t&, const au::TimeStamp&, uint32_t, uint32_t frames,
                           au::BufferList& out) noexcept override {
        for (uint32_t b = 0; b < out.count(); ++b) {
            for (uint32_t i = 0; i < frames; ++i) {
                out.floats(b)[i] = 0.25f;
            }
        }
        return au::kNoErr;
    }
};

} // namespace

// C linkage and default visibility keep the symbol findable by its plain name. Ownership passes to
// the caller through outUnit.
extern "C" __attribute__((visibility("default"))) au::OSStatus
OrvoTestUnitFactory(const au::ComponentDescription* description, std::unique_ptr<au::AudioUnit>* outUnit) {
    *outUnit = std::make_unique<PluginTone>(*description);
    return au::kNoErr;
}
