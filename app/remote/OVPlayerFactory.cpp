/*
 * Chooses an adapter by exact identifier and hands it the links it drives. Callers either pass
 * those links or rely on one program-wide set, which starts empty and is replaced as a whole.
 * Connecting to the desktop's players is a separate step whose result the caller has to put into
 * that set.
 */
#include "app/remote/OVPlayerFactory.h"

#include "app/remote/OVQuickTimePlayer.h"
#include "app/remote/OVSpotifyPlayer.h"
#include "app/remote/OVVlcPlayer.h"
#include "app/remote/OViTunesPlayer.h"
#include "platform/foundation/Log.h"
#include "platform/system/MediaPlayers.h"

namespace {

// The local static is built on first use, so it does not depend on the initialization order of
// other files.
OVPlayerFactory::Sources& installedSources() {
    static OVPlayerFactory::Sources sources;
    return sources;
}

} // namespace

std::shared_ptr<OVPlayerBase> OVPlayerFactory::createPlayerWithIdentifier(const std::string& identifier,
                                                                          const Sources& sources) {
    if (identifier == kQuickTimeIdentifier) {
        return std::make_shared<OVQuickTimePlayer>(identifier);
    }
    if (identifier == kVlcIdentifier) {
        return std::make_shared<OVVlcPlayer>(identifier, sources.mediaPlayers);
    }
    if (identifier == kITunesIdentifier || identifier == kMusicIdentifier) {
        return std::make_shared<OViTunesPlayer>(identifier);
    }
    if (identifier == kSpotifyIdentifier) {
        return std::make_shared<OVSpotifyPlayer>(identifier, sources.mediaPlayers);
    }
    if (identifier == kOrvoPlayerIdentifier) {
        return std::make_shared<OVOrvoPlayer>(identifier, sources.orvoPlayer);
    }
    // Identifiers are compared by content, case and spaces included, so callers must expect null
    // for any other spelling.
    return nullptr;
}

std::shared_ptr<OVPlayerBase> OVPlayerFactory::createPlayerWithIdentifier(const std::string& identifier) {
    return createPlayerWithIdentifier(identifier, installedSources());
}

// Returns a reference to the live set, so a later replacement shows through it.
const OVPlayerFactory::Sources& OVPlayerFactory::defaultSources() {
    return installedSources();
}

void OVPlayerFactory::setDefaultSources(Sources sources) {
    installedSources() = std::move(sources);
}

std::shared_ptr<sys::MediaPlayers> OVPlayerFactory::startDesktopPlayers(const std::string& busAddress) {
    sys::MediaPlayers::Options options;
    options.sessionBusAddress = busAddress;
    auto started = sys::MediaPlayers::start(std::move(options));
    if (!started) {
        fnd::Log::error("remote",
                        "the desktop's media players cannot be reached: " + started.error().localizedDescription());
        // Null is also a valid media player source, so a caller can store this result unchecked.
        return nullptr;
    }
    return std::shared_ptr<sys::MediaPlayers>(std::move(*started));
}
