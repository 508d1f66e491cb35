/*
 * Turns channel layouts into the flat property record and back, and counts or searches their
 * channels. Writing and reading share one field order, a 12-byte header and then 20 bytes per
 * description, so a change to toBytes needs the same change in fromBytes. Words are copied in the
 * host's byte order.
 */
#include "platform/audio/units/ChannelLayout.h"

#include <bit>
#include <cstring>

namespace au {

namespace {

void put32(uint8_t*& p, uint32_t v) {
    std::memcpy(p, &v, 4);
    p += 4;
}

uint32_t get32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

} // namespace

ChannelLayout ChannelLayout::fromLabels(const std::vector<uint32_t>& labels) {
    ChannelLayout layout(kChannelLayoutTagUseChannelDescriptions);
    for (uint32_t label : labels) {
        ChannelDescription d;
        d.label = label;
        layout.descriptions_.push_back(d);
    }
    return layout;
}

uint32_t ChannelLayout::channelCount() const {
    if (tag_ == kChannelLayoutTagUseChannelDescriptions) {
        return numberChannelDescriptions();
    }
    // The bitmap tag has zero low bits, so it must be caught before the mask below, which would
    // give 0. For MPEG_5_1_D, (124 << 16) | 6 masks to 6.
    if (tag_ == kChannelLayoutTagUseChannelBitmap) {
        return static_cast<uint32_t>(std::popcount(bitmap_));
    }
    return tag_ & 0xFFFF;
}

int32_t ChannelLayout::indexOfLabel(uint32_t label) const {
    // The tag is not consulted: a layout built from a tag alone has no descriptions and yields -1.
    for (size_t i = 0; i < descriptions_.size(); ++i) {
        if (descriptions_[i].label == label) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

std::vector<uint8_t> ChannelLayout::toBytes() const {
    std::vector<uint8_t> out(byteSize(numberChannelDescriptions()));
    uint8_t* p = out.data();
    put32(p, tag_);
    put32(p, bitmap_);
    put32(p, numberChannelDescriptions());
    for (const ChannelDescription& d : descriptions_) {
        put32(p, d.label);
        put32(p, d.flags);
        for (float c : d.coordinates) {
            put32(p, std::bit_cast<uint32_t>(c));
        }
    }
    return out;
}

std::optional<ChannelLayout> ChannelLayout::fromBytes(const void* data, uint32_t size) {
    if (!data || size < 12) {
        return std::nullopt;
    }
    const auto* p = static_cast<const uint8_t*>(data);
    const uint32_t count = get32(p + 8);
    // Dividing keeps a huge count from overflowing 20 * count, and the check runs before resize
    // allocates. With 172 bytes, (172 - 12) / 20 allows 8 descriptions; with 171 it allows 7.
    if (count > (size - 12) / 20 || byteSize(count) > size) {
        return std::nullopt;
    }
    ChannelLayout layout(get32(p));
    layout.bitmap_ = get32(p + 4);
    layout.descriptions_.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* q = p + 12 + 20 * i;
        ChannelDescription& d = layout.descriptions_[i];
        d.label = get32(q);
        d.flags = get32(q + 4);
        for (int k = 0; k < 3; ++k) {
            d.coordinates[k] = std::bit_cast<float>(get32(q + 8 + 4 * k));
        }
    }
    return layout;
}

} // namespace au
