#include "app/core/OVCoreEnvironment.h"

#include <mutex>

namespace {

std::mutex& environmentMutex() {
    static std::mutex mutex;
    return mutex;
}

OVCoreEnvironment& installed() {
    static OVCoreEnvironment environment;
    return environment;
}

} // namespace

OVCoreEnvironment OVCoreEnvironment::current() {
    std::lock_guard lock(environmentMutex());
    return installed();
}

void OVCoreEnvironment::install(OVCoreEnvironment environment) {
    std::lock_guard lock(environmentMutex());
    installed() = std::move(environment);
}
