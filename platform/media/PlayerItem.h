#pragma once

#include "platform/foundation/Url.h"
#include "platform/media/Asset.h"
#include "platform/media/AudioMix.h"
#include "platform/media/MediaTime.h"

#include <functional>
#include <memory>

namespace media {

enum class PlayerItemStatus : int64_t { Unknown = 0, ReadyToPlay = 1, Failed = 2 };

// What a media player plays: an asset by URL, loaded in the background once made; its status moves from unknown to
// ready to play (it has an audio track that can be decoded) or failed, and the observer hears it on the main queue.
class PlayerItem : public std::enable_shared_from_this<PlayerItem> {
public:
    static std::shared_ptr<PlayerItem> playerItemWithURL(const fnd::Url& url);

    const std::shared_ptr<Asset>& asset() const { return asset_; }
    PlayerItemStatus status() const { return status_; }
    // Called on the main queue with each new status; set it before the main queue runs again.
    void setStatusObserver(std::function<void(PlayerItemStatus)> observer) { observer_ = std::move(observer); }
    // Invalid until ready; seconds at the file's sample rate as the timescale.
    MediaTime duration() const { return duration_; }
    std::vector<AssetTrack> audioTracks() const { return tracks_; }

    void setAudioMix(std::shared_ptr<AudioMix> mix) { mix_ = std::move(mix); }
    const std::shared_ptr<AudioMix>& audioMix() const { return mix_; }

private:
    explicit PlayerItem(std::shared_ptr<Asset> asset) : asset_(std::move(asset)) {}
    void load();

    std::shared_ptr<Asset> asset_;
    PlayerItemStatus status_ = PlayerItemStatus::Unknown;
    std::function<void(PlayerItemStatus)> observer_;
    MediaTime duration_;
    std::vector<AssetTrack> tracks_;
    std::shared_ptr<AudioMix> mix_;
};

} // namespace media
