#pragma once

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"
#include "platform/security/SecretValue.h"

#include <map>
#include <memory>
#include <string>

namespace sec {

// Named secrets that a program is deployed with (application secrets, service keys, pass phrases), read from a
// property-list file kept out of the source tree: whoever builds or deploys the program supplies it. The file is a
// dictionary of names to strings, or to dictionaries of strings (one value per variant, e.g. per edition).
class ConfigurationSecrets {
public:
    static constexpr const char* kErrorDomain = "SecConfigurationErrorDomain";
    static constexpr int kMissingFileError = 1;
    static constexpr int kDamagedFileError = 2;
    static constexpr int kMissingSecretError = 3;

    // Reads the file; a missing, unreadable or damaged file is an error that names the path, never a value.
    static fnd::Expected<ConfigurationSecrets> load(const std::string& path);

    // The process's secrets, read once from the path set with setSharedPath. An error when no path was set or the
    // file cannot be read.
    static fnd::Expected<std::shared_ptr<const ConfigurationSecrets>> shared();
    static void setSharedPath(std::string path);

    // A secret by name; a missing one is a clear error naming the secret.
    fnd::Expected<SecretValue> secret(const std::string& name) const;
    // A secret with one value per variant: dictionary name → variant → value.
    fnd::Expected<SecretValue> secret(const std::string& name, const std::string& variant) const;

private:
    explicit ConfigurationSecrets(fnd::Value values, std::string path);

    fnd::Value values_;
    std::string path_;
};

} // namespace sec
