#include "app/core/OrvoDirector.h"

#include "app/core/OVCoreEnvironment.h"

#include "platform/foundation/Log.h"

namespace {

constexpr const char* kLogComponent = "OrvoDirector";

} // namespace

namespace core {

OrvoDirector& OrvoDirector::director() {
    static OrvoDirector shared;
    return shared;
}

void OrvoDirector::begin() {
    if (begun_) {
        return;
    }
    begun_ = true;
    fnd::Log::info(kLogComponent, "begin");
    if (const auto& begin = OVCoreEnvironment::current().directorBegin) {
        begin();
    }
}

void OrvoDirector::end() {
    if (!begun_ || ended_) {
        return;
    }
    ended_ = true;
    fnd::Log::info(kLogComponent, "end");
}

void OrvoDirector::reset() {
    // Field by field: assigning a fresh object trips GCC 12's maybe-uninitialized analysis under the sanitizers.
    begun_ = false;
    ended_ = false;
    isSystemWideEnabled_ = false;
    isEffectsInterrupted_ = false;
    interruptedEffectIds_.reset();
}

} // namespace core
