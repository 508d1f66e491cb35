#include "plugins/GainLift/GainLift.h"

#include "platform/audio/units/Component.h"

// The factory the program looks up by name and registers under the unit's description.
extern "C" __attribute__((visibility("default"))) au::OSStatus
GainLiftFactory(const au::ComponentDescription* description, std::unique_ptr<au::AudioUnit>* outUnit) {
    if (!outUnit) {
        return au::kErrParam;
    }
    *outUnit = std::make_unique<GainLift>(description ? *description : GainLift::kDescription);
    return au::kNoErr;
}

// The older entry point: the same instance maker under its second name.
extern "C" __attribute__((visibility("default"))) au::OSStatus
GainLiftEntry(const au::ComponentDescription* description, std::unique_ptr<au::AudioUnit>* outUnit) {
    return GainLiftFactory(description, outUnit);
}
