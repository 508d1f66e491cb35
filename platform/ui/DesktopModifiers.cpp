/*
 * Translates modifier sets between event flags, service bits, X masks and portal names by walking
 * one table, so both directions of a mapping use the same rows. Each result starts empty and gains
 * only what a matching row contributes, which is how unknown bits drop out. Accelerator names have
 * a separate table, because several names can mean one flag.
 */
#include "platform/ui/DesktopModifiers.h"

#include <algorithm>
#include <cctype>

namespace ui {
namespace {

// One modifier in all four layouts; a new row extends every conversion that walks the table.
struct ModifierRow {
    uint32_t flag;
    uint32_t serviceBit;
    uint16_t xMask;
    const char* portalName;
};

// In the order portal triggers name them.
constexpr ModifierRow kModifierTable[] = {
    {DesktopModifiers::kCommand, DesktopModifiers::kServiceCommand, DesktopModifiers::kXControl, "CTRL"},
    {DesktopModifiers::kOption, DesktopModifiers::kServiceOption, DesktopModifiers::kXMod1, "ALT"},
    {DesktopModifiers::kShift, DesktopModifiers::kServiceShift, DesktopModifiers::kXShift, "SHIFT"},
    {DesktopModifiers::kControl, DesktopModifiers::kServiceControl, DesktopModifiers::kXMod4, "LOGO"},
};

struct AcceleratorName {
    const char* name;
    uint32_t flag;
};

// Names are stored in lower case because the lookup lowers its input before comparing.
constexpr AcceleratorName kAcceleratorNames[] = {
    {"primary", DesktopModifiers::kCommand}, {"control", DesktopModifiers::kCommand},
    {"ctrl", DesktopModifiers::kCommand},    {"ctl", DesktopModifiers::kCommand},
    {"alt", DesktopModifiers::kOption},      {"mod1", DesktopModifiers::kOption},
    {"super", DesktopModifiers::kControl},   {"mod4", DesktopModifiers::kControl},
    {"shift", DesktopModifiers::kShift},
};

} // namespace

// Command with Option, for example, gives 0x04 | 0x08 = 0x0C.
uint16_t DesktopModifiers::toX(uint32_t flags) {
    uint16_t mask = 0;
    for (const ModifierRow& row : kModifierTable) {
        if (flags & row.flag) {
            mask |= row.xMask;
        }
    }
    return mask;
}

uint32_t DesktopModifiers::fromX(uint16_t state) {
    uint32_t flags = 0;
    for (const ModifierRow& row : kModifierTable) {
        if (state & row.xMask) {
            flags |= row.flag;
        }
    }
    return flags;
}

uint32_t DesktopModifiers::toServiceBits(uint32_t flags) {
    uint32_t bits = 0;
    for (const ModifierRow& row : kModifierTable) {
        if (flags & row.flag) {
            bits |= row.serviceBit;
        }
    }
    return bits;
}

uint32_t DesktopModifiers::fromServiceBits(uint32_t bits) {
    uint32_t flags = 0;
    for (const ModifierRow& row : kModifierTable) {
        if (bits & row.serviceBit) {
            flags |= row.flag;
        }
    }
    return flags;
}

std::vector<uint16_t> DesktopModifiers::lockVariants(uint16_t xModifiers, uint16_t numLockMask) {
    std::vector<uint16_t> variants;
    // The casts are needed because | on uint16_t yields int, and the list must hold a single type.
    for (uint16_t lock : {uint16_t{0}, kXLock, numLockMask, static_cast<uint16_t>(kXLock | numLockMask)}) {
        const auto variant = static_cast<uint16_t>(xModifiers | lock);
        // Lock masks can coincide: 0x0C with Num Lock on 0x10 gives 0x0C, 0x0E, 0x1C and 0x1E, but
        // with a mask of 0 only 0x0C and 0x0E remain.
        if (std::find(variants.begin(), variants.end(), variant) == variants.end()) {
            variants.push_back(variant);
        }
    }
    return variants;
}

std::string DesktopModifiers::portalTriggerPrefix(uint32_t flags) {
    std::string prefix;
    for (const ModifierRow& row : kModifierTable) {
        if (flags & row.flag) {
            prefix += row.portalName;
            // Every name ends in a plus, ready for a key name to follow; no flags give an empty
            // prefix.
            prefix += '+';
        }
    }
    return prefix;
}

uint32_t DesktopModifiers::fromAcceleratorName(std::string_view name) {
    std::string lower(name);
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const AcceleratorName& entry : kAcceleratorNames) {
        if (lower == entry.name) {
            return entry.flag;
        }
    }
    return 0;
}

} // namespace ui
