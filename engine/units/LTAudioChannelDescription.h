#pragma once

#include <cstdint>

// One channel of an LTAudioChannelLayout: its platform channel label (1 left, 2 right, 3 centre, 4 LFE, 5 left
// surround, 6 right surround, ...), flags and coordinates.
class LTAudioChannelDescription {
public:
    uint32_t channelLabel() const { return channelLabel_; }
    void setChannelLabel(uint32_t label) { channelLabel_ = label; }
    uint32_t channelFlags() const { return channelFlags_; }
    void setChannelFlags(uint32_t flags) { channelFlags_ = flags; }
    float coordinate1() const { return coordinate1_; }
    void setCoordinate1(float value) { coordinate1_ = value; }
    float coordinate2() const { return coordinate2_; }
    void setCoordinate2(float value) { coordinate2_ = value; }
    float coordinate3() const { return coordinate3_; }
    void setCoordinate3(float value) { coordinate3_ = value; }

    bool operator==(const LTAudioChannelDescription&) const = default;

private:
    uint32_t channelLabel_ = 0;
    uint32_t channelFlags_ = 0;
    float coordinate1_ = 0;
    float coordinate2_ = 0;
    float coordinate3_ = 0;
};
