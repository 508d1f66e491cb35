#pragma once

#include "platform/audio/hal/Types.h"
#include "platform/audio/hal/sim/PropertyAnswer.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace hal {

// An application as the desktop's server shows it: the playback streams one process id owns, taken together as one
// process object with its pid, its application id (from the streams' properties), the devices it plays into,
// whether any of its streams runs, and its own volume (the loudest of its streams).
class DesktopProcess {
public:
    struct Stream {
        uint32_t index = 0;
        uint32_t sink = 0;
        bool corked = false;
        std::vector<uint32_t> volumes;
        // The stream's media role ("event" for alert and event sounds), empty when it names none.
        std::string role;
        bool operator==(const Stream&) const = default;
    };

    DesktopProcess(ObjectID id, int32_t pid, std::string applicationID);

    ObjectID id() const { return id_; }
    int32_t pid() const { return pid_; }
    const std::string& applicationID() const { return applicationID_; }
    const std::vector<Stream>& streams() const { return streams_; }
    void setStreams(std::vector<Stream> streams) { streams_ = std::move(streams); }
    bool isRunningOutput() const;
    float volume() const;

    // `devices` maps sink indexes to device ids.
    std::optional<PropertyAnswer> answer(const PropertyAddress& address,
                                         const std::map<uint32_t, ObjectID>& devices) const;
    // The addresses whose answers differ after the streams changed.
    std::vector<PropertyAddress> changes(const std::vector<Stream>& before) const;

private:
    std::vector<ObjectID> devicesOf(const std::map<uint32_t, ObjectID>& devices) const;

    const ObjectID id_;
    const int32_t pid_;
    const std::string applicationID_;
    std::vector<Stream> streams_;
};

} // namespace hal
