#include "app/remote/OVRemoteStartup.h"

#include "app/remote/OVMprisPlayerService.h"

#include <memory>

namespace {

// Lives from install to tearDown; never left for the process's statics, whose order would outlast the run loop.
std::unique_ptr<OVMprisPlayerService>& mprisPlayer() {
    static std::unique_ptr<OVMprisPlayerService> player;
    return player;
}

} // namespace

void OVRemoteStartup::install() {
    if (!mprisPlayer()) {
        mprisPlayer() = OVMprisPlayerService::start({});
    }
}

void OVRemoteStartup::tearDown() {
    mprisPlayer().reset();
}

bool OVRemoteStartup::isInstalled() {
    return mprisPlayer() != nullptr;
}
