#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace au {

// Channel labels.
constexpr uint32_t kChannelLabelUnknown = 0xFFFFFFFF;
constexpr uint32_t kChannelLabelUnused = 0;
constexpr uint32_t kChannelLabelLeft = 1;
constexpr uint32_t kChannelLabelRight = 2;
constexpr uint32_t kChannelLabelCenter = 3;
constexpr uint32_t kChannelLabelLFEScreen = 4;
constexpr uint32_t kChannelLabelLeftSurround = 5;
constexpr uint32_t kChannelLabelRightSurround = 6;
constexpr uint32_t kChannelLabelLeftCenter = 7;
constexpr uint32_t kChannelLabelRightCenter = 8;
constexpr uint32_t kChannelLabelCenterSurround = 9;
constexpr uint32_t kChannelLabelRearSurroundLeft = 33;
constexpr uint32_t kChannelLabelRearSurroundRight = 34;
constexpr uint32_t kChannelLabelMono = 42;
constexpr uint32_t kChannelLabelLeftSideSurround = 55;
constexpr uint32_t kChannelLabelRightSideSurround = 56;

// Layout tags: the high 16 bits name the layout, the low 16 bits give its channel count.
constexpr uint32_t kChannelLayoutTagUseChannelDescriptions = 0;
constexpr uint32_t kChannelLayoutTagUseChannelBitmap = 1u << 16;
constexpr uint32_t kChannelLayoutTagMono = (100u << 16) | 1;
constexpr uint32_t kChannelLayoutTagStereo = (101u << 16) | 2;
constexpr uint32_t kChannelLayoutTagMPEG_5_1_A = (121u << 16) | 6; // L R C LFE Ls Rs
constexpr uint32_t kChannelLayoutTagMPEG_5_1_B = (122u << 16) | 6; // L R Ls Rs C LFE
constexpr uint32_t kChannelLayoutTagMPEG_5_1_C = (123u << 16) | 6; // L C R Ls Rs LFE
constexpr uint32_t kChannelLayoutTagMPEG_5_1_D = (124u << 16) | 6; // C L R Ls Rs LFE
constexpr uint32_t kChannelLayoutTagMPEG_7_1_C = (128u << 16) | 8; // L R C LFE Ls Rs Rls Rrs
constexpr uint32_t kChannelLayoutTagDiscreteInOrder = 147u << 16;
constexpr uint32_t kChannelLayoutTagUnknown = 0xFFFF0000;

// One channel of a layout: its label, flags and three coordinates.
struct ChannelDescription {
    uint32_t label = kChannelLabelUnknown;
    uint32_t flags = 0;
    std::array<float, 3> coordinates{};

    bool operator==(const ChannelDescription&) const = default;
};

// Which speaker each channel of a stream feeds: a layout tag, a bitmap, or explicit channel descriptions in channel
// order. As a property value it travels as the platform's flat record: tag, bitmap, description count (32 bits
// each), then 20 bytes per description (label, flags, three floats) — 12 + 20 x n bytes.
class ChannelLayout {
public:
    ChannelLayout() = default;
    explicit ChannelLayout(uint32_t tag) : tag_(tag) {}
    // A layout given by descriptions with these labels, in order.
    static ChannelLayout fromLabels(const std::vector<uint32_t>& labels);

    uint32_t tag() const { return tag_; }
    void setTag(uint32_t tag) { tag_ = tag; }
    uint32_t bitmap() const { return bitmap_; }
    void setBitmap(uint32_t bitmap) { bitmap_ = bitmap; }
    const std::vector<ChannelDescription>& descriptions() const { return descriptions_; }
    std::vector<ChannelDescription>& descriptions() { return descriptions_; }
    uint32_t numberChannelDescriptions() const { return static_cast<uint32_t>(descriptions_.size()); }

    // Channels the layout names: the tag's low 16 bits, the bitmap's set bits, or the descriptions.
    uint32_t channelCount() const;
    // Index of the first description with the label, or -1 (descriptions only, as the engine asks).
    int32_t indexOfLabel(uint32_t label) const;

    std::vector<uint8_t> toBytes() const;
    // Reads the flat record; nullopt when the size does not match the count it carries.
    static std::optional<ChannelLayout> fromBytes(const void* data, uint32_t size);
    static constexpr uint32_t byteSize(uint32_t descriptions) { return 12 + 20 * descriptions; }

    bool operator==(const ChannelLayout&) const = default;

private:
    uint32_t tag_ = kChannelLayoutTagUseChannelDescriptions;
    uint32_t bitmap_ = 0;
    std::vector<ChannelDescription> descriptions_;
};

} // namespace au
