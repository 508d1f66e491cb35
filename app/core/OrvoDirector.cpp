#include "app/core/OrvoDirector.h"

#include "platform/foundation/Log.h"

namespace {

constexpr const char* kLogComponent = "OrvoDirector";

} // namespace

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
}

void OrvoDirector::end() {
    if (!begun_ || ended_) {
        return;
    }
    ended_ = true;
    fnd::Log::info(kLogComponent, "end");
}

void OrvoDirector::reset() {
    *this = OrvoDirector();
}
