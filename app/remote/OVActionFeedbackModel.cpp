/*
 * Supplies the feedback window with view models and names. The three view models are created in
 * the constructor and live as long as the model. Names are worked out anew on each call, from the
 * injected sources where they are set and from defaults otherwise.
 */
#include "app/remote/OVActionFeedbackModel.h"

#include "app/effectspanels/OVEffectsVM.h"
#include "app/effectspanels/OVEqualizerVM.h"
#include "app/effectspanels/OVVolumeBoostVM.h"
#include "app/remote/OVActionFeedbackIndicator.h"

#include <array>
#include <utility>

namespace {

// The first version that gets the newer name: 1014 still gives "iTunes", 1015 gives "Music".
constexpr int64_t kMusicNameFromVersion = 1015;

} // namespace

OVActionFeedbackModel::OVActionFeedbackModel(Sources sources)
    : sources_(std::move(sources)), effectsVM_(std::make_unique<OVEffectsVM>()),
      volumeBoostVM_(std::make_unique<OVVolumeBoostVM>(OVEffectsPanelsServices{})),
      equalizerVM_(std::make_unique<OVEqualizerVM>()) {}

// Defined here because the header only forward-declares the view models, and unique_ptr needs
// their complete types to delete them.
OVActionFeedbackModel::~OVActionFeedbackModel() = default;

std::string OVActionFeedbackModel::playerName(const std::optional<std::string>& identifier, int64_t osVersionCode) {
    if (!identifier) {
        return {};
    }
    if (*identifier == "com.apple.iTunes") {
        return osVersionCode < kMusicNameFromVersion ? "iTunes" : "Music";
    }
    static constexpr std::array<std::pair<const char*, const char*>, 4> kNames = {{
        {"org.videolan.vlc", "VLC"},
        {"com.apple.QuickTimePlayerX", "QuickTime"},
        {"com.spotify.client", "Spotify"},
        {"com.lumentide.Orvo3DPlayer", "Orvo Player"},
    }};
    // The whole identifier must match, case included; anything else falls through to the empty
    // name.
    for (const auto& [bundle, name] : kNames) {
        if (*identifier == bundle) {
            return name;
        }
    }
    return {};
}

std::string OVActionFeedbackModel::activePlayerName() const {
    // Each source is optional, and calling an empty std::function would throw, so it is tested
    // first.
    const std::optional<std::string> identifier = sources_.activePlayerIdentifier
                                                      ? sources_.activePlayerIdentifier()
                                                      : OVActionFeedbackIndicator::shared()->activePlayerIdentifier();
    const int64_t version = sources_.currentOSVersionCode ? sources_.currentOSVersionCode() : kPlatformVersionCode;
    return playerName(identifier, version);
}

bool OVActionFeedbackModel::isVolumeBoostActive() const {
    // A level of exactly 1.0 counts as inactive even with the boost switched on.
    return volumeBoostVM_->volumeBoostState() && volumeBoostVM_->volumeLevel() > 1.0;
}

std::string OVActionFeedbackModel::remoteDeviceName() const {
    return sources_.remoteDeviceName ? sources_.remoteDeviceName() : std::string();
}
