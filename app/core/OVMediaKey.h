#pragma once

#include <cstdint>
#include <optional>

namespace ui {
class Event;
}

// A media or volume key read from an auxiliary control-button event: the key code (ui::Event::kAuxKey…) and the key
// flags, whose high byte is the key state and whose lowest bit marks an auto-repeat.
struct OVMediaKey {
    uint16_t code = 0;
    uint16_t keyFlags = 0;

    // The key-down state, auto-repeats included.
    bool isDown() const { return keyFlags >= 0x0A00 && keyFlags <= 0x0AFF; }
    bool isRepeat() const { return (keyFlags & 1) != 0; }

    // Empty for any event other than an auxiliary control-button event.
    static std::optional<OVMediaKey> fromEvent(const ui::Event& event);

    bool operator==(const OVMediaKey&) const = default;
};
