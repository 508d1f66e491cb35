/*
 * Turns a scrambled file into a value in three steps: read the bytes, unscramble them with
 * quickCipher_, unarchive the result. objectFromResourceName just finds the path and leaves the
 * rest to objectFromPath. Failures end in a null value, so a caller cannot tell a missing file
 * from a damaged one by the result.
 */
#include "app/core/OVDataStore.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"

namespace {

constexpr const char* kLogComponent = "OVDataStore";
// The shipped data sets are small; anything larger is not one of them.
constexpr size_t kMaximumFileSize = size_t{16} << 20;

} // namespace

OVDataStore::OVDataStore(std::shared_ptr<const fnd::Bundle> bundle) : bundle_(std::move(bundle)) {}

std::shared_ptr<const fnd::Bundle> OVDataStore::bundle() const {
    // Resolved on every call, so a store built without a bundle asks for the main bundle each
    // time.
    return bundle_ ? bundle_ : fnd::Bundle::main();
}

fnd::Value OVDataStore::objectFromPath(const std::string& path) const {
    // An absent file is an ordinary case and is not logged; one that exists but cannot be read is.
    if (path.empty() || !fnd::FileSystem::exists(path)) {
        return {};
    }
    fnd::Expected<fnd::Data> bytes = fnd::FileSystem::read(path, kMaximumFileSize);
    if (!bytes) {
        fnd::Log::writef(fnd::LogLevel::Error, kLogComponent, "%s", bytes.error().localizedDescription().c_str());
        return {};
    }
    const std::optional<fnd::Data> archive = quickCipher_.pauseData(*bytes);
    if (!archive) {
        return {};
    }
    fnd::Expected<fnd::Value> value = fnd::KeyedArchive::unarchivedValue(*archive);
    if (!value) {
        fnd::Log::writef(fnd::LogLevel::Error, kLogComponent, "damaged data file %s: %s",
                         fnd::Paths::lastComponent(path).c_str(), value.error().localizedDescription().c_str());
        return {};
    }
    return *value;
}

fnd::Value OVDataStore::objectFromResourceName(std::string_view name) const {
    const auto source = bundle();
    if (!source) {
        return {};
    }
    const std::string base = fnd::Paths::deletingExtension(name);
    const std::string extension = fnd::Paths::extension(name);
    if (std::optional<std::string> path = source->pathForResource(base, extension)) {
        return objectFromPath(*path);
    }
    // The full name is kept here, so ".wsrc.data" is looked for at "Generated/.wsrc.data" under
    // the bundle's path.
    fnd::Expected<std::string> generated =
        fnd::Paths::join(source->bundlePath(), std::string(kGeneratedFolder) + "/" + std::string(name));
    return generated ? objectFromPath(*generated) : fnd::Value();
}
