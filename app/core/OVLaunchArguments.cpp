/*
 * Turns an argument list into one dictionary per partner edition and stores it in the user
 * defaults. The public entry picks a flag table and an info key by edition, and copyFlags does the
 * scan, with isValidUtf8 deciding which values may be stored.
 */
#include "app/core/OVLaunchArguments.h"

#include <utility>

namespace {

using FlagTable = std::vector<std::pair<const char*, const char*>>;

const FlagTable kQuillmarkFlags = {{"-u", "quillmark_pixel_id"}, {"-s", "QuillmarkDelayInterval"}};
const FlagTable kTavoliFlags = {
    {"-rPubID", "TavoliPublicId"}, {"-rXat", "TavoliXatId"}, {"-rContext", "TavoliContextId"}};

// Walks the text one sequence at a time: the lead byte gives the length, and each following byte
// must have 10 as its top bits. For the bytes C3 A9, C3 >> 5 is 6, so the length is 2, and A9 & C0
// is 80, so the pair passes. An empty string is valid.
bool isValidUtf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80           ? 1
                              : (lead >> 5) == 0x6  ? 2
                              : (lead >> 4) == 0xE  ? 3
                              : (lead >> 3) == 0x1E ? 4
                                                    : 0;
        // A stray continuation byte or a lead of F8 and above has length 0. The size check also
        // keeps the loop below from reading past the end when the last sequence is cut short.
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

void copyFlags(const std::vector<std::string>& arguments, const FlagTable& flags, const char* infoKey,
               fnd::UserDefaults& defaults) {
    fnd::Dictionary info;
    for (size_t i = 0; i < arguments.size(); ++i) {
        for (const auto& [flag, key] : flags) {
            if (arguments[i] != flag) {
                continue;
            }
            // A flag without a value after it, or with a value that is not text, is ignored; a value is never
            // looked at as a flag.
            if (i + 1 < arguments.size()) {
                if (isValidUtf8(arguments[i + 1])) {
                    info.insert_or_assign(key, fnd::Value(arguments[i + 1]));
                }
                // Steps over the value even when it was rejected, so it is not taken for a flag on
                // the next round.
                ++i;
            }
            // Needed once i has moved: going on through the table would compare the value with the
            // remaining flags, and in "-u -s 5" the "-s" would match.
            break;
        }
    }
    // The dictionary holds this launch's entries only and is written whole, so a launch with no
    // usable flag must not write an empty one over the earlier one.
    if (!info.empty()) {
        defaults.setDictionary(infoKey, info);
    }
}

} // namespace

void OVLaunchArguments::copyPartnerLaunchArguments(const std::vector<std::string>& arguments,
                                                   fnd::UserDefaults& defaults, bool isQuillmarkBuild,
                                                   bool isTavoliBuild) {
    if (isQuillmarkBuild) {
        copyFlags(arguments, kQuillmarkFlags, kQuillmarkInfoKey, defaults);
    }
    if (isTavoliBuild) {
        copyFlags(arguments, kTavoliFlags, kTavoliVendorInfoKey, defaults);
    }
}
