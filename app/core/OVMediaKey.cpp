/*
 * Unpacks the event's first data word: the key code from bits 16 to 31, the flags from the low 16
 * bits.
 */
#include "app/core/OVMediaKey.h"

#include "platform/ui/Event.h"

std::optional<OVMediaKey> OVMediaKey::fromEvent(const ui::Event& event) {
    if (event.type() != ui::Event::Type::SystemDefined || event.subtype() != ui::Event::kAuxControlButtonsSubtype) {
        return std::nullopt;
    }
    const int64_t data1 = event.data1();
    // For example, 0x00070B01 gives code 7 and flags 0x0B01.
    return OVMediaKey{static_cast<uint16_t>((data1 >> 16) & 0xFFFF), static_cast<uint16_t>(data1 & 0xFFFF)};
}
