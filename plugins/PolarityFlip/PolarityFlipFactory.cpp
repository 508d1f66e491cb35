#include "plugins/PolarityFlip/PolarityFlip.h"

#include "platform/audio/units/Component.h"

// The factory the program looks up by name and registers under the unit's description.
extern "C" __attribute__((visibility("default"))) au::OSStatus
PolarityFlipFactory(const au::ComponentDescription* description, std::unique_ptr<au::AudioUnit>* outUnit) {
    if (!outUnit) {
        return au::kErrParam;
    }
    *outUnit = std::make_unique<PolarityFlip>(description ? *description : PolarityFlip::kDescription);
    return au::kNoErr;
}

// The older entry point: the same instance maker under its second name.
extern "C" __attribute__((visibility("default"))) au::OSStatus
PolarityFlipEntry(const au::ComponentDescription* description, std::unique_ptr<au::AudioUnit>* outUnit) {
    return PolarityFlipFactory(description, outUnit);
}
