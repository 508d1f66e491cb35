/*
 * Loads a property list of secrets into an object and hands out single values wrapped as
 * SecretValue. A path becomes either such an object or a coded error, and both lookups read the
 * decoded dictionary it keeps. One process-wide instance sits behind a mutex: the path has to be
 * set first, and the first successful request fills the cache that later requests share.
 */
#include "platform/security/ConfigurationSecrets.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"

#include <mutex>

namespace sec {

namespace {

constexpr size_t kReadLimit = size_t{1} << 20;

struct Shared {
    std::mutex mutex;
    std::string path;
    std::shared_ptr<const ConfigurationSecrets> secrets;
};

// A function-local static is built on first use, and only once even when threads race for it.
Shared& sharedState() {
    static Shared state;
    return state;
}

fnd::Error configurationError(int code, const std::string& text) {
    return fnd::Error::make(ConfigurationSecrets::kErrorDomain, code, text);
}

} // namespace

ConfigurationSecrets::ConfigurationSecrets(fnd::Value values, std::string path)
    : values_(std::move(values)), path_(std::move(path)) {}

fnd::Expected<ConfigurationSecrets> ConfigurationSecrets::load(const std::string& path) {
    if (path.empty()) {
        return configurationError(kMissingFileError, "No configuration secrets file was given");
    }
    auto bytes = fnd::FileSystem::read(path, kReadLimit);
    if (!bytes) {
        return configurationError(kMissingFileError, "The configuration secrets file " + path + " cannot be read");
    }
    auto values = fnd::PropertyList::decode(*bytes);
    if (!values || !values->isDictionary()) {
        return configurationError(kDamagedFileError, "The configuration secrets file " + path + " is damaged");
    }
    return ConfigurationSecrets(std::move(*values), path);
}

fnd::Expected<std::shared_ptr<const ConfigurationSecrets>> ConfigurationSecrets::shared() {
    Shared& state = sharedState();
    std::lock_guard lock(state.mutex);
    // Only success is cached. A failed load leaves the pointer empty, so the next call tries the
    // file again.
    if (!state.secrets) {
        auto loaded = load(state.path);
        if (!loaded) {
            return loaded.error();
        }
        state.secrets = std::make_shared<const ConfigurationSecrets>(std::move(*loaded));
    }
    return state.secrets;
}

void ConfigurationSecrets::setSharedPath(std::string path) {
    Shared& state = sharedState();
    std::lock_guard lock(state.mutex);
    state.path = std::move(path);
    // Dropping the cache makes the next shared call read the new path. Callers that hold the old
    // pointer keep their object alive through it.
    state.secrets.reset();
}

fnd::Expected<SecretValue> ConfigurationSecrets::secret(const std::string& name) const {
    // A value of another type, such as a per-variant dictionary, counts as missing, and so does an
    // empty string.
    const auto* text = values_[name].asString();
    if (!text || text->empty()) {
        return configurationError(kMissingSecretError, "The secret \"" + name + "\" is missing from " + path_);
    }
    return SecretValue(*text);
}

fnd::Expected<SecretValue> ConfigurationSecrets::secret(const std::string& name, const std::string& variant) const {
    // An absent name, an absent variant or a plain string under the name all end here without a
    // text, and so give the same error.
    const auto* text = values_[name][variant].asString();
    if (!text || text->empty()) {
        return configurationError(kMissingSecretError,
                                  "The secret \"" + name + "\" for \"" + variant + "\" is missing from " + path_);
    }
    return SecretValue(*text);
}

} // namespace sec
