#pragma once

#include "engine/effects/LTQuickPlay.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The effects' tuning tables: property lists scrambled as text (no keyed archive) and kept in the bundle's
// resources or, as the build writes them, in its generated folder. Every call reads and parses the file again, so
// callers get their own copy; a missing, unscramblable or unparsable table gives a null value, quietly: an effect
// without its table still loads and works with empty values.
//
// It also reads the developer's test files: small property lists a developer drops into the Music (or Desktop)
// folder to try other tuning, honoured only while the "DeveloperTestFiles" setting is on.
class LTDataStore {
public:
    static constexpr const char* kGeneratedFolder = "Generated";
    static constexpr const char* kDeveloperTestFilesKey = "DeveloperTestFiles";
    // Test files are hand-written tuning lists; anything larger is not one.
    static constexpr size_t kDeveloperFileLimit = size_t{64} << 10;

    static constexpr const char* kUnit2Name = "Vavid.plist";
    static constexpr const char* kUnit3Name = "Zizozo.plist";
    static constexpr const char* kUnit4Name = "Reverb.plist";
    static constexpr const char* kUnit5Name = "DRC.plist";
    static constexpr const char* kUnit6Name = "Pitch.plist";
    static constexpr const char* kUnit7Name = "Ambience.plist";
    static constexpr const char* kUnit8Name = "Multiband.plist";
    static constexpr const char* kUnit9Name = "Reverb2.plist";
    static constexpr const char* kUnit10Name = "BandAdjustment.plist";
    static constexpr const char* kUnit11Name = "Limiter.plist";
    static constexpr const char* kUnit15Name = "BassBoost.plist";

    // Over the main bundle, or another bundle (tests).
    explicit LTDataStore(std::shared_ptr<const fnd::Bundle> bundle = nullptr);

    // The store of the process over the main bundle, made on first use.
    static LTDataStore& dataStore();

    // The table of a scrambled file at a path.
    fnd::Value objectFromPath(const std::string& path) const;
    // The table of a name: the bundle's resources first, then its generated folder.
    fnd::Value objectFromResourceName(std::string_view name) const;

    // One accessor per table; an empty name reads the table's own name.
    fnd::Value dataValuesforRenderingUnit2WithplistName(std::string_view name = {}) const;
    fnd::Value dataValuesforRenderingUnit3WithplistName(std::string_view name = {}) const;
    fnd::Value dataValuesforRenderingUnit4WithplistName(std::string_view name = {}) const;
    fnd::Value dataValuesforRenderingUnit5WithplistName(std::string_view name = {}) const;
    fnd::Value dataValuesforRenderingUnit6WithplistName(std::string_view name = {}) const;
    fnd::Value dataValuesforRenderingUnit7WithplistName(std::string_view name = {}) const;
    fnd::Value dataValuesforRenderingUnit8WithplistName(std::string_view name = {}) const;
    fnd::Value dataValuesforRenderingUnit9WithplistName(std::string_view name = {}) const;
    fnd::Value dataValuesforRenderingUnit10WithplistName(std::string_view name = {}) const;
    fnd::Value dataValuesforRenderingUnit11WithplistName(std::string_view name = {}) const;
    fnd::Value dataValuesforRenderingUnit15WithplistName(std::string_view name = {}) const;

    // ---- Developer test files.
    enum class TestFileFolder { Music, Desktop };
    // The "DeveloperTestFiles" setting of the standard defaults (off unless set).
    static bool developerTestFilesEnabled();
    // The dictionary of a test file named `fileName` directly in the folder, or nothing: while the setting is off,
    // for a name with a folder in it, a link, anything but a regular file, a file over kDeveloperFileLimit, text
    // that does not parse or a root that is no dictionary.
    static std::optional<fnd::Value> developerTestFile(std::string_view fileName,
                                                       TestFileFolder folder = TestFileFolder::Music);
    // A number of such a dictionary clamped into [lo, hi]; `fallback` when absent or no number.
    static double clampedNumber(const fnd::Value& dictionary, std::string_view key, double lo, double hi,
                                double fallback);
    static bool flag(const fnd::Value& dictionary, std::string_view key, bool fallback);

private:
    std::shared_ptr<const fnd::Bundle> bundle() const;

    std::shared_ptr<const fnd::Bundle> bundle_;
    LTQuickPlay decrypter_;
};
