/*
 * Holds one plug-in's settings as a dictionary in memory, backed by a property-list file. Reads
 * and writes both take the mutex and then call loadLocked(), which fills the dictionary on the
 * first call. A write goes to disk before it replaces the dictionary, so a failed one leaves the
 * values in memory as they were.
 */
#include "platform/audio/hal/host/PlugInStorage.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"

#include <cctype>

namespace hal {

namespace {

constexpr const char* kStorageFolder = "PlugInStorage";

std::string safeFileName(std::string_view identifier) {
    std::string name;
    for (char c : identifier) {
        // The cast matters: isalnum is undefined for negative values, which a plain char above 127
        // may have.
        const bool safe = std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
        name.push_back(safe ? c : '_');
    }
    // No hidden files, no "." or "..".
    if (name.empty() || name[0] == '.') {
        // For example "../x" has become ".._x" by now and ends as "plugin.._x".
        name.insert(0, "plugin");
    }
    return name;
}

} // namespace

PlugInStorage::PlugInStorage(std::string path) : path_(std::move(path)) {}

std::string PlugInStorage::defaultPath(std::string_view identifier) {
    return fnd::Paths::applicationSupport() + "/" + kStorageFolder + "/" + safeFileName(identifier) + ".plist";
}

// The caller must hold mutex_.
void PlugInStorage::loadLocked() const {
    if (loaded_) {
        return;
    }
    // Set before the file is looked at, so a missing or unreadable file is not tried again on
    // later calls.
    loaded_ = true;
    values_ = fnd::Value::dictionary();
    if (!fnd::FileSystem::exists(path_)) {
        return;
    }
    // An unreadable file starts the settings afresh; the plug-in then sees its defaults, as after a first start.
    if (auto stored = fnd::PropertyList::readFile(path_); stored && stored->isDictionary()) {
        values_ = std::move(stored.value());
    }
}

fnd::Value PlugInStorage::copy(std::string_view key) const {
    std::lock_guard lock(mutex_);
    loadLocked();
    const fnd::Value* value = values_.find(key);
    return value != nullptr ? *value : fnd::Value();
}

fnd::Status PlugInStorage::write(std::string_view key, const fnd::Value& value) {
    std::lock_guard lock(mutex_);
    loadLocked();
    // Changes are made to a copy, which the error returns below simply drop.
    fnd::Value updated = values_;
    if (value.isNull()) {
        updated.erase(key);
    } else {
        updated.set(key, value);
    }
    auto bytes = fnd::PropertyList::encode(updated, fnd::PropertyList::Format::Binary);
    if (!bytes) {
        return bytes.error();
    }
    if (auto made = fnd::FileSystem::createDirectories(fnd::Paths::deletingLastComponent(path_), 0700); !made) {
        return made;
    }
    if (auto written = fnd::FileSystem::writeAtomically(path_, bytes.value(), 0600); !written) {
        return written;
    }
    values_ = std::move(updated);
    return fnd::Status::success();
}

} // namespace hal
