#include "app/devices/OVComponentInstaller.h"

#include "engine/effects/OrvoAudioPlugIns.h"
#include "engine/units/LTAudioComponentDescription.h"
#include "platform/audio/units/Component.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"

#include <dlfcn.h>

namespace {

constexpr const char* kLogComponent = "OVComponentInstaller";

} // namespace

struct OVComponentInstaller::Unit {
    const char* library;
    const char* factory;
    au::ComponentDescription description;
    // The catalogue name, as the start-up's registration gives it.
    const char* name;
};

std::shared_ptr<OVComponentInstaller> OVComponentInstaller::shared() {
    static const auto installer = std::make_shared<OVComponentInstaller>();
    return installer;
}

OVComponentInstaller::OVComponentInstaller(std::string folder) : folder_(std::move(folder)) {}

bool OVComponentInstaller::installComponents() {
    return installGainLiftComponent() && installPolarityFlipComponent();
}

bool OVComponentInstaller::installGainLiftComponent() {
    return installComponent({OrvoAudioPlugIns::kGainLiftLibrary, OrvoAudioPlugIns::kGainLiftFactory,
                             LTAudioComponentDescription::getGainLiftComponentDescription(), "ltov: GainLift"});
}

bool OVComponentInstaller::installPolarityFlipComponent() {
    return installComponent({OrvoAudioPlugIns::kPolarityFlipLibrary, OrvoAudioPlugIns::kPolarityFlipFactory,
                             LTAudioComponentDescription::getPolarityFlipComponentDescription(), "ltov: PolarityFlip"});
}

bool OVComponentInstaller::installComponent(const Unit& unit) {
    // The director asks at every begin and resume: a unit registered once stays, and a second entry under the same
    // description would only shadow the first.
    if (au::Component::findNext(nullptr, unit.description) != nullptr) {
        return true;
    }
    const std::string folder = folder_.empty() ? fnd::Bundle::main()->builtInPlugInsPath() : folder_;
    const std::string path = folder + "/" + unit.library;
    // Loaded here first so that a missing library and a library without the factory are told apart in the log; the
    // registration below takes its own reference, and this one is released on every path.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        fnd::Log::writef(fnd::LogLevel::Error, kLogComponent, "Failed to load bundle at %s", path.c_str());
        return false;
    }
    const bool hasFactory = dlsym(handle, unit.factory) != nullptr;
    if (!hasFactory) {
        dlclose(handle);
        fnd::Log::writef(fnd::LogLevel::Error, kLogComponent, "Failed to get %s pointer", unit.factory);
        return false;
    }
    const au::OSStatus status =
        OrvoAudioPlugIns::registerUnit(folder, unit.library, unit.factory, unit.description, unit.name);
    dlclose(handle);
    if (status != au::kNoErr) {
        fnd::Log::error(kLogComponent, "Failed to register");
        return false;
    }
    return true;
}
