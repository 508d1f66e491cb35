#include "app/music/OVMusicEnvironment.h"

OVMusicEnvironment& OVMusicEnvironment::shared() {
    static auto* environment = new OVMusicEnvironment();
    return *environment;
}
