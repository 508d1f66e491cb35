#pragma once

#include "engine/units/LTAudioChannelDescription.h"

#include <cstdint>
#include <vector>

// The engine's form of a channel layout. The descriptions are in channel order; units find a channel's index by
// its label.
class LTAudioChannelLayout {
public:
    // A layout of descriptions with these labels, tag and bitmap 0, for callers that know only the labels.
    static LTAudioChannelLayout withLabels(const std::vector<uint32_t>& labels);

    uint32_t channelLayoutTag() const { return channelLayoutTag_; }
    void setChannelLayoutTag(uint32_t tag) { channelLayoutTag_ = tag; }
    uint32_t channelBitmap() const { return channelBitmap_; }
    void setChannelBitmap(uint32_t bitmap) { channelBitmap_ = bitmap; }
    uint32_t numberChannelDescriptions() const { return numberChannelDescriptions_; }
    void setNumberChannelDescriptions(uint32_t count) { numberChannelDescriptions_ = count; }
    std::vector<LTAudioChannelDescription>& channelDescriptions() { return channelDescriptions_; }
    const std::vector<LTAudioChannelDescription>& channelDescriptions() const { return channelDescriptions_; }
    void setChannelDescriptions(std::vector<LTAudioChannelDescription> descriptions) {
        channelDescriptions_ = std::move(descriptions);
    }

    // Index of the first description carrying the label, or -1.
    int32_t indexOfLabel(uint32_t label) const;

    bool operator==(const LTAudioChannelLayout&) const = default;

private:
    uint32_t channelLayoutTag_ = 0;
    uint32_t channelBitmap_ = 0;
    uint32_t numberChannelDescriptions_ = 0;
    std::vector<LTAudioChannelDescription> channelDescriptions_;
};
