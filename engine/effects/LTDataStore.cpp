/*
 * Turns a table name into a parsed property list: the name is looked up in the bundle, the file is
 * read under a size limit, unscrambled by decrypter_ and decoded, and a failure on the way yields
 * a null value. The per-unit accessors differ only in the name they use when given none. Developer
 * test files take a separate path that skips the unscrambling, reads from the user's Music or
 * Desktop folder and depends on a setting. clampedNumber and flag pick checked values out of such
 * a dictionary.
 */
#include "engine/effects/LTDataStore.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <cmath>

namespace {

// The tables are a few kilobytes; anything much larger is not one of them.
constexpr size_t kMaximumTableSize = size_t{1} << 20;

fnd::Value parsed(const fnd::Data& text) {
    fnd::Expected<fnd::Value> value = fnd::PropertyList::decode(text);
    return value ? *value : fnd::Value();
}

// The result is a view of the caller's characters or of the fallback literal, so it must not
// outlive the name passed in.
std::string_view orDefault(std::string_view name, const char* fallback) {
    return name.empty() ? std::string_view(fallback) : name;
}

} // namespace

LTDataStore::LTDataStore(std::shared_ptr<const fnd::Bundle> bundle) : bundle_(std::move(bundle)) {}

LTDataStore& LTDataStore::dataStore() {
    static LTDataStore store;
    return store;
}

// A null bundle_ is resolved on each call, so the main bundle is looked up at the time of use and
// not when the store is built.
std::shared_ptr<const fnd::Bundle> LTDataStore::bundle() const {
    return bundle_ ? bundle_ : fnd::Bundle::main();
}

fnd::Value LTDataStore::objectFromPath(const std::string& path) const {
    if (path.empty()) {
        return {};
    }
    fnd::Expected<fnd::Data> bytes = fnd::FileSystem::read(path, kMaximumTableSize);
    if (!bytes) {
        return {};
    }
    const std::optional<fnd::Data> text = decrypter_.pauseData(*bytes);
    return text ? parsed(*text) : fnd::Value();
}

fnd::Value LTDataStore::objectFromResourceName(std::string_view name) const {
    const auto source = bundle();
    if (!source || name.empty()) {
        return {};
    }
    // The lookup takes stem and extension apart, "Limiter" and "plist" for "Limiter.plist". A path
    // found here is final: if that file cannot be read or parsed the result is null, and the
    // generated folder is not tried.
    if (std::optional<std::string> path =
            source->pathForResource(fnd::Paths::deletingExtension(name), fnd::Paths::extension(name))) {
        return objectFromPath(*path);
    }
    fnd::Expected<std::string> generated =
        fnd::Paths::join(source->bundlePath(), std::string(kGeneratedFolder) + "/" + std::string(name));
    return generated ? objectFromPath(*generated) : fnd::Value();
}

fnd::Value LTDataStore::dataValuesforRenderingUnit2WithplistName(std::string_view name) const {
    return objectFromResourceName(orDefault(name, kUnit2Name));
}
fnd::Value LTDataStore::dataValuesforRenderingUnit3WithplistName(std::string_view name) const {
    return objectFromResourceName(orDefault(name, kUnit3Name));
}
fnd::Value LTDataStore::dataValuesforRenderingUnit4WithplistName(std::string_view name) const {
    return objectFromResourceName(orDefault(name, kUnit4Name));
}
fnd::Value LTDataStore::dataValuesforRenderingUnit5WithplistName(std::string_view name) const {
    return objectFromResourceName(orDefault(name, kUnit5Name));
}
fnd::Value LTDataStore::dataValuesforRenderingUnit6WithplistName(std::string_view name) const {
    return objectFromResourceName(orDefault(name, kUnit6Name));
}
fnd::Value LTDataStore::dataValuesforRenderingUnit7WithplistName(std::string_view name) const {
    return objectFromResourceName(orDefault(name, kUnit7Name));
}
fnd::Value LTDataStore::dataValuesforRenderingUnit8WithplistName(std::string_view name) const {
    return objectFromResourceName(orDefault(name, kUnit8Name));
}
fnd::Value LTDataStore::dataValuesforRenderingUnit9WithplistName(std::string_view name) const {
    return objectFromResourceName(orDefault(name, kUnit9Name));
}
fnd::Value LTDataStore::dataValuesforRenderingUnit10WithplistName(std::string_view name) const {
    return objectFromResourceName(orDefault(name, kUnit10Name));
}
fnd::Value LTDataStore::dataValuesforRenderingUnit11WithplistName(std::string_view name) const {
    return objectFromResourceName(orDefault(name, kUnit11Name));
}
fnd::Value LTDataStore::dataValuesforRenderingUnit15WithplistName(std::string_view name) const {
    return objectFromResourceName(orDefault(name, kUnit15Name));
}

// ---------------------------------------------------------------------------------------------------------------
// Developer test files

bool LTDataStore::developerTestFilesEnabled() {
    return fnd::UserDefaults::standardUserDefaults()->boolForKey(kDeveloperTestFilesKey);
}

std::optional<fnd::Value> LTDataStore::developerTestFile(std::string_view fileName, TestFileFolder folder) {
    // Only a bare file name passes, so the path stays directly inside the chosen folder;
    // "../elsewhere.plist" is turned away by its slash.
    if (!developerTestFilesEnabled() || fileName.empty() || fileName == "." || fileName == ".." ||
        fileName.find('/') != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string base = folder == TestFileFolder::Music ? fnd::Paths::music() : fnd::Paths::home() + "/Desktop";
    fnd::Expected<std::string> path = fnd::Paths::join(base, fileName);
    if (!path) {
        return std::nullopt;
    }
    // The folder is the user's, not ours: links and special files are refused, and the size is bounded.
    fnd::Expected<fnd::Data> bytes = fnd::FileSystem::readPlacedFile(*path, kDeveloperFileLimit);
    if (!bytes) {
        return std::nullopt;
    }
    // Text that does not parse comes back as a null value, which is no dictionary either, so the
    // one test below covers both bad text and a wrong root.
    fnd::Value value = parsed(*bytes);
    if (!value.isDictionary()) {
        return std::nullopt;
    }
    return value;
}

// Needs lo <= hi, as std::clamp is undefined otherwise. With the range -12 to 12 an entry of 30
// gives 12 and one of -20 gives -12, while `fallback` is returned as it is, without clamping.
double LTDataStore::clampedNumber(const fnd::Value& dictionary, std::string_view key, double lo, double hi,
                                  double fallback) {
    const fnd::Value* entry = dictionary.find(key);
    if (!entry || !entry->isNumber()) {
        return fallback;
    }
    const double number = entry->doubleValue(fallback);
    // NaN would pass through std::clamp unchanged, since its comparisons are all false. Infinities
    // also take the fallback and not the nearer bound.
    return std::isfinite(number) ? std::clamp(number, lo, hi) : fallback;
}

// A stored boolean counts as a number here, so a plain true or false entry is accepted; a string
// under the key gives the fallback.
bool LTDataStore::flag(const fnd::Value& dictionary, std::string_view key, bool fallback) {
    const fnd::Value* entry = dictionary.find(key);
    return entry && entry->isNumber() ? entry->boolValue(fallback) : fallback;
}
