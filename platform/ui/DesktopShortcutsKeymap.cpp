/*
 * Builds a table from keysyms to keys for one keyboard layout and answers lookups from it.
 * create() compiles the layout with xkbcommon, walks the levels of its keys in the first layout
 * group, and records the keysyms that need at most Shift. The compiled layout is freed when
 * create() returns, so lookups rely on the table alone. Names and characters are first turned into
 * a keysym and then looked up by it, except for one name that stands for a key position.
 */
#include "platform/ui/DesktopShortcutsKeymap.h"

#include "platform/foundation/Log.h"
#include "platform/ui/KeyCodes.h"

#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <string>

namespace ui {
namespace {

constexpr const char* kLogComponent = "DesktopShortcuts";
// X keycodes are the kernel's input codes moved up by eight.
constexpr uint32_t kXKeycodeOffset = 8;
// The window manager's name for whatever key sits above Tab, on any layout.
constexpr std::string_view kAboveTabName = "Above_Tab";

struct Mask {
    xkb_mod_mask_t shift = 0;
    // Lock modifiers never change which shortcut a key press is.
    xkb_mod_mask_t locks = 0;
};

xkb_mod_mask_t maskOf(xkb_keymap* keymap, const char* name) {
    const xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap, name);
    // A modifier the keymap lacks gives an empty mask, which adds nothing when masks are combined.
    // The bound of 32 keeps the shift within the mask's width; index 2 gives 4.
    return index == XKB_MOD_INVALID || index >= 32 ? 0 : xkb_mod_mask_t{1} << index;
}

// Whether some way to reach the level needs nothing but Shift (and lock modifiers); set when that way is Shift.
bool reachableWithShiftAtMost(xkb_keymap* keymap, xkb_keycode_t key, xkb_level_index_t level, const Mask& mask,
                              bool& shifted) {
    xkb_mod_mask_t masks[16];
    // Writes at most sixteen masks, each one a set of modifiers that reaches the level.
    const size_t count = xkb_keymap_key_get_mods_for_level(keymap, key, 0, level, masks, 16);
    bool reachable = false;
    // Cleared only when a way without Shift turns up, so it means something only if the function
    // returns true.
    shifted = true;
    for (size_t i = 0; i < count; ++i) {
        // If Shift is 1 and Caps Lock is 2, a way that needs both is 3 and becomes 1 here, which
        // counts as Shift alone.
        const xkb_mod_mask_t needed = masks[i] & ~mask.locks;
        if (needed == 0) {
            shifted = false;
            return true;
        }
        if (needed == mask.shift) {
            reachable = true;
        }
    }
    return reachable;
}

} // namespace

std::unique_ptr<DesktopShortcutsKeymap> DesktopShortcutsKeymap::create(const std::string& layout,
                                                                       const std::string& variant) {
    std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context(xkb_context_new(XKB_CONTEXT_NO_FLAGS),
                                                                       &xkb_context_unref);
    if (!context) {
        fnd::Log::error(kLogComponent, "no keyboard description context");
        return nullptr;
    }
    // A layout that does not compile is reported once, below, rather than line by line on standard error.
    xkb_context_set_log_level(context.get(), XKB_LOG_LEVEL_CRITICAL);
    xkb_rule_names names{};
    // A variant counts only together with a layout. With no layout all fields stay null, and
    // xkbcommon fills in its defaults.
    if (!layout.empty()) {
        names.layout = layout.c_str();
        names.variant = variant.empty() ? nullptr : variant.c_str();
    }
    std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap(
        xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS), &xkb_keymap_unref);
    if (!keymap) {
        fnd::Log::error(kLogComponent, "the keyboard layout \"" + layout + "\" does not compile");
        return nullptr;
    }

    Mask mask;
    mask.shift = maskOf(keymap.get(), XKB_MOD_NAME_SHIFT);
    mask.locks = maskOf(keymap.get(), XKB_MOD_NAME_CAPS) | maskOf(keymap.get(), XKB_MOD_NAME_NUM) |
                 maskOf(keymap.get(), "NumLock");

    // The constructor is private, which rules out make_unique.
    std::unique_ptr<DesktopShortcutsKeymap> result(new DesktopShortcutsKeymap());
    const xkb_keycode_t last = xkb_keymap_max_keycode(keymap.get());
    // Starting no lower than the offset keeps the unsigned subtraction below from wrapping. X
    // keycode 38 becomes input code 30, the A key.
    for (xkb_keycode_t key = std::max(xkb_keymap_min_keycode(keymap.get()), kXKeycodeOffset); key <= last; ++key) {
        const uint16_t keyCode = KeyCodes::fromEvdev(static_cast<int>(key - kXKeycodeOffset));
        if (keyCode == KeyCodes::kUnknown) {
            continue;
        }
        const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap.get(), key, 0);
        for (xkb_level_index_t level = 0; level < levels; ++level) {
            bool shifted = false;
            if (!reachableWithShiftAtMost(keymap.get(), key, level, mask, shifted)) {
                continue;
            }
            const xkb_keysym_t* syms = nullptr;
            const int count = xkb_keymap_key_get_syms_by_level(keymap.get(), key, 0, level, &syms);
            for (int i = 0; i < count; ++i) {
                // The first key that types the keysym without Shift wins, else the first that types it with it.
                auto [it, inserted] = result->keys_.try_emplace(syms[i], Key{keyCode, shifted});
                // Keys are walked upwards, so between two that are equal in this respect the lower
                // keycode stays.
                if (!inserted && it->second.shifted && !shifted) {
                    it->second = Key{keyCode, false};
                }
            }
        }
    }
    return result;
}

std::optional<DesktopShortcutsKeymap::Key> DesktopShortcutsKeymap::keyForKeysym(uint32_t keysym) const {
    // The keysym for "T" therefore finds the key of "t", and the Shift flag is that of the small
    // letter.
    const auto it = keys_.find(xkb_keysym_to_lower(keysym));
    if (it == keys_.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::optional<DesktopShortcutsKeymap::Key> DesktopShortcutsKeymap::keyForName(std::string_view name) const {
    if (name == kAboveTabName) {
        // Taken from the key's position, so the layout's table is not consulted.
        const uint16_t keyCode = KeyCodes::fromEvdev(KEY_GRAVE);
        return keyCode == KeyCodes::kUnknown ? std::nullopt : std::optional<Key>(Key{keyCode, false});
    }
    // xkbcommon needs a terminated string, which a string_view does not promise.
    const std::string text(name);
    xkb_keysym_t keysym = xkb_keysym_from_name(text.c_str(), XKB_KEYSYM_NO_FLAGS);
    if (keysym == XKB_KEY_NoSymbol) {
        // Tried only after the exact spelling, because some keysym names differ in case alone,
        // such as "a" and "A".
        keysym = xkb_keysym_from_name(text.c_str(), XKB_KEYSYM_CASE_INSENSITIVE);
    }
    if (keysym == XKB_KEY_NoSymbol) {
        return std::nullopt;
    }
    return keyForKeysym(keysym);
}

std::optional<DesktopShortcutsKeymap::Key> DesktopShortcutsKeymap::keyForCharacter(char32_t character) const {
    // Fails for a character that has no keysym; one that has a keysym can still be absent from the
    // layout.
    const xkb_keysym_t keysym = xkb_utf32_to_keysym(static_cast<uint32_t>(character));
    if (keysym == XKB_KEY_NoSymbol) {
        return std::nullopt;
    }
    return keyForKeysym(keysym);
}

} // namespace ui
