// Links the presets library as the player does, without libarchive, and reports on standard output whether
// libarchive is mapped into the process at start and after unpacking the archive it is given into the folder it is
// given:
//   mapped-at-start <0|1>
//   unpacked <0|1>
//   mapped-after-unpack <0|1>
#include "app/presets/OVHeadphoneEQInstallService.h"
#include "platform/foundation/SharedLibrary.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <archive> <destination folder>\n", argv[0]);
        return 2;
    }
    std::printf("mapped-at-start %d\n", fnd::SharedLibrary::isLoaded("libarchive") ? 1 : 0);
    const bool unpacked = OVHeadphoneEQInstallService::unpack(argv[1], argv[2]);
    std::printf("unpacked %d\n", unpacked ? 1 : 0);
    std::printf("mapped-after-unpack %d\n", fnd::SharedLibrary::isLoaded("libarchive") ? 1 : 0);
    return 0;
}
