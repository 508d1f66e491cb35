#include "plugins/Custom3D/Custom3DExtensionAudioUnit.h"

#include "platform/audio/units/Component.h"

// The instance maker a host registers under the unit's description; the library registers nothing itself.
extern "C" __attribute__((visibility("default"))) au::OSStatus
Custom3DExtensionAudioUnitFactory(const au::ComponentDescription* description,
                                  std::unique_ptr<au::AudioUnit>* outUnit) {
    if (!outUnit) {
        return au::kErrParam;
    }
    *outUnit = std::make_unique<Custom3DExtensionAudioUnit>(description ? *description
                                                                        : Custom3DExtensionAudioUnit::kDescription);
    return au::kNoErr;
}
