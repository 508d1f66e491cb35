/*
 * Loads an asset's audio tracks and duration on a global queue, then hands them to the main queue,
 * where the item's state is updated and its observer called.
 */
#include "platform/media/PlayerItem.h"

#include "platform/foundation/DispatchQueue.h"

namespace media {

std::shared_ptr<PlayerItem> PlayerItem::playerItemWithURL(const fnd::Url& url) {
    std::shared_ptr<PlayerItem> item(new PlayerItem(Asset::assetWithURL(url)));
    // Must follow construction: shared_from_this() throws until a shared_ptr owns the item.
    item->load();
    return item;
}

void PlayerItem::load() {
    // Weak, so pending work doesn't keep a dropped item alive.
    std::weak_ptr<PlayerItem> weak = shared_from_this();
    auto asset = asset_;
    fnd::DispatchQueue::global(fnd::QoS::UserInitiated)->async([weak, asset] {
        auto tracks = asset->tracksWithMediaType(MediaType::Audio);
        const double seconds = asset->durationSeconds();
        fnd::DispatchQueue::main()->async([weak, tracks, seconds] {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            self->tracks_ = tracks;
            const bool ready = !tracks.empty() && tracks[0].sampleRate > 0 && seconds > 0;
            if (ready) {
                self->duration_ = MediaTime::withSeconds(seconds, static_cast<int32_t>(tracks[0].sampleRate));
            }
            // Set after tracks and duration, so the observer sees both.
            self->status_ = ready ? PlayerItemStatus::ReadyToPlay : PlayerItemStatus::Failed;
            if (self->observer_) {
                self->observer_(self->status_);
            }
        });
    });
}

} // namespace media
