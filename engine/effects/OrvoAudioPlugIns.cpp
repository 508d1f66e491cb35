/*
 * Registers two plug-in libraries from the bundle's plug-ins folder as components.
 * registerBuiltInUnits passes each library to registerUnit, which checks the name, registers the
 * factory and logs a failure.
 */
#include "engine/effects/OrvoAudioPlugIns.h"

#include "engine/units/EngineLog.h"
#include "engine/units/LTAudioComponentDescription.h"
#include "platform/audio/units/Component.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"

// A refused name returns before anything is loaded or logged. The folder is joined to the name
// with a slash, so it is passed without one at its end.
au::OSStatus OrvoAudioPlugIns::registerUnit(const std::string& folder, const std::string& library,
                                            const std::string& factory, const au::ComponentDescription& description,
                                            const std::string& name) {
    // A plain name only: a path inside it could reach out of the plug-ins folder.
    if (library.empty() || library.find('/') != std::string::npos || library == "." || library == "..") {
        return au::kErrComponentNotPermitted;
    }
    const au::OSStatus status =
        au::Component::registerFromLibrary(folder + "/" + library, factory, description, name, kVersion);
    if (status != au::kNoErr) {
        fnd::Log::writef(fnd::LogLevel::Error, kEngineLogComponent, "Orvo Error: plug-in %s not registered: %d",
                         library.c_str(), status);
    }
    return status;
}

au::OSStatus OrvoAudioPlugIns::registerBuiltInUnits() {
    // A function-local static is initialized once, even when several threads arrive together;
    // later callers get the stored result, and a failure is not tried again.
    static const au::OSStatus result = [] {
        const std::string folder = fnd::Bundle::main()->builtInPlugInsPath();
        const au::OSStatus gainLift =
            registerUnit(folder, kGainLiftLibrary, kGainLiftFactory,
                         LTAudioComponentDescription::getGainLiftComponentDescription(), "ltov: GainLift");
        // This runs even if the first unit failed, so one missing library does not cost the other
        // unit.
        const au::OSStatus polarityFlip =
            registerUnit(folder, kPolarityFlipLibrary, kPolarityFlipFactory,
                         LTAudioComponentDescription::getPolarityFlipComponentDescription(), "ltov: PolarityFlip");
        // When both fail, the status of the first is returned; the second one's is found in the
        // log only.
        return gainLift != au::kNoErr ? gainLift : polarityFlip;
    }();
    return result;
}
