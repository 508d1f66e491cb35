/*
 * Checks how control-button events unpack into code and flags, and where the key-down range begins
 * and ends.
 */
#include "app/core/OVMediaKey.h"

#include "platform/ui/Event.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

TEST(OVMediaKey, ReadsCodeAndFlagsFromTheFirstDataWord) {
    // Mute released with the repeat bit set: state byte 0x0B, lowest bit 1.
    EXPECT_EQ(OVMediaKey::fromEvent(ui::Event::auxControlButtonEvent(ui::Event::kAuxKeyMute, false, true)),
              (OVMediaKey{7, 0x0B01}));
    EXPECT_EQ(OVMediaKey::fromEvent(ui::Event::auxControlButtonEvent(ui::Event::kAuxKeyRewind, true)),
              (OVMediaKey{20, 0x0A00}));
    EXPECT_EQ(OVMediaKey::fromEvent(ui::Event(ui::Event::Type::SystemDefined)), std::nullopt) << "another subtype";
}

TEST(OVMediaKey, KeyDownIsTheWholeStateByte) {
    // The values sit on either side of both limits: 0x09FF and 0x0B00 are the nearest flags that
    // must not count as down.
    const std::pair<uint16_t, bool> cases[] = {{0x09FF, false}, {0x0A00, true}, {0x0AFF, true}, {0x0B00, false}};
    for (const auto& [flags, down] : cases) {
        EXPECT_EQ((OVMediaKey{16, flags}.isDown()), down) << std::hex << flags;
    }
}

} // namespace
