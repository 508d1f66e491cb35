#pragma once

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"

#include <mutex>
#include <string>
#include <string_view>

namespace hal {

// The persistent settings of one plug-in, a property-list value per key, as the audio server keeps them for its
// plug-ins across restarts. One property-list file per plug-in, read on first use and rewritten atomically, readable
// by the user only, on every write.
class PlugInStorage {
public:
    explicit PlugInStorage(std::string path);

    // $XDG_DATA_HOME/<program>/PlugInStorage/<identifier>.plist, the identifier reduced to characters safe in a file
    // name.
    static std::string defaultPath(std::string_view identifier);

    const std::string& path() const { return path_; }
    // A null value for a key never written.
    fnd::Value copy(std::string_view key) const;
    // A null value removes the key.
    fnd::Status write(std::string_view key, const fnd::Value& value);

private:
    void loadLocked() const;

    const std::string path_;
    mutable std::mutex mutex_;
    mutable bool loaded_ = false;
    mutable fnd::Value values_;
};

} // namespace hal
