#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fnd {
class Bundle;
}

// The names the main program and its two helper programs find one another by: the programs' file names in the
// install's bin/, their bundle identifiers, and the registered connection names built from them and from the
// bundle version ("CFBundleVersion") both ends must share.
class HelperLinkNames {
public:
    // ---- Programs, side by side in one bin/ folder.
    static constexpr const char* kOwnerProgram = "orvo3d";
    static constexpr const char* kHelperProgram = "Orvo3DHelper";
    static constexpr const char* kPlayerProgram = "OrvoPlayer";

    // ---- Bundle identifiers.
    static constexpr const char* kOwnerBundleIdentifier = "com.lumentide.Orvo3D";
    static constexpr const char* kHelperBundleIdentifier = "com.lumentide.Orvo3DHelper";
    static constexpr const char* kStoreHelperBundleIdentifier = "com.lumentide.Orvo3DXASHelper";
    static constexpr const char* kPlayerBundleIdentifier = "com.lumentide.OrvoPlayer";

    // ---- Connection names.
    // The store edition's helper registers under this prefix with its version's digits appended.
    static constexpr const char* kStoreHelperConnectionPrefix = "Q7RL4ZP2XM.com.lumentide.Orvo3D.Orvo3DHelperXAS";
    // The player registers under this prefix, a dot and its version.
    static constexpr const char* kPlayerConnectionPrefix = "Q7RL4ZP2XM.com.lumentide.OrvoPlayer";
    // The owner's name for the player's reports; no version.
    static constexpr const char* kPlayerOwnerConnectionName = "Q7RL4ZP2XM.com.lumentide.Orvo3D";

    // Where a helper program keeps its Info values: a folder named after the program in the main bundle's
    // "LoginItems" folder (share/orvo3d/LoginItems/<program> in the build and install trees).
    static constexpr const char* kLoginItemsFolder = "LoginItems";

    struct Edition {
        const char* helperIdentifier;
        const char* ownerIdentifier;
    };
    // Each edition ships its own helper, which knows its owner by its own identifier.
    static const std::vector<Edition>& editions();
    // The helpers of all editions, in the editions' order.
    static std::vector<std::string> helperIdentifiers();
    // The owner of a helper; nullopt for a helper the editions do not list.
    static std::optional<std::string> ownerIdentifierForHelper(std::string_view helperIdentifier);

    // "<base>.<version>"; the base alone when there is no version.
    static std::string versioned(std::string_view base, const std::optional<std::string>& version);
    // The name a helper registers: its identifier and version, or for the store edition the store prefix with the
    // version's dots removed (1.4.2 gives ...XAS142; no version gives the prefix alone).
    static std::string helperConnectionName(std::string_view helperIdentifier,
                                            const std::optional<std::string>& version);
    // The name a helper looks its owner up under: the owner of its edition (the standard owner for an unknown
    // helper) with the helper's own version, so the two meet only at the same version.
    static std::string ownerConnectionName(std::string_view helperIdentifier,
                                           const std::optional<std::string>& version);
    static std::string playerConnectionName(const std::optional<std::string>& version);

    // A bundle's "CFBundleVersion"; nullopt when missing or not a string.
    static std::optional<std::string> bundleVersion(const fnd::Bundle& bundle);
    // The Info folder of a helper program (kHelperProgram, kPlayerProgram) inside `mainBundlePath`.
    static std::string programBundlePath(const std::string& mainBundlePath, std::string_view program);
};
