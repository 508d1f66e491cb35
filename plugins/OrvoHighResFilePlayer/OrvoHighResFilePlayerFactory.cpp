#include "OrvoHighResFilePlayer.h"

// The one symbol the module shows: the host's Info names it. A host with another table gets nothing, since the
// table's calls would land on the wrong entries.
extern "C" __attribute__((visibility("default"))) bool
OrvoHighResFilePlayerMake(uint32_t hostVersion, const OrvoHighResPlugInHost& host, const fnd::Url& url,
                          std::shared_ptr<OrvoAudioPlayer>& player) {
    if (hostVersion != OrvoHighResPlugInHost::kVersion) {
        return false;
    }
    player = OrvoHighResFilePlayer::initWithPlayerItemURL(host, url);
    return player != nullptr;
}
